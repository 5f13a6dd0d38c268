// Destination options (session keys, the field map text, the writer choice) and the creation of
// database classes by name. No server: the options are used without a table structure.
#include <gtest/gtest.h>

#include <cctype>

#include "db/Connection.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/OracleDBHelper.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/OracleWriter.h"
#include "dest/oracle/SqlWriter.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/session/RttiUtil.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

namespace {

using TestSupport::TTempDir;
using TestSupport::WriteFile;

// Fixture for the option tests: SetUp registers the Oracle destination classes before every test
// so that classes created by name are found, and each test gets its own temporary folder Dir for
// the session files it writes and reads.
class DestOptionsTest : public testing::Test {
protected:
  void SetUp() override { RegisterOracleDestClasses(); }

  // Writes a one-section session file, "[Load]" followed by Keys, to the same path s.xif on every
  // call. A test that loads twice therefore reads only the latest keys. Callers end each key line
  // with "\r\n" themselves.
  std::string SessionFile(const std::string& Keys) {
    const std::string Path = Dir.File("s.xif");
    WriteFile(Path, "[Load]\r\n" + Keys);
    return Path;
  }

  TTempDir Dir;
};

// One DestFields case: Name becomes the test's name, Text is the raw key value, and Fields holds
// the expected name, format and NULLIF of each entry.
struct TFieldMapCase {
  const char* Name;
  const char* Text;
  std::vector<std::vector<std::string>> Fields;  // name, format, nullif
};

class FieldMapTextTest : public DestOptionsTest, public testing::WithParamInterface<TFieldMapCase> {};

// Only name, format and NULLIF are compared; the type part is not read back. For example,
// "NAME*VARCHAR2(50)**" yields {"NAME", "", ""}.
TEST_P(FieldMapTextTest, ReadsEveryEntry) {
  TTableDestOptions Options;
  Options.LoadFromFile(SessionFile(std::string("DestFields=") + GetParam().Text + "\r\n"), "Load");
  std::vector<std::vector<std::string>> Read;
  for (int i = 0; i < Options.FieldCount(); ++i)
    Read.push_back({Options.FieldName(i), Options.FieldFormat(i), Options.FieldNullIf(i)});
  EXPECT_EQ(Read, GetParam().Fields);
}

// The name lambda turns each case's Name into its test name, so the names must be unique
// identifiers. In "Star", "HIRED*DATE*yyyy-mm-dd*N/A" splits into the field HIRED, the type DATE,
// the format yyyy-mm-dd and the NULLIF text N/A.
INSTANTIATE_TEST_SUITE_P(
    Separators, FieldMapTextTest,
    testing::Values(
        TFieldMapCase{"Star", "NAME*VARCHAR2(50)**|HIRED*DATE*yyyy-mm-dd*N/A",
                      {{"NAME", "", ""}, {"HIRED", "yyyy-mm-dd", "N/A"}}},
        TFieldMapCase{"Comma", "NAME,VARCHAR2,,|HIRED,DATE,dd/mm/yyyy,-", {{"NAME", "", ""}, {"HIRED", "dd/mm/yyyy", "-"}}},
        TFieldMapCase{"Hash", "NAME#VARCHAR2##none", {{"NAME", "", "none"}}},
        // Three parts: the third is the NULLIF text.
        TFieldMapCase{"ThreeParts", "NAME*VARCHAR2*null|ID*NUMBER*", {{"NAME", "", "null"}, {"ID", "", ""}}},
        // "*" wins when present, so a comma inside a format stays in the format.
        TFieldMapCase{"StarBeforeComma", "D*DATE*dd,mm,yyyy*", {{"D", "dd,mm,yyyy", ""}}}),
    [](const testing::TestParamInfo<TFieldMapCase>& I) { return std::string(I.param.Name); });

// An entry with only two parts, "NAME*VARCHAR2", makes the whole load throw with this exact
// message. FAIL is reached only if nothing is thrown.
TEST_F(DestOptionsTest, AnEntryOfFewerThanThreePartsFailsTheLoad) {
  TTableDestOptions Options;
  try {
    Options.LoadFromFile(SessionFile("DestFields=NAME*VARCHAR2|ID\r\n"), "Load");
    FAIL() << "accepted";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "TTableDestOptions.LoadFromFile, Parse Fields Error.");
  }
}

// The keys without the "Dest" prefix (Schema, Table, Fields) are read too. LoadType 2 reads as
// Update, and the schema lands in both the schema and the table options. UpdateKey is absent from
// the file and reads as empty.
TEST_F(DestOptionsTest, SessionKeysAndFallbacks) {
  TTableDestOptions Options;
  Options.LoadFromFile(SessionFile("Schema=SCOTT\r\nTable=EMP\r\nLoadType=2\r\nFields=ID*NUMBER**\r\n"
                                   "SaveToSql=1\r\nSaveToSqlFile=out.sql\r\nSqlToSqlEncoding=UTF-8\r\n"),
                       "Load");
  EXPECT_EQ(Options.SchemaOptions().Schema, "SCOTT");
  EXPECT_EQ(Options.TableOptions().Schema, "SCOTT");
  EXPECT_EQ(Options.TableOptions().Table, "EMP");
  EXPECT_EQ(Options.TableOptions().LoadType, TLoadType::Update);
  EXPECT_EQ(Options.TableOptions().UpdateKey, "");
  EXPECT_TRUE(Options.TableOptions().SaveToSql);
  EXPECT_EQ(Options.FieldCount(), 1);

  // A load type out of range or given by name fails the load instead of reading as Append; a missing
  // one reads as Append.
  for (const char* Bad : {"7", "-1", "Replace", "1.0"}) {
    try {
      Options.LoadFromFile(SessionFile(std::string("DestTable=EMP\r\nLoadType=") + Bad + "\r\n"), "Load");
      ADD_FAILURE() << Bad << " accepted";
    } catch (const EConvertError& E) {
      EXPECT_NE(E.Message().find(std::string("Invalid value \"") + Bad + "\" of key \"LoadType\""), std::string::npos)
          << E.Message();
      EXPECT_NE(E.Message().find("from 0 to 3"), std::string::npos) << E.Message();
    }
  }
  // The same Options object is loaded again. This file has no field map, and the one field from
  // the earlier load must remain.
  Options.LoadFromFile(SessionFile("DestTable=EMP\r\n"), "Load");
  EXPECT_EQ(Options.TableOptions().LoadType, TLoadType::Append);
  EXPECT_EQ(Options.FieldCount(), 1) << "no field map in the file keeps the fields";
}

// "SaveToSql" decides between writing a script and loading the live table: every usual boolean word
// counts, any other value fails the load naming the key instead of reading as "no".
struct TSaveToSqlCase {
  // Value is written as the SaveToSql key's text.
  const char* Value;
  int Expected;  // 1 true, 0 false, -1 refused
};

// Lets gtest print a case as "SaveToSql=<value>" in its messages instead of a dump of the struct's
// bytes.
void PrintTo(const TSaveToSqlCase& C, std::ostream* Os) { *Os << "SaveToSql=" << C.Value; }

class SaveToSqlWordTest : public DestOptionsTest, public testing::WithParamInterface<TSaveToSqlCase> {};

TEST_P(SaveToSqlWordTest, ReadsTheUsualWordsAndRefusesOthers) {
  TTableDestOptions Options;
  const std::string File = SessionFile(std::string("DestTable=EMP\r\nSaveToSql=") + GetParam().Value + "\r\n");
  // A refused value must throw EConvertError naming the value and the key. The return skips the
  // read check, which would otherwise throw again.
  if (GetParam().Expected < 0) {
    try {
      Options.LoadFromFile(File, "Load");
      ADD_FAILURE() << GetParam().Value << " accepted";
    } catch (const EConvertError& E) {
      EXPECT_NE(E.Message().find(std::string("Invalid value \"") + GetParam().Value + "\" of key \"SaveToSql\""),
                std::string::npos)
          << E.Message();
    }
    return;
  }
  Options.LoadFromFile(File, "Load");
  EXPECT_EQ(Options.TableOptions().SaveToSql, GetParam().Expected == 1);
}

INSTANTIATE_TEST_SUITE_P(Words, SaveToSqlWordTest,
                         testing::Values(TSaveToSqlCase{"yes", 1}, TSaveToSqlCase{"YES", 1}, TSaveToSqlCase{"on", 1},
                                         TSaveToSqlCase{"On", 1}, TSaveToSqlCase{"true", 1}, TSaveToSqlCase{"1", 1},
                                         TSaveToSqlCase{"no", 0}, TSaveToSqlCase{"OFF", 0}, TSaveToSqlCase{"False", 0},
                                         TSaveToSqlCase{"0", 0}, TSaveToSqlCase{"", 0}, TSaveToSqlCase{"ja", -1},
                                         TSaveToSqlCase{"2", -1}, TSaveToSqlCase{"-1", -1}, TSaveToSqlCase{"y es", -1}),
                         [](const auto& Info) {
                           // Builds a test name as "V_" plus the value with every non-alphanumeric
                           // character turned into "_", then the case index. For example, "-1" at
                           // index 13 gives "V__1_13" and the empty value at index 10 gives
                           // "V__10", so the index keeps names distinct that would otherwise
                           // differ only by punctuation.
                           std::string N = std::string("V_") + Info.param.Value;
                           for (char& C : N)
                             if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
                           return N + "_" + std::to_string(Info.index);
                         });

// With Append, the UpdateKey is not written even though it is set. The field is saved as
// name*type*format*nullif with an empty type, "HIRED**yyyy-mm-dd*N/A", and SaveToSql is saved as
// "0".
TEST_F(DestOptionsTest, SavingWritesTheUpdateKeyOnlyForUpdateAndUpsert) {
  TTableDestOptions Options;
  Options.TableOptions().Table = "EMP";
  Options.TableOptions().UpdateKey = "ID";
  Options.TableOptions().LoadType = TLoadType::Append;
  TDestItemInfo Info;
  Info.FieldName = "HIRED";
  Info.DataFormat = "yyyy-mm-dd";
  Info.NullIf = "N/A";
  Options.AddFieldRaw(Info);
  const std::string Path = Dir.File("saved.xif");
  Options.SaveToFile(Path, "Load");
  TMyIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadString("Load", "LoadType", "?"), "0");
  EXPECT_FALSE(Ini.ValueExists("Load", "UpdateKey"));
  EXPECT_EQ(Ini.ReadString("Load", "DestFields", "?"), "HIRED**yyyy-mm-dd*N/A");
  EXPECT_EQ(Ini.ReadString("Load", "SaveToSql", "?"), "0");

  // Upsert is saved as "3" and writes the UpdateKey. The Ini object built before this save is
  // expected to read the new values.
  Options.TableOptions().LoadType = TLoadType::Upsert;
  Options.SaveToFile(Path, "Load");
  EXPECT_EQ(Ini.ReadString("Load", "LoadType", "?"), "3");
  EXPECT_EQ(Ini.ReadString("Load", "UpdateKey", "?"), "ID");

  // The round trip reads back as SameAs the saved options. Changing only UpdateKey breaks SameAs,
  // so UpdateKey is part of the comparison.
  TTableDestOptions Loaded;
  Loaded.LoadFromFile(Path, "Load");
  EXPECT_TRUE(Loaded.SameAs(Options));
  Loaded.TableOptions().UpdateKey = "NAME";
  EXPECT_FALSE(Loaded.SameAs(Options));
}

// The load history's keys: read strictly (a bad value fails the load naming its key), written only
// when set, so that a session without them reads and saves as before.
struct THistoryKeysCase {
  const char* Name;
  const char* Keys;
  // The key a refusal must name; nullptr marks a case that must load.
  const char* RefusedKey;  // the key a refusal names; null: read
  bool LoadHistory;
  const char* HistoryTable;
  bool Reload;
};

void PrintTo(const THistoryKeysCase& C, std::ostream* Os) { *Os << C.Name; }

class HistoryKeysTest : public DestOptionsTest, public testing::WithParamInterface<THistoryKeysCase> {};

// For a refused case, the test only checks that the EConvertError message contains 'of key
// "<RefusedKey>"'. For an accepted case, it checks the read values, that ItemHistory exists
// exactly when LoadHistory is set, and that the saved file holds each key only when set:
// LoadHistory when true, HistoryTable when non-empty, Reload when true.
TEST_P(HistoryKeysTest, ReadStrictlyAndWrittenOnlyWhenSet) {
  const THistoryKeysCase& Case = GetParam();
  TTableDestOptions Options;
  const std::string File = SessionFile(std::string("DestTable=EMP\r\n") + Case.Keys);
  if (Case.RefusedKey) {
    try {
      Options.LoadFromFile(File, "Load");
      ADD_FAILURE() << Case.Keys << " accepted";
    } catch (const EConvertError& E) {
      EXPECT_NE(E.Message().find(std::string("of key \"") + Case.RefusedKey + "\""), std::string::npos) << E.Message();
    }
    return;
  }
  Options.LoadFromFile(File, "Load");
  const TDestTableOptions& T = Options.TableOptions();
  EXPECT_EQ(T.LoadHistory, Case.LoadHistory);
  EXPECT_EQ(T.HistoryTable, Case.HistoryTable);
  EXPECT_EQ(T.Reload, Case.Reload);
  EXPECT_EQ(Options.ItemHistory() != nullptr, Case.LoadHistory);

  const std::string Saved = Dir.File("saved.xif");
  Options.SaveToFile(Saved, "Load");
  TMyIniFile Ini(Saved);
  EXPECT_EQ(Ini.ValueExists("Load", "LoadHistory"), Case.LoadHistory);
  EXPECT_EQ(Ini.ValueExists("Load", "HistoryTable"), *Case.HistoryTable != 0);
  EXPECT_EQ(Ini.ValueExists("Load", "Reload"), Case.Reload);
  // The saved file must load back as SameAs the original. Flipping Reload must break SameAs.
  TTableDestOptions Again;
  Again.LoadFromFile(Saved, "Load");
  EXPECT_TRUE(Again.SameAs(Options));
  Again.TableOptions().Reload = !Case.Reload;
  EXPECT_FALSE(Again.SameAs(Options)) << "Reload is compared";
}

// "Off" reads LoadHistory=0 and Reload=no, yet the saved file then holds neither key.
// "SchemaAndTable" accepts a schema-qualified name containing $ and #. The refused HistoryTable
// texts carry a quote, a blank, a leading digit, three parts, an empty schema, or excess length.
// In "ReloadNumber", Reload=2 fails naming Reload even though LoadHistory=1 is valid.
INSTANTIATE_TEST_SUITE_P(
    Keys, HistoryKeysTest,
    testing::Values(
        THistoryKeysCase{"Absent", "", nullptr, false, "", false},
        THistoryKeysCase{"Off", "LoadHistory=0\r\nReload=no\r\n", nullptr, false, "", false},
        THistoryKeysCase{"OnDefaultTable", "LoadHistory=1\r\n", nullptr, true, "", false},
        THistoryKeysCase{"OnNamedTable", "LoadHistory=yes\r\nHistoryTable=loads_Done\r\nReload=1\r\n", nullptr, true,
                         "loads_Done", true},
        THistoryKeysCase{"SchemaAndTable", "LoadHistory=1\r\nHistoryTable=ETL.LOAD$HIST#1\r\n", nullptr, true,
                         "ETL.LOAD$HIST#1", false},
        THistoryKeysCase{"LoadHistoryWord", "LoadHistory=sometimes\r\n", "LoadHistory", false, "", false},
        THistoryKeysCase{"ReloadNumber", "LoadHistory=1\r\nReload=2\r\n", "Reload", false, "", false},
        THistoryKeysCase{"TableQuote", "HistoryTable=H\"; DROP TABLE EMP; --\r\n", "HistoryTable", false, "", false},
        THistoryKeysCase{"TableBlank", "HistoryTable=LOAD HISTORY\r\n", "HistoryTable", false, "", false},
        THistoryKeysCase{"TableDigitFirst", "HistoryTable=1HISTORY\r\n", "HistoryTable", false, "", false},
        THistoryKeysCase{"TableThreeParts", "HistoryTable=A.B.C\r\n", "HistoryTable", false, "", false},
        THistoryKeysCase{"TableNoSchema", "HistoryTable=.HISTORY\r\n", "HistoryTable", false, "", false},
        THistoryKeysCase{"TableTooLong", "HistoryTable=H12345678901234567890123456789012345678901234567890123456789"
                                         "012345678901234567890123456789012345678901234567890123456789012345678901\r\n",
                         "HistoryTable", false, "", false}),
    [](const testing::TestParamInfo<THistoryKeysCase>& I) { return std::string(I.param.Name); });

// AddField drops the format because the table structure here is empty and knows no date column
// NAME. AddFieldRaw keeps the format as given. Both calls append, hence indices 0 and 1.
TEST_F(DestOptionsTest, AFormatForANonDateColumnIsDroppedOnlyWhenAddedThroughThePage) {
  TTableDestOptions Options;
  TDestItemInfo Info;
  Info.FieldName = "NAME";
  Info.DataFormat = "yyyy-mm-dd";
  Options.AddField(Info);  // the table structure knows no date column NAME
  EXPECT_EQ(Options.FieldFormat(0), "");
  Options.AddFieldRaw(Info);
  EXPECT_EQ(Options.FieldFormat(1), "yyyy-mm-dd");
}

// The destination factories are process-wide settings; both are cleared at the end. The inner
// block ends the options' life before that happens.
TEST_F(DestOptionsTest, WriterChoice) {
  // The destination side as the application sets it up, before any logon.
  TDBObjectFactory Factory("Oracle");
  TDBConvertObjectFactory Convert;
  SetDestDBObjectFactory(&Factory);
  SetDestDBConvertObjectFactory(&Convert);
  {
    TTableDestOptions Options;
    Options.TableOptions().SaveToSql = true;
    Options.TableOptions().SaveToSqlFile = Dir.File("out_#yyyy#.sql");
    // With SaveToSql and a file name, a script writer is chosen. Its file name no longer contains
    // the "#" marks of the pattern.
    Options.SelectWriter();
    auto* Script = dynamic_cast<TSqlWriter*>(Options.DataWriter());
    ASSERT_NE(Script, nullptr);
    EXPECT_EQ(Script->FileName().find('#'), std::string::npos) << Script->FileName();

    // SaveToSql without a file name: the rows go to the table, on the factory's connection.
    Options.TableOptions().SaveToSqlFile = "";
    // Choosing again replaces the writer. Without a file name, the table writer is chosen, on the
    // same connection the factory gives.
    Options.SelectWriter();
    auto* Table = dynamic_cast<TOracleWriter*>(Options.DataWriter());
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(Table->Connection(), Factory.GetConnection());
  }
  SetDestDBConvertObjectFactory(nullptr);
  SetDestDBObjectFactory(nullptr);
}

// Classes are created by database type. "Microsoft SQL Server" yields a connection whose provider
// name is "SQL Server". The message for "Mysql" shows the helper's class name is built as
// "U<type>DBHelper.T<type>DBHelper".
TEST(DBObjectFactory, ClassesByDatabaseTypeAndRole) {
  RegisterOracleDestClasses();
  EXPECT_NE(dynamic_cast<TOracleDBHelper*>(TDBObjectFactory::CreateDBHelperFor("Oracle").get()), nullptr);
  EXPECT_EQ(TDBObjectFactory::CreateConnection("Oracle")->ProviderName(), "Oracle");
  EXPECT_EQ(TDBObjectFactory::CreateConnection("Microsoft SQL Server")->ProviderName(), "SQL Server");
  try {
    TDBObjectFactory::CreateDBHelperFor("Mysql");
    FAIL() << "an unregistered class was created";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Can not find class type: UMysqlDBHelper.TMysqlDBHelper");
  }
  // A class registered under a role's name that is not of the role's base class.
  TRttiUtil::RegisterClass<TOracleWriter>("UWrongDBHelper.TWrongDBHelper");
  try {
    TDBObjectFactory::CreateDBHelperFor("Wrong");
    FAIL() << "a writer was taken for a dialect";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Cast Error: TObject to TDBHelper, Real type: TOracleWriter");
  }
}

}  // namespace
