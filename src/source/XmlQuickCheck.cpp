#include "source/XmlQuickCheck.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "source/XmlEncoding.h"

namespace {

//! Byte classes of the scan's fast loops.
enum : uint8_t {
  PLAIN_TEXT = 1,       // text: an ASCII character other than '<', '&' and ']'
  PLAIN_VALUE = 2,      // attribute value: an ASCII character other than '<', '&', '"' and '\''
  PLAIN_COMMENT = 4,    // comment: an ASCII character other than '-'
  PLAIN_SECTION = 8,    // CDATA section: an ASCII character other than ']'
  PLAIN_PI = 16,        // processing instruction: an ASCII character other than '?'
  NAME_START = 32,      // [A-Za-z_:]
  NAME_CHAR = 64,       // NAME_START, [0-9.-]
  BLANK = 128,          // space, tab, line feed, carriage return
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> T{};
  for (int C = 0; C < 128; ++C) {
    // XML characters of ASCII: the blanks and the printable ones (DEL is left to the strict parser).
    const bool Char = C == 9 || C == 10 || C == 13 || (C >= 0x20 && C < 0x7F);
    if (!Char) continue;
    uint8_t V = 0;
    if (C != '<' && C != '&' && C != ']') V |= PLAIN_TEXT;
    if (C != '<' && C != '&' && C != '"' && C != '\'') V |= PLAIN_VALUE;
    if (C != '-') V |= PLAIN_COMMENT;
    if (C != ']') V |= PLAIN_SECTION;
    if (C != '?') V |= PLAIN_PI;
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C == ':') V |= NAME_START | NAME_CHAR;
    if ((C >= '0' && C <= '9') || C == '.' || C == '-') V |= NAME_CHAR;
    if (C == ' ' || C == 9 || C == 10 || C == 13) V |= BLANK;
    T[static_cast<size_t>(C)] = V;
  }
  return T;
}

constexpr std::array<uint8_t, 256> CLASSES = MakeClasses();

inline bool Is(char C, uint8_t Class) { return (CLASSES[static_cast<unsigned char>(C)] & Class) != 0; }

//! The first place at or after I (up to End) whose byte is not of the class Plain, which must hold
//! the blanks and the printable ASCII characters but Stops. Runs of text are passed 16 bytes at a
//! time where the processor allows it; their ends, and every other byte, go through the table.
template <uint8_t Plain, char... Stops>
inline size_t SkipPlain(const char* B, size_t I, size_t End) {
#if defined(__SSE2__)
  while (End - I >= 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + I));
    // The bytes passed over: one past each, signed, the printable ones stay above the space (the
    // controls, DEL and the bytes from 0x80 on do not); the blanks (tab and carriage return are the
    // bytes that OR 4 makes 13, and line feed); but the Stops.
    __m128i Passed = _mm_cmpgt_epi8(_mm_add_epi8(V, _mm_set1_epi8(1)), _mm_set1_epi8(0x20));
    Passed = _mm_or_si128(Passed, _mm_cmpeq_epi8(_mm_or_si128(V, _mm_set1_epi8(4)), _mm_set1_epi8(13)));
    Passed = _mm_or_si128(Passed, _mm_cmpeq_epi8(V, _mm_set1_epi8(10)));
    ((Passed = _mm_andnot_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8(Stops)), Passed)), ...);
    if (const unsigned Mask = ~static_cast<unsigned>(_mm_movemask_epi8(Passed)) & 0xFFFF)
      return I + static_cast<size_t>(__builtin_ctz(Mask));
    I += 16;
  }
#endif
  while (I < End && Is(B[I], Plain)) ++I;
  return I;
}

//! Content() returns after this many pieces of markup, so that Stop is looked at now and then.
constexpr unsigned CONTENT_STEPS = 4096;

//! Copies Length bytes (a name, as a rule short) without a call: short ones as two words that may
//! overlap.
inline void CopyShort(char* To, const char* From, size_t Length) {
  auto Copy = [&](auto Word) {
    constexpr size_t W = sizeof(Word);
    std::memcpy(&Word, From, W);
    std::memcpy(To, &Word, W);
    std::memcpy(&Word, From + Length - W, W);
    std::memcpy(To + Length - W, &Word, W);
  };
  if (Length > 16) std::memcpy(To, From, Length);
  else if (Length >= 8) Copy(uint64_t{});
  else if (Length >= 4) Copy(uint32_t{});
  else if (Length >= 2) Copy(uint16_t{});
  else if (Length == 1) *To = *From;
}

bool EqualNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = static_cast<char>(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y - 'A' + 'a');
    if (X != Y) return false;
  }
  return true;
}

}  // namespace

TXmlQuickCheck::TXmlQuickCheck(const std::string& FileName) : FDecoder(std::make_unique<TXmlFileDecoder>(FileName)) {}

TXmlQuickCheck::TXmlQuickCheck(std::string_view Text) : FText(Text) {
  FBuf = FText.data();
  FEnd = FText.size();
  FEof = true;
}

TXmlQuickCheck::~TXmlQuickCheck() = default;

//! Follows the data item path as TXmlRecordScan does and counts the record elements.
class TXmlQuickCheck::TPathCount {
public:
  TPathCount(const std::vector<std::string>& Steps, const std::string& RecordName)
      : FSteps(Steps), FRecordName(RecordName), FFound(Steps.size() + 1, false) {}

  [[gnu::always_inline]] bool StartElement(std::string_view Name) {
    const int D = ++FDepth;
    if (D == 0) {
      FPathDepth = 0;
      return true;
    }
    if (FPathDepth != D - 1) return true;
    const int Steps = static_cast<int>(FSteps.size());
    if (D - 1 < Steps) {
      const auto Step = static_cast<size_t>(D - 1);
      if (!FFound[Step] && Same(Name, FSteps[Step])) {
        FFound[Step] = true;
        FPathDepth = D;
      }
      return true;
    }
    if (!FRecordName.empty() && Same(Name, FRecordName)) ++Counted;
    return true;
  }

  [[gnu::always_inline]] bool EndElement() {
    const int D = FDepth--;
    if (FPathDepth == D) {
      if (D < static_cast<int>(FSteps.size()) && !FFound[static_cast<size_t>(D)]) {
        Missing = true;  // the strict scan names the step missing
        return false;
      }
      FPathDepth = D - 1;
    }
    return true;
  }

  int64_t Counted = 0;
  bool Missing = false;

private:
  static bool Same(std::string_view A, const std::string& B) {
    return A.size() == B.size() && SameBytes(A.data(), B.data(), A.size());
  }

  const std::vector<std::string>& FSteps;
  const std::string& FRecordName;
  std::vector<bool> FFound;
  int FDepth = -1;
  int FPathDepth = -1;
};

[[gnu::always_inline]] inline bool TXmlQuickCheck::Started(std::string_view Name) {
  if (!FCount) return FHandler->StartElement(Name);
  // A handler told along with the count does not stop it; once an end answers false it is told no
  // more (what a start answers is not looked at).
  if (FHandler) FHandler->StartElement(Name);
  return FCount->StartElement(Name);
}

[[gnu::always_inline]] inline bool TXmlQuickCheck::Ended() {
  if (!FCount) return FHandler->EndElement();
  if (FHandler && !FHandler->EndElement()) FHandler = nullptr;
  return FCount->EndElement();
}

bool TXmlQuickCheck::More() {
  if (!FDecoder || FEof) return false;
  if (FPos > 0) {
    std::memmove(FBuffer.get(), FBuffer.get() + FPos, FEnd - FPos);
    FConsumed += FPos;
    FEnd -= FPos;
    FPos = 0;
  }
  // The decoder fills at least 16 bytes at a time.
  if (FBufferBytes - FEnd < 16) {
    if (FBufferBytes >= MAX_TOKEN_BYTES) return false;
    const size_t Bytes = std::min(std::max<size_t>(FBufferBytes * 2, 4096), MAX_TOKEN_BYTES + 16);
    auto Larger = std::make_unique_for_overwrite<char[]>(Bytes);
    std::memcpy(Larger.get(), FBuffer.get(), FEnd);
    FBuffer = std::move(Larger);
    FBufferBytes = Bytes;
  }
  FBuf = FBuffer.get();
  const size_t N = FDecoder->Read(FBuffer.get() + FEnd, FBufferBytes - FEnd);
  if (N == 0) {
    FEof = true;
    return false;
  }
  FEnd += N;
  return true;
}

TXmlQuickCheck::TVerdict TXmlQuickCheck::Run(THandler& Handler, const std::atomic<bool>* Stop) {
  FHandler = &Handler;
  return Scan(Stop);
}

TXmlQuickCheck::TVerdict TXmlQuickCheck::Scan(const std::atomic<bool>* Stop) {
  try {
    if (FDecoder) {
      FBufferBytes = std::max<size_t>(FDecoder->ReadChunkBytes(), 4096) + 16;
      FBuffer = std::make_unique_for_overwrite<char[]>(FBufferBytes);
      FBuf = FBuffer.get();
    }
    for (;;) {
      // Content() returns now and then on a long run of elements, for this look.
      if (Stop && Stop->load(std::memory_order_relaxed)) return TVerdict::Stopped;
      if (FPos == FEnd && !More()) break;
      TStep S;
      if (FNameStarts.empty()) S = FBuf[FPos] == '<' ? Markup() : Text();
      else S = Content();
      if (S == TStep::Ok) continue;
      if (S == TStep::NeedMore) {
        if (!More()) return TVerdict::Undecided;
        continue;
      }
      return S == TStep::Stop ? TVerdict::Stopped : TVerdict::Undecided;
    }
    return FRootClosed ? TVerdict::WellFormed : TVerdict::Undecided;
  } catch (...) {
    // The strict parser reads the file again and reports what failed.
    return TVerdict::Undecided;
  }
}

namespace {

//! The length of the XML character at B[I] in UTF-8; 0 when it is none (or one the strict parser
//! is left to judge), -1 when the sequence is cut by End.
inline int CharLength(const char* B, size_t I, size_t End) {
  const auto C = static_cast<unsigned char>(B[I]);
  if (C < 0x80) return Is(B[I], PLAIN_COMMENT) || C == '-' ? 1 : 0;
  int N;
  if (C >= 0xC2 && C <= 0xDF) N = 2;
  else if (C >= 0xE0 && C <= 0xEF) N = 3;
  else if (C >= 0xF0 && C <= 0xF4) N = 4;
  else return 0;
  if (End - I < static_cast<size_t>(N)) return -1;
  auto At = [&](size_t K) { return static_cast<unsigned char>(B[I + K]); };
  for (int K = 1; K < N; ++K)
    if ((At(static_cast<size_t>(K)) & 0xC0) != 0x80) return 0;
  const unsigned char C1 = At(1);
  switch (C) {
    case 0xC2: return C1 >= 0xA0 ? 2 : 0;          // the C1 controls are left to the strict parser
    case 0xE0: return C1 >= 0xA0 ? 3 : 0;          // no overlong form
    case 0xED: return C1 < 0xA0 ? 3 : 0;           // no surrogate
    case 0xEF: return C1 == 0xBF && At(2) >= 0xBE ? 0 : 3;  // not U+FFFE, U+FFFF
    case 0xF0: return C1 >= 0x90 ? 4 : 0;
    case 0xF4: return C1 < 0x90 ? 4 : 0;           // up to U+10FFFF
    default: return N;
  }
}

//! The first place at or after I (up to End) whose byte is no NAME_CHAR; two bytes a round.
inline size_t SkipNameChars(const char* B, size_t I, size_t End) {
  for (; End - I >= 2; I += 2) {
    if (!Is(B[I], NAME_CHAR)) return I;
    if (!Is(B[I + 1], NAME_CHAR)) return I + 1;
  }
  return I < End && Is(B[I], NAME_CHAR) ? I + 1 : I;
}

//! Reads a name at B[I] (ASCII only); I is left after it.
inline int NameAt(const char* B, size_t& I, size_t End) {
  if (I >= End) return -1;
  if (!Is(B[I], NAME_START)) return 0;
  ++I;
  I = SkipNameChars(B, I, End);
  if (I >= End) return -1;
  // A name going on outside ASCII is left to the strict parser.
  return static_cast<unsigned char>(B[I]) >= 0x80 ? 0 : 1;
}

}  // namespace

inline TXmlQuickCheck::TStep TXmlQuickCheck::NextChar(size_t& I) const {
  const int L = CharLength(FBuf, I, FEnd);
  if (L == 0) return TStep::Bad;
  if (L < 0) return TStep::NeedMore;
  I += static_cast<size_t>(L);
  return TStep::Ok;
}

TXmlQuickCheck::TStep TXmlQuickCheck::SkipPast(size_t I, uint8_t Plain, std::string_view Close) {
  const char* B = FBuf;
  for (;;) {
    I = Plain == PLAIN_SECTION ? SkipPlain<PLAIN_SECTION, ']'>(B, I, FEnd) : SkipPlain<PLAIN_PI, '?'>(B, I, FEnd);
    if (I >= FEnd) return TStep::NeedMore;
    if (B[I] == Close[0]) {
      if (FEnd - I < Close.size()) return TStep::NeedMore;
      if (std::memcmp(B + I, Close.data(), Close.size()) == 0) {
        FPos = I + Close.size();
        return TStep::Ok;
      }
      ++I;
      continue;
    }
    if (const TStep S = NextChar(I); S != TStep::Ok) return S;
  }
}

TXmlQuickCheck::TStep TXmlQuickCheck::Reference(size_t I, size_t& End) const {
  const char* B = FBuf;
  size_t J = I + 1;
  if (J >= FEnd) return TStep::NeedMore;
  if (B[J] == '#') {
    ++J;
    if (J >= FEnd) return TStep::NeedMore;
    const bool Hex = B[J] == 'x';
    if (Hex) ++J;
    uint32_t Value = 0;
    size_t Digits = 0;
    for (;; ++J) {
      if (J >= FEnd) return TStep::NeedMore;
      const char C = B[J];
      uint32_t D;
      if (C >= '0' && C <= '9') D = static_cast<uint32_t>(C - '0');
      else if (Hex && C >= 'a' && C <= 'f') D = static_cast<uint32_t>(C - 'a' + 10);
      else if (Hex && C >= 'A' && C <= 'F') D = static_cast<uint32_t>(C - 'A' + 10);
      else if (C == ';') break;
      else return TStep::Bad;
      if (++Digits > 7) return TStep::Bad;
      Value = Value * (Hex ? 16 : 10) + D;
    }
    if (Digits == 0) return TStep::Bad;
    const bool Char = Value == 9 || Value == 10 || Value == 13 || (Value >= 0x20 && Value < 0x7F) ||
                      (Value >= 0xA0 && Value <= 0xD7FF) || (Value >= 0xE000 && Value <= 0xFFFD) ||
                      (Value >= 0x10000 && Value <= 0x10FFFF);
    if (!Char) return TStep::Bad;
    End = J + 1;
    return TStep::Ok;
  }
  size_t N = J;
  while (N < FEnd && N - J < 5 && ((B[N] >= 'a' && B[N] <= 'z'))) ++N;
  if (N >= FEnd) return TStep::NeedMore;
  if (B[N] != ';') return TStep::Bad;
  const std::string_view Name(B + J, N - J);
  if (Name != "lt" && Name != "gt" && Name != "amp" && Name != "quot" && Name != "apos") return TStep::Bad;
  End = N + 1;
  return TStep::Ok;
}

TXmlQuickCheck::TStep TXmlQuickCheck::Text() {
  // Outside the root element: blanks only.
  const char* B = FBuf;
  size_t I = FPos;
  while (I < FEnd && Is(B[I], BLANK)) ++I;
  FPos = I;
  return I == FEnd || B[I] == '<' ? TStep::Ok : TStep::Bad;
}

TXmlQuickCheck::TStep TXmlQuickCheck::Content() {
  const char* const B = FBuf;
  const size_t End = FEnd;
  size_t I = FPos;
  for (unsigned Steps = 0; Steps < CONTENT_STEPS; ++Steps) {
    // Text up to the next markup; first the blanks of an indented file's line break, byte by byte.
    while (B[I] == '\n' || B[I] == ' ') {
      if (++I == End) {
        FPos = I;
        return TStep::Ok;
      }
    }
    FPos = I;
    if (B[I] != '<') {
      for (;;) {
        I = SkipPlain<PLAIN_TEXT, '<', '&', ']'>(B, I, End);
        FPos = I;
        if (I >= End) return TStep::Ok;
        const char C = B[I];
        if (C == '<') break;
        TStep S;
        if (C == '&') {
          size_t E = 0;
          S = Reference(I, E);
          I = E;
        } else if (C == ']') {
          // "]]>" may not stand in text.
          if (End - I < 3) return TStep::NeedMore;
          if (B[I + 1] == ']' && B[I + 2] == '>') return TStep::Bad;
          ++I;
          continue;
        } else {
          S = NextChar(I);
        }
        if (S != TStep::Ok) return S;
      }
    }
    if (End - I < 2) return TStep::NeedMore;
    const char C = B[I + 1];
    TStep S;
    if (C == '/') {
      // The open element's end tag as most files write it, "</name>"; any other form (or one near
      // the buffer's end) is left to EndTag().
      const size_t Open = FNameStarts.back();
      const size_t Length = FNamesEnd - Open;
      const size_t N = I + 2;
      if (End - N > Length && B[N + Length] == '>' &&
          SameBytes(B + N, FNames.get() + Open, Length)) {
        FNamesEnd = Open;
        FNameStarts.pop_back();
        I = N + Length + 1;
        FPos = I;
        if (FNameStarts.empty()) {
          FRootClosed = true;
          return Ended() ? TStep::Ok : TStep::Stop;
        }
        if (!Ended()) return TStep::Stop;
        if (I >= End) return TStep::Ok;
        continue;
      }
      S = EndTag();
    } else if (Is(C, NAME_START)) {
      const size_t NameStart = I + 1;
      size_t N = NameStart + 1;
      N = SkipNameChars(B, N, End);
      if (N >= End) return TStep::NeedMore;
      // A name going on outside ASCII is left to the strict parser.
      if (static_cast<unsigned char>(B[N]) >= 0x80) return TStep::Bad;
      if (B[N] == '>') {
        // A start tag without attributes, "<name>".
        const size_t Length = N - NameStart;
        I = N + 1;
        FPos = I;
        if (!Started(std::string_view(B + NameStart, Length))) return TStep::Stop;
        PushName(B + NameStart, Length);
        if (I >= End) return TStep::Ok;
        continue;
      }
      S = OpenElement(NameStart, N);
    } else {
      S = Markup();
    }
    if (S != TStep::Ok) return S;
    if (FNameStarts.empty()) return TStep::Ok;  // the root element ended
    I = FPos;
    if (I >= End) return TStep::Ok;
  }
  return TStep::Ok;
}

TXmlQuickCheck::TStep TXmlQuickCheck::Markup() {
  const char* B = FBuf;
  const size_t Left = FEnd - FPos;
  if (Left < 2) return TStep::NeedMore;
  const char C = B[FPos + 1];
  if (C == '/') return EndTag();
  if (C == '?') return ProcessingInstruction();
  if (C == '!') {
    if (Left >= 4 && std::memcmp(B + FPos, "<!--", 4) == 0) return Comment();
    if (Left < 9) return TStep::NeedMore;
    if (std::memcmp(B + FPos, "<![CDATA[", 9) == 0) return CData();
    return TStep::Bad;  // a document type declaration, or an error
  }
  return StartTag();
}

[[gnu::always_inline]] inline void TXmlQuickCheck::PushName(const char* Name, size_t Length) {
  if (FNamesBytes - FNamesEnd < Length) {
    const size_t Bytes = std::max<size_t>(2 * FNamesBytes, FNamesEnd + Length + 256);
    auto Larger = std::make_unique_for_overwrite<char[]>(Bytes);
    if (FNamesEnd > 0) std::memcpy(Larger.get(), FNames.get(), FNamesEnd);
    FNames = std::move(Larger);
    FNamesBytes = Bytes;
  }
  CopyShort(FNames.get() + FNamesEnd, Name, Length);
  FNameStarts.push_back(FNamesEnd);
  FNamesEnd += Length;
}

TXmlQuickCheck::TStep TXmlQuickCheck::StartTag() {
  if (FRootClosed) return TStep::Bad;  // a second root element
  size_t I = FPos + 1;
  const int R = NameAt(FBuf, I, FEnd);
  if (R <= 0) return R < 0 ? TStep::NeedMore : TStep::Bad;
  return OpenElement(FPos + 1, I);
}

TXmlQuickCheck::TStep TXmlQuickCheck::OpenElement(size_t NameStart, size_t NameEnd) {
  const char* B = FBuf;
  const size_t End = FEnd;
  size_t I = NameEnd;
  int R;
  bool Empty = false;
  if (B[I] == '>') {
    ++I;
  } else {
    FAttributes.clear();
    if (!FAttributeSet.empty()) FAttributeSet.clear();
    for (;;) {
      const size_t Before = I;
      while (I < End && Is(B[I], BLANK)) ++I;
      if (I >= End) return TStep::NeedMore;
      if (B[I] == '>') {
        ++I;
        break;
      }
      if (B[I] == '/') {
        if (I + 1 >= End) return TStep::NeedMore;
        if (B[I + 1] != '>') return TStep::Bad;
        I += 2;
        Empty = true;
        break;
      }
      if (I == Before) return TStep::Bad;  // attributes are parted by blanks
      const size_t AttrStart = I;
      R = NameAt(B, I, End);
      if (R <= 0) return R < 0 ? TStep::NeedMore : TStep::Bad;
      const size_t AttrEnd = I;
      while (I < End && Is(B[I], BLANK)) ++I;
      if (I >= End) return TStep::NeedMore;
      if (B[I] != '=') return TStep::Bad;
      ++I;
      while (I < End && Is(B[I], BLANK)) ++I;
      if (I >= End) return TStep::NeedMore;
      const char Quote = B[I];
      if (Quote != '"' && Quote != '\'') return TStep::Bad;
      ++I;
      for (;;) {
        I = SkipPlain<PLAIN_VALUE, '<', '&', '"', '\''>(B, I, End);
        if (I >= End) return TStep::NeedMore;
        const char C = B[I];
        if (C == Quote) {
          ++I;
          break;
        }
        if (C == '"' || C == '\'') {
          ++I;
          continue;
        }
        if (C == '<') return TStep::Bad;
        if (C == '&') {
          size_t E = 0;
          const TStep S = Reference(I, E);
          if (S != TStep::Ok) return S;
          I = E;
          continue;
        }
        if (const TStep S = NextChar(I); S != TStep::Ok) return S;
      }
      if (!NewAttribute(std::string_view(B + AttrStart, AttrEnd - AttrStart))) return TStep::Bad;  // a duplicate
    }
  }
  const std::string_view Name(B + NameStart, NameEnd - NameStart);
  FPos = I;
  if (!Started(Name)) return TStep::Stop;
  if (Empty) {
    if (FNameStarts.empty()) FRootClosed = true;
    return Ended() ? TStep::Ok : TStep::Stop;
  }
  PushName(Name.data(), Name.size());
  return TStep::Ok;
}

bool TXmlQuickCheck::NewAttribute(std::string_view Name) {
  if (FAttributes.size() < FEW_ATTRIBUTES) {
    for (std::string_view Seen : FAttributes)
      if (Seen == Name) return false;
    FAttributes.push_back(Name);
    return true;
  }
  // Beyond a few, a set keeps the check linear in the tag's length.
  if (FAttributeSet.empty()) FAttributeSet.insert(FAttributes.begin(), FAttributes.end());
  return FAttributeSet.insert(Name).second;
}

TXmlQuickCheck::TStep TXmlQuickCheck::EndTag() {
  if (FNameStarts.empty()) return TStep::Bad;
  const char* B = FBuf;
  const size_t End = FEnd;
  size_t I = FPos + 2;
  // The name must be the open element's: compared as it stands, it is not read on its own.
  const size_t Open = FNameStarts.back();
  const size_t Length = FNamesEnd - Open;
  if (End - I <= Length) return TStep::NeedMore;
  if (!SameBytes(B + I, FNames.get() + Open, Length)) return TStep::Bad;
  I += Length;
  if (B[I] != '>') {
    // The name goes on (in ASCII or beyond): another one.
    if (Is(B[I], NAME_CHAR) || static_cast<unsigned char>(B[I]) >= 0x80) return TStep::Bad;
    while (I < End && Is(B[I], BLANK)) ++I;
    if (I >= End) return TStep::NeedMore;
    if (B[I] != '>') return TStep::Bad;
  }
  FNamesEnd = Open;
  FNameStarts.pop_back();
  FPos = I + 1;
  if (FNameStarts.empty()) FRootClosed = true;
  return Ended() ? TStep::Ok : TStep::Stop;
}

TXmlQuickCheck::TStep TXmlQuickCheck::Comment() {
  const char* B = FBuf;
  size_t I = FPos + 4;
  for (;;) {
    I = SkipPlain<PLAIN_COMMENT, '-'>(B, I, FEnd);
    if (I >= FEnd) return TStep::NeedMore;
    if (B[I] == '-') {
      if (FEnd - I < 3) return TStep::NeedMore;
      if (B[I + 1] != '-') {
        ++I;
        continue;
      }
      if (B[I + 2] != '>') return TStep::Bad;  // "--" within a comment
      FPos = I + 3;
      return TStep::Ok;
    }
    if (const TStep S = NextChar(I); S != TStep::Ok) return S;
  }
}

TXmlQuickCheck::TStep TXmlQuickCheck::CData() {
  if (FNameStarts.empty()) return TStep::Bad;  // outside the root element
  return SkipPast(FPos + 9, PLAIN_SECTION, "]]>");
}

TXmlQuickCheck::TStep TXmlQuickCheck::ProcessingInstruction() {
  const char* B = FBuf;
  size_t I = FPos + 2;
  const size_t Target = I;
  const int R = NameAt(B, I, FEnd);
  if (R <= 0) return R < 0 ? TStep::NeedMore : TStep::Bad;
  const std::string_view Name(B + Target, I - Target);
  if (EqualNoCase(Name, "xml")) {
    // The XML declaration, at the very start of the text only; other targets of that name are reserved.
    if (FConsumed + FPos == 0 && Name == "xml") return Declaration(I);
    return TStep::Bad;
  }
  if (B[I] == '?') {
    if (I + 1 >= FEnd) return TStep::NeedMore;
    if (B[I + 1] != '>') return TStep::Bad;
    FPos = I + 2;
    return TStep::Ok;
  }
  if (!Is(B[I], BLANK)) return TStep::Bad;
  return SkipPast(I, PLAIN_PI, "?>");
}

TXmlQuickCheck::TStep TXmlQuickCheck::Declaration(size_t I) {
  // <?xml version="1.0" [encoding="..."] [standalone="yes|no"] ?> in this order, as most files
  // write it; any other form is left to the strict parser.
  const char* B = FBuf;
  const size_t End = FEnd;
  // The declaration is short: it is taken whole or not at all.
  const void* Close = std::memchr(B + I, '>', End - I);
  if (!Close) return End - FPos < 1024 ? TStep::NeedMore : TStep::Bad;
  const size_t Stop = static_cast<size_t>(static_cast<const char*>(Close) - B);
  auto Blanks = [&](size_t& P) {
    const size_t From = P;
    while (P < Stop && Is(B[P], BLANK)) ++P;
    return P > From;
  };
  // A pseudo-attribute: blanks, Name, blanks, '=', blanks, a quoted value; Value is its text.
  auto Pseudo = [&](size_t& P, std::string_view Name, std::string_view& Value) {
    size_t Q = P;
    if (!Blanks(Q)) return false;
    if (Stop - Q < Name.size() || std::string_view(B + Q, Name.size()) != Name) return false;
    Q += Name.size();
    Blanks(Q);
    if (Q >= Stop || B[Q] != '=') return false;
    ++Q;
    Blanks(Q);
    if (Q >= Stop || (B[Q] != '"' && B[Q] != '\'')) return false;
    const char Quote = B[Q++];
    const size_t From = Q;
    while (Q < Stop && B[Q] != Quote) ++Q;
    if (Q >= Stop) return false;
    Value = std::string_view(B + From, Q - From);
    P = Q + 1;
    return true;
  };
  std::string_view Value;
  size_t P = I;
  if (!Pseudo(P, "version", Value) || Value != "1.0") return TStep::Bad;
  if (Pseudo(P, "encoding", Value)) {
    if (!EqualNoCase(Value, "UTF-8") && !EqualNoCase(Value, "ISO-8859-1") && !EqualNoCase(Value, "US-ASCII") &&
        !EqualNoCase(Value, "windows-1252"))
      return TStep::Bad;
  }
  if (Pseudo(P, "standalone", Value) && Value != "yes" && Value != "no") return TStep::Bad;
  Blanks(P);
  if (P + 1 != Stop || B[P] != '?') return TStep::Bad;
  FPos = Stop + 1;
  return TStep::Ok;
}

std::optional<int64_t> TXmlQuickCheck::Count(const std::vector<std::string>& Steps, const std::string& RecordName,
                                             const std::atomic<bool>* Stop, THandler* Also) {
  TPathCount Count(Steps, RecordName);
  FCount = &Count;
  FHandler = Also;
  const TVerdict Verdict = Scan(Stop);
  FCount = nullptr;
  if (Verdict != TVerdict::WellFormed || Count.Missing) return std::nullopt;
  return Count.Counted;
}

std::optional<int64_t> TXmlQuickCheck::CountRecords(const std::string& FileName, const std::vector<std::string>& Steps,
                                                    const std::string& RecordName, const std::atomic<bool>* Stop,
                                                    THandler* Also) {
  try {
    TXmlQuickCheck Check(FileName);
    return Check.Count(Steps, RecordName, Stop, Also);
  } catch (const std::exception&) {
    return std::nullopt;  // the strict parser reports what failed
  }
}

std::optional<int64_t> TXmlQuickCheck::CountRecords(std::string_view Text, const std::vector<std::string>& Steps,
                                                    const std::string& RecordName, const std::atomic<bool>* Stop,
                                                    THandler* Also) {
  try {
    TXmlQuickCheck Check(Text);
    return Check.Count(Steps, RecordName, Stop, Also);
  } catch (const std::exception&) {
    return std::nullopt;  // the strict parser reports what failed
  }
}
