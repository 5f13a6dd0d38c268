// The steps a related-tables model is proposed in, each on its own: the tables of the marked
// elements, the sampling of a table's elements and columns, and how constraint and index names
// are written.
#include "tablecreate/ModelProposal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dest/oracle/OracleDBHelper.h"
#include "tablecreate/TableDdl.h"
#include "text/Exception.h"

namespace {

struct TMarkedCase {
  const char* Title;
  std::vector<std::string> Marked;
  std::vector<TMarkedTable> Tables;  // empty: refused
};

void PrintTo(const TMarkedCase& C, std::ostream* Os) { *Os << C.Title; }

class MarkedTablesCase : public ::testing::TestWithParam<TMarkedCase> {};

TEST_P(MarkedTablesCase, TreeOrderAndParents) {
  const TMarkedCase& C = GetParam();
  if (C.Tables.empty()) {
    EXPECT_THROW(MarkedTables(C.Marked), EConvertError);
    return;
  }
  EXPECT_EQ(MarkedTables(C.Marked), C.Tables);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MarkedTablesCase,
    ::testing::Values(
        TMarkedCase{"SiblingsKeepTheirOrderChildrenFollowTheirParent",
                    {"line", "note", "line/tax"},
                    {{"line", "line", 0}, {"line/tax", "tax", 1}, {"note", "note", 0}}},
        TMarkedCase{"ParentIsTheNearestMarkedAncestor",
                    {"a/b/c", "a", "a/b/c/d"},
                    {{"a", "a", 0}, {"a/b/c", "b/c", 1}, {"a/b/c/d", "d", 2}}},
        TMarkedCase{"BlanksAroundStepsGo", {" a / b "}, {{"a/b", "a/b", 0}}},
        TMarkedCase{"Empty", {""}, {}}, TMarkedCase{"Twice", {"a", " a"}, {}},
        TMarkedCase{"UpwardStep", {"a/../b"}, {}}, TMarkedCase{"NoElementName", {"a b"}, {}}),
    [](const auto& Info) { return std::string(Info.param.Title); });

// The columns of a table come from all its sampled elements (below each parent element), without
// the marked subtrees below it; its own text first.
TEST(ModelProposalSampling, ElementsAndTheirColumns) {
  pugi::xml_document Doc;
  ASSERT_TRUE(Doc.load_string("<r>"
                              "<inv id='1'><line sku='a'><qty>2</qty><tax><rate>7</rate></tax></line></inv>"
                              "<inv id='2'><line sku='b' xmlns:x='urn:x'>text<note>n</note></line>"
                              "<line sku='c'><qty>3</qty></line></inv>"
                              "</r>"));
  std::vector<pugi::xml_node> Records;
  for (pugi::xml_node N : Doc.child("r").children("inv")) Records.push_back(N);
  const std::vector<pugi::xml_node> Lines = SampleElements(Records, "line");
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_STREQ(Lines[2].attribute("sku").value(), "c");
  EXPECT_EQ(SampleElements(Records, "line/tax").size(), 1u);
  EXPECT_TRUE(SampleElements(Records, "tax").empty());

  const TSampledColumns Columns = SampleElementColumns(Lines, {"tax"}, 1);
  std::vector<std::string> Names;
  for (const TSampledColumn& C : Columns) Names.push_back(C.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{".", "sku", "qty", "note"}));
  EXPECT_EQ(Columns[2].Values, (std::vector<std::string>{"2", "", "3"}));

  const std::vector<TMarkedTable> Tables = MarkedTables({"line", "line/tax"});
  EXPECT_EQ(MarkedBelow(Tables[0], Tables), std::set<std::string>{"tax"});
  const TSampledColumns Record = RecordTableColumns(
      {{"id", "ftInteger", {}}, {"line", "ftString", {}}, {"line/qty", "ftInteger", {}}, {"liner", "ftString", {}}},
      Tables);
  ASSERT_EQ(Record.size(), 2u);
  EXPECT_EQ(Record[1].Name, "liner");
}

// Constraint and index names: New Table writes a name the server takes bare as it is (the server
// stores it in upper case), quotes any other, and quotes a reserved word in upper case (the name
// it would have stored); a model quotes every name as it is.
TEST(TableDdl, ObjectNamesAsEachLayoutWritesThem) {
  const TOracleDBHelper H;
  struct TCase {
    const char* Name;
    const char* NewTable;
    const char* Model;
  };
  const TCase Cases[] = {{"pk_ORDERS", "pk_ORDERS", "\"pk_ORDERS\""},
                         {"IX$1#", "IX$1#", "\"IX$1#\""},
                         {"\xC3\x84pfel", "\xC3\x84pfel", "\"\xC3\x84pfel\""},
                         {"date", "\"DATE\"", "\"date\""},
                         {"_x", "\"_x\"", "\"_x\""},
                         {"1ix", "\"1ix\"", "\"1ix\""},
                         {"ix a", "\"ix a\"", "\"ix a\""},
                         {"a\"b", "\"a\"\"b\"", "\"a\"\"b\""}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(ObjectNameText(H, C.Name, NEW_TABLE_LAYOUT), C.NewTable) << C.Name;
    EXPECT_EQ(ObjectNameText(H, C.Name, MODEL_LAYOUT), C.Model) << C.Name;
  }
}

}  // namespace
