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
#include "source/FileDigest.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

//! How much of the head is searched for the XML declaration.
constexpr size_t DECLARATION_SCAN_BYTES = 1024;

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

//! The encoding pseudo-attribute of an XML declaration: its value and where the value starts.
struct TDeclaredEncoding {
  std::string Value;
  size_t At = 0;
  bool Found = false;
};

//! The encoding="..." of the XML declaration at the start of Head (ASCII as the declaration is
//! written). A processing instruction whose target only begins with "xml" is no declaration, and a
//! declaration the parser will refuse anyway (no quotes, no '=') declares nothing here.
TDeclaredEncoding DeclaredEncoding(std::string_view Head) {
  if (Head.size() < 6 || Head.substr(0, 5) != "<?xml" || !IsBlank(Head[5])) return {};
  const size_t End = Head.find("?>");
  const std::string_view Decl = Head.substr(0, End == std::string_view::npos ? Head.size() : End);
  size_t P = 5;
  for (;;) {
    while (P < Decl.size() && IsBlank(Decl[P])) ++P;
    const size_t NameFrom = P;
    while (P < Decl.size() && ((Decl[P] >= 'a' && Decl[P] <= 'z') || (Decl[P] >= 'A' && Decl[P] <= 'Z'))) ++P;
    if (P == NameFrom) return {};
    const std::string_view PseudoName = Decl.substr(NameFrom, P - NameFrom);
    while (P < Decl.size() && IsBlank(Decl[P])) ++P;
    if (P >= Decl.size() || Decl[P] != '=') return {};
    ++P;
    while (P < Decl.size() && IsBlank(Decl[P])) ++P;
    if (P >= Decl.size() || (Decl[P] != '"' && Decl[P] != '\'')) return {};
    const char Quote = Decl[P++];
    const size_t Close = Decl.find(Quote, P);
    if (Close == std::string_view::npos) return {};
    if (PseudoName == "encoding") return {std::string(Decl.substr(P, Close - P)), P, true};
    P = Close + 1;
  }
}

//! The head of a text of CodeUnit bytes per character as one byte per character: ASCII characters as
//! themselves, any other as 0x80 (the declaration is ASCII; nothing else of it is read).
std::string AsciiOfHead(std::string_view Head, size_t CodeUnit, bool BigEndian) {
  if (CodeUnit == 1) return std::string(Head);
  std::string Out;
  Out.reserve(Head.size() / CodeUnit);
  for (size_t I = 0; I + CodeUnit <= Head.size(); I += CodeUnit) {
    uint32_t Unit = 0;
    for (size_t K = 0; K < CodeUnit; ++K) {
      const uint32_t B = static_cast<unsigned char>(Head[I + K]);
      Unit |= BigEndian ? B << (8 * (CodeUnit - 1 - K)) : B << (8 * K);
    }
    Out += Unit < 0x80 ? static_cast<char>(Unit) : '\x80';
  }
  return Out;
}

//! Bytes per code unit of an encoding name: 2 for UTF-16 and UCS-2, 4 for UTF-32 and UCS-4, else 1.
size_t CodeUnitOfName(std::string_view Name) {
  const std::string U = TextUtil::UpperCase(Name);
  auto Starts = [&](std::string_view P) { return U.rfind(P, 0) == 0; };
  if (Starts("UTF-16") || Starts("UTF16") || Starts("UCS-2") || Starts("UCS2") || U == "ISO-10646-UCS-2" ||
      U == "UNICODE" || U == "UNICODELITTLE" || U == "UNICODEBIG" || U == "CSUNICODE")
    return 2;
  if (Starts("UTF-32") || Starts("UTF32") || Starts("UCS-4") || Starts("UCS4") || U == "ISO-10646-UCS-4" ||
      U == "CSUCS4")
    return 4;
  return 1;
}

//! The byte order a UTF-16/32 name fixes: 'L', 'B', or 0 when the name leaves it to the mark.
char ByteOrderOfName(std::string_view Name) {
  const std::string U = TextUtil::UpperCase(Name);
  auto Ends = [&](std::string_view S) { return U.size() >= S.size() && U.compare(U.size() - S.size(), S.size(), S) == 0; };
  if (Ends("LE") || Ends("LITTLE")) return 'L';
  if (Ends("BE") || Ends("BIG")) return 'B';
  return 0;
}

//! Where Offset lies in the ASCII text Text (a declaration's head).
TXmlTextPosition PositionIn(std::string_view Text, size_t Offset) {
  TXmlTextPosition Position;
  Position.Advance(Text.substr(0, Offset));
  return Position;
}

std::string ByteText(unsigned char B) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  return std::string("0x") + HEX[B >> 4] + HEX[B & 15];
}

//! The message for a byte of the text that its encoding cannot hold.
[[noreturn]] void RaiseBadByte(const std::string& Name, const std::string& Encoding, bool Unknown, unsigned char Byte,
                               const TXmlTextPosition& Position, uint64_t Offset) {
  std::string Reason;
  if (Unknown)
    Reason = "unsupported encoding \"" + Encoding + "\" (only ASCII text can be read in it): byte " + ByteText(Byte);
  else if (IsAsciiEncodingName(Encoding))
    Reason = "byte " + ByteText(Byte) + " is not " + Encoding + ", the declared encoding,";
  else
    Reason = "invalid " + Encoding + " character (byte " + ByteText(Byte) + ")";
  throw Exception("Error parsing XML \"" + Name + "\": " + Reason + Position.Where() + " (byte " +
                  std::to_string(Offset) + " of the file)");
}

//! Offset of the first byte of Text at or above 0x80, or npos.
size_t FirstNonAscii(std::string_view Text) {
  for (size_t I = 0; I < Text.size(); ++I)
    if (static_cast<unsigned char>(Text[I]) >= 0x80) return I;
  return std::string_view::npos;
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

TXmlTextEncoding ChooseXmlTextEncoding(std::string_view Head, const std::string& Name) {
  // The mark first; without one, "<" or "<?" tells the width and byte order.
  struct TForm {
    std::string_view Bytes;
    const char* Encoding;
    size_t Bom;
    size_t CodeUnit;
    bool BigEndian;
  };
  using namespace std::string_view_literals;
  static constexpr TForm FORMS[] = {
      {"\xEF\xBB\xBF"sv, "UTF-8", 3, 1, false},         {"\xFF\xFE\x00\x00"sv, "UTF-32LE", 4, 4, false},
      {"\x00\x00\xFE\xFF"sv, "UTF-32BE", 4, 4, true},   {"\xFF\xFE"sv, "UTF-16LE", 2, 2, false},
      {"\xFE\xFF"sv, "UTF-16BE", 2, 2, true},             {"<\x00\x00\x00"sv, "UTF-32LE", 0, 4, false},
      {"\x00\x00\x00<"sv, "UTF-32BE", 0, 4, true},       {"<\x00"sv, "UTF-16LE", 0, 2, false},
      {"\x00<"sv, "UTF-16BE", 0, 2, true},
  };
  const TForm* Form = nullptr;
  for (const TForm& F : FORMS)
    if (Head.substr(0, F.Bytes.size()) == F.Bytes) {
      Form = &F;
      break;
    }
  TXmlTextEncoding Result;
  Result.Name = Form ? Form->Encoding : "UTF-8";
  Result.BomLength = Form ? Form->Bom : 0;
  const size_t CodeUnit = Form ? Form->CodeUnit : 1;
  const std::string Ascii =
      AsciiOfHead(Head.substr(Result.BomLength, DECLARATION_SCAN_BYTES), CodeUnit, Form && Form->BigEndian);
  const TDeclaredEncoding Declared = DeclaredEncoding(Ascii);
  if (!Declared.Found) return Result;

  // What the text's first bytes show, for the message when the declaration says otherwise.
  std::string Shown;
  if (!Form) {
    if (CodeUnitOfName(Declared.Value) != 1) Shown = "the text is 8-bit (a UTF-16 or UTF-32 text begins with a byte-order mark or a zero byte)";
    else {
      Result.Name = Declared.Value;
      Result.AsciiOnly = IsAsciiEncodingName(Declared.Value);
    }
  } else if (Form->Bom > 0 && CodeUnit == 1) {
    // A UTF-8 mark: the declaration may name UTF-8 or ASCII (whose bytes are then checked).
    if (!IsUtf8EncodingName(Declared.Value)) Shown = "the byte-order mark is UTF-8's";
    else if (IsAsciiEncodingName(Declared.Value)) {
      Result.Name = Declared.Value;
      Result.AsciiOnly = true;
    }
  } else {
    const char Order = ByteOrderOfName(Declared.Value);
    if (CodeUnitOfName(Declared.Value) != CodeUnit || (Order != 0 && (Order == 'B') != Form->BigEndian))
      Shown = std::string(Form->Bom > 0 ? "the byte-order mark" : "the first bytes") + " show " + Form->Encoding;
  }
  if (!Shown.empty())
    throw Exception("Error parsing XML \"" + Name + "\": the declared encoding \"" + Declared.Value +
                    "\" contradicts the text: " + Shown + PositionIn(Ascii, Declared.At).Where());
  return Result;
}

bool IsUtf8EncodingName(std::string_view Name) {
  std::string U = TextUtil::UpperCase(Name);
  return U == "UTF-8" || U == "UTF8" || IsAsciiEncodingName(Name);
}

bool IsAsciiEncodingName(std::string_view Name) {
  std::string U = TextUtil::UpperCase(Name);
  return U == "US-ASCII" || U == "ASCII";
}

void TXmlTextPosition::Advance(std::string_view Utf8) {
  const char* From = Utf8.data();
  const char* const End = From + Utf8.size();
  while (const void* Nl = std::memchr(From, '\n', static_cast<size_t>(End - From))) {
    ++FLine;
    FColumn = 1;
    From = static_cast<const char*>(Nl) + 1;
  }
  for (; From < End; ++From)
    if ((static_cast<unsigned char>(*From) & 0xC0) != 0x80) ++FColumn;
}

std::string TXmlTextPosition::Where() const {
  return " at line " + std::to_string(FLine) + ", column " + std::to_string(FColumn);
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
  const TXmlTextEncoding Chosen = ChooseXmlTextEncoding(Bytes.View(), Name);
  const std::string& Encoding = Chosen.Name;
  const size_t Bom = Chosen.BomLength;
  const bool EightBit = Encoding.rfind("UTF-16", 0) != 0 && Encoding.rfind("UTF-32", 0) != 0;
  std::unique_ptr<TIconv> Cd;
  bool AsciiOnly = Chosen.AsciiOnly;
  bool Unknown = false;
  if (!AsciiOnly && !IsUtf8EncodingName(Encoding)) {
    Cd = std::make_unique<TIconv>("UTF-8", Encoding);
    if (!Cd->Valid()) {
      // An unknown 8-bit encoding name is tolerated as long as the text is plain ASCII.
      if (!EightBit) throw Exception("Unsupported encoding \"" + Encoding + "\" in file \"" + Name + "\"");
      AsciiOnly = Unknown = true;
    }
  }
  const std::string_view Text = Bytes.View().substr(Bom);
  if (AsciiOnly) {
    if (const size_t Bad = FirstNonAscii(Text); Bad != std::string_view::npos)
      RaiseBadByte(Name, Encoding, Unknown, static_cast<unsigned char>(Text[Bad]), PositionIn(Text, Bad), Bom + Bad);
  }
  if (AsciiOnly || IsUtf8EncodingName(Encoding) || (EightBit && FirstNonAscii(Text) == std::string_view::npos)) {
    if (Bom > 0) {
      // The size is taken before Release() empties the buffer: the two arguments of one call are
      // evaluated in no fixed order.
      const size_t Size = Bytes.Size() - Bom;
      std::memmove(Bytes.Data(), Bytes.Data() + Bom, Size);
      return TMallocBuffer(Bytes.Release(), Size);
    }
    return Bytes;
  }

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
    size_t R = Cd->Convert(&In, &InLeft, &OutPtr, &OutLeft);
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
    TXmlTextPosition Position;
    Position.Advance(std::string_view(Result.Data(), Used));
    RaiseBadByte(Name, Encoding, false, static_cast<unsigned char>(*In), Position, Offset);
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
  if (TFileDigestScope::Active(FileName)) FSha = std::make_unique<TSha256>();
}

TXmlFileDecoder::~TXmlFileDecoder() = default;

void TXmlFileDecoder::Digest(const char* Data, size_t Size) {
  if (!FSha) return;
  if (Size > 0) {
    FSha->Add(Data, Size);
    return;
  }
  const std::string Hex = FSha->HexDigest();
  FSha.reset();
  if (TFileDigestScope* Scope = TFileDigestScope::Active(FFileName)) Scope->Done(Hex);
}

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
      Digest(nullptr, 0);
      return false;
    }
    Digest(FRaw.get() + FRawEnd, static_cast<size_t>(N));
    FRawEnd += static_cast<size_t>(N);
    return true;
  }
}

void TXmlFileDecoder::ChooseEncoding(std::string_view Head, size_t& Bom) {
  const TXmlTextEncoding Chosen = ChooseXmlTextEncoding(Head, FFileName);
  FEncoding = Chosen.Name;
  Bom = Chosen.BomLength;
  FAsciiOnly = Chosen.AsciiOnly;
  if (FAsciiOnly || IsUtf8EncodingName(FEncoding)) return;
  FConverter = std::make_unique<TConverter>(FEncoding);
  if (!FConverter->Cd.Valid()) {
    bool EightBit = FEncoding.rfind("UTF-16", 0) != 0 && FEncoding.rfind("UTF-32", 0) != 0;
    // An unknown 8-bit encoding name is tolerated as long as the text is plain ASCII.
    if (!EightBit) throw Exception("Unsupported encoding \"" + FEncoding + "\" in file \"" + FFileName + "\"");
    FConverter.reset();
    FAsciiOnly = FUnknown = true;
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
      Digest(nullptr, 0);
      break;
    }
    Digest(Out + Got, static_cast<size_t>(N));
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
      Digest(Out, static_cast<size_t>(N));
      FRawOffset += static_cast<size_t>(N);
      return static_cast<size_t>(N);
    }
  }
  if (FRawStart == FRawEnd && !Fill()) return 0;
  if (!FConverter) {
    size_t N = std::min(Cap, FRawEnd - FRawStart);
    if (FAsciiOnly) {
      const std::string_view Piece(FRaw.get() + FRawStart, N);
      const size_t Bad = FirstNonAscii(Piece);
      FPosition.Advance(Piece.substr(0, Bad));
      if (Bad != std::string_view::npos)
        RaiseBadByte(FFileName, FEncoding, FUnknown, static_cast<unsigned char>(Piece[Bad]), FPosition,
                     FRawOffset + FRawStart + Bad);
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
      if (Done > 0) return HandOut(Out, Done);
      if (!Fill()) return 0;
      continue;
    }
    if (Err == E2BIG) {
      if (Done > 0) return HandOut(Out, Done);
      throw Exception("Cannot convert file \"" + FFileName + "\": output buffer too small");
    }
    if (Err == EINVAL) {
      // A character cut at the end of what was read: read on, unless the file ends here.
      if (Done > 0) return HandOut(Out, Done);
      if (Fill()) continue;
    }
    FPosition.Advance(std::string_view(Out, Done));
    const unsigned char Byte = FRawStart < FRawEnd ? static_cast<unsigned char>(FRaw.get()[FRawStart]) : 0;
    RaiseBadByte(FFileName, FEncoding, false, Byte, FPosition, FRawOffset + FRawStart);
  }
}

size_t TXmlFileDecoder::HandOut(const char* Out, size_t Size) {
  FPosition.Advance(std::string_view(Out, Size));
  return Size;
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
