#include "log/Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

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
  const std::string Stamp = TextUtil::LogTimeStamp();
  std::string Line;
  Line.reserve(Stamp.size() + Text.size() + 5);
  Line += '[';
  Line += Stamp;
  Line += "] ";
  Line += Text;
  Line += "\r\n";
  if (const TLogLineEncoder Encoder = LineEncoder().load()) Line = Encoder(Line);
  std::lock_guard<std::mutex> Guard(FileLock());
  // Opened, written and closed for every line: the line is with the system when this returns, and
  // the file is the one of that name now, as any other process sees it.
  const int Fd = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (Fd < 0) throw EInOutError("Cannot open log file \"" + FileName + "\": " + std::strerror(errno));
  int WriteErrno = 0;
  for (size_t Done = 0; Done < Line.size();) {
    const ssize_t N = ::write(Fd, Line.data() + Done, Line.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      WriteErrno = N < 0 ? errno : EIO;
      break;
    }
    Done += static_cast<size_t>(N);
  }
  const bool Closed = ::close(Fd) == 0;
  if (WriteErrno != 0 || !Closed)
    throw EInOutError("Cannot write log file \"" + FileName + "\": " + std::strerror(WriteErrno ? WriteErrno : errno));
}
