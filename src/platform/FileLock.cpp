#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

constexpr unsigned LOCK_FILE_MODE = 0600;
//! Pause between two attempts while another process holds the lock.
constexpr std::chrono::milliseconds RETRY_PAUSE(100);
//! Longest holder record read back for a message.
constexpr size_t MAX_RECORD = 512;

std::string ReadRecord(int Fd) {
  char Buf[MAX_RECORD];
  const ssize_t N = ::pread(Fd, Buf, sizeof Buf, 0);
  std::string Text = N > 0 ? std::string(Buf, static_cast<size_t>(N)) : std::string();
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

}  // namespace

TFileLock::TFileLock(const std::string& FileName, std::chrono::milliseconds Wait, const std::string& Note)
    : FFileName(FileName) {
  FFd.Reset(::open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, LOCK_FILE_MODE));
  if (!FFd) throw EInOutError("Cannot open the lock file \"" + FileName + "\": " + std::strerror(errno));
  const auto Deadline = std::chrono::steady_clock::now() + Wait;
  for (;;) {
    if (::flock(FFd.Get(), LOCK_EX | LOCK_NB) == 0) break;
    const int Error = errno;
    if (Error == EINTR) continue;
    if (Error != EWOULDBLOCK || std::chrono::steady_clock::now() >= Deadline) {
      const std::string Holder = ReadRecord(FFd.Get());
      FFd.Reset();
      if (Error != EWOULDBLOCK)
        throw EInOutError("Cannot lock the file \"" + FileName + "\": " + std::strerror(Error));
      throw ELockBusy(Holder.empty() ? "another process" : Holder);
    }
    std::this_thread::sleep_for(RETRY_PAUSE);
  }
  const std::string Record = "process " + std::to_string(::getpid()) + (Note.empty() ? "" : ", " + Note) + "\n";
  // The record only serves messages: failing to write it leaves the lock itself intact.
  if (::ftruncate(FFd.Get(), 0) == 0) (void)!::pwrite(FFd.Get(), Record.data(), Record.size(), 0);
}

TFileLock::~TFileLock() = default;
