/*
 * Tests TOracleDBDictionary in three ways: the catalog statement texts it builds without any
 * server, its creation by provider name through TDBObjectFactory, and live catalog reads against a
 * database opened by the Standin helpers. The live fixture creates a table, two indexes, a view
 * and a table whose name holds a single quote once per suite, shares one connection across tests,
 * and drops everything at the end. TUniDBDictionary's metadata-based description is checked on the
 * same table so the two paths can be compared.
 */
#include "dest/oracle/OracleDBDictionary.h"
#include "dest/oracle/UniDBDictionary.h"

#include <gtest/gtest.h>

#include "db/Connection.h"
#include "dest/oracle/DBObjectFactory.h"
#include "text/TextUtil.h"
#include "dest/oracle/OracleDestClasses.h"
#include "support/Standin.h"

namespace {

// Statement texts (no server needed): names are dequoted and escaped, never able to end a literal.
TEST(OracleDictionarySql, CatalogStatementShapes) {
  // The statement builders only need a connection whose provider is Oracle; it is never opened
  // here.
  TOracleDBDictionary D;
  TConnection C;
  C.SetProviderName("Oracle");
  RegisterOracleDestClasses();
  D.SetConnection(&C);
  // With no schema the OWNER condition is left out entirely; the doubled spaces before "order by"
  // are part of the built text.
  EXPECT_EQ(D.ColumnTypesSql("", "T1"),
            "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='T1'  order by COLUMN_ID");
  // Spaces around the schema are trimmed and the double quotes around the table are removed before
  // either enters the literal.
  EXPECT_EQ(D.ColumnTypesSql(" SCOTT ", "\"T1\""),
            "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='T1'  and OWNER='SCOTT'  order by "
            "COLUMN_ID");
  EXPECT_EQ(D.ColumnsSql("S", "T"),
            "SELECT COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, DATA_DEFAULT FROM "
            "ALL_TAB_COLUMNS WHERE TABLE_NAME='T'  and OWNER='S'  order by COLUMN_ID");
  EXPECT_EQ(D.PrimaryKeySql("", "T"),
            "SELECT cols.column_name FROM all_constraints cons, all_cons_columns cols WHERE cons.constraint_type = "
            "'P' AND cons.constraint_name = cols.constraint_name AND cons.table_name = cols.table_name AND "
            "cons.owner = cols.owner AND cons.table_name='T' ");
  // Each single quote in a name is doubled, so the whole name stays one string literal and matches
  // only a table of that exact name.
  EXPECT_EQ(D.ColumnsSql("", "X' OR '1'='1"),
            "SELECT COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, DATA_DEFAULT FROM "
            "ALL_TAB_COLUMNS WHERE TABLE_NAME='X'' OR ''1''=''1'  order by COLUMN_ID");
  // CatalogName trims the outer spaces, strips one pair of enclosing double quotes and turns each
  // doubled double quote into one.
  EXPECT_EQ(TOracleDBDictionary::CatalogName("  \"My \"\"T\"\"\"  "), "My \"T\"");
  // Drop, select and count statements quote each identifier and leave out the schema and its dot
  // when the schema is empty.
  EXPECT_EQ(D.GetDropTableSql("SCOTT", "T"), "drop table \"SCOTT\".\"T\"");
  EXPECT_EQ(D.GetSelectAllSql("", "T"), "select * from \"T\"");
  EXPECT_EQ(D.GetCountSql("S", "T"), "select count(1) from \"S\".\"T\"");
  EXPECT_TRUE(D.SupportsSchema());
}

TEST(OracleDictionary, CreatedByNameThroughTheFactory) {
  RegisterOracleDestClasses();
  TConnection C;
  C.SetProviderName("Oracle");
  // The factory picks the dictionary class from the connection's provider name, which only works
  // after the Oracle classes are registered.
  std::unique_ptr<TDBDictionary> D = TDBObjectFactory::CreateDictionary(&C);
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->ClassName(), "TOracleDBDictionary");
  EXPECT_EQ(D->Connection(), &C);
}

class OracleDictionaryStandin : public ::testing::Test {
protected:
  // When no database is configured the suite setup does nothing and leaves Conn null; SetUp then
  // skips each test and TearDownTestSuite sees the null.
  static void SetUpTestSuite() {
    if (!Standin::Configured()) return;
    T1 = Standin::Unique("DICT_T1");
    V1 = Standin::Unique("DICT_V1");
    // QT's name holds a single quote, used to show that a quote inside a name is matched as part
    // of it.
    QT = Standin::Unique("DICT_Q'T");
    // The comma operator registers the Oracle classes before the connection opens. release hands
    // the connection to the raw static, which TearDownTestSuite deletes.
    Conn = (RegisterOracleDestClasses(), Standin::OpenConnection()).release();
    TConnection& C = *Conn;
    // Leftovers from an earlier run are removed before anything is created, so the create
    // statements do not meet existing objects.
    DropAll();
    // Names quoted in upper case, as Oracle stores unquoted ones (the stand-in keeps PostgreSQL's folding).
    C.ExecSQL("create table \"" + T1 +
              "\" (\"ID\" NUMBER(10) PRIMARY KEY, \"AMOUNT\" NUMBER(10,2), \"FREE\" NUMBER, "
              "\"NAME\" VARCHAR2(50) NOT NULL, \"NNAME\" NVARCHAR2(20), \"CREATED\" DATE DEFAULT sysdate, "
              "\"TS\" TIMESTAMP, \"NOTE\" CLOB, \"DATA\" BLOB)");
    // The unique index on NAME and the two-column index on FREE, AMOUNT feed the index, uniqueness
    // and unique-column checks below.
    C.ExecSQL("create unique index " + T1 + "_UX on \"" + T1 + "\" (\"NAME\")");
    C.ExecSQL("create index " + T1 + "_IX2 on \"" + T1 + "\" (\"FREE\", \"AMOUNT\")");
    C.ExecSQL("create view \"" + V1 + "\" as select \"ID\", \"NAME\" from \"" + T1 + "\"");
    C.ExecSQL("create table \"" + QT + "\" (\"A\" NUMBER)");
  }
  static void DropAll() {
    // The view is dropped before T1 because it selects from T1.
    Standin::TryExec(*Conn, "drop view \"" + V1 + "\"");
    Standin::TryExec(*Conn, "drop table \"" + T1 + "\"");
    Standin::TryExec(*Conn, "drop table \"" + QT + "\"");
  }
  static void TearDownTestSuite() {
    if (!Conn) return;
    DropAll();
    delete Conn;
    Conn = nullptr;
  }
  void SetUp() override {
    STANDIN_REQUIRED();
    // Each test gets a fresh fixture object, so its dictionary is pointed at the shared connection
    // here.
    Dict.SetConnection(Conn);
  }

  static TConnection* Conn;
  static std::string T1, V1, QT;
  TOracleDBDictionary Dict;
};
TConnection* OracleDictionaryStandin::Conn = nullptr;
std::string OracleDictionaryStandin::T1, OracleDictionaryStandin::V1, OracleDictionaryStandin::QT;

TEST_F(OracleDictionaryStandin, SchemasAndCurrentSchema) {
  TStringList Schemas = Dict.GetSchemas();
  EXPECT_GE(Schemas.IndexOf("TAVROLIN"), 0);
  EXPECT_GE(Schemas.IndexOf("PUBLIC"), 0);
  // Until SetCurrentSchemaName is called, SchemaToSelect gives the login user's schema; after it,
  // the name that was set.
  EXPECT_EQ(Dict.GetCurrentSchema(), "TAVROLIN");
  EXPECT_EQ(Dict.SchemaToSelect(), "TAVROLIN");
  Dict.SetCurrentSchemaName("PUBLIC");
  EXPECT_EQ(Dict.SchemaToSelect(), "PUBLIC");
}

TEST_F(OracleDictionaryStandin, TablesAndViews) {
  TStringList Tables = Dict.GetTables("TAVROLIN");
  TStringList Views = Dict.GetViews("TAVROLIN");
  EXPECT_GE(Tables.IndexOf(T1), 0);
  // Tables and views come from separate lists: the view never appears among tables and the table
  // never among views.
  EXPECT_LT(Tables.IndexOf(V1), 0);
  EXPECT_GE(Views.IndexOf(V1), 0);
  EXPECT_LT(Views.IndexOf(T1), 0);
}

TEST_F(OracleDictionaryStandin, ColumnTypes) {
  // An empty schema drops the OWNER filter, so it must give the same nine columns, in creation
  // order, as naming the schema. Each entry is COLUMN=TYPE.
  for (const char* Schema : {"", "TAVROLIN"}) {
    TStringList Types = Dict.GetDBFieldTypes(Schema, T1);
    ASSERT_EQ(Types.Count(), 9) << Schema;
    EXPECT_EQ(Types.Strings(0), "ID=NUMBER");
    EXPECT_EQ(Types.Strings(3), "NAME=VARCHAR2");
    EXPECT_EQ(Types.Values("NNAME"), "NVARCHAR2");
    EXPECT_EQ(Types.Values("CREATED"), "DATE");
    EXPECT_EQ(Types.Values("NOTE"), "CLOB");
    EXPECT_EQ(Types.Values("DATA"), "BLOB");
  }
  // A schema that owns no such table yields an empty list, not an error.
  EXPECT_EQ(Dict.GetDBFieldTypes("NOBODY", T1).Count(), 0);
}

TEST_F(OracleDictionaryStandin, TableInfo) {
  // Types are lower-cased with their sizes, and NUMBER without precision prints as "number(,)".
  // NOT NULL reads "-1" and nullable "0". Index columns are joined by commas in index order, and a
  // column that names no index reads "No" in Uniques.
  for (const char* Schema : {"", "TAVROLIN"}) {
    SCOPED_TRACE(Schema);
    std::unique_ptr<TTableInfo> Info = Dict.GetTableInfo(Schema, T1);
    EXPECT_EQ(Info->Fields.Items(), (std::vector<std::string>{"ID", "AMOUNT", "FREE", "NAME", "NNAME", "CREATED",
                                                               "TS", "NOTE", "DATA"}));
    EXPECT_EQ(Info->FieldTypes.Values("ID"), "number(10,0)");
    EXPECT_EQ(Info->FieldTypes.Values("AMOUNT"), "number(10,2)");
    EXPECT_EQ(Info->FieldTypes.Values("FREE"), "number(,)");
    EXPECT_EQ(Info->FieldTypes.Values("NAME"), "varchar2(50)");
    EXPECT_EQ(Info->FieldTypes.Values("NNAME"), "nvarchar2(20)");
    EXPECT_EQ(Info->FieldTypes.Values("CREATED"), "date");
    EXPECT_EQ(Info->FieldTypes.Values("TS"), "timestamp(6)");
    EXPECT_EQ(Info->FieldTypes.Values("NOTE"), "clob");
    EXPECT_EQ(Info->FieldTypes.Values("DATA"), "blob");
    EXPECT_EQ(Info->NotNulls.Values("ID"), "-1");
    EXPECT_EQ(Info->NotNulls.Values("NAME"), "-1");
    EXPECT_EQ(Info->NotNulls.Values("AMOUNT"), "0");
    EXPECT_EQ(Info->PrimaryKeys.Items(), (std::vector<std::string>{"ID=-1"}));
    EXPECT_EQ(TextUtil::LowerCase(Info->DefaultValues.Values("CREATED")), "sysdate");
    EXPECT_EQ(Info->DefaultValues.Values("NAME"), "");
    EXPECT_EQ(Info->IndexFields.Values(T1 + "_UX"), "NAME");
    EXPECT_EQ(Info->IndexFields.Values(T1 + "_IX2"), "FREE,AMOUNT");
    EXPECT_EQ(Info->Uniques.Values(T1 + "_UX"), "UNIQUE");
    EXPECT_EQ(Info->Uniques.Values(T1 + "_IX2"), "NON_UNIQUE");
    EXPECT_EQ(Info->Uniques.Values("AMOUNT"), "No");
  }
  // A name given between double quotes is looked up without them.
  EXPECT_EQ(Dict.GetTableInfo("\"TAVROLIN\"", "\"" + T1 + "\"")->Fields.Count(), 9);
}

// Only single-column unique indexes count, including the primary key's index on ID. FREE and
// AMOUNT share a non-unique two-column index and are left out.
TEST_F(OracleDictionaryStandin, UniqueColumnsAreSingleColumnUniqueIndexes) {
  TStringList Unique = Dict.GetUniqueColumns("TAVROLIN", T1);
  EXPECT_GE(Unique.IndexOf("NAME"), 0);
  EXPECT_GE(Unique.IndexOf("ID"), 0);  // the primary key's index
  EXPECT_LT(Unique.IndexOf("FREE"), 0);
  EXPECT_LT(Unique.IndexOf("AMOUNT"), 0);
}

TEST_F(OracleDictionaryStandin, FieldNames) {
  EXPECT_EQ(Dict.GetFieldNames("TAVROLIN", V1).Items(), (std::vector<std::string>{"ID", "NAME"}));
  // A table that does not exist gives no field names instead of throwing.
  EXPECT_EQ(Dict.GetFieldNames("", "DICT_NO_SUCH_TABLE").Count(), 0);
}

// A quote inside a name is part of the name: it finds that table and never widens the query.
TEST_F(OracleDictionaryStandin, QuotesInNamesNeverChangeTheSql) {
  EXPECT_EQ(Dict.GetTableInfo("", QT)->Fields.Items(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(Dict.GetDBFieldTypes("TAVROLIN", QT).Items(), (std::vector<std::string>{"A=NUMBER"}));
  EXPECT_EQ(Dict.GetTableInfo("", "X' OR '1'='1")->Fields.Count(), 0);
  EXPECT_EQ(Dict.GetTableInfo("TAVROLIN' OR '1'='1", T1)->Fields.Count(), 0);
  EXPECT_EQ(Dict.GetDBFieldTypes("", T1 + "' --").Count(), 0);
  EXPECT_EQ(Dict.GetUniqueColumns("", "X' OR '1'='1").Count(), 0);
}

// The framework's metadata-based description, used by dialects without catalog queries of their own.
TEST_F(OracleDictionaryStandin, MetadataDescription) {
  // The generic dictionary reads the same fields, types and indexes from driver metadata, but
  // fills no primary key.
  TUniDBDictionary Uni;
  Uni.SetConnection(Conn);
  std::unique_ptr<TTableInfo> Info = Uni.GetTableInfo("TAVROLIN", T1);
  EXPECT_EQ(Info->Fields.Items(), (std::vector<std::string>{"ID", "AMOUNT", "FREE", "NAME", "NNAME", "CREATED", "TS",
                                                             "NOTE", "DATA"}));
  EXPECT_EQ(Info->FieldTypes.Values("NAME"), "varchar2(50)");
  EXPECT_EQ(Info->NotNulls.Values("NAME"), "-1");
  EXPECT_EQ(Info->NotNulls.Values("AMOUNT"), "0");
  EXPECT_EQ(Info->IndexFields.Values(T1 + "_IX2"), "FREE,AMOUNT");
  EXPECT_EQ(Info->Uniques.Values(T1 + "_UX"), "UNIQUE");
  EXPECT_EQ(Info->Uniques.Values(T1 + "_IX2"), "NON_UNIQUE");
  EXPECT_EQ(Info->PrimaryKeys.Count(), 0);  // the base reads no key
  TStringList Types = Uni.GetDBFieldTypes("TAVROLIN", T1);
  EXPECT_EQ(Types.Count(), 9);
  EXPECT_EQ(Types.Values("CREATED"), "date");
}

TEST_F(OracleDictionaryStandin, QueryErrorsReachTheCaller) {
  // Against a connection that was never opened, GetTableInfo lets the error reach the caller.
  // GetCurrentSchema and GetFieldNames return empty results instead.
  TConnection Closed;
  Closed.SetProviderName("Oracle");
  TOracleDBDictionary D;
  D.SetConnection(&Closed);
  EXPECT_ANY_THROW(D.GetTableInfo("", T1));
  EXPECT_EQ(D.GetCurrentSchema(), "");
  EXPECT_EQ(D.GetFieldNames("", T1).Count(), 0);
}

}  // namespace
