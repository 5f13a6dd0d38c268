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
  //! Locks FileName (created owner-only when missing), retrying until Wait has passed, then
  //! records this process and Note in the file for whoever waits next. Raises ELockBusy with the
  //! holder's record when the lock stays taken, EInOutError when the file cannot be opened.
  TFileLock(const std::string& FileName, std::chrono::milliseconds Wait, const std::string& Note);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
  TFileDescriptor FFd;
};
