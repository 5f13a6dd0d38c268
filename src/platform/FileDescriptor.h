#pragma once
// Owners of POSIX file descriptors. A descriptor is closed exactly once, when its owner ends or is
// reset; a close that fails there is logged on the "Global" logger, never thrown.
#include <utility>

class TFileDescriptor {
public:
  TFileDescriptor() = default;
  //! Takes ownership of Fd (-1: owns nothing).
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  ~TFileDescriptor() { Reset(); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor(TFileDescriptor&& Other) noexcept : FFd(Other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept {
    if (this != &Other) Reset(Other.Release());
    return *this;
  }

  int Get() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }
  //! Gives the descriptor up without closing it.
  int Release() { return std::exchange(FFd, -1); }
  //! Closes the descriptor held (logging a failure) and takes Fd.
  void Reset(int Fd = -1) noexcept;

private:
  int FFd = -1;
};

//! The two ends of a pipe, both close-on-exec.
struct TPipe {
  TFileDescriptor Read;
  TFileDescriptor Write;

  //! A new pipe; raises EInOutError with the system's reason when none can be made (nothing leaks).
  static TPipe Create();
};
