#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "log/Log.h"
#include "platform/AppFolders.h"

namespace {

//! Pause between two attempts while another process holds the lock.
constexpr std::chrono::milliseconds RETRY_PAUSE(100);
//! Longest holder record read back for a message.
constexpr size_t MAX_RECORD = 512;
//! The parent of SharedLockFolder() and the folder's own name.
constexpr const char* SHARED_LOCK_PARENT = "/var/tmp/";
constexpr const char* SHARED_LOCK_NAME = "tavrolin-locks";
//! Every user may create files there; only a file's owner may remove or rename it.
constexpr mode_t SHARED_FOLDER_MODE = S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;

//! The folder of a user's lock files: owner only.
constexpr mode_t USER_FOLDER_MODE = S_IRWXU;
//! What a waiting run says of a holder that left no record of itself.
constexpr const char* UNNAMED_HOLDER = "another process";

std::string ReadRecord(int Fd) {
  char Buf[MAX_RECORD];
  const ssize_t N = ::pread(Fd, Buf, sizeof Buf, 0);
  std::string Text = N > 0 ? std::string(Buf, static_cast<size_t>(N)) : std::string();
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

//! The holder as the waiting run names it: the record the holder wrote, while the process it names
//! still runs. A record left by an earlier holder (the present one took the lock and has not written
//! its own yet) names a process that has ended, or none: then the holder is not named.
std::string HolderOf(const std::string& Record) {
  constexpr std::string_view PREFIX = "process ";
  if (Record.rfind(PREFIX, 0) != 0) return UNNAMED_HOLDER;
  long long Pid = 0;
  size_t I = PREFIX.size();
  for (; I < Record.size() && Record[I] >= '0' && Record[I] <= '9' && Pid <= INT32_MAX; ++I)
    Pid = Pid * 10 + (Record[I] - '0');
  if (I == PREFIX.size() || Pid <= 0 || Pid > INT32_MAX) return UNNAMED_HOLDER;
  if (::kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH) return UNNAMED_HOLDER;
  return Record;
}

//! "user <name>" for this process's effective user ("user <uid>" when it has no name).
std::string UserText() {
  const uid_t Uid = ::geteuid();
  std::vector<char> Buf(16384);
  passwd Entry {};
  passwd* Found = nullptr;
  if (::getpwuid_r(Uid, &Entry, Buf.data(), Buf.size(), &Found) == 0 && Found && Found->pw_name && *Found->pw_name)
    return std::string("user ") + Found->pw_name;
  return "user " + std::to_string(Uid);
}

//! Whether Folder (no trailing "/") is a folder (not a link) of this process's user that nobody
//! else may write or enter.
bool IsOwnFolder(const std::string& Folder) {
  struct stat St {};
  return ::lstat(Folder.c_str(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::geteuid() &&
         (St.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Opens an existing file first and creates it only when missing: in a sticky folder writable by
// all, the system refuses O_CREAT on another user's file, and O_EXCL makes the creation ours
// alone. O_NONBLOCK keeps a FIFO planted under the name from blocking the open.
int OpenLockFile(const std::string& FileName, unsigned Mode) {
  constexpr int FLAGS = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  for (int Attempt = 0; Attempt < 3; ++Attempt) {
    int Fd = ::open(FileName.c_str(), FLAGS);
    if (Fd >= 0 || errno != ENOENT) return Fd;
    Fd = ::open(FileName.c_str(), FLAGS | O_CREAT | O_EXCL, Mode);
    if (Fd >= 0) {
      // The umask would narrow a shared file to its creator's group.
      (void)::fchmod(Fd, Mode);
      return Fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

TFileLock::TFileLock(const std::string& FileName, std::chrono::milliseconds Wait, const std::string& Note,
                     unsigned Mode)
    : FFileName(FileName) {
  FFd.Reset(OpenLockFile(FileName, Mode));
  if (!FFd) throw EInOutError("Cannot open the lock file \"" + FileName + "\": " + std::strerror(errno));
  struct stat St {};
  if (::fstat(FFd.Get(), &St) != 0 || !S_ISREG(St.st_mode)) {
    FFd.Reset();
    throw EInOutError("Cannot open the lock file \"" + FileName + "\": it is not a regular file");
  }
  if (St.st_uid != ::geteuid()) {
    FFd.Reset();
    throw EInOutError("Cannot use the lock file \"" + FileName + "\": it belongs to another user (uid " +
                      std::to_string(St.st_uid) + ")");
  }
  const auto Deadline = std::chrono::steady_clock::now() + Wait;
  for (;;) {
    if (::flock(FFd.Get(), LOCK_EX | LOCK_NB) == 0) break;
    const int Error = errno;
    if (Error == EINTR) continue;
    if (Error != EWOULDBLOCK || std::chrono::steady_clock::now() >= Deadline) {
      const std::string Holder = HolderOf(ReadRecord(FFd.Get()));
      FFd.Reset();
      if (Error != EWOULDBLOCK)
        throw EInOutError("Cannot lock the file \"" + FileName + "\": " + std::strerror(Error));
      throw ELockBusy(Holder);
    }
    std::this_thread::sleep_for(RETRY_PAUSE);
  }
  const std::string Record =
      "process " + std::to_string(::getpid()) + " of " + UserText() + (Note.empty() ? "" : ", " + Note) + "\n";
  // The record only serves messages: failing to write it leaves the lock itself intact.
  if (::ftruncate(FFd.Get(), 0) == 0) (void)!::pwrite(FFd.Get(), Record.data(), Record.size(), 0);
}

TFileLock::~TFileLock() = default;

std::string SharedLockFolder() {
  const std::string Folder = std::string(SHARED_LOCK_PARENT) + SHARED_LOCK_NAME;
  if (::mkdir(Folder.c_str(), SHARED_FOLDER_MODE) == 0) {
    // mkdir applies the umask; the folder must be open to every user.
    if (::chmod(Folder.c_str(), SHARED_FOLDER_MODE) != 0)
      throw EInOutError("Cannot make the lock folder \"" + Folder + "\" writable by all: " + std::strerror(errno));
  } else if (errno != EEXIST) {
    throw EInOutError("Cannot create the lock folder \"" + Folder + "\": " + std::strerror(errno));
  }
  struct stat St {};
  if (::lstat(Folder.c_str(), &St) != 0)
    throw EInOutError("Cannot use the lock folder \"" + Folder + "\": " + std::strerror(errno));
  if (!S_ISDIR(St.st_mode) || (St.st_mode & SHARED_FOLDER_MODE) != SHARED_FOLDER_MODE)
    throw EInOutError("Cannot use the lock folder \"" + Folder +
                      "\": it must be a folder (not a link) writable by every user, with the sticky bit (mode 1777)");
  return Folder + "/";
}

std::string UserLockFolder() {
  try {
    const std::string Folder = SharedLockFolder() + "user-" + std::to_string(::geteuid());
    if ((::mkdir(Folder.c_str(), USER_FOLDER_MODE) == 0 || errno == EEXIST) && IsOwnFolder(Folder)) return Folder + "/";
    TLog::Global().Debug("UserLockFolder: \"" + Folder + "\" is not this user's own folder");
  } catch (const EInOutError& E) {
    TLog::Global().Debug(std::string("UserLockFolder: ") + E.what());
  }
  // A name taken by another user in a folder every user may write: the user's own folder serves.
  const std::string Own = AppFolder(APP_FOLDER_NAME) + "locks";
  ForceFolder(Own);
  if (!IsOwnFolder(Own))
    throw EInOutError("Cannot use the lock folder \"" + Own + "\": it must be a folder (not a link) of this user, "
                      "closed to others");
  return Own + "/";
}
