// The detector's table: every row reachable with a value written in its own format, the exact
// expressions of the rows that deviate from the token rule, and the near misses around them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "text/TextUtil.h"
#include "typing/DateFormatDetector.h"

namespace {

// Writes a sample moment (2021-11-25 22:45:30.123456789 +02:00, a Thursday) in a format name's
// notation. The day is above 12, so day-first and month-first rows cannot be confused.
std::string SampleValue(const std::string& Format) {
  // In formats with an AM token, "hh" writes 10 and "AM" writes "PM", so the value is still 22:45.
  // Otherwise "hh" writes 22.
  const bool TwelveHour = Format.find("AM") != std::string::npos;
  std::string R;
  size_t i = 0;
  // Tests whether Token starts at position i. The checks below run longest token first ("yyyy"
  // before "yy", "hh24" before "hh"). Any character that is not a token, such as "/", "T" or
  // "GMT", is copied as it stands.
  auto At = [&](const char* Token) { return Format.compare(i, std::strlen(Token), Token) == 0; };
  while (i < Format.size()) {
    if (At("yyyy")) { R += "2021"; i += 4; }
    else if (At("yy")) { R += "21"; i += 2; }
    else if (At("mon")) { R += "Nov"; i += 3; }
    else if (At("mm")) { R += "11"; i += 2; }
    else if (At("mi")) { R += "45"; i += 2; }
    else if (At("dd")) { R += "25"; i += 2; }
    else if (At("dy")) { R += "Thu"; i += 2; }
    else if (At("hh24")) { R += "22"; i += 4; }
    else if (At("hh")) { R += TwelveHour ? "10" : "22"; i += 2; }
    else if (At("ss")) { R += "30"; i += 2; }
    else if (Format[i] == 'f') {
      // A run of n 'f' letters takes the first n digits of "123456789"; "ffffff" gives "123456".
      size_t n = 0;
      while (i + n < Format.size() && Format[i + n] == 'f') ++n;
      R += std::string("123456789").substr(0, n);
      i += n;
    }
    else if (At("AM")) { R += "PM"; i += 2; }
    else if (At("TZR")) { R += "+02:00"; i += 3; }
    else { R += Format[i]; ++i; }
  }
  return R;
}

// Rows whose generated value an earlier row takes, and rows that are no token pattern: a value
// that only the row itself accepts.
const std::map<std::string, std::string> SPECIAL_VALUES = {
    {"dd.mm.yy", "25.11.32"},   // 25.11.21 is read by "yy.mm.dd" first
    {"yy/mm/dd", "32/11/25"},   // 21/11/25 is read by "dd/mm/yy" first
    {"ISODate", "ISODate(\"2021-11-25T22:45:30.123Z\")"},
    {"Excel Time", "0.75"},
    {"Excel Date", "43100"},
    {"Excel DateTime", "43831.5"},
};

// A row listed in SPECIAL_VALUES uses its fixed value; every other row uses the generated sample.
std::string ValueFor(const std::string& Format) {
  auto It = SPECIAL_VALUES.find(Format);
  return It != SPECIAL_VALUES.end() ? It->second : SampleValue(Format);
}

class DetectorRowTest : public testing::TestWithParam<int> {};

TEST_P(DetectorRowTest, ValueInTheRowsOwnFormatIsDetectedAsThatRow) {
  TDateFormatDetector Detector;
  // FormatName and RowRegex take 0-based row indexes.
  const std::string Format = Detector.FormatName(GetParam());
  const std::string Value = ValueFor(Format);
  // Rows are matched against the upper-cased value.
  EXPECT_TRUE(Detector.RowRegex(GetParam()).Matches(TextUtil::UpperCase(Value))) << Value << " against " << Detector.Expression(GetParam());
  // Detect must return this row itself, so no earlier row may take the value first.
  EXPECT_EQ(Detector.Detect(Value), Format) << Value;
}

// Range(0, 88) yields 0 to 87, one instance per row counted in HasTheRowsInTheirOrder. Test names
// are 1-based (Row1 to Row88).
INSTANTIATE_TEST_SUITE_P(AllRows, DetectorRowTest, testing::Range(0, 88), [](const testing::TestParamInfo<int>& Info) {
  return "Row" + std::to_string(Info.param + 1);
});

TEST(DateFormatDetector, HasTheRowsInTheirOrder) {
  TDateFormatDetector Detector;
  ASSERT_EQ(Detector.Count(), 88);
  ASSERT_EQ(Detector.Formats().Count(), 88);
  EXPECT_EQ(Detector.FormatName(0), "dd/mon/yyyy:hh24:mi:ss TZR");
  EXPECT_EQ(Detector.FormatName(2), "mm/dd/yyyy");
  EXPECT_EQ(Detector.FormatName(4), "dd/mm/yyyy");
  EXPECT_EQ(Detector.FormatName(58), "ISODate");
  EXPECT_EQ(Detector.FormatName(87), "Excel DateTime");
  // In Formats() each entry's name is the row's expression and its value is the format name, as
  // the two checks on index 13 show.
  EXPECT_EQ(Detector.Formats().ValueFromIndex(13), "yyyymmdd");
  EXPECT_EQ(Detector.Formats().Names(13), Detector.Expression(13));
}

struct TExpressionCase {
  int Row;  // 1-based, as the rows are numbered
  const char* Expression;
};

// Each expression must equal the detector's text character for character. Row 59 only checks the
// prefix "ISODATE" because values are upper-cased before matching. Row 87 takes at most five
// digits, which is why "123456" is not an Excel date.
const TExpressionCase EXPRESSION_CASES[] = {
    {1, R"(^([1|2][0-9]|3[0-1]|0?[0-9])/([^\d\s\-\\]*)/(\d{4}):(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)"},
    {2, R"(^([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])([^\d\s]*)$)"},
    {14, R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)"},
    {15, R"(^(\d{4})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])(2[0-4]|1[0-9]|0?[0-9])([0-5]?[0-9])(0?[0-9]|[1-5][0-9])$)"},
    {22, R"(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d)$)"},
    {26, R"(^(\d{4}).(1[0-2]|0?[0-9]).([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)"},
    {37, R"(^(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)"},
    {38, R"(^(\d{4})(1[0-2]|0[0-9])$)"},
    {39, R"(^(\d{4})-(1[0-2]|0[0-9])$)"},
    {55, R"(^\w{3},\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s\-\\]*)\s+(\d{4})$)"},
    {57, R"(^\w{3}\s+([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+(GMT)[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)"},
    {59, "^ISODATE"},
    {62, R"(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])Z$)"},
    {85, R"(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+(UTC)$)"},
    {86, R"(^0\.(\d*)$)"},
    {87, R"(^(\d{1,5})$)"},
    {88, R"(^(\d{1,5})\.(\d*)$)"},
};

// Rows in the table are 1-based, and Expression takes Row - 1.
TEST(DateFormatDetector, RowExpressionsAreWrittenExactly) {
  TDateFormatDetector Detector;
  for (const TExpressionCase& Case : EXPRESSION_CASES)
    EXPECT_EQ(Detector.Expression(Case.Row - 1), Case.Expression) << "row " << Case.Row;
}

struct TDetectCase {
  const char* Value;
  const char* Format;
};

// The near misses show the rules. "30200131" fails because row 14 needs 19 or 20 first; "202113"
// has month 13; "25:00:00" is past 2[0-4]. "2020-02-30" still matches because the expressions
// check digit ranges, not the calendar. Quotes are stripped only when paired, blanks are trimmed,
// and lower-case "t"/"z" match through upper-casing.
const TDetectCase DETECT_CASES[] = {
    {"2020-01-31 13:45:10", "yyyy-mm-dd hh24:mi:ss"},
    {"2020-01-31T13:45:10.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
    {"2020-01-31T13:45:10+02:00", "yyyy-mm-ddThh24:mi:ssTZR"},
    {"2020-01-31t13:45:10z", "yyyy-mm-ddThh24:mi:ssZ"},
    {"20200131", "yyyymmdd"},
    {"30200131", "Cannot Detect"},
    {"43100", "Excel Date"},
    {"43831.5", "Excel DateTime"},
    {"0.75", "Excel Time"},
    {"123456", "Cannot Detect"},
    {"202113", "Cannot Detect"},
    {"202111", "yyyymm"},
    {"Jan 5 2020 10:30", "mon dd yyyy hh:miAM"},
    {"isodate(\"2020-01-31T13:45:10Z\")", "ISODate"},
    {"31-12-20 10:30", "dd-mm-yy hh24:mi"},
    {"\"2020-01-31 13:45:10\"", "yyyy-mm-dd hh24:mi:ss"},
    {"'2020-01-31'", "yyyy-mm-dd"},
    {"\"2020-01-31", "Cannot Detect"},
    {"  2020-01-31  ", "yyyy-mm-dd"},
    {"01/02/2020", "mm/dd/yyyy"},
    {"25/12/2020", "dd/mm/yyyy"},
    {"24:00:00", "hh24:mi:ss"},
    {"25:00:00", "Cannot Detect"},
    {"2021-13-01", "Cannot Detect"},
    {"2020-02-30", "yyyy-mm-dd"},
    {"hello", "Cannot Detect"},
    {"", "Cannot Detect"},
    {"\xff\xfe", "Cannot Detect"},
    {"02 mär 2021", "dd mon yyyy"},
};

TEST(DateFormatDetector, DetectsSpecimenValuesAndRejectsNearMisses) {
  TDateFormatDetector Detector;
  for (const TDetectCase& Case : DETECT_CASES) EXPECT_EQ(Detector.Detect(Case.Value), Case.Format) << Case.Value;
}

// RowMayMatch must never return false for a row whose full expression matches the value. The
// candidates are hand-picked odd values, every row's own sample, and every specimen in the form
// Detect matches (trimmed and upper-cased).
TEST(DateFormatDetector, RowFilterNeverRulesOutAMatchingRow) {
  TDateFormatDetector Detector;
  std::vector<std::string> Values = {"|5/11/2021", "2021.11.25 22:45:30.123", "2021\xc3\xa4" "11\xc3\xa4" "25 22:45:30.123",
                                     "25 M\xc3\x84" "R 2021", "1/2/2021", "1:2:3", "0.", "1.", "2021-1-2 3:4:5.6 +1"};
  for (int Row = 0; Row < Detector.Count(); ++Row) Values.push_back(TextUtil::UpperCase(ValueFor(Detector.FormatName(Row))));
  for (const TDetectCase& Case : DETECT_CASES) Values.push_back(TextUtil::UpperCase(TextUtil::Trim(Case.Value)));
  int Matches = 0;
  for (const std::string& Value : Values)
    for (int Row = 0; Row < Detector.Count(); ++Row)
      if (Detector.RowRegex(Row).Matches(Value)) {
        ++Matches;
        EXPECT_TRUE(Detector.RowMayMatch(Row, Value)) << Value << " row " << Row + 1;
      }
  // More than 100 matching pairs shows the check really ran over many rows.
  EXPECT_GT(Matches, 100);
}

// Two detectors return the same regex object for row 0, so the compiled table is shared.
// IndexOfFormat gives the 0-based row (yyyymmdd is 13) or -1 for an unknown name.
TEST(DateFormatDetector, DetectorsShareOneCompiledTable) {
  TDateFormatDetector A, B;
  EXPECT_EQ(&A.RowRegex(0), &B.RowRegex(0));
  EXPECT_EQ(A.IndexOfFormat("yyyymmdd"), 13);
  EXPECT_EQ(A.IndexOfFormat("nonsense"), -1);
}

}  // namespace
