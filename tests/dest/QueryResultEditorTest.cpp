// Which query texts read a single table that a result editor may write back to: a table of texts
// with the table and select-list items found, or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dest/oracle/QueryResultEditor.h"

namespace {

// One expected outcome; Schema, Table and Items are checked only when SingleTable is true, so
// rejected cases leave them empty.
struct TQueryCase {
  const char* Name;
  const char* Sql;
  bool SingleTable;
  const char* Schema;
  const char* Table;
  std::vector<std::string> Items;
};

class QueryResultEditorParseTest : public ::testing::TestWithParam<TQueryCase> {};

TEST_P(QueryResultEditorParseTest, FindsTheOneTable) {
  const TQueryCase& C = GetParam();
  std::string Schema, Table;
  std::vector<std::string> Items;
  // ASSERT ends the case on a wrong verdict, so the output checks below never run against a
  // rejected parse; the SQL text goes into the failure message.
  ASSERT_EQ(C.SingleTable, TQueryResultEditor::ParseSingleTableQuery(C.Sql, Schema, Table, Items)) << C.Sql;
  if (!C.SingleTable) return;
  EXPECT_EQ(C.Schema, Schema);
  EXPECT_EQ(C.Table, Table);
  EXPECT_EQ(C.Items, Items);
}

// Unquoted names come back upper-cased ("emp" gives "EMP"), quoted ones keep their case without
// quotes ("\"Emp\"" gives "Emp"); items keep their source text, including quotes, nested commas
// and block comments, and a trailing line comment adds no item.
const TQueryCase CASES[] = {
    {"star", "select * from emp", true, "", "EMP", {"*"}},
    {"columns_where_order", "SELECT id, \"Name\" FROM emp WHERE id > 1 ORDER BY id", true, "", "EMP", {"id", "\"Name\""}},
    {"schema_and_quoted_table", "select a from scott.\"Emp\" e", true, "SCOTT", "Emp", {"a"}},
    {"function_in_list_keeps_commas", "select nvl(a, 0), b from t", true, "", "T", {"nvl(a, 0)", "b"}},
    {"comment_and_literal", "select a /* , x */, 'from' from t -- , u", true, "", "T", {"a /* , x */", "'from'"}},
    {"comma_join", "select * from a, b", false, "", "", {}},
    {"join_keyword", "select * from a join b on a.id = b.id", false, "", "", {}},
    {"group_by", "select a, count(*) from t group by a", false, "", "", {}},
    {"distinct", "select distinct a from t", false, "", "", {}},
    {"union", "select a from t union select a from u", false, "", "", {}},
    {"subquery_after_from", "select * from (select * from t)", false, "", "", {}},
    {"database_link", "select * from t@remote", false, "", "", {}},
    {"not_a_select", "update t set a = 1", false, "", "", {}},
    {"with_clause", "with x as (select 1 a from dual) select * from x", false, "", "", {}},
};

// Test names come from each case's Name field, so every Name must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(Texts, QueryResultEditorParseTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<TQueryCase>& I) { return std::string(I.param.Name); });

TEST(QueryResultEditor, WithoutADictionaryNothingIsEditable) {
  // With no dictionary, Prepare refuses even a plain single-table query, and neither the result
  // nor field 0 is then editable.
  TQueryResultEditor E(nullptr);
  EXPECT_FALSE(E.Prepare("select * from t", {"A"}, {TFieldType::ftString}));
  EXPECT_FALSE(E.Editable());
  EXPECT_FALSE(E.FieldEditable(0));
}

}  // namespace
