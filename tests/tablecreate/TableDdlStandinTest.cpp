// The CREATE TABLE text New Table and a proposed model share, run on the Oracle stand-in in both
// layouts: each statement runs, and the data dictionary shows the table as it was described
// (columns, types, NOT NULL, primary and foreign keys), whatever the names hold.
#include "tablecreate/TableDdl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/Connection.h"
#include "platform/FileLock.h"
#include "dest/oracle/OracleDBDictionary.h"
#include "dest/oracle/OracleDBHelper.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/SqlExecutor.h"
#include "dest/oracle/TableInfo.h"
#include "tablecreate/OracleTableCreator.h"
#include "support/Standin.h"

namespace {

struct TDdlColumn {
  const char* Name;
  const char* Type;
  bool NotNull;
  const char* DictionaryType;  // as the dictionary reads the type back ("number(,)": no precision)
};

struct TTableDdlCase {
  const char* Title;
  const char* Table;  // a suffix of the test's own table name; may hold any character
  std::vector<TDdlColumn> Columns;
  std::vector<std::string> KeyColumns;
  //! The primary key's name, and as the server stores it: New Table writes a plain one bare (the
  //! server folds it to upper case), a model quotes every name.
  const char* KeyName;
  const char* StoredKeyNewTable;
  const char* StoredKeyModel;
  //! A parent table ("" for none) created first with one key column PARENT_ID number(18); the
  //! case's first column references it through a foreign key named ForeignKeyName.
  const char* Parent;
  const char* ForeignKeyName;
  const char* StoredForeignKeyNewTable;
  const char* StoredForeignKeyModel;
};

struct TLayoutCase {
  const char* Title;
  const TDdlLayout* Layout;
};

void PrintTo(const TTableDdlCase& C, std::ostream* Os) { *Os << C.Title; }
void PrintTo(const TLayoutCase& C, std::ostream* Os) { *Os << C.Title; }

std::vector<TTableDdlCase> TableDdlCases() {
  return {
      {"TypesAndLengths", "TYPES",
       {{"ID", "number(10)", false, "number(10,0)"},
        {"AMOUNT", "number(12,2)", false, "number(12,2)"},
        {"CODE", "varchar2(40)", false, "varchar2(40)"},
        {"LABEL", "nvarchar2(20)", false, "nvarchar2(20)"},
        {"FIXED", "char(3)", false, "char(3)"},
        {"WHEN", "date", false, "date"},
        {"STAMP", "timestamp", false, "timestamp(6)"},
        {"NOTE", "clob", false, "clob"},
        {"DATA", "blob", false, "blob"}},
       {}, "", "", "", "", "", "", ""},
      {"NotNullAndPadding", "NN",
       {{"A", "  number(5)  ", true, "number(5,0)"}, {"B", "varchar2(10)", false, "varchar2(10)"},
        {"C", "date", true, "date"}},
       {}, "", "", "", "", "", "", ""},
      {"CompositePrimaryKey", "PK",
       {{"ORD", "number(10)", false, "number(10,0)"}, {"LINE", "number(5)", false, "number(5,0)"},
        {"QTY", "number", false, "number(,)"}},
       {"ORD", "LINE"}, "pk_lines", "PK_LINES", "pk_lines", "", "", "", ""},
      {"ForeignKeyToItsParent", "CHILD",
       {{"PARENT_ID", "number(18)", true, "number(18,0)"}, {"POS", "number(10)", true, "number(10,0)"}},
       {"PARENT_ID", "POS"}, "CHILD_PK", "CHILD_PK", "CHILD_PK", "PARENT", "Child_Fk", "CHILD_FK", "Child_Fk"},
      {"OddCharactersInNames", "odd \"name\"; -- x",
       {{"a b", "varchar2(10)", false, "varchar2(10)"},
        {"x\"y", "number", true, "number(,)"},
        {"semi;colon", "number", false, "number(,)"},
        {"--dash/*", "number", false, "number(,)"},
        {"\xC3\x84pfel", "varchar2(5)", false, "varchar2(5)"},
        {"lower", "number", false, "number(,)"}},
       {"x\"y"}, "key \"of\" odd", "key \"of\" odd", "key \"of\" odd", "", "", "", ""},
      {"ReservedWords", "SELECT",
       {{"NUMBER", "number(18)", true, "number(18,0)"}, {"LEVEL", "number(5)", false, "number(5,0)"},
        {"DATE", "date", false, "date"}, {"from", "varchar2(4)", false, "varchar2(4)"}},
       {"NUMBER", "LEVEL"}, "date", "DATE", "date", "ORDER", "select", "SELECT", "select"},
  };
}

std::vector<TLayoutCase> Layouts() { return {{"NewTable", &NEW_TABLE_LAYOUT}, {"Model", &MODEL_LAYOUT}}; }

class TableDdlStandin : public ::testing::TestWithParam<std::tuple<TTableDdlCase, TLayoutCase>> {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    // The cases' constraint names are fixed (they are what is tested) and the server keeps a key's
    // name once per schema, so cases running at once in other processes take turns.
    CaseLock = std::make_unique<TFileLock>(
        (std::filesystem::temp_directory_path() / ("tavrolin-ddl-standin-" + std::to_string(getuid()) + ".lock")).string(),
        std::chrono::minutes(2), "constraint names of the DDL cases");
    RegisterOracleDestClasses();
    Conn = Standin::OpenConnection();
    Dict.SetConnection(Conn.get());
    Executor.SetConnection(Conn.get());
  }
  void TearDown() override {
    if (!Conn) return;
    for (auto It = Dropped.rbegin(); It != Dropped.rend(); ++It) Standin::TryExec(*Conn, "drop table " + *It);
  }
  //! Runs Statement; the table it creates is dropped again at the end.
  void Create(const std::string& Table, const std::string& Statement) {
    Dropped.push_back(H.QuoteName(Table));
    Standin::TryExec(*Conn, "drop table " + H.QuoteName(Table));
    ASSERT_TRUE(Executor.Execute(Statement)) << Statement;
  }
  //! The constraints of Table of one type, each as "name: columns" (columns in key order).
  std::vector<std::string> Constraints(const std::string& Table, const char* Type) {
    std::vector<std::string> Out;
    for (const auto& Row : Standin::Rows(*Conn, "select c.constraint_name, k.column_name from all_constraints c, "
                                                "all_cons_columns k where c.table_name = '" +
                                                    H.EscapeString(Table) + "' and c.constraint_type = '" + Type +
                                                    "' and k.constraint_name = c.constraint_name and k.table_name = "
                                                    "c.table_name order by 1, k.position")) {
      if (Out.empty() || Out.back().rfind(Row[0] + ":", 0) != 0) Out.push_back(Row[0] + ":");
      Out.back() += " " + Row[1];
    }
    return Out;
  }

  const TOracleDBHelper H{};
  std::unique_ptr<TConnection> Conn;
  TOracleDBDictionary Dict;
  TUniSqlExecutor Executor;
  std::vector<std::string> Dropped;
  //! Taken first, let go last (after the tables are dropped).
  std::unique_ptr<TFileLock> CaseLock;
};

TEST_P(TableDdlStandin, StatementRunsAndTheDictionaryShowsTheTable) {
  const TTableDdlCase& C = std::get<0>(GetParam());
  const TDdlLayout& Layout = *std::get<1>(GetParam()).Layout;
  const std::string Table = Standin::Unique("DDL") + "_" + C.Table;

  std::vector<std::string> Lines;
  std::string Parent;
  if (*C.Parent) {
    Parent = Standin::Unique("DDL") + "_" + C.Parent;
    TConstraintDdl ParentKey;
    ParentKey.Name = Parent + "_PK";
    ParentKey.Columns = {"PARENT_ID"};
    const std::vector<std::string> ParentLines = {
        ColumnDefinitionText(H, {"PARENT_ID", "number(18)", "", true, ""}, Layout),
        ConstraintText(H, ParentKey, Layout)};
    Create(Parent, CreateTableText(H.GetFullTableName("", Parent), ParentLines, Layout));
  }
  for (const TDdlColumn& Col : C.Columns)
    Lines.push_back(ColumnDefinitionText(H, {Col.Name, Col.Type, "", Col.NotNull, ""}, Layout));
  if (!C.KeyColumns.empty()) {
    TConstraintDdl Key;
    Key.Name = C.KeyName;
    Key.Columns = C.KeyColumns;
    Lines.push_back(ConstraintText(H, Key, Layout));
  }
  if (*C.Parent) {
    TConstraintDdl Foreign;
    Foreign.Kind = TConstraintKind::ForeignKey;
    Foreign.Name = C.ForeignKeyName;
    Foreign.Columns = {C.Columns[0].Name};
    Foreign.RefTable = Parent;
    Foreign.RefColumns = {"PARENT_ID"};
    Lines.push_back(ConstraintText(H, Foreign, Layout));
  }
  const std::string Statement = CreateTableText(H.GetFullTableName("", Table), Lines, Layout);
  Create(Table, Statement);

  const std::unique_ptr<TTableInfo> Read = Dict.GetTableInfo("", Table);
  std::vector<std::string> Names;
  for (const TDdlColumn& Col : C.Columns) {
    Names.push_back(Col.Name);
    EXPECT_EQ(Read->FieldTypes.Values(Col.Name), Col.DictionaryType) << Col.Name << "\n" << Statement;
    bool NotNull = Col.NotNull;
    for (const std::string& K : C.KeyColumns) NotNull = NotNull || K == Col.Name;
    EXPECT_EQ(Read->NotNulls.Values(Col.Name), BoolText(NotNull)) << Col.Name << "\n" << Statement;
  }
  EXPECT_EQ(Read->Fields.Items(), Names) << Statement;
  const bool NewTable = &Layout == &NEW_TABLE_LAYOUT;
  std::vector<std::string> Key;
  if (!C.KeyColumns.empty()) {
    Key.push_back(std::string(NewTable ? C.StoredKeyNewTable : C.StoredKeyModel) + ":");
    for (const std::string& K : C.KeyColumns) Key.back() += " " + K;
  }
  EXPECT_EQ(Constraints(Table, "P"), Key) << Statement;
  if (*C.Parent) {
    EXPECT_EQ(Constraints(Table, "R"),
              std::vector<std::string>{std::string(NewTable ? C.StoredForeignKeyNewTable : C.StoredForeignKeyModel) +
                                       ": " + C.Columns[0].Name})
        << Statement;
    EXPECT_EQ(Standin::Rows(*Conn, "select r_constraint_name from all_constraints where table_name = '" +
                                       H.EscapeString(Table) + "' and constraint_type = 'R'"),
              (std::vector<std::vector<std::string>>{{Parent + "_PK"}}))
        << Statement;
    // The foreign key holds: a row of no parent is refused, one of a parent is taken.
    const std::string Child = H.QuoteName(C.Columns[0].Name);
    EXPECT_ANY_THROW(Conn->ExecSQL("insert into " + H.QuoteName(Table) + " (" + Child + ", " +
                                   H.QuoteName(C.Columns[1].Name) + ") values (987654, 1)"));
    Conn->ExecSQL("insert into " + H.QuoteName(Parent) + " (\"PARENT_ID\") values (7)");
    Conn->ExecSQL("insert into " + H.QuoteName(Table) + " (" + Child + ", " + H.QuoteName(C.Columns[1].Name) +
                  ") values (7, 1)");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TableDdlStandin, ::testing::Combine(::testing::ValuesIn(TableDdlCases()),
                                                                    ::testing::ValuesIn(Layouts())),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Title) + "_" + std::get<1>(Info.param).Title;
                         });

// New Table: the key stays a constraint when a column's default speaks of a "primary key", and
// repeated column names one short of the limit are made unique within it.
TEST(NewTableStandin, KeyAndNamesHoldWhateverTheColumnsSay) {
  STANDIN_REQUIRED();
  RegisterOracleDestClasses();
  const std::unique_ptr<TConnection> Conn = Standin::OpenConnection();
  TOracleDBDictionary Dict;
  Dict.SetConnection(Conn.get());
  TUniSqlExecutor Executor;
  Executor.SetConnection(Conn.get());
  const std::string Table = Standin::Unique("DDL_NEW_TABLE");
  Standin::TryExec(*Conn, "drop table \"" + Table + "\"");

  TTableInfo Info;
  Info.TableName = Table;
  Info.Fields.Add("ID");
  Info.FieldTypes.Add("ID=number(10)");
  Info.PrimaryKeys.Add("ID=-1");
  Info.Fields.Add("NOTE");
  Info.FieldTypes.Add("NOTE=varchar2(40)");
  Info.DefaultValues.Add("NOTE=no primary key here");
  const std::string Long(29, 'L');  // one short of the creator's limit of 30
  for (int I = 0; I < 11; ++I) Info.Fields.Add(Long);
  Info.FieldTypes.Add(Long + "=number");

  TOracleTableCreator Creator;
  ASSERT_EQ(Creator.MaxNameLength(), 30);
  Creator.SetExecutor(&Executor);
  Creator.SetTableInfo(&Info);
  ASSERT_TRUE(Creator.Execute()) << Creator.GetAllSql();
  const std::unique_ptr<TTableInfo> Read = Dict.GetTableInfo("", Table);
  Standin::TryExec(*Conn, "drop table \"" + Table + "\"");
  EXPECT_EQ(Read->PrimaryKeys.Items(), std::vector<std::string>{"ID=-1"}) << Creator.GetAllSql();
  EXPECT_EQ(Read->Fields.Items(), Creator.FieldNames().Items());
  std::set<std::string> Distinct;
  for (const std::string& Name : Read->Fields.Items()) {
    EXPECT_LE(Name.size(), 30u) << Name;
    Distinct.insert(Name);
  }
  EXPECT_EQ(Distinct.size(), 13u) << Creator.GetAllSql();
}

}  // namespace
