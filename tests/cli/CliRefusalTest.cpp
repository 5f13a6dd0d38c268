// Sessions that cannot be run as written are refused before the first write: the program exits 1,
// the log names the setting and the value at fault, and the destination table keeps every row it had.
// Runs the built program against the Oracle stand-in.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "support/TestSupport.h"
#include "support/Standin.h"

using TestSupport::BinaryPath;
using TestSupport::Env;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TRunResult;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

// One session key set that must be refused: the keys replace or join the base session's keys.
struct TRefusalCase {
  const char* Name;
  const char* Keys;      // lines "Key=Value\n" put before the base keys: the first of two equal keys counts
  const char* Expected;  // part of the log's error line
};

// Field maps of two fields and of one, with the source columns they take.
#define ID_NAME "Columns=1|2\nSelectedColumnNames=ID|NAME\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n"
#define ID_ONLY "Columns=1\nSelectedColumnNames=ID\nDestFields=ID*NUMBER**\n"

void PrintTo(const TRefusalCase& C, std::ostream* Os) { *Os << C.Name; }

//! A table with three rows, a two-record file and the run of a session over both.
class CliRun : public ::testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    Table = "TAV_REFUSE_" + std::to_string(::getpid());
    ASSERT_EQ(Sql("drop table if exists \"" + Table + "\"; create table \"" + Table +
                  "\" (\"ID\" numeric(10), \"NAME\" VARCHAR2(20), \"HIRED\" DATE); insert into \"" + Table +
                  "\" values (1, 'one', null), (2, 'two', null), (3, 'three', null);")
                  .ExitCode,
              0);
    WriteFile(Dir.File("items.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>"
                                     "<item><ID>1</ID><NAME>uno</NAME><HIRED>2021-03-02</HIRED></item>"
                                     "<item><ID>9</ID><NAME>nueve</NAME><HIRED>2021-03-04</HIRED></item>"
                                     "</items>\n");
  }
  void TearDown() override {
    if (!Table.empty()) Sql("drop table if exists \"" + Table + "\";");
  }

  TRunResult Sql(const std::string& Text) {
    return RunProgram("/usr/bin/psql", {"-X", "-q", "-tA", "-v", "ON_ERROR_STOP=1", Env("STANDIN_PSQL_URL"), "-c", Text});
  }
  std::string Rows() { return Sql("select \"ID\", \"NAME\" from \"" + Table + "\" order by 1").Stdout; }

  //! Runs a session of Keys and the base keys; the logon comes from the command line.
  TRunResult RunSession(const std::string& Keys) {
    WriteFile(Dir.File("items.xif"), "[Load]\n" + Keys + "ConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n" +
                                         "SourceFile=" + Dir.File("items.xml") + "\nDataItem=<items>|<item>\nDestTable=" +
                                         Table + "\n");
    std::filesystem::remove(Dir.File("run.log"));
    return RunProgram(BinaryPath(),
                      {"session=" + Dir.File("items.xif"), "oracle_database=" + Env("STANDIN_DATABASE"),
                       "oracle_username=" + Env("STANDIN_USERNAME"), "logfile=" + Dir.File("run.log")},
                      {"TAVROLIN_ORACLE_PASSWORD=" + Env("STANDIN_PASSWORD"), "XDG_DATA_HOME=" + Dir.File("data"),
                       "XDG_CONFIG_HOME=" + Dir.File("config")},
                      Dir.Path().string(), 120);
  }
  std::string Log() const {
    return std::filesystem::exists(Dir.File("run.log")) ? ReadFile(Dir.File("run.log")) : "";
  }

  TTempDir Dir;
  std::string Table;
};

class CliRefusal : public CliRun, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(CliRefusal, NothingIsWrittenAndTheRunExitsOne) {
  const TRefusalCase& C = GetParam();
  const std::string Before = Rows();
  ASSERT_EQ(Before, "1|one\n2|two\n3|three\n");
  TRunResult R = RunSession(C.Keys);
  EXPECT_EQ(R.ExitCode, 1) << Log();
  EXPECT_NE(Log().find(C.Expected), std::string::npos) << Log();
  EXPECT_EQ(Rows(), Before) << Log();
}

// Update and Upsert need their key among the mapped fields: without it the update statement has no
// condition and would set every row of the table to each record in turn.
INSTANTIATE_TEST_SUITE_P(
    UpdateKey, CliRefusal,
    testing::Values(
        TRefusalCase{"UpdateEmptyKey", "LoadType=2\nUpdateKey=\n" ID_NAME,
                     "UpdateKey is empty; an Update load needs a key field (the mapped fields are ID, NAME)"},
        TRefusalCase{"UpdateMisspeltKey", "LoadType=2\nUpdateKey=IDD\n" ID_NAME,
                     "UpdateKey \"IDD\" is not a mapped field (the mapped fields are ID, NAME)"},
        TRefusalCase{"UpdateKeyNotMapped", "LoadType=2\nUpdateKey=HIRED\n" ID_NAME,
                     "UpdateKey \"HIRED\" is not a mapped field (the mapped fields are ID, NAME)"},
        TRefusalCase{"UpsertMisspeltKey", "LoadType=3\nUpdateKey=IDD\n" ID_NAME,
                     "UpdateKey \"IDD\" is not a mapped field"},
        TRefusalCase{"UpdateOnlyTheKey", "LoadType=2\nUpdateKey=ID\n" ID_ONLY,
                     "UpdateKey \"ID\" is the only mapped field; an Update load has no column to set"}),
    [](const testing::TestParamInfo<TRefusalCase>& I) { return std::string(I.param.Name); });

// Replace empties the table only once everything that can be checked before the first write is
// known to be right.
INSTANTIATE_TEST_SUITE_P(
    ReplaceChecks, CliRefusal,
    testing::Values(
        TRefusalCase{"ColumnTheTableLacks",
                     "LoadType=1\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**|NOPE*NUMBER**\n",
                     "Field \"NOPE\" of the field map is not a column of table"},
        TRefusalCase{"UnusableDateFormat", "LoadType=1\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**|HIRED*DATE*dd.mm.yyyy hh:nn*\n",
                     "Date format \"dd.mm.yyyy hh:nn\" of column HIRED can not be used: \"NN\" is no element of a date format"},
        TRefusalCase{"MissingTableNamedByTheSession",
                     "LoadType=1\nDestTable=TAV_NO_SUCH_TABLE\n" ID_NAME,
                     "Destination table \"TAV_NO_SUCH_TABLE\" can not be read: "}),
    [](const testing::TestParamInfo<TRefusalCase>& I) { return std::string(I.param.Name); });

// Numbers of the session file are read strictly with their ranges: none wraps, none turns into a
// default, and a Replace session holding one changes nothing.
#define REPLACE_ALL "LoadType=1\n" ID_NAME
INSTANTIATE_TEST_SUITE_P(
    StrictNumbers, CliRefusal,
    testing::Values(
        TRefusalCase{"LoadRowsBeyond64Bits", "LoadRowsType=Part\nLoadRows=99999999999999999999\n" REPLACE_ALL,
                     "Invalid value \"99999999999999999999\" of key \"LoadRows\" in section [Load]"},
        TRefusalCase{"LoadRowsBeyond32Bits", "LoadRowsType=Part\nLoadRows=4294967296\n" REPLACE_ALL,
                     "allowed are whole numbers from 0 to 2147483647."},
        TRefusalCase{"LoadRowsNegative", "LoadRowsType=Part\nLoadRows=-5\n" REPLACE_ALL,
                     "Invalid value \"-5\" of key \"LoadRows\""},
        TRefusalCase{"SkipRowsBeyond32Bits", "LoadRowsType=Part\nLoadRows=10\nSkipRows=4294967297\n" REPLACE_ALL,
                     "Invalid value \"4294967297\" of key \"SkipRows\""},
        TRefusalCase{"SkipRowsNegative", "LoadRowsType=Part\nLoadRows=10\nSkipRows=-3\n" REPLACE_ALL,
                     "Invalid value \"-3\" of key \"SkipRows\""},
        TRefusalCase{"LoadRowsTypeMisspelt", "LoadRowsType=Prat\nLoadRows=1\n" REPLACE_ALL,
                     "Invalid value \"Prat\" of key \"LoadRowsType\" in section [Load]"},
        TRefusalCase{"LoadTypeSeven", "LoadType=7\n" ID_NAME,
                     "Invalid value \"7\" of key \"LoadType\" in section [Load]"},
        TRefusalCase{"LoadTypeByName", "LoadType=Replace\n" ID_NAME,
                     "allowed are whole numbers from 0 to 3."},
        TRefusalCase{"ErrorsToAllowText", "ErrorsToAllow=fifty\n" REPLACE_ALL,
                     "Invalid value \"fifty\" of key \"ErrorsToAllow\""},
        TRefusalCase{"SublevelHuge", "Sublevel=1000000\n" REPLACE_ALL,
                     "Invalid value \"1000000\" of key \"Sublevel\" in section [Load]"}),
    [](const testing::TestParamInfo<TRefusalCase>& I) { return std::string(I.param.Name); });
#undef REPLACE_ALL

// A file whose fault lies far behind its start: Append writes while the rest of the file is still
// being checked, and the rows written are taken back when the check fails; Replace waits for the
// check before it empties the table. The log names the fault's line and column.
struct TTailCase {
  const char* Name;
  const char* LoadType;
  const char* Tail;      // follows the good records, from the start of the last line
  int FaultLine;         // the fault's line within Tail (0: its first)
  const char* Expected;  // part of the log's error line
  const char* Encoding = "UTF-8";  // the declared encoding
};

void PrintTo(const TTailCase& C, std::ostream* Os) { *Os << C.Name; }

class CliUnreadableTail : public CliRun, public ::testing::WithParamInterface<TTailCase> {};

TEST_P(CliUnreadableTail, ChangesNothing) {
  const TTailCase& C = GetParam();
  constexpr int RECORDS = 100000;
  std::string Xml = "<?xml version=\"1.0\" encoding=\"" + std::string(C.Encoding) + "\"?>\n<items>\n";
  for (int I = 0; I < RECORDS; ++I)
    Xml += "<item><ID>" + std::to_string(100 + I) + "</ID><NAME>n" + std::to_string(I) + "</NAME></item>\n";
  Xml += C.Tail;
  WriteFile(Dir.File("items.xml"), Xml);
  TRunResult R = RunSession(std::string("LoadType=") + C.LoadType + "\n" ID_NAME);
  EXPECT_EQ(R.ExitCode, 1) << Log();
  EXPECT_NE(Log().find(std::string(C.Expected) + " at line " + std::to_string(RECORDS + 3 + C.FaultLine)),
            std::string::npos)
      << Log();
  EXPECT_EQ(Sql("select count(*), min(\"ID\"), max(\"ID\") from \"" + Table + "\"").Stdout, "3|1|3\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CliUnreadableTail,
    testing::Values(TTailCase{"AppendTruncated", "0", "<item><ID>7</ID>", 0, "no element found"},
                    TTailCase{"AppendUndefinedEntity", "0", "<item><ID>7</ID><NAME>&nope;</NAME></item></items>\n", 0,
                              "undefined entity"},
                    TTailCase{"AppendSecondRoot", "0", "</items>\n<items/>\n", 1, "junk after document element"},
                    TTailCase{"ReplaceDuplicateAttribute", "1", "<item a=\"1\" a=\"2\"/></items>\n", 0,
                              "duplicate attribute"},
                    TTailCase{"ReplaceUtf8BytesDeclaredAscii", "1",
                              "<item><ID>7</ID><NAME>caf\xC3\xA9</NAME></item></items>\n", 0,
                              "byte 0xC3 is not US-ASCII, the declared encoding,", "US-ASCII"},
                    TTailCase{"AppendByteUndefinedInCp1252", "0", "<item><ID>7</ID><NAME>a\x81</NAME></item></items>\n",
                              0, "invalid windows-1252 character (byte 0x81)", "windows-1252"}),
    [](const testing::TestParamInfo<TTailCase>& I) { return std::string(I.param.Name); });

}  // namespace
