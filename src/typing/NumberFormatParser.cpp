/*
 * Turns loosely written number and boolean texts into plain decimal texts. DetectFormat runs the
 * Is* tests in a fixed order and takes the first that holds. Normalize sends a text to
 * NormalizeForDB or NormalizeFixed, which pick one converter per format and finish with
 * CommonEnding. Fits and FormatForValue let a field keep the format of its first value, and
 * TNumberFieldReader::Read combines them with a fallback to the value's own format. The parser's
 * only state is the decimal separator fixed at construction, which only the DB path writes into
 * its results.
 */
#include "typing/NumberFormatParser.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>

#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/LocaleHandle.h"

namespace {

//! Most hexadecimal digits of a 64-bit integer.
constexpr size_t MAX_HEX_DIGITS = 16;

// BooleanToDigit gives "1" for these words and "0" for any other text; each one also appears in
// BOOLEAN_WORDS. Only ASCII letters are lowered before the comparison, so the non-ASCII words must
// match byte for byte.
const char* const TRUE_WORDS[] = {"true", "y", "yes", "是"};
// IsBoolean accepts exactly these words after trimming and ASCII lower-casing, so "YES " is a
// boolean but "yes." is not.
const char* const BOOLEAN_WORDS[] = {"true", "false", "y", "n", "yes", "no", "是", "否"};

// Lower-cases the ASCII letters only; other characters stay as they are.
std::string AsciiLower(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return R;
}

// Empty when X is absent, so StripDollar and the Unwrap methods give an empty text for a value
// without their marker.
std::string_view TextAfter(std::string_view S, std::string_view X) {
  size_t Pos = S.find(X);
  return Pos == std::string_view::npos ? std::string_view() : S.substr(Pos + X.size());
}

std::string_view TextBefore(std::string_view S, std::string_view X) {
  size_t Pos = S.find(X);
  return Pos == std::string_view::npos ? S : S.substr(0, Pos);
}

std::string RemoveAll(std::string_view S, char C) {
  std::string R;
  R.reserve(S.size());
  for (char Ch : S)
    if (Ch != C) R += Ch;
  return R;
}

std::string ReplaceChar(std::string_view S, char From, char To) {
  std::string R(S);
  for (char& Ch : R)
    if (Ch == From) Ch = To;
  return R;
}

// A text that starts and ends with Quote loses both; a doubled Quote inside stands for one.
std::string Dequote(const std::string& S, char Quote) {
  // Texts shorter than two characters, or not enclosed at both ends, come back unchanged. Inside,
  // a doubled quote is copied once: "'it''s'" gives "it's".
  if (S.size() < 2 || S.front() != Quote || S.back() != Quote) return S;
  std::string R;
  for (size_t i = 1; i + 1 < S.size(); ++i) {
    R += S[i];
    if (S[i] == Quote && i + 2 < S.size() && S[i + 1] == Quote) ++i;
  }
  return R;
}

// Single quotes go before double quotes and blanks only afterwards. So "' 5 '" gives "5", while "
// '5' " keeps its quotes because its ends are blanks.
std::string CommonEnding(const std::string& S) { return TextUtil::Trim(Dequote(Dequote(S, '\''), '"')); }

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Every Separator in V is followed by exactly three digits and then by the end, another
// separator, Other, or a trailing minus: the separator groups thousands.
bool SeparatorGroupsThousands(std::string_view V, char Separator, char Other) {
  // Only what follows each separator is checked, and the count stops at the first non-digit.
  // "1.234.567,5" passes with '.' and ',', while "1.23" and "1.2345" fail; a text with no
  // Separator at all passes.
  for (size_t Pos = V.find(Separator); Pos != std::string_view::npos; Pos = V.find(Separator, Pos + 1)) {
    size_t n = 0;
    while (Pos + 1 + n < V.size() && IsDigit(V[Pos + 1 + n])) ++n;
    if (n != 3) return false;
    size_t Next = Pos + 4;
    if (Next < V.size() && V[Next] != Separator && V[Next] != Other && V[Next] != '-') return false;
  }
  return true;
}

}  // namespace

std::string NumberFormatName(TNumberFormat Format) {
  switch (Format) {
    case TNumberFormat::nfUndefined: return "nfUndefined";
    case TNumberFormat::nfNethedland: return "nfNethedland";
    case TNumberFormat::nfBoolean: return "nfBoolean";
    case TNumberFormat::nfHex: return "nfHex";
    case TNumberFormat::nfDollar: return "nfDollar";
    case TNumberFormat::nfNumberInt: return "nfNumberInt";
    case TNumberFormat::nfNumberLong: return "nfNumberLong";
    case TNumberFormat::nfNormal: return "nfNormal";
  }
  return "nfUndefined";
}

// The locale is built from the environment's LC_NUMERIC and freed by TLocaleHandle on return. The
// radix character is copied out in the return expression, while the locale it belongs to is still
// alive.
char LocaleDecimalSeparator() {
  TLocaleHandle Loc(newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0)));
  if (!Loc) return '.';
  const char* Radix = nl_langinfo_l(RADIXCHAR, Loc.Get());
  return Radix && std::strlen(Radix) == 1 ? Radix[0] : '.';
}

// Requiring a letter keeps all-digit texts such as "123" out of nfHex; "1A" is hex, "1a" and ""
// are not.
bool IsUpperHexText(std::string_view V) {
  if (V.empty()) return false;
  bool HasLetter = false;
  for (char C : V) {
    if (C >= 'A' && C <= 'F')
      HasLetter = true;
    else if (!IsDigit(C))
      return false;
  }
  return HasLetter;
}

TNumberFormatParser::TNumberFormatParser() : FDecimalSeparator(LocaleDecimalSeparator()) {}

TNumberFormatParser::TNumberFormatParser(char DecimalSeparator) : FDecimalSeparator(DecimalSeparator) {}

// "5-" is true for its trailing minus. "1,5" and "1,50" are true because other than three
// characters follow the comma and no second comma does; "1,2,34" is false. Exactly three, as in
// "1,234", counts as decimals only when the part before the comma is "0" or the locale uses a
// decimal comma. Unlike the other tests this one does not trim V.
bool TNumberFormatParser::IsNethedland(std::string_view V) const {
  if (!V.empty() && V.back() == '-') return true;
  std::string_view After = TextAfter(V, ",");
  if (After.empty()) return false;
  // A point behind the comma ("1,234.50") makes the comma a thousands separator, never a decimal one.
  if (After.find('.') != std::string_view::npos) return false;
  if (TextUtil::Utf8Length(After) != 3) return After.find(',') == std::string_view::npos;
  return TextBefore(V, ",") == "0" || FDecimalSeparator == ',';
}

bool TNumberFormatParser::IsBoolean(std::string_view V) {
  std::string W = AsciiLower(TextUtil::Trim(V));
  for (const char* Word : BOOLEAN_WORDS)
    if (W == Word) return true;
  return false;
}

bool TNumberFormatParser::IsDollar(std::string_view V) {
  std::string W = TextUtil::Trim(V);
  return W.starts_with("$") || W.starts_with("US$");
}

bool TNumberFormatParser::IsNumberInt(std::string_view V) { return TextUtil::Trim(V).starts_with("NumberInt"); }

bool TNumberFormatParser::IsNumberLong(std::string_view V) { return TextUtil::Trim(V).starts_with("NumberLong"); }

// The order settles overlaps: a comma or a trailing minus yields nfNethedland before any other
// test, so "$1,5" is nfNethedland, and upper-case hex is tried before the dollar and wrapper
// forms. Any text no test accepts, the empty one included, is nfNormal; nfUndefined is never
// returned.
TNumberFormat TNumberFormatParser::DetectFormat(std::string_view V) const {
  if (IsNethedland(V)) return TNumberFormat::nfNethedland;
  if (IsBoolean(V)) return TNumberFormat::nfBoolean;
  if (IsUpperHexText(V)) return TNumberFormat::nfHex;
  if (IsDollar(V)) return TNumberFormat::nfDollar;
  if (IsNumberInt(V)) return TNumberFormat::nfNumberInt;
  if (IsNumberLong(V)) return TNumberFormat::nfNumberLong;
  return TNumberFormat::nfNormal;
}

// A trailing minus moves to the front, then every point is dropped and the comma becomes the
// point: "1.234,5-" becomes "-1.234,5", then "-1234,5", then "-1234.5".
std::string TNumberFormatParser::CommaToDot(std::string_view V) {
  std::string S(V);
  if (!S.empty() && S.back() == '-') S = "-" + std::string(TextBefore(S, "-"));
  return ReplaceChar(RemoveAll(S, '.'), ',', '.');
}

// Any text not in TRUE_WORDS, boolean or not, gives "0".
std::string TNumberFormatParser::BooleanToDigit(std::string_view V) {
  std::string W = AsciiLower(TextUtil::Trim(V));
  for (const char* Word : TRUE_WORDS)
    if (W == Word) return "1";
  return "0";
}

// The length is checked before the loop, so at most 16 digits are shifted in and U cannot
// overflow; lower-case digits are read here as well. The bits are taken as a signed 64-bit value,
// so "FFFFFFFFFFFFFFFF" gives "-1", and the conversion to double keeps only 15 significant digits.
std::string TNumberFormatParser::HexToDecimal(std::string_view V) {
  const std::string Invalid = "'$" + std::string(V) + "' is not a valid integer value";
  if (V.empty() || V.size() > MAX_HEX_DIGITS) throw EConvertError(Invalid);
  uint64_t U = 0;
  for (char C : V) {
    int Digit;
    if (IsDigit(C))
      Digit = C - '0';
    else if (C >= 'A' && C <= 'F')
      Digit = C - 'A' + 10;
    else if (C >= 'a' && C <= 'f')
      Digit = C - 'a' + 10;
    else
      throw EConvertError(Invalid);
    U = (U << 4) | static_cast<uint64_t>(Digit);
  }
  // General form with 15 significant digits, the exponent written as "E15" / "E-5".
  std::string S = fmt::format("{:.15G}", static_cast<double>(static_cast<int64_t>(U)));
  // fmt writes the exponent with a sign and at least two digits, as in "9.22337203685478E+18" for
  // "7FFFFFFFFFFFFFFF". The '+' and the exponent's leading zeros are removed, keeping its last
  // digit, which gives "9.22337203685478E18".
  size_t E = S.find('E');
  if (E != std::string::npos) {
    std::string Sign = S[E + 1] == '-' ? "-" : "";
    size_t Digits = E + 2;
    while (Digits + 1 < S.size() && S[Digits] == '0') ++Digits;
    S = S.substr(0, E + 1) + Sign + S.substr(Digits);
  }
  return S;
}

// A dollar amount groups thousands with ",": they are dropped so "$1,200.50" reads as 1200.50.
std::string TNumberFormatParser::StripDollar(std::string_view V) { return RemoveAll(TextAfter(V, "$"), ','); }

std::string TNumberFormatParser::UnwrapNumberInt(std::string_view V) {
  std::string S(TextAfter(V, "NumberInt("));
  if (!S.empty() && S.back() == ')') S.pop_back();
  return S;
}

std::string TNumberFormatParser::UnwrapNumberLong(std::string_view V) {
  std::string S(TextAfter(V, "NumberLong("));
  if (!S.empty() && S.back() == ')') S.pop_back();
  return S;
}

// Only the exact text "DB" selects the locale-aware path; PURPOSE_SQL and any other purpose give
// the fixed point form.
std::string TNumberFormatParser::Normalize(std::string_view Value, TNumberFormat Format,
                                           std::string_view Purpose) const {
  return Purpose == PURPOSE_DB ? NormalizeForDB(Value, Format) : NormalizeFixed(Value, Format);
}

// With a decimal comma in the locale, an nfNethedland text passes unchanged, thousands points and
// trailing minus included. A plain "1,234.5" becomes "1234,5".
std::string TNumberFormatParser::NormalizeForDB(std::string_view V, TNumberFormat Format) const {
  std::string R;
  switch (Format) {
    case TNumberFormat::nfNethedland: R = FDecimalSeparator == ',' ? std::string(V) : CommaToDot(V); break;
    case TNumberFormat::nfBoolean: R = BooleanToDigit(V); break;
    case TNumberFormat::nfHex: R = HexToDecimal(V); break;
    case TNumberFormat::nfDollar: R = StripDollar(V); break;
    case TNumberFormat::nfNumberInt: R = UnwrapNumberInt(V); break;
    case TNumberFormat::nfNumberLong: R = UnwrapNumberLong(V); break;
    // In a plain number "," only groups thousands: drop it before the point takes the locale's separator.
    default: R = FDecimalSeparator == ',' ? ReplaceChar(RemoveAll(V, ','), '.', ',') : RemoveAll(V, ','); break;
  }
  // For any separator other than ',' that lies above the space character, points become that
  // separator; for '.' this changes nothing.
  if (FDecimalSeparator != ',' && static_cast<unsigned char>(FDecimalSeparator) > ' ')
    R = ReplaceChar(R, '.', FDecimalSeparator);
  return CommonEnding(R);
}

// Every result uses '.' whatever the locale; a plain number only loses its grouping commas, so
// "1,234.5" gives "1234.5".
std::string TNumberFormatParser::NormalizeFixed(std::string_view V, TNumberFormat Format) const {
  std::string R;
  switch (Format) {
    case TNumberFormat::nfNethedland: R = CommaToDot(V); break;
    case TNumberFormat::nfBoolean: R = BooleanToDigit(V); break;
    case TNumberFormat::nfHex: R = HexToDecimal(V); break;
    case TNumberFormat::nfDollar: R = StripDollar(V); break;
    case TNumberFormat::nfNumberInt: R = UnwrapNumberInt(V); break;
    case TNumberFormat::nfNumberLong: R = UnwrapNumberLong(V); break;
    default: R = RemoveAll(V, ','); break;
  }
  return CommonEnding(R);
}

// Stricter than detection. Under nfNethedland a text may hold at most one comma and every point
// must group thousands: "1.234,5" fits, "1.5" does not. Under nfNormal every comma must group
// thousands, so "1,5" does not fit.
bool TNumberFormatParser::Fits(std::string_view Value, TNumberFormat Format) const {
  switch (Format) {
    case TNumberFormat::nfUndefined: return false;
    case TNumberFormat::nfNethedland: {
      size_t Comma = Value.find(',');
      if (Comma != std::string_view::npos && Value.find(',', Comma + 1) != std::string_view::npos) return false;
      return SeparatorGroupsThousands(Value, '.', ',');
    }
    case TNumberFormat::nfBoolean: return IsBoolean(Value);
    // Unlike IsUpperHexText this accepts all-digit texts, so a field kept as nfHex reads "123" as
    // hexadecimal, giving "291".
    case TNumberFormat::nfHex: {
      if (Value.empty()) return false;
      for (char C : Value)
        if (!IsDigit(C) && !(C >= 'A' && C <= 'F')) return false;
      return true;
    }
    case TNumberFormat::nfDollar: return IsDollar(Value);
    case TNumberFormat::nfNumberInt: return IsNumberInt(Value);
    case TNumberFormat::nfNumberLong: return IsNumberLong(Value);
    case TNumberFormat::nfNormal: return SeparatorGroupsThousands(Value, ',', '.');
  }
  return false;
}

// nfUndefined never fits, so with no kept format the value is always classified on its own.
TNumberFormat TNumberFormatParser::FormatForValue(std::string_view Value, TNumberFormat Kept) const {
  return Fits(Value, Kept) ? Kept : DetectFormat(Value);
}

// --- TNumberFieldReader ----------------------------------------------------------------------------

namespace {

//! The locale-aware path may give a decimal comma; it is a number all the same.
bool IsNumberResult(const std::string& S) { return IsPlainNumber(TextUtil::ReplaceAll(S, ",", ".")); }

}  // namespace

// Classify runs first, so the first value fixes the kept format before FormatForValue compares
// against it. "$12.50" under a kept nfNormal passes Fits, having no comma, and is normalised
// unchanged to "$12.50". It then fails IsNumberResult and is read as nfDollar, giving "12.50".
// When its own format gives no number either, the first result is returned; an EConvertError from
// either Normalize call propagates.
std::string TNumberFieldReader::Read(std::string_view Value, std::string_view Purpose) {
  Classify(Value);
  const TNumberFormat Format = FParser->FormatForValue(Value, FKept);
  std::string Result = FParser->Normalize(Value, Format, Purpose);
  if (!IsNumberResult(Result)) {
    // A value that the kept format cannot read ("$12.50" after "1,234") is read in its own format.
    const TNumberFormat Own = FParser->DetectFormat(Value);
    if (Own != Format) {
      std::string OwnResult = FParser->Normalize(Value, Own, Purpose);
      if (IsNumberResult(OwnResult)) Result = std::move(OwnResult);
    }
  }
  return Result;
}

// A text already in shortest form is copied as it stands. Otherwise the parse takes a sign,
// integer digits, an optional point and fraction, and an optional exponent; "+" is accepted and
// dropped. Texts with no digit before the exponent, such as "." or "-e5", are refused.
bool ExactDecimalText(std::string_view S, std::string& Out) {
  if (IsShortestDecimalText(S)) {
    Out.clear();
    Out.append(S.data(), S.size());
    return true;
  }
  const char* P = S.data();
  const char* const End = P + S.size();
  const bool Negative = P != End && *P == '-';
  if (P != End && (*P == '-' || *P == '+')) ++P;
  const char* const IntStart = P;
  while (P != End && static_cast<unsigned>(*P - '0') <= 9) ++P;
  const char* const IntEnd = P;
  const char* FracStart = IntEnd;
  const char* FracEnd = IntEnd;
  if (P != End && *P == '.') {
    FracStart = ++P;
    while (P != End && static_cast<unsigned>(*P - '0') <= 9) ++P;
    FracEnd = P;
  }
  if (IntStart == IntEnd && FracStart == FracEnd) return false;
  // The exponent: a sign and at most four digits (a number far beyond any column is left to the server).
  long Exponent = 0;
  if (P != End) {
    if (*P != 'e' && *P != 'E') return false;
    ++P;
    const bool Down = P != End && *P == '-';
    if (P != End && (*P == '-' || *P == '+')) ++P;
    const char* const ExpStart = P;
    for (; P != End && static_cast<unsigned>(*P - '0') <= 9; ++P) {
      // The check runs before a fifth digit is added, so "1e9999" is read and "1e10000" is
      // refused.
      if (P - ExpStart == 4) return false;
      Exponent = Exponent * 10 + (*P - '0');
    }
    // Anything after the exponent digits, or no exponent digit at all ("1e", "1e+"), refuses the
    // text.
    if (P != End || P == ExpStart) return false;
    if (Down) Exponent = -Exponent;
  }
  // The digits of both parts, numbered across the point; the significant ones are [First, Last),
  // and Place of them come before the point (none or fewer than none: the number is below 1).
  const ptrdiff_t IntLen = IntEnd - IntStart, Count = IntLen + (FracEnd - FracStart);
  auto Digit = [&](ptrdiff_t I) { return I < IntLen ? IntStart[I] : FracStart[I - IntLen]; };
  ptrdiff_t First = 0, Last = Count;
  while (First != Count && Digit(First) == '0') ++First;
  while (Last != First && Digit(Last - 1) == '0') --Last;
  // For "007.50": IntLen 3, digits 0,0,7,5,0, First 2, Last 4, Place 3 - 2 + 0 = 1. That is fewer
  // than the two significant digits, so the last branch writes "7", ".", "5". For "1e-3" Place is
  // -2, giving "0.", two zeros, then "1".
  const ptrdiff_t Place = IntLen - First + Exponent;
  // Zero skips the range check, so "0e9999" still gives "0". Out is first touched below every
  // refusal, which leaves it unchanged whenever false is returned.
  if (First != Last && (Place > 200 || Place < -200)) return false;
  Out.clear();
  if (Negative) Out += '-';
  // All digits are zero: only the sign and "0" are written, so "-0.0" gives "-0".
  if (First == Last) {
    Out += '0';
    return true;
  }
  // From and To count across both parts; a range that straddles the point is copied from the
  // integer part up to IntLen and from the fraction after it.
  auto Put = [&](ptrdiff_t From, ptrdiff_t To) {  // at most two pieces: of the integer part, of the fraction
    if (From < IntLen) {
      const ptrdiff_t Stop = std::min(To, IntLen);
      Out.append(IntStart + From, static_cast<size_t>(Stop - From));
      From = Stop;
    }
    if (From < To) Out.append(FracStart + (From - IntLen), static_cast<size_t>(To - From));
  };
  if (Place <= 0) {
    Out += "0.";
    Out.append(static_cast<size_t>(-Place), '0');
    Put(First, Last);
  } else if (Place >= Last - First) {
    Put(First, Last);
    Out.append(static_cast<size_t>(Place - (Last - First)), '0');
  } else {
    Put(First, First + Place);
    Out += '.';
    Put(First + Place, Last);
  }
  return true;
}

// Only a check, with no rewriting: "+5", ".5" and "5." pass, while ".", "e5", "5e" and any text
// with a trailing character, even a blank, fail.
bool IsPlainNumber(std::string_view S) {
  size_t I = 0;
  const size_t N = S.size();
  if (I < N && (S[I] == '-' || S[I] == '+')) ++I;
  size_t Digits = 0;
  while (I < N && S[I] >= '0' && S[I] <= '9') ++I, ++Digits;
  if (I < N && S[I] == '.') {
    ++I;
    while (I < N && S[I] >= '0' && S[I] <= '9') ++I, ++Digits;
  }
  if (Digits == 0) return false;
  if (I < N && (S[I] == 'e' || S[I] == 'E')) {
    ++I;
    if (I < N && (S[I] == '-' || S[I] == '+')) ++I;
    size_t ExpDigits = 0;
    while (I < N && S[I] >= '0' && S[I] <= '9') ++I, ++ExpDigits;
    if (ExpDigits == 0) return false;
  }
  return I == N;
}
