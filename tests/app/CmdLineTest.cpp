/*
 * Tests the command-line processor: its key=value grammar, when the logon comes from the command
 * line, and how step outcomes combine into the exit code. They also run session, workspace and SQL
 * files without a database and search the log file for the lines written. The Runner fixture adds
 * a logfile argument to every run and uses an XmlToDB session factory without a database
 * connection. TRewriteOnLine hooks into the "cmdline" logger to change a file in the middle of a
 * run.
 */
#include <gtest/gtest.h>

#include "app/AppClasses.h"
#include "app/DBConvertCmdLineProcessor.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "log/Log.h"
#include "log/LogAppender.h"
#include "support/TestSupport.h"

#include <filesystem>

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

struct TGrammarCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Key;
  std::string Expected;
};

// Gives gtest the case name to print on failure, instead of the struct's bytes.
void PrintTo(const TGrammarCase& C, std::ostream* Os) { *Os << C.Name; }

// Keys match in any letter case, and the first occurrence wins. Values lose surrounding blanks,
// tabs and CR. An argument splits at its first '=', and one without '=' is ignored. A missing key
// reads as an empty string.
const TGrammarCase GRAMMAR_CASES[] = {
    {"KeysIgnoreCase", {"SESSION=a.xif"}, "session", "a.xif"},
    {"FirstOccurrenceCounts", {"session=first.xif", "Session=second.xif"}, "session", "first.xif"},
    {"ValuesAreTrimmed", {"logfile= \t run.log \r"}, "logfile", "run.log"},
    {"SplitAtTheFirstEquals", {"oracle_password=a=b"}, "oracle_password", "a=b"},
    {"ArgumentWithoutEqualsIsIgnored", {"session", "session=real.xif"}, "session", "real.xif"},
    {"MissingKeyIsEmpty", {"foo"}, "session", ""},
    {"EmptyValue", {"workspace="}, "workspace", ""},
    {"BlanksInsideAValueStay", {"session=/data/my imports/a.xif"}, "session", "/data/my imports/a.xif"},
};

class Grammar : public ::testing::TestWithParam<TGrammarCase> {};

TEST_P(Grammar, ParamValue) {
  TCmdLineProcessor P(GetParam().Args);
  EXPECT_EQ(P.ParamValue(GetParam().Key), GetParam().Expected);
}

// The name generator turns each case's Name into its test name.
INSTANTIATE_TEST_SUITE_P(CmdLine, Grammar, ::testing::ValuesIn(GRAMMAR_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The logon comes from the command line when some argument's name contains "database" or "server"
// in any case. A value such as "database.xif" does not count, and neither does a bare word without
// '='.
TEST(CmdLine, LogonFromTheCommandLineWhenANameHoldsDatabaseOrServer) {
  struct TCase {
    std::vector<std::string> Args;
    bool FromCmdLine;
  } Cases[] = {
      {{"session=a.xif", "oracle_database=h:1521:x"}, true},
      {{"DATABASE=x"}, true},
      {{"MyServerName=x"}, true},
      {{"session=a.xif", "oracle_username=scott", "oracle_password=tiger"}, false},
      {{"database"}, false},  // no "=": no name
      {{"session=database.xif"}, false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(TDBConvertCmdLineProcessor(C.Args).LogonFromCommandLine(), C.FromCmdLine);
}

// A processor whose steps note the given outcomes, to check how they combine.
class TNotingProcessor : public TCmdLineProcessor {
public:
  // "x=1" is only there to give the processor an argument.
  TNotingProcessor(std::vector<TRunExitCode> Codes, bool Result)
      : TCmdLineProcessor({"x=1"}), FCodes(std::move(Codes)), FResult(Result) {}

protected:
  bool Process() override {
    // NoteOutcome is called once per code, in order.
    for (TRunExitCode C : FCodes) NoteOutcome(C);
    return FResult;
  }

private:
  std::vector<TRunExitCode> FCodes;
  bool FResult;
};

// The worst noted outcome wins, ranked Failed, then Partly, then Success. A false Process result
// gives Failed whatever was noted, and no outcomes with true gives Success.
TEST(CmdLine, ExitCodeKeepsTheWorstOutcome) {
  using E = TRunExitCode;
  struct TCase {
    std::vector<E> Codes;
    bool Result;
    E Expected;
  } Cases[] = {
      {{}, true, E::Success},
      {{E::Success, E::Partly, E::Success}, true, E::Partly},
      {{E::Partly, E::Failed, E::Partly}, true, E::Failed},
      {{E::Failed, E::Success}, true, E::Failed},
      {{}, false, E::Failed},
  };
  for (const TCase& C : Cases) {
    TNotingProcessor P(C.Codes, C.Result);
    P.Execute();
    EXPECT_EQ(P.ExitCode(), C.Expected);
  }
}

// Runs without a database: with no database factory the logon succeeds, so the actions run.
class Runner : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterAllClasses();
    Factory = std::make_unique<TXmlToDBSessionObjectFactory>();
  }
  std::string Run(std::vector<std::string> Args, TRunExitCode& Code) {
    // The logfile argument goes last, and the first occurrence wins, so a logfile already in Args
    // would be used instead. Returns an empty string when no log file was written.
    Args.push_back("logfile=" + Dir.File("run.log"));
    TDBConvertCmdLineProcessor P(Args);
    P.SetSessionObjectFactory(Factory.get());
    P.Execute();
    Code = P.ExitCode();
    return std::filesystem::exists(Dir.File("run.log")) ? ReadFile(Dir.File("run.log")) : "";
  }
  TTempDir Dir;
  std::unique_ptr<TXmlToDBSessionObjectFactory> Factory;
};

// A missing file and a directory both give "not exists". An existing file holding only "[Load]" is
// refused as invalid, and the upper-case name is used as given.
TEST_F(Runner, SessionFileChecks) {
  WriteFile(Dir.File("A.XIF"), "[Load]\n");
  struct TCase {
    std::string Session;
    std::string Line;
  } Cases[] = {
      {Dir.File("missing.xif"), "[error]\tsession file: " + Dir.File("missing.xif") + " not exists.\r\n"},
      {Dir.File("A.XIF"), "[error]\tinvalid session file: " + Dir.File("A.XIF") + "\r\n"},
      {Dir.Path().string(), "[error]\tsession file: " + Dir.Path().string() + " not exists.\r\n"},
  };
  for (const TCase& C : Cases) {
    // Removed before each case, so each search only sees lines from that run.
    std::filesystem::remove(Dir.File("run.log"));
    TRunExitCode Code;
    std::string Log = Run({"session=" + C.Session}, Code);
    EXPECT_NE(Log.find(C.Line), std::string::npos) << Log;
    EXPECT_EQ(Code, TRunExitCode::Failed);
  }
}

TEST_F(Runner, WorkspaceLinesRunAsReadAndAnEmptyLineDoesNotStopTheRest) {
  WriteFile(Dir.File("B.XIF"), "[Load]\n");
  // The workspace starts with a UTF-8 byte order mark, then an empty line, an indented path and a
  // plain path. Their errors are logged in that order, and the empty line names no file. The
  // indented line keeps its blanks, so it is not found.
  WriteFile(Dir.File("ws.txt"), "\xEF\xBB\xBF\n  " + Dir.File("B.XIF") + "\n" + Dir.File("B.XIF") + "\n");
  TRunExitCode Code;
  std::string Log = Run({"workspace=" + Dir.File("ws.txt")}, Code);
  size_t A = Log.find("[info]\t" + Dir.File("ws.txt") + "\r\n");
  size_t B = Log.find("[error]\tsession file:  not exists.\r\n");
  size_t C = Log.find("[error]\tsession file:   " + Dir.File("B.XIF") + " not exists.\r\n");  // not trimmed
  size_t D = Log.find("[error]\tinvalid session file: " + Dir.File("B.XIF") + "\r\n");
  EXPECT_NE(A, std::string::npos) << Log;
  EXPECT_NE(B, std::string::npos) << Log;
  EXPECT_NE(C, std::string::npos) << Log;
  EXPECT_NE(D, std::string::npos) << Log;
  EXPECT_TRUE(A < B && B < C && C < D) << Log;
  EXPECT_EQ(Code, TRunExitCode::Failed);

  std::filesystem::remove(Dir.File("run.log"));
  // A missing workspace fails the run before the session argument is looked at.
  Log = Run({"workspace=" + Dir.File("none.txt"), "session=" + Dir.File("B.XIF")}, Code);
  EXPECT_NE(Log.find("[error]\tworkspace file: " + Dir.File("none.txt") + " not exists.\r\n"), std::string::npos);
  EXPECT_EQ(Log.find("invalid session file"), std::string::npos) << "the workspace takes precedence: " << Log;
}

TEST_F(Runner, SqlFileWithoutADatabaseIsRefused) {
  WriteFile(Dir.File("s.sql"), "select 1 from dual;\n");
  // Without a database, all three keys give the same error.
  for (const char* Key : {"source_sql", "dest_sql", "sql"}) {
    std::filesystem::remove(Dir.File("run.log"));
    TRunExitCode Code;
    std::string Log = Run({std::string(Key) + "=" + Dir.File("s.sql")}, Code);
    EXPECT_NE(Log.find("[error]\tcan not execute sql file, check your parameter sql/source_sql/dest_sql.\r\n"),
              std::string::npos)
        << Log;
    EXPECT_EQ(Code, TRunExitCode::Failed);
  }
}

// An argument without '=' asks for no action, so no log file is written and the run counts as
// Success.
TEST_F(Runner, NoActionOnlyLogsOn) {
  TRunExitCode Code;
  std::string Log = Run({"foo"}, Code);
  EXPECT_EQ(Log, "");
  EXPECT_EQ(Code, TRunExitCode::Success);
}

TEST_F(Runner, DatabaseFactoryErrorFailsTheLogon) {
  TDBConvertCmdLineProcessor P({"logfile=" + Dir.File("run.log"), "session=x.xif"});
  // With a factory error, the logon fails before the session file is read. No session factory is
  // needed for that.
  P.SetDBFactoryError("Can not create the Oracle database objects: Can not find class type: UOracleX.TOracleX");
  EXPECT_FALSE(P.Execute());
  EXPECT_EQ(P.ExitCode(), TRunExitCode::Failed);
  EXPECT_NE(ReadFile(Dir.File("run.log")).find("[error]\tCan not create the Oracle database objects"), std::string::npos);
}

TEST_F(Runner, UnwritableLogFileEndsTheRunWithoutRaising) {
  WriteFile(Dir.File("B.XIF"), "[Load]\n");
  // The log's folder does not exist. Execute returns false and sets LogFileFailed rather than
  // throwing.
  TDBConvertCmdLineProcessor P({"logfile=" + Dir.File("no/such/folder/run.log"), "session=" + Dir.File("B.XIF")});
  P.SetSessionObjectFactory(Factory.get());
  EXPECT_FALSE(P.Execute());
  EXPECT_TRUE(P.LogFileFailed());
  EXPECT_EQ(P.ExitCode(), TRunExitCode::Failed);
}

// Rewrites a file when the run logs a given line: the run has read what it checks by then and is
// about to load the session.
class TRewriteOnLine : public TLogAppender {
public:
  TRewriteOnLine(std::string Line, std::string File, std::string Content)
      : FLine(std::move(Line)), FFile(std::move(File)), FContent(std::move(Content)) {
    // Level Info lets the appender receive the info line that triggers the rewrite.
    Level = static_cast<uint8_t>(TLogLevel::Info);
  }
  void Append(const std::string& Text) override {
    // Rewrites the file on every appended line that contains FLine.
    if (Text.find(FLine) != std::string::npos) WriteFile(FFile, FContent);
  }

private:
  std::string FLine, FFile, FContent;
};

// A session file rewritten after the run's first read of it (the log file's check) runs as it was
// read then: the rewritten file, with a load type out of range, would be refused if it were read again.
TEST_F(Runner, ASessionRewrittenDuringTheRunRunsAsFirstRead) {
  WriteFile(Dir.File("items.xml"), "<items><item><ID>1</ID></item></items>\n");
  const std::string Session = Dir.File("s.xif");
  // The two versions differ only after "LoadType=", with 0 first and 99 in the rewrite.
  const std::string Keys = "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nDataItem=<items>|<item>\n"
                           "DestTable=T\nSourceFile=" + Dir.File("items.xml") + "\nLoadType=";
  WriteFile(Session, Keys + "0\n");
  TRewriteOnLine Rewrite("[info]\t" + Session, Session, Keys + "99\n");
  // Attached to the "cmdline" logger, which the run logs to. It is removed before Rewrite goes out
  // of scope.
  TLog::GetLogger("cmdline").AddAppender(&Rewrite);
  TRunExitCode Code;
  const std::string Log = Run({"session=" + Session}, Code);
  TLog::GetLogger("cmdline").RemoveAppender(&Rewrite);
  ASSERT_NE(ReadFile(Session).find("LoadType=99"), std::string::npos) << "the file was not rewritten: " << Log;
  // No message quotes "LoadType", so the value 99 was never read.
  EXPECT_EQ(Log.find("\"LoadType\""), std::string::npos) << Log;
  // Without a database the session, loaded as first read, fails at its destination.
  EXPECT_NE(Log.find("no destination connection"), std::string::npos) << Log;
}

TEST_F(Runner, AppenderIsDetachedWithTheProcessor) {
  {
    TRunExitCode Code;
    Run({"session=" + Dir.File("missing.xif")}, Code);
  }
  std::string Before = ReadFile(Dir.File("run.log"));
  // Logged after the run, this line must not reach the run's log file.
  TLog::GetLogger("cmdline").Error("after the run");
  EXPECT_EQ(ReadFile(Dir.File("run.log")), Before);
}

}  // namespace
