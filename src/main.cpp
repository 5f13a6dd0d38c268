// Program entry: with at least one argument the run is headless and the exit code tells its outcome
// (0 success, 1 could not start or an item failed, 2 rejected rows or stopped); without arguments
// the main window opens.
#include <cstdio>
#include <exception>
#include <string>

#include "app/AppClasses.h"
#include "app/CmdLineUsage.h"
#include "app/Tavrolin.h"
#include "log/Log.h"
#include "platform/AppSettings.h"
#include "platform/ErrorReport.h"
#include "text/Exception.h"
#include "textfile/TextEncoding.h"
#ifdef TAVROLIN_WITH_GUI
#include "gui/main/GuiEntry.h"
#endif

int main(int argc, char** argv) {
  TApp::SetProcessArgs(argc, argv);
#ifdef TAVROLIN_WITH_GUI
  // Only stores the entry: the Qt application object is made when no argument asks for a headless run.
  InstallGuiEntry();
#endif
  const std::string Name = TApp::AppNameOf(argc > 0 && argv[0] ? argv[0] : "tavrolin");
  std::string Unknown;
  switch (FindCmdLineOption(TApp::ProcessArgs(), Unknown)) {
    case TCmdLineOption::coHelp:
      std::fputs(CmdLineUsage(Name).c_str(), stdout);
      return 0;
    case TCmdLineOption::coVersion:
      std::fputs(CmdLineVersion(Name).c_str(), stdout);
      return 0;
    case TCmdLineOption::coUnknown:
      std::fprintf(stderr, "%s: unknown option \"%s\"; see %s --help\n", Name.c_str(), Unknown.c_str(), Name.c_str());
      return 1;
    case TCmdLineOption::coNone:
      break;
  }
#ifdef TAVROLIN_WITH_GUI
  const char* NoDisplay = nullptr;
  if (argc <= 1 && !GuiDisplayAvailable(NoDisplay)) {
    std::fprintf(stderr, "%s: %s; give key=value arguments to run headless.\n", Name.c_str(), NoDisplay);
    return 1;
  }
#endif
  if (argc <= 1 && !TXmlToDB::HasGuiEntry()) {
    std::fprintf(stderr, "%s: the graphical interface is not built; give key=value arguments to run headless.\n",
                 Name.c_str());
    return 1;
  }
  // Headless, the error report is one line on the error stream.
  SetErrorReportHandler([Name](const std::string& Message) {
    std::fprintf(stderr, "%s: %s\n", Name.c_str(), Message.c_str());
  });
  // Log files are written in the locale's character set.
  SetLogLineEncoder(&Utf8ToAnsi);
  try {
    RegisterAllClasses();
    TAppSettings::LoadAll();
    return TTavrolin::Instance().Run();
  } catch (const EAbort&) {
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Name.c_str(), E.what());
    return 1;
  }
}
