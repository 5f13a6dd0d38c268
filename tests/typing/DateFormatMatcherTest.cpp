// The date format proposals of the field-map page: inactive base, destination table columns
// typed as dates, and file destinations where every column may hold dates.
#include <gtest/gtest.h>

#include "typing/DateFormatMatcher.h"
#include "typing/TableStruct.h"

namespace {

const TSampleRows ROWS = {{"2021-03-02 10:11:12", "202103", "43831", "x", "02/03/2021"},
                          {"2021-03-03 10:11:12", "202104", "43832", "y", "N/A"}};

TEST(DateFormatMatcher, BaseMatcherProposesNothing) {
  TDateFormatMatcher Matcher;
  EXPECT_FALSE(Matcher.IsActive());
  EXPECT_EQ(Matcher.Parser(), nullptr);
  EXPECT_EQ(Matcher.SuggestFormat("A", 0, ROWS), "");
  EXPECT_TRUE(Matcher.FormatChoices().Empty());
}

TEST(DateFormatMatcher, TableMatcherProposesForDateFieldsOnly) {
  TTableStruct Struct;
  Struct.FieldTypes()["Created"] = TFieldType::ftDateTime;
  Struct.FieldTypes()["Stamp"] = TFieldType::ftTimeStamp;
  Struct.FieldTypes()["Name"] = TFieldType::ftString;
  TTableDateFormatMatcher Matcher(&Struct);
  EXPECT_TRUE(Matcher.IsActive());
  EXPECT_EQ(Matcher.SuggestFormat("Created", 0, ROWS), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(Matcher.SuggestFormat("Stamp", 4, ROWS), "mm/dd/yyyy");  // "N/A" is skipped
  EXPECT_EQ(Matcher.SuggestFormat("Stamp", 3, ROWS), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(Matcher.SuggestFormat("Name", 0, ROWS), "");
  EXPECT_EQ(Matcher.SuggestFormat("Unknown", 0, ROWS), "");
  EXPECT_EQ(&Matcher.FormatChoices(), &Struct.DateFormatParser().FormatChoices());
  EXPECT_EQ(Matcher.FormatChoices().Strings(0), "Auto Detect");
}

struct TFileCase {
  int Column;
  const char* Expected;
};

TEST(DateFormatMatcher, FileMatcherLeavesNumbersAndUnknownValuesAlone) {
  TTableStruct Struct;
  TFileDateFormatMatcher Matcher(&Struct);
  const TFileCase Cases[] = {
      {0, "yyyy-mm-dd hh24:mi:ss"},
      {1, ""},  // yyyymm
      {2, ""},  // spreadsheet serials
      {3, ""},  // not a date
      {4, ""},  // the last non-empty value is "N/A"
      {9, ""},  // no such column
  };
  for (const TFileCase& Case : Cases)
    EXPECT_EQ(Matcher.SuggestFormat("any", Case.Column, ROWS), Case.Expected) << Case.Column;
  EXPECT_TRUE(Matcher.IsDateColumn("whatever"));
}

}  // namespace
