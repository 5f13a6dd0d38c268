// Lock files that serialise runs: the folder where every local user's runs meet, each user's own
// lock folder in it that no other user can enter, the holder named to whoever waits, and names that
// could redirect a lock (a link, a FIFO, another user's file) refused instead of followed.
#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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

// A user's lock files live in a folder of the user's own that nobody else may enter, and are
// written by their owner only, whatever the creator's umask: no other local user can take them.
TEST(FileLockTest, AUsersLockFileIsItsOwn) {
  const std::string Folder = UserLockFolder();
  ASSERT_FALSE(Folder.empty());
  EXPECT_EQ(Folder.back(), '/');
  EXPECT_EQ(Folder, UserLockFolder());
  struct stat St {};
  ASSERT_EQ(::lstat(Folder.substr(0, Folder.size() - 1).c_str(), &St), 0);
  EXPECT_TRUE(S_ISDIR(St.st_mode));
  EXPECT_EQ(St.st_uid, ::geteuid());
  EXPECT_EQ(St.st_mode & 0777, 0700u);
  TRemoveAtEnd File{Folder + UniqueName("test-mode")};
  const mode_t Old = ::umask(0);
  {
    TFileLock Lock(File.Name, 0ms, "test", TFileLock::OWNER_MODE);
  }
  ::umask(Old);
  ASSERT_EQ(::stat(File.Name.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0644u);
  EXPECT_EQ(St.st_uid, ::geteuid());
}

// A run that finds the lock taken names the holder by process and user; a record that names a
// process which has ended (left by an earlier holder, the present one not having written its own
// yet) is not passed off as the holder.
TEST(FileLockTest, TheWaitNamesTheHoldersProcessAndUserOrNobodyStale) {
  TRemoveAtEnd File{UserLockFolder() + UniqueName("test-holder")};
  {
    TFileLock Held(File.Name, 0ms, "loading T", TFileLock::OWNER_MODE);
    try {
      TFileLock Second(File.Name, 0ms, "", TFileLock::OWNER_MODE);
      ADD_FAILURE() << "the lock was taken twice";
    } catch (const ELockBusy& E) {
      const passwd* Me = ::getpwuid(::geteuid());
      ASSERT_NE(Me, nullptr);
      EXPECT_EQ(E.Message().rfind("process " + std::to_string(::getpid()) + " of user " + Me->pw_name + ", ", 0), 0u)
          << E.Message();
      EXPECT_NE(E.Message().find(", loading T"), std::string::npos) << E.Message();
    }
  }
  // A process that has ended, its record left in the file; the lock held without a record of its own.
  const pid_t Ended = ::fork();
  ASSERT_GE(Ended, 0);
  if (Ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(Ended, nullptr, 0), Ended);
  TestSupport::WriteFile(File.Name, "process " + std::to_string(Ended) + " of user gone, loading T\n");
  const int Fd = ::open(File.Name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::flock(Fd, LOCK_EX | LOCK_NB), 0);
  try {
    TFileLock Second(File.Name, 0ms, "", TFileLock::OWNER_MODE);
    ADD_FAILURE() << "the lock was taken twice";
  } catch (const ELockBusy& E) {
    EXPECT_EQ(E.Message(), "another process");
  }
  ::close(Fd);
}

// Another OS user can neither take this user's lock nor get in the way of it: the user's lock
// folder is closed to it, and its own lock of the same name is a lock of its own (runs of two users
// meet through the database's lock).
TEST(FileLockTest, AnotherUserCannotHoldTheLockOfTheFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "did not run: only root can act as a second user";
  const std::string Name = UniqueName("test-users");
  TRemoveAtEnd File{UserLockFolder() + Name};
  TFileLock Held(File.Name, 0ms, "first user", TFileLock::OWNER_MODE);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // Exit codes: 0 as expected, 1 opened the first user's file, 2 could not lock its own, 3 could
    // not change user, 4 its folder is the first user's.
    if (::setgid(OTHER_USER) != 0 || ::setuid(OTHER_USER) != 0) ::_exit(3);
    try {
      TFileLock Theirs(File.Name, 0ms, "second user", TFileLock::OWNER_MODE);
      ::_exit(1);
    } catch (...) {
    }
    const int Fd = ::open(File.Name.c_str(), O_RDONLY);
    if (Fd >= 0) ::_exit(1);
    try {
      const std::string Own = UserLockFolder();
      if (Own == File.Name.substr(0, File.Name.size() - Name.size())) ::_exit(4);
      TFileLock Own2(Own + Name, 0ms, "second user", TFileLock::OWNER_MODE);
      ::unlink((Own + Name).c_str());
      ::_exit(0);
    } catch (...) {
      ::_exit(2);
    }
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: the second user reached the first user's lock file; 2: it could not "
                                       "lock its own; 4: it was given the first user's folder";
}

// A lock file under the user's name that another user made is refused, not locked: that user
// could hold it at will.
TEST(FileLockTest, ALockFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "did not run: only root can make a file of another user";
  TestSupport::TTempDir Dir;
  const std::string Name = Dir.File("theirs.lock");
  TestSupport::WriteFile(Name, "");
  ASSERT_EQ(::chown(Name.c_str(), OTHER_USER, OTHER_USER), 0);
  try {
    TFileLock Lock(Name, 0ms, "", TFileLock::OWNER_MODE);
    ADD_FAILURE() << "the lock was taken on another user's file";
  } catch (const EInOutError& E) {
    EXPECT_NE(E.Message().find("it belongs to another user"), std::string::npos) << E.Message();
  }
}

// A name that is a symbolic link or a FIFO is refused: the lock is never taken on what the name
// points at, and opening never blocks.
TEST(FileLockTest, ALinkOrAFifoUnderTheNameIsRefused) {
  TestSupport::TTempDir Dir;
  const std::string Target = Dir.File("target");
  TestSupport::WriteFile(Target, "kept");
  const std::string Link = Dir.File("link.lock");
  std::filesystem::create_symlink(Target, Link);
  EXPECT_THROW(TFileLock(Link, 0ms, "", TFileLock::OWNER_MODE), EInOutError);
  EXPECT_EQ(TestSupport::ReadFile(Target), "kept");
  const std::string Fifo = Dir.File("fifo.lock");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0666), 0);
  EXPECT_THROW(TFileLock(Fifo, 0ms, "", TFileLock::OWNER_MODE), EInOutError);
}
