// Number and boolean texts under a point and a comma locale: classification, both normalisation
// paths, and a field that keeps its first value's format.
#include <gtest/gtest.h>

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

}  // namespace
