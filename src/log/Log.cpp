#include "log/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

//! A log file held open between lines: the descriptor and the file it was opened on.
struct TOpenLogFile {
  std::string Name;
  int Fd = -1;
  dev_t Device = 0;
  ino_t Inode = 0;
};

//! Log files held open, the most recently written first; guarded by FileLock. A handful are enough
//! (the run's log, the error log, a test's files): the one written longest ago is closed to make room.
constexpr size_t MAX_OPEN_LOG_FILES = 8;

//! Why a log file is refused when its name leads to something other than a file: lines written to a
//! FIFO, a device or a socket could hold the run (or vanish) rather than be kept.
constexpr const char* NOT_REGULAR = "it is not a regular file (a FIFO, a device or a socket)";

std::vector<TOpenLogFile>& OpenLogFiles() {
  // Never destroyed: a line logged while the process ends still finds its list.
  static auto* Files = new std::vector<TOpenLogFile>();
  return *Files;
}

void CloseLogFile(std::vector<TOpenLogFile>& Files, std::vector<TOpenLogFile>::iterator It) {
  ::close(It->Fd);
  Files.erase(It);
}

//! The open log file of that name, moved to the front; opened (created when missing) when none is
//! open, or when the path no longer names the file that is open (the log was removed, renamed or
//! replaced): the line goes where any other process would find it now.
TOpenLogFile& LogFileAt(const std::string& FileName) {
  std::vector<TOpenLogFile>& Files = OpenLogFiles();
  auto It = std::find_if(Files.begin(), Files.end(), [&](const TOpenLogFile& F) { return F.Name == FileName; });
  if (It != Files.end()) {
    struct stat Now {};
    if (::stat(FileName.c_str(), &Now) == 0 && Now.st_dev == It->Device && Now.st_ino == It->Inode) {
      std::rotate(Files.begin(), It, It + 1);
      return Files.front();
    }
    CloseLogFile(Files, It);
  }
  TOpenLogFile F;
  F.Name = FileName;
  // Without waiting: a FIFO under the name would hold the open (and the run) until a reader came.
  F.Fd = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (F.Fd < 0 && errno == ENXIO) throw EInOutError("Cannot open log file \"" + FileName + "\": " + NOT_REGULAR);
  if (F.Fd < 0) throw EInOutError("Cannot open log file \"" + FileName + "\": " + std::strerror(errno));
  struct stat Opened {};
  const bool Stated = ::fstat(F.Fd, &Opened) == 0;
  if (!Stated || !S_ISREG(Opened.st_mode)) {
    const int Errno = errno;
    ::close(F.Fd);
    throw EInOutError("Cannot open log file \"" + FileName + "\": " + (Stated ? NOT_REGULAR : std::strerror(Errno)));
  }
  F.Device = Opened.st_dev;
  F.Inode = Opened.st_ino;
  if (Files.size() >= MAX_OPEN_LOG_FILES) CloseLogFile(Files, Files.end() - 1);
  Files.insert(Files.begin(), std::move(F));
  return Files.front();
}

//! "[" + stamp + "] " + Text + "\r\n", in the bytes of log files, added to Out.
void AddLogLine(const std::string& Text, std::string& Out) {
  const std::string Stamp = TextUtil::LogTimeStamp();
  std::string Line;
  Line.reserve(Stamp.size() + Text.size() + 5);
  Line += '[';
  Line += Stamp;
  Line += "] ";
  Line += Text;
  Line += "\r\n";
  if (const TLogLineEncoder Encoder = LineEncoder().load()) Line = Encoder(Line);
  if (Out.empty()) Out = std::move(Line);
  else Out += Line;
}

//! Writes Bytes (whole lines) to the end of the log file of that name in one write.
void WriteLogBytes(const std::string& FileName, const std::string& Bytes) {
  std::lock_guard<std::mutex> Guard(FileLock());
  const int Fd = LogFileAt(FileName).Fd;
  int WriteErrno = 0;
  for (size_t Done = 0; Done < Bytes.size();) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      WriteErrno = N < 0 ? errno : EIO;
      break;
    }
    Done += static_cast<size_t>(N);
  }
  if (WriteErrno == 0) return;
  // The next line opens the file afresh: a full disk that was freed, a file system mounted again.
  std::vector<TOpenLogFile>& Files = OpenLogFiles();
  CloseLogFile(Files, Files.begin());
  throw EInOutError("Cannot write log file \"" + FileName + "\": " + std::strerror(WriteErrno));
}

}  // namespace

void AppendLogLine(const std::string& FileName, const std::string& Text) {
  std::string Bytes;
  AddLogLine(Text, Bytes);
  WriteLogBytes(FileName, Bytes);
}

void AppendLogLines(const std::string& FileName, const std::vector<std::string>& Texts) {
  if (Texts.empty()) return;
  std::string Bytes;
  for (const std::string& Text : Texts) AddLogLine(Text, Bytes);
  WriteLogBytes(FileName, Bytes);
}
