#include "log/Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "log/DebugHelper.h"
#include "log/MemoryLogAppender.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

std::mutex& RegistryLock() {
  static std::mutex M;
  return M;
}

std::mutex& FileLock() {
  static std::mutex M;
  return M;
}

std::atomic<TLogLineEncoder>& LineEncoder() {
  static std::atomic<TLogLineEncoder> E{nullptr};
  return E;
}

}  // namespace

TLogger& TLog::GetLogger(const std::string& Name) {
  static std::map<std::string, std::unique_ptr<TLogger>> Loggers;
  TLogger* Created = nullptr;
  {
    std::lock_guard<std::mutex> Guard(RegistryLock());
    auto It = Loggers.find(Name);
    if (It != Loggers.end()) return *It->second;
    auto L = std::make_unique<TLogger>(Name);
    Created = L.get();
    Loggers.emplace(Name, std::move(L));
  }
  // The debug log records everything from the first use of the "Global" logger on.
  if (Name == "Global") Created->AddAppender(&TDebugHelper::DebugLog());
  return *Created;
}

TLogger& TLog::Global() {
  static TLogger& G = GetLogger("Global");
  return G;
}

void SetLogLineEncoder(TLogLineEncoder Encoder) { LineEncoder().store(Encoder); }

void AppendLogLine(const std::string& FileName, const std::string& Text) {
  std::string Line = "[" + TextUtil::LogTimeStamp() + "] " + Text + "\r\n";
  if (const TLogLineEncoder Encoder = LineEncoder().load()) Line = Encoder(Line);
  std::lock_guard<std::mutex> Guard(FileLock());
  std::FILE* F = std::fopen(FileName.c_str(), "ab");
  if (!F) throw EInOutError("Cannot open log file \"" + FileName + "\": " + std::strerror(errno));
  errno = 0;
  size_t Written = std::fwrite(Line.data(), 1, Line.size(), F);
  bool Ok = Written == Line.size() && std::fflush(F) == 0;
  const int WriteErrno = errno;
  Ok = std::fclose(F) == 0 && Ok;
  if (!Ok)
    throw EInOutError("Cannot write log file \"" + FileName + "\": " + std::strerror(WriteErrno ? WriteErrno : errno));
}
