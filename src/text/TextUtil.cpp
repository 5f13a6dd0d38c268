/*
 * Text helpers for UTF-8 strings: case mapping, case-insensitive comparison and search, trimming,
 * splitting, joining and replacing, integer parsing, log time stamps, control-character escaping
 * and message truncation. Case work takes an ASCII fast path. Other text is decoded to code
 * points, mapped with the C.UTF-8 locale's tables and encoded again; bytes that are not valid
 * UTF-8 are parked in the 0xDC80–0xDCFF range, so they come out unchanged. FoldCase produces the
 * key that SameText, CompareText, StartsText, EndsText, PosText and the name index of TStringList
 * compare.
 */
#include "text/TextUtil.h"

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <locale.h>

namespace TextUtil {
namespace {

// Case mapping uses the C.UTF-8 locale's tables whatever the process locale is.
locale_t Utf8Locale() {
  // The locale is built once, on first use, and falls back to the plain C locale when C.UTF-8
  // cannot be made.
  static locale_t Loc = [] {
    locale_t L = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!L) L = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    return L;
  }();
  return Loc;
}

// Decodes one code point at S[I]; advances I. Invalid bytes decode as themselves (Latin-1 view).
char32_t DecodeUtf8(std::string_view S, size_t& I) {
  unsigned char C = static_cast<unsigned char>(S[I]);
  if (C < 0x80) { ++I; return C; }
  // The length comes from the lead byte: 0xC0–0xDF gives two bytes, 0xE0–0xEF three and 0xF0–0xF7
  // four, while a stray continuation byte gives 0.
  int Len = (C >= 0xF0 && C < 0xF8) ? 4 : (C >= 0xE0) ? 3 : (C >= 0xC0) ? 2 : 0;
  // A bad lead byte or a truncated sequence consumes one byte and returns 0xDC00 plus that byte,
  // so a lone 0x80 becomes 0xDC80.
  if (Len == 0 || I + Len > S.size()) { ++I; return 0xDC00 + C; }
  char32_t Cp = C & (0x7F >> Len);
  for (int K = 1; K < Len; ++K) {
    unsigned char Cc = static_cast<unsigned char>(S[I + K]);
    // A missing continuation byte rejects the whole sequence, but only the lead byte is consumed,
    // so the next call restarts at the byte after it.
    if ((Cc & 0xC0) != 0x80) { ++I; return 0xDC00 + C; }
    Cp = (Cp << 6) | (Cc & 0x3F);
  }
  I += Len;
  return Cp;
}

void EncodeUtf8(char32_t Cp, std::string& Out) {
  // Bytes that were not valid UTF-8 were decoded into this range; they go back out unchanged.
  if (Cp >= 0xDC80 && Cp <= 0xDCFF) { Out += static_cast<char>(Cp - 0xDC00); return; }
  AppendUtf8(Out, Cp);
}

bool IsAscii(std::string_view S) {
  for (char C : S) if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

template <typename MapAscii, typename MapWide>
std::string MapCase(std::string_view S, MapAscii Ascii, MapWide Wide) {
  if (IsAscii(S)) {
    // Mapped in place in a copy: no growth check per character.
    std::string Out(S);
    for (char& C : Out) C = static_cast<char>(Ascii(static_cast<unsigned char>(C)));
    return Out;
  }
  std::string Out;
  Out.reserve(S.size());
  for (size_t I = 0; I < S.size();) {
    char32_t Cp = DecodeUtf8(S, I);
    // ASCII code points keep the ASCII mapping even in mixed text, so the locale never changes
    // them, and parked invalid bytes bypass the locale.
    if (Cp < 0x80) Out += static_cast<char>(Ascii(static_cast<int>(Cp)));
    else if (Cp >= 0xDC80 && Cp <= 0xDCFF) EncodeUtf8(Cp, Out);
    else EncodeUtf8(static_cast<char32_t>(Wide(static_cast<wint_t>(Cp), Utf8Locale())), Out);
  }
  return Out;
}

int AsciiUpper(int C) { return (C >= 'a' && C <= 'z') ? C - 32 : C; }
int AsciiLower(int C) { return (C >= 'A' && C <= 'Z') ? C + 32 : C; }
// Every byte up to space counts as blank, so tabs, line breaks and other control bytes are trimmed
// too. Bytes of multi-byte characters are never blank.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

}  // namespace

std::string UpperCase(std::string_view S) { return MapCase(S, AsciiUpper, towupper_l); }
std::string LowerCase(std::string_view S) { return MapCase(S, AsciiLower, towlower_l); }
std::string FoldCase(std::string_view S) {
  // ASCII text folds to its lower case in one pass over its copy; other text goes through upper case
  // first.
  std::string Out(S);
  for (char& C : Out) {
    // The first non-ASCII byte abandons the partly folded copy and folds the original S from the
    // start.
    if (static_cast<unsigned char>(C) >= 0x80) return LowerCase(UpperCase(S));
    C = static_cast<char>(AsciiLower(static_cast<unsigned char>(C)));
  }
  return Out;
}

bool SameText(std::string_view A, std::string_view B) {
  // Texts of equal length get a byte loop. An ASCII mismatch answers false at once, while any
  // non-ASCII byte stops the loop and leaves the answer to FoldCase.
  if (A.size() == B.size()) {
    bool Equal = true;
    for (size_t I = 0; I < A.size(); ++I) {
      unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
      if (X >= 0x80 || Y >= 0x80) { Equal = false; break; }
      if (AsciiLower(X) != AsciiLower(Y)) return false;
    }
    if (Equal) return true;
  }
  // Texts of different lengths can only match when some byte is non-ASCII, since mapping a
  // character's case can change its byte count.
  if (IsAscii(A) && IsAscii(B)) return false;
  return FoldCase(A) == FoldCase(B);
}

int CompareText(std::string_view A, std::string_view B) {
  std::string Fa = FoldCase(A), Fb = FoldCase(B);
  return Fa.compare(Fb);
}

bool StartsText(std::string_view Prefix, std::string_view S) {
  if (IsAscii(Prefix) && IsAscii(S)) return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
  std::string Fp = FoldCase(Prefix), Fs = FoldCase(S);
  return Fs.compare(0, Fp.size(), Fp) == 0 && Fs.size() >= Fp.size();
}

bool EndsText(std::string_view Suffix, std::string_view S) {
  std::string Fp = FoldCase(Suffix), Fs = FoldCase(S);
  return Fs.size() >= Fp.size() && Fs.compare(Fs.size() - Fp.size(), Fp.size(), Fp) == 0;
}

size_t PosText(std::string_view Needle, std::string_view S, size_t From) {
  if (IsAscii(Needle) && IsAscii(S)) {
    if (Needle.size() > S.size()) return std::string_view::npos;
    for (size_t I = From; I + Needle.size() <= S.size(); ++I)
      if (SameText(S.substr(I, Needle.size()), Needle)) return I;
    return std::string_view::npos;
  }
  // Non-ASCII: compare code point by code point so positions stay byte offsets of S.
  std::string Fn = FoldCase(Needle);
  for (size_t I = From; I < S.size(); ++I) {
    // Continuation bytes are skipped, so a match only starts on a character boundary.
    if ((static_cast<unsigned char>(S[I]) & 0xC0) == 0x80) continue;
    size_t J = I;
    std::string Acc;
    // Folds S one character at a time until the folded text is at least as long as the folded
    // needle, then compares the two.
    while (J < S.size() && Acc.size() < Fn.size()) {
      size_t Start = J;
      DecodeUtf8(S, J);
      Acc += FoldCase(S.substr(Start, J - Start));
    }
    if (Acc == Fn) return I;
  }
  return std::string_view::npos;
}

std::string Trim(std::string_view S) { return std::string(TrimView(S)); }
std::string_view TrimView(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B])) ++B;
  while (E > B && IsBlank(S[E - 1])) --E;
  return S.substr(B, E - B);
}
std::string TrimLeft(std::string_view S) {
  size_t I = 0;
  while (I < S.size() && IsBlank(S[I])) ++I;
  return std::string(S.substr(I));
}
std::string TrimRight(std::string_view S) {
  size_t N = S.size();
  while (N > 0 && IsBlank(S[N - 1])) --N;
  return std::string(S.substr(0, N));
}

std::vector<std::string> Split(std::string_view S, std::string_view Delimiter) {
  std::vector<std::string> Out;
  // An empty delimiter yields S as the only part. Otherwise empty parts are kept, so "a,,b" split
  // at "," gives "a", "", "b", and "" gives one empty part.
  if (Delimiter.empty()) { Out.emplace_back(S); return Out; }
  size_t Start = 0;
  for (;;) {
    size_t P = S.find(Delimiter, Start);
    if (P == std::string_view::npos) { Out.emplace_back(S.substr(Start)); break; }
    Out.emplace_back(S.substr(Start, P - Start));
    Start = P + Delimiter.size();
  }
  return Out;
}

std::string Join(const std::vector<std::string>& Parts, std::string_view Delimiter) {
  std::string Out;
  for (size_t I = 0; I < Parts.size(); ++I) {
    if (I) Out += Delimiter;
    Out += Parts[I];
  }
  return Out;
}

std::string ReplaceAll(std::string_view S, std::string_view From, std::string_view To) {
  // An empty From would match everywhere, so S comes back unchanged. Matches are taken left to
  // right, and To is never searched again.
  if (From.empty()) return std::string(S);
  std::string Out;
  size_t Start = 0;
  for (;;) {
    size_t P = S.find(From, Start);
    if (P == std::string_view::npos) break;
    Out.append(S.substr(Start, P - Start));
    Out.append(To);
    Start = P + From.size();
  }
  Out.append(S.substr(Start));
  return Out;
}

std::string ReplaceAllText(std::string_view S, std::string_view From, std::string_view To) {
  if (From.empty()) return std::string(S);
  std::string Out;
  size_t Start = 0;
  for (;;) {
    size_t P = PosText(From, S, Start);
    if (P == std::string_view::npos) break;
    Out.append(S.substr(Start, P - Start));
    Out.append(To);
    // The match covers as many bytes of S as From has code points mapped; find its end.
    size_t J = P, Matched = 0, Need = Utf8Length(From);
    // With From "ab", two characters of S are passed over from P, however many bytes they take.
    while (J < S.size() && Matched < Need) { DecodeUtf8(S, J); ++Matched; }
    Start = J;
  }
  Out.append(S.substr(Start));
  return Out;
}

bool TryStrToInt64(std::string_view S, int64_t& Value) {
  std::string T = Trim(S);
  if (T.empty()) return false;
  const char* B = T.data();
  const char* E = T.data() + T.size();
  // One leading plus is skipped because from_chars accepts only a minus. " +42 " gives 42, while
  // "12a" or a value past the int64 range gives false.
  if (*B == '+') ++B;
  auto [P, Ec] = std::from_chars(B, E, Value);
  return Ec == std::errc() && P == E;
}

int64_t StrToInt64Def(std::string_view S, int64_t Default) {
  int64_t V;
  return TryStrToInt64(S, V) ? V : Default;
}

int StrToIntDef(std::string_view S, int Default) {
  int64_t V;
  // Values outside the 32-bit range fall back to Default instead of being cut.
  if (!TryStrToInt64(S, V) || V < INT32_MIN || V > INT32_MAX) return Default;
  return static_cast<int>(V);
}

std::string LogTimeStamp(std::chrono::system_clock::time_point T) {
  auto Secs = std::chrono::time_point_cast<std::chrono::seconds>(T);
  int Ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(T - Secs).count());
  std::time_t Tt = std::chrono::system_clock::to_time_t(Secs);
  // Lines come many to a second: the second's local time is formatted once per thread.
  thread_local std::time_t LastSecond = 0;
  thread_local std::string LastText;
  // The empty check makes the first call format the time, even when its second equals the zero
  // that LastSecond starts with.
  if (LastText.empty() || Tt != LastSecond) {
    std::tm Tm{};
    localtime_r(&Tt, &Tm);
    LastText = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}:", Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday,
                           Tm.tm_hour, Tm.tm_min, Tm.tm_sec);
    LastSecond = Tt;
  }
  std::string Out;
  Out.reserve(LastText.size() + 3);
  Out += LastText;
  if (Ms < 0) {
    Out += fmt::format("{:03d}", Ms);  // a time before 1970
    return Out;
  }
  // The three digits are written directly, so 234 ms gives '2', '3', '4'.
  Out += static_cast<char>('0' + Ms / 100);
  Out += static_cast<char>('0' + Ms / 10 % 10);
  Out += static_cast<char>('0' + Ms % 10);
  return Out;
}

// The encoding is standard UTF-8 by range: U+00E9 gives 0xC3 0xA9, U+20AC gives three bytes, and
// anything from U+10000 gives four.
void AppendUtf8(std::string& Out, char32_t Cp) {
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Cp >> 18));
    Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

size_t Utf8Length(std::string_view S) {
  size_t N = 0;
  for (size_t I = 0; I < S.size();) { DecodeUtf8(S, I); ++N; }
  return N;
}

bool HasControlChar(std::string_view S) {
  for (unsigned char C : S)
    if (C < 0x20 || C == 0x7F) return true;
  return false;
}

std::string EscapeControlChars(std::string_view S) {
  if (!HasControlChar(S)) return std::string(S);
  static const char HEX[] = "0123456789ABCDEF";
  std::string Out;
  Out.reserve(S.size() + 8);
  for (unsigned char C : S) {
    if (C == '\n') Out += "\\n";
    else if (C == '\r') Out += "\\r";
    else if (C == '\t') Out += "\\t";
    else if (C < 0x20 || C == 0x7F) {
      // Other control bytes become two hex digits, so 0x1B is written as \x1B.
      Out += "\\x";
      Out += HEX[C >> 4];
      Out += HEX[C & 15];
    } else {
      Out += static_cast<char>(C);
    }
  }
  return Out;
}

std::string MessageValue(std::string_view S, size_t MaxBytes) {
  // A text within the limit is returned whole. A longer one is cut and tagged with its full size,
  // so MaxBytes 5 on the 10-byte text "abcdefghij" gives "abcde... (10 bytes)".
  if (S.size() <= MaxBytes) return std::string(S);
  size_t Cut = MaxBytes;
  // Back to the start of the character the cut would split.
  while (Cut > 0 && (static_cast<unsigned char>(S[Cut]) & 0xC0) == 0x80) --Cut;
  return std::string(S.substr(0, Cut)) + "... (" + std::to_string(S.size()) + " bytes)";
}

}  // namespace TextUtil
