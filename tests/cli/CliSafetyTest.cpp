// Runs of the built program that must never harm the user's files or end badly from outside: a log
// file naming one of the run's inputs is refused before a line is written, SIGTERM/SIGINT/SIGHUP stop
// a run the way the Stop button does, and a signal that ends the run is named in its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Process.h"
#include "support/TestSupport.h"
#include "support/Standin.h"

using TestSupport::BinaryPath;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TRunResult;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace fs = std::filesystem;

namespace {

using TestSupport::Env;

class CliSafety : public ::testing::Test {
protected:
  std::vector<std::string> Extra() const {
    return {"XDG_DATA_HOME=" + Dir.File("data"), "XDG_CONFIG_HOME=" + Dir.File("config")};
  }
  TRunResult Run(const std::vector<std::string>& Args) {
    return RunProgram(BinaryPath(), Args, Extra(), Dir.Path().string(), 60);
  }
  TTempDir Dir;
};

// One input file the log file must not write into.
struct TRefusalCase {
  const char* Name;
  std::vector<std::string> Args;  // besides "logfile=..."
  const char* LogFile;            // as given on the command line (relative to the run's folder)
  const char* Protected;          // the file that must stay unchanged, relative to the run's folder
};

TEST_F(CliSafety, LogFileNamingAnInputIsRefusedBeforeAnythingIsWritten) {
  fs::create_directories(Dir.File("sub"));
  fs::create_directories(Dir.File("in"));
  const std::string Xml = "<?xml version=\"1.0\"?>\n<items><item><ID>1</ID></item></items>\n";
  WriteFile(Dir.File("orders.xml"), Xml);
  WriteFile(Dir.File("in/a.xml"), Xml);
  // The logon section names a server nobody listens on: a run that got past the check would log.
  const std::string Logon = "[TargetDB]\nDatabase=127.0.0.1:1:none\nUsername=scott\n";
  WriteFile(Dir.File("orders.xif"), "[Load]\nConvertType=XmlToTable\nSourceFile=orders.xml\n" + Logon);
  WriteFile(Dir.File("old.xif"), "[Load]\nConvertType=XmlToTable\nDataFile=" + Dir.File("orders.xml") + "\n" + Logon);
  WriteFile(Dir.File("folder.xin"), "[Load]\nConvertType=XmlSetToTable\nDataFolder=in\nExt=xml\n" + Logon);
  WriteFile(Dir.File("deep.xin"), "[Load]\nConvertType=XmlSetToTable\nDataFolder=" + Dir.File("in") +
                                      "\nExt=all\nRecursive=1\n" + Logon);
  fs::create_directories(Dir.File("in/deeper"));
  WriteFile(Dir.File("ws.txt"), "orders.xif\n");
  WriteFile(Dir.File("create.sql"), "create table t (n number);\n");
  fs::create_symlink(Dir.File("orders.xml"), Dir.File("link.xml"));

  const TRefusalCase Cases[] = {
      {"relative source file", {"session=orders.xif"}, "orders.xml", "orders.xml"},
      {"source by another name", {"session=orders.xif"}, "sub/../orders.xml", "orders.xml"},
      {"source through a link", {"session=orders.xif"}, "link.xml", "orders.xml"},
      {"older DataFile key", {"session=old.xif"}, "./orders.xml", "orders.xml"},
      {"the session file", {"session=orders.xif"}, "orders.xif", "orders.xif"},
      {"the workspace file", {"workspace=ws.txt"}, "ws.txt", "ws.txt"},
      {"a workspace session's source", {"workspace=ws.txt"}, "orders.xml", "orders.xml"},
      {"the sql script", {"dest_sql=create.sql"}, "create.sql", "create.sql"},
      {"a folder session's data file", {"session=folder.xin"}, "in/a.xml", "in/a.xml"},
      {"a new file the folder session would read", {"session=folder.xin"}, "in/b.xml", "in/b.xml"},
      {"any file below a recursive folder session's folder", {"session=deep.xin"}, "in/deeper/x.log",
       "in/deeper/x.log"},
  };
  for (const TRefusalCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const bool Existed = fs::exists(Dir.File(C.Protected));
    const std::string Before = Existed ? ReadFile(Dir.File(C.Protected)) : "";
    std::vector<std::string> Args = C.Args;
    Args.push_back(std::string("logfile=") + C.LogFile);
    TRunResult R = Run(Args);
    EXPECT_EQ(R.ExitCode, 1) << R.Stderr;
    EXPECT_NE(R.Stderr.find(std::string("\"") + C.LogFile + "\" can not be used"), std::string::npos) << R.Stderr;
    if (Existed) EXPECT_EQ(ReadFile(Dir.File(C.Protected)), Before);
    else EXPECT_FALSE(fs::exists(Dir.File(C.Protected)));
  }

  // Beside the inputs, or in the data folder but outside its mask, the log file is written as usual.
  for (const char* LogFile : {"run.log", "in/run.log"}) {
    SCOPED_TRACE(LogFile);
    const std::string Session = std::string(LogFile) == "run.log" ? "session=orders.xif" : "session=folder.xin";
    TRunResult R = Run({Session, std::string("logfile=") + LogFile});
    EXPECT_EQ(R.ExitCode, 1) << "no server to log on to: " << R.Stderr;
    EXPECT_EQ(R.Stderr.find("can not be used"), std::string::npos) << R.Stderr;
    ASSERT_TRUE(fs::exists(Dir.File(LogFile)));
    EXPECT_NE(ReadFile(Dir.File(LogFile)).find("[error]"), std::string::npos) << ReadFile(Dir.File(LogFile));
  }
  EXPECT_EQ(ReadFile(Dir.File("orders.xml")), Xml);
}

// The program started in the background, so that a signal can reach it while it loads; its output
// and errors go to OutFile.
TProcessOptions BackgroundOptions(const std::vector<std::string>& Extra, const std::string& WorkDir,
                                  const std::string& OutFile) {
  TProcessOptions O;
  O.Env = Extra;
  O.WorkDir = WorkDir;
  O.OutFile = OutFile;
  O.ErrToOut = true;
  return O;
}

bool WaitForText(const std::string& File, const std::string& Text, int Seconds) {
  auto End = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  while (std::chrono::steady_clock::now() < End) {
    if (fs::exists(File) && ReadFile(File).find(Text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Runs on the stand-in transport (false) or through the client-library transport and the tests'
// libclntsh.so backed by the stand-in (true).
class CliStopStandin : public CliSafety, public testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
  }
  std::vector<std::string> LogonArgs() const {
    return {"oracle_database=" + Env("STANDIN_DATABASE"), "oracle_username=" + Env("STANDIN_USERNAME"),
            "logfile=" + Dir.File("run.log")};
  }
  std::vector<std::string> LogonExtra() const {
    std::vector<std::string> E = Extra();
    E.push_back("TAVROLIN_ORACLE_PASSWORD=" + Env("STANDIN_PASSWORD"));
    if (GetParam()) {
      E.push_back("TAVROLIN_ORACLE_TRANSPORT=");  // the default: the client library
      E.push_back(std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR);
      E.push_back("OCISTUB_REPORT=" + Dir.File("client.txt"));
    }
    return E;
  }
  TRunResult RunLoggedOn(std::vector<std::string> Args) {
    for (const std::string& A : LogonArgs()) Args.push_back(A);
    return RunProgram(BinaryPath(), Args, LogonExtra(), Dir.Path().string(), 120);
  }
  //! Sends SIGTERM to Run 2 s into a batch the server takes a minute over, and checks that the run
  //! ends at once as stopped: exit code 2 and "Stopped" in the log. Log is the log then.
  void StopDuringTheSlowBatch(TChildProcess& Run, std::string& Log) {
    // Well inside the slow batch: the rows before it take a fraction of this.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_EQ(::kill(Run.Pid(), SIGTERM), 0);
    const auto Signalled = std::chrono::steady_clock::now();
    const TProcessStatus Status = Run.Wait(120 * 1000);
    const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Signalled);
    Log = ReadFile(Dir.File("run.log"));
    ASSERT_FALSE(Status.TimedOut) << "the run did not end within 120 s of the signal\n" << Log;
    ASSERT_TRUE(Status.Exited) << "ended by signal " << Status.Signal << "\n" << ReadFile(Dir.File("out.txt"));
    EXPECT_LT(Took.count(), 10000) << "the slow batch ran to its end\n" << Log;
    EXPECT_EQ(Status.ExitCode, 2) << Log << ReadFile(Dir.File("out.txt"));
    EXPECT_NE(Log.find("] Stopped\r\n"), std::string::npos) << Log;
    if (GetParam()) {
      // The client library saw the stop as a blocking-mode client should: OCIBreak, no misuse.
      const std::string Client = std::filesystem::exists(Dir.File("client.txt")) ? ReadFile(Dir.File("client.txt")) : "";
      EXPECT_NE(Client.find("\nOCIBreak\n"), std::string::npos) << Client.substr(0, 4000);
      EXPECT_TRUE(Client.substr(0, Client.find('\n')).ends_with(" misuse=0")) << Client.substr(0, 4000);
    }
  }
};

// SIGTERM (and SIGINT, SIGHUP) while the load's first batch is held up on the server (the table's check
// takes a minute over the first record): the run stops before its next record, the item ends as
// after a Stop, the exit code tells a stopped run, and nothing of the small file is loaded.
TEST_P(CliStopStandin, SignalStopsALoadLikeTheStopButton) {
  std::unique_ptr<TConnection> C = Standin::Connect();
  Standin::TTable T(*C, "TAV_CLI_STOP", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)");
  C->ExecSQL("alter table " + T.Quoted() + " add constraint \"" + T.Name() +
             "_SLOW\" check (pg_sleep(case when \"ID\" = 1 then 60 else 0 end) is not null)");
  const int Records = 2000;
  {
    std::ofstream Xml(Dir.File("small.xml"), std::ios::binary);
    Xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>";
    for (int I = 1; I <= Records; ++I) Xml << "<item><ID>" << I << "</ID><NAME>name " << I << "</NAME></item>\n";
    Xml << "</items>\n";
  }
  WriteFile(Dir.File("small.xif"), "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                                       Dir.File("small.xml") + "\nDataItem=<items>|<item>\nDestTable=" + T.Name() +
                                       "\nLoadType=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n");
  // The second run is a workspace that lists the session twice: after the stop no session starts.
  WriteFile(Dir.File("ws.txt"), Dir.File("small.xif") + "\n" + Dir.File("small.xif") + "\n");
  // SIGHUP: the terminal or the ssh session the run was started from went away.
  for (const auto& [Signal, Name] : {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(Name);
    fs::remove(Dir.File("run.log"));
    std::vector<std::string> Args = {Signal != SIGINT ? "session=" + Dir.File("small.xif")
                                                      : "workspace=" + Dir.File("ws.txt")};
    for (const std::string& A : LogonArgs()) Args.push_back(A);
    TChildProcess Run(BinaryPath(), Args, BackgroundOptions(LogonExtra(), Dir.Path().string(), Dir.File("out.txt")));
    ASSERT_TRUE(Standin::WaitUntilRunning(*C, "insert into \"" + T.Name(), 120))
        << "the load's first write never started\n" << ReadFile(Dir.File("run.log"));
    ASSERT_EQ(::kill(Run.Pid(), Signal), 0);
    const TProcessStatus Status = Run.Wait(120 * 1000);
    const std::string Log = ReadFile(Dir.File("run.log"));
    ASSERT_FALSE(Status.TimedOut) << "the run did not end after the signal\n" << Log;
    ASSERT_TRUE(Status.Exited) << "ended by signal " << Status.Signal << "\n" << ReadFile(Dir.File("out.txt"));
    EXPECT_EQ(Status.ExitCode, 2) << Log << ReadFile(Dir.File("out.txt"));
    EXPECT_NE(Log.find("] Stopped\r\n"), std::string::npos) << Log;
    EXPECT_NE(Log.find("End Convert"), std::string::npos) << Log;
    EXPECT_NE(Log.find(std::string("Run stopped by ") + Name + "."), std::string::npos) << Log;
    EXPECT_EQ(Log.find("Start Convert"), Log.rfind("Start Convert")) << Log;
    // Stopped before the end of the file: the held-up batch was broken, nothing was loaded.
    EXPECT_EQ(Log.find("Total Convert Records: " + std::to_string(Records)), std::string::npos) << Log;
    EXPECT_EQ(T.Count(), 0) << Log;
  }
}

// A signal that ends the process by its default action (SIGUSR1 sent by mistake) is noted in the
// log before the process ends, so that a run never ends without a line that says why; the load's
// open transaction is not committed.
TEST_P(CliStopStandin, ASignalThatEndsTheRunIsNamedInTheLog) {
  std::unique_ptr<TConnection> C = Standin::Connect();
  {
    std::ofstream Xml(Dir.File("small.xml"), std::ios::binary);
    Xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>";
    for (int I = 1; I <= 20; ++I) Xml << "<item><ID>" << I << "</ID><NAME>name " << I << "</NAME></item>\n";
    Xml << "</items>\n";
  }
  for (const auto& [Signal, Name] : {std::pair{SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}}) {
    SCOPED_TRACE(Name);
    // A table for each signal: the server goes on with the killed run's slow statement for a while.
    Standin::TTable T(*C, std::string("TAV_CLI_FATAL_") + Name, "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)");
    C->ExecSQL("alter table " + T.Quoted() + " add constraint \"" + T.Name() +
               "_SLOW\" check (pg_sleep(case when \"ID\" = 1 then 60 else 0 end) is not null)");
    WriteFile(Dir.File("small.xif"), "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                                         Dir.File("small.xml") + "\nDataItem=<items>|<item>\nDestTable=" + T.Name() +
                                         "\nLoadType=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n");
    fs::remove(Dir.File("run.log"));
    std::vector<std::string> Args = {"session=" + Dir.File("small.xif")};
    for (const std::string& A : LogonArgs()) Args.push_back(A);
    TChildProcess Run(BinaryPath(), Args, BackgroundOptions(LogonExtra(), Dir.Path().string(), Dir.File("out.txt")));
    ASSERT_TRUE(Standin::WaitUntilRunning(*C, "insert into \"" + T.Name(), 120))
        << "the load's first write never started\n" << ReadFile(Dir.File("out.txt"));
    ASSERT_EQ(::kill(Run.Pid(), Signal), 0);
    const TProcessStatus Status = Run.Wait(120 * 1000);
    const std::string Log = fs::exists(Dir.File("run.log")) ? ReadFile(Dir.File("run.log")) : "(no log)";
    ASSERT_FALSE(Status.TimedOut) << Log;
    EXPECT_FALSE(Status.Exited) << "exit code " << Status.ExitCode << "\n" << Log;
    EXPECT_EQ(Status.Signal, Signal) << Log;
    const std::regex Line("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}\\] Run ended by " +
                          std::string(Name) + "\\.\r\n$");
    EXPECT_TRUE(std::regex_search(Log, Line)) << Log;
    // The server would go on with the killed run's slow statement: it is ended here.
    Standin::Rows(*C, "select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid() and "
                      "query like '%insert into \"" + T.Name() + "%'");
    EXPECT_EQ(T.Count(), 0) << Log;
  }
}

// A session that downloads its file: a page served with status 200 in place of the feed fails the
// run before the first write and keeps the previous download; SIGTERM during the download ends the
// run as stopped (exit code 2), the previous download and the table as they were.
TEST_P(CliStopStandin, ADownloadThatIsNoFeedFailsAndAStoppedOneEndsAsStopped) {
  std::unique_ptr<TChildProcess> Server = std::make_unique<TChildProcess>(
      "python3", std::vector<std::string>{TestSupport::DataPath("source/http_test_server.py")}, TProcessOptions{},
      TChildProcess::TOutput::Pipe);
  std::string PortLine;
  char Ch = 0;
  while (PortLine.size() < 32 && ::read(Server->OutPipe(), &Ch, 1) == 1 && Ch != '\n') PortLine += Ch;
  ASSERT_FALSE(PortLine.empty()) << "the test server did not start";
  std::unique_ptr<TConnection> C = Standin::Connect();
  Standin::TTable T(*C, "TAV_CLI_DOWNLOAD", "\"T\" VARCHAR2(20)");
  C->ExecSQL("insert into " + T.Quoted() + " values ('old')");
  const std::string Feed = "<?xml version=\"1.0\"?>\n<r><o><t>previous</t></o></r>\n";
  WriteFile(Dir.File("feed.xml"), Feed);
  for (const char* Path : {"/page.html", "/trickle"}) {
    SCOPED_TRACE(Path);
    WriteFile(Dir.File("dl.xif"), "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                                      Dir.File("feed.xml") + "\nSourceUrl=http://127.0.0.1:" + PortLine + Path +
                                      "\nDataItem=<r>|<o>\nDestTable=" + T.Name() +
                                      "\nLoadType=1\nDestFields=T*VARCHAR2(20)**\n");
    fs::remove(Dir.File("run.log"));
    std::vector<std::string> Args = {"session=" + Dir.File("dl.xif")};
    for (const std::string& A : LogonArgs()) Args.push_back(A);
    TChildProcess Run(BinaryPath(), Args, BackgroundOptions(LogonExtra(), Dir.Path().string(), Dir.File("out.txt")));
    const bool Stop = std::string(Path) == "/trickle";
    if (Stop) {
      ASSERT_TRUE(WaitForText(Dir.File("run.log"), "Start download", 120)) << ReadFile(Dir.File("out.txt"));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ASSERT_EQ(::kill(Run.Pid(), SIGTERM), 0);
    }
    const TProcessStatus Status = Run.Wait(120 * 1000);
    const std::string Log = ReadFile(Dir.File("run.log"));
    ASSERT_FALSE(Status.TimedOut) << Log;
    ASSERT_TRUE(Status.Exited) << "ended by signal " << Status.Signal << "\n" << Log;
    EXPECT_EQ(Status.ExitCode, Stop ? 2 : 1) << Log << ReadFile(Dir.File("out.txt"));
    if (Stop) {
      EXPECT_NE(Log.find("Download stopped: nothing of it was kept"), std::string::npos) << Log;
      EXPECT_NE(Log.find("Run stopped by SIGTERM."), std::string::npos) << Log;
    } else {
      EXPECT_NE(Log.find("The downloaded content is not the XML this session loads"), std::string::npos) << Log;
    }
    EXPECT_EQ(ReadFile(Dir.File("feed.xml")), Feed);
    EXPECT_EQ(T.Count(), 1) << Log;
  }
  Server->Kill(SIGTERM);
  Server->Wait();
}

// SIGTERM while a batch waits on the server breaks the batch: the run ends at once as stopped, none
// of the batch's rows is loaded or rejected, and the table holds exactly the rows the log reports.
TEST_P(CliStopStandin, SignalBreaksARunningBatch) {
  const std::string Table = "TAV_CLI_BREAK_" + std::to_string(::getpid());
  const int SlowId = 2500;  // the server takes 60 s over this row
  WriteFile(Dir.File("create.sql"), "create table \"" + Table + "\" (\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20));\n"
                                    "alter table \"" + Table + "\" add constraint \"" + Table + "_SLOW\" check (pg_sleep(case when \"ID\" = " +
                                    std::to_string(SlowId) + " then 60 else 0 end) is not null);\n");
  WriteFile(Dir.File("drop.sql"), "drop table \"" + Table + "\";\n");
  ASSERT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("create.sql")}).ExitCode, 0) << ReadFile(Dir.File("run.log"));
  {
    std::ofstream Xml(Dir.File("slow.xml"), std::ios::binary);
    Xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>";
    for (int I = 1; I <= 5000; ++I) Xml << "<item><ID>" << I << "</ID><NAME>name " << I << "</NAME></item>\n";
    Xml << "</items>\n";
  }
  WriteFile(Dir.File("slow.xif"), "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                                      Dir.File("slow.xml") + "\nDataItem=<items>|<item>\nDestTable=" + Table +
                                      "\nLoadType=1\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n");
  fs::remove(Dir.File("run.log"));
  std::vector<std::string> Args = {"session=" + Dir.File("slow.xif")};
  for (const std::string& A : LogonArgs()) Args.push_back(A);
  TChildProcess Run(BinaryPath(), Args, BackgroundOptions(LogonExtra(), Dir.Path().string(), Dir.File("out.txt")));
  ASSERT_TRUE(WaitForText(Dir.File("run.log"), "Start Convert", 120)) << ReadFile(Dir.File("out.txt"));
  std::string Log;
  ASSERT_NO_FATAL_FAILURE(StopDuringTheSlowBatch(Run, Log));
  std::smatch M;
  ASSERT_TRUE(std::regex_search(Log, M, std::regex("Total Convert Records: ([0-9]+)"))) << Log;
  const std::string Loaded = M[1].str();
  EXPECT_NE(Loaded, "0") << Log;
  EXPECT_FALSE(fs::exists(Dir.File("slow_bad.txt")));
  // The table holds exactly what the log reports, nothing of the slow batch (a failed check divides by 0).
  WriteFile(Dir.File("check.sql"), "select 1 / (case when (select count(*) from \"" + Table + "\") = " + Loaded +
                                       " and (select max(\"ID\") from \"" + Table + "\") < " + std::to_string(SlowId) +
                                       " then 1 else 0 end) from dual;\n");
  EXPECT_EQ(RunLoggedOn({"sql=" + Dir.File("check.sql")}).ExitCode, 0) << Loaded << "\n" << ReadFile(Dir.File("run.log"));
  EXPECT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("drop.sql")}).ExitCode, 0) << ReadFile(Dir.File("run.log"));
}

// A folder session: files f0.xml, f1.xml, ... under Folder, of Sizes[i] records each (IDs counted on
// across the files, NAME "name <ID>" or, for an ID in Long, a name too long for the column).
std::string WriteFolderSession(const TestSupport::TTempDir& Dir, const std::string& Folder, const std::vector<int>& Sizes,
                               const std::vector<int>& Long, const std::string& Table) {
  fs::create_directories(Dir.File(Folder));
  int Id = 0;
  for (size_t F = 0; F < Sizes.size(); ++F) {
    std::ofstream Xml(Dir.File(Folder + "/f" + std::to_string(F) + ".xml"), std::ios::binary);
    Xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>";
    for (int I = 0; I < Sizes[F]; ++I) {
      ++Id;
      const bool TooLong = std::find(Long.begin(), Long.end(), Id) != Long.end();
      Xml << "<item><ID>" << Id << "</ID><NAME>" << (TooLong ? std::string(30, 'x') : "name " + std::to_string(Id))
          << "</NAME></item>\n";
    }
    Xml << "</items>\n";
  }
  const std::string Session = Dir.File(Folder + ".xin");
  WriteFile(Session, "[Load]\nConvertType=XmlSetToTable\nSourceType=XmlSet\nDestType=Table\nDataFolder=" +
                         Dir.File(Folder) + "/\nFilter=*.xml\nRecursive=0\nMoveFiles=0\nDataItem=<items>|<item>\n"
                         "DestTable=" + Table + "\nLoadType=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n");
  return Session;
}

// A folder whose files alternate between small ones (read on the record loop's thread) and large
// ones (read ahead on threads of their own), with a rejected record in a small and in a large file:
// every other row is loaded exactly once, and none of the rejected ones.
TEST_P(CliStopStandin, AFolderOfSmallAndLargeFilesLoadsEveryRowOnce) {
  const std::string Table = "TAV_CLI_MIX_" + std::to_string(::getpid());
  WriteFile(Dir.File("create.sql"), "create table \"" + Table + "\" (\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20));\n");
  WriteFile(Dir.File("drop.sql"), "drop table \"" + Table + "\";\n");
  ASSERT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("create.sql")}).ExitCode, 0) << ReadFile(Dir.File("run.log"));
  const std::vector<int> Sizes = {40, 1500, 1, 256, 257, 40, 1500};
  const int Total = 40 + 1500 + 1 + 256 + 257 + 40 + 1500;
  const std::vector<int> Long = {40 + 1500 + 1 + 100, 40 + 1500 + 1 + 256 + 200};  // in f3 (small), f4 (large)
  const std::string Session = WriteFolderSession(Dir, "mix", Sizes, Long, Table);
  fs::remove(Dir.File("run.log"));
  RunLoggedOn({"session=" + Session});
  const std::string Log = ReadFile(Dir.File("run.log"));
  EXPECT_EQ(Log.find("] Stopped"), std::string::npos) << Log;
  // The table holds every row once but the rejected ones (a failed check divides by 0).
  WriteFile(Dir.File("check.sql"), "select 1 / (case when (select count(*) from \"" + Table + "\") = " +
                                       std::to_string(Total - 2) + " and (select count(distinct \"ID\") from \"" +
                                       Table + "\") = " + std::to_string(Total - 2) + " and (select count(*) from \"" +
                                       Table + "\" where \"ID\" in (" + std::to_string(Long[0]) + ", " +
                                       std::to_string(Long[1]) + ")) = 0 then 1 else 0 end) from dual;\n");
  EXPECT_EQ(RunLoggedOn({"sql=" + Dir.File("check.sql")}).ExitCode, 0) << Log << ReadFile(Dir.File("run.log"));
  EXPECT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("drop.sql")}).ExitCode, 0) << ReadFile(Dir.File("run.log"));
}

// SIGTERM while a batch of a later file of a folder waits on the server (the database calls'
// worker has served the files before it): the batch is broken, the run ends at once as stopped, and
// the table holds exactly the rows the log reports, none of the slow batch.
TEST_P(CliStopStandin, SignalBreaksARunningBatchOfALaterFileOfAFolder) {
  const std::string Table = "TAV_CLI_FBREAK_" + std::to_string(::getpid());
  const int SlowId = 300 + 100 + 300 + 150;  // in the fourth file; the server takes 60 s over this row
  WriteFile(Dir.File("create.sql"), "create table \"" + Table + "\" (\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20));\n"
                                    "alter table \"" + Table + "\" add constraint \"" + Table + "_SLOW\" check (pg_sleep(case when \"ID\" = " +
                                    std::to_string(SlowId) + " then 60 else 0 end) is not null);\n");
  WriteFile(Dir.File("drop.sql"), "drop table \"" + Table + "\";\n");
  ASSERT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("create.sql")}).ExitCode, 0) << ReadFile(Dir.File("run.log"));
  const std::string Session = WriteFolderSession(Dir, "slow", {300, 100, 300, 300, 300}, {}, Table);
  fs::remove(Dir.File("run.log"));
  std::vector<std::string> Args = {"session=" + Session};
  for (const std::string& A : LogonArgs()) Args.push_back(A);
  TChildProcess Run(BinaryPath(), Args, BackgroundOptions(LogonExtra(), Dir.Path().string(), Dir.File("out.txt")));
  // The fourth file's load has started: the first three are summed up.
  auto Started = [&] {
    const std::string Log = fs::exists(Dir.File("run.log")) ? ReadFile(Dir.File("run.log")) : "";
    size_t N = 0;
    for (size_t At = Log.find("Run summary:"); At != std::string::npos; At = Log.find("Run summary:", At + 1)) ++N;
    return N >= 3;
  };
  for (int Poll = 0; Poll < 2400 && !Started(); ++Poll) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Started()) << ReadFile(Dir.File("run.log")) << ReadFile(Dir.File("out.txt"));
  std::string Log;
  ASSERT_NO_FATAL_FAILURE(StopDuringTheSlowBatch(Run, Log));
  // The files before the slow one are loaded: the log's counts add up to the table's.
  int Loaded = 0;
  const std::regex Count("Run summary: inserted ([0-9]+)");
  for (auto It = std::sregex_iterator(Log.begin(), Log.end(), Count); It != std::sregex_iterator(); ++It)
    Loaded += std::stoi((*It)[1].str());
  EXPECT_EQ(Loaded, 700) << Log;
  WriteFile(Dir.File("check.sql"), "select 1 / (case when (select count(*) from \"" + Table + "\") = " +
                                       std::to_string(Loaded) + " and (select max(\"ID\") from \"" + Table + "\") < " +
                                       std::to_string(SlowId) + " then 1 else 0 end) from dual;\n");
  EXPECT_EQ(RunLoggedOn({"sql=" + Dir.File("check.sql")}).ExitCode, 0) << Loaded << "\n" << ReadFile(Dir.File("run.log"));
  EXPECT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("drop.sql")}).ExitCode, 0) << ReadFile(Dir.File("run.log"));
}

INSTANTIATE_TEST_SUITE_P(Transports, CliStopStandin, testing::Values(false, true),
                         [](const auto& Info) { return std::string(Info.param ? "OciStandin" : "Standin"); });

}  // namespace
