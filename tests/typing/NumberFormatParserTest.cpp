// Number and boolean texts under a point and a comma locale: classification, both normalisation
// paths, and a field that keeps its first value's format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

#include "text/Exception.h"
#include "typing/NumberFormatParser.h"
#include "typing/TestLocales.h"

namespace {

using enum TNumberFormat;

// One row per input text and decimal separator: the format DetectFormat should report, then the
// texts Normalize should give for the SQL and for the DB purpose.
struct TNumberCase {
  const char* Value;
  char Separator;
  TNumberFormat Format;
  const char* Sql;  // NormalizeFixed, purpose "SQL"
  const char* Db;   // NormalizeForDB, purpose "DB"
};

// Under a '.' separator a single comma before three digits ("1,234") is grouping, under ',' it is
// a decimal comma; two groups ("1,234,567") are grouping under both. Every SQL text uses a point,
// while the DB text writes a fraction with the parser's separator ("12.5" under ',' gives "12,5").
// Hex rows show sixteen F's read as -1 and large results written with an exponent ("1E15").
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

// Each case builds a fresh parser for its own separator. The detected format, not the expected
// one, goes into Normalize, so a misdetection also shows in both normalisation checks.
TEST(NumberFormatParser, ClassifiesAndNormalisesUnderEachLocale) {
  for (const TNumberCase& Case : NUMBER_CASES) {
    TNumberFormatParser Parser(Case.Separator);
    SCOPED_TRACE(std::string(Case.Value) + " with separator " + Case.Separator);
    const TNumberFormat Format = Parser.DetectFormat(Case.Value);
    // Compared through NumberFormatName so that a failure prints enumerator names instead of
    // numbers.
    EXPECT_EQ(NumberFormatName(Format), NumberFormatName(Case.Format));
    EXPECT_EQ(Parser.Normalize(Case.Value, Format, PURPOSE_SQL), Case.Sql);
    EXPECT_EQ(Parser.Normalize(Case.Value, Format, PURPOSE_DB), Case.Db);
  }
}

// The purpose is compared exactly and case-sensitively. Lowercase "db" gets the point form "12.5"
// even under a comma separator, and only "DB" gives "12,5".
TEST(NumberFormatParser, OnlyTheExactPurposeDBIsLocaleAware) {
  TNumberFormatParser Parser(',');
  EXPECT_EQ(Parser.Normalize("12,5", nfNethedland, "db"), "12.5");
  EXPECT_EQ(Parser.Normalize("12,5", nfNethedland, "DB"), "12,5");
}

// Seventeen hex digits do not fit in 64 bits, so Normalize throws EConvertError instead of
// wrapping; the message shows the value with a '$' in front.
TEST(NumberFormatParser, HexBeyondSixtyFourBitsIsAConversionError) {
  TNumberFormatParser Parser('.');
  try {
    Parser.Normalize("1FFFFFFFFFFFFFFFF", nfHex, PURPOSE_SQL);
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'$1FFFFFFFFFFFFFFFF' is not a valid integer value");
  }
}

// The other tests compare and trace through these names, so each must be the enumerator's own
// spelling.
TEST(NumberFormatParser, EnumeratorNamesAreSpelledForTheLog) {
  EXPECT_EQ(NumberFormatName(nfNethedland), "nfNethedland");
  EXPECT_EQ(NumberFormatName(nfUndefined), "nfUndefined");
  EXPECT_EQ(NumberFormatName(nfNumberLong), "nfNumberLong");
}

// A field keeps its first value's format; a later value that format cannot read is classified on
// its own instead of being corrupted.
struct TKeptCase {
  // Kept is the format the field took from its first value, Used is what FormatForValue should
  // pick for this value, and Sql is the normalised result under Used.
  TNumberFormat Kept;
  const char* Value;
  TNumberFormat Used;
  const char* Sql;
};

// A value the kept format can read keeps it, as "7" or "1.234,5" under nfNethedland and "10" under
// nfHex (read as 16). One it cannot read is classified alone, as "1.5" under nfNethedland or
// "12.5" under nfHex becoming nfNormal.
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

// One parser under a '.' separator serves every case, and each call passes that case's kept
// format.
TEST(NumberFormatParser, LaterValuesThatDoNotFitTheKeptFormatAreClassifiedAlone) {
  TNumberFormatParser Parser('.');
  for (const TKeptCase& Case : KEPT_CASES) {
    SCOPED_TRACE(std::string(Case.Value) + " after " + NumberFormatName(Case.Kept));
    const TNumberFormat Used = Parser.FormatForValue(Case.Value, Case.Kept);
    EXPECT_EQ(NumberFormatName(Used), NumberFormatName(Case.Used));
    EXPECT_EQ(Parser.Normalize(Case.Value, Used, PURPOSE_SQL), Case.Sql);
  }
}

// The default constructor takes its separator from the user locale in force when it is built, so
// each parser is made inside its scoped locale block.
TEST(NumberFormatParser, DefaultSeparatorIsTheUsersLocale) {
  REQUIRE_LOCALE("de_DE.UTF-8");
  REQUIRE_LOCALE("en_US.UTF-8");
  {
    TestLocales::TScopedUserLocale Locale("de_DE.UTF-8");
    EXPECT_EQ(TNumberFormatParser().DecimalSeparator(), ',');
    // Under the comma locale "1,234" reads as a decimal comma, as in the ',' rows of the number
    // table; under en_US it is grouping.
    EXPECT_EQ(NumberFormatName(TNumberFormatParser().DetectFormat("1,234")), "nfNethedland");
  }
  {
    TestLocales::TScopedUserLocale Locale("en_US.UTF-8");
    EXPECT_EQ(TNumberFormatParser().DecimalSeparator(), '.');
    EXPECT_EQ(NumberFormatName(TNumberFormatParser().DetectFormat("1,234")), "nfNormal");
  }
}

//! A decimal text ("-12.50", "1.5e-07") as a number: its sign, its digits without leading and
//! trailing zeros and the place of its first digit.
struct TExactNumber {
  // Digits is empty for zero; together with Exponent the value is 0.Digits times ten to the
  // Exponent.
  bool Negative = false;
  std::string Digits;
  long Exponent = 0;
  // Defaulted equality compares all three fields, so two texts match only with the same sign,
  // significant digits and scale; "-0" and "0" differ by the sign.
  bool operator==(const TExactNumber&) const = default;
};

// gtest finds this PrintTo, so a mismatch prints, for example, "12.5" as "+0.125e2".
void PrintTo(const TExactNumber& N, std::ostream* Os) {
  *Os << (N.Negative ? "-" : "+") << "0." << N.Digits << "e" << N.Exponent;
}

// Takes only an optional '-', digits with at most one '.', and an optional lowercase 'e' exponent,
// the forms the generator below writes; it does not check its input. Trace "-0.0150e3": digits
// "00150", Point 1, exponent 3; first nonzero at 2, so Digits "15" and Exponent 1 - 2 + 3 = 2,
// that is -15.
TExactNumber ReadExact(const std::string& Text) {
  TExactNumber N;
  size_t I = 0;
  // The comma operator sets the sign and steps past the '-' in one statement.
  if (I < Text.size() && Text[I] == '-') N.Negative = true, ++I;
  std::string Digits;
  long Point = -1, Exponent = 0;
  // Digits from both sides of the point are collected together, and Point records how many came
  // before it.
  for (; I < Text.size() && Text[I] != 'e'; ++I) {
    if (Text[I] == '.')
      Point = static_cast<long>(Digits.size());
    else
      Digits += Text[I];
  }
  // strtol reads the exponent's sign and digits after the 'e'.
  if (I < Text.size()) Exponent = std::strtol(Text.c_str() + I + 1, nullptr, 10);
  // Without a point every digit is a whole digit.
  if (Point < 0) Point = static_cast<long>(Digits.size());
  const size_t First = Digits.find_first_not_of('0');
  // All zeros keep only the sign, with empty Digits and Exponent 0, whatever the scale written.
  if (First == std::string::npos) return N;  // zero: no digits
  const size_t Last = Digits.find_last_not_of('0');
  N.Digits = Digits.substr(First, Last - First + 1);
  // Each leading zero moves the first significant digit one place right, so it lowers the exponent
  // by one.
  N.Exponent = Point - static_cast<long>(First) + Exponent;
  return N;
}


// A number goes to the server as its exact decimal text, every digit kept whatever their count,
// in the shortest plain form: no zeros in front of the units or behind the last digit after the
// point, no exponent.
TEST(NumberFormatParser, ExactDecimalTextKeepsEveryDigitInTheShortestPlainForm) {
  // Out is nullptr when ExactDecimalText must return false and leave its output untouched.
  struct TCase {
    const char* Text;
    const char* Out;  // nullptr: refused
  };
  // Accepted texts have an optional '+' or '-', at least one digit with at most one point, and an
  // optional 'e' or 'E' exponent with optional sign. Spaces, commas, hex, inf and nan are refused,
  // and so are the exponents 201, -202 and 12345. Negative zero keeps its sign ("-0.0" gives
  // "-0").
  const TCase Cases[] = {
      {"12.50", "12.5"},   {"007.5", "7.5"},   {"0.00", "0"},       {"-0.0", "-0"},       {"100", "100"},
      {"0.000001", "0.000001"},                {"123456789012345", "123456789012345"},
      {"123456789012345000", "123456789012345000"},                 {"1234567890123450000", "1234567890123450000"},
      {"9223372036854775808", "9223372036854775808"},               {"-99999999999999999999", "-99999999999999999999"},
      {"12345678901234567.89", "12345678901234567.89"},             {"999999999999999.5", "999999999999999.5"},
      {"0000999999999999999.0", "999999999999999"},                 {"0.1234567890123456", "0.1234567890123456"},
      {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
      {"0.12345678901234567890123456789012345678", "0.12345678901234567890123456789012345678"},
      {"-1234567890123456789012345678.9012345670", "-1234567890123456789012345678.901234567"},
      {"000000000000000000.1", "0.1"},         {"1.", "1"},        {".5", "0.5"},        {"-.50", "-0.5"},
      {"+1", "1"},         {"+0012.3400", "12.34"},                {"1e5", "100000"},    {"1.5E3", "1500"},
      {"-1.5e-3", "-0.0015"},                  {"12345678901234567890e-10", "1234567890.123456789"},
      {"1.23456789012345678901E+25", "12345678901234567890100000"}, {"0e7", "0"},        {"5E+0", "5"},
      {"1e201", nullptr},  {"1e-202", nullptr}, {"1e12345", nullptr}, {"1e", nullptr},
      {"-", nullptr},      {"", nullptr},      {".", nullptr},      {"e5", nullptr},      {"1,5", nullptr},
      {" 1", nullptr},     {"1 ", nullptr},    {"1.2.3", nullptr},  {"--1", nullptr},     {"+-1", nullptr},
      {"inf", nullptr},    {"nan", nullptr},   {"0x1F", nullptr},   {"1e+", nullptr},     {"1e5.5", nullptr}};
  for (const TCase& C : Cases) {
    // Preset so that a refused text can be seen to leave the output as it was.
    std::string Out = "unchanged";
    EXPECT_EQ(ExactDecimalText(C.Text, Out), C.Out != nullptr) << C.Text;
    EXPECT_EQ(Out, C.Out ? C.Out : "unchanged") << C.Text;
    // A text already in that form is bound as it stands (the binder does not copy it through here).
    EXPECT_EQ(IsShortestDecimalText(C.Text), C.Out && Out == C.Text) << C.Text;
  }
  // Texts of every length up to 45 digits, zeros in front and behind, some with an exponent: what
  // is accepted is the number written, in its shortest form.
  std::mt19937 Random(28);
  // Each text has 1 to 25 whole digits and 0 to 20 fraction digits; about a quarter are negative
  // and a quarter get an exponent from -40 to 40. All of them must be accepted.
  for (int I = 0; I < 200000; ++I) {
    const int Whole = 1 + static_cast<int>(Random() % 25);
    const int Fraction = static_cast<int>(Random() % 21);
    std::string Text = Random() % 4 == 0 ? "-" : "";
    // Each call draws its own zero mode, so forced zeros are scattered over the front or back
    // half, not a sure run. With Count 1, At 0 falls in the back half, so mode 2 forces the only
    // digit to zero and mode 1 never does.
    auto Digit = [&](int At, int Count) {
      const int Zeros = static_cast<int>(Random() % 4);  // 1: leading zeros, 2: trailing zeros
      if ((Zeros == 1 && At < Count / 2) || (Zeros == 2 && At >= Count / 2)) return '0';
      return static_cast<char>('0' + Random() % 10);
    };
    for (int k = 0; k < Whole; ++k) Text += Digit(k, Whole);
    if (Fraction) Text += '.';
    for (int k = 0; k < Fraction; ++k) Text += Digit(k, Fraction);
    if (Random() % 4 == 0) Text += "e" + std::to_string(static_cast<int>(Random() % 81) - 40);
    std::string Out;
    // ASSERT stops the loop at the first refusal instead of piling up failures.
    ASSERT_TRUE(ExactDecimalText(Text, Out)) << Text;
    // IsShortestDecimalText must be true exactly when the text comes back unchanged, and must hold
    // for every output. ReadExact equality shows the value is kept, and the output has no
    // exponent.
    EXPECT_EQ(IsShortestDecimalText(Text), Out == Text) << Text << " -> " << Out;
    EXPECT_TRUE(IsShortestDecimalText(Out)) << Text << " -> " << Out;
    EXPECT_EQ(ReadExact(Out), ReadExact(Text)) << Text << " -> " << Out;
    EXPECT_EQ(Out.find('e'), std::string::npos) << Text << " -> " << Out;
    // Shortest: a zero in front only as the units of a number below 1, none behind after the point.
    const size_t Units = Out[0] == '-' ? 1 : 0;
    // A leading zero followed by more characters must be the units of "0.…"; a lone "0" or "-0"
    // passes.
    if (Out.size() > Units + 1 && Out[Units] == '0') {
      EXPECT_EQ(Out[Units + 1], '.') << Text << " -> " << Out;
    }
    // Only a text with a point may not end in zero; "100" keeps its zeros.
    if (Out.find('.') != std::string::npos) {
      EXPECT_NE(Out.back(), '0') << Text << " -> " << Out;
    }
  }
}

}  // namespace
