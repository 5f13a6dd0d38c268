/*
 * Exercises TOracleDateFormatParser through table-driven suites and two plain tests.
 * TranslateFormat turns a source format into an Oracle format model. GetSqlConvertExpression picks
 * either that bare model or a nested conversion expression, depending on the target field type.
 * CheckFormat accepts a format or names the piece it refuses, and ConvertValue normalises a value
 * text, including SYSDATE. Each case is a plain struct of C strings with a PrintTo overload, and
 * every test builds its own parser, so no state passes between cases.
 */
#include "dest/oracle/OracleDateFormatParser.h"

#include <gtest/gtest.h>

#include <ostream>

#include <regex>

namespace {

// One TranslateFormat case: the format as the user writes it and the exact model text expected
// back.
struct TTranslateCase {
  const char* Format;
  const char* Expected;
};

// gtest finds this overload by argument lookup and prints the format in failure output instead of
// the raw struct bytes.
void PrintTo(const TTranslateCase& C, std::ostream* Os) { *Os << C.Format; }

class OracleTranslateFormat : public ::testing::TestWithParam<TTranslateCase> {};

TEST_P(OracleTranslateFormat, GivesOracleModel) {
  TOracleDateFormatParser Parser;
  EXPECT_EQ(Parser.TranslateFormat(GetParam().Format), GetParam().Expected);
}

// Letters are upper-cased. A bare T between date and time becomes the literal "T", and each run of
// f becomes FFn with n its length, so f gives FF1 and fffffff gives FF7. TZR expands to TZH:TZM,
// while a trailing Z and zone names like UTC become quoted literals. Named formats such as Excel
// DateTime only change case.
INSTANTIATE_TEST_SUITE_P(
    Models, OracleTranslateFormat,
    ::testing::Values(TTranslateCase{"dd/mm/yyyy", "DD/MM/YYYY"},
                      TTranslateCase{"yyyy-mm-ddThh24:mi:ss.fffTZR", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM"},
                      TTranslateCase{"yyyy-mm-ddThh24:mi:ss.fffZ", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3\"Z\""},
                      TTranslateCase{"yyyy-mm-dd hh24:mi:ssZ", "YYYY-MM-DD HH24:MI:SS\"Z\""},
                      TTranslateCase{"yyyy-mm-dd hh24:mi:ss.f", "YYYY-MM-DD HH24:MI:SS.FF1"},
                      TTranslateCase{"yyyy-mm-dd hh24:mi:ss.fffffff", "YYYY-MM-DD HH24:MI:SS.FF7"},
                      TTranslateCase{"yyyy-mm-dd hh24:mi:ss.fffffffff", "YYYY-MM-DD HH24:MI:SS.FF9"},
                      TTranslateCase{"yyyy-mm-dd hh24:mi:ss.ffffffTZR", "YYYY-MM-DD HH24:MI:SS.FF6TZH:TZM"},
                      TTranslateCase{"mon dd yyyy hh:miAM", "MON DD YYYY HH:MIAM"},
                      // zone names are literal text, never bare letters of the model
                      TTranslateCase{"yyyy-mm-dd hh24:mi:ss UTC", "YYYY-MM-DD HH24:MI:SS \"UTC\""},
                      TTranslateCase{"dy mon dd yyyy hh24:mi:ss GMTTZR", "DY MON DD YYYY HH24:MI:SS \"GMT\"TZH:TZM"},
                      TTranslateCase{"DY MON DD YYYY HH24:MI:SS \"GMT\"TZH:TZM", "DY MON DD YYYY HH24:MI:SS \"GMT\"TZH:TZM"},
                      TTranslateCase{"Excel DateTime", "EXCEL DATETIME"},
                      TTranslateCase{"Excel Time", "EXCEL TIME"},
                      // a format naming DETECT keeps its letters T unquoted
                      TTranslateCase{"Auto Detect", "AUTO DETECT"},
                      // translating a translated model changes nothing
                      TTranslateCase{"YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM"}));

// One GetSqlConvertExpression case: the format, the column's field type, and the model or
// expression expected.
struct TExpressionCase {
  const char* Format;
  TFieldType FieldType;
  const char* Expected;
};

// The field type is an enum class with no stream operator, so it is printed as its number.
void PrintTo(const TExpressionCase& C, std::ostream* Os) { *Os << C.Format << " as " << static_cast<int>(C.FieldType); }

class OracleSqlConvertExpression : public ::testing::TestWithParam<TExpressionCase> {};

TEST_P(OracleSqlConvertExpression, GivesModelOrExpression) {
  TOracleDateFormatParser Parser;
  EXPECT_EQ(Parser.GetSqlConvertExpression(GetParam().Format, GetParam().FieldType), GetParam().Expected);
}

// The model ISODate maps to: date, literal T, time with three fraction digits, then the offset.
const char* const ISO_MODEL = "YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM";

// When the column holds no more than the format gives, the bare model is returned. When the format
// carries more, the value is parsed with TO_TIMESTAMP or TO_TIMESTAMP_TZ, printed again by to_char
// through a fixed model, and reparsed with TO_DATE or TO_TIMESTAMP. Examples are fractions into a
// DATE or an offset into a TIMESTAMP. ParamName marks where the value goes.
INSTANTIATE_TEST_SUITE_P(
    Expressions, OracleSqlConvertExpression,
    ::testing::Values(
        TExpressionCase{"dd/mm/yyyy", TFieldType::ftDate, "DD/MM/YYYY"},
        TExpressionCase{"DD/MM/YYYY", TFieldType::ftDateTime, "DD/MM/YYYY"},
        TExpressionCase{"yyyy-mm-dd hh24:mi:ss.fff", TFieldType::ftDateTime,
                        "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS.FF3'),"
                        "'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')"},
        TExpressionCase{"yyyy-mm-dd hh24:mi:ss.fff", TFieldType::ftTimeStamp, "YYYY-MM-DD HH24:MI:SS.FF3"},
        TExpressionCase{"YYYY-MM-DD HH24:MI:SS.FF3", TFieldType::ftTimeStamp, "YYYY-MM-DD HH24:MI:SS.FF3"},
        TExpressionCase{"yyyy-mm-ddThh24:mi:ssTZR", TFieldType::ftTimeStampOffset,
                        "YYYY-MM-DD\"T\"HH24:MI:SSTZH:TZM"},
        TExpressionCase{"yyyy-mm-ddThh24:mi:ssTZR", TFieldType::ftTimeStamp,
                        "TO_TIMESTAMP(to_char(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD\"T\"HH24:MI:SSTZH:TZM'),"
                        "'YYYY-MM-DD HH24:MI:SS.FF6'),'YYYY-MM-DD HH24:MI:SS.FF6')"},
        TExpressionCase{"yyyy-mm-ddThh24:mi:ssTZR", TFieldType::ftDateTime,
                        "TO_DATE(to_char(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD\"T\"HH24:MI:SSTZH:TZM'),"
                        "'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')"},
        TExpressionCase{"ISODate", TFieldType::ftDate,
                        "TO_DATE(to_char(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM'),"
                        "'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')"},
        TExpressionCase{"ISODate", TFieldType::ftTimeStampOffset, ISO_MODEL},
        TExpressionCase{"EXCEL DATETIME", TFieldType::ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
        TExpressionCase{"Excel Date", TFieldType::ftDate, "YYYY-MM-DD"},
        TExpressionCase{"EXCEL TIME", TFieldType::ftTime, "HH24:MI:SS"},
        // a quote in a model taken from a session file stays inside its literal
        TExpressionCase{"yyyy') || user--.fff", TFieldType::ftDate,
                        "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'YYYY'') || USER--.FF3'),"
                        "'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')"}));

// Every format the program offers or detects can be used; a format with a piece that is no Oracle
// datetime element is refused before a load writes anything.
TEST(OracleDateFormatParser, CheckFormatAcceptsEveryOfferedFormatAndNamesAnUnknownPiece) {
  // CheckFormat returns an empty string for a usable format, otherwise a message naming the
  // problem.
  TOracleDateFormatParser P;
  // Every choice the parser offers and every pattern it detects must pass its own check.
  for (const std::string& Choice : P.FormatChoices().Items()) EXPECT_EQ(P.CheckFormat(Choice), "") << Choice;
  for (int I = 0; I < P.FormatPatterns().Count(); ++I)
    EXPECT_EQ(P.CheckFormat(P.FormatPatterns().Names(I)), "") << P.FormatPatterns().Names(I);
  // The empty format, the detect names, mixed case, an already quoted T and AM all count as
  // usable.
  for (const char* Usable : {"", "auto detect", "detect per record", "Excel Date", "DD.MM.YYYY HH24:MI", "yyyymmdd",
                             "dd-Mon-yyyy hh:mi:ss AM", "yyyy-mm-dd\"T\"hh24:mi:ss", "YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM"})
    EXPECT_EQ(P.CheckFormat(Usable), "") << Usable;
  // A refused piece is named upper-cased in the message. A single quote gets its own message
  // rather than a piece name.
  const std::pair<const char*, const char*> Refused[] = {
      {"dd.mm.yyyy hh:nn", "\"NN\" is no element of a date format"},
      {"Cannot Detect", "\"CANNOT\" is no element of a date format"},
      {"yyyy-mm-dd hh:mi:ss.uuu", "\"UUU\" is no element of a date format"},
      {"yyyy-mm-dd') || ('", "a format model must not contain a single quote"},
  };
  for (const auto& [Format, Expected] : Refused) EXPECT_EQ(P.CheckFormat(Format), Expected) << Format;
}

// Both seven-digit fraction formats, with and without TZR, are among the parser's own formats.
TEST(OracleDateFormatParser, OwnFormats) {
  TOracleDateFormatParser Parser;
  EXPECT_GE(Parser.OwnFormats().IndexOf("yyyy-mm-dd hh24:mi:ss.fffffff"), 0);
  EXPECT_GE(Parser.OwnFormats().IndexOf("yyyy-mm-dd hh24:mi:ss.fffffff TZR"), 0);
}

struct TConvertCase {
  const char* Value;
  const char* Format;
  const char* Expected;
};

void PrintTo(const TConvertCase& C, std::ostream* Os) { *Os << C.Value << " as " << C.Format; }

class OracleConvertValue : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(OracleConvertValue, NormalisesValue) {
  TOracleDateFormatParser Parser;
  EXPECT_EQ(Parser.ConvertValue(GetParam().Value, GetParam().Format), GetParam().Expected);
}

// A seventh fraction digit is cut, not rounded: .1234567 becomes .123456, with any offset kept
// after it. The ISODate wrapper is removed, leaving its quoted text, and an empty value stays
// empty.
INSTANTIATE_TEST_SUITE_P(
    Values, OracleConvertValue,
    ::testing::Values(
        TConvertCase{"2021-03-02 10:11:12.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff", "2021-03-02 10:11:12.123456"},
        TConvertCase{"2021-03-02 10:11:12.1234567", "YYYY-MM-DD HH24:MI:SS.FF7", "2021-03-02 10:11:12.123456"},
        TConvertCase{"2021-03-02 10:11:12.1234567 +02:00", "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
                     "2021-03-02 10:11:12.123456 +02:00"},
        TConvertCase{"ISODate(\"2020-01-31T10:00:00.000+0000\")", "ISODate", "2020-01-31T10:00:00.000+0000"},
        TConvertCase{"2020-01-31", "YYYY-MM-DD", "2020-01-31"}, TConvertCase{"", "YYYY-MM-DD", ""}));

// SYSDATE in any case is replaced by the current time printed in the column's model. Only the
// shape is checked, because the time changes between runs.
TEST(OracleDateFormatParser, SysdateBecomesNowInColumnModel) {
  TOracleDateFormatParser Parser;
  std::string V = Parser.ConvertValue("SysDate", "YYYY-MM-DD HH24:MI:SS");
  EXPECT_TRUE(std::regex_match(V, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << V;
  V = Parser.ConvertValue("sysdate", "YYYY-MM-DD HH24:MI:SS.FF6");
  // With FF6 the fraction is printed as six zeros, so the current time carries no sub-second part.
  EXPECT_TRUE(std::regex_match(V, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.000000)"))) << V;
  V = Parser.ConvertValue("SYSDATE", "YYYY-MM-DD\"T\"HH24:MI:SS");
  EXPECT_TRUE(std::regex_match(V, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << V;
  V = Parser.ConvertValue("sysdate", "DD/MM/YYYY");
  EXPECT_TRUE(std::regex_match(V, std::regex(R"(\d\d/\d\d/\d{4})"))) << V;
}

}  // namespace
