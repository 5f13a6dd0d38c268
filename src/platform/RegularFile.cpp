#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/FileDescriptor.h"
#include "text/Exception.h"

namespace {

//! Bytes asked of one read.
constexpr size_t READ_CHUNK = 64 * 1024;

[[noreturn]] void Refuse(const std::string& FileName, const std::string& Reason) {
  throw EInOutError("Cannot read file \"" + FileName + "\": " + Reason);
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& FileName, size_t MaxBytes) {
  TFileDescriptor Fd(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!Fd) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    Refuse(FileName, std::strerror(errno));
  }
  struct stat St {};
  if (::fstat(Fd.Get(), &St) != 0) Refuse(FileName, std::strerror(errno));
  if (!S_ISREG(St.st_mode)) Refuse(FileName, "it is not a regular file (a FIFO, a device, a socket or a folder)");
  const auto TooLarge = [&] { Refuse(FileName, "it is larger than " + std::to_string(MaxBytes) + " bytes"); };
  if (static_cast<uintmax_t>(St.st_size) > MaxBytes) TooLarge();
  std::string Text;
  Text.reserve(static_cast<size_t>(St.st_size));
  // The file may grow while it is read: the bound holds for what is read, not for the size seen.
  for (;;) {
    const size_t Want = std::min(READ_CHUNK, MaxBytes + 1 - std::min(Text.size(), MaxBytes));
    const size_t Old = Text.size();
    Text.resize(Old + Want);
    const ssize_t N = ::read(Fd.Get(), Text.data() + Old, Want);
    if (N < 0 && errno == EINTR) {
      Text.resize(Old);
      continue;
    }
    if (N < 0) Refuse(FileName, std::strerror(errno));
    Text.resize(Old + static_cast<size_t>(N));
    if (N == 0) break;
    if (Text.size() > MaxBytes) TooLarge();
  }
  return Text;
}
