// The load history (LoadHistory=1) through the built program on the stand-in: a file's content is
// loaded into a table once, whatever runs it again and under whichever name; a changed file or
// Reload=1 loads; a history the program cannot use stops the run before anything is written; two
// processes started at once on one folder load every file exactly once, and the history names the
// process that loaded each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>

#include "platform/Process.h"
#include "support/Standin.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

std::string ItemsXml(int Count, int First) {
  std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>\n";
  for (int I = First; I < First + Count; ++I)
    X += "<item><ID>" + std::to_string(I) + "</ID><NAME>name " + std::to_string(I) + "</NAME></item>\n";
  return X + "</items>\n";
}

//! The SHA-256 of File by the system's own tool.
std::string Sha256Sum(const std::string& File) {
  const TestSupport::TRunResult R = TestSupport::RunProgram("sha256sum", {File});
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr;
  return R.Stdout.substr(0, 64);
}

class LoadHistoryTest : public testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    C = Standin::Connect();
    const std::string Pid = std::to_string(::getpid());
    Table = "TAV_HIST_DATA_" + Pid;
    History = "TAV_HIST_" + Pid;
    Drop();
    C->ExecSQL("create table \"" + Table + "\" (\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20))");
  }
  void TearDown() override {
    if (C) Drop();
  }
  void Drop() {
    for (const std::string& T : {Table, History, History + "_CLAIM"}) Standin::TryExec(*C, "drop table \"" + T + "\"");
  }

  //! A one-file session on File into the table with the history; Extra: more [Load] keys.
  std::string OneFileSession(const std::string& File, const std::string& Extra = "", int LoadType = 0) {
    const std::string Path = Dir.File("load-" + std::to_string(++Sessions) + ".xif");
    WriteFile(Path, "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + File +
                        "\nDataItem=<items>|<item>\nDestTable=" + Table + "\nLoadType=" + std::to_string(LoadType) +
                        "\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\nLoadHistory=1\nHistoryTable=" + History + "\n" +
                        Extra);
    return Path;
  }
  //! Runs Session; its log (and output) in Log.
  int Run(const std::string& Session, std::string& Log) {
    const TestSupport::TRunResult R = Standin::RunSessionLogged(Session, Dir.File("run.log"), Log);
    Log += R.Stdout + R.Stderr;
    return R.ExitCode;
  }
  //! The history's rows: file name, status, records read, SHA-256, one line each, ordered by name.
  std::vector<std::vector<std::string>> HistoryRows() {
    return Standin::Rows(*C, "select \"FILE_NAME\", \"STATUS\", \"RECORDS_READ\", \"SHA256\", \"RECORD_TABLE\" from \"" +
                                 History + "\" order by \"FILE_NAME\", \"STATUS\"");
  }

  std::unique_ptr<TConnection> C;
  std::string Table;
  std::string History;
  int Sessions = 0;
  TestSupport::TTempDir Dir;
};

// A second run after a first one that loaded data.xml (50 records).
enum class TSecond { SameSession, RenamedCopy, ChangedFile, Reload };

struct TRerunCase {
  const char* Name;
  TSecond Second;
  int RowsAfter;          // in the table after the second run
  const char* Says;       // in the second run's log
  size_t HistoryRows;     // rows of the history after it
};

void PrintTo(const TRerunCase& C, std::ostream* Os) { *Os << C.Name; }

class LoadHistoryRerunTest : public LoadHistoryTest, public testing::WithParamInterface<TRerunCase> {};

TEST_P(LoadHistoryRerunTest, AContentIsLoadedOnce) {
  const TRerunCase& Case = GetParam();
  const std::string Data = Dir.File("data.xml");
  WriteFile(Data, ItemsXml(50, 1));
  const std::string Session = OneFileSession(Data);
  std::string Log;
  ASSERT_EQ(Run(Session, Log), 0) << Log;
  EXPECT_NE(Log.find("Created the load history table"), std::string::npos) << Log;
  ASSERT_EQ(Standin::Count(*C, Table), 50) << Log;
  std::vector<std::vector<std::string>> Rows = HistoryRows();
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0][0], "data.xml");
  EXPECT_EQ(Rows[0][1], "LOADED");
  EXPECT_EQ(Rows[0][2], "50");
  EXPECT_EQ(Rows[0][3], Sha256Sum(Data));

  std::string Second = Session;
  switch (Case.Second) {
    case TSecond::SameSession: break;
    case TSecond::RenamedCopy:
      fs::copy_file(Data, Dir.File("resent.xml"));
      Second = OneFileSession(Dir.File("resent.xml"));
      break;
    case TSecond::ChangedFile: WriteFile(Data, ItemsXml(51, 1001)); break;
    case TSecond::Reload: Second = OneFileSession(Data, "Reload=1\n"); break;
  }
  ASSERT_EQ(Run(Second, Log), 0) << Log;
  EXPECT_NE(Log.find(Case.Says), std::string::npos) << Log;
  EXPECT_EQ(Standin::Count(*C, Table), Case.RowsAfter) << Log;
  // The log's count is what the table gained.
  std::smatch M;
  ASSERT_TRUE(std::regex_search(Log, M, std::regex("Total Convert Records: ([0-9]+)"))) << Log;
  EXPECT_EQ(std::stoi(M[1].str()), Case.RowsAfter - 50) << Log;
  Rows = HistoryRows();
  EXPECT_EQ(Rows.size(), Case.HistoryRows);
  for (const auto& Row : Rows) EXPECT_EQ(Row[1], "LOADED") << Row[0];
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LoadHistoryRerunTest,
    testing::Values(
        TRerunCase{"SameSessionAgain", TSecond::SameSession, 50, "data.xml\" (LOADED, 50 records; the same content): skipped", 1},
        // A re-sent file is the same content under a new name: the earlier name is named.
        TRerunCase{"RenamedCopy", TSecond::RenamedCopy, 50, "resent.xml\" was loaded into", 1},
        TRerunCase{"ChangedFile", TSecond::ChangedFile, 101, "Total Convert Records: 51", 2},
        TRerunCase{"ReloadLoadsAgain", TSecond::Reload, 100, "Total Convert Records: 50", 1}),
    [](const testing::TestParamInfo<TRerunCase>& I) { return std::string(I.param.Name); });

TEST_F(LoadHistoryTest, ASkippedFileNamesItsEarlierName) {
  const std::string Data = Dir.File("data.xml");
  WriteFile(Data, ItemsXml(5, 1));
  std::string Log;
  ASSERT_EQ(Run(OneFileSession(Data), Log), 0) << Log;
  fs::copy_file(Data, Dir.File("resent.xml"));
  ASSERT_EQ(Run(OneFileSession(Dir.File("resent.xml")), Log), 0) << Log;
  EXPECT_NE(Log.find("as \"" + Data + "\""), std::string::npos) << Log;
}

// A load with rejected rows is kept as such, with its first error. A batch the server refused is
// named by its error (the loop has gone past its rows), so the history keeps no record number of its
// own for it. The content is not loaded again.
TEST_F(LoadHistoryTest, RejectedRowsAreKeptWithTheFirstError) {
  std::string Xml = ItemsXml(10, 1);
  Xml.replace(Xml.find("name 4"), 6, "a name far longer than twenty characters");
  const std::string Data = Dir.File("data.xml");
  WriteFile(Data, Xml);
  std::string Log;
  ASSERT_EQ(Run(OneFileSession(Data), Log), 2) << Log;
  EXPECT_EQ(Standin::Count(*C, Table), 9) << Log;
  const auto Rows = Standin::Rows(*C, "select \"STATUS\", \"RECORDS_READ\", \"RECORDS_LOADED\", \"RECORDS_REJECTED\", "
                                      "\"FIRST_ERROR_RECORD\", \"FIRST_ERROR\" from \"" + History + "\"");
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(Rows[0].begin(), Rows[0].begin() + 5),
            (std::vector<std::string>{"LOADED WITH REJECTS", "10", "9", "1", "<null>"}));
  EXPECT_NE(Rows[0][5].find("At: 4,"), std::string::npos) << Rows[0][5];
  EXPECT_NE(Rows[0][5].find("ORA-12899"), std::string::npos) << Rows[0][5];
  ASSERT_EQ(Run(OneFileSession(Data), Log), 0) << Log;
  EXPECT_NE(Log.find("(LOADED WITH REJECTS, 10 records; the same content): skipped"), std::string::npos) << Log;
  EXPECT_EQ(Standin::Count(*C, Table), 9) << Log;
}

// A history the program cannot use stops the run before anything is written: Replace would have
// emptied the table first.
struct TRefusalCase {
  const char* Name;
  //! The history table as the test makes it beforehand (its columns), or none.
  const char* Existing;
  //! HistoryTable= (empty: the test's own table).
  bool OtherSchema;
  std::vector<const char*> Says;
};

void PrintTo(const TRefusalCase& C, std::ostream* Os) { *Os << C.Name; }

class LoadHistoryRefusalTest : public LoadHistoryTest, public testing::WithParamInterface<TRefusalCase> {};

TEST_P(LoadHistoryRefusalTest, NothingIsWritten) {
  const TRefusalCase& Case = GetParam();
  C->ExecSQL("insert into \"" + Table + "\" values (1, 'kept'), (2, 'kept')");
  if (Case.Existing) C->ExecSQL("create table \"" + History + "\" (" + Case.Existing + ")");
  const std::string Data = Dir.File("data.xml");
  WriteFile(Data, ItemsXml(20, 100));
  std::string Session = OneFileSession(Data, "", 1);
  if (Case.OtherSchema) {
    // A schema the logon may not create tables in.
    const std::string Other = Standin::Env("STANDIN_NOLOCK_USERNAME");
    ASSERT_FALSE(Other.empty());
    std::string Text = ReadFile(Session);
    Text = std::regex_replace(Text, std::regex("HistoryTable=.*"), "HistoryTable=" + Other + "." + History);
    WriteFile(Session, Text);
  }
  std::string Log;
  EXPECT_EQ(Run(Session, Log), 1) << Log;
  for (const char* Text : Case.Says) EXPECT_NE(Log.find(Text), std::string::npos) << Text << "\n" << Log;
  EXPECT_EQ(Standin::Rows(*C, "select count(*) from \"" + Table + "\" where \"NAME\" = 'kept'").at(0).at(0), "2") << Log;
  EXPECT_EQ(Standin::Count(*C, Table), 2) << Log;
}

INSTANTIATE_TEST_SUITE_P(
    Histories, LoadHistoryRefusalTest,
    testing::Values(
        TRefusalCase{"OtherColumns", "\"RECORD_TABLE\" VARCHAR2(300), \"SHA256\" VARCHAR2(64), \"NOTE\" VARCHAR2(10)",
                     false,
                     {"is not a load history table", "it lacks the columns FILE_NAME", "it has the column NOTE"}},
        TRefusalCase{"NoCreatePrivilege", nullptr, true, {"cannot be created", "lacks the CREATE TABLE privilege"}}),
    [](const testing::TestParamInfo<TRefusalCase>& I) { return std::string(I.param.Name); });

// Two processes started at once on one folder (each with a home of its own, so no lock of the
// machine keeps them apart) load every file exactly once; the history names the process of each.
TEST_F(LoadHistoryTest, TwoProcessesOnOneFolderLoadEveryFileOnce) {
  constexpr int FILES = 12;
  constexpr int RECORDS = 200;
  fs::create_directories(Dir.File("in"));
  for (int F = 0; F < FILES; ++F)
    WriteFile(Dir.File("in/f" + std::to_string(F) + ".xml"), ItemsXml(RECORDS, 1 + F * RECORDS));
  WriteFile(Dir.File("load.xin"), "[Load]\nConvertType=XmlSetToTable\nSourceType=XmlSet\nDestType=Table\nDataFolder=" +
                                      Dir.File("in") + "/\nFilter=*.xml\nRecursive=0\nDataItem=<items>|<item>\nDestTable=" +
                                      Table + "\nLoadType=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n"
                                      "LoadHistory=1\nHistoryTable=" + History + "\n");
  std::vector<std::unique_ptr<TChildProcess>> Runs;
  for (const char* Home : {"a", "b"}) {
    TProcessOptions Options;
    const std::string H = Dir.File(Home);
    fs::create_directories(H);
    Options.Env = {"HOME=" + H, "XDG_DATA_HOME=" + H + "/data", "XDG_CONFIG_HOME=" + H + "/config",
                   "TAVROLIN_ORACLE_PASSWORD=" + Standin::Env("STANDIN_PASSWORD")};
    Options.OutFile = H + "/out.txt";
    Options.ErrToOut = true;
    Runs.push_back(std::make_unique<TChildProcess>(
        TestSupport::BinaryPath(),
        std::vector<std::string>{"session=" + Dir.File("load.xin"), "logfile=" + H + "/run.log",
                                 "oracle_username=" + Standin::Env("STANDIN_USERNAME"),
                                 "oracle_database=" + Standin::Env("STANDIN_DATABASE")},
        Options));
  }
  std::map<std::string, std::string> LogOf;  // process id -> its log
  for (size_t I = 0; I < Runs.size(); ++I) {
    const TProcessStatus Status = Runs[I]->Wait(240 * 1000);
    const std::string H = Dir.File(I == 0 ? "a" : "b");
    const std::string Log = (fs::exists(H + "/run.log") ? ReadFile(H + "/run.log") : "") + ReadFile(H + "/out.txt");
    ASSERT_TRUE(Status.Exited) << Log;
    EXPECT_EQ(Status.ExitCode, 0) << Log;
    LogOf[std::to_string(Runs[I]->Pid())] = Log;
  }
  EXPECT_EQ(Standin::Count(*C, Table), FILES * RECORDS);
  EXPECT_EQ(Standin::Rows(*C, "select count(distinct \"ID\") from \"" + Table + "\"").at(0).at(0),
            std::to_string(FILES * RECORDS));
  const auto Rows = Standin::Rows(*C, "select \"FILE_NAME\", \"STATUS\", \"RECORDS_LOADED\", \"PROCESS_ID\", \"HOST\" from \"" +
                                          History + "\" order by \"FILE_NAME\"");
  ASSERT_EQ(Rows.size(), static_cast<size_t>(FILES));
  for (const auto& Row : Rows) {
    EXPECT_EQ(Row[1], "LOADED") << Row[0];
    EXPECT_EQ(Row[2], std::to_string(RECORDS)) << Row[0];
    EXPECT_EQ(LogOf.count(Row[3]), 1u) << Row[0] << " names process " << Row[3];
    EXPECT_FALSE(Row[4].empty()) << Row[0];
  }
  // What the two runs report loading is what the table holds.
  int Reported = 0;
  for (const auto& [Pid, Log] : LogOf) {
    std::smatch M;
    ASSERT_TRUE(std::regex_search(Log, M, std::regex("Total Convert Records: ([0-9]+)"))) << Log;
    Reported += std::stoi(M[1].str());
  }
  EXPECT_EQ(Reported, FILES * RECORDS);
}

}  // namespace
