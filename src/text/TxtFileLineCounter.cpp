#include "text/TxtFileLineCounter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "text/TextEncoding.h"

namespace {

// Number of bytes equal to 0x0A in [P, P + N): eight bytes at a time, exact (no carries between bytes).
uint64_t CountLineFeeds(const unsigned char* P, size_t N) {
  constexpr uint64_t ONES = 0x0101010101010101ULL;
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t LF = 0x0A * ONES;
  uint64_t Count = 0;
  size_t I = 0;
  for (; I + 32 <= N; I += 32) {
    uint64_t W[4];
    std::memcpy(W, P + I, 32);
    for (uint64_t X : W) {
      X ^= LF;  // a zero byte where the byte was 0x0A
      uint64_t T = ((X & LOW7) + LOW7) | X;
      Count += static_cast<uint64_t>(__builtin_popcountll(~T & ~LOW7));
    }
  }
  for (; I < N; ++I) Count += P[I] == 0x0A;
  return Count;
}

// Code units 0x000A at even offsets: bytes 0A 00 (little endian) or 00 0A (big endian).
uint64_t CountUtf16LineFeeds(const unsigned char* P, size_t N, bool BigEndian) {
  uint64_t Count = 0;
  unsigned char First = BigEndian ? 0x00 : 0x0A, Second = BigEndian ? 0x0A : 0x00;
  for (size_t I = 0; I + 1 < N; I += 2) Count += (P[I] == First) & (P[I + 1] == Second);
  return Count;
}

// Reads up to Size bytes, retrying short reads; returns the number read (less only at end of file).
size_t ReadFull(int Fd, unsigned char* Buf, size_t Size, bool& Failed) {
  size_t Done = 0;
  while (Done < Size) {
    ssize_t N = ::read(Fd, Buf + Done, Size - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      Failed = true;
      break;
    }
    if (N == 0) break;
    Done += static_cast<size_t>(N);
  }
  return Done;
}

}  // namespace

int64_t TTxtFileLineCounter::Count() const {
  std::string Encoding = DetectFileEncoding(FFileName);
  TTextCodec Codec = CodecOfEncodingName(Encoding);
  bool Utf16 = Codec == TTextCodec::Utf16LE || Codec == TTextCodec::Utf16BE;
  bool BigEndian = Codec == TTextCodec::Utf16BE;

  int Fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return 0;
  ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<unsigned char[]> Buf(new unsigned char[CHUNK_SIZE]);
  uint64_t Lines = 0, Total = 0;
  std::string Tail;  // the file's last three bytes at most
  bool Failed = false;
  for (;;) {
    size_t N = ReadFull(Fd, Buf.get(), CHUNK_SIZE, Failed);
    if (N > 0) {
      Lines += Utf16 ? CountUtf16LineFeeds(Buf.get(), N, BigEndian) : CountLineFeeds(Buf.get(), N);
      size_t K = N < 3 ? N : 3;
      Tail.append(reinterpret_cast<const char*>(Buf.get() + N - K), K);
      if (Tail.size() > 3) Tail.erase(0, Tail.size() - 3);
      Total += N;
    }
    if (N < CHUNK_SIZE || Failed) break;
  }
  ::close(Fd);
  if (Total == 0) return 0;
  if (Total == ReadBom(FFileName).size()) return 0;  // nothing but the byte-order mark

  auto At = [&](size_t FromEnd) { return static_cast<unsigned char>(Tail[Tail.size() - FromEnd]); };
  if (Utf16) {
    // The last whole code unit; an odd trailing byte belongs to no code unit.
    size_t Skip = Total % 2;
    if (Total < 2 + Skip) return static_cast<int64_t>(Lines) + 1;
    unsigned char A = At(2 + Skip), B = At(1 + Skip);
    bool EndsWithLf = BigEndian ? (A == 0x00 && B == 0x0A) : (A == 0x0A && B == 0x00);
    return static_cast<int64_t>(Lines) + (EndsWithLf ? 0 : 1);
  }
  bool EndsWithLf = At(1) == 0x0A || (Total >= 2 && At(2) == 0x0A && At(1) == 0x00);
  return static_cast<int64_t>(Lines) + (EndsWithLf ? 0 : 1);
}

int64_t CountLines(const std::string& FileName) { return TTxtFileLineCounter(FileName).Count(); }
