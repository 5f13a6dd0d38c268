/*
 * Converts text between the encodings the file writers name and UTF-8. BomOf and GuessEncodingOf
 * look at no more than the first four bytes, which ReadHead supplies when the caller passes a file
 * name. Create picks the decoder. The Ansi codec follows the locale: a UTF-8 or ASCII locale reads
 * UTF-8 and falls back to Windows-1252 for stray bytes, while any other locale goes through iconv.
 * Each Decode returns how many bytes it consumed, so a caller feeding chunks passes the rest
 * again. Utf8ToAnsi goes the other way and caches, per character set, whether ASCII passes through
 * unchanged.
 */
#include "textfile/TextEncoding.h"

#include "text/TextUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Iconv.h"
#include "platform/LocaleInfo.h"

namespace {

// U+FFFD is written for lone UTF-16 surrogates, an odd last UTF-16 byte, and bytes iconv rejects.
constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the well-formed UTF-8 sequence at S[I] (1 to 4), 0 when it is malformed, -1 when it is
// cut off by the end of S.
int Utf8SequenceLength(const unsigned char* S, size_t Size, size_t I) {
  unsigned char C = S[I];
  if (C < 0x80) return 1;
  int Len;
  // Lo and Hi bound only the second byte. E0 needs at least A0, which rules out overlong forms. ED
  // stops at 9F, so ED A0 80 (U+D800) returns 0. F0 needs at least 90, and F4 stops at 8F so
  // nothing exceeds U+10FFFF.
  unsigned char Lo = 0x80, Hi = 0xBF;
  if (C >= 0xC2 && C <= 0xDF) Len = 2;
  else if (C >= 0xE0 && C <= 0xEF) {
    Len = 3;
    if (C == 0xE0) Lo = 0xA0;
    if (C == 0xED) Hi = 0x9F;
  } else if (C >= 0xF0 && C <= 0xF4) {
    Len = 4;
    if (C == 0xF0) Lo = 0x90;
    if (C == 0xF4) Hi = 0x8F;
  } else return 0;
  for (int K = 1; K < Len; ++K) {
    // -1 is returned only when every byte present so far is valid, so a cut-off sequence that
    // already has a bad byte gives 0.
    if (I + K >= Size) return -1;
    unsigned char Cc = S[I + K];
    if (K == 1 ? (Cc < Lo || Cc > Hi) : (Cc & 0xC0) != 0x80) return 0;
  }
  return Len;
}

// Windows-1252 for the bytes 80..9F; the rest of the high half maps to the same code points.
char32_t Cp1252(unsigned char B) {
  static const char16_t High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  // Bytes below 80 and from A0 up map to the code point of the same value.
  if (B >= 0x80 && B < 0xA0) return High[B - 0x80];
  return B;
}

class TUtf8Decoder : public TTextDecoder {
public:
  size_t Decode(const char* Data, size_t Size, bool Final, std::string& Out) override {
    // Bytes pass through unchecked. Only a non-final call holds back a sequence cut off at the
    // end.
    size_t Keep = Final ? Size : Utf8CompletePrefix(std::string_view(Data, Size));
    Out.append(Data, Keep);
    return Keep;
  }
};

// Code page of a UTF-8 locale: UTF-8 where the bytes are UTF-8, Windows-1252 for stray bytes.
class TLenientUtf8Decoder : public TTextDecoder {
public:
  size_t Decode(const char* Data, size_t Size, bool Final, std::string& Out) override {
    auto* S = reinterpret_cast<const unsigned char*>(Data);
    size_t I = 0;
    while (I < Size) {
      // A bad or, with Final, cut-off lead byte is decoded alone as Windows-1252, and the bytes
      // after it are examined afresh.
      int Len = Utf8SequenceLength(S, Size, I);
      if (Len > 0) {
        Out.append(Data + I, Len);
        I += Len;
      } else if (Len < 0 && !Final) {
        break;
      } else {
        TextUtil::AppendUtf8(Out, Cp1252(S[I]));
        ++I;
      }
    }
    return I;
  }
};

class TUtf16Decoder : public TTextDecoder {
public:
  explicit TUtf16Decoder(bool BigEndian) : FBigEndian(BigEndian) {}
  size_t Decode(const char* Data, size_t Size, bool Final, std::string& Out) override {
    auto* S = reinterpret_cast<const unsigned char*>(Data);
    auto Unit = [&](size_t I) -> char16_t {
      return FBigEndian ? static_cast<char16_t>((S[I] << 8) | S[I + 1]) : static_cast<char16_t>(S[I] | (S[I + 1] << 8));
    };
    size_t I = 0;
    while (I + 1 < Size) {
      char16_t U = Unit(I);
      if (U >= 0xD800 && U <= 0xDBFF) {
        if (I + 3 >= Size) {
          if (!Final) return I;
          TextUtil::AppendUtf8(Out, REPLACEMENT);
          I += 2;
          continue;
        }
        char16_t L = Unit(I + 2);
        if (L >= 0xDC00 && L <= 0xDFFF) {
          // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
          TextUtil::AppendUtf8(Out, 0x10000 + ((static_cast<char32_t>(U) - 0xD800) << 10) + (L - 0xDC00));
          I += 4;
        } else {
          TextUtil::AppendUtf8(Out, REPLACEMENT);
          I += 2;
        }
      } else if (U >= 0xDC00 && U <= 0xDFFF) {
        TextUtil::AppendUtf8(Out, REPLACEMENT);
        I += 2;
      } else {
        TextUtil::AppendUtf8(Out, U);
        I += 2;
      }
    }
    // An odd last byte stays unconsumed until Final, then becomes U+FFFD.
    if (I < Size && Final) {
      TextUtil::AppendUtf8(Out, REPLACEMENT);
      I = Size;
    }
    return I;
  }

private:
  bool FBigEndian;
};

// Code page of a locale whose character set is not UTF-8, through iconv.
class TIconvDecoder : public TTextDecoder {
public:
  explicit TIconvDecoder(const std::string& CodeSet) : FCd("UTF-8", CodeSet) {}

  size_t Decode(const char* Data, size_t Size, bool Final, std::string& Out) override {
    // If iconv cannot convert from the locale's set, each byte is read as Windows-1252.
    if (!FCd.Valid()) {
      for (size_t I = 0; I < Size; ++I) TextUtil::AppendUtf8(Out, Cp1252(static_cast<unsigned char>(Data[I])));
      return Size;
    }
    char* In = const_cast<char*>(Data);
    size_t InLeft = Size;
    char Buf[4096];
    while (InLeft > 0) {
      char* OutP = Buf;
      size_t OutLeft = sizeof Buf;
      size_t R = FCd.Convert(&In, &InLeft, &OutP, &OutLeft);
      Out.append(Buf, OutP - Buf);
      // E2BIG only means Buf filled up. Its contents were appended above, so the loop simply goes
      // on.
      if (R != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EINVAL on a non-final call marks a character cut at the end, which is left for the next
      // call.
      if (errno == EINVAL && !Final) break;
      TextUtil::AppendUtf8(Out, REPLACEMENT);  // EILSEQ, or an incomplete last character
      ++In;
      --InLeft;
      // One byte is skipped per error, and Reset returns the converter to its initial shift state
      // before going on.
      FCd.Reset();
    }
    return Size - InLeft;
  }

private:
  TIconv FCd;
};

std::string ReadHead(const std::string& FileName, size_t Count) {
  // Returns fewer bytes for a short file and "" when the file cannot be opened.
  std::string Head(Count, '\0');
  std::FILE* F = std::fopen(FileName.c_str(), "rb");
  if (!F) return "";
  size_t N = std::fread(Head.data(), 1, Count, F);
  std::fclose(F);
  Head.resize(N);
  return Head;
}

}  // namespace

std::string BomOf(std::string_view Head) {
  if (Head.size() >= 3 && Head.substr(0, 3) == "\xEF\xBB\xBF") return std::string(Head.substr(0, 3));
  if (Head.size() >= 2 && (Head.substr(0, 2) == "\xFE\xFF" || Head.substr(0, 2) == "\xFF\xFE"))
    return std::string(Head.substr(0, 2));
  return "";
}

std::string ReadBom(const std::string& FileName) { return BomOf(ReadHead(FileName, 3)); }

std::string BomToEncodingName(const std::string& Bom) {
  if (Bom == "\xEF\xBB\xBF") return ENCODING_UTF8;
  if (Bom == "\xFF\xFE") return ENCODING_UNICODE;
  if (Bom == "\xFE\xFF") return ENCODING_UNICODE_BE;
  return ENCODING_ANSI;
}

std::string GuessEncodingOf(std::string_view Head) {
  if (Head.size() >= 4) {
    // Big-endian is tested first, so a head of four zero bytes counts as big-endian.
    if (Head[0] == '\0' && Head[2] == '\0') return ENCODING_UNICODE_BE;
    if (Head[1] == '\0' && Head[3] == '\0') return ENCODING_UNICODE;
  }
  return ENCODING_UTF8;
}

std::string GuessEncodingName(const std::string& FileName) { return GuessEncodingOf(ReadHead(FileName, 4)); }

std::string DetectFileEncoding(const std::string& FileName) {
  std::string Head = ReadHead(FileName, 4);
  std::string Bom = BomOf(Head);
  return Bom.empty() ? GuessEncodingOf(Head) : BomToEncodingName(Bom);
}

TTextCodec CodecOfEncodingName(std::string_view Name) {
  if (Name == ENCODING_UNICODE_BE) return TTextCodec::Utf16BE;
  if (Name == ENCODING_UNICODE) return TTextCodec::Utf16LE;
  if (Name == ENCODING_UTF8 || Name == ENCODING_UTF8_BOM) return TTextCodec::Utf8;
  return TTextCodec::Ansi;
}

std::unique_ptr<TTextDecoder> TTextDecoder::Create(TTextCodec Codec) {
  switch (Codec) {
    case TTextCodec::Utf8: return std::make_unique<TUtf8Decoder>();
    case TTextCodec::Utf16LE: return std::make_unique<TUtf16Decoder>(false);
    case TTextCodec::Utf16BE: return std::make_unique<TUtf16Decoder>(true);
    case TTextCodec::Ansi: break;
  }
  std::string CodeSet = TLocaleInfo::CodeSet();
  // The C locale's ASCII says nothing about the files a user has: read them like a UTF-8 locale does.
  if (TLocaleInfo::CodeSetIsUtf8() || CodeSet == "ANSI_X3.4-1968" || CodeSet == "ASCII")
    return std::make_unique<TLenientUtf8Decoder>();
  return std::make_unique<TIconvDecoder>(CodeSet);
}

std::string AnsiToUtf8(std::string_view Text) {
  std::string Out;
  TTextDecoder::Create(TTextCodec::Ansi)->Decode(Text.data(), Text.size(), true, Out);
  return Out;
}

namespace {

//! Text converted to CodeSet, a character the set cannot hold written as "?".
std::string ConvertToCodeSet(const std::string& CodeSet, std::string_view Text) {
  // //TRANSLIT lets iconv approximate characters the set lacks. A character it cannot approximate
  // fails, and '?' is written for it.
  TIconv Cd(CodeSet + "//TRANSLIT", "UTF-8");
  if (!Cd.Valid()) return std::string(Text);
  std::string Out;
  std::string In(Text);
  char* InPtr = In.data();
  size_t InLeft = In.size();
  // Twice the input plus 16 leaves room for expanding conversions. If that is not enough, E2BIG
  // just runs another round.
  std::string Buf(In.size() * 2 + 16, '\0');
  while (InLeft > 0) {
    char* OutPtr = Buf.data();
    size_t OutLeft = Buf.size();
    size_t R = Cd.Convert(&InPtr, &InLeft, &OutPtr, &OutLeft);
    Out.append(Buf.data(), Buf.size() - OutLeft);
    if (R == static_cast<size_t>(-1) && errno != E2BIG) {
      Out += '?';  // a character the character set cannot hold
      ++InPtr;
      --InLeft;
    }
  }
  return Out;
}

bool IsAsciiText(std::string_view Text) {
  for (char C : Text)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

//! True when CodeSet writes every ASCII character as itself (asked of the converter once per set).
bool KeepsAscii(const std::string& CodeSet) {
  // The cache is shared by all callers, so each lookup and insert happens under the lock.
  static std::mutex Lock;
  static std::map<std::string, bool> Known;
  std::lock_guard<std::mutex> Guard(Lock);
  auto It = Known.find(CodeSet);
  if (It != Known.end()) return It->second;
  std::string Ascii;
  for (int C = 0; C < 0x80; ++C) Ascii += static_cast<char>(C);
  // Converts all 128 ASCII characters once and records whether they came back unchanged.
  return Known.emplace(CodeSet, ConvertToCodeSet(CodeSet, Ascii) == Ascii).first->second;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view Text) {
  const std::string Set = TLocaleInfo::CodeSet();
  // The upper-cased copy is used only for the name tests. iconv gets the set as the locale names
  // it.
  const std::string CodeSet = TextUtil::UpperCase(Set);
  if (CodeSet == "UTF-8" || CodeSet == "UTF8" || CodeSet == "ANSI_X3.4-1968" || CodeSet == "ASCII" ||
      CodeSet == "US-ASCII")
    return std::string(Text);
  // Most lines are plain ASCII, which a character set that keeps ASCII takes as it is.
  if (IsAsciiText(Text) && KeepsAscii(Set)) return std::string(Text);
  return ConvertToCodeSet(Set, Text);
}

bool IsWellFormedUtf8(std::string_view S) {
  auto* P = reinterpret_cast<const unsigned char*>(S.data());
  for (size_t I = 0; I < S.size();) {
    int Len = Utf8SequenceLength(P, S.size(), I);
    // A sequence cut off at the end (-1) counts as malformed here, too.
    if (Len <= 0) return false;
    I += Len;
  }
  return true;
}

size_t Utf8CompletePrefix(std::string_view S) {
  // Look back at most 3 bytes for the start of a sequence that the end of S cuts off.
  size_t N = S.size();
  // Example: for "ab" E2 82, Back 1 sees the continuation byte 82 and Back 2 sees E2, which needs
  // 3 bytes, more than 2. The result is 2. With E2 82 AC the need of 3 equals Back, so all of S
  // counts.
  for (size_t Back = 1; Back <= 3 && Back <= N; ++Back) {
    unsigned char C = static_cast<unsigned char>(S[N - Back]);
    if ((C & 0xC0) == 0x80) continue;
    int Need = C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : C >= 0xC0 ? 2 : 1;
    return Need > static_cast<int>(Back) ? N - Back : N;
  }
  // If the last three bytes are all continuation bytes, or S is empty, all of S counts.
  return N;
}
