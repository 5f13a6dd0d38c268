#include "tablecreate/OracleTableCreator.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <memory>
#include <vector>

#include "dest/oracle/SqlExecutor.h"
#include "platform/AppSettings.h"
#include "support/TestSupport.h"

namespace {

// config.ini is read from a folder of the test's own, never from the user's.
class TPrivateSettingsEnv : public ::testing::Environment {
public:
  void SetUp() override {
    FDir = std::make_unique<TestSupport::TTempDir>();
    setenv("XDG_DATA_HOME", FDir->Path().c_str(), 1);
    TAppSettings::Reset();
  }
  void TearDown() override { FDir.reset(); }

private:
  std::unique_ptr<TestSupport::TTempDir> FDir;
};
[[maybe_unused]] auto* const PrivateSettings = ::testing::AddGlobalTestEnvironment(new TPrivateSettingsEnv);

struct TColumn {
  const char* Name;
  const char* Type;
  bool Key = false;
  const char* Default = "";
  bool NotNull = false;
};

struct TIndex {
  const char* Name;
  const char* Columns;
  bool Unique = false;
};

TTableInfo MakeInfo(const char* Schema, const char* Table, std::vector<TColumn> Columns,
                    std::vector<TIndex> Indexes = {}) {
  TTableInfo Info;
  Info.Schema = Schema;
  Info.TableName = Table;
  for (const auto& C : Columns) {
    Info.Fields.Add(C.Name);
    Info.FieldTypes.Add(std::string(C.Name) + "=" + C.Type);
    if (C.Key) Info.PrimaryKeys.Add(std::string(C.Name) + "=-1");
    if (C.NotNull) Info.NotNulls.Add(std::string(C.Name) + "=-1");
    if (*C.Default) Info.DefaultValues.Add(std::string(C.Name) + "=" + C.Default);
  }
  for (const auto& I : Indexes) {
    Info.IndexFields.Add(std::string(I.Name) + "=" + I.Columns);
    Info.Uniques.Add(std::string(I.Name) + "=" + (I.Unique ? "UNIQUE" : "NON_UNIQUE"));
  }
  return Info;
}

struct TDdlCase {
  const char* Title;
  TTableInfo Info;
  std::string CreateTable;
  std::vector<std::string> Indexes;
};

void PrintTo(const TDdlCase& C, std::ostream* Os) { *Os << C.Title; }

class OracleCreateTableSql : public ::testing::TestWithParam<TDdlCase> {};

TEST_P(OracleCreateTableSql, WritesStatements) {
  TAppSettings::SetDefaultFieldType("");
  TOracleTableCreator Creator;
  TTableInfo Info = GetParam().Info;
  Creator.SetTableInfo(&Info);
  Creator.BuildSql();
  EXPECT_EQ(Creator.Sql(), GetParam().CreateTable);
  EXPECT_EQ(Creator.IndexSqls().Items(), GetParam().Indexes);
}

std::vector<TDdlCase> DdlCases() {
  return {
      {"KeyAndText", MakeInfo("", "DEMO", {{"ID", "number", true}, {"NAME", "nvarchar2(255)"}}),
       "create table \"DEMO\" (\r\n\"ID\" number not null ,\r\n\"NAME\" nvarchar2(255),\r\n"
       "CONSTRAINT pk_DEMO PRIMARY KEY(\"ID\")\r\n)",
       {}},
      {"NoKeyNoTrailingComma", MakeInfo("SCOTT", "T1", {{"A", "date", false, "anything"}, {"B", "varchar2(10)"}}),
       "create table \"SCOTT\".\"T1\" (\r\n\"A\" date DEFAULT sysdate ,\r\n\"B\" varchar2(10)\r\n)",
       {}},
      {"CompositeKey", MakeInfo("", "OL", {{"ORD", "number", true}, {"LINE", "number", true}, {"QTY", "number"}}),
       "create table \"OL\" (\r\n\"ORD\" number not null ,\r\n\"LINE\" number not null ,\r\n\"QTY\" number,\r\n"
       "CONSTRAINT pk_OL PRIMARY KEY(\"ORD\",\"LINE\")\r\n)",
       {}},
      {"EmptyTypeTakesDefault", MakeInfo("", "T2", {{"X", ""}}), "create table \"T2\" (\r\n\"X\" nvarchar2(255)\r\n)",
       {}},
      {"UserNotNullKept", MakeInfo("", "T3", {{"X", "number", false, "", true}}),
       "create table \"T3\" (\r\n\"X\" number not null \r\n)",
       {}},
      {"Defaults",
       MakeInfo("", "T4",
                {{"TS", "timestamp(6)", false, "x"},
                 {"B1", "number(1)", false, "TRUE"},
                 {"B0", "number(1)", false, "false"},
                 {"B5", "number(1)", false, "5"},
                 {"BX", "number(1)", false, "1 or 1=1"},
                 {"S", "varchar2(20)", false, "it's"}}),
       "create table \"T4\" (\r\n\"TS\" timestamp(6) DEFAULT CURRENT_TIMESTAMP ,\r\n"
       "\"B1\" number(1) DEFAULT 1 ,\r\n\"B0\" number(1) DEFAULT 0 ,\r\n\"B5\" number(1) DEFAULT 5 ,\r\n"
       "\"BX\" number(1) DEFAULT '1 or 1=1' ,\r\n\"S\" varchar2(20) DEFAULT 'it''s' \r\n)",
       {}},
      {"Indexes",
       MakeInfo("S", "ITEMS", {{"ID", "number", true}, {"CODE", "varchar2(10)"}, {"NAME", "varchar2(50)"}},
                {{"ix_code", "CODE", true},
                 {"ix_key", "ID,NAME"},
                 {"ix_both", "code, name"},
                 {"ix_name_ITEMS", "NAME"}}),
       "create table \"S\".\"ITEMS\" (\r\n\"ID\" number not null ,\r\n\"CODE\" varchar2(10) not null ,\r\n"
       "\"NAME\" varchar2(50),\r\nCONSTRAINT pk_ITEMS PRIMARY KEY(\"ID\")\r\n)",
       {"create unique index ix_code_ITEMS on \"S\".\"ITEMS\" (\"CODE\")",
        "create index ix_both_ITEMS on \"S\".\"ITEMS\" (\"CODE\",\"NAME\")",
        "create index ix_name_ITEMS on \"S\".\"ITEMS\" (\"NAME\")"}},
      {"ClashingIndexNames",
       MakeInfo("", "T", {{"A", "number"}, {"B", "number"}}, {{"ix a", "A"}, {"ixa", "B"}}),
       "create table \"T\" (\r\n\"A\" number,\r\n\"B\" number\r\n)",
       {"create index ixa_T on \"T\" (\"A\")", "create index ix_1 on \"T\" (\"B\")"}},
      {"DuplicateAndLongColumnNames",
       MakeInfo("", "T", {{"A", "number"}, {"A", "number"}, {"A", "number"},
                          {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "number"}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ123456", "number"}}),
       "create table \"T\" (\r\n\"A\" number,\r\n\"A_2\" number,\r\n\"A_3\" number,\r\n"
       "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234\" number,\r\n\"ABCDEFGHIJKLMNOPQRSTUVWXYZ12_2\" number\r\n)",
       {}},
      {"CommaInTableName", MakeInfo("", "A,B", {{"X", "number"}}),
       "create table \"A,B\" (\r\n\"X\" number\r\n)",
       {}},
      // Quotes in names never end an identifier: names are quoted with inner quotes doubled, and a
      // constraint or index name that is no plain identifier is quoted as well.
      {"QuoteInNames",
       MakeInfo("SC\"OTT", "A\"B", {{"I\"D", "number", true}, {"N", "number"}}, {{"ix", "N"}}),
       "create table \"SC\"\"OTT\".\"A\"\"B\" (\r\n\"I\"\"D\" number not null ,\r\n\"N\" number,\r\n"
       "CONSTRAINT \"pk_A\"\"B\" PRIMARY KEY(\"I\"\"D\")\r\n)",
       {"create index \"ix_A\"\"B\" on \"SC\"\"OTT\".\"A\"\"B\" (\"N\")"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Ddl, OracleCreateTableSql, ::testing::ValuesIn(DdlCases()),
                         [](const auto& Info) { return std::string(Info.param.Title); });

TEST(OracleTableCreator, AllSqlIsTableThenIndexLines) {
  TOracleTableCreator Creator;
  TTableInfo Info = MakeInfo("", "T", {{"A", "number"}}, {{"ix", "A"}});
  Creator.SetTableInfo(&Info);
  Creator.BuildSql();
  EXPECT_EQ(Creator.GetAllSql(),
            "create table \"T\" (\r\n\"A\" number\r\n)\r\ncreate index ix_T on \"T\" (\"A\")\r\n");
}

struct TNameCase {
  const char* Given;
  const char* Table;
  const char* Field;
};

void PrintTo(const TNameCase& C, std::ostream* Os) { *Os << C.Given; }

class OracleNormalizeName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(OracleNormalizeName, Normalises) {
  TOracleTableCreator Creator;
  EXPECT_EQ(Creator.NormalizeTableName(GetParam().Given), GetParam().Table);
  EXPECT_EQ(Creator.NormalizeFieldName(GetParam().Given), GetParam().Field);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OracleNormalizeName,
    ::testing::Values(TNameCase{"Unit Price ($)", "UNIT_PRICE_", "UNIT_PRICE_"},
                      TNameCase{"  [order]  ", "ORDER", "ORDER"},
                      TNameCase{"Orders.Order.Id", "ORDERS_ORDER_ID", "ORDER_ID"},
                      TNameCase{"ns-Item.Item.Code", "NS_ITEM_ITEM_CODE", "NS_ITEM_CODE"},
                      TNameCase{"a<br/>b<br>c", "A_B_C", "A_B_C"},
                      TNameCase{"x|y/z,w;v:u+t\tq", "X_Y_Z_W_V_U_T_Q", "X_Y_Z_W_V_U_T_Q"},
                      TNameCase{"价格（元）", "价格_元_", "价格_元_"},
                      TNameCase{"a\"b'c#d", "ABCD", "ABCD"},
                      TNameCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD",
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"}));

TEST(OracleTableCreator, ValidationMessages) {
  TOracleTableCreator Creator;
  std::string Forty(40, 'a');
  EXPECT_EQ(Creator.ValidateTableName(Forty), "Table Name length can not > 30.");
  EXPECT_EQ(Creator.ValidateFieldName(Forty), "Field Name length can not > 30.");
  EXPECT_EQ(Creator.ValidateIndexName(Forty), "Index Name length can not > 30.");
  EXPECT_EQ(Creator.ValidateTableName("a(b#c"), "Table Name can not contain char \" ( #  \".");
  EXPECT_EQ(Creator.ValidateFieldName("a b.c"), "Field Name can not contain char \"   .  \".");
  EXPECT_EQ(Creator.ValidateIndexName("ix-1"), "Index Name can not contain char \" -  \".");
  EXPECT_EQ(Creator.ValidateTableName("ORDERS_2020"), "");
  EXPECT_EQ(Creator.ValidateTableName(std::string(30, 'x')), "");
}

TEST(OracleTableCreator, OffersOracleTypes) {
  TAppSettings::SetDefaultFieldType("");
  TOracleTableCreator Creator;
  EXPECT_EQ(Creator.FieldTypes().Count(), 16);
  EXPECT_GE(Creator.FieldTypes().IndexOf("timestamp with time zone"), 0);
  EXPECT_EQ(Creator.DefaultType(), "nvarchar2(255)");
  EXPECT_EQ(Creator.TypeModes().Items(), (std::vector<std::string>{"nvarchar2(255)", "clob"}));
  EXPECT_TRUE(Creator.IsLobType("CLOB"));
  EXPECT_TRUE(Creator.IsLobType("long raw"));
  EXPECT_FALSE(Creator.IsLobType("varchar2(10)"));
  EXPECT_EQ(Creator.MaxNameLength(), 30);
  EXPECT_FALSE(Creator.SupportsAutoIncrement());
  EXPECT_TRUE(Creator.SupportsIndexes());
}

TEST(OracleTableCreator, ConfiguredDefaultTypeReplacesDefault) {
  TAppSettings::SetDefaultFieldType("varchar2(4000)");
  TOracleTableCreator Creator;
  TAppSettings::SetDefaultFieldType("");
  EXPECT_EQ(Creator.DefaultType(), "varchar2(4000)");
  EXPECT_EQ(Creator.TypeModes().Strings(0), "nvarchar2(255)");
}

// Records the statements it is given; answers as told.
class TRecordingExecutor : public TSqlExecutor {
public:
  bool Execute(const std::string& Script) override {
    Statements.push_back(Script);
    return Statements.size() > 1 || Succeed;
  }
  std::vector<std::string> Statements;
  bool Succeed = true;
};

TEST(OracleTableCreator, ExecuteRunsIndexesOnlyAfterTheTable) {
  TTableInfo Info = MakeInfo("", "T", {{"A", "number"}}, {{"ix", "A"}});
  TRecordingExecutor Ok;
  TOracleTableCreator Creator;
  Creator.SetTableInfo(&Info);
  Creator.SetExecutor(&Ok);
  EXPECT_TRUE(Creator.Execute());
  EXPECT_EQ(Ok.Statements.size(), 2u);

  TRecordingExecutor Failing;
  Failing.Succeed = false;
  Creator.SetExecutor(&Failing);
  EXPECT_FALSE(Creator.Execute());
  EXPECT_EQ(Failing.Statements.size(), 1u);
}

}  // namespace
