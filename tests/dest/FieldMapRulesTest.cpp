// The field map's rules: auto-mapping of source columns onto table fields, the checks before the
// target page is left, and the copy between map rows and the option objects, read back from a
// saved session file. No server: the destination's field types are set by hand.
#include <gtest/gtest.h>

#include <ostream>

#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/FieldMapRules.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/TableDestOptions.h"
#include "source/XmlSourceOptions.h"
#include "support/TestSupport.h"
#include "text/TextUtil.h"

namespace {

using TestSupport::TTempDir;
using TestSupport::WriteFile;

TStringList List(std::initializer_list<const char*> Items) {
  TStringList L;
  for (const char* S : Items) L.Add(S);
  return L;
}

struct TAutoMapCase {
  const char* Name;
  TStringList Source;
  TStringList Table;
  std::vector<std::string> Expected;  // one table field per row, "" for none
};

class AutoMapTest : public testing::TestWithParam<TAutoMapCase> {};

TEST_P(AutoMapTest, MapsEveryRow) {
  const TAutoMapCase& C = GetParam();
  TFieldMapRows Rows = FieldMapRules::RowsForColumns(C.Source);
  for (TFieldMapRow& R : Rows) {
    R.FieldName = "STALE";
    R.NullIf = "x";
  }
  FieldMapRules::AutoMap(Rows, C.Table, C.Source.Count(), nullptr);
  std::vector<std::string> Fields;
  for (const TFieldMapRow& R : Rows) {
    Fields.push_back(R.FieldName);
    EXPECT_EQ(R.NullIf, "NULL") << R.SourceColumn;
    EXPECT_TRUE(R.Include);
  }
  EXPECT_EQ(Fields, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AutoMapTest,
    testing::Values(
        // Same name in another letter case, the table's spelling kept; a blank-padded name is trimmed.
        TAutoMapCase{"ByNameIgnoringCase", List({"id", " Name ", "note"}), List({"ID", "NAME", "AMOUNT", "X"}),
                     {"ID", "NAME", ""}},
        // Path separators of nested columns become "_" when the plain name finds nothing.
        TAutoMapCase{"SeparatorsToUnderscore", List({"order.id", "a:b", "c\\d", "e/f", "g-h"}),
                     List({"ORDER_ID", "A_B", "C_D", "E_F", "G_H", "Z"}), {"ORDER_ID", "A_B", "C_D", "E_F", "G_H"}},
        // A table made by "Propose Tables" maps back: its columns are named by the proposal's rule
        // (a reserved word gets "_", other characters become "_").
        TAutoMapCase{"AsTheProposalNamesThem", List({"number", "date", "item-no", "Gr\xC3\xB6\xC3\x9F" "e"}),
                     List({"NUMBER_", "DATE_", "ITEM_NO", "GR_E", "Z"}), {"NUMBER_", "DATE_", "ITEM_NO", "GR_E"}},
        // A proposed name cut at the name limit still maps; a field that is only the start of a
        // short name does not.
        TAutoMapCase{"ProposedNameCutAtTheLimit", List({"a_very_long_element_name_past_thirty_chars", "qty"}),
                     List({"A_VERY_LONG_ELEMENT_NAME_PAST_", "QT", "Z"}), {"A_VERY_LONG_ELEMENT_NAME_PAST_", ""}},
        // An exact name wins over the underscored one.
        TAutoMapCase{"ExactBeforeUnderscored", List({"a.b"}), List({"A_B", "a.b"}), {"a.b"}},
        // Equal counts and no name in common: by position.
        TAutoMapCase{"ByPositionWhenCountsEqual", List({"x", "y", "z"}), List({"C1", "C2", "C3"}), {"C1", "C2", "C3"}},
        // Equal counts: names first, position only for the rows names did not map.
        TAutoMapCase{"PositionFillsTheRest", List({"c3", "y", "z"}), List({"C1", "C2", "C3"}), {"C3", "C2", "C3"}},
        TAutoMapCase{"NoPositionWhenCountsDiffer", List({"x", "y"}), List({"C1", "C2", "C3"}), {"", ""}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(AutoMap, NeedsTableFieldsRowsAndEnoughSourceColumns) {
  TFieldMapRows Rows = FieldMapRules::RowsForColumns(List({"ID"}));
  FieldMapRules::AutoMap(Rows, TStringList(), 1, nullptr);
  EXPECT_EQ(Rows[0].FieldName, "");
  FieldMapRules::AutoMap(Rows, List({"ID"}), 0, nullptr);
  EXPECT_EQ(Rows[0].FieldName, "");
  FieldMapRules::AutoMap(Rows, List({"ID"}), 1, nullptr);
  EXPECT_EQ(Rows[0].FieldName, "ID");
}

TEST(AutoMap, AskForTheFormatOfMappedRowsOnly) {
  TFieldMapRows Rows = FieldMapRules::RowsForColumns(List({"HIRED", "NOTE"}));
  std::vector<std::pair<int, std::string>> Asked;
  FieldMapRules::AutoMap(Rows, List({"HIRED", "X", "Y"}), 2, [&](int Row, const std::string& Field) {
    Asked.emplace_back(Row, Field);
    return std::string("YYYY-MM-DD");
  });
  EXPECT_EQ(Asked, (std::vector<std::pair<int, std::string>>{{0, "HIRED"}}));
  EXPECT_EQ(Rows[0].DataFormat, "YYYY-MM-DD");
  EXPECT_EQ(Rows[1].DataFormat, "");
}

//! Rows from "column:tick:field:format:nullif" texts (tick "1" or "0").
TFieldMapRows MapRows(std::initializer_list<const char*> Texts) {
  TFieldMapRows Rows;
  for (const char* Text : Texts) {
    const std::vector<std::string> P = TextUtil::Split(Text, ":");
    TFieldMapRow R;
    R.SourceColumn = P[0];
    R.Include = P[1] == "1";
    R.FieldName = P[2];
    R.DataFormat = P[3];
    R.NullIf = P[4];
    Rows.push_back(R);
  }
  return Rows;
}

std::vector<std::string> MapTexts(const TFieldMapRows& Rows) {
  std::vector<std::string> Out;
  for (const TFieldMapRow& R : Rows)
    Out.push_back(R.SourceColumn + ":" + (R.Include ? "1" : "0") + ":" + R.FieldName + ":" + R.DataFormat + ":" + R.NullIf);
  return Out;
}

struct TKeepCase {
  const char* Name;
  TFieldMapRows Rebuilt;  // as auto-mapping left them
  TFieldMapRows Before;   // the user's rows before the rebuild
  bool KeepFields;
  std::vector<std::string> Expected;
};

void PrintTo(const TKeepCase& C, std::ostream* Os) { *Os << C.Name; }

class KeepChoicesTest : public ::testing::TestWithParam<TKeepCase> {};

TEST_P(KeepChoicesTest, TheUsersChoicesSurviveTheRebuild) {
  TFieldMapRows Rows = GetParam().Rebuilt;
  FieldMapRules::KeepChoices(Rows, GetParam().Before, GetParam().KeepFields, List({"ID", "NAME", "NOTE", "EXTRA"}));
  EXPECT_EQ(MapTexts(Rows), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rebuilds, KeepChoicesTest,
    ::testing::Values(
        TKeepCase{"TicksFormatsAndNullIfsOfRemainingColumns",
                  MapRows({"id:1:ID::NULL", "name:1:NAME::NULL", "when:1:::NULL"}),
                  MapRows({"name:1:NAME:fmt:-", "id:0:ID::NULL", "gone:0:::x"}), false,
                  {"id:0:ID::NULL", "name:1:NAME:fmt:-", "when:1:::NULL"}},
        TKeepCase{"AnEmptiedNullIfStaysEmpty", MapRows({"id:1:ID::NULL"}), MapRows({"id:1:ID::"}), false, {"id:1:ID::"}},
        TKeepCase{"ANewTableMapsAfresh", MapRows({"id:1:ID::NULL", "note:1:NOTE::NULL"}),
                  MapRows({"id:1:EXTRA::NULL", "note:1:NAME::NULL"}), false, {"id:1:ID::NULL", "note:1:NOTE::NULL"}},
        TKeepCase{"TheSameTableKeepsAFieldChosenByHand", MapRows({"id:1:ID::NULL", "note:1:NOTE::NULL"}),
                  MapRows({"id:1:ID::NULL", "note:1:EXTRA::NULL"}), true, {"id:1:ID::NULL", "note:1:EXTRA::NULL"}},
        TKeepCase{"AFieldMovedByHandIsNotMappedTwice", MapRows({"note:1:NOTE::NULL", "remark:1:::NULL"}),
                  MapRows({"remark:1:NOTE::NULL"}), true, {"note:1:::NULL", "remark:1:NOTE::NULL"}},
        TKeepCase{"AFieldTheTableLostIsMappedAfresh", MapRows({"id:1:ID::NULL"}), MapRows({"id:1:OLD_ID::NULL"}), true,
                  {"id:1:ID::NULL"}},
        TKeepCase{"RepeatedNamesPairInOrder", MapRows({"a:1:::NULL", "a:1:::NULL"}), MapRows({"a:0:::x", "a:1:::y"}),
                  false, {"a:0:::x", "a:1:::y"}}),
    [](const ::testing::TestParamInfo<TKeepCase>& Info) { return std::string(Info.param.Name); });

struct TCheckCase {
  const char* Name;
  std::vector<std::pair<bool, std::string>> Rows;  // Include, FieldName
  std::string Message;
  int Row;
};

class CheckRowsTest : public testing::TestWithParam<TCheckCase> {};

TEST_P(CheckRowsTest, GivesTheFirstFault) {
  TFieldMapRows Rows;
  for (const auto& [Include, Field] : GetParam().Rows) {
    TFieldMapRow R;
    R.Include = Include;
    R.SourceColumn = "c";
    R.FieldName = Field;
    Rows.push_back(R);
  }
  const TFieldMapCheck Check = FieldMapRules::CheckRows(Rows);
  EXPECT_EQ(Check.Message, GetParam().Message);
  EXPECT_EQ(Check.Row, GetParam().Row);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, CheckRowsTest,
    testing::Values(TCheckCase{"NothingTicked", {{false, "A"}, {false, "B"}}, "please select table fields.", -1},
                    TCheckCase{"NoRows", {}, "please select table fields.", -1},
                    TCheckCase{"TickedWithoutField", {{true, "A"}, {false, ""}, {true, " "}}, "please config field #3", 2},
                    TCheckCase{"SameFieldTwice", {{true, "A"}, {true, "B"}, {true, "C"}, {true, "b"}},
                               "field #4 should not same as field #2 please change it.", 3},
                    // Unticked rows take part in neither check.
                    TCheckCase{"UntickedDuplicateIgnored", {{true, "A"}, {false, "A"}, {false, ""}}, "", -1},
                    // Every row gets a field before duplicates are looked for.
                    TCheckCase{"EmptyBeforeDuplicate", {{true, "A"}, {true, "A"}, {true, ""}}, "please config field #3", 2}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CheckUpdateKey, KeyMustBeMappedByATickedRowWithItsCase) {
  TFieldMapRows Rows = FieldMapRules::RowsForColumns(List({"id", "name"}));
  Rows[0].FieldName = "ID";
  Rows[1].FieldName = "NAME";
  EXPECT_TRUE(FieldMapRules::CheckUpdateKey(Rows, "").Passed());
  EXPECT_TRUE(FieldMapRules::CheckUpdateKey(Rows, "ID").Passed());
  EXPECT_EQ(FieldMapRules::CheckUpdateKey(Rows, "id").Message, "Please check Update Key: id");
  Rows[0].Include = false;
  EXPECT_EQ(FieldMapRules::CheckUpdateKey(Rows, "ID").Message, "Please check Update Key: ID");
}

// Rows written into the options, saved to a session file, read back into fresh options and shown
// as rows again: the same ticks, fields, formats and NULLIF texts; only the date field keeps a format.
class FieldMapOptionsTest : public testing::Test {
protected:
  void SetUp() override {
    RegisterOracleDestClasses();
    XmlFile = Dir.File("staff.xml");
    WriteFile(XmlFile,
              "<staff><person><id>1</id><name>Ann</name><hired>2021-03-02</hired><note>x</note></person>"
              "<person><id>2</id><name>Bob</name><hired>2021-04-05</hired><note>NULL</note></person></staff>");
  }
  void OpenSource(TXmlSourceOptions& Source) {
    Source.SetFileName(XmlFile);
    Source.SetDataItem("<staff>|<person>");
    Source.ReadColumnsAndSample();
  }
  static void TypeTable(TTableDestOptions& Dest) {
    Dest.TableStruct().FieldTypes()["HIRED"] = TFieldType::ftDateTime;
    Dest.TableStruct().FieldTypes()["ID"] = TFieldType::ftInteger;
  }

  TTempDir Dir;
  std::string XmlFile;
};

TEST_F(FieldMapOptionsTest, RowsSurviveASavedSession) {
  TXmlSourceOptions Source;
  OpenSource(Source);
  ASSERT_EQ(Source.OriginColumns().Items(), (std::vector<std::string>{"id", "name", "hired", "note"}));
  TTableDestOptions Dest;
  TypeTable(Dest);

  TFieldMapRows Rows = FieldMapRules::RowsForColumns(Source.OriginColumns());
  Rows[0].FieldName = "ID";
  Rows[0].DataFormat = "999";  // not a date field: dropped
  Rows[1].Include = false;     // an unticked row in the middle
  Rows[2].FieldName = "HIRED";
  Rows[2].DataFormat = "YYYY-MM-DD";
  Rows[2].NullIf = "";
  Rows[3].FieldName = "REMARK";
  FieldMapRules::RowsToOptions(Rows, Source, Dest);

  EXPECT_EQ(Source.Columns().Items(), (std::vector<std::string>{"0", "2", "3"}));
  EXPECT_EQ(Source.SelectedColumnNameList().Items(), (std::vector<std::string>{"id", "hired", "note"}));
  EXPECT_EQ(Dest.FieldNames().Items(), (std::vector<std::string>{"ID", "HIRED", "REMARK"}));

  const std::string Session = Dir.File("s.xif");
  Source.SaveToFile(Session, "Load");
  Dest.SaveToFile(Session, "Load");
  TXmlSourceOptions Source2;
  Source2.LoadFromFile(Session, "Load");
  Source2.ReadColumnsAndSample();
  TTableDestOptions Dest2;
  Dest2.LoadFromFile(Session, "Load");

  const TFieldMapRows Back = FieldMapRules::OptionsToRows(Source2, Dest2);
  ASSERT_EQ(Back.size(), 4u);
  struct TRowText {
    bool Include;
    std::string Field, Format, NullIf;
    bool operator==(const TRowText&) const = default;
  };
  std::vector<TRowText> Got;
  for (const TFieldMapRow& R : Back) Got.push_back({R.Include, R.FieldName, R.DataFormat, R.NullIf});
  EXPECT_EQ(Got, (std::vector<TRowText>{{true, "ID", "", "NULL"},
                                        {false, "", "", "NULL"},
                                        {true, "HIRED", "YYYY-MM-DD", ""},
                                        {true, "REMARK", "", "NULL"}}));
}

TEST_F(FieldMapOptionsTest, WithoutSelectionEveryRowShowsTheEntryAtItsPosition) {
  TXmlSourceOptions Source;
  OpenSource(Source);
  TTableDestOptions Dest;
  for (const char* F : {"A", "B"}) {
    TDestItemInfo Info;
    Info.FieldName = F;
    Info.NullIf = "-";
    Dest.AddFieldRaw(Info);
  }
  const TFieldMapRows Rows = FieldMapRules::OptionsToRows(Source, Dest);
  ASSERT_EQ(Rows.size(), 4u);
  EXPECT_EQ(Rows[0].FieldName, "A");
  EXPECT_EQ(Rows[1].FieldName, "B");
  EXPECT_EQ(Rows[2].FieldName, "");
  EXPECT_TRUE(Rows[3].Include);
  EXPECT_EQ(Rows[1].NullIf, "-");
}

}  // namespace
