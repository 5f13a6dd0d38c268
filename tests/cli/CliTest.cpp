// Runs of the built program as a user would start it: arguments, log file, exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include <unistd.h>

#include "support/TestSupport.h"
#include "support/Standin.h"

using TestSupport::BinaryPath;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TRunResult;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

using TestSupport::Env;

class Cli : public ::testing::Test {
protected:
  // Per-user folders inside the test's folder, so runs leave nothing in the real home.
  TRunResult Run(const std::vector<std::string>& Args, std::vector<std::string> Extra = {}) {
    Extra.push_back("XDG_DATA_HOME=" + Dir.File("data"));
    Extra.push_back("XDG_CONFIG_HOME=" + Dir.File("config"));
    return RunProgram(BinaryPath(), Args, Extra, Dir.Path().string(), 60);
  }
  std::string Log() const {
    return std::filesystem::exists(Dir.File("run.log")) ? ReadFile(Dir.File("run.log")) : "";
  }
  TTempDir Dir;
};

// A logon to the Oracle stand-in from the command line (the password from the environment).
class CliStandin : public Cli {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
  }
  TRunResult RunLoggedOn(std::vector<std::string> Args) {
    Args.push_back("oracle_database=" + Env("STANDIN_DATABASE"));
    Args.push_back("oracle_username=" + Env("STANDIN_USERNAME"));
    Args.push_back("logfile=" + Dir.File("run.log"));
    return Run(Args, {"TAVROLIN_ORACLE_PASSWORD=" + Env("STANDIN_PASSWORD")});
  }
};

// Without arguments the main window would open: with no display (or without the interface built)
// the program says why in one line and how to run headless.
TEST_F(Cli, WithoutArgumentsAndNoDisplaySaysHowToRunHeadless) {
  TRunResult R = Run({}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(R.Stderr.find("give key=value arguments to run headless"), std::string::npos) << R.Stderr;
  EXPECT_EQ(std::count(R.Stderr.begin(), R.Stderr.end(), '\n'), 1) << R.Stderr;
}

TEST_F(Cli, AnyArgumentRunsHeadlessAndEndsAtOnce) {
  auto Start = std::chrono::steady_clock::now();
  TRunResult R = Run({"foo"}, {"DISPLAY=:99"});
  EXPECT_EQ(R.ExitCode, 1) << "no logon: " << R.Stderr;
  EXPECT_EQ(R.Stdout, "");
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(20));
}

// The program's own options are answered before any run: help and version on stdout with exit 0,
// an unknown option on stderr with exit 1.
TEST_F(Cli, OwnOptionsAreAnsweredBeforeARun) {
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
    std::vector<std::string> Stdout;  // parts the output must hold
    const char* Stderr;
  };
  const TCase Cases[] = {
      {{"--help"}, 0, {"Usage: ", "session=FILE", "workspace=FILE", "oracle_database=", "Exit codes:", "TAVROLIN_ORACLE_PASSWORD"}, ""},
      {{"-h"}, 0, {"Usage: "}, ""},
      {{"session=x.xif", "--help"}, 0, {"Usage: "}, ""},
      {{"--version"}, 0, {"tavrolin ", "."}, ""},
      {{"--frobnicate"}, 1, {}, "unknown option \"--frobnicate\"; see tavrolin --help"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Args.back());
    TRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, C.ExitCode) << R.Stderr;
    for (const std::string& Part : C.Stdout) EXPECT_NE(R.Stdout.find(Part), std::string::npos) << R.Stdout;
    if (C.Stdout.empty()) {
      EXPECT_EQ(R.Stdout, "");
    }
    if (*C.Stderr) {
      EXPECT_NE(R.Stderr.find(C.Stderr), std::string::npos) << R.Stderr;
    } else {
      EXPECT_EQ(R.Stderr, "");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.File("data"))) << "no run started";
}

TEST_F(Cli, AFailedRunWithoutLogFileSaysWhyOnStderr) {
  WriteFile(Dir.File("plain.xif"), "[Load]\nConvertType=XmlToTable\n");
  TRunResult R = Run({"session=plain.xif"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(R.Stderr.find("Can not logon Target DB, no cmd params, no ini values."), std::string::npos) << R.Stderr;
  // With a log file the reason is there and stderr stays quiet.
  R = Run({"session=plain.xif", "logfile=run.log"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Stderr, "");
}

TEST_F(Cli, SessionWithoutLogonSectionLogsTheTargetLogonError) {
  WriteFile(Dir.File("plain.xif"), "[Load]\nConvertType=XmlToTable\n");
  TRunResult R = Run({"logfile=run.log", "session=plain.xif"});
  EXPECT_EQ(R.ExitCode, 1);
  std::regex Line(
      "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] \\[error\\]\\tCan not logon Target DB, no cmd params, "
      "no ini values\\.\r\n");
  EXPECT_TRUE(std::regex_match(Log(), Line)) << Log();
}

TEST_F(Cli, KeysIgnoreCaseAndTheFirstOccurrenceCounts) {
  // The logon section names a server nobody listens on: the logon is tried from the session file.
  WriteFile(Dir.File("withlogon.xif"),
            "[Load]\nConvertType=XmlToTable\n[TargetDB]\nUsername=scott\nProtocol=TCP/IP Connect\n"
            "Server=127.0.0.1\nPort=1\nSID=none\n");
  WriteFile(Dir.File("plain.xif"), "[Load]\n");
  TRunResult R = Run({"LOGFILE=run.log", "SESSION=withlogon.xif", "session=plain.xif"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(Log().find("] [error]\tCan not via ini login database "), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Can not logon Target DB"), std::string::npos) << Log();
}

TEST_F(Cli, WorkspaceAloneHasNoLogon) {
  WriteFile(Dir.File("ws.txt"), "a.xif\n");
  TRunResult R = Run({"logfile=run.log", "workspace=ws.txt"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(Log().find("[error]\tCan not logon Target DB, no cmd params, no ini values.\r\n"), std::string::npos);
  EXPECT_EQ(Log().find("ws.txt"), std::string::npos) << "nothing runs: " << Log();
}

TEST_F(Cli, UnwritableLogFileEndsWithExitOneAndNoCrash) {
  WriteFile(Dir.File("plain.xif"), "[Load]\n");
  TRunResult R = Run({"logfile=" + Dir.File("no-such-folder/run.log"), "session=plain.xif"});
  EXPECT_EQ(R.ExitCode, 1) << R.Stderr;
  EXPECT_NE(R.Stderr.find("no-such-folder/run.log"), std::string::npos) << R.Stderr;
  EXPECT_FALSE(std::filesystem::exists(Dir.File("no-such-folder")));
}

TEST_F(CliStandin, SessionFileWithCapitalExtensionIsInvalid) {
  WriteFile(Dir.File("A.XIF"), "[Load]\nConvertType=XmlToTable\n");
  TRunResult R = RunLoggedOn({"session=" + Dir.File("A.XIF")});
  EXPECT_EQ(R.ExitCode, 1) << Log();
  EXPECT_NE(Log().find("] [info]\t" + Dir.File("A.XIF") + "\r\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("] [error]\tinvalid session file: " + Dir.File("A.XIF") + "\r\n"), std::string::npos) << Log();
}

TEST_F(CliStandin, EmptyWorkspaceLineIsReportedAndTheNextLineRuns) {
  WriteFile(Dir.File("A.XIF"), "[Load]\n");
  WriteFile(Dir.File("ws.txt"), "\r\n" + Dir.File("A.XIF") + "\r\n");
  TRunResult R = RunLoggedOn({"workspace=" + Dir.File("ws.txt")});
  EXPECT_EQ(R.ExitCode, 1);
  size_t Empty = Log().find("] [error]\tsession file:  not exists.\r\n");
  size_t Next = Log().find("] [error]\tinvalid session file: " + Dir.File("A.XIF") + "\r\n");
  ASSERT_NE(Empty, std::string::npos) << Log();
  ASSERT_NE(Next, std::string::npos) << Log();
  EXPECT_LT(Empty, Next);
}

TEST_F(CliStandin, SqlScriptRunsOnTheOracleConnection) {
  // A table of this process's own, so that parallel test runs never share it.
  const std::string Table = "tav_cli_probe_" + std::to_string(::getpid());
  WriteFile(Dir.File("probe.sql"), "create table " + Table + " (n number);\ninsert into " + Table +
                                       " values (1);\ndrop table " + Table + ";\n");
  TRunResult R = RunLoggedOn({"sql=" + Dir.File("probe.sql")});
  EXPECT_EQ(R.ExitCode, 0) << Log() << R.Stderr;
  size_t Start = Log().find("] [info]\tstart execute sql.\r\n");
  size_t End = Log().find("] [info]\tend execute sql.\r\n");
  EXPECT_NE(Start, std::string::npos) << Log();
  EXPECT_NE(End, std::string::npos) << Log();
  EXPECT_EQ(Log().find("[error]"), std::string::npos) << Log();

  std::filesystem::remove(Dir.File("run.log"));
  WriteFile(Dir.File("bad.sql"), "select * from tav_cli_no_such_table;\n");
  R = RunLoggedOn({"dest_sql=" + Dir.File("bad.sql")});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(Log().find("] [error]\texception: "), std::string::npos) << Log();
  EXPECT_NE(Log().find("] [info]\tend execute sql.\r\n"), std::string::npos) << Log();

  std::filesystem::remove(Dir.File("run.log"));
  R = RunLoggedOn({"source_sql=" + Dir.File("probe.sql")});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(Log().find("[error]\tcan not execute sql file, check your parameter sql/source_sql/dest_sql.\r\n"),
            std::string::npos)
      << Log();
}

// The script reaches the server as written: a carriage return inside a string literal (alone or
// before a line feed) stays one. The checks divide by zero, failing the run, when a literal changed.
TEST_F(CliStandin, SqlScriptKeepsCarriageReturnsInLiterals) {
  const std::string Table = "tav_cli_cr_" + std::to_string(::getpid());
  WriteFile(Dir.File("cr.sql"), "create table " + Table + " (n number, s varchar2(20));\r\n"
                                "insert into " + Table + " values (1, 'a\rb');\r\n"
                                "insert into " + Table + " values (2, 'c\r\nd');\r\n"
                                "select 1 / (select count(*) from " + Table +
                                " where n = 1 and s = 'a' || chr(13) || 'b') from dual;\r\n"
                                "select 1 / (select count(*) from " + Table +
                                " where n = 2 and s = 'c' || chr(13) || chr(10) || 'd') from dual;\r\n"
                                "drop table " + Table + ";\r\n");
  TRunResult R = RunLoggedOn({"sql=" + Dir.File("cr.sql")});
  EXPECT_EQ(R.ExitCode, 0) << Log() << R.Stderr;
  EXPECT_EQ(Log().find("[error]"), std::string::npos) << Log();
  if (R.ExitCode != 0) {
    WriteFile(Dir.File("drop.sql"), "drop table " + Table + ";\n");
    RunLoggedOn({"sql=" + Dir.File("drop.sql")});
  }
}

// A name with a line break cannot forge a line of the log: its control characters are escaped.
TEST_F(CliStandin, LineBreakInASessionPathForgesNoLogLine) {
  const std::string Forged = "[2099-01-01 00:00:00.000] [info]\tAll files loaded";
  const std::string Session = Dir.File("a\n" + Forged + ".xif");
  TRunResult R = RunLoggedOn({"session=" + Session});
  EXPECT_EQ(R.ExitCode, 1) << Log();
  EXPECT_EQ(Log().find("\n" + Forged), std::string::npos) << Log();
  const std::string Escaped = Dir.File("a\\n[2099-01-01 00:00:00.000] [info]\\tAll files loaded.xif");
  EXPECT_NE(Log().find("] [error]\tsession file: " + Escaped + " not exists.\r\n"),
            std::string::npos)
      << Log();
}

// A whole import through the program: the exit code tells a clean run from one with rejected rows.
TEST_F(CliStandin, ImportExitCodeTellsRejectedRows) {
  const std::string Table = "TAV_CLI_IMPORT_" + std::to_string(::getpid());
  WriteFile(Dir.File("create.sql"), "create table \"" + Table +
                                        "\" (\"ID\" NUMBER(10) primary key, \"NAME\" VARCHAR2(20), \"AMOUNT\" NUMBER(12,2));\n");
  WriteFile(Dir.File("drop.sql"), "drop table \"" + Table + "\";\n");
  ASSERT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("create.sql")}).ExitCode, 0) << Log();
  auto Session = [&](const std::string& Xml) {
    WriteFile(Dir.File("items.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>" + Xml + "</items>\n");
    WriteFile(Dir.File("items.xif"), "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                                         Dir.File("items.xml") + "\nDataItem=<items>|<item>\nDestTable=" + Table +
                                         "\nLoadType=1\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**|AMOUNT*NUMBER**\n");
    std::filesystem::remove(Dir.File("run.log"));
    return RunLoggedOn({"session=" + Dir.File("items.xif")}).ExitCode;
  };
  const std::string Good = "<item><ID>1</ID><NAME>one</NAME><AMOUNT>1.5</AMOUNT></item>"
                           "<item><ID>2</ID><NAME>two</NAME><AMOUNT>2</AMOUNT></item>";
  EXPECT_EQ(Session(Good), 0) << Log();
  EXPECT_NE(Log().find("] Total Convert Records: 2\r\n"), std::string::npos) << Log();
  // The third record's name is too long for its column: that row is rejected, the others load.
  EXPECT_EQ(Session(Good + "<item><ID>3</ID><NAME>much too long for twenty</NAME><AMOUNT>3</AMOUNT></item>"), 2)
      << Log();
  EXPECT_NE(Log().find("ORA-12899"), std::string::npos) << Log();
  EXPECT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("drop.sql")}).ExitCode, 0) << Log();
}

// An Update run says how many rows it changed and how many records matched no row; a failed row is
// named by its own number.
TEST_F(CliStandin, UpdateTellsTheRecordsThatMatchedNoRow) {
  const std::string Table = "TAV_CLI_UPDATE_" + std::to_string(::getpid());
  WriteFile(Dir.File("create.sql"), "create table \"" + Table + "\" (\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20));\n"
                                    "insert into \"" + Table + "\" values (1, 'one');\n"
                                    "insert into \"" + Table + "\" values (2, 'two');\n");
  WriteFile(Dir.File("drop.sql"), "drop table \"" + Table + "\";\n");
  ASSERT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("create.sql")}).ExitCode, 0) << Log();
  WriteFile(Dir.File("items.xml"), "<items><item><ID>1</ID><NAME>uno</NAME></item><item><ID>7</ID><NAME>x</NAME></item>"
                                   "<item><ID>2</ID><NAME>dos</NAME></item>"
                                   "<item><ID>1</ID><NAME>much too long for twenty</NAME></item></items>\n");
  WriteFile(Dir.File("items.xif"), "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                                       Dir.File("items.xml") + "\nDataItem=<items>|<item>\nDestTable=" + Table +
                                       "\nLoadType=2\nUpdateKey=ID\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n");
  std::filesystem::remove(Dir.File("run.log"));
  EXPECT_EQ(RunLoggedOn({"session=" + Dir.File("items.xif")}).ExitCode, 2) << Log();
  EXPECT_NE(Log().find("] Update: rows changed: 2, records that matched no row: 1.\r\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Write Data Error, at:  Row 4\r\n"), std::string::npos) << Log();
  EXPECT_EQ(RunLoggedOn({"dest_sql=" + Dir.File("drop.sql")}).ExitCode, 0) << Log();
}

TEST_F(CliStandin, RefusedCommandLineLogonIsLogged) {
  TRunResult R = Run({"oracle_database=127.0.0.1:1:none", "oracle_username=scott", "logfile=run.log"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(Log().find("] [error]\tCan not via cmd login database "), std::string::npos) << Log();
}

}  // namespace
