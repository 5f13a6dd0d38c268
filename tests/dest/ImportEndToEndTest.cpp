// Imports run as a user runs them: the built program with a session file and a command-line logon,
// loading XML files into Oracle tables. Every case runs on each transport: the stand-in transport,
// the client-library transport through the tests' libclntsh.so backed by the stand-in, and (label
// "oracle", only when TAVROLIN_TEST_ORACLE is set) the client-library transport against a real
// Oracle database.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "support/OracleTarget.h"
#include "support/TestSupport.h"
#include "text/TextUtil.h"
#include "support/Standin.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

struct TRecord {
  std::vector<std::pair<std::string, std::string>> Fields;
};

//! An XML document of <rows><row><NAME>value</NAME>...</row>...</rows>.
std::string Xml(const std::vector<Row>& Records, const std::vector<std::string>& Columns) {
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
  for (const Row& R : Records) {
    Text += "  <row>";
    for (size_t i = 0; i < Columns.size(); ++i) Text += "<" + Columns[i] + ">" + R[i] + "</" + Columns[i] + ">";
    Text += "</row>\n";
  }
  return Text + "</rows>\n";
}

//! A small tmpfs mounted on a fresh folder for the test's lifetime; Mounted() is false (and Why
//! says why) where this process may not mount.
class TSmallTmpfs {
public:
  explicit TSmallTmpfs(const std::string& Folder) : FFolder(Folder) {
    fs::create_directories(Folder);
    if (::mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=64k") == 0)
      FMounted = true;
    else
      Why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
  ~TSmallTmpfs() {
    if (FMounted) ::umount2(FFolder.c_str(), MNT_DETACH);
  }
  TSmallTmpfs(const TSmallTmpfs&) = delete;
  TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;
  bool Mounted() const { return FMounted; }
  //! Fills the file system with one file, leaving at most Spare bytes free.
  void Fill(size_t Spare) {
    std::FILE* F = std::fopen((FFolder + "/filler").c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::setvbuf(F, nullptr, _IONBF, 0);
    const std::string Block(512, 'f');
    while (std::fwrite(Block.data(), 1, Block.size(), F) == Block.size()) {
    }
    std::fclose(F);
    if (Spare > 0) fs::resize_file(FFolder + "/filler", fs::file_size(FFolder + "/filler") - Spare);
  }
  std::string Why;

private:
  std::string FFolder;
  bool FMounted = false;
};

//! The row count of the log's summary line "<n> records    Elapsed: ...", or -1 when it has none.
long long LoggedRecords(const std::string& Log) {
  std::smatch M;
  static const std::regex Summary(R"((\d+) records    Elapsed: )");
  return std::regex_search(Log, M, Summary) ? std::stoll(M[1]) : -1;
}

//! Where a case runs.
enum class TTarget { Standin, OciStandin, Oracle };

std::string TargetName(const testing::TestParamInfo<TTarget>& Info) {
  switch (Info.param) {
    case TTarget::Standin: return "Standin";
    case TTarget::OciStandin: return "OciStandin";
    case TTarget::Oracle: return "Oracle";
  }
  return "";
}

void PrintTo(TTarget T, std::ostream* Os) { *Os << TargetName(testing::TestParamInfo<TTarget>(T, 0)); }

class ImportEndToEndTest : public testing::TestWithParam<TTarget> {
protected:
  void SetUp() override {
    OracleTarget::TLogon Logon;
    if (GetParam() == TTarget::Oracle) {
      if (!OracleTarget::OracleLogon(Logon))
        GTEST_SKIP() << OracleTarget::NOT_SET << " to run the imports against an Oracle database";
    } else {
      STANDIN_REQUIRED();
      // The checks read the tables through the stand-in transport in both stand-in cases.
      Logon = OracleTarget::StandinLogon();
    }
    Username = Logon.Username;
    Password = Logon.Password;
    Database = Logon.Database;
    Connection = OracleTarget::Open(Logon);
  }
  void TearDown() override {
    if (Connection)
      for (const std::string& T : Tables) Standin::TryExec(*Connection, "drop table \"" + T + "\"");
  }

  //! Text with the tables' names ("ORAE_...") made unique to this process: the cases of the
  //! transports run in parallel.
  static std::string Local(const std::string& Text) {
    static const std::string Prefix = "ORAE" + std::to_string(::getpid()) + "_";
    return TextUtil::ReplaceAll(Text, "ORAE_", Prefix);
  }
  void Exec(const std::string& Sql) { Connection->ExecSQL(Local(Sql)); }
  int64_t Count(const std::string& Table) { return Standin::Count(*Connection, Local(Table)); }

  void CreateTable(const std::string& Name, const std::string& Columns) {
    const std::string Table = Local(Name);
    Standin::TryExec(*Connection, "drop table \"" + Table + "\"");
    Connection->ExecSQL("create table \"" + Table + "\" (" + Columns + ")");
    Tables.push_back(Table);
  }

  //! A ".xif" session loading File's <row> elements into Table.
  std::string Session(const std::string& Name, const std::string& DataFile, const std::string& Table,
                      int LoadType, const std::string& Fields, const std::string& Extra = "") {
    const std::string Path = Dir.File(Name);
    WriteFile(Path, "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\n"
                    "SourceFile=" + DataFile + "\r\nDataItem=<rows>|<row>\r\n"
                    "DestTable=" + Local(Table) + "\r\nLoadType=" + std::to_string(LoadType) +
                    "\r\nDestFields=" + Fields + "\r\n" + Extra);
    return Path;
  }

  //! Runs the program on Session with a command-line logon; Log receives the log file's text. In
  //! the client-library case on the stand-in, the tests' client library must also have freed every
  //! handle when the program ends.
  TestSupport::TRunResult Run(const std::string& SessionFile, const std::string& WrongPassword = "") {
    return RunWith(SessionFile, Dir.File("run.log"), {}, WrongPassword);
  }
  //! Run with the log file LogFile and extra environment entries "NAME=value".
  TestSupport::TRunResult RunWith(const std::string& SessionFile, const std::string& LogFile,
                                  std::vector<std::string> Env, const std::string& WrongPassword = "") {
    const std::string Report = Dir.File("client.txt");
    fs::remove(LogFile);
    fs::remove(Report);
    for (const std::string& E : TransportEnv(Report)) Env.push_back(E);
    std::vector<std::string> Args = {"session=" + SessionFile, "logfile=" + LogFile, "oracle_username=" + Username,
                                     "oracle_password=" + (WrongPassword.empty() ? Password : WrongPassword),
                                     "oracle_database=" + Database};
    Args.insert(Args.end(), ExtraArgs.begin(), ExtraArgs.end());
    auto Result = TestSupport::RunProgram(TestSupport::BinaryPath(), Args, Env);
    std::error_code Ec;
    Log = fs::is_regular_file(LogFile, Ec) ? ReadFile(LogFile) : "";
    ExpectThroughClient(Report);
    return Result;
  }

  //! The environment of a run on this case's transport; Report: where the tests' client library
  //! writes its journal when the run ends.
  std::vector<std::string> TransportEnv(const std::string& Report) const {
    switch (GetParam()) {
      case TTarget::OciStandin:
        // The transport left to its default: the client library.
        return {"TAVROLIN_ORACLE_TRANSPORT=", std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR, "OCISTUB_REPORT=" + Report};
      case TTarget::Oracle: return {"TAVROLIN_ORACLE_TRANSPORT=oci"};
      case TTarget::Standin: break;
    }
    return {};
  }

  //! In the client-library case on the stand-in: the run went through the tests' client library,
  //! which had every handle freed and saw no misuse when the program ended (its Report).
  void ExpectThroughClient(const std::string& Report) const {
    if (GetParam() != TTarget::OciStandin) return;
    const std::string Client = fs::exists(Report) ? ReadFile(Report) : "";
    EXPECT_NE(Client.find("OCIServerAttach dblink=(DESCRIPTION="), std::string::npos)
        << "the run did not go through the client library\n" << Client.substr(0, 2000);
    const std::string Summary = Client.substr(0, Client.find('\n'));
    EXPECT_TRUE(Summary.ends_with(" live=0 misuse=0")) << "handles left or the interface misused\n" << Client.substr(0, 4000);
  }

  Rows Select(const std::string& Sql) { return Standin::Rows(*Connection, Local(Sql)); }

  TestSupport::TTempDir Dir;
  std::unique_ptr<TConnection> Connection;
  std::vector<std::string> Tables;
  std::string Log;
  std::string Username, Password, Database;
  //! Command-line arguments every run gets after the logon ("oracle_unicode=True").
  std::vector<std::string> ExtraArgs;
};

const char* const PEOPLE_COLUMNS = "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20), \"AMOUNT\" NUMBER(10,2)";
const char* const PEOPLE_FIELDS = "ID*NUMBER**|NAME*VARCHAR2**|AMOUNT*NUMBER**";

TEST_P(ImportEndToEndTest, EachLoadType) {
  CreateTable("ORAE_LOAD", PEOPLE_COLUMNS);
  const std::string Data = Dir.File("people.xml");
  WriteFile(Data, Xml({{"1", "Ann", "10.5"}, {"2", "Bob", "20"}, {"3", "Cy", "30.25"}}, {"ID", "NAME", "AMOUNT"}));
  const std::string Order = "select \"ID\", \"NAME\", \"AMOUNT\" from \"ORAE_LOAD\" order by 1, 2";

  // Append twice doubles the rows.
  const std::string Append = Session("append.xif", Data, "ORAE_LOAD", 0, PEOPLE_FIELDS);
  auto R = Run(Append);
  ASSERT_EQ(R.ExitCode, 0) << Log;
  R = Run(Append);
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Count("ORAE_LOAD"), 6);

  // Replace empties first, holding the database's lock for loads (the test user is granted it):
  // the server read the call, or the log would ask for the grant.
  Exec("insert into \"ORAE_LOAD\" values (99, 'Old', 1)");
  R = Run(Session("replace.xif", Data, "ORAE_LOAD", 1, PEOPLE_FIELDS));
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select(Order), (Rows{{"1", "Ann", "10.5"}, {"2", "Bob", "20"}, {"3", "Cy", "30.25"}}));
  EXPECT_EQ(Log.find("DBMS_LOCK"), std::string::npos) << Log;

  // Update changes only the keyed rows and inserts nothing.
  Exec("delete from \"ORAE_LOAD\"");
  Exec("insert into \"ORAE_LOAD\" values (1, 'One', 0)");
  Exec("insert into \"ORAE_LOAD\" values (9, 'Nine', 0)");
  R = Run(Session("update.xif", Data, "ORAE_LOAD", 2, PEOPLE_FIELDS, "UpdateKey=ID\r\n"));
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select(Order), (Rows{{"1", "Ann", "10.5"}, {"9", "Nine", "0"}}));

  // Upsert updates the keyed rows and inserts the others.
  R = Run(Session("upsert.xif", Data, "ORAE_LOAD", 3, PEOPLE_FIELDS, "UpdateKey=ID\r\n"));
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select(Order), (Rows{{"1", "Ann", "10.5"}, {"2", "Bob", "20"}, {"3", "Cy", "30.25"}, {"9", "Nine", "0"}}));
}

// A CHAR key holds its values blank-padded ('A1' is stored as 'A1  '). Update and Upsert find the
// keyed rows only when the key is compared with padding: Update changes the row, Upsert updates it
// instead of adding a second 'A1' (or failing on the primary key).
TEST_P(ImportEndToEndTest, ACharKeyFindsItsRowsInUpdateAndUpsert) {
  CreateTable("ORAE_CHARKEY", "\"K\" CHAR(4) PRIMARY KEY, \"NAME\" VARCHAR2(20)");
  const std::string Data = Dir.File("charkey.xml");
  WriteFile(Data, Xml({{"A1", "Ann"}, {"C3", "Cy"}}, {"K", "NAME"}));
  const std::string Fields = "K*CHAR**|NAME*VARCHAR2**";
  const std::string Order = "select rtrim(\"K\"), \"NAME\" from \"ORAE_CHARKEY\" order by 1";
  Exec("insert into \"ORAE_CHARKEY\" values ('A1', 'Old')");
  Exec("insert into \"ORAE_CHARKEY\" values ('B2', 'Old')");

  auto R = Run(Session("charkey_update.xif", Data, "ORAE_CHARKEY", 2, Fields, "UpdateKey=K\r\n"));
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select(Order), (Rows{{"A1", "Ann"}, {"B2", "Old"}}));
  EXPECT_NE(Log.find("rows changed: 1, records that matched no row: 1"), std::string::npos) << Log;
  if (GetParam() == TTarget::OciStandin)
    EXPECT_NE(ReadFile(Dir.File("client.txt")).find(" dty=96 "), std::string::npos)
        << "the CHAR key was not bound as fixed text";

  Exec("update \"ORAE_CHARKEY\" set \"NAME\" = 'Old'");
  R = Run(Session("charkey_upsert.xif", Data, "ORAE_CHARKEY", 3, Fields, "UpdateKey=K\r\n"));
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select(Order), (Rows{{"A1", "Ann"}, {"B2", "Old"}, {"C3", "Cy"}}));
}

// National columns on a database whose character set is Windows-1252 (so run the "oracle" label
// against one): characters outside that set reach NVARCHAR2 and NCLOB columns unchanged, in an
// array load and in an Upsert, with UseUnicode off and on (on, every text column is described wide,
// and only the column's own form tells the national ones). The tests' client library plays such a
// database. The server judges a national bind's length in the national character set, where it
// doubles: MEMO's 2500 bytes and LONGNAME's 2100 are over 4000 there and, after the LOB NOTE, go as
// LOBs too (bound as they are, the server would take them for LONGs and refuse the statement).
TEST_P(ImportEndToEndTest, NationalColumnsKeepCharactersOutsideTheDatabaseCharacterSet) {
  CreateTable("ORAE_NATIONAL", "\"ID\" NUMBER(10), \"NAME\" NVARCHAR2(20), \"NOTE\" NCLOB, \"MEMO\" NCLOB, "
                               "\"LONGNAME\" NVARCHAR2(2000)");
  const std::string Data = Dir.File("national.xml");
  const std::string Note = std::string(4500, 'n') + "Ω✓";
  const std::string Memo = std::string(2500, 'm') + "Ω";
  std::string LongName;
  for (int I = 0; I < 1050; ++I) LongName += "é";
  WriteFile(Data, Xml({{"1", "Zoë Ω ✓ 漢字", Note, Memo, LongName}, {"2", "Łódź", "€ ž", "✓", "Ω"}},
                      {"ID", "NAME", "NOTE", "MEMO", "LONGNAME"}));
  const std::string Fields = "ID*NUMBER**|NAME*NVARCHAR2**|NOTE*NCLOB**|MEMO*NCLOB**|LONGNAME*NVARCHAR2**";
  const Rows Expected{{"1", "Zoë Ω ✓ 漢字", Note, Memo, LongName}, {"2", "Łódź", "€ ž", "✓", "Ω"}};
  const std::string Order =
      "select \"ID\", \"NAME\", \"NOTE\", \"MEMO\", \"LONGNAME\" from \"ORAE_NATIONAL\" order by 1";
  for (const char* Unicode : {"False", "True"}) {
    ExtraArgs = {std::string("oracle_unicode=") + Unicode};
    for (int LoadType : {0, 3}) {
      SCOPED_TRACE("load type " + std::to_string(LoadType) + ", UseUnicode " + Unicode);
      Exec("delete from \"ORAE_NATIONAL\"");
      auto R = RunWith(Session("national.xif", Data, "ORAE_NATIONAL", LoadType, Fields, "UpdateKey=ID\r\n"),
                       Dir.File("run.log"), {"OCISTUB_DB_CHARSET=WE8MSWIN1252"});
      ASSERT_EQ(R.ExitCode, 0) << Log;
      EXPECT_EQ(Select(Order), Expected);
    }
  }
}

// A database in UTF8 (not AL32UTF8) may take three bytes for what the client sends in one, and the
// server judges a bind's length after that conversion: TEXT's 1500 bytes may be 4500 there, so
// after the LOB NOTE it must go as a LOB too (bound as it is, the server takes it for a LONG after
// a LOB and refuses the whole statement). On the client's own character set it stays a plain bind.
TEST_P(ImportEndToEndTest, TextAfterALobCountsAsTheDatabaseCharacterSetMayGrowIt) {
  CreateTable("ORAE_UTF8DB", "\"ID\" NUMBER(10), \"NOTE\" CLOB, \"TEXT\" VARCHAR2(4000)");
  const std::string Data = Dir.File("utf8db.xml");
  const std::string Note = std::string(5000, 'n');
  const std::string Text = std::string(1500, 't');
  WriteFile(Data, Xml({{"1", Note, Text}, {"2", "short", "t"}}, {"ID", "NOTE", "TEXT"}));
  const Rows Expected{{"1", Note, Text}, {"2", "short", "t"}};
  for (const char* Charset : {"UTF8", "AL32UTF8", "WE8MSWIN1252"})
    for (int LoadType : {0, 3}) {
      SCOPED_TRACE(std::string(Charset) + ", load type " + std::to_string(LoadType));
      Exec("delete from \"ORAE_UTF8DB\"");
      auto R = RunWith(Session("utf8db.xif", Data, "ORAE_UTF8DB", LoadType, "ID*NUMBER**|NOTE*CLOB**|TEXT*VARCHAR2**",
                               "UpdateKey=ID\r\n"),
                       Dir.File("run.log"), {std::string("OCISTUB_DB_CHARSET=") + Charset});
      ASSERT_EQ(R.ExitCode, 0) << Log;
      EXPECT_EQ(Select("select \"ID\", \"NOTE\", \"TEXT\" from \"ORAE_UTF8DB\" order by 1"), Expected);
    }
}

TEST_P(ImportEndToEndTest, FolderOfThreeFilesIntoOneTable) {
  CreateTable("ORAE_FOLDER", PEOPLE_COLUMNS);
  Exec("insert into \"ORAE_FOLDER\" values (99, 'Old', 1)");
  const fs::path In = Dir.Path() / "in";
  const fs::path Done = Dir.Path() / "done";
  fs::create_directories(In);
  fs::create_directories(Done);
  for (int f = 0; f < 3; ++f)
    WriteFile((In / ("part" + std::to_string(f) + ".xml")).string(),
              Xml({{std::to_string(f * 10 + 1), "a" + std::to_string(f), "1"},
                   {std::to_string(f * 10 + 2), "b" + std::to_string(f), "2"}},
                  {"ID", "NAME", "AMOUNT"}));
  const std::string Path = Dir.File("folder.xin");
  // Replace: were the table emptied for every file, only the last file's rows would remain.
  WriteFile(Path, "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\n"
                  "DataItem=<rows>|<row>\r\nDataFolder=" + In.string() + "/\r\nRecursive=0\r\nFilter=*.xml\r\n"
                  "MoveFiles=1\r\nMoveToFolder=" + Done.string() + "\r\n"
                  "DestTable=" + Local("ORAE_FOLDER") + "\r\nLoadType=1\r\nDestFields=" + PEOPLE_FIELDS + "\r\n");
  const auto R = Run(Path);
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select("select count(*), min(\"ID\"), max(\"ID\") from \"ORAE_FOLDER\""), (Rows{{"6", "1", "22"}}));
  for (int f = 0; f < 3; ++f) {
    EXPECT_FALSE(fs::exists(In / ("part" + std::to_string(f) + ".xml")));
    EXPECT_TRUE(fs::exists(Done / ("part" + std::to_string(f) + ".xml")));
  }
}

// "Parallel" loads the files of a folder at once, each over a connection of its own. The table ends
// the same as one file after another: every row once, the same rejected rows in the same bad files,
// the same counts; Replace empties the table once, before any file; each file's lines stay together.
TEST_P(ImportEndToEndTest, FolderFilesLoadInParallelAsTheyLoadOneAfterAnother) {
  CreateTable("ORAE_PAR", PEOPLE_COLUMNS);
  const fs::path In = Dir.Path() / "par";
  fs::create_directories(In);
  const int Files = 5, PerFile = 1500;
  for (int f = 0; f < Files; ++f) {
    std::vector<Row> Records;
    for (int i = 1; i <= PerFile; ++i) {
      const int Id = f * 10000 + i;
      // Every file has a row the server refuses (too long) and, in some, one that is no number.
      std::string Name = i == 7 * (f + 1) ? "far too long for the column" : "n" + std::to_string(Id);
      std::string Amount = f % 2 == 1 && i == 1200 ? "12x" : std::to_string(i % 100) + ".5";
      Records.push_back({std::to_string(Id), Name, Amount});
    }
    WriteFile((In / ("f" + std::to_string(f) + ".xml")).string(), Xml(Records, {"ID", "NAME", "AMOUNT"}));
  }
  auto FolderSession = [&](const std::string& Name, int LoadType, const std::string& Parallel) {
    const std::string Path = Dir.File(Name);
    WriteFile(Path, "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\n"
                    "DataItem=<rows>|<row>\r\nDataFolder=" + In.string() + "/\r\nRecursive=0\r\nFilter=*.xml\r\n"
                    "MoveFiles=0\r\nDestTable=" + Local("ORAE_PAR") + "\r\nLoadType=" + std::to_string(LoadType) +
                    "\r\nUpdateKey=ID\r\nErrorsToAllow=0\r\nDestFields=" + PEOPLE_FIELDS + "\r\n" +
                    (Parallel.empty() ? std::string() : "Parallel=" + Parallel + "\r\n"));
    return Path;
  };
  auto BadFiles = [&] {
    std::string All;
    for (int f = 0; f < Files; ++f) {
      const fs::path Bad = In / ("f" + std::to_string(f) + "_bad.txt");
      All += "[" + Bad.filename().string() + "]\n" + (fs::exists(Bad) ? ReadFile(Bad.string()) : std::string("none"));
    }
    return All;
  };
  // Each file's summary: its "From File" line, then its table and counts, none of another file between.
  auto FileSummaries = [&] {
    std::vector<std::string> Blocks;
    std::vector<std::string> Lines;
    std::istringstream Text(Log);
    for (std::string Line; std::getline(Text, Line);) Lines.push_back(Line);
    for (size_t i = 0; i + 2 < Lines.size(); ++i)
      if (Lines[i].find("From File: ") != std::string::npos) {
        EXPECT_NE(Lines[i + 1].find("To Table: "), std::string::npos) << Log;
        EXPECT_NE(Lines[i + 2].find(" records    Elapsed: "), std::string::npos) << Log;
        const std::string Counts = Lines[i + 2].substr(Lines[i + 2].find("] ") + 2);
        Blocks.push_back(Lines[i].substr(Lines[i].find("From File: ")) + " | " +
                         std::regex_replace(Counts, std::regex("Elapsed: [0-9:.]+"), ""));
      }
    std::sort(Blocks.begin(), Blocks.end());
    return Blocks;
  };
  const std::string All = "select \"ID\", \"NAME\", \"AMOUNT\" from \"ORAE_PAR\" order by 1";

  Exec("insert into \"ORAE_PAR\" values (99, 'Old', 1)");
  auto R = Run(FolderSession("one.xin", 1, ""));
  EXPECT_EQ(R.ExitCode, 2) << Log;
  const Rows Sequential = Select(All);
  const std::string SequentialBad = BadFiles();
  const std::vector<std::string> SequentialSummaries = FileSummaries();
  const std::string Total = "Total Convert Records: " + std::to_string(Files * PerFile - Files - 2);
  EXPECT_NE(Log.find(Total), std::string::npos) << Log;
  ASSERT_EQ(Sequential.size(), static_cast<size_t>(Files * PerFile - Files - 2));

  for (int Pass = 0; Pass < 2; ++Pass) {
    Exec("insert into \"ORAE_PAR\" values (99, 'Old', 1)");
    for (int f = 0; f < Files; ++f) fs::remove(In / ("f" + std::to_string(f) + "_bad.txt"));
    R = Run(FolderSession("two.xin", 1, Pass == 0 ? "2" : "64"));
    EXPECT_EQ(R.ExitCode, 2) << Log;
    EXPECT_EQ(Select(All), Sequential) << "Replace empties the table once and every row is loaded once\n" << Log;
    EXPECT_EQ(BadFiles(), SequentialBad);
    EXPECT_EQ(FileSummaries(), SequentialSummaries) << Log;
    EXPECT_NE(Log.find(Total), std::string::npos) << Log;
    EXPECT_NE(Log.find("Succeeded 0 files"), std::string::npos) << Log;
  }

  // Update loads one file after another and says so.
  R = Run(FolderSession("update.xin", 2, "2"));
  EXPECT_EQ(R.ExitCode, 2) << Log;
  EXPECT_NE(Log.find("Parallel=2 is ignored (an Update load): the files load one after another."), std::string::npos)
      << Log;
  EXPECT_EQ(Select(All), Sequential);

  // A value out of range is refused naming key, value and file, before anything is written.
  for (const char* Bad : {"0", "65", "two", "-1"}) {
    SCOPED_TRACE(Bad);
    const std::string Path = FolderSession("bad.xin", 1, Bad);
    R = Run(Path);
    EXPECT_EQ(R.ExitCode, 1) << Log;
    const std::string Said = Log + R.Stderr;
    EXPECT_NE(Said.find(std::string("Invalid value \"") + Bad + "\" of key \"Parallel\""), std::string::npos) << Said;
    EXPECT_NE(Said.find("allowed are whole numbers from 1 to 64"), std::string::npos) << Said;
    EXPECT_NE(Said.find("bad.xin"), std::string::npos) << Said;
    EXPECT_EQ(Select(All), Sequential) << "nothing was written";
  }
}

// The first file of a folder is empty: loaded at once, it fails alone as it does one after another
// (the load is prepared from the next file), and the other files load.
TEST_P(ImportEndToEndTest, AnEmptyFirstFileFailsAloneWhenFilesLoadAtOnce) {
  CreateTable("ORAE_PEMPTY", PEOPLE_COLUMNS);
  const fs::path In = Dir.Path() / "pempty";
  fs::create_directories(In);
  WriteFile((In / "f0.xml").string(), "");
  for (int f = 1; f <= 3; ++f) {
    std::vector<Row> Records;
    for (int i = 1; i <= 40; ++i) Records.push_back({std::to_string(f * 100 + i), "n", "1.5"});
    WriteFile((In / ("f" + std::to_string(f) + ".xml")).string(), Xml(Records, {"ID", "NAME", "AMOUNT"}));
  }
  for (const char* Parallel : {"1", "2"}) {
    SCOPED_TRACE(std::string("Parallel=") + Parallel);
    Exec("delete from \"ORAE_PEMPTY\"");
    const std::string Path = Dir.File("pempty.xin");
    WriteFile(Path, "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\n"
                    "DataItem=<rows>|<row>\r\nDataFolder=" + In.string() + "/\r\nRecursive=0\r\nFilter=*.xml\r\n"
                    "MoveFiles=0\r\nDestTable=" + Local("ORAE_PEMPTY") + "\r\nLoadType=0\r\nDestFields=" +
                    PEOPLE_FIELDS + "\r\nParallel=" + Parallel + "\r\n");
    const auto R = Run(Path);
    EXPECT_EQ(R.ExitCode, 1) << Log;
    EXPECT_EQ(Select("select count(*) from \"ORAE_PEMPTY\""), (Rows{{"120"}})) << Log;
    EXPECT_NE(Log.find("Succeeded 3 files"), std::string::npos) << Log;
    EXPECT_NE(Log.find("The file is empty"), std::string::npos) << Log;
  }
}

TEST_P(ImportEndToEndTest, DatesInSeveralFormats) {
  CreateTable("ORAE_DATES", "\"ID\" NUMBER(10), \"D_AUTO\" DATE, \"D_FIXED\" DATE, \"TS\" TIMESTAMP(6), "
                            "\"TSZ\" TIMESTAMP(6) WITH TIME ZONE, \"D_FRAC\" DATE");
  const std::string Data = Dir.File("dates.xml");
  // "auto detect" takes the format of a column's last sample value, so the null token comes first.
  WriteFile(Data, Xml({{"1", "1900-01-01", "02/03/2021", "2021-03-02 10:11:12.123", "2021-03-02 10:11:12 +02:00",
                        "2021-03-02 10:11:12.987"},
                       {"2", "2020-02-29 23:59:58", "31/12/1999", "2020-02-29 23:59:59.500",
                        "2020-02-29 23:59:59 -05:30", "2020-02-29 00:00:00.001"}},
                      {"ID", "D_AUTO", "D_FIXED", "TS", "TSZ", "D_FRAC"}));
  const std::string Fields =
      "ID*NUMBER**|D_AUTO*DATE*auto detect*|D_FIXED*DATE*dd/mm/yyyy*|TS*TIMESTAMP*auto detect*|"
      "TSZ*TIMESTAMP WITH TIME ZONE*yyyy-mm-dd hh24:mi:ss TZR*|D_FRAC*DATE*yyyy-mm-dd hh24:mi:ss.fff*";
  for (int LoadType : {0, 3}) {  // batch and one by one
    Exec("delete from \"ORAE_DATES\"");
    const auto R = Run(Session("dates.xif", Data, "ORAE_DATES", LoadType, Fields, "UpdateKey=ID\r\n"));
    ASSERT_EQ(R.ExitCode, 0) << Log;
    EXPECT_EQ(Select("select \"ID\", to_char(\"D_AUTO\",'YYYY-MM-DD HH24:MI:SS'), to_char(\"D_FIXED\",'YYYY-MM-DD'), "
                     "to_char(\"TS\",'YYYY-MM-DD HH24:MI:SS.FF3'), "
                     "to_char(\"TSZ\" at time zone 'UTC','YYYY-MM-DD HH24:MI:SS'), "
                     "to_char(\"D_FRAC\",'YYYY-MM-DD HH24:MI:SS') from \"ORAE_DATES\" order by 1"),
              (Rows{{"1", "<null>", "2021-03-02", "2021-03-02 10:11:12.123", "2021-03-02 08:11:12",
                     "2021-03-02 10:11:12"},
                    {"2", "2020-02-29 23:59:58", "1999-12-31", "2020-02-29 23:59:59.500", "2020-03-01 05:29:59",
                     "2020-02-29 00:00:00"}}))
        << "load type " << LoadType << "\n"
        << Log;
  }
}

TEST_P(ImportEndToEndTest, NumbersAndNullIfTexts) {
  CreateTable("ORAE_NUMS", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20), \"AMOUNT\" NUMBER(12,2)");
  const std::string Data = Dir.File("nums.xml");
  WriteFile(Data, Xml({{"1", "none", "1,234,567"},
                       {"2", "NONE", "(42)"},
                       {"3", "x", "N/A"},
                       {"4", "y", "$12.50"},
                       {"5", "z", "'15'"}},
                      {"ID", "NAME", "AMOUNT"}));
  for (int LoadType : {0, 3}) {
    Exec("delete from \"ORAE_NUMS\"");
    const auto R =
        Run(Session("nums.xif", Data, "ORAE_NUMS", LoadType, "ID*NUMBER**|NAME*VARCHAR2**none|AMOUNT*NUMBER**",
                    "UpdateKey=ID\r\n"));
    ASSERT_EQ(R.ExitCode, 0) << Log;
    EXPECT_EQ(Select("select \"ID\", \"NAME\", \"AMOUNT\" from \"ORAE_NUMS\" order by 1"),
              (Rows{{"1", "<null>", "1234567"}, {"2", "<null>", "42"}, {"3", "x", "<null>"}, {"4", "y", "12.5"},
                    {"5", "z", "15"}}))
        << "load type " << LoadType << "\n"
        << Log;
  }
}

// Every digit of a number reaches the column, whatever their count (NUMBER keeps 38), after the
// file's normalisation; in array batches, one row at a time (Upsert) and by Update. A value the
// column cannot hold is the server's to refuse, its row kept in the bad file; rounding to the
// column's scale is the server's too.
//! Numbers into NUMBER, NUMBER(20,2) and NUMBER(38) as the file gives them and as stored.
struct TNumberCase {
  const char *V, *A, *B;
  const char *StoredV, *StoredA, *StoredB;
};
const TNumberCase NUMBER_CASES[] = {
    {"123456789012345000", "12345678901234567.89", "12345678901234567890123456789012345678",
     "123456789012345000", "12345678901234567.89", "12345678901234567890123456789012345678"},
    {"-99999999999999999999", "-999999999999999999.99", "-9223372036854775809",
     "-99999999999999999999", "-999999999999999999.99", "-9223372036854775809"},
    {"0.12345678901234567890123456789012345678", "1.005", "9223372036854775808",
     "0.12345678901234567890123456789012345678", "1.01", "9223372036854775808"},
    {"12345678901234567890e-10", "1.23456789012345678e17", "1,234,567,890,123,456,789,012",
     "1234567890.123456789", "123456789012345678", "1234567890123456789012"},
    {"007.50", "(12345678901234.56)", "-99999999999999999999999999999999999999",
     "7.5", "12345678901234.56", "-99999999999999999999999999999999999999"},
    {"-0.0000000000000000000000000000012345678901", "$12,345,678,901,234,567.85", "1234567890123456789",
     "-0.0000000000000000000000000000012345678901", "12345678901234567.85", "1234567890123456789"},
    {"999999999999999.5", "0.005", "0", "999999999999999.5", "0.01", "0"}};
const char* const NUMBER_COLUMNS = "\"ID\" NUMBER(10), \"V\" NUMBER, \"A\" NUMBER(20,2), \"B\" NUMBER(38)";
const char* const NUMBER_FIELDS = "ID*NUMBER**|V*NUMBER**|A*NUMBER**|B*NUMBER**";

TEST_P(ImportEndToEndTest, NumbersLoadWithEveryDigitInBatchesOneByOneAndByUpdate) {
  CreateTable("ORAE_EXACT", NUMBER_COLUMNS);
  const auto& Cases = NUMBER_CASES;
  std::vector<Row> Source;
  Rows Expected, Zeros;
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const std::string Id = std::to_string(I + 1);
    Source.push_back({Id, Cases[I].V, Cases[I].A, Cases[I].B});
    Expected.push_back({Id, Cases[I].StoredV, Cases[I].StoredA, Cases[I].StoredB});
    Zeros.push_back({Id, "0", "0", "0"});
  }
  // More digits before the point than NUMBER(20,2) holds: the server refuses the row.
  Source.push_back({"99", "1", "123456789012345678901.5", "1"});
  Zeros.push_back({"99", "0", "0", "0"});
  const std::string Data = Dir.File("exact.xml");
  WriteFile(Data, Xml(Source, {"ID", "V", "A", "B"}));
  for (int LoadType : {0, 3, 2}) {  // array batches, Upsert one row at a time, Update
    SCOPED_TRACE("load type " + std::to_string(LoadType));
    Exec("delete from \"ORAE_EXACT\"");
    if (LoadType == 2)
      for (const Row& Z : Zeros) Exec("insert into \"ORAE_EXACT\" values (" + Z[0] + ", 0, 0, 0)");
    fs::remove(Dir.File("exact_bad.txt"));
    const auto R = Run(Session("exact.xif", Data, "ORAE_EXACT", LoadType, NUMBER_FIELDS, "UpdateKey=ID\r\n"));
    EXPECT_EQ(R.ExitCode, 2) << Log;
    Rows Stored = Expected;
    if (LoadType == 2) Stored.push_back(Zeros.back());  // the refused update leaves its row as it was
    EXPECT_EQ(Select("select \"ID\", \"V\", \"A\", \"B\" from \"ORAE_EXACT\" order by 1"), Stored) << Log;
    EXPECT_NE(Log.find("ORA-01438"), std::string::npos) << Log;
    ASSERT_TRUE(fs::exists(Dir.File("exact_bad.txt"))) << Log;
    EXPECT_NE(ReadFile(Dir.File("exact_bad.txt")).find("123456789012345678901.5"), std::string::npos);
  }
}

// A user whose client environment reads numbers with a decimal comma and dates day first: the
// program's session settings win, so every number and date loads as in the file.
TEST_P(ImportEndToEndTest, TheClientsNumberAndDateSettingsChangeNoValue) {
  CreateTable("ORAE_NLS", "\"ID\" NUMBER(10), \"AMOUNT\" NUMBER(12,2), \"D\" DATE");
  const std::string Data = Dir.File("nls.xml");
  WriteFile(Data, Xml({{"1", "1234.5", "2024-02-29 23:59:58"}, {"2", "0.25", "1999-12-31 00:00:00"}}, {"ID", "AMOUNT", "D"}));
  const std::string Fields = "ID*NUMBER**|AMOUNT*NUMBER**|D*DATE*yyyy-mm-dd hh24:mi:ss*";
  for (int LoadType : {0, 3}) {
    SCOPED_TRACE("load type " + std::to_string(LoadType));
    Exec("delete from \"ORAE_NLS\"");
    const auto R = RunWith(Session("nls.xif", Data, "ORAE_NLS", LoadType, Fields, "UpdateKey=ID\r\n"), Dir.File("run.log"),
                           {"NLS_LANG=GERMAN_GERMANY.AL32UTF8", "NLS_NUMERIC_CHARACTERS=,.", "NLS_DATE_FORMAT=DD.MM.RR"});
    ASSERT_EQ(R.ExitCode, 0) << Log;
    EXPECT_EQ(Select("select \"ID\", \"AMOUNT\", to_char(\"D\", 'YYYY-MM-DD HH24:MI:SS') from \"ORAE_NLS\" order by 1"),
              (Rows{{"1", "1234.5", "2024-02-29 23:59:58"}, {"2", "0.25", "1999-12-31 00:00:00"}}))
        << Log;
  }
}

// An empty element is a null value: for a NOT NULL column its row is refused (ORA-01400) and goes
// to the bad file while the others load, and as an Update key it matches no row.
TEST_P(ImportEndToEndTest, AnEmptyValueIsNullForNotNullColumnsAndKeys) {
  CreateTable("ORAE_EMPTY", "\"K\" VARCHAR2(10) NOT NULL, \"V\" NUMBER(10)");
  const std::string Data = Dir.File("empty.xml");
  WriteFile(Data, Xml({{"a", "1"}, {"", "2"}, {"c", "3"}}, {"K", "V"}));
  const std::string Fields = "K*VARCHAR2**|V*NUMBER**";
  for (int LoadType : {0, 3}) {  // array batches with their fallback, and Upsert one row at a time
    SCOPED_TRACE("load type " + std::to_string(LoadType));
    Exec("delete from \"ORAE_EMPTY\"");
    fs::remove(Dir.File("empty_bad.txt"));
    const auto R = Run(Session("empty.xif", Data, "ORAE_EMPTY", LoadType, Fields, "UpdateKey=K\r\n"));
    EXPECT_EQ(R.ExitCode, 2) << Log;
    EXPECT_EQ(Select("select \"K\", \"V\" from \"ORAE_EMPTY\" order by 1"), (Rows{{"a", "1"}, {"c", "3"}})) << Log;
    EXPECT_NE(Log.find("ORA-01400"), std::string::npos) << Log;
    ASSERT_TRUE(fs::exists(Dir.File("empty_bad.txt"))) << Log;
    EXPECT_EQ(TestSupport::ParseCsv(ReadFile(Dir.File("empty_bad.txt"))), (Rows{{"K", "V"}, {"", "2"}}));
  }
  Exec("update \"ORAE_EMPTY\" set \"V\" = 0");
  const auto R = Run(Session("empty_update.xif", Data, "ORAE_EMPTY", 2, Fields, "UpdateKey=K\r\n"));
  EXPECT_NE(R.ExitCode, 1) << Log;
  EXPECT_EQ(Select("select \"K\", \"V\" from \"ORAE_EMPTY\" order by 1"), (Rows{{"a", "1"}, {"c", "3"}})) << Log;
  EXPECT_NE(Log.find("records that matched no row: 1"), std::string::npos) << Log;
}

// config.ini names the language of month names in the files ("Oracle", "NLS_DATE_LANGUAGE"): the
// session reads "DEZ" as December. The stand-in knows English month names only, so there the case
// checks that the session was asked for the language.
TEST_P(ImportEndToEndTest, TheDateLanguageOfConfigIniReadsMonthNames) {
  if (GetParam() == TTarget::Standin) GTEST_SKIP() << "the stand-in transport has no session language to set";
  CreateTable("ORAE_MONTHS", "\"ID\" NUMBER(10), \"D\" DATE");
  const std::string Data = Dir.File("months.xml");
  WriteFile(Data, Xml({{"1", "31-DEZ-1999"}, {"2", "03-MÄR-2024"}}, {"ID", "D"}));
  const std::string Home = Dir.File("data");
  fs::create_directories(Home + "/Tavrolin");
  WriteFile(Home + "/Tavrolin/config.ini", "[Oracle]\nNLS_DATE_LANGUAGE=GERMAN\n");
  const auto R = RunWith(Session("months.xif", Data, "ORAE_MONTHS", 0, "ID*NUMBER**|D*DATE*dd-mon-yyyy*"),
                         Dir.File("run.log"), {"XDG_DATA_HOME=" + Home});
  if (GetParam() == TTarget::OciStandin) {
    const std::string Client = ReadFile(Dir.File("client.txt"));
    EXPECT_NE(Client.find("NLS_DATE_LANGUAGE = 'GERMAN'"), std::string::npos) << Client.substr(0, 4000);
    return;
  }
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select("select \"ID\", to_char(\"D\", 'YYYY-MM-DD') from \"ORAE_MONTHS\" order by 1"),
            (Rows{{"1", "1999-12-31"}, {"2", "2024-03-03"}}))
      << Log;
}

TEST_P(ImportEndToEndTest, ATooLongValueGoesToTheBadFileWhileTheOthersLoad) {
  CreateTable("ORAE_BAD", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(5), \"AMOUNT\" NUMBER(10,2)");
  const std::string Data = Dir.File("bad.xml");
  WriteFile(Data, Xml({{"1", "ok", "1"}, {"2", "much too long", "2"}, {"3", "fine", "3"}}, {"ID", "NAME", "AMOUNT"}));
  for (int LoadType : {0, 3}) {  // array batches with their row-by-row fallback, and one row at a time
    Exec("delete from \"ORAE_BAD\"");
    fs::remove(Dir.File("bad_bad.txt"));
    const auto R = Run(Session("bad.xif", Data, "ORAE_BAD", LoadType, PEOPLE_FIELDS, "UpdateKey=ID\r\n"));
    EXPECT_EQ(R.ExitCode, 2) << Log;
    EXPECT_EQ(Select("select \"ID\" from \"ORAE_BAD\" order by 1"), (Rows{{"1"}, {"3"}})) << Log;
    ASSERT_TRUE(fs::exists(Dir.File("bad_bad.txt"))) << Log;
    const std::string Bad = ReadFile(Dir.File("bad_bad.txt"));
    EXPECT_NE(Bad.find("much too long"), std::string::npos) << Bad;
    EXPECT_EQ(Bad.find("fine"), std::string::npos) << Bad;
    EXPECT_NE(Log.find("ORA-12899"), std::string::npos) << Log;
  }
}

// A rejected value of megabytes goes whole into the bad-record file; the log names it by its first
// bytes and its size, whichever way the row fails (a text too long for its column, a text that is
// no number) and however it is written (array batches falling back to single rows, one row at a time).
TEST_P(ImportEndToEndTest, AHugeRejectedValueIsKeptWholeAndLoggedByItsFirstBytes) {
  CreateTable("ORAE_HUGE", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(5), \"AMOUNT\" NUMBER(10,2)");
  const std::string Huge(8 * 1024 * 1024, 'h');
  const struct {
    const char* Name;
    std::vector<std::string> Row;
  } Cases[] = {{"too long", {"2", Huge, "2"}}, {"no number", {"2", "b", Huge}}};
  const std::string Data = Dir.File("huge.xml");
  for (const auto& C : Cases) {
    WriteFile(Data, Xml({{"1", "ok", "1"}, C.Row, {"3", "fine", "3"}}, {"ID", "NAME", "AMOUNT"}));
    for (int LoadType : {0, 3}) {
      SCOPED_TRACE(std::string(C.Name) + (LoadType == 0 ? ", array batches" : ", one row at a time"));
      Exec("delete from \"ORAE_HUGE\"");
      fs::remove(Dir.File("huge_bad.txt"));
      const auto R = Run(Session("huge.xif", Data, "ORAE_HUGE", LoadType, PEOPLE_FIELDS, "UpdateKey=ID\r\n"));
      EXPECT_EQ(R.ExitCode, 2) << Log.substr(0, 4000);
      EXPECT_EQ(Select("select \"ID\" from \"ORAE_HUGE\" order by 1"), (Rows{{"1"}, {"3"}}));
      ASSERT_TRUE(fs::exists(Dir.File("huge_bad.txt")));
      EXPECT_NE(ReadFile(Dir.File("huge_bad.txt")).find(Huge), std::string::npos) << "the bad-record file lost the value";
      EXPECT_LT(Log.size(), 256u * 1024) << Log.substr(0, 4000);
      EXPECT_NE(Log.find(std::string(64, 'h')), std::string::npos) << "the value's first bytes are not named";
    }
  }
}

//! The figures of the log's "Run summary: " line; Found is false when the log has none.
struct TRunSummaryFigures {
  bool Found = false;
  long long Inserted = -1, Updated = -1, Unmatched = -1, Rejected = -1, Skipped = -1;
  std::string BadFile;
};

TRunSummaryFigures LoggedSummary(const std::string& Log) {
  static const std::regex Line(
      R"(Run summary: inserted (\d+), updated (\d+), matched no row (\d+), rejected (\d+)(?: \(bad file: ([^)\r\n]*)\))?, skipped (\d+), elapsed \d\d:\d\d:\d\d\.\d\d\d, \d+ rows/s)");
  std::smatch M;
  TRunSummaryFigures F;
  if (!std::regex_search(Log, M, Line)) return F;
  F.Found = true;
  F.Inserted = std::stoll(M[1]);
  F.Updated = std::stoll(M[2]);
  F.Unmatched = std::stoll(M[3]);
  F.Rejected = std::stoll(M[4]);
  F.BadFile = M[5];
  F.Skipped = std::stoll(M[6]);
  return F;
}

// The run summary's figures are what the table holds: rows inserted by an Append (after the rows
// the row window skipped) with the rejected row and its bad-record file, then the rows an Update
// changed and the records that matched no row.
TEST_P(ImportEndToEndTest, RunSummaryFiguresEqualTheTable) {
  CreateTable("ORAE_SUM", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(5), \"AMOUNT\" NUMBER(10,2)");
  const std::string Data = Dir.File("sum.xml");
  WriteFile(Data, Xml({{"1", "a", "1"}, {"2", "b", "2"}, {"3", "much too long", "3"}, {"4", "d", "4"}, {"5", "e", "5"}},
                      {"ID", "NAME", "AMOUNT"}));
  auto R = Run(Session("sum.xif", Data, "ORAE_SUM", 0, PEOPLE_FIELDS, "LoadRowsType=Part\r\nLoadRows=100\r\nSkipRows=1\r\n"));
  EXPECT_EQ(R.ExitCode, 2) << Log;
  TRunSummaryFigures S = LoggedSummary(Log);
  ASSERT_TRUE(S.Found) << Log;
  EXPECT_EQ(S.Inserted, Count("ORAE_SUM")) << Log;
  EXPECT_EQ(S.Inserted, 3) << Log;
  EXPECT_EQ(S.Updated, 0);
  EXPECT_EQ(S.Unmatched, 0);
  EXPECT_EQ(S.Rejected, 1);
  EXPECT_EQ(S.Skipped, 1);
  EXPECT_EQ(S.BadFile, Dir.File("sum_bad.txt")) << Log;
  ASSERT_TRUE(fs::exists(S.BadFile));
  EXPECT_NE(ReadFile(S.BadFile).find("much too long"), std::string::npos);

  // The table holds 2, 4 and 5: the Update changes 2 and 4; 1 and 7 match no row.
  const std::string Changes = Dir.File("changes.xml");
  WriteFile(Changes, Xml({{"1", "x", "0"}, {"2", "y", "0"}, {"4", "z", "0"}, {"7", "w", "0"}}, {"ID", "NAME", "AMOUNT"}));
  R = Run(Session("changes.xif", Changes, "ORAE_SUM", 2, PEOPLE_FIELDS, "UpdateKey=ID\r\n"));
  EXPECT_EQ(R.ExitCode, 0) << Log;
  S = LoggedSummary(Log);
  ASSERT_TRUE(S.Found) << Log;
  EXPECT_EQ(S.Inserted, 0);
  EXPECT_EQ(S.Updated, std::stoll(Select("select count(*) from \"ORAE_SUM\" where \"AMOUNT\" = 0")[0][0])) << Log;
  EXPECT_EQ(S.Updated, 2);
  EXPECT_EQ(S.Unmatched, 2);
  EXPECT_EQ(S.Rejected, 0);
  EXPECT_EQ(S.BadFile, "");
  EXPECT_EQ(Count("ORAE_SUM"), 3);
  // The writer's own note stays beside the summary.
  EXPECT_NE(Log.find("records that matched no row: 2."), std::string::npos) << Log;
}

// Records whose child element repeats load one row each with one occurrence's value (the reader's
// rule) and the log says so once, naming the element and the records that had it.
TEST_P(ImportEndToEndTest, RepeatedChildElementIsWarnedOnceInTheLog) {
  CreateTable("ORAE_INV", "\"NO\" NUMBER(10), \"LINE\" VARCHAR2(10)");
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, "<Invoices><Invoice><NO>1</NO><LINE>a</LINE><LINE>b</LINE></Invoice>"
                  "<Invoice><NO>2</NO><LINE>c</LINE></Invoice>"
                  "<Invoice><NO>3</NO><LINE>d</LINE><LINE>e</LINE><LINE>f</LINE></Invoice></Invoices>");
  const std::string Path = Dir.File("invoices.xif");
  WriteFile(Path, "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" + Data +
                      "\r\nDataItem=<Invoices>|<Invoice>\r\nDestTable=" + Local("ORAE_INV") +
                      "\r\nLoadType=0\r\nDestFields=NO*NUMBER**|LINE*VARCHAR2**\r\n");
  const auto R = Run(Path);
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select("select \"NO\" from \"ORAE_INV\" order by 1"), (Rows{{"1"}, {"2"}, {"3"}}));
  const std::string Warning = "Repeated element LINE in 2 of 3 Invoice records: only one occurrence per record is "
                              "loaded; set Record On to LINE to load one row per occurrence.";
  const size_t At = Log.find(Warning);
  EXPECT_NE(At, std::string::npos) << Log;
  EXPECT_EQ(Log.find(Warning, At + 1), std::string::npos) << Log;
}

TEST_P(ImportEndToEndTest, SaveToSqlWritesTheScriptAndTouchesNoTable) {
  CreateTable("ORAE_SCRIPT", PEOPLE_COLUMNS);
  Exec("insert into \"ORAE_SCRIPT\" values (99, 'Kept', 1)");
  const std::string Data = Dir.File("script.xml");
  WriteFile(Data, Xml({{"1", "O'Hara", "1.5"}, {"2", "Bob", ""}}, {"ID", "NAME", "AMOUNT"}));
  const std::string Script = Dir.File("out.sql");
  const auto R = Run(Session("script.xif", Data, "ORAE_SCRIPT", 1, PEOPLE_FIELDS,
                             "SaveToSql=1\r\nSaveToSqlFile=" + Script + "\r\nSqlToSqlEncoding=UTF-8\r\n"));
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select("select \"ID\", \"NAME\" from \"ORAE_SCRIPT\""), (Rows{{"99", "Kept"}}));
  ASSERT_TRUE(fs::exists(Script)) << Log;
  EXPECT_EQ(ReadFile(Script),
            Local("delete from \"ORAE_SCRIPT\";\r\n"
            "insert into \"ORAE_SCRIPT\" (\"ID\",\"NAME\",\"AMOUNT\") \r\n"
            "  values (1,'O''Hara',1.5) ;\r\n"
            "insert into \"ORAE_SCRIPT\" (\"ID\",\"NAME\",\"AMOUNT\") \r\n"
            "  values (2,'Bob',null) ;\r\n"));
}

// A script writes every digit of a number: run on the server, it stores what a load would.
TEST_P(ImportEndToEndTest, AScriptWritesEveryDigitOfItsNumbers) {
  CreateTable("ORAE_SCRIPTNUM", NUMBER_COLUMNS);
  std::vector<Row> Source;
  Rows Expected;
  for (size_t I = 0; I < std::size(NUMBER_CASES); ++I) {
    const TNumberCase& C = NUMBER_CASES[I];
    Source.push_back({std::to_string(I + 1), C.V, C.A, C.B});
    Expected.push_back({std::to_string(I + 1), C.StoredV, C.StoredA, C.StoredB});
  }
  const std::string Data = Dir.File("scriptnum.xml");
  WriteFile(Data, Xml(Source, {"ID", "V", "A", "B"}));
  const std::string Script = Dir.File("scriptnum.sql");
  const auto R = Run(Session("scriptnum.xif", Data, "ORAE_SCRIPTNUM", 0, NUMBER_FIELDS,
                             "SaveToSql=1\r\nSaveToSqlFile=" + Script + "\r\nSqlToSqlEncoding=UTF-8\r\n"));
  ASSERT_EQ(R.ExitCode, 0) << Log;
  ASSERT_EQ(Count("ORAE_SCRIPTNUM"), 0);
  const std::string Text = ReadFile(Script);
  size_t From = 0;
  for (size_t End; (End = Text.find(";\r\n", From)) != std::string::npos; From = End + 3) Exec(Text.substr(From, End - From));
  EXPECT_EQ(Select("select \"ID\", \"V\", \"A\", \"B\" from \"ORAE_SCRIPTNUM\" order by 1"), Expected) << Text;
}

TEST_P(ImportEndToEndTest, AWrongPasswordFailsTheLogon) {
  CreateTable("ORAE_LOGON", PEOPLE_COLUMNS);
  const std::string Data = Dir.File("people.xml");
  WriteFile(Data, Xml({{"1", "Ann", "1"}}, {"ID", "NAME", "AMOUNT"}));
  const auto R = Run(Session("logon.xif", Data, "ORAE_LOGON", 0, PEOPLE_FIELDS), "not-the-password");
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(Log.find("Can not via cmd login database "), std::string::npos) << Log;
  EXPECT_EQ(Log.find("not-the-password"), std::string::npos) << "the password reached the log";
  EXPECT_EQ(Count("ORAE_LOGON"), 0);
}

TEST_P(ImportEndToEndTest, LargeObjectsLoad) {
  CreateTable("ORAE_CLOB", "\"ID\" NUMBER(10), \"DOC\" CLOB");
  CreateTable("ORAE_BLOB", "\"ID\" NUMBER(10), \"PIC\" BLOB");
  const std::string Long = std::string(6000, 'x') + "\xc3\xbc";  // longer than a VARCHAR2 bind, ends in "ü"
  const std::string Data = Dir.File("lob.xml");
  WriteFile(Data, Xml({{"1", Long}, {"2", "short"}, {"3", ""}}, {"ID", "DOC"}));
  for (int LoadType : {0, 3}) {  // array batches and one row at a time
    Exec("delete from \"ORAE_CLOB\"");
    auto R = Run(Session("clob.xif", Data, "ORAE_CLOB", LoadType, "ID*NUMBER**|DOC*CLOB**", "UpdateKey=ID\r\n"));
    ASSERT_EQ(R.ExitCode, 0) << Log;
    EXPECT_EQ(Select("select \"ID\", length(\"DOC\") from \"ORAE_CLOB\" order by 1"),
              (Rows{{"1", "6001"}, {"2", "5"}, {"3", "<null>"}}))
        << "load type " << LoadType << "\n" << Log;
    EXPECT_EQ(Select("select \"DOC\" from \"ORAE_CLOB\" where \"ID\" = 1"), (Rows{{Long}})) << Log;
  }
  WriteFile(Data, Xml({{"1", "raw bytes"}, {"2", ""}}, {"ID", "PIC"}));
  const auto R = Run(Session("blob.xif", Data, "ORAE_BLOB", 0, "ID*NUMBER**|PIC*BLOB**"));
  ASSERT_EQ(R.ExitCode, 0) << Log;
  EXPECT_EQ(Select("select \"ID\", \"PIC\" from \"ORAE_BLOB\" order by 1"), (Rows{{"1", "raw bytes"}, {"2", "<null>"}}))
      << Log;
}

// Values over 4000 bytes next to CLOBs (on Oracle a bind that long after a LOB would fail its whole
// execution): CLOB values of 5,000 bytes on either side of a VARCHAR2 of 4,000 bytes, and a value
// of 2,100 characters (4,200 bytes) for a VARCHAR2(4000 CHAR). That one loads where the server
// takes it (the stand-in; Oracle with extended strings) or is refused for its own length, while
// the other rows load.
TEST_P(ImportEndToEndTest, LargeValuesNextToClobs) {
  CreateTable("ORAE_BIGCLOB", "\"ID\" NUMBER(10), \"DOC\" CLOB, \"NAME\" VARCHAR2(4000 CHAR), \"NOTE\" CLOB");
  const std::string Data = Dir.File("bigclob.xml");
  const std::string Doc = std::string(4998, 'd') + "\xc3\xbc";  // 5,000 bytes
  std::string Wide;
  for (int I = 0; I < 2100; ++I) Wide += "\xc3\xbc";
  WriteFile(Data, Xml({{"1", Doc, std::string(4000, 'n'), std::string(5000, 'a')},
                       {"2", "short", Wide, std::string(5000, 'b')},
                       {"3", Doc, "ok", ""}},
                      {"ID", "DOC", "NAME", "NOTE"}));
  const std::string Fields = "ID*NUMBER**|DOC*CLOB**|NAME*VARCHAR2**|NOTE*CLOB**";
  const std::string Order = "select \"ID\", length(\"DOC\"), length(\"NAME\"), length(\"NOTE\") from \"ORAE_BIGCLOB\" order by 1";
  for (int LoadType : {0, 3}) {  // array batches with their fallback, and Upsert one row at a time
    SCOPED_TRACE("load type " + std::to_string(LoadType));
    Exec("delete from \"ORAE_BIGCLOB\"");
    fs::remove(Dir.File("bigclob_bad.txt"));
    const auto R = Run(Session("bigclob.xif", Data, "ORAE_BIGCLOB", LoadType, Fields, "UpdateKey=ID\r\n"));
    EXPECT_EQ(Log.find("ORA-24816"), std::string::npos) << "a row failed for the order of its binds\n" << Log;
    const Rows Loaded = Select(Order);
    if (Loaded.size() == 3) {
      EXPECT_EQ(R.ExitCode, 0) << Log;
      EXPECT_EQ(Loaded, (Rows{{"1", "4999", "4000", "5000"}, {"2", "5", "2100", "5000"}, {"3", "4999", "2", "<null>"}}));
      EXPECT_EQ(Select("select \"NAME\" from \"ORAE_BIGCLOB\" where \"ID\" = 2"), (Rows{{Wide}}));
    } else {
      EXPECT_EQ(R.ExitCode, 2) << Log;
      EXPECT_EQ(Loaded, (Rows{{"1", "4999", "4000", "5000"}, {"3", "4999", "2", "<null>"}})) << Log;
      ASSERT_TRUE(fs::exists(Dir.File("bigclob_bad.txt"))) << Log;
      const Rows Bad = TestSupport::ParseCsv(ReadFile(Dir.File("bigclob_bad.txt")));
      ASSERT_EQ(Bad.size(), 2u) << Log;
      EXPECT_EQ(Bad[1].at(0), "2");
    }
    EXPECT_EQ(Select("select \"DOC\" from \"ORAE_BIGCLOB\" where \"ID\" = 3"), (Rows{{Doc}}));
  }
}

// A batch that fails for one row is written again row by row. A row with a CLOB value over 4000
// bytes cannot be written as a literal (the server refuses longer string literals, ORA-01704): it
// loads with its values bound, and only the refused row reaches the bad file.
TEST_P(ImportEndToEndTest, ARowWithALargeClobLoadsWhenItsBatchIsWrittenAgainRowByRow) {
  CreateTable("ORAE_REPLAYCLOB", "\"ID\" NUMBER(10), \"K\" VARCHAR2(3), \"DOC\" CLOB");
  const std::string Data = Dir.File("replayclob.xml");
  WriteFile(Data, Xml({{"1", "a", std::string(5000, 'd')}, {"2", "toolong", "x"}, {"3", "c", std::string(5000, 'e')}},
                      {"ID", "K", "DOC"}));
  const auto R = Run(Session("replayclob.xif", Data, "ORAE_REPLAYCLOB", 0, "ID*NUMBER**|K*VARCHAR2**|DOC*CLOB**"));
  EXPECT_EQ(R.ExitCode, 2) << Log;
  EXPECT_EQ(Select("select \"ID\", length(\"DOC\") from \"ORAE_REPLAYCLOB\" order by 1"),
            (Rows{{"1", "5000"}, {"3", "5000"}}))
      << Log;
  ASSERT_TRUE(fs::exists(Dir.File("replayclob_bad.txt"))) << Log;
  const Rows Bad = TestSupport::ParseCsv(ReadFile(Dir.File("replayclob_bad.txt")));
  ASSERT_EQ(Bad.size(), 2u) << Log;
  EXPECT_EQ(Bad[1], (Row{"2", "toolong", "x"}));
}

// Rows the server refuses and rows that cannot be converted reach the bad file as CSV records of
// their source values, whichever strategy wrote them, so the file can be corrected and loaded again.
TEST_P(ImportEndToEndTest, TheBadFileReadsBackAsTheSourceValues) {
  CreateTable("ORAE_BADCSV", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(5), \"AMOUNT\" NUMBER(10,2)");
  const std::string Data = Dir.File("badcsv.xml");
  // As written into the XML file (escaped) and as the reader gives them (a line break as CR LF).
  WriteFile(Data, Xml({{"1", "ok", "1"},
                       {"2", "Smith, &quot;Jr&quot;", "2"},
                       {"3", "one&#10;two", "3"},
                       {"4", "fine", "x,y"},
                       {"5", "ok2", "5"}},
                      {"ID", "NAME", "AMOUNT"}));
  const Rows Rejected = {{"2", "Smith, \"Jr\"", "2"}, {"3", "one\r\ntwo", "3"}, {"4", "fine", "x,y"}};
  for (int LoadType : {0, 3}) {  // array batches with their row-by-row fallback, and one row at a time
    Exec("delete from \"ORAE_BADCSV\"");
    fs::remove(Dir.File("badcsv_bad.txt"));
    const auto R = Run(Session("badcsv.xif", Data, "ORAE_BADCSV", LoadType, PEOPLE_FIELDS, "UpdateKey=ID\r\n"));
    EXPECT_EQ(R.ExitCode, 2) << Log;
    EXPECT_EQ(Select("select \"ID\" from \"ORAE_BADCSV\" order by 1"), (Rows{{"1"}, {"5"}})) << Log;
    ASSERT_TRUE(fs::exists(Dir.File("badcsv_bad.txt"))) << Log;
    Rows Expected = {{"ID", "NAME", "AMOUNT"}};
    Expected.insert(Expected.end(), Rejected.begin(), Rejected.end());
    EXPECT_EQ(TestSupport::ParseCsv(ReadFile(Dir.File("badcsv_bad.txt"))), Expected) << "load type " << LoadType;
  }
}

// A well-formed file without the record elements of the data item path (an empty export, records
// renamed, a web server's maintenance page) loads nothing: Append reads no record and warns, naming
// the path; Replace refuses with exit 1 and leaves the table as it was.
TEST_P(ImportEndToEndTest, AFileWithoutRecordElementsLoadsNothing) {
  const std::string Table = "ORAE_NORECORDS";
  CreateTable(Table, PEOPLE_COLUMNS);
  const struct {
    const char* Name;
    const char* Xml;
    const char* Container;
  } Cases[] = {
      {"emptyElement", "<rows/>", "rows"},
      {"emptyContainer", "<?xml version=\"1.0\"?>\n<rows>\n</rows>\n", "rows"},
      {"recordsRenamed", "<rows><order><ID>1</ID><NAME>a</NAME></order></rows>", "rows"},
      {"maintenancePage", "<html><head><title>Maintenance</title></head><body><p>Back soon</p></body></html>", "html"},
  };
  const std::string Data = Dir.File("norecords.xml");
  for (const auto& C : Cases)
    for (int LoadType : {0, 1}) {
      SCOPED_TRACE(std::string(C.Name) + (LoadType == 0 ? ", Append" : ", Replace"));
      Exec("delete from \"" + Table + "\"");
      Exec("insert into \"" + Table + "\" values (1, 'one', 1)");
      Exec("insert into \"" + Table + "\" values (2, 'two', 2)");
      WriteFile(Data, C.Xml);
      const auto R = Run(Session("norecords.xif", Data, Table, LoadType, PEOPLE_FIELDS));
      const std::string Note = "File \"" + Data + "\" holds no record: the data item path \"<rows>|<row>\" finds no " +
                               "<row> element below <" + C.Container + ">.";
      EXPECT_NE(Log.find(Note), std::string::npos) << Log;
      if (LoadType == 0) {
        EXPECT_EQ(R.ExitCode, 0) << Log;
        EXPECT_EQ(LoggedRecords(Log), 0) << Log;
      } else {
        EXPECT_EQ(R.ExitCode, 1) << Log;
        EXPECT_NE(Log.find("nothing was changed"), std::string::npos) << Log;
      }
      EXPECT_EQ(Select("select \"ID\", \"NAME\" from \"" + Table + "\" order by 1"), (Rows{{"1", "one"}, {"2", "two"}}));
    }
}

// Faults of the machine, shown on the stand-in transport: the disk, the log file.
class ImportFaultTest : public ImportEndToEndTest {};

// A rejected row that the bad file cannot take ends the run with exit 1 and a message on stderr
// naming the file and the system's reason; the log never points at a bad file that lacks the row,
// and the rows it counts as loaded are the rows in the table.
TEST_P(ImportFaultTest, ABadFileThatCannotBeWrittenStopsTheRun) {
  CreateTable("ORAE_BADDISK", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(5), \"AMOUNT\" NUMBER(10,2)");
  const std::string Rows3 =
      Xml({{"1", "ok", "1"}, {"2", "much too long", "2"}, {"3", "fine", "3"}}, {"ID", "NAME", "AMOUNT"});
  struct TCase {
    const char* Name;
    const char* Reason;  // the system's text the message must carry
  };
  for (const TCase& Case : {TCase{"no folder takes the file", "Not a directory"},
                            TCase{"the disk is full", "No space left on device"}}) {
    const bool DiskFull = std::string(Case.Name) == "the disk is full";
    const std::string Folder = Dir.File(DiskFull ? "full" : "blocked");
    std::unique_ptr<TSmallTmpfs> Tmpfs;
    if (DiskFull) {
      Tmpfs = std::make_unique<TSmallTmpfs>(Folder);
      if (!Tmpfs->Mounted()) {
        std::cout << "[  SKIPPED ] " << Case.Name << ": " << Tmpfs->Why << std::endl;
        continue;
      }
    }
    fs::create_directories(Folder);
    const std::string Data = Folder + "/rows.xml";
    WriteFile(Data, Rows3);
    // The source folder refuses the file (a folder stands where it would go) and so does the
    // documents folder (a file stands where it would be).
    if (!DiskFull) fs::create_directories(Folder + "/rows_bad.txt");
    const std::string Home = Dir.File("home");
    fs::create_directories(Home);
    WriteFile(Home + "/Documents", "a file where the documents folder should be");
    if (DiskFull) Tmpfs->Fill(0);
    for (int LoadType : {0, 3}) {
      Exec("delete from \"ORAE_BADDISK\"");
      const auto R = RunWith(Session("baddisk.xif", Data, "ORAE_BADDISK", LoadType, PEOPLE_FIELDS, "UpdateKey=ID\r\n"),
                             Dir.File("run.log"),
                             {"HOME=" + Home, "XDG_CONFIG_HOME=" + Home + "/config", "XDG_DATA_HOME=" + Home + "/data"});
      SCOPED_TRACE(std::string(Case.Name) + ", load type " + std::to_string(LoadType));
      EXPECT_EQ(R.ExitCode, 1) << Log;
      EXPECT_NE(R.Stderr.find("Can not write the bad file \""), std::string::npos) << R.Stderr;
      EXPECT_NE(R.Stderr.find(Case.Reason), std::string::npos) << R.Stderr;
      EXPECT_EQ(Log.find("Please see the Bad File"), std::string::npos) << Log;
      EXPECT_NE(Log.find("is not in the bad file"), std::string::npos) << Log;
      EXPECT_EQ(LoggedRecords(Log), Count("ORAE_BADDISK")) << Log;
    }
  }
}

// A log file that fills up in the middle of a run ends it with exit 1 and the reason on stderr.
TEST_P(ImportFaultTest, ALogThatCannotBeWrittenStopsTheRunWithAMessage) {
  CreateTable("ORAE_LOGDISK", PEOPLE_COLUMNS);
  const std::string Folder = Dir.File("logdisk");
  TSmallTmpfs Tmpfs(Folder);
  if (!Tmpfs.Mounted()) GTEST_SKIP() << Tmpfs.Why;
  Tmpfs.Fill(4096);  // room for the first lines, not for a row's error text repeated
  const std::string Data = Dir.File("logdisk.xml");
  std::vector<Row> Records;
  for (int i = 1; i <= 200; ++i) Records.push_back({std::to_string(i), "n", i % 2 ? "1" : "not a number"});
  WriteFile(Data, Xml(Records, {"ID", "NAME", "AMOUNT"}));
  const std::string LogFile = Folder + "/run.log";
  const auto R = RunWith(Session("logdisk.xif", Data, "ORAE_LOGDISK", 3, PEOPLE_FIELDS, "UpdateKey=ID\r\nErrorsToAllow=0\r\n"),
                         LogFile, {});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_FALSE(Log.empty()) << "the run failed before its first line: the disk was not filled mid-run";
  EXPECT_NE(R.Stderr.find(LogFile), std::string::npos) << R.Stderr;
  EXPECT_NE(R.Stderr.find("No space left on device"), std::string::npos) << R.Stderr;
  // The bad file's disk is healthy: the rows rejected until then are in it, and the message says so.
  const std::string Bad = Dir.File("logdisk_bad.txt");
  ASSERT_TRUE(fs::exists(Bad)) << R.Stderr;
  EXPECT_NE(ReadFile(Bad).find("\"not a number\""), std::string::npos);
  EXPECT_NE(R.Stderr.find("in the bad file \"" + Bad + "\""), std::string::npos) << R.Stderr;
  EXPECT_NE(R.Stderr.find("The log lacks this item's report from record index"), std::string::npos) << R.Stderr;
}

// The server session of a running import is ended from outside. The rows of its open
// transaction (one row at a time) or of its running batch (arrays) are gone: the run stops at once
// with exit 1 and says exactly which rows were not committed, and the rows it counts as loaded are
// the rows in the table.
// Faults of the server and of runs at once, on the stand-in transport and through the tests'
// client library (whose lost session must be reported as the stand-in's is).
class ImportServerFaultTest : public ImportEndToEndTest {};

TEST_P(ImportServerFaultTest, ALostConnectionStopsTheRunAndNamesTheRowsNotCommitted) {
  const int RecordCount = 200000;  // far more than can load before the session is ended
  const std::string Data = Dir.File("lost.xml");
  {
    std::vector<Row> Records;
    Records.reserve(RecordCount);
    for (int i = 1; i <= RecordCount; ++i) Records.push_back({std::to_string(i), "n" + std::to_string(i), "1"});
    WriteFile(Data, Xml(Records, {"ID", "NAME", "AMOUNT"}));
  }
  const std::string Table = "ORAE_LOST";
  CreateTable(Table, PEOPLE_COLUMNS);
  for (int LoadType : {3, 0}) {  // one row at a time in a transaction, and array batches
    SCOPED_TRACE("load type " + std::to_string(LoadType));
    Exec("delete from \"" + Table + "\"");
    const std::string SessionFile = Session("lost.xif", Data, Table, LoadType, PEOPLE_FIELDS, "UpdateKey=ID\r\n");
    TestSupport::TRunResult R;
    std::thread Runner([&] { R = Run(SessionFile); });
    // Once rows are committed, end the program's server session from here.
    bool Ended = false;
    for (int Poll = 0; Poll < 6000 && !Ended; ++Poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (Count(Table) < 1000) continue;
      // The program's session: it holds a lock on the table (its open transaction, its running
      // batch) or last ran a statement naming it.
      const Rows Pids = Select("select distinct a.pid from pg_stat_activity a left join pg_locks l on l.pid = a.pid "
                               "left join pg_class c on c.oid = l.relation where a.application_name = 'tavrolin' "
                               "and a.pid <> pg_backend_pid() and (c.relname = '" + Table +
                               "' or a.query like '%" + Table + "%')");
      for (const Row& Pid : Pids) {
        Select("select pg_terminate_backend(" + Pid.at(0) + ") from dual");
        Ended = true;
      }
    }
    Runner.join();
    ASSERT_TRUE(Ended) << "the import ended before its session could be ended\n" << Log;
    const long long InTable = Count(Table);
    EXPECT_EQ(R.ExitCode, 1) << Log;
    std::smatch M;
    ASSERT_TRUE(std::regex_search(Log, M, std::regex(R"(rows (\d+)\.\.(\d+) were not committed)"))) << Log;
    // Rows 1..N-1 are in the table, rows N..M are not, nothing later was loaded.
    EXPECT_EQ(std::stoll(M[1]), InTable + 1) << Log;
    EXPECT_GE(std::stoll(M[2]), std::stoll(M[1])) << Log;
    EXPECT_EQ(Select("select count(*), max(\"ID\") from \"" + Table + "\""),
              (Rows{{std::to_string(InTable), std::to_string(InTable)}}));
    EXPECT_EQ(LoggedRecords(Log), InTable) << Log;
    EXPECT_NE(R.Stderr.find("were not committed"), std::string::npos) << R.Stderr;
    // It stopped at once: no retry of every later row, no bad file of rows that are fine.
    EXPECT_LT(Log.size(), 64u * 1024u);
    EXPECT_FALSE(fs::exists(Dir.File("lost_bad.txt")));
  }
}

// The source file changes while the import reads it: cut to half (an export overwriting it) or 30
// bytes near its end overwritten. The run stops at once with exit 1 and one message; it never
// writes a row that is not in the file (no empty rows for the records it could not read), rows held
// uncommitted are taken back, and the rows it counts as loaded are the rows in the table. The
// program is held at its first write by a lock on the table, so the file changes after it was
// checked and while the reading is under way.
TEST_P(ImportFaultTest, AFileThatChangesWhileItIsReadStopsTheRun) {
  const int RecordCount = 60000;  // far more than is read ahead of a write that waits
  const std::string Data = Dir.File("changing.xml");
  std::vector<Row> Records;
  Records.reserve(RecordCount);
  for (int i = 1; i <= RecordCount; ++i) Records.push_back({std::to_string(i), "n" + std::to_string(i), "1"});
  const std::string Text = Xml(Records, {"ID", "NAME", "AMOUNT"});
  const std::string Table = "ORAE_CHANGING";
  CreateTable(Table, PEOPLE_COLUMNS);
  struct TChange {
    const char* Name;
    std::function<void()> Apply;
  };
  const std::vector<TChange> Changes = {
      {"cut to half", [&] { fs::resize_file(Data, Text.size() / 2); }},
      {"30 bytes overwritten near the end",
       [&] {
         std::fstream F(Data, std::ios::in | std::ios::out | std::ios::binary);
         F.seekp(static_cast<std::streamoff>(Text.size() - 200));
         F << std::string(30, 'x');
       }},
  };
  for (int LoadType : {0, 1})  // Append (the rows are held while the file is checked), Replace
    for (const TChange& Change : Changes) {
      SCOPED_TRACE(std::string(LoadType == 0 ? "Append, " : "Replace, ") + Change.Name);
      Exec("delete from \"" + Table + "\"");
      Exec("insert into \"" + Table + "\" values (-1, 'kept', 1)");
      WriteFile(Data, Text);
      const std::string SessionFile = Session("changing.xif", Data, Table, LoadType, PEOPLE_FIELDS);
      // The lock makes the program's first write (its insert, or Replace's emptying) wait.
      TConnection Locker;
      Locker.SetProviderName("Oracle");
      Locker.SetServer(Database);
      Locker.SetUsername(Username);
      Locker.SetPassword(Password);
      Locker.Open();
      Locker.StartTransaction();
      Locker.ExecSQL("lock table \"" + Local(Table) + "\" in share mode");
      TestSupport::TRunResult R;
      std::atomic<bool> Done = false;
      std::thread Runner([&] {
        R = Run(SessionFile);
        Done = true;
      });
      bool Waiting = false;
      for (int Poll = 0; Poll < 3000 && !Waiting && !Done; ++Poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Waiting = Select("select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid "
                         "where a.application_name = 'tavrolin' and not l.granted") != Rows{{"0"}};
      }
      Change.Apply();
      Locker.Commit();
      Runner.join();
      ASSERT_TRUE(Waiting) << "the import never waited for its first write\n" << Log;
      EXPECT_EQ(R.ExitCode, 1) << Log;
      EXPECT_NE(Log.find("File \"" + Data + "\" changed while it was read"), std::string::npos) << Log;
      // Every row loaded is a record of the file as it was read, once: no empty row, none twice.
      const Rows Loaded = Select("select count(*), count(distinct \"ID\"), "
                                 "sum(case when \"NAME\" = 'n' || \"ID\" and \"AMOUNT\" = 1 then 1 else 0 end) from \"" +
                                 Table + "\" where \"ID\" is null or \"ID\" > 0");
      const long long InTable = std::stoll(Loaded.at(0).at(0));
      const std::string N = std::to_string(InTable);
      EXPECT_EQ(Loaded, (Rows{{N, N, InTable == 0 ? "<null>" : N}}));
      EXPECT_LT(InTable, RecordCount);
      EXPECT_EQ(Select("select count(*) from \"" + Table + "\" where \"ID\" = -1"), (Rows{{LoadType == 0 ? "1" : "0"}}));
      if (LoggedRecords(Log) >= 0) EXPECT_EQ(LoggedRecords(Log), InTable) << Log;
      // One message, not one per record left.
      EXPECT_EQ(Log.find("Read Data Error"), std::string::npos) << Log;
      EXPECT_LT(Log.size(), 64u * 1024u);
      EXPECT_FALSE(fs::exists(Dir.File("changing_bad.txt")));
    }
}

// Two runs of one Replace session at once: the second waits for the first or refuses, and the
// table ends with each record exactly once. Also when the two runs name the server differently
// (127.0.0.1 and localhost) and run with per-user folders of their own, as two users' runs do.
TEST_P(ImportServerFaultTest, TwoRunsOfOneReplaceSessionAtOnceAreSerialised) {
  const int RecordCount = 100000;
  const std::string Data = Dir.File("twice.xml");
  {
    std::vector<Row> Records;
    for (int i = 1; i <= RecordCount; ++i) Records.push_back({std::to_string(i), "n", "1"});
    WriteFile(Data, Xml(Records, {"ID", "NAME", "AMOUNT"}));
  }
  const std::string Table = "ORAE_TWICE";
  CreateTable(Table, PEOPLE_COLUMNS);
  const std::string SessionFile = Session("twice.xif", Data, Table, 1, PEOPLE_FIELDS);
  const std::string Database = Standin::Env("STANDIN_DATABASE");
  ASSERT_EQ(Database.rfind("127.0.0.1:", 0), 0u) << Database;
  const std::string Respelt = "localhost:" + Database.substr(std::string("127.0.0.1:").size());
  const struct {
    const char* Name;
    std::string SecondDatabase;
    bool OwnFolders;  // the second run has per-user folders of its own
  } Cases[] = {{"one spelling, one user", Database, false}, {"two spellings, two users' folders", Respelt, true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Exec("delete from \"" + Table + "\"");
    fs::remove(Dir.File("first.log"));
    fs::remove(Dir.File("second.log"));
    auto Start = [&](const std::string& LogFile, const std::string& Server, const std::string& DataHome,
                     TestSupport::TRunResult& Result) {
      std::vector<std::string> Environment = TransportEnv(LogFile + ".client.txt");
      Environment.push_back("XDG_DATA_HOME=" + DataHome);
      return std::thread([&, LogFile, Server, Environment] {
        Result = TestSupport::RunProgram(
            TestSupport::BinaryPath(),
            {"session=" + SessionFile, "logfile=" + LogFile, "oracle_username=" + Standin::Env("STANDIN_USERNAME"),
             "oracle_password=" + Standin::Env("STANDIN_PASSWORD"), "oracle_database=" + Server},
            Environment, "", 600);
      });
    };
    TestSupport::TRunResult First, Second;
    std::thread A = Start(Dir.File("first.log"), Database, Dir.File("data"), First);
    // The second run starts once the first is writing.
    for (int Poll = 0; Poll < 3000 && Count(Table) == 0; ++Poll)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread B = Start(Dir.File("second.log"), Case.SecondDatabase, Dir.File(Case.OwnFolders ? "data2" : "data"),
                          Second);
    A.join();
    B.join();
    const std::string SecondLog = ReadFile(Dir.File("second.log"));
    EXPECT_EQ(First.ExitCode, 0) << ReadFile(Dir.File("first.log"));
    if (Second.ExitCode != 0) {
      EXPECT_EQ(Second.ExitCode, 1) << SecondLog;
      EXPECT_NE(SecondLog.find("is being loaded by another run"), std::string::npos) << SecondLog;
    }
    EXPECT_EQ(Select("select count(*), count(distinct \"ID\") from \"" + Table + "\""),
              (Rows{{std::to_string(RecordCount), std::to_string(RecordCount)}}))
        << SecondLog;
    for (const char* Run : {"first.log", "second.log"}) ExpectThroughClient(Dir.File(Run) + ".client.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Standin, ImportFaultTest, testing::Values(TTarget::Standin), TargetName);
INSTANTIATE_TEST_SUITE_P(Transports, ImportServerFaultTest, testing::Values(TTarget::Standin, TTarget::OciStandin),
                         TargetName);
INSTANTIATE_TEST_SUITE_P(Transports, ImportEndToEndTest,
                         testing::Values(TTarget::Standin, TTarget::OciStandin, TTarget::Oracle), TargetName);

}  // namespace
