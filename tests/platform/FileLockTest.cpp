// Lock files that serialise runs: the folder where every local user's runs meet, lock files made
// there that another user can open and lock, and names that could redirect a lock (a link, a FIFO)
// refused instead of followed.
#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

//! A user id that is not this process's: the conventional unprivileged "nobody".
constexpr uid_t OTHER_USER = 65534;

std::string UniqueName(const std::string& Stem) {
  return Stem + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".lock";
}

//! Removes a file of the shared folder when the test ends.
struct TRemoveAtEnd {
  std::string Name;
  ~TRemoveAtEnd() { ::unlink(Name.c_str()); }
};

}  // namespace

// The folder is one for all users: a folder (not a link), writable by every user, with the sticky
// bit, and it is not in anyone's per-user folders.
TEST(FileLockTest, TheSharedFolderIsOneStickyFolderEveryUserCanWrite) {
  const std::string Folder = SharedLockFolder();
  ASSERT_FALSE(Folder.empty());
  EXPECT_EQ(Folder.back(), '/');
  EXPECT_EQ(Folder, SharedLockFolder());
  struct stat St {};
  ASSERT_EQ(::lstat(Folder.substr(0, Folder.size() - 1).c_str(), &St), 0);
  EXPECT_TRUE(S_ISDIR(St.st_mode));
  EXPECT_EQ(St.st_mode & 07777, 01777u);
  if (const char* Home = std::getenv("HOME")) {
    EXPECT_NE(Folder.rfind(Home, 0), 0u) << Folder;
  }
}

// A lock file made in the shared folder can be opened by every user, whatever the creator's umask.
TEST(FileLockTest, ASharedLockFileIsOpenToEveryUser) {
  TRemoveAtEnd File{SharedLockFolder() + UniqueName("test-mode")};
  const mode_t Old = ::umask(077);
  {
    TFileLock Lock(File.Name, 0ms, "test", TFileLock::SHARED_MODE);
  }
  ::umask(Old);
  struct stat St {};
  ASSERT_EQ(::stat(File.Name.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0666u);
}

// A second OS user's run meets the first user's lock: it waits and is refused as busy, instead of
// failing to open the file or taking a lock of its own.
TEST(FileLockTest, AnotherUserMeetsTheLockOfTheFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "did not run: only root can act as a second user";
  TRemoveAtEnd File{SharedLockFolder() + UniqueName("test-users")};
  TFileLock Held(File.Name, 0ms, "first user", TFileLock::SHARED_MODE);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // Exit codes: 0 refused as busy, 1 took the lock, 2 other failure, 3 could not change user.
    if (::setgid(OTHER_USER) != 0 || ::setuid(OTHER_USER) != 0) ::_exit(3);
    try {
      TFileLock Second(File.Name, 200ms, "second user", TFileLock::SHARED_MODE);
      ::_exit(1);
    } catch (const ELockBusy& E) {
      ::_exit(std::string(E.Message()).find("first user") != std::string::npos ? 0 : 2);
    } catch (...) {
      ::_exit(2);
    }
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: the second user took the lock too; 2: it could not use the file";
}

// A name that is a symbolic link or a FIFO is refused: the lock is never taken on what the name
// points at, and opening never blocks.
TEST(FileLockTest, ALinkOrAFifoUnderTheNameIsRefused) {
  TestSupport::TTempDir Dir;
  const std::string Target = Dir.File("target");
  TestSupport::WriteFile(Target, "kept");
  const std::string Link = Dir.File("link.lock");
  std::filesystem::create_symlink(Target, Link);
  EXPECT_THROW(TFileLock(Link, 0ms, "", TFileLock::SHARED_MODE), EInOutError);
  EXPECT_EQ(TestSupport::ReadFile(Target), "kept");
  const std::string Fifo = Dir.File("fifo.lock");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0666), 0);
  EXPECT_THROW(TFileLock(Fifo, 0ms, "", TFileLock::SHARED_MODE), EInOutError);
}
