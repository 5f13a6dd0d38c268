// Own-table marks as edits of the related tables: parents are the nearest marked ancestors, the
// list stays in tree order whatever order the marks come in, and unmarking takes the tables below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/RelatedTablesMarks.h"

namespace {

//! "element@parent" per table, in list order.
std::vector<std::string> Shape(const TRelatedTablesOptions& O) {
  std::vector<std::string> Out;
  for (const TRelatedTable& T : O.Tables) Out.push_back(T.Element + "@" + std::to_string(T.Parent));
  return Out;
}

struct TMarkCase {
  const char* Name;
  std::vector<std::string> Marks;
  std::vector<std::string> Unmarks;
  std::vector<std::string> Expected;
};

class RelatedTablesMarksTest : public testing::TestWithParam<TMarkCase> {};

TEST_P(RelatedTablesMarksTest, KeepsTreeOrderAndParents) {
  const TMarkCase& C = GetParam();
  TRelatedTablesOptions O;
  for (const std::string& M : C.Marks) RelatedTablesMarks::Mark(O, M);
  for (const std::string& U : C.Unmarks) RelatedTablesMarks::Unmark(O, U);
  EXPECT_EQ(Shape(O), C.Expected);
  // Every table's path from the record is found again.
  const std::vector<std::string> Paths = RelatedTablesMarks::PathsFromRecord(O);
  for (size_t I = 0; I < Paths.size(); ++I) EXPECT_EQ(RelatedTablesMarks::FindByPath(O, Paths[I]), static_cast<int>(I) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, RelatedTablesMarksTest,
    testing::Values(TMarkCase{"TwoLevels", {"line"}, {}, {"line@0"}},
                    TMarkCase{"ThreeLevels", {"line", "line/tax"}, {}, {"line@0", "tax@1"}},
                    // Marked below first: the later mark above becomes its parent and comes first.
                    TMarkCase{"ChildMarkedFirst", {"line/tax", "line"}, {}, {"line@0", "tax@1"}},
                    // A skipped level stays in the child's element path.
                    TMarkCase{"DeepElementPath", {"lines/line", "lines/line/taxes/tax"}, {}, {"lines/line@0", "taxes/tax@1"}},
                    // A sibling marked later still follows its parent's subtree, before the next sibling table.
                    TMarkCase{"Siblings", {"line", "payment", "line/tax"}, {}, {"line@0", "tax@1", "payment@0"}},
                    TMarkCase{"MarkedTwice", {"line", "line"}, {}, {"line@0"}},
                    TMarkCase{"UnmarkTakesTablesBelow", {"line", "line/tax", "payment"}, {"line"}, {"payment@0"}},
                    // Unmarking the middle table makes its child a child of the record again.
                    TMarkCase{"UnmarkOnlyBelow", {"line", "line/tax"}, {"line/tax"}, {"line@0"}},
                    // "linex" is not below "line".
                    TMarkCase{"PrefixIsNoParent", {"line", "linex"}, {"line"}, {"linex@0"}}),
    [](const testing::TestParamInfo<TMarkCase>& I) { return std::string(I.param.Name); });

TEST(RelatedTablesMarks, KeepsWhatATableHoldsAcrossEdits) {
  TRelatedTablesOptions O;
  RelatedTablesMarks::Mark(O, "line/tax");
  O.Tables[0].Table = "TAX";
  O.Tables[0].Fields.push_back({".", "RATE", "", ""});
  RelatedTablesMarks::Mark(O, "line");
  ASSERT_EQ(O.Tables.size(), 2u);
  EXPECT_EQ(O.Tables[1].Table, "TAX");
  EXPECT_EQ(O.Tables[1].Fields.size(), 1u);
  EXPECT_EQ(RelatedTablesMarks::PathFromRecord(O, 2), "line/tax");
  EXPECT_THROW(RelatedTablesMarks::Mark(O, ""), std::exception);
}

}  // namespace
