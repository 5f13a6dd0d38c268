// The data-access layer against the real Oracle stand-in server: the statements the program
// writes, exactly as it writes them, catalog queries, errors with the server's message, array DML
// and statement-level rollback in transactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/DBError.h"
#include "db/Metadata.h"
#include "db/Script.h"
#include "support/SilentListener.h"
#include "support/Standin.h"
#include "text/TextUtil.h"

using namespace Standin;

namespace {

const std::string CRLF = "\r\n";

// Reads every row from the query's current position to its end, each field through AsString, and
// leaves the query at Eof; the expected tables below write a null field as an empty string.
std::vector<std::vector<std::string>> Rows(TQuery& Q) {
  std::vector<std::vector<std::string>> Out;
  for (; !Q.Eof(); Q.Next()) {
    std::vector<std::string> Row;
    for (int I = 0; I < Q.FieldCount(); ++I) Row.push_back(Q.Fields(I).AsString());
    Out.push_back(std::move(Row));
  }
  return Out;
}

// Opens a fresh query on C for one statement and returns all its rows; the query lives only for
// this call.
std::vector<std::vector<std::string>> Select(TConnection& C, const std::string& Sql) {
  TQuery Q(&C);
  Q.SetSQL(Sql);
  Q.Open();
  return Rows(Q);
}

}  // namespace

class StandinTest : public ::testing::Test {
protected:
  // Each test gets its own open connection, and the schema is the logon user name, which Full and
  // the catalog filters below use.
  void SetUp() override {
    STANDIN_REQUIRED();
    C = Connect();
    Schema = C->Username();
  }
  // Quotes both parts so the names keep their case exactly; with Schema "S" and Table "T1" this
  // gives "S"."T1".
  std::string Full(const std::string& Table) const { return "\"" + Schema + "\".\"" + Table + "\""; }

  std::unique_ptr<TConnection> C;
  std::string Schema;
};

TEST_F(StandinTest, SysdateFromDualAndVersion) {
  TQuery Q(C.get());
  Q.SetSQL("select sysdate from dual");
  Q.Open();
  ASSERT_FALSE(Q.Eof());
  EXPECT_EQ("SYSDATE", Q.Fields(0).FieldName());
  EXPECT_EQ(TFieldType::ftDateTime, Q.Fields(0).DataType());
  EXPECT_GE(Q.Fields(0).AsSQLTimeStamp().Year, 2024);
  EXPECT_NE(std::string::npos, C->ServerVersion().find("PostgreSQL"));

  // Unquoted labels come back in upper case as Oracle folds them; quoted ones keep their case.
  Q.SetSQL("select 1 as one, 2 as \"two\", 3 as \"Three\", dummy from dual");
  Q.Open();
  EXPECT_EQ((std::vector<std::string>{"ONE", "two", "Three", "DUMMY"}), Q.FieldNames());
}

// A lower-case user name still logs on to the same schema; a wrong password fails with 1017 and
// leaves the object disconnected.
TEST_F(StandinTest, LogonFoldsUserNameAndRefusesWrongPassword) {
  TConnection Lower;
  Lower.SetProviderName("Oracle");
  Lower.SetServer(Env("STANDIN_DATABASE"));
  Lower.SetUsername(TextUtil::LowerCase(Env("STANDIN_USERNAME")));
  Lower.SetPassword(Env("STANDIN_PASSWORD"));
  Lower.Open();
  // CURRENT_SCHEMA from the lower-case logon must equal the fixture's Schema, so the name was
  // folded at logon.
  EXPECT_EQ(Schema, Select(Lower, "select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual")[0][0]);

  TConnection Wrong;
  Wrong.SetProviderName("Oracle");
  Wrong.SetServer(Env("STANDIN_DATABASE"));
  Wrong.SetUsername(Env("STANDIN_USERNAME"));
  Wrong.SetPassword("not-the-password");
  try {
    Wrong.Open();
    FAIL() << "a wrong password was accepted";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(1017, E.ErrorCode());
    EXPECT_NE(std::string::npos, E.Message().find("ORA-01017"));
  }
  EXPECT_FALSE(Wrong.Connected());
}

TEST_F(StandinTest, InsertWithDateConversionsUpdateByKeyAndRead) {
  TTable T(*C, "TAV_DB_INS",
                  "\"ID\" number(10) not null, \"NAME\" varchar2(50), \"D\" date, \"TS\" timestamp, "
                  "\"TSZ\" timestamp with time zone, \"AMOUNT\" number(10,2), CONSTRAINT pk_TAV_DB_INS PRIMARY KEY(\"ID\")");
  TQuery Ins(C.get());
  // The statement is written as the program writes it, with a CR LF inside and a trailing blank,
  // and converts the date texts on the server.
  Ins.SetSQL("insert into " + Full(T.Name()) + " (\"ID\",\"NAME\",\"D\",\"TS\",\"TSZ\",\"AMOUNT\") " + CRLF +
             "  values (:p_ID_0,:p_NAME_0,to_date(:p_D_0,'YYYY-MM-DD HH24:MI:SS'),"
             "to_timestamp(:p_TS_0,'YYYY-MM-DD HH24:MI:SS.FF'),"
             "to_timestamp_tz(:p_TSZ_0,'YYYY-MM-DD HH24:MI:SS TZH:TZM'),:p_AMOUNT_0) ");
  // Six distinct names are counted from the SQL text alone, before Prepare.
  ASSERT_EQ(6, Ins.Params().Count());
  Ins.Prepare();
  Ins.ParamByName("p_ID_0").SetAsInteger(1);
  Ins.ParamByName("p_NAME_0").SetAsString("Anna's");
  // A leap day, so the date conversion must accept 29 February.
  Ins.ParamByName("p_D_0").SetAsString("2024-02-29 13:14:15");
  // Nine fractional digits go in; the read below expects six back, so the server keeps
  // microseconds.
  Ins.ParamByName("p_TS_0").SetAsString("2024-02-29 13:14:15.123456789");
  // 13:14:15 at +02:00 is 11:14:15 in UTC, the hour the read below expects.
  Ins.ParamByName("p_TSZ_0").SetAsString("2024-02-29 13:14:15 +02:00");
  Ins.ParamByName("p_AMOUNT_0").SetAsFloat(12.5);
  Ins.Execute();
  EXPECT_EQ(1, Ins.RowsAffected());

  TQuery Upd(C.get());
  Upd.SetSQL("update " + Full(T.Name()) + " set \"NAME\"=:p_NAME_0,\"AMOUNT\"=:p_AMOUNT_0" + CRLF + "where \"ID\"=:p_ID_0 ");
  Upd.ParamByName("p_NAME_0").SetAsString("Bert");
  // 7 goes into number(10,2) and must read back as "7", not "7.00".
  Upd.ParamByName("p_AMOUNT_0").SetAsFloat(7);
  Upd.ParamByName("p_ID_0").SetAsInteger(1);
  Upd.Execute();
  EXPECT_EQ(1, Upd.RowsAffected());

  TQuery Q(C.get());
  Q.SetSQL("select * from " + Full(T.Name()));
  Q.Open();
  ASSERT_FALSE(Q.Eof());
  // The lower-case "name" must still find the NAME field.
  EXPECT_EQ("Bert", Q.FieldByName("name").AsString());
  EXPECT_EQ("2024-02-29 13:14:15", Q.FieldByName("D").AsString());
  EXPECT_EQ(TFieldType::ftDateTime, Q.FieldByName("D").DataType());
  EXPECT_EQ("2024-02-29 13:14:15.123456", Q.FieldByName("TS").AsString());
  EXPECT_EQ(TFieldType::ftTimeStamp, Q.FieldByName("TS").DataType());
  EXPECT_EQ(TFieldType::ftTimeStampOffset, Q.FieldByName("TSZ").DataType());
  const TSQLTimeStampOffset Tz = Q.FieldByName("TSZ").AsSQLTimeStampOffset();
  EXPECT_EQ(11, Tz.Hour);  // the server keeps time stamps with time zone in UTC
  EXPECT_EQ("7", Q.FieldByName("AMOUNT").AsString());
  EXPECT_EQ(TFieldType::ftLargeint, Q.FieldByName("ID").DataType());  // NUMBER(10) may exceed 32 bits
  // Precision and scale come from the declared number(10,2).
  EXPECT_EQ(10, Q.FieldByName("AMOUNT").Precision());
  EXPECT_EQ(2, Q.FieldByName("AMOUNT").Scale());
}

TEST_F(StandinTest, MergeUsingDualWithCrLfInsertsThenUpdates) {
  TTable T(*C, "TAV_DB_MERGE", "\"ID\" number not null, \"NAME\" nvarchar2(255), CONSTRAINT pk_TAV_DB_MERGE PRIMARY KEY(\"ID\")");
  TQuery M(C.get());
  M.SetSQL("MERGE INTO " + Full(T.Name()) + " USING dual ON (\"ID\"=:p_ID_0)" + CRLF +
           "WHEN MATCHED THEN UPDATE SET \"NAME\"=:p_NAME_0" + CRLF + "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\")" + CRLF +
           "VALUES (:p_ID_0,:p_NAME_0)");
  // The two-line parameter count must see the repeated :p_ID_0 once, so both places get the same
  // value.
  ASSERT_EQ(2, M.Params().Count());  // :p_ID_0 twice is one parameter
  // The first run finds no row with ID 5 and inserts it; the second matches it and updates, each
  // affecting one row.
  for (const char* Name : {"first", "second"}) {
    M.ParamByName("p_ID_0").SetAsInteger(5);
    M.ParamByName("p_NAME_0").SetAsWideString(Name);
    M.Execute();
    EXPECT_EQ(1, M.RowsAffected());
  }
  // Only one row may exist, holding the second name.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"5", "second"}}), Select(*C, "select \"ID\", \"NAME\" from " + Full(T.Name())));
}

TEST_F(StandinTest, TruncateAndDeleteEmptyTheTable) {
  TTable T(*C, "TAV_DB_TRUNC", "\"ID\" number");
  // Each round refills two rows and empties them one way; only delete's returned row count (2) is
  // checked.
  for (const std::string& Empty : {"truncate table " + Full(T.Name()), "delete from " + Full(T.Name())}) {
    C->ExecSQL("insert into " + Full(T.Name()) + " values (1)");
    C->ExecSQL("insert into " + Full(T.Name()) + " values (2)");
    const int64_t Rows = C->ExecSQL(Empty);
    EXPECT_EQ(0, T.Count()) << Empty;
    // rfind at position 0 is a starts-with test.
    if (Empty.rfind("delete", 0) == 0) {
      EXPECT_EQ(2, Rows);
    }
  }
}

TEST_F(StandinTest, CreateTableAndIndexAsWrittenAndReadTheCatalog) {
  const std::string Table = "TAV_DB_DDL";
  // This table is not a TTable, so a leftover one is dropped first (the error when there is none
  // is ignored) and it is dropped again at the end.
  try {
    C->ExecSQL("drop table " + Full(Table));
  } catch (const EDatabaseError&) {
  }
  C->ExecSQL("create table " + Full(Table) + " (" + CRLF + "\"ID\" number not null ," + CRLF + "\"N10\" number(10)," + CRLF +
             "\"AMOUNT\" number(10,2)," + CRLF + "\"NAME\" varchar2(50)," + CRLF + "\"TITLE\" nvarchar2(255)," + CRLF +
             "\"D\" date DEFAULT sysdate ," + CRLF + "\"TS\" timestamp," + CRLF + "\"NOTE\" clob," + CRLF + "\"DATA\" blob," + CRLF +
             "CONSTRAINT pk_TAV_DB_DDL PRIMARY KEY(\"ID\")" + CRLF + ")");
  C->ExecSQL("create index IX_NAME_TAV_DB_DDL on " + Full(Table) + " (\"NAME\")");
  C->ExecSQL("create unique index ux_title_TAV_DB_DDL on " + Full(Table) + " (\"TITLE\")");

  // The filter's spacing is kept as written; catalog names are compared in upper case.
  const std::string Where = "WHERE TABLE_NAME='" + Table + "'  and OWNER='" + Schema + "' ";
  // A plain timestamp column is listed as TIMESTAMP(6) in the catalog.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"ID", "NUMBER"},
                                                   {"N10", "NUMBER"},
                                                   {"AMOUNT", "NUMBER"},
                                                   {"NAME", "VARCHAR2"},
                                                   {"TITLE", "NVARCHAR2"},
                                                   {"D", "DATE"},
                                                   {"TS", "TIMESTAMP(6)"},
                                                   {"NOTE", "CLOB"},
                                                   {"DATA", "BLOB"}}),
            Select(*C, "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS " + Where + " order by COLUMN_ID"));

  TQuery Cols(C.get());
  Cols.SetSQL("SELECT COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, DATA_DEFAULT FROM ALL_TAB_COLUMNS " +
              Where + " order by COLUMN_ID");
  Cols.Open();
  EXPECT_EQ((std::vector<std::string>{"COLUMN_NAME", "DATA_TYPE", "CHAR_LENGTH", "DATA_PRECISION", "DATA_SCALE", "NULLABLE",
                                      "DATA_DEFAULT"}),
            Cols.FieldNames());
  // CHAR_LENGTH is 0 for non-character columns, an unconstrained NUMBER has empty precision and
  // scale, and D's default is given as the text "sysdate".
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"ID", "NUMBER", "0", "", "", "N", ""},
                                                   {"N10", "NUMBER", "0", "10", "0", "Y", ""},
                                                   {"AMOUNT", "NUMBER", "0", "10", "2", "Y", ""},
                                                   {"NAME", "VARCHAR2", "50", "", "", "Y", ""},
                                                   {"TITLE", "NVARCHAR2", "255", "", "", "Y", ""},
                                                   {"D", "DATE", "0", "", "", "Y", "sysdate"},
                                                   {"TS", "TIMESTAMP(6)", "0", "", "6", "Y", ""},
                                                   {"NOTE", "CLOB", "0", "", "", "Y", ""},
                                                   {"DATA", "BLOB", "0", "", "", "Y", ""}}),
            Rows(Cols));

  // Index names written unquoted in the DDL come back upper case, ordered by index name.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"NAME", "IX_NAME_TAV_DB_DDL", "NONUNIQUE"},
                                                   {"ID", "PK_TAV_DB_DDL", "UNIQUE"},
                                                   {"TITLE", "UX_TITLE_TAV_DB_DDL", "UNIQUE"}}),
            Select(*C, "SELECT c.column_name, i.index_name, i.uniqueness FROM user_ind_columns c, user_indexes i where "
                       "c.index_name=i.index_name and c.table_name=i.table_name and i.TABLE_NAME='" +
                           Table + "'  and i.TABLE_OWNER='" + Schema + "'  order by 2"));

  // Only the primary key's column is listed for constraint type 'P'.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"ID"}}),
            Select(*C, "SELECT cols.column_name FROM all_constraints cons, all_cons_columns cols WHERE cons.constraint_type = 'P' "
                       "AND cons.constraint_name = cols.constraint_name AND cons.table_name = cols.table_name AND cons.owner = "
                       "cols.owner AND cons.table_name='" +
                           Table + "' AND cons.owner='" + Schema + "' "));

  // The schema list must hold the test's schema and PUBLIC; no row may be exactly "sys".
  const auto Schemas = Select(*C, "select username from sys.all_users  union all  select 'PUBLIC' username from dual  order by 1");
  EXPECT_NE(Schemas.end(), std::find(Schemas.begin(), Schemas.end(), std::vector<std::string>{Schema}));
  EXPECT_NE(Schemas.end(), std::find(Schemas.begin(), Schemas.end(), std::vector<std::string>{"PUBLIC"}));
  for (const auto& Row : Schemas) EXPECT_NE("sys", Row[0]);

  TQuery Names(C.get());
  // A where clause that reaches no row must still describe all columns and their types.
  Names.SetSQL("select * from " + Full(Table) + " where 1=0");
  Names.Open();
  EXPECT_TRUE(Names.Eof());
  EXPECT_EQ((std::vector<std::string>{"ID", "N10", "AMOUNT", "NAME", "TITLE", "D", "TS", "NOTE", "DATA"}), Names.FieldNames());
  EXPECT_EQ(TFieldType::ftOraClob, Names.FieldByName("NOTE").DataType());
  EXPECT_EQ(TFieldType::ftOraBlob, Names.FieldByName("DATA").DataType());
  EXPECT_EQ(TFieldType::ftWideString, Names.FieldByName("TITLE").DataType());
  // A varchar2(50) field has size 50.
  EXPECT_EQ(50, Names.FieldByName("NAME").Size());

  EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}}), Select(*C, "select count(1) from " + Full(Table)));
  C->ExecSQL("drop table " + Full(Table));
  // After the drop the catalog lists no column of the table.
  EXPECT_TRUE(Select(*C, "SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS " + Where).empty());
}

// Sixty characters into varchar2(50): the error must carry 12899, begin with "ORA-12899: ", name
// the column type and leave the table empty.
TEST_F(StandinTest, ValueTooLargeFailsWithTheServersMessage) {
  TTable T(*C, "TAV_DB_LONG", "\"NAME\" varchar2(50)");
  TQuery Q(C.get());
  Q.SetSQL("insert into " + Full(T.Name()) + " (\"NAME\") values (:p_NAME_0)");
  Q.ParamByName("p_NAME_0").SetAsString(std::string(60, 'x'));
  try {
    Q.Execute();
    FAIL() << "60 characters went into varchar2(50)";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(12899, E.ErrorCode());
    EXPECT_EQ(0u, E.Message().find("ORA-12899: ")) << E.Message();
    EXPECT_NE(std::string::npos, E.Message().find("varchar2(50)")) << E.Message();
  }
  EXPECT_EQ(0, T.Count());
}

TEST_F(StandinTest, ServerErrorsCarryTheOracleCode) {
  struct TCase {
    std::string Sql;
    int Code;
  };
  TTable T(*C, "TAV_DB_ERR", "\"ID\" number(2) not null primary key");
  C->ExecSQL("insert into " + Full(T.Name()) + " values (1)");
  // The table holds ID 1 already: a second 1 breaks the key (1), null breaks not null (1400), and
  // 123 needs three digits where number(2) allows two (1438).
  const TCase Cases[] = {
      {"select * from \"TAV_DB_NO_SUCH_TABLE\"", 942},
      {"insert into " + Full(T.Name()) + " values (1)", 1},
      {"insert into " + Full(T.Name()) + " values (null)", 1400},
      {"insert into " + Full(T.Name()) + " values (123)", 1438},
      {"select \"NO_SUCH_COLUMN\" from " + Full(T.Name()), 904},
      // Oracle has no year 0: a zero date fails instead of becoming a date before Christ.
      {"select to_date('0000-00-00 00:00:00','YYYY-MM-DD HH24:MI:SS') from dual", 1841},
      {"select to_timestamp('0000-00-00 00:00:00.0','YYYY-MM-DD HH24:MI:SS.FF') from dual", 1841},
  };
  // ADD_FAILURE lets the remaining cases run when one statement does not fail.
  for (const TCase& Case : Cases) {
    try {
      C->ExecSQL(Case.Sql);
      ADD_FAILURE() << "no error for " << Case.Sql;
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(Case.Code, E.ErrorCode()) << Case.Sql << ": " << E.Message();
    }
  }
}

// Inside a transaction a failing statement undoes only itself: rows inserted before and after it
// commit together.
TEST_F(StandinTest, FailedStatementInTransactionLeavesEarlierRowsCommittable) {
  TTable T(*C, "TAV_DB_TX", "\"ID\" number, \"NAME\" varchar2(5)");
  TQuery Q(C.get());
  Q.SetSQL("insert into " + Full(T.Name()) + " (\"ID\",\"NAME\") values (:p_ID_0,:p_NAME_0)");
  C->StartTransaction();
  ASSERT_TRUE(C->InTransaction());
  auto Insert = [&](int Id, const std::string& Name) {
    Q.ParamByName("p_ID_0").SetAsInteger(Id);
    Q.ParamByName("p_NAME_0").SetAsString(Name);
    Q.Execute();
  };
  Insert(1, "a");
  // "too long" has 8 characters, more than varchar2(5) takes.
  EXPECT_THROW(Insert(2, "too long"), EDatabaseError);
  EXPECT_THROW(C->ExecSQL("select * from \"TAV_DB_NO_SUCH_TABLE\""), EDatabaseError);
  Insert(3, "c");
  C->Commit();
  EXPECT_FALSE(C->InTransaction());
  // IDs 1 and 3 were committed; 2 never got in.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}, {"3"}}), Select(*C, "select \"ID\" from " + Full(T.Name()) + " order by 1"));

  // A rolled-back insert leaves the two committed rows alone.
  C->StartTransaction();
  Insert(4, "d");
  C->Rollback();
  EXPECT_EQ(2, T.Count());
}

// A sequence's CURRVAL is the session's last NEXTVAL: before the session's first one a statement
// reading it fails with ORA-08002 even where it reaches no row (as the server refuses the whole
// statement), leaving the transaction's earlier rows; other sessions draw apart.
TEST_F(StandinTest, CurrvalNeedsTheSessionsOwnNextval) {
  TTable T(*C, "TAV_DB_CURRVAL", "\"ID\" number");
  TryExec(*C, "drop sequence TAV_DB_CURRVAL_SEQ");
  C->ExecSQL("create sequence TAV_DB_CURRVAL_SEQ");
  // Reaches no row because of 1 = 0, yet must fail as long as the session has drawn no NEXTVAL.
  const std::string Guarded = "insert into " + Full(T.Name()) + " select TAV_DB_CURRVAL_SEQ.CURRVAL from dual where 1 = 0";
  // Returns the error code of the call, or 0 when it throws nothing.
  auto Code = [](const std::function<void()>& Call) {
    try {
      Call();
    } catch (const EDatabaseError& E) {
      return E.ErrorCode();
    }
    return 0;
  };
  C->StartTransaction();
  C->ExecSQL("insert into " + Full(T.Name()) + " values (7)");
  EXPECT_EQ(Code([&] { C->ExecSQL(Guarded); }), 8002);
  EXPECT_EQ(Code([&] { Select(*C, "select TAV_DB_CURRVAL_SEQ.CURRVAL from dual"); }), 8002);
  // After this session's first NEXTVAL, CURRVAL is readable, so the guarded statement runs and the
  // next insert stores the drawn value.
  const std::string Drawn = Select(*C, "select TAV_DB_CURRVAL_SEQ.NEXTVAL from dual").at(0).at(0);
  C->ExecSQL(Guarded);
  C->ExecSQL("insert into " + Full(T.Name()) + " select TAV_DB_CURRVAL_SEQ.CURRVAL from dual");
  C->Commit();
  // The row 7, inserted before the two failures, must still be there beside the drawn value,
  // showing the failures kept it.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{Drawn}, {"7"}}),
            Select(*C, "select \"ID\" from " + Full(T.Name()) + " order by 1"));  // a new sequence draws 1 first
  const std::unique_ptr<TConnection> Other = Connect();
  // A second session has drawn nothing of its own, so the same statement fails there.
  EXPECT_EQ(Code([&] { Other->ExecSQL(Guarded); }), 8002);
  TryExec(*C, "drop sequence TAV_DB_CURRVAL_SEQ");
}

// A truncate inside a transaction commits the work before it, so the later rollback leaves the
// inserted row.
TEST_F(StandinTest, DdlInsideTransactionCommitsLikeOracle) {
  TTable T(*C, "TAV_DB_DDLTX", "\"ID\" number");
  TTable Other(*C, "TAV_DB_DDLTX2", "\"ID\" number");
  C->StartTransaction();
  C->ExecSQL("insert into " + Full(T.Name()) + " values (1)");
  C->ExecSQL("truncate table " + Full(Other.Name()));
  C->Rollback();  // the truncate committed the insert
  EXPECT_EQ(1, T.Count());
}

TEST_F(StandinTest, EmptyStringIsNullAndLargeObjectsRoundTrip) {
  TTable T(*C, "TAV_DB_LOB", "\"ID\" number, \"S\" varchar2(10), \"NOTE\" clob, \"DATA\" blob, \"R\" raw(4)");
  TQuery Q(C.get());
  Q.SetSQL("insert into " + Full(T.Name()) + " (\"ID\",\"S\",\"NOTE\",\"DATA\",\"R\") values (:ID,:S,:NOTE,:DATA,:R)");
  // The explicit length keeps the embedded zero byte, at which a C string would end.
  const std::string Bytes("\x00\x01\xff'\\x", 6);
  Q.ParamByName("ID").SetAsInteger(1);
  Q.ParamByName("S").SetAsString("");
  // 20000 characters plus a non-ASCII one must survive a clob round trip unchanged.
  Q.ParamByName("NOTE").LoadFromString(std::string(20000, 'n') + "ü", TFieldType::ftOraClob);
  Q.ParamByName("DATA").LoadFromString(Bytes, TFieldType::ftOraBlob);
  Q.ParamByName("R").SetAsBytes(std::string("\xde\xad", 2));
  Q.Execute();
  EXPECT_EQ(1, T.Count());
  // The empty string went in as null, so exactly one row has S null.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}}), Select(*C, "select count(*) from " + Full(T.Name()) + " where \"S\" is null"));

  TQuery R(C.get());
  R.SetSQL("select \"NOTE\", \"DATA\", \"R\" from " + Full(T.Name()));
  R.Open();
  EXPECT_EQ(std::string(20000, 'n') + "ü", R.Fields(0).AsString());
  EXPECT_EQ(Bytes, R.Fields(1).AsString());
  EXPECT_EQ(std::string("\xde\xad", 2), R.Fields(2).AsString());
  // The raw(4) column comes back as a byte field holding the two bytes written.
  EXPECT_EQ(TFieldType::ftVarBytes, R.Fields(2).DataType());
}

// An array insert as the batch strategy runs it: batches of 1000 rows, one of them with a bad
// row. The failing execution writes nothing, names the row, and the row-by-row fallback then
// writes the other 999 rows of that batch without writing any row twice.
class StandinArrayTest : public StandinTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StandinArrayTest, BadRowFailsItsBatchAndFallbackWritesTheRest) {
  // false runs each batch in autocommit, true runs all batches in one transaction committed at the
  // end.
  const bool InTransaction = GetParam();
  TTable T(*C, InTransaction ? "TAV_DB_ARRAY_TX" : "TAV_DB_ARRAY", "\"ID\" number(10) primary key, \"NAME\" varchar2(50), \"D\" date");
  // Batches cover 0..999, 1000..1999 and 2000..2499; row 1500 is index 500 of the second batch.
  const int TOTAL = 2500, BATCH = 1000, BAD = 1500;
  // The bad row's 60 characters exceed varchar2(50); every other name is short and has no quote,
  // so it can be spliced into literal SQL below.
  auto Name = [&](int Row) { return Row == BAD ? std::string(60, 'x') : "row " + std::to_string(Row); };
  TQuery Q(C.get());
  Q.SetSQL("insert into " + Full(T.Name()) + " (\"ID\",\"NAME\",\"D\") " + CRLF +
           "  values (:p_ID_0,:p_NAME_0,to_date(:p_D_0,'YYYY-MM-DD')) ");
  // The types are fixed before Prepare, so the dates travel as text for to_date.
  Q.ParamByName("p_ID_0").SetDataType(TFieldType::ftInteger);
  Q.ParamByName("p_NAME_0").SetDataType(TFieldType::ftString);
  Q.ParamByName("p_D_0").SetDataType(TFieldType::ftString);
  Q.Params().SetArraySize(BATCH);
  Q.Prepare();
  if (InTransaction) C->StartTransaction();
  TQuery Fallback(C.get());
  // -2 can never equal BAD, so the check below fails when no error is seen.
  int Failures = 0, FailedRow = -2;
  for (int First = 0; First < TOTAL; First += BATCH) {
    // N is 1000, 1000 and then 500; the last batch uses only part of the 1000 slots.
    const int N = std::min(BATCH, TOTAL - First);
    for (int I = 0; I < N; ++I) {
      Q.ParamByName("p_ID_0").SetItemAsInteger(I, First + I);
      Q.ParamByName("p_NAME_0").SetItemAsString(I, Name(First + I));
      // Every seventh row gets a null date, the others a day from 01 to 09 by I % 9.
      if (I % 7 == 0)
        Q.ParamByName("p_D_0").SetItemNull(I);
      else
        Q.ParamByName("p_D_0").SetItemAsString(I, "2024-01-0" + std::to_string(1 + I % 9));
    }
    // Counted before the execution, to prove a failed one wrote no row of its batch.
    const int64_t Before = T.Count();
    try {
      // Executes N rows of the arrays starting at offset 0.
      Q.Execute(N, 0);
      EXPECT_EQ(N, Q.RowsAffected());
    } catch (const EArrayDMLError& E) {
      ++Failures;
      // FailedRow is the index inside the batch: 1000 + 500 gives 1500.
      FailedRow = First + E.FailedRow();
      EXPECT_NE(std::string::npos, E.Message().find("ORA-12899")) << E.Message();
      EXPECT_EQ(Before, T.Count()) << "a failed array execution wrote rows";
      // Reinserts each row of the failed batch alone; a row the failed execution had written would
      // now hit the primary key, so any failure other than row 1500 shows a double write.
      for (int I = 0; I < N; ++I) {
        const int Row = First + I;
        Fallback.SetSQL("insert into " + Full(T.Name()) + " (\"ID\",\"NAME\",\"D\") values (" + std::to_string(Row) + ",'" +
                        Name(Row) + "',null)");
        try {
          Fallback.Execute();
        } catch (const EDatabaseError&) {
          EXPECT_EQ(BAD, Row);
        }
      }
    }
  }
  if (InTransaction) C->Commit();
  EXPECT_EQ(1, Failures);
  EXPECT_EQ(BAD, FailedRow);
  // 2499 rows: all but the bad one, and no ID 1500 at all.
  EXPECT_EQ(TOTAL - 1, T.Count());
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}}),
            Select(*C, "select count(*) from " + Full(T.Name()) + " where \"ID\" = " + std::to_string(BAD)));
}

INSTANTIATE_TEST_SUITE_P(AutoCommitAndTransaction, StandinArrayTest, ::testing::Values(false, true));

TEST_F(StandinTest, ArrayExecutionIsAtomicForConstraintErrorsAndNonInserts) {
  TTable T(*C, "TAV_DB_ATOMIC", "\"ID\" number primary key, \"N\" number");
  C->ExecSQL("insert into " + Full(T.Name()) + " values (7, 0)");
  TQuery Ins(C.get());
  Ins.SetSQL("insert into " + Full(T.Name()) + " (\"ID\",\"N\") values (:ID,:N)");
  Ins.Params().SetArraySize(10);
  for (int I = 0; I < 10; ++I) {
    Ins.ParamByName("ID").SetItemAsInteger(I, I);  // 7 is taken
    Ins.ParamByName("N").SetItemAsInteger(I, I);
  }
  try {
    // ID 7 is taken, so the whole execution fails, names row 7 with code 1, and leaves only the
    // first row.
    Ins.Execute(10, 0);
    FAIL() << "a taken key was accepted";
  } catch (const EArrayDMLError& E) {
    EXPECT_EQ(7, E.FailedRow()) << E.Message();
    EXPECT_EQ(1, E.ErrorCode());
  }
  EXPECT_EQ(1, T.Count());
  // A value the server cannot read fails the whole execution, which names its row.
  Ins.ParamByName("N").SetItemAsString(3, "3x");
  try {
    // Only rows 0..4 are sent; row 3's "3x" fails them all and the message quotes the value.
    Ins.Execute(5, 0);
    FAIL() << "3x was read as a number";
  } catch (const EArrayDMLError& E) {
    EXPECT_EQ(3, E.FailedRow());
    EXPECT_NE(std::string::npos, E.Message().find("3x")) << E.Message();
  }
  EXPECT_EQ(1, T.Count());
  Ins.ParamByName("N").SetItemAsInteger(3, 3);
  Ins.Execute(5, 0);  // rows 0..4 from offset 0
  // The five new rows plus the first give 6.
  EXPECT_EQ(6, T.Count());

  // An UPDATE runs as pipelined executions: the third one fails, none stays written.
  TQuery Upd(C.get());
  Upd.SetSQL("update " + Full(T.Name()) + " set \"N\"=:N where \"ID\"=:ID");
  Upd.Params().SetArraySize(4);
  const int Ids[] = {0, 1, 2, 3};
  // The third value cannot be read as a number, so the failure names index 2.
  const char* Values[] = {"10", "11", "not a number", "13"};
  for (int I = 0; I < 4; ++I) {
    Upd.ParamByName("ID").SetItemAsInteger(I, Ids[I]);
    Upd.ParamByName("N").SetItemAsString(I, Values[I]);
  }
  try {
    Upd.Execute(4, 0);
    FAIL() << "the bad number was accepted";
  } catch (const EArrayDMLError& E) {
    EXPECT_EQ(2, E.FailedRow());
  }
  // N for IDs 0..3 still sums to 0+1+2+3 = 6, so the updates of IDs 0 and 1 were undone.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"6"}}), Select(*C, "select sum(\"N\") from " + Full(T.Name()) + " where \"ID\" < 4"));
  // Updates IDs 0 and 1 to 10 and 11.
  Upd.Execute(2, 0);
  EXPECT_EQ(2, Upd.RowsAffected());
  // One row from offset 3 sets ID 3 to 13; the sum becomes 10+11+2+13 = 36.
  Upd.Execute(1, 3);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"36"}}), Select(*C, "select sum(\"N\") from " + Full(T.Name()) + " where \"ID\" < 4"));
}

TEST_F(StandinTest, ArrayInsertKeepsEveryValueExactly) {
  TTable T(*C, "TAV_DB_ARRAYVAL",
                  "\"ID\" number, \"S\" varchar2(40), \"W\" nvarchar2(40), \"F\" number, \"NOTE\" clob, \"DATA\" blob, \"D\" date");
  // Quotes, backslash, braces, comma, the word NULL, tab, newline, non-ASCII text and an empty
  // string must all come back unchanged from one array insert.
  const std::vector<std::string> Texts = {"plain", "quote \" and 'single'", "back\\slash {brace}, comma", "NULL",
                                          "tab\tnew\nline", "ünïcödé €", ""};
  const int N = static_cast<int>(Texts.size());
  TQuery Q(C.get());
  Q.SetSQL("insert into " + Full(T.Name()) + " (\"ID\",\"S\",\"W\",\"F\",\"NOTE\",\"DATA\",\"D\") " + CRLF +
           "  values (:ID,:S,:W,:F,:NOTE,:DATA,to_date(:D,'YYYY-MM-DD HH24:MI:SS')) ");
  Q.Params().SetArraySize(N);
  Q.ParamByName("NOTE").SetDataType(TFieldType::ftOraClob);
  Q.ParamByName("DATA").SetDataType(TFieldType::ftOraBlob);
  for (int I = 0; I < N; ++I) {
    Q.ParamByName("ID").SetItemAsInteger(I, I);
    Q.ParamByName("S").SetItemAsString(I, Texts[I]);
    Q.ParamByName("W").SetItemAsString(I, Texts[I]);
    // Row 2 gets a null number; the others get I + 0.25, read back as for example "3.25".
    if (I == 2)
      Q.ParamByName("F").SetItemNull(I);
    else
      Q.ParamByName("F").SetItemAsFloat(I, I + 0.25);
    Q.ParamByName("NOTE").SetItemAsString(I, Texts[I] + Texts[I]);
    // Each blob starts with three bytes, the first a zero byte, so the length must not stop at it.
    Q.ParamByName("DATA").SetItemAsBytes(I, std::string("\x00\\\"", 3) + Texts[I]);
    // Seven texts give days 01 to 07, each one digit, so the date text stays valid.
    Q.ParamByName("D").SetItemAsString(I, "2024-03-0" + std::to_string(I + 1) + " 10:00:00");
  }
  Q.Execute(N, 0);
  EXPECT_EQ(N, Q.RowsAffected());
  TQuery R(C.get());
  R.SetSQL("select * from " + Full(T.Name()) + " order by \"ID\"");
  R.Open();
  for (int I = 0; I < N; ++I, R.Next()) {
    ASSERT_FALSE(R.Eof());
    const bool Empty = Texts[I].empty();  // Oracle's empty string is null
    EXPECT_EQ(Empty, R.FieldByName("S").IsNull()) << I;
    EXPECT_EQ(Texts[I], R.FieldByName("S").AsString()) << I;
    // Only the varchar2 column is checked for null; the nvarchar2 one is compared as text only.
    EXPECT_EQ(Texts[I], R.FieldByName("W").AsString()) << I;
    EXPECT_EQ(I == 2 ? "" : std::to_string(I) + ".25", R.FieldByName("F").AsString()) << I;
    EXPECT_EQ(Texts[I] + Texts[I], R.FieldByName("NOTE").AsString()) << I;
    EXPECT_EQ(std::string("\x00\\\"", 3) + Texts[I], R.FieldByName("DATA").AsString()) << I;
    EXPECT_EQ("2024-03-0" + std::to_string(I + 1) + " 10:00:00", R.FieldByName("D").AsString()) << I;
  }
}

// An array insert keeps a CHAR column's whole value, its binds plain or in an expression (the
// stand-in reads the arrays with the parameters' own types).
TEST_F(StandinTest, ArrayInsertKeepsWholeCharValues) {
  TTable T(*C, "TAV_DB_ARRAYCHAR", "\"K\" char(6), \"S\" varchar2(10)");
  const std::vector<std::string> Keys = {"A1", "B22", "C333", "D4444"};
  const int N = static_cast<int>(Keys.size());
  // Runs once with the plain bind and once with the bind inside lower().
  for (const bool Plain : {true, false}) {
    SCOPED_TRACE(Plain ? "plain binds" : "a bind in an expression");
    // Empties the table between the two runs so each run checks only its own rows.
    C->ExecSQL("delete from " + Full(T.Name()));
    TQuery Q(C.get());
    Q.SetSQL("insert into " + Full(T.Name()) + " (\"K\",\"S\") " + CRLF + "  values (:K," +
             (Plain ? std::string(":S") : std::string("lower(:S)")) + ") ");
    Q.Params().SetArraySize(N);
    // The keys are typed as fixed char, and rtrim below removes the padding to char(6).
    Q.ParamByName("K").SetDataType(TFieldType::ftFixedChar);
    for (int I = 0; I < N; ++I) {
      Q.ParamByName("K").SetItemAsString(I, Keys[I]);
      Q.ParamByName("S").SetItemAsString(I, "s");
    }
    Q.Execute(N, 0);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"A1"}, {"B22"}, {"C333"}, {"D4444"}}),
              Select(*C, "select rtrim(\"K\") from " + Full(T.Name()) + " order by 1"));
  }
}

TEST_F(StandinTest, ScriptRunsStatementsAndReportsRowsAffected) {
  TTable T(*C, "TAV_DB_SCRIPT", "\"ID\" number");
  std::string Text;
  // 2500 single inserts, each ended by ";" and CR LF.
  for (int I = 1; I <= 2500; ++I) Text += "insert into " + Full(T.Name()) + " values (" + std::to_string(I) + ");\r\n";
  // &step is a macro, the only one in the text; with 5000 it moves IDs 1..10 to 5001..5010.
  Text += "update " + Full(T.Name()) + " set \"ID\" = \"ID\" + &step where \"ID\" <= 10;\n";
  // The last statement is ended by a line holding "/" instead of a semicolon.
  Text += "select count(*) from " + Full(T.Name()) + "\n/\n";
  TScript S(C.get());
  S.SetSQL(Text);
  ASSERT_EQ(1, S.Macros().Count());
  S.Macros().SetValue("step", "5000");
  std::vector<int64_t> Totals;
  int64_t Running = 0;
  // Called after each statement; the running total is recorded whenever it reaches a multiple of
  // 1000 after a statement that changed rows, which happens after the 1000th and the 2000th
  // insert.
  S.OnAfterStatement = [&](const TScriptStatement&, int64_t Rows) {
    Running += Rows;
    if (Rows > 0 && Running % 1000 == 0) Totals.push_back(Running);
  };
  S.Execute();
  // 2500 inserted plus 10 updated rows.
  EXPECT_EQ(2510, S.RowsAffected());
  EXPECT_EQ((std::vector<int64_t>{1000, 2000}), Totals);
  // DataSet holds the result of the script's last select.
  EXPECT_EQ("2500", S.DataSet().Fields(0).AsString());
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"10"}}),
            Select(*C, "select count(*) from " + Full(T.Name()) + " where \"ID\" > 2500"));

  // The second statement names a missing table, so the script stops there.
  S.SetSQL("insert into " + Full(T.Name()) + " values (1);\ninsert into \"TAV_DB_NO_SUCH\" values (2);\ninsert into " +
           Full(T.Name()) + " values (3);");
  EXPECT_THROW(S.Execute(), EDatabaseError);
  // 2500 earlier rows plus the first statement's row.
  EXPECT_EQ(2501, T.Count());  // the first statement ran, the script stopped at the second
}

TEST_F(StandinTest, MetadataKindsListTablesColumnsAndIndexes) {
  TTable T(*C, "TAV_DB_META", "\"ID\" number(10) not null, \"NAME\" varchar2(20), CONSTRAINT pk_TAV_DB_META PRIMARY KEY(\"ID\")");
  C->ExecSQL("create index IX_TAV_DB_META on " + Full(T.Name()) + " (\"NAME\", \"ID\")");
  TMetadata M(C.get());
  M.SetMetaDataKind("Tables");
  // The restrictions stay in place across kinds until cleared, so later kinds see schema and
  // table.
  M.Restrictions().SetValue("TABLE_SCHEMA", Schema);
  M.Restrictions().SetValue("TABLE_TYPE", "TABLE");
  M.Open();
  bool Found = false;
  for (; !M.Eof(); M.Next()) {
    EXPECT_EQ("TABLE", M.FieldByName("TABLE_TYPE").AsString());
    if (M.FieldByName("TABLE_NAME").AsString() == T.Name()) Found = true;
  }
  EXPECT_TRUE(Found);

  M.SetMetaDataKind("Columns");
  M.Restrictions().Clear();
  M.Restrictions().SetValue("TABLE_SCHEMA", Schema);
  M.Restrictions().SetValue("TABLE_NAME", T.Name());
  M.Open();
  std::vector<std::vector<std::string>> Cols;
  for (; !M.Eof(); M.Next())
    Cols.push_back({M.FieldByName("COLUMN_NAME").AsString(), M.FieldByName("DATA_TYPE").AsString(),
                    M.FieldByName("NULLABLE").AsString(), M.FieldByName("DATA_LENGTH").AsString()});
  // NULLABLE is "0" or "1", and a NUMBER column reports a DATA_LENGTH of 22.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"ID", "NUMBER", "0", "22"}, {"NAME", "VARCHAR2", "1", "20"}}), Cols);

  // Uses the schema and table restrictions left from the columns query.
  M.SetMetaDataKind("Indexes");
  M.Open();
  std::vector<std::vector<std::string>> Indexes;
  for (; !M.Eof(); M.Next()) Indexes.push_back({M.FieldByName("INDEX_NAME").AsString(), M.FieldByName("UNIQUE").AsString()});
  // UNIQUE is "1" only for the primary key's index; rows come in index name order.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"IX_TAV_DB_META", "0"}, {"PK_TAV_DB_META", "1"}}), Indexes);

  M.SetMetaDataKind("IndexColumns");
  // Adds the index name to the existing restrictions, so only that index's columns are listed.
  M.Restrictions().SetValue("INDEX_NAME", "IX_TAV_DB_META");
  M.Open();
  std::vector<std::vector<std::string>> IndexCols;
  for (; !M.Eof(); M.Next())
    IndexCols.push_back({M.FieldByName("COLUMN_NAME").AsString(), M.FieldByName("COLUMN_POSITION").AsString()});
  // Columns in their position within the index, NAME first.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"NAME", "1"}, {"ID", "2"}}), IndexCols);

  M.SetMetaDataKind("Procedures");
  // An unsupported kind fails at Open.
  EXPECT_THROW(M.Open(), ENotSupported);
}

TEST_F(StandinTest, LostSessionReportsItAndReopens) {
  TTable T(*C, "TAV_DB_LOST", "\"ID\" number");
  TQuery Q(C.get());
  Q.SetSQL("insert into " + Full(T.Name()) + " values (:ID)");
  Q.ParamByName("ID").SetAsInteger(1);
  Q.Execute();
  std::unique_ptr<TConnection> Other = Connect();
  EndServerSession(*C, *Other);
  try {
    // The prepared insert finds its session gone: it must fail with 3113 and mark the connection
    // closed.
    Q.Execute();
    FAIL() << "the lost session went unnoticed";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(3113, E.ErrorCode()) << E.Message();
  }
  EXPECT_FALSE(C->Connected());
  // Reopening the connection lets the same query run again with a new value.
  C->Open();
  Q.ParamByName("ID").SetAsInteger(2);
  Q.Execute();
  // Row 1 was committed before the loss, row 2 after the reopen.
  EXPECT_EQ(2, T.Count());
}

// A long statement stopped from another thread ends with ORA-01013; inside a transaction only that
// statement is undone and the connection goes on.
TEST_F(StandinTest, BreakStopsTheRunningStatementAndTheTransactionGoesOn) {
  TTable T(*C, "TAV_DB_BREAK", "\"ID\" number");
  C->StartTransaction();
  C->ExecSQL("insert into " + Full(T.Name()) + " values (1)");
  std::unique_ptr<TConnection> Watch = Connect();
  int Code = 0;
  // The statement runs on C in another thread, which records the error code it ends with.
  std::thread Runner([&] {
    try {
      Select(*C, "select pg_sleep(60) from dual");
    } catch (const EDatabaseError& E) {
      Code = E.ErrorCode();
    }
  });
  // Watched through a separate connection, since C is busy; the result is kept and checked only
  // after the join, because a joinable thread left behind by a failing assertion would end the
  // program.
  const bool Running = WaitUntilRunning(*Watch, "pg_sleep(60)");
  C->Break();
  Runner.join();
  ASSERT_TRUE(Running) << "the statement did not start";
  EXPECT_EQ(1013, Code);
  // The transaction survives the break: row 1 from before and row 2 from after both commit.
  C->ExecSQL("insert into " + Full(T.Name()) + " values (2)");
  C->Commit();
  EXPECT_EQ(2, T.Count());
}

// A logon to a server that takes the connection and never answers gives up at once when it is
// broken from another thread (the logon dialog's Cancel), instead of waiting for its time limit.
TEST_F(StandinTest, BreakStopsALogonToASilentServer) {
  TSilentListener Silent;
  TConnection Attempt;
  // Takes C's settings, then points the server at the silent listener's port.
  Attempt.AssignSettings(*C);
  Attempt.SetServer("127.0.0.1:" + std::to_string(Silent.Port()) + ":NOBODY");
  int Code = 0;
  // The main thread spins until the thread has started, then sleeps so Open is already waiting
  // when Break comes.
  std::atomic<bool> Started{false};
  const auto Start = std::chrono::steady_clock::now();
  std::thread Runner([&] {
    Started = true;
    try {
      Attempt.Open();
    } catch (const EDatabaseError& E) {
      Code = E.ErrorCode();
    }
  });
  while (!Started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the wait for the server
  Attempt.Break();
  Runner.join();
  EXPECT_EQ(1013, Code);
  // Five seconds is the bound within which the broken logon must have returned.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5)) << "the logon waited for its time limit";
  EXPECT_FALSE(Attempt.Connected());
  // The same object logs on to a real server afterwards.
  Attempt.SetServer(C->Server());
  Attempt.Open();
  EXPECT_EQ("1", Select(Attempt, "select 1 from dual").at(0).at(0));
}

// A session opened on one connection object is handed to another, which then runs statements.
TEST_F(StandinTest, AnOpenSessionIsHandedOver) {
  TConnection Attempt;
  Attempt.AssignSettings(*C);
  Attempt.Open();
  TConnection Target;
  // After the handover the source is disconnected, and the target has the session and the source's
  // server.
  Target.TakeSession(Attempt);
  EXPECT_FALSE(Attempt.Connected());
  ASSERT_TRUE(Target.Connected());
  EXPECT_EQ(C->Server(), Target.Server());
  EXPECT_EQ("1", Select(Target, "select 1 from dual").at(0).at(0));
}

TEST_F(StandinTest, ClosingTheConnectionClosesItsQueries) {
  TQuery Q(C.get());
  Q.SetSQL("select 1 from dual");
  Q.Open();
  EXPECT_TRUE(Q.Active());
  C->Close();
  // Closing the connection deactivates its open queries; opening one fails until the connection is
  // open again.
  EXPECT_FALSE(Q.Active());
  EXPECT_THROW(Q.Open(), EDatabaseError);
  C->Open();
  Q.Open();
  EXPECT_EQ("1", Q.Fields(0).AsString());
}
