#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/Exception.h"

void WriteFileAtomically(const std::string& FileName, std::string_view Data, unsigned Mode, bool Sync) {
  // mkostemp: a fresh random name, O_CREAT | O_EXCL, retried while names are taken.
  std::string Temp = FileName + ".tmp-XXXXXX";
  const int Fd = ::mkostemp(Temp.data(), O_CLOEXEC);
  if (Fd < 0) throw EInOutError("Cannot write file \"" + FileName + "\": " + std::strerror(errno));
  size_t Done = 0;
  int Err = 0;
  while (Done < Data.size()) {
    ssize_t N = ::write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      Err = errno;
      break;
    }
    Done += static_cast<size_t>(N);
  }
  if (Err == 0 && Sync && ::fsync(Fd) != 0) Err = errno;
  if (::fchmod(Fd, Mode & 07777) != 0 && Err == 0) Err = errno;
  if (::close(Fd) != 0 && Err == 0) Err = errno;
  if (Err == 0 && ::rename(Temp.c_str(), FileName.c_str()) != 0) Err = errno;
  if (Err != 0) {
    ::unlink(Temp.c_str());
    throw EInOutError("Cannot write file \"" + FileName + "\": " + std::strerror(Err));
  }
}
