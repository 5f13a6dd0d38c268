// A value as a field of comma-separated (RFC 4180) and tab-separated text: quoted exactly when it
// holds the separator, a quote or a line break, quotes doubled; the other separator is plain text.
#include <gtest/gtest.h>

#include <string>

#include "text/DelimitedField.h"

namespace {

struct TFieldCase {
  const char* Name;
  std::string Value;
  char Separator;
  std::string Field;
};

class DelimitedFieldTest : public ::testing::TestWithParam<TFieldCase> {};

TEST_P(DelimitedFieldTest, QuotesWhereAReaderWouldSplit) {
  const TFieldCase& C = GetParam();
  EXPECT_EQ(DelimitedField(C.Value, C.Separator), C.Field);
  std::string Out = "a,";
  AppendDelimitedField(Out, C.Value, C.Separator);
  EXPECT_EQ(Out, "a," + C.Field);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DelimitedFieldTest,
    ::testing::Values(TFieldCase{"Plain", "6191.40", ',', "6191.40"}, TFieldCase{"Empty", "", ',', ""},
                      TFieldCase{"Comma", "Cedar, Sons", ',', "\"Cedar, Sons\""},
                      TFieldCase{"CommaInTabText", "Cedar, Sons", '\t', "Cedar, Sons"},
                      TFieldCase{"TabInCsv", "a\tb", ',', "a\tb"}, TFieldCase{"TabInTabText", "a\tb", '\t', "\"a\tb\""},
                      TFieldCase{"Quotes", "say \"hi\"", ',', "\"say \"\"hi\"\"\""},
                      TFieldCase{"OnlyAQuote", "\"", '\t', "\"\"\"\""},
                      TFieldCase{"LineFeed", "two\nlines", '\t', "\"two\nlines\""},
                      TFieldCase{"CarriageReturn", "two\r\nlines", ',', "\"two\r\nlines\""},
                      TFieldCase{"Spaces", "  padded ", ',', "  padded "},
                      TFieldCase{"Utf8", "Gr\xC3\xBC\xC3\x9F" "e, \xE2\x82\xAC", ',', "\"Gr\xC3\xBC\xC3\x9F" "e, \xE2\x82\xAC\""}),
    [](const ::testing::TestParamInfo<TFieldCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
