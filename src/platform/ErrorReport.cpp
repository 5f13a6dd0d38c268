#include "platform/ErrorReport.h"

#include <mutex>

#include "log/Log.h"

namespace {

std::mutex& HandlerLock() {
  static std::mutex M;
  return M;
}

TErrorReportHandler& Handler() {
  static TErrorReportHandler H;
  return H;
}

TMemoryLogAppender* GCapture = nullptr;

}  // namespace

void SetErrorReportHandler(TErrorReportHandler NewHandler) {
  std::lock_guard<std::mutex> Guard(HandlerLock());
  Handler() = std::move(NewHandler);
}

void ShowErrorReport(const std::string& Message) {
  TErrorReportHandler H;
  {
    std::lock_guard<std::mutex> Guard(HandlerLock());
    H = Handler();
  }
  if (H) H(Message);
  else TLog::Global().Error("Error report: " + Message);
}

TMemoryLogAppender* ErrorCapture() { return GCapture; }
void SetErrorCapture(TMemoryLogAppender* Capture) { GCapture = Capture; }
