#include "textfile/TxtFileLineCounter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>

#include "textfile/TextEncoding.h"

namespace {

// Number of bytes equal to 0x0A in [P, P + N).
uint64_t CountLineFeeds(const unsigned char* P, size_t N) {
  uint64_t Count = 0;
  size_t I = 0;
#if defined(__SSE2__)
  // 16 bytes at a time: per-lane counters (at most 255 rounds), summed by _mm_sad_epu8.
  const __m128i Lf = _mm_set1_epi8(0x0A);
  while (I + 16 <= N) {
    __m128i Acc = _mm_setzero_si128();
    size_t Rounds = std::min<size_t>((N - I) / 16, 255);
    for (size_t R = 0; R < Rounds; ++R, I += 16) {
      __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
      Acc = _mm_sub_epi8(Acc, _mm_cmpeq_epi8(V, Lf));
    }
    __m128i Sums = _mm_sad_epu8(Acc, _mm_setzero_si128());
    Count += static_cast<uint64_t>(_mm_cvtsi128_si64(Sums)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(Sums, Sums)));
  }
#else
  // Eight bytes at a time, exact: a high bit per byte that was 0x0A, summed in 16-bit lanes.
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t LF = 0x0A0A0A0A0A0A0A0AULL;
  while (I + 8 <= N) {
    uint64_t Acc = 0;
    for (int R = 0; R < 255 && I + 8 <= N; ++R, I += 8) {
      uint64_t X;
      std::memcpy(&X, P + I, 8);
      X ^= LF;
      uint64_t T = ((X & LOW7) + LOW7) | X;
      Acc += (~T & ~LOW7) >> 7;
    }
    uint64_t Pairs = (Acc & 0x00FF00FF00FF00FFULL) + ((Acc >> 8) & 0x00FF00FF00FF00FFULL);
    Count += (Pairs * 0x0001000100010001ULL) >> 48;
  }
#endif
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
  std::unique_ptr<unsigned char[]> Buf(new unsigned char[READ_SIZE]);
  uint64_t Lines = 0, Total = 0;
  std::string Tail;  // the file's last three bytes at most
  bool Failed = false;
  for (;;) {
    size_t N = ReadFull(Fd, Buf.get(), READ_SIZE, Failed);
    if (N > 0) {
      Lines += Utf16 ? CountUtf16LineFeeds(Buf.get(), N, BigEndian) : CountLineFeeds(Buf.get(), N);
      size_t K = N < 3 ? N : 3;
      Tail.append(reinterpret_cast<const char*>(Buf.get() + N - K), K);
      if (Tail.size() > 3) Tail.erase(0, Tail.size() - 3);
      Total += N;
    }
    if (N < READ_SIZE || Failed) break;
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
