// Number and boolean texts under a point and a comma locale: classification, both normalisation
// paths, and a field that keeps its first value's format.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

#include "text/Exception.h"
#include "typing/NumberFormatParser.h"
#include "typing/TestLocales.h"

namespace {

using enum TNumberFormat;

struct TNumberCase {
  const char* Value;
  char Separator;
  TNumberFormat Format;
  const char* Sql;  // NormalizeFixed, purpose "SQL"
  const char* Db;   // NormalizeForDB, purpose "DB"
};

const TNumberCase NUMBER_CASES[] = {
    {"12,5", '.', nfNethedland, "12.5", "12.5"},
    {"12,5", ',', nfNethedland, "12.5", "12,5"},
    {"1.234,56-", '.', nfNethedland, "-1234.56", "-1234.56"},
    {"1,234", '.', nfNormal, "1234", "1234"},
    {"1,234", ',', nfNethedland, "1.234", "1,234"},
    {"0,123", '.', nfNethedland, "0.123", "0.123"},
    {"0,123", ',', nfNethedland, "0.123", "0,123"},
    {"1,234,567", '.', nfNormal, "1234567", "1234567"},
    {"1,234,567", ',', nfNormal, "1234567", "1234567"},
    {"12.5", '.', nfNormal, "12.5", "12.5"},
    {"12.5", ',', nfNormal, "12.5", "12,5"},
    {" Yes ", '.', nfBoolean, "1", "1"},
    {"TRUE", ',', nfBoolean, "1", "1"},
    {"是", '.', nfBoolean, "1", "1"},
    {"否", '.', nfBoolean, "0", "0"},
    {"N", '.', nfBoolean, "0", "0"},
    {"FF", '.', nfHex, "255", "255"},
    {"ff", '.', nfNormal, "ff", "ff"},
    {"1E5", '.', nfHex, "485", "485"},
    {"FFFFFFFFFFFFFFFF", '.', nfHex, "-1", "-1"},
    {"38D7EA4C68000", '.', nfHex, "1E15", "1E15"},
    {"7FFFFFFFFFFFFFFF", '.', nfHex, "9.22337203685478E18", "9.22337203685478E18"},
    {"FFFFFFFFFFFFF", '.', nfHex, "4.5035996273705E15", "4.5035996273705E15"},
    {"123", '.', nfNormal, "123", "123"},
    {"US$ 12.50", '.', nfDollar, "12.50", "12.50"},
    {"$12.50", '.', nfDollar, "12.50", "12.50"},
    {"$12.50", ',', nfDollar, "12.50", "12.50"},
    {"$1,200.50", '.', nfDollar, "1200.50", "1200.50"},
    {"1,234.50", '.', nfNormal, "1234.50", "1234.50"},
    {"1,234.50", ',', nfNormal, "1234.50", "1234,50"},
    {"-1,234,567.5", '.', nfNormal, "-1234567.5", "-1234567.5"},
    {"NumberLong(42)", '.', nfNumberLong, "42", "42"},
    {"NumberInt(7)", '.', nfNumberInt, "7", "7"},
    {"'15'", '.', nfNormal, "15", "15"},
    {"\"1,5\"", '.', nfNethedland, "1.5", "1.5"},
};

TEST(NumberFormatParser, ClassifiesAndNormalisesUnderEachLocale) {
  for (const TNumberCase& Case : NUMBER_CASES) {
    TNumberFormatParser Parser(Case.Separator);
    SCOPED_TRACE(std::string(Case.Value) + " with separator " + Case.Separator);
    const TNumberFormat Format = Parser.DetectFormat(Case.Value);
    EXPECT_EQ(NumberFormatName(Format), NumberFormatName(Case.Format));
    EXPECT_EQ(Parser.Normalize(Case.Value, Format, PURPOSE_SQL), Case.Sql);
    EXPECT_EQ(Parser.Normalize(Case.Value, Format, PURPOSE_DB), Case.Db);
  }
}

TEST(NumberFormatParser, OnlyTheExactPurposeDBIsLocaleAware) {
  TNumberFormatParser Parser(',');
  EXPECT_EQ(Parser.Normalize("12,5", nfNethedland, "db"), "12.5");
  EXPECT_EQ(Parser.Normalize("12,5", nfNethedland, "DB"), "12,5");
}

TEST(NumberFormatParser, HexBeyondSixtyFourBitsIsAConversionError) {
  TNumberFormatParser Parser('.');
  try {
    Parser.Normalize("1FFFFFFFFFFFFFFFF", nfHex, PURPOSE_SQL);
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'$1FFFFFFFFFFFFFFFF' is not a valid integer value");
  }
}

TEST(NumberFormatParser, EnumeratorNamesAreSpelledForTheLog) {
  EXPECT_EQ(NumberFormatName(nfNethedland), "nfNethedland");
  EXPECT_EQ(NumberFormatName(nfUndefined), "nfUndefined");
  EXPECT_EQ(NumberFormatName(nfNumberLong), "nfNumberLong");
}

// A field keeps its first value's format; a later value that format cannot read is classified on
// its own instead of being corrupted.
struct TKeptCase {
  TNumberFormat Kept;
  const char* Value;
  TNumberFormat Used;
  const char* Sql;
};

const TKeptCase KEPT_CASES[] = {
    {nfNethedland, "1.5", nfNormal, "1.5"},
    {nfNethedland, "2,5", nfNethedland, "2.5"},
    {nfNethedland, "1.234,5", nfNethedland, "1234.5"},
    {nfNethedland, "7", nfNethedland, "7"},
    {nfNormal, "1,5", nfNethedland, "1.5"},
    {nfNormal, "1,234.5", nfNormal, "1234.5"},
    {nfBoolean, "1", nfNormal, "1"},
    {nfBoolean, "no", nfBoolean, "0"},
    {nfHex, "10", nfHex, "16"},
    {nfHex, "12.5", nfNormal, "12.5"},
    {nfDollar, "12.50", nfNormal, "12.50"},
    {nfNumberLong, "42", nfNormal, "42"},
    {nfNumberInt, "NumberInt(8)", nfNumberInt, "8"},
};

TEST(NumberFormatParser, LaterValuesThatDoNotFitTheKeptFormatAreClassifiedAlone) {
  TNumberFormatParser Parser('.');
  for (const TKeptCase& Case : KEPT_CASES) {
    SCOPED_TRACE(std::string(Case.Value) + " after " + NumberFormatName(Case.Kept));
    const TNumberFormat Used = Parser.FormatForValue(Case.Value, Case.Kept);
    EXPECT_EQ(NumberFormatName(Used), NumberFormatName(Case.Used));
    EXPECT_EQ(Parser.Normalize(Case.Value, Used, PURPOSE_SQL), Case.Sql);
  }
}

TEST(NumberFormatParser, DefaultSeparatorIsTheUsersLocale) {
  REQUIRE_LOCALE("de_DE.UTF-8");
  REQUIRE_LOCALE("en_US.UTF-8");
  {
    TestLocales::TScopedUserLocale Locale("de_DE.UTF-8");
    EXPECT_EQ(TNumberFormatParser().DecimalSeparator(), ',');
    EXPECT_EQ(NumberFormatName(TNumberFormatParser().DetectFormat("1,234")), "nfNethedland");
  }
  {
    TestLocales::TScopedUserLocale Locale("en_US.UTF-8");
    EXPECT_EQ(TNumberFormatParser().DecimalSeparator(), '.');
    EXPECT_EQ(NumberFormatName(TNumberFormatParser().DetectFormat("1,234")), "nfNormal");
  }
}

//! A decimal text ("-12.50", "1.5e-07") as the server's exact number type holds it: its sign, its
//! digits without leading and trailing zeros, the place of its first digit, and its scale (the
//! digits after the point it keeps).
struct TExactNumber {
  bool Negative = false;
  std::string Digits;
  long Exponent = 0;
  long Scale = 0;
  bool operator==(const TExactNumber&) const = default;
};

void PrintTo(const TExactNumber& N, std::ostream* Os) {
  *Os << (N.Negative ? "-" : "+") << "0." << N.Digits << "e" << N.Exponent << " scale " << N.Scale;
}

TExactNumber ReadExact(const std::string& Text) {
  TExactNumber N;
  size_t I = 0;
  if (I < Text.size() && Text[I] == '-') N.Negative = true, ++I;
  std::string Digits;
  long Point = -1, Exponent = 0;
  for (; I < Text.size() && Text[I] != 'e'; ++I) {
    if (Text[I] == '.')
      Point = static_cast<long>(Digits.size());
    else
      Digits += Text[I];
  }
  if (I < Text.size()) Exponent = std::strtol(Text.c_str() + I + 1, nullptr, 10);
  if (Point < 0) Point = static_cast<long>(Digits.size());
  N.Scale = std::max(0L, static_cast<long>(Digits.size()) - Point - Exponent);
  const size_t First = Digits.find_first_not_of('0');
  if (First == std::string::npos) return N;  // zero: no digits
  const size_t Last = Digits.find_last_not_of('0');
  N.Digits = Digits.substr(First, Last - First + 1);
  N.Exponent = Point - static_cast<long>(First) + Exponent;
  return N;
}

//! The shortest text of the double nearest to Text, as a bound double is sent.
std::string ShortestOfDouble(const std::string& Text) {
  double D = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), D);
  char Buf[64];
  return std::string(Buf, std::to_chars(Buf, Buf + sizeof Buf, D).ptr);
}

// A number a double holds as written goes as its own shortest text: the server reads from it the
// number (and the scale) it reads from the double's shortest form, without a double being made.
TEST(NumberFormatParser, ExactDecimalTextReadsAsTheShortestFormOfItsDouble) {
  struct TCase {
    const char* Text;
    const char* Out;  // nullptr: refused
  };
  const TCase Cases[] = {
      {"12.50", "12.5"},   {"007.5", "7.5"},   {"0.00", "0"},       {"-0.0", "-0"},       {"100", "100"},
      {"0.000001", "0.000001"},                {"123456789012345", "123456789012345"},
      {"1234567890123450000", nullptr},        {"123456789012345000", nullptr},  // sent as ...344992
      {"999999999999999.5", nullptr},          {"999999999999999", "999999999999999"},
      {"0000999999999999999.0", nullptr},
      {"0.1234567890123456", nullptr},          {"1234567890.123456", nullptr},
      {"00000000000000000.1", "0.1"},         {"000000000000000000.1", nullptr},
      {"1.", nullptr},     {".5", nullptr},    {"-", nullptr},      {"", nullptr},        {"+1", nullptr},
      {"1e5", nullptr},    {"1,5", nullptr},   {" 1", nullptr},     {"1.2.3", nullptr},   {"--1", nullptr}};
  for (const TCase& C : Cases) {
    std::string Out = "unchanged";
    EXPECT_EQ(ExactDecimalText(C.Text, Out), C.Out != nullptr) << C.Text;
    EXPECT_EQ(Out, C.Out ? C.Out : "unchanged") << C.Text;
  }
  // Texts of every length up to 18 digits, zeros in front and behind: what is accepted reads as the
  // double's shortest form; what is refused has more than 15 significant digits or is 10^15 or more.
  std::mt19937 Random(28);
  for (int I = 0; I < 200000; ++I) {
    const int Whole = 1 + static_cast<int>(Random() % 18);
    const int Fraction = static_cast<int>(Random() % (19 - Whole));
    std::string Text = Random() % 4 == 0 ? "-" : "";
    auto Digit = [&](int At, int Count) {
      const int Zeros = static_cast<int>(Random() % 4);  // 1: leading zeros, 2: trailing zeros
      if ((Zeros == 1 && At < Count / 2) || (Zeros == 2 && At >= Count / 2)) return '0';
      return static_cast<char>('0' + Random() % 10);
    };
    for (int k = 0; k < Whole; ++k) Text += Digit(k, Whole);
    if (Fraction) Text += '.';
    for (int k = 0; k < Fraction; ++k) Text += Digit(k, Fraction);
    std::string Out;
    const TExactNumber Exact = ReadExact(Text);
    if (ExactDecimalText(Text, Out)) {
      EXPECT_EQ(ReadExact(Out), ReadExact(ShortestOfDouble(Text))) << Text << " -> " << Out;
      EXPECT_EQ(ReadExact(Out).Digits, Exact.Digits) << Text;
    } else {
      EXPECT_TRUE(Exact.Digits.size() > 15 || Exact.Exponent > 15) << Text;
    }
  }
}

}  // namespace
