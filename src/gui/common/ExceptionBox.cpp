#include "gui/common/ExceptionBox.h"

#include <QCoreApplication>

#include <typeinfo>

#include "gui/common/MessageService.h"
#include "log/Log.h"
#include "log/MemoryLogAppender.h"
#include "platform/ErrorReport.h"
#include "text/TypeName.h"
#include "text/TextUtil.h"

namespace {

void Log(const std::string& Text, const char* Place) {
  try {
    TLog::Global().Error(std::string("In ") + Place + ", " + Text);
  } catch (const std::exception&) {
    // the log file itself cannot be written; the report still says it
  }
}

void Show(QWidget* Parent, const std::string& Text, const char* Place) {
  Log(Text, Place);
  TMessageService::Error(Parent, ExceptionBoxText(Text, Place));
  // The line is reported here: a run that checks the error capture afterwards must not report it again.
  if (TMemoryLogAppender* Capture = ErrorCapture()) Capture->Clear();
}

}  // namespace

std::string ExceptionText(const std::exception& E) {
  const char* What = E.what();
  if (What && !TextUtil::Trim(What).empty()) return What;
  return TypeName(typeid(E)) + " without a message";
}

std::string LogException(const std::exception& E, const char* Place) {
  std::string Text = ExceptionText(E);
  Log(Text, Place);
  return Text;
}

QString ExceptionBoxText(const std::string& Text, const char* Place) {
  return QString::fromStdString(Text) + "\r\n\r\n" +
         QCoreApplication::translate("TExceptionBox", "(in %1)").arg(QString::fromLatin1(Place));
}

void ShowException(QWidget* Parent, const std::exception& E, const char* Place) { Show(Parent, ExceptionText(E), Place); }

void ShowExceptionText(QWidget* Parent, const std::string& Text, const char* Place) { Show(Parent, Text, Place); }

void ShowUnknownException(QWidget* Parent, const char* Place) {
  Show(Parent, "An exception of unknown type", Place);
}
