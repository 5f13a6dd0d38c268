#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "log/Log.h"
#include "text/Exception.h"

void TFileDescriptor::Reset(int Fd) noexcept {
  const int Old = std::exchange(FFd, Fd);
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  if (Old >= 0 && ::close(Old) != 0 && errno != EINTR) {
    try {
      TLog::Global().Error("Closing file descriptor " + std::to_string(Old) + " failed: " + std::strerror(errno));
    } catch (...) {
      // The logger itself failed (no memory for the text, an appender that cannot write): there is
      // nothing left to report through, and this runs in destructors, so it must not throw.
    }
  }
}

TPipe TPipe::Create() {
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC) != 0) throw EInOutError(std::string("Can not create a pipe: ") + std::strerror(errno));
  TPipe P;
  P.Read.Reset(Ends[0]);
  P.Write.Reset(Ends[1]);
  return P;
}
