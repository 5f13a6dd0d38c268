#pragma once
// An exclusive advisory lock (flock) on a file, held for the lifetime of the object, so that runs
// of this program on one machine can serialise work on a shared resource. The system releases it
// when the holder ends in any way, so a crashed run never leaves a stale lock.
#include <chrono>
#include <string>

#include "platform/FileDescriptor.h"
#include "text/Exception.h"

//! The lock stayed held by another process for the whole wait; the message names the holder.
class ELockBusy : public Exception {
public:
  using Exception::Exception;
};

class TFileLock {
public:
  //! Mode of a lock file that only its creator's runs meet.
  static constexpr unsigned PRIVATE_MODE = 0600;
  //! Mode of a lock file in UserLockFolder(): written by its owner's runs only, readable by all.
  static constexpr unsigned OWNER_MODE = 0644;

  //! Locks FileName, retrying until Wait has passed, then records this process, its user and Note
  //! in the file for whoever waits next ("process <pid> of user <name>, <Note>"). A missing file is
  //! created with exactly Mode (whatever the umask); an existing one is opened as it is, never
  //! through a symbolic link, and must be a regular file owned by this process's user (a file of
  //! another user could be held by that user at will). Raises ELockBusy naming the holder when the
  //! lock stays taken (its record, or "another process" when the record is missing or names a
  //! process that has ended), EInOutError when the file cannot be opened or is refused.
  TFileLock(const std::string& FileName, std::chrono::milliseconds Wait, const std::string& Note,
            unsigned Mode = PRIVATE_MODE);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
  TFileDescriptor FFd;
};

//! The folder, with a trailing "/", where the lock files of every local user's runs meet (so that
//! two users loading one table serialise too): "tavrolin-locks" in the system's folder for
//! temporary files that outlive a reboot. It is writable by every user and has the sticky bit, so
//! only a file's owner can remove or replace it. Created so when missing; raises EInOutError when
//! the name is taken by anything else (a symbolic link, a file, a folder without the sticky bit or
//! not writable by all), since lock files there could be swapped under a run.
std::string SharedLockFolder();

//! The folder, with a trailing "/", of this user's lock files: "user-<uid>" in SharedLockFolder(),
//! owned by the user and open to nobody else (mode 0700), so that no other local user can hold a
//! lock of this user's runs (runs of different users meet through the database's lock). Created
//! when missing. When that name is taken by anything else (another user's folder, a link, a file),
//! the "locks" folder in the user's application folder is used instead, the same for every run of
//! the user. Raises EInOutError when neither can be made.
std::string UserLockFolder();
