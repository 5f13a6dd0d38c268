#include "app/AppServices.h"

#include <cstdio>

#include "app/AppClasses.h"
#include "app/XmlToDB.h"
#include "log/Log.h"
#include "platform/ErrorReport.h"
#include "textfile/TextEncoding.h"

TAppServices::TAppServices(std::string AppName, const TInstaller& InstallInterface) {
  RegisterAllClasses();
  SetErrorReportHandler([Name = std::move(AppName)](const std::string& Message) {
    std::fprintf(stderr, "%s: %s\n", Name.c_str(), Message.c_str());
  });
  // Log files are written in the locale's character set.
  SetLogLineEncoder(&Utf8ToAnsi);
  if (InstallInterface) InstallInterface();
}

TAppServices::~TAppServices() {
  TXmlToDB::SetGuiEntry(nullptr);
  SetLogLineEncoder(nullptr);
  SetErrorReportHandler(nullptr);
}
