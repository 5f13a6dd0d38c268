#include "source/XmlEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"
#include "platform/Iconv.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

//! How much of the head is searched for the XML declaration.
constexpr size_t DECLARATION_SCAN_BYTES = 1024;

bool StartsWithBytes(std::string_view S, std::initializer_list<unsigned char> Bytes) {
  if (S.size() < Bytes.size()) return false;
  size_t I = 0;
  for (unsigned char B : Bytes)
    if (static_cast<unsigned char>(S[I++]) != B) return false;
  return true;
}

//! The value of encoding="..." in an XML declaration at the start of Head, or "".
std::string DeclaredEncoding(std::string_view Head) {
  if (Head.substr(0, 5) != "<?xml") return "";
  size_t End = Head.find("?>");
  std::string_view Decl = Head.substr(0, End == std::string_view::npos ? Head.size() : End);
  size_t P = Decl.find("encoding");
  if (P == std::string_view::npos) return "";
  P += 8;
  while (P < Decl.size() && static_cast<unsigned char>(Decl[P]) <= 32) ++P;
  if (P >= Decl.size() || Decl[P] != '=') return "";
  ++P;
  while (P < Decl.size() && static_cast<unsigned char>(Decl[P]) <= 32) ++P;
  if (P >= Decl.size() || (Decl[P] != '"' && Decl[P] != '\'')) return "";
  char Quote = Decl[P++];
  size_t Q = Decl.find(Quote, P);
  if (Q == std::string_view::npos) return "";
  return std::string(Decl.substr(P, Q - P));
}

bool IsAllAscii(std::string_view S) {
  for (unsigned char C : S)
    if (C >= 0x80) return false;
  return true;
}

}  // namespace

TMallocBuffer::TMallocBuffer(TMallocBuffer&& Other) noexcept : FData(Other.FData), FSize(Other.FSize) {
  Other.FData = nullptr;
  Other.FSize = 0;
}

TMallocBuffer& TMallocBuffer::operator=(TMallocBuffer&& Other) noexcept {
  if (this != &Other) {
    std::free(FData);
    FData = Other.FData;
    FSize = Other.FSize;
    Other.FData = nullptr;
    Other.FSize = 0;
  }
  return *this;
}

TMallocBuffer::~TMallocBuffer() { std::free(FData); }

char* TMallocBuffer::Release() {
  char* D = FData;
  FData = nullptr;
  FSize = 0;
  return D;
}

std::string DetectXmlEncoding(std::string_view Head, size_t& BomLength) {
  BomLength = 0;
  if (StartsWithBytes(Head, {0xEF, 0xBB, 0xBF})) {
    BomLength = 3;
    return "UTF-8";
  }
  if (StartsWithBytes(Head, {0xFF, 0xFE, 0x00, 0x00})) {
    BomLength = 4;
    return "UTF-32LE";
  }
  if (StartsWithBytes(Head, {0x00, 0x00, 0xFE, 0xFF})) {
    BomLength = 4;
    return "UTF-32BE";
  }
  if (StartsWithBytes(Head, {0xFF, 0xFE})) {
    BomLength = 2;
    return "UTF-16LE";
  }
  if (StartsWithBytes(Head, {0xFE, 0xFF})) {
    BomLength = 2;
    return "UTF-16BE";
  }
  // Without a mark, "<" or "<?" tells the width and byte order.
  if (StartsWithBytes(Head, {0x3C, 0x00, 0x00, 0x00})) return "UTF-32LE";
  if (StartsWithBytes(Head, {0x00, 0x00, 0x00, 0x3C})) return "UTF-32BE";
  if (StartsWithBytes(Head, {0x3C, 0x00})) return "UTF-16LE";
  if (StartsWithBytes(Head, {0x00, 0x3C})) return "UTF-16BE";
  std::string Declared = DeclaredEncoding(Head.substr(0, DECLARATION_SCAN_BYTES));
  // An 8-bit head cannot be UTF-16/32 whatever the declaration claims; such files are UTF-8 in practice.
  std::string Upper = TextUtil::UpperCase(Declared);
  if (Declared.empty() || Upper.rfind("UTF-16", 0) == 0 || Upper.rfind("UTF-32", 0) == 0 || Upper.rfind("UCS", 0) == 0)
    return "UTF-8";
  return Declared;
}

bool IsUtf8EncodingName(std::string_view Name) {
  std::string U = TextUtil::UpperCase(Name);
  return U == "UTF-8" || U == "UTF8" || U == "US-ASCII" || U == "ASCII";
}

TMallocBuffer ReadXmlFileAsUtf8(const std::string& FileName, size_t MaxBytes) {
  TFileDescriptor Owner(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  const int Fd = Owner.Get();
  if (Fd < 0) throw EInOutError("Cannot open file \"" + FileName + "\": " + std::strerror(errno));
  struct stat St {};
  if (::fstat(Fd, &St) != 0) {
    int E = errno;
    throw EInOutError("Cannot read file \"" + FileName + "\": " + std::strerror(E));
  }
  size_t Want = static_cast<size_t>(St.st_size);
  bool Truncated = false;
  if (Want > MaxBytes) {
    Want = MaxBytes;
    Truncated = true;
  }
  // One spare byte so that an empty file still has a valid allocation.
  char* Data = static_cast<char*>(std::malloc(Want + 1));
  if (!Data) {
    throw Exception("Out of memory reading file \"" + FileName + "\"");
  }
  TMallocBuffer Buf(Data, 0);
  size_t Got = 0;
  while (Got < Want) {
    ssize_t N = ::read(Fd, Data + Got, Want - Got);
    if (N < 0) {
      if (errno == EINTR) continue;
      int E = errno;
      throw EInOutError("Cannot read file \"" + FileName + "\": " + std::strerror(E));
    }
    if (N == 0) break;
    Got += static_cast<size_t>(N);
  }
  Owner.Reset();
  Buf = TMallocBuffer(Buf.Release(), Got);
  return XmlBytesToUtf8(std::move(Buf), FileName, Truncated);
}

TMallocBuffer XmlBytesToUtf8(TMallocBuffer Bytes, const std::string& Name, bool Truncated) {
  size_t Bom = 0;
  std::string Encoding = DetectXmlEncoding(Bytes.View(), Bom);
  bool EightBit = Encoding.rfind("UTF-16", 0) != 0 && Encoding.rfind("UTF-32", 0) != 0;
  if (IsUtf8EncodingName(Encoding) || (EightBit && IsAllAscii(Bytes.View()))) {
    if (Bom > 0) {
      // The size is taken before Release() empties the buffer: the two arguments of one call are
      // evaluated in no fixed order.
      const size_t Size = Bytes.Size() - Bom;
      std::memmove(Bytes.Data(), Bytes.Data() + Bom, Size);
      return TMallocBuffer(Bytes.Release(), Size);
    }
    return Bytes;
  }

  TIconv Cd("UTF-8", Encoding);
  if (!Cd.Valid()) throw Exception("Unsupported encoding \"" + Encoding + "\" in file \"" + Name + "\"");

  size_t InLeft = Bytes.Size() - Bom;
  char* In = Bytes.Data() + Bom;
  size_t Cap = InLeft + InLeft / 2 + 16;
  char* Out = static_cast<char*>(std::malloc(Cap));
  if (!Out) throw Exception("Out of memory converting file \"" + Name + "\"");
  TMallocBuffer Result(Out, 0);
  size_t Used = 0;
  while (InLeft > 0) {
    char* OutPtr = Result.Data() + Used;
    size_t OutLeft = Cap - Used;
    size_t R = Cd.Convert(&In, &InLeft, &OutPtr, &OutLeft);
    Used = static_cast<size_t>(OutPtr - Result.Data());
    if (R != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      Cap = Cap * 2;
      char* Bigger = static_cast<char*>(std::realloc(Result.Data(), Cap));
      if (!Bigger) throw Exception("Out of memory converting file \"" + Name + "\"");
      Result.Release();
      Result = TMallocBuffer(Bigger, 0);
      continue;
    }
    size_t Offset = static_cast<size_t>(In - Bytes.Data());
    if (errno == EINVAL && Truncated) break;  // a character cut at the end of a partial read
    throw Exception("Invalid " + Encoding + " character in file \"" + Name + "\" at byte " + std::to_string(Offset));
  }
  return TMallocBuffer(Result.Release(), Used);
}

// ---------------------------------------------------------------------------------------------
// TXmlFileDecoder

namespace {
//! The smallest chunk a reader is asked to take (Read wants room for at least 16 bytes).
constexpr size_t MIN_CHUNK_BYTES = 4096;
}  // namespace

struct TXmlFileDecoder::TConverter {
  explicit TConverter(const std::string& Encoding) : Cd("UTF-8", Encoding) {}
  TIconv Cd;
};

TXmlFileDecoder::TXmlFileDecoder(const std::string& FileName) : FFileName(FileName) {
  FFd.Reset(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!FFd) throw EInOutError("Cannot open file \"" + FileName + "\": " + std::strerror(errno));
  struct stat St {};
  if (::fstat(FFd.Get(), &St) == 0 && S_ISREG(St.st_mode))
    FChunkBytes = std::clamp<size_t>(static_cast<size_t>(St.st_size) + 1, MIN_CHUNK_BYTES, CHUNK_BYTES);
}

TXmlFileDecoder::~TXmlFileDecoder() = default;

void TXmlFileDecoder::ReserveRaw(size_t Size) {
  if (Size <= FRawCap) return;
  auto Bigger = std::make_unique_for_overwrite<char[]>(Size);
  if (FRawEnd > 0) std::memcpy(Bigger.get(), FRaw.get(), FRawEnd);
  FRaw = std::move(Bigger);
  FRawCap = Size;
}

bool TXmlFileDecoder::Fill() {
  if (FEof) return false;
  if (FRawStart > 0) {
    std::memmove(FRaw.get(), FRaw.get() + FRawStart, FRawEnd - FRawStart);
    FRawOffset += FRawStart;
    FRawEnd -= FRawStart;
    FRawStart = 0;
  }
  if (FRawCap == 0) ReserveRaw(FChunkBytes);
  else if (FRawEnd == FRawCap) ReserveRaw(FRawCap * 2);
  for (;;) {
    ssize_t N = ::read(FFd.Get(), FRaw.get() + FRawEnd, FRawCap - FRawEnd);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EInOutError("Cannot read file \"" + FFileName + "\": " + std::strerror(errno));
    }
    if (N == 0) {
      FEof = true;
      return false;
    }
    FRawEnd += static_cast<size_t>(N);
    return true;
  }
}

void TXmlFileDecoder::ChooseEncoding(std::string_view Head, size_t& Bom) {
  FEncoding = DetectXmlEncoding(Head, Bom);
  if (IsUtf8EncodingName(FEncoding)) return;
  FConverter = std::make_unique<TConverter>(FEncoding);
  if (!FConverter->Cd.Valid()) {
    bool EightBit = FEncoding.rfind("UTF-16", 0) != 0 && FEncoding.rfind("UTF-32", 0) != 0;
    // An unknown 8-bit encoding name is tolerated as long as the text is plain ASCII.
    if (!EightBit) throw Exception("Unsupported encoding \"" + FEncoding + "\" in file \"" + FFileName + "\"");
    FConverter.reset();
    FAsciiOnly = true;
  }
}

void TXmlFileDecoder::Start() {
  FStarted = true;
  // The head decides the encoding: enough bytes for a byte-order mark and the declaration.
  while (FRawEnd < DECLARATION_SCAN_BYTES && Fill()) {
  }
  size_t Bom = 0;
  ChooseEncoding(std::string_view(FRaw.get(), FRawEnd), Bom);
  FRawStart = Bom;
}

size_t TXmlFileDecoder::StartInto(char* Out, size_t Cap) {
  FStarted = true;
  size_t Got = 0;
  while (Got < DECLARATION_SCAN_BYTES) {
    ssize_t N = ::read(FFd.Get(), Out + Got, Cap - Got);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EInOutError("Cannot read file \"" + FFileName + "\": " + std::strerror(errno));
    }
    if (N == 0) {
      FEof = true;
      break;
    }
    Got += static_cast<size_t>(N);
  }
  size_t Bom = 0;
  ChooseEncoding(std::string_view(Out, Got), Bom);
  if (!FConverter && !FAsciiOnly) {
    // UTF-8 already: the text is handed out where it was read, without its byte-order mark.
    FRawOffset = Got;
    if (Bom > 0) std::memmove(Out, Out + Bom, Got - Bom);
    return Got - Bom;
  }
  ReserveRaw(std::max(FChunkBytes, Got));
  std::memcpy(FRaw.get(), Out, Got);
  FRawEnd = Got;
  FRawStart = Bom;
  return std::string_view::npos;
}

size_t TXmlFileDecoder::Read(char* Out, size_t Cap) {
  if (!FStarted) {
    // Most readers take a whole chunk at a time: the head is read into their buffer.
    if (Cap < DECLARATION_SCAN_BYTES) Start();
    else if (const size_t N = StartInto(Out, Cap); N != std::string_view::npos) return N;
  }
  if (!FConverter && !FAsciiOnly && FRawStart == FRawEnd && !FEof) {
    // Nothing is buffered: the bytes go to the caller straight from the file.
    FRawOffset += FRawEnd;
    FRawStart = FRawEnd = 0;
    for (;;) {
      ssize_t N = ::read(FFd.Get(), Out, Cap);
      if (N < 0) {
        if (errno == EINTR) continue;
        throw EInOutError("Cannot read file \"" + FFileName + "\": " + std::strerror(errno));
      }
      if (N == 0) FEof = true;
      FRawOffset += static_cast<size_t>(N);
      return static_cast<size_t>(N);
    }
  }
  if (FRawStart == FRawEnd && !Fill()) return 0;
  if (!FConverter) {
    size_t N = std::min(Cap, FRawEnd - FRawStart);
    if (FAsciiOnly) {
      for (size_t I = 0; I < N; ++I)
        if (static_cast<unsigned char>(FRaw.get()[FRawStart + I]) >= 0x80)
          throw Exception("Unsupported encoding \"" + FEncoding + "\" in file \"" + FFileName + "\"");
    }
    std::memcpy(Out, FRaw.get() + FRawStart, N);
    FRawStart += N;
    return N;
  }
  char* OutPtr = Out;
  size_t OutLeft = Cap;
  for (;;) {
    char* In = FRaw.get() + FRawStart;
    size_t InLeft = FRawEnd - FRawStart;
    size_t R = FConverter->Cd.Convert(&In, &InLeft, &OutPtr, &OutLeft);
    int Err = errno;
    FRawStart = static_cast<size_t>(In - FRaw.get());
    size_t Done = Cap - OutLeft;
    if (R != static_cast<size_t>(-1)) {
      if (Done > 0) return Done;
      if (!Fill()) return 0;
      continue;
    }
    if (Err == E2BIG) {
      if (Done > 0) return Done;
      throw Exception("Cannot convert file \"" + FFileName + "\": output buffer too small");
    }
    if (Err == EINVAL) {
      // A character cut at the end of what was read: read on, unless the file ends here.
      if (Done > 0) return Done;
      if (Fill()) continue;
    }
    throw Exception("Invalid " + FEncoding + " character in file \"" + FFileName + "\" at byte " +
                    std::to_string(FRawOffset + FRawStart));
  }
}

// ---------------------------------------------------------------------------------------------
// TXmlFileText

TXmlFileText::TXmlFileText(const std::string& FileName) {
  TXmlFileDecoder Decoder(FileName);
  // A small file's chunk is its size and one byte more: it is read whole in one go, and the next
  // read, given the room a read wants at least, finds its end.
  constexpr size_t MIN_READ_BYTES = 16;
  size_t Capacity = Decoder.ReadChunkBytes() + std::max(MIN_READ_BYTES, ZERO_TAIL);
  FData = std::make_unique_for_overwrite<char[]>(Capacity);
  for (;;) {
    if (Capacity - FSize < MIN_READ_BYTES) {
      auto Larger = std::make_unique_for_overwrite<char[]>(Capacity * 2);
      std::memcpy(Larger.get(), FData.get(), FSize);
      FData = std::move(Larger);
      Capacity *= 2;
    }
    const size_t N = Decoder.Read(FData.get() + FSize, Capacity - FSize);
    if (N == 0) break;
    FSize += N;
  }
  if (Capacity - FSize < ZERO_TAIL) {
    auto Larger = std::make_unique_for_overwrite<char[]>(FSize + ZERO_TAIL);
    std::memcpy(Larger.get(), FData.get(), FSize);
    FData = std::move(Larger);
  }
  std::memset(FData.get() + FSize, 0, ZERO_TAIL);
}
