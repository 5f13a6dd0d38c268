// Field typing from sample rows, date format resolution for "auto detect", the file-output
// sample, and the parser hook by which a destination supplies its own parser.
#include <gtest/gtest.h>

#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/TableStruct.h"
#include "typing/TestLocales.h"

namespace {

// Adds the names in the order given.
TStringList Names(std::initializer_list<const char*> List) {
  TStringList R;
  for (const char* Name : List) R.Add(Name);
  return R;
}

// One column of sample values as rows of one entry.
TSampleRows Column(std::initializer_list<std::string> Values) {
  TSampleRows Rows;
  for (const std::string& V : Values) Rows.push_back({V});
  return Rows;
}

// Types a single column named "C"; at() throws if the struct gave no type for it.
TFieldType TypeOf(const TSampleRows& Rows) {
  TTableStruct Struct;
  Struct.SetFieldNames(Names({"C"}));
  Struct.ReadSourceSampleForFieldTypes(Rows);
  return Struct.FieldTypes().at("C");
}

struct TTypingCase {
  const char* Name;
  TSampleRows Rows;
  TFieldType Expected;
};

// The member sets en_US when the fixture is built, before SetUp checks that the locale exists.
class FieldTypingTest : public testing::Test {
protected:
  void SetUp() override { REQUIRE_LOCALE("en_US.UTF-8"); }
  TestLocales::TScopedUserLocale FLocale{"en_US.UTF-8"};
};

// Length counts characters, not bytes: 255 'ä' stay a string and 256 characters make a memo.
// Eight-digit dates are dates but six-digit ones are integers. In these cases the last usable
// value decides: "abc" then a date is a date, a date then "abc" is a string. Integers beyond 32
// bits become floats, and hex forms and " -7" are integers but "12 " is not.
TEST_F(FieldTypingTest, SampleColumnsGetTheirTypesUnderAPointLocale) {
  const std::string Long256(256, 'x');
  std::string Wide255;
  for (int i = 0; i < 255; ++i) Wide255 += "ä";
  const TTypingCase Cases[] = {
      {"long value", Column({"1", Long256, "2"}), TFieldType::ftMemo},
      {"255 characters in more bytes", Column({Wide255}), TFieldType::ftString},
      {"eight-digit dates", Column({"20210302", "20211231"}), TFieldType::ftDateTime},
      {"yyyymm is a number", Column({"202103"}), TFieldType::ftInteger},
      {"yymmdd is a number", Column({"210302"}), TFieldType::ftInteger},
      {"fractions make a time stamp", Column({"2021-03-02", "2021-03-02 10:11:12.123"}), TFieldType::ftTimeStamp},
      {"plain date", Column({"2021-03-02 10:11:12.123", "2021-03-02"}), TFieldType::ftDateTime},
      {"skips empty and N/A", Column({"1", "N/A", "", "3"}), TFieldType::ftInteger},
      {"point fraction", Column({"1", "2.5"}), TFieldType::ftFloat},
      {"word", Column({"1", "x"}), TFieldType::ftString},
      {"nothing usable", Column({"", "n/a", ""}), TFieldType::ftString},
      {"beyond 32 bits", Column({"3000000000"}), TFieldType::ftFloat},
      {"beyond 64 bits", Column({"30000000000000000000"}), TFieldType::ftFloat},
      {"last value is a date", Column({"abc", "2021-03-02"}), TFieldType::ftDateTime},
      {"last value is no date", Column({"2021-03-02", "abc"}), TFieldType::ftString},
      {"Excel serial", Column({"44257"}), TFieldType::ftInteger},
      {"Excel serial with time", Column({"44257.5"}), TFieldType::ftFloat},
      {"hexadecimal integers", Column({"$1F", "0x10", " -7"}), TFieldType::ftInteger},
      {"integer then trailing text", Column({"12 "}), TFieldType::ftFloat},
      {"exponent", Column({"1.5e3"}), TFieldType::ftFloat},
  };
  for (const TTypingCase& Case : Cases)
    EXPECT_EQ(FieldTypeName(TypeOf(Case.Rows)), FieldTypeName(Case.Expected)) << Case.Name;
}

// Under de_DE the comma is the fraction mark, so "2.5" no longer reads as a number.
TEST(FieldTyping, CommaFractionsAreFloatsOnlyUnderACommaLocale) {
  REQUIRE_LOCALE("de_DE.UTF-8");
  TestLocales::TScopedUserLocale Locale("de_DE.UTF-8");
  EXPECT_EQ(TypeOf(Column({"1", "2,5"})), TFieldType::ftFloat);
  EXPECT_EQ(TypeOf(Column({"1", "2.5"})), TFieldType::ftString);
}

// With no rows every named field falls back to ftString, listed in name order.
TEST(FieldTyping, NoRowsLeaveEveryFieldAString) {
  TTableStruct Struct;
  Struct.SetFieldNames(Names({"A", "B"}));
  Struct.ReadSourceSampleForFieldTypes({});
  const auto Text = Struct.FieldTypesText();
  EXPECT_EQ(Text->Text(), "A=ftString\r\nB=ftString\r\n");
}

// Three names but two columns per row: the error names the field, its index and the column count
// minus one.
TEST(FieldTyping, FieldBeyondTheSampledColumnsIsReported) {
  TTableStruct Struct;
  Struct.SetFieldNames(Names({"A", "B", "C"}));
  try {
    Struct.ReadSourceSampleForFieldTypes({{"1", "2"}, {"3", "4"}});
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: C FieldIndex: 2 >  Source Column Count: 2 - 1");
  }
}

// FieldTypesText lists one "name=type" line per field, each ending in CRLF.
TEST(FieldTyping, TypesTextAndDateTest) {
  TTableStruct Struct;
  Struct.SetFieldNames(Names({"Id", "When", "Note"}));
  Struct.ReadSourceSampleForFieldTypes({{"1", "2021-03-02", "x"}, {"2", "2021-03-03", "y"}});
  EXPECT_EQ(Struct.FieldTypesText()->Text(), "Id=ftInteger\r\nWhen=ftDateTime\r\nNote=ftString\r\n");
  EXPECT_TRUE(Struct.IsDateField("When"));
  EXPECT_FALSE(Struct.IsDateField("when"));  // field types are keyed case-sensitively
  EXPECT_FALSE(Struct.IsDateField("Id"));
  // ftTimeStampOffset counts as a date-time type, but ftOraTimeStamp does not.
  EXPECT_TRUE(IsDateTimeFieldType(TFieldType::ftTimeStampOffset));
  EXPECT_FALSE(IsDateTimeFieldType(TFieldType::ftOraTimeStamp));
}

// Only formats spelled "auto detect", in any letter case, are replaced; the explicit C format
// stays. "b" is read back as "B", so date format keys ignore case, unlike field types. B resolves
// from "02.03.2021" with "N/A" skipped, and A, which holds no dates, gets "yyyy-mm-dd hh24:mi:ss".
TEST(TableStruct, ReadSourceSampleResolvesOnlyAutoDetect) {
  TTableStruct Struct;
  Struct.SetFieldNames(Names({"A", "B", "C"}));
  Struct.DateFormats().SetValue("b", "Auto Detect");
  Struct.DateFormats().SetValue("C", "dd/mm/yyyy");
  Struct.DateFormats().SetValue("A", "auto detect");
  EXPECT_TRUE(Struct.HasAutoDetectFormat());
  Struct.ReadSourceSample({{"x", "02.03.2021", "1"}, {"y", "N/A", "2"}});
  EXPECT_EQ(Struct.DateFormats().Values("B"), "dd.mm.yyyy");
  EXPECT_EQ(Struct.DateFormats().Values("C"), "dd/mm/yyyy");
  EXPECT_EQ(Struct.DateFormats().Values("A"), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_FALSE(Struct.HasAutoDetectFormat());
}

// Only auto-detect fields are looked up, and B at index 1 does not exist in a one-column row. With
// no rows and no auto-detect format there is nothing to look up.
TEST(TableStruct, ReadSourceSampleReportsAFieldBeyondTheSample) {
  TTableStruct Struct;
  Struct.SetFieldNames(Names({"A", "B"}));
  Struct.DateFormats().SetValue("B", "auto detect");
  try {
    Struct.ReadSourceSample({{"2021-03-02"}});
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "TTableStruct.ReadSourceSample, FieldName: B FieldIndex: 1 >  Source Column Count: 1 - 1");
  }
  TTableStruct Empty;
  Empty.SetFieldNames(Names({"A"}));
  Empty.ReadSourceSample({});  // nothing to resolve, nothing to fail
}

// The to-file sample rebuilds the date formats, so the "Stale" entry is gone and only When
// remains. Amount ("N/A" skipped) and Period count as numeric; Code, whose "0x1F" is hex, does
// not, unlike in field typing.
TEST(TableStruct, ToFileSampleFindsDatesAndNumbers) {
  TTableStruct Struct;
  Struct.SetFieldNames(Names({"When", "Amount", "Code", "Period", "Text"}));
  Struct.DateFormats().SetValue("Stale", "x");
  Struct.ReadSourceSampleForToFile({{"2021-03-02", "1.5", "0x1F", "202103", "a"}, {"", "N/A", "7", "202104", "b"}});
  EXPECT_EQ(Struct.DateFormats().Text(), "When=yyyy-mm-dd\r\n");
  EXPECT_EQ(Struct.NumericFields().Items(), (std::vector<std::string>{"Amount", "Period"}));
}

// Clear resets the load type to Replace and empties the names and lists, but keeps the same date
// format parser object.
TEST(TableStruct, ClearKeepsTypeKeyAndParser) {
  TTableStruct Struct;
  Struct.SetSchema("S");
  Struct.SetTable("T");
  Struct.SetUpdateKey("K");
  Struct.SetLoadType(TLoadType::Upsert);
  Struct.SetFieldNames(Names({"A"}));
  Struct.AllColumns().Add("A");
  Struct.NullIfTexts().SetValue("A", "-");
  TDateFormatParser* Parser = &Struct.DateFormatParser();
  Struct.Clear();
  EXPECT_EQ(Struct.LoadType(), TLoadType::Replace);
  EXPECT_TRUE(Struct.Schema().empty() && Struct.Table().empty() && Struct.UpdateKey().empty());
  EXPECT_TRUE(Struct.FieldNames().Empty() && Struct.AllColumns().Empty() && Struct.NullIfTexts().Empty());
  EXPECT_EQ(&Struct.DateFormatParser(), Parser);
}

// Upper-cases every translated format, so a resolved format shows whether the factory's parser was
// used.
class TShoutingParser : public TDateFormatParser {
public:
  std::string ClassName() const override { return "TShoutingParser"; }
  std::string TranslateFormat(const std::string& Format) const override { return TextUtil::UpperCase(Format); }
};

class ParserHookTest : public testing::Test {
protected:
  // Records each key the factory is asked for; "Broken" throws as a factory that cannot make its
  // class would.
  void SetUp() override {
    SetDateFormatParserFactory([this](const std::string& Key) -> std::unique_ptr<TDateFormatParser> {
      FRequested.push_back(Key);
      if (Key == "Broken") throw Exception("Can not find class type: UBrokenDateFormatParser.TBrokenDateFormatParser");
      return std::make_unique<TShoutingParser>();
    });
  }
  // Cleared so that later tests get the base parser again.
  void TearDown() override { SetDateFormatParserFactory(nullptr); }
  std::vector<std::string> FRequested;
};

// Setting a new key asks the factory once, setting the same key again keeps the parser without
// asking, and an empty key restores the base parser without asking. Auto detect runs through the
// hooked parser's TranslateFormat, hence "MM/DD/YYYY".
TEST_F(ParserHookTest, DatabaseTypeSuppliesItsOwnParser) {
  TTableStruct Struct;
  EXPECT_EQ(Struct.DateFormatParser().ClassName(), "TDateFormatParser");
  Struct.SetDBType("Oracle");
  EXPECT_EQ(Struct.DBTypeKey(), "Oracle");
  EXPECT_EQ(Struct.DateFormatParser().ClassName(), "TShoutingParser");
  TDateFormatParser* Parser = &Struct.DateFormatParser();
  Struct.SetDBType("Oracle");
  EXPECT_EQ(&Struct.DateFormatParser(), Parser);
  EXPECT_EQ(FRequested.size(), 1u);

  Struct.SetFieldNames(Names({"D"}));
  Struct.DateFormats().SetValue("D", "auto detect");
  Struct.ReadSourceSample({{"02/03/2021"}});
  EXPECT_EQ(Struct.DateFormats().Values("D"), "MM/DD/YYYY");

  Struct.SetDBType("");
  EXPECT_EQ(Struct.DateFormatParser().ClassName(), "TDateFormatParser");
  EXPECT_EQ(FRequested.size(), 1u);
}

// When the factory throws, both the earlier key and its parser stay in place.
TEST_F(ParserHookTest, FailingFactoryLeavesTheStructureAsItWas) {
  TTableStruct Struct;
  Struct.SetDBType("Oracle");
  EXPECT_THROW(Struct.SetDBType("Broken"), Exception);
  EXPECT_EQ(Struct.DBTypeKey(), "Oracle");
  EXPECT_EQ(Struct.DateFormatParser().ClassName(), "TShoutingParser");
}

// With no factory set, any key gets the base parser.
TEST(TableStruct, WithoutAFactoryEveryKeyGetsTheBaseParser) {
  TTableStruct Struct;
  Struct.SetDBType("Oracle");
  EXPECT_EQ(Struct.DateFormatParser().ClassName(), "TDateFormatParser");
}

}  // namespace
