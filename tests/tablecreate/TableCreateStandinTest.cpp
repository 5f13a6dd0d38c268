// Tables created through the table creator and the create-table commands on the Oracle stand-in,
// read back through the data dictionary.
#include <gtest/gtest.h>

#include <memory>

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/OracleDBDictionary.h"
#include "dest/oracle/SqlExecutor.h"
#include "tablecreate/CreateTableCommand.h"
#include "tablecreate/OracleTableCreator.h"
#include "tablecreate/TableCreateClasses.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "dest/oracle/OracleDestClasses.h"
#include "support/ScriptedCreateTableDlg.h"
#include "support/Standin.h"

namespace {

TEST(TableCreateHelper, ProposesOracleTypesFromFieldTypes) {
  RegisterOracleDestClasses();
  TStringList Source;
  for (const char* S : {"ID=ftInteger", "Name=ftString", "Note=ftMemo", "When=ftDateTime", "At=ftTimeStamp",
                        "Other=ftWideMemo"})
    Source.Add(S);
  TTableCreateHelper Helper;
  Helper.ProposeColumns(Source, "Oracle");
  EXPECT_EQ(Helper.FieldTypes.Items(),
            (std::vector<std::string>{"ID=number", "Name=varchar2(255)", "Note=clob", "When=date", "At=timestamp",
                                      "Other=varchar2(255)"}));
}

TEST(CreateTableCommand, ColumnsFromPlainNames) {
  TTableCreateHelper Helper;
  for (const char* N : {"", "A", "A", "", "B", "A"}) Helper.FieldNames.Add(N);
  EXPECT_EQ(TCreateTableCommand::ProposedColumns(Helper, "nvarchar2(255)").Items(),
            (std::vector<std::string>{"Field_0=nvarchar2(255)", "A=nvarchar2(255)", "A_2=nvarchar2(255)",
                                      "Field_3=nvarchar2(255)", "B=nvarchar2(255)", "A_3=nvarchar2(255)"}));
}

class TSource : public TCreateTableSource {
public:
  std::string GetSourceName() override { return "dict order.lines " + std::to_string(getpid()); }
  TStringList GetSourceColumns() override {
    TStringList L;
    for (const char* S : {"Orders.Order.Id=ftInteger", "Unit Price ($)=ftFloat", "Note=ftMemo", "When=ftDateTime"})
      L.Add(S);
    return L;
  }
};

TEST(CreateTableCommand, WithoutDialogRaises) {
  RegisterOracleDestClasses();
  RegisterTableCreateClasses();
  SetCreateTableDlgFactory(nullptr);
  TNewTableCreator Creator(nullptr, "Oracle", nullptr);
  EXPECT_THROW(Creator.Execute("S"), Exception);
}

class TableCreateStandin : public ::testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    RegisterTableCreateClasses();
    Conn = (RegisterOracleDestClasses(), Standin::OpenConnection());
    Dict.SetConnection(Conn.get());
    Executor.SetConnection(Conn.get());
    Created = Standin::Unique("DICT_CREATED");
    OrderLines = Standin::Unique("DICT_ORDER_LINES");
    NewEmpty = Standin::Unique("DICT_NEW_EMPTY");
    DropAll();
  }
  void TearDown() override {
    SetCreateTableDlgFactory(nullptr);
    if (Conn) DropAll();
  }
  void DropAll() {
    for (const std::string& T : {Created, OrderLines, NewEmpty}) Standin::TryExec(*Conn, "drop table \"" + T + "\"");
  }

  std::unique_ptr<TConnection> Conn;
  TOracleDBDictionary Dict;
  TUniSqlExecutor Executor;
  std::string Created, OrderLines, NewEmpty;
};

TEST_F(TableCreateStandin, CreatedTableReadsBackThroughTheDictionary) {
  TTableInfo Info;
  Info.Schema = "TAVROLIN";
  Info.TableName = Created;
  struct TCol {
    const char *Name, *Type, *Default;
  };
  for (const TCol& C : {TCol{"ID", "number(10)", ""}, TCol{"AMOUNT", "number(10,2)", ""},
                        TCol{"NAME", "varchar2(40)", "n/a"}, TCol{"LABEL", "nvarchar2(20)", "it's"},
                        TCol{"CREATED", "date", "x"}, TCol{"STAMP", "timestamp", "x"}, TCol{"NOTE", "clob", ""},
                        TCol{"DATA", "blob", ""}, TCol{"FLAG", "number(1)", "true"}}) {
    Info.Fields.Add(C.Name);
    Info.FieldTypes.Add(std::string(C.Name) + "=" + C.Type);
    if (*C.Default) Info.DefaultValues.Add(std::string(C.Name) + "=" + C.Default);
  }
  Info.PrimaryKeys.Add("ID=-1");
  Info.IndexFields.Add("ix_name=NAME");
  Info.Uniques.Add("ix_name=UNIQUE");
  Info.IndexFields.Add("ix_amt=AMOUNT,LABEL");

  TOracleTableCreator Creator;
  Creator.SetExecutor(&Executor);
  Creator.SetTableInfo(&Info);
  ASSERT_TRUE(Creator.Execute()) << Creator.GetAllSql();

  std::unique_ptr<TTableInfo> Read = Dict.GetTableInfo("TAVROLIN", Created);
  EXPECT_EQ(Read->Fields.Items(), (std::vector<std::string>{"ID", "AMOUNT", "NAME", "LABEL", "CREATED", "STAMP",
                                                             "NOTE", "DATA", "FLAG"}));
  EXPECT_EQ(Read->FieldTypes.Values("ID"), "number(10,0)");
  EXPECT_EQ(Read->FieldTypes.Values("AMOUNT"), "number(10,2)");
  EXPECT_EQ(Read->FieldTypes.Values("NAME"), "varchar2(40)");
  EXPECT_EQ(Read->FieldTypes.Values("LABEL"), "nvarchar2(20)");
  EXPECT_EQ(Read->FieldTypes.Values("CREATED"), "date");
  EXPECT_EQ(Read->FieldTypes.Values("STAMP"), "timestamp(6)");
  EXPECT_EQ(Read->FieldTypes.Values("NOTE"), "clob");
  EXPECT_EQ(Read->FieldTypes.Values("DATA"), "blob");
  EXPECT_EQ(Read->PrimaryKeys.Items(), (std::vector<std::string>{"ID=-1"}));
  EXPECT_EQ(Read->NotNulls.Values("ID"), "-1");
  EXPECT_EQ(Read->NotNulls.Values("NAME"), "-1");  // single-column unique index
  EXPECT_EQ(Read->NotNulls.Values("AMOUNT"), "0");
  EXPECT_EQ(Read->IndexFields.Values("IX_NAME_" + Created), "NAME");
  EXPECT_EQ(Read->Uniques.Values("IX_NAME_" + Created), "UNIQUE");
  EXPECT_EQ(Read->IndexFields.Values("IX_AMT_" + Created), "AMOUNT,LABEL");
  EXPECT_EQ(Read->DefaultValues.Values("LABEL"), "'it''s'");
  EXPECT_EQ(TextUtil::LowerCase(Read->DefaultValues.Values("CREATED")), "sysdate");

  // The defaults work: a row with only its key takes them.
  Conn->ExecSQL("insert into \"" + Created + "\" (\"ID\", \"NAME\") values (1, 'x')");
  TQuery Q(Conn.get());
  Q.SetSQL("select \"LABEL\", \"FLAG\", \"CREATED\" from \"" + Created + "\"");
  Q.Open();
  EXPECT_EQ(Q.FieldByName("LABEL").AsString(), "it's");
  EXPECT_EQ(Q.FieldByName("FLAG").AsInteger(), 1);
  EXPECT_FALSE(Q.FieldByName("CREATED").IsNull());
}

TEST_F(TableCreateStandin, FailedCreateRaisesServerMessageAndRunsNoIndex) {
  TTableInfo Info;
  Info.TableName = Created;
  Info.Fields.Add("A");
  Info.FieldTypes.Add("A=no_such_type");
  Info.IndexFields.Add("ix=A");
  TOracleTableCreator Creator;
  Creator.SetExecutor(&Executor);
  Creator.SetTableInfo(&Info);
  EXPECT_ANY_THROW(Creator.Execute());
  EXPECT_EQ(Dict.GetTableInfo("", Created)->Fields.Count(), 0);
}

// An index statement that fails after the table was created: the table goes again, the error
// carries the server's reason, and the same description with the fault removed creates the table.
struct TFailingIndexCase {
  const char* Name;
  const char* GoodIndex;     // "name=columns" run before the failing one, or empty
  const char* FailingIndex;  // "name=columns"
  bool Unique;
  bool NameTakenByOtherTable;  // the failing index's final name already belongs to another table's index
  const char* Reason;          // part of the server's message (compared without regard to case)
};

class FailingIndex : public TableCreateStandin, public ::testing::WithParamInterface<TFailingIndexCase> {};

TEST_P(FailingIndex, DropsTheNewTableAndReportsTheReason) {
  const TFailingIndexCase& C = GetParam();
  TTableInfo Info;
  Info.Schema = "TAVROLIN";
  Info.TableName = Created;
  for (const char* Col : {"ID", "NAME"}) {
    Info.Fields.Add(Col);
    Info.FieldTypes.Add(std::string(Col) + "=varchar2(40)");
  }
  if (*C.GoodIndex) Info.IndexFields.Add(C.GoodIndex);
  Info.IndexFields.Add(C.FailingIndex);
  const std::string FailingName = Info.IndexFields.Names(Info.IndexFields.Count() - 1);
  if (C.Unique) Info.Uniques.Add(FailingName + "=UNIQUE");

  TOracleTableCreator Creator;
  Creator.SetExecutor(&Executor);
  Creator.SetTableInfo(&Info);
  std::string Reason = C.Reason;
  if (C.NameTakenByOtherTable) {
    Creator.BuildSql();
    const std::vector<std::string> Words = TextUtil::Split(Creator.IndexSqls().Items().back(), " ");
    ASSERT_GE(Words.size(), 3u);
    const std::string Taken = Words[2];
    Conn->ExecSQL("create table \"" + NewEmpty + "\" (\"A\" NUMBER)");
    Conn->ExecSQL("create index " + Taken + " on \"" + NewEmpty + "\" (\"A\")");
    Reason = Taken;
  }

  try {
    Creator.Execute();
    FAIL() << "the index must fail: " << Creator.GetAllSql();
  } catch (const Exception& E) {
    const std::string Message = TextUtil::LowerCase(E.Message());
    EXPECT_NE(Message.find(TextUtil::LowerCase(Reason)), std::string::npos) << E.Message();
    EXPECT_NE(Message.find("was dropped again"), std::string::npos) << E.Message();
  }
  EXPECT_LT(Dict.GetTables("TAVROLIN").IndexOf(Created), 0);
  EXPECT_EQ(Dict.GetTableInfo("TAVROLIN", Created)->Fields.Count(), 0);

  // Pressing OK again after the fault is put right creates the table under the same name.
  if (C.NameTakenByOtherTable) Conn->ExecSQL("drop table \"" + NewEmpty + "\"");
  else Info.IndexFields.Delete(Info.IndexFields.Count() - 1);
  ASSERT_TRUE(Creator.Execute()) << Creator.GetAllSql();
  EXPECT_EQ(Dict.GetTableInfo("TAVROLIN", Created)->Fields.Items(), (std::vector<std::string>{"ID", "NAME"}));
}

INSTANTIATE_TEST_SUITE_P(
    TableCreateStandin, FailingIndex,
    ::testing::Values(TFailingIndexCase{"UniqueOverMissingColumn", "", "ix_miss=NO_SUCH", true, false, "NO_SUCH"},
                      TFailingIndexCase{"SecondOfTwoOverMissingColumn", "ix_name=NAME", "ix_miss=ID,NO_SUCH", false,
                                        false, "NO_SUCH"},
                      TFailingIndexCase{"NameTakenByAnotherTable", "", "ix_taken=NAME", false, true, ""}),
    [](const ::testing::TestParamInfo<TFailingIndexCase>& I) { return std::string(I.param.Name); });

// Runs statements through the real executor, but refuses to drop tables.
class TNoDropExecutor : public TSqlExecutor {
public:
  explicit TNoDropExecutor(TSqlExecutor& Inner) : FInner(Inner) {}
  bool Execute(const std::string& Script) override {
    if (TextUtil::LowerCase(Script).rfind("drop table", 0) == 0) throw Exception("ORA-01031: insufficient privileges");
    return FInner.Execute(Script);
  }

private:
  TSqlExecutor& FInner;
};

TEST_F(TableCreateStandin, FailedDropAfterFailedIndexReportsBothErrors) {
  TTableInfo Info;
  Info.TableName = Created;
  Info.Fields.Add("A");
  Info.FieldTypes.Add("A=number");
  Info.IndexFields.Add("ix_miss=NO_SUCH");
  TNoDropExecutor NoDrop(Executor);
  TOracleTableCreator Creator;
  Creator.SetExecutor(&NoDrop);
  Creator.SetTableInfo(&Info);
  try {
    Creator.Execute();
    FAIL() << "the index must fail";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("NO_SUCH"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("could not be dropped again: ORA-01031: insufficient privileges"), std::string::npos)
        << E.Message();
  }
  EXPECT_GE(Dict.GetTables("TAVROLIN").IndexOf(Created), 0);  // left for TearDown, as the error says
}

TEST_F(TableCreateStandin, ExecutorStopsAtTheFailingStatementWithTheServersMessage) {
  const std::string T = "\"" + Created + "\"";
  std::string Script = "create table " + T + " (\"A\" NUMBER);\ninsert into " + T +
                       " (\"A\") values (1);\ninsert into " + T + " (\"NO_SUCH\") values (2);\ninsert into " + T +
                       " (\"A\") values (3);\n";
  try {
    Executor.Execute(Script);
    FAIL() << "the third statement must fail";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("NO_SUCH"), std::string::npos) << E.what();
  }
  TQuery Q(Conn.get());
  Q.SetSQL("select count(*) from " + T);
  Q.Open();
  EXPECT_EQ(Q.Fields(0).AsInteger(), 1);  // the statement after the failure never ran

  EXPECT_TRUE(Executor.Execute("drop table " + T));
  EXPECT_TRUE(Conn->Connected());  // reconnected after the successful run
  EXPECT_LT(Dict.GetTables("TAVROLIN").IndexOf(Created), 0);
}

TEST_F(TableCreateStandin, DestTableCreatorProposesSourceAndCreates) {
  TScriptedCreateTableDlg::TSeen Seen;
  Seen.NameForEmpty = NewEmpty;
  SetCreateTableDlgFactory([&Seen] { return std::make_unique<TScriptedCreateTableDlg>(Seen); });
  TSource Source;
  TDestTableCreator Command(&Dict, "Oracle", &Executor);
  Command.SetSource(&Source);
  ASSERT_TRUE(Command.Execute("TAVROLIN"));
  EXPECT_TRUE(Seen.SchemasFilled);
  EXPECT_EQ(Seen.Schema, "TAVROLIN");
  EXPECT_EQ(Seen.TableName, OrderLines);
  EXPECT_EQ(Seen.Columns.Items(), (std::vector<std::string>{"Orders.Order.Id=number", "Unit Price ($)=number",
                                                             "Note=clob", "When=date"}));
  EXPECT_EQ(Command.GetCreatedTableName(), OrderLines);
  std::unique_ptr<TTableInfo> Read = Dict.GetTableInfo("TAVROLIN", OrderLines);
  EXPECT_EQ(Read->Fields.Items(), (std::vector<std::string>{"ORDER_ID", "UNIT_PRICE_", "NOTE", "WHEN"}));
  EXPECT_EQ(Read->PrimaryKeys.Values("ORDER_ID"), "-1");
  EXPECT_GE(Dict.GetTables("TAVROLIN").IndexOf(OrderLines), 0);
}

// Names longer than the old 30 characters are proposed, accepted and created up to the server's
// own limit (the stand-in's 63; 128 on Oracle 12.2 and later).
TEST_F(TableCreateStandin, NamesReachTheServersLimit) {
  EXPECT_EQ(Dict.MaxIdentifierLength(), 63);
  const std::string Long = NewEmpty + "_WITH_A_NAME_BEYOND_THIRTY";
  const std::string Column = "a_column_name_that_is_longer_than_thirty_characters";
  TScriptedCreateTableDlg::TSeen Seen;
  Seen.TypedName = Long;
  SetCreateTableDlgFactory([&Seen] { return std::make_unique<TScriptedCreateTableDlg>(Seen); });
  class TLongSource : public TCreateTableSource {
  public:
    explicit TLongSource(std::string Column) : FColumn(std::move(Column)) {}
    std::string GetSourceName() override { return "x"; }
    TStringList GetSourceColumns() override {
      TStringList L;
      L.Add(FColumn + "=ftInteger");
      return L;
    }

  private:
    std::string FColumn;
  } Source(Column);
  TDestTableCreator Command(&Dict, "Oracle", &Executor);
  Command.SetSource(&Source);
  EXPECT_EQ(Command.TableCreator()->MaxNameLength(), 63);
  EXPECT_EQ(Command.TableCreator()->ValidateTableName(Long), "");
  EXPECT_EQ(Command.TableCreator()->ValidateFieldName(std::string(64, 'A')), "Field Name length can not > 63.");
  ASSERT_TRUE(Command.Execute("TAVROLIN"));
  EXPECT_EQ(Dict.GetFieldNames("TAVROLIN", Long).Items(), (std::vector<std::string>{TextUtil::UpperCase(Column)}));
  Standin::TryExec(*Conn, "drop table \"" + Long + "\"");
}

// The limit an Oracle server takes, from its version text.
TEST(OracleMaxIdentifierLength, FromTheServerVersion) {
  EXPECT_EQ(OracleMaxIdentifierLength("Oracle Database 11g Enterprise Edition Release 11.2.0.4.0 - 64bit Production"), 30);
  EXPECT_EQ(OracleMaxIdentifierLength("Oracle Database 12c Enterprise Edition Release 12.1.0.2.0 - 64bit Production"), 30);
  EXPECT_EQ(OracleMaxIdentifierLength("Oracle Database 12c Enterprise Edition Release 12.2.0.1.0 - 64bit Production"), 128);
  EXPECT_EQ(OracleMaxIdentifierLength("Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production"), 128);
  EXPECT_EQ(OracleMaxIdentifierLength("23.4.0.24.5"), 128);
  EXPECT_EQ(OracleMaxIdentifierLength("unknown"), 30);
}

TEST_F(TableCreateStandin, NewTableCreatorStartsEmpty) {
  TScriptedCreateTableDlg::TSeen Seen;
  Seen.NameForEmpty = NewEmpty;
  SetCreateTableDlgFactory([&Seen] { return std::make_unique<TScriptedCreateTableDlg>(Seen); });
  TNewTableCreator Command(&Dict, "Oracle", &Executor);
  ASSERT_TRUE(Command.Execute("TAVROLIN"));
  EXPECT_EQ(Seen.Columns.Items(), (std::vector<std::string>{"ID=number"}));  // added by the "user"
  EXPECT_EQ(Command.GetCreatedTableName(), NewEmpty);
  EXPECT_EQ(Dict.GetDBFieldTypes("TAVROLIN", NewEmpty).Items(), (std::vector<std::string>{"ID=NUMBER"}));
}

}  // namespace
