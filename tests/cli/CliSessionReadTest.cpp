// A headless run reads each session file once: the log file's check, the logon from the file's
// "TargetDB" section and the session's load all work on that one read, so that a file rewritten
// while the run starts cannot give them different contents. The opens of the file are watched
// through inotify while the built program runs against the Oracle stand-in.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "support/Standin.h"
#include "support/TestSupport.h"

using TestSupport::BinaryPath;
using TestSupport::Env;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TRunResult;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

//! Counts the opens of the files it watches, from its creation until Opens is asked.
class TOpenCounter {
public:
  TOpenCounter() : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~TOpenCounter() {
    if (FFd >= 0) ::close(FFd);
  }
  TOpenCounter(const TOpenCounter&) = delete;
  TOpenCounter& operator=(const TOpenCounter&) = delete;

  bool Watch(const std::string& File) {
    // The closes keep the opens apart: the queue merges an event into an unread one just like it.
    const int Wd = ::inotify_add_watch(FFd, File.c_str(), IN_OPEN | IN_CLOSE);
    if (Wd < 0) return false;
    FFiles[Wd] = File;
    return true;
  }
  //! The opens of each watched file so far, by file name (every watched file named).
  std::map<std::string, int> Opens() {
    std::map<std::string, int> Counts;
    for (const auto& [Wd, File] : FFiles) Counts[File] = 0;
    alignas(inotify_event) char Buffer[4096];
    for (;;) {
      const ssize_t N = ::read(FFd, Buffer, sizeof Buffer);
      if (N <= 0) break;
      for (ssize_t Pos = 0; Pos < N;) {
        const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + Pos);
        if (Event->mask & IN_OPEN) ++Counts[FFiles[Event->wd]];
        Pos += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
      }
    }
    return Counts;
  }
  bool Valid() const { return FFd >= 0; }

private:
  int FFd;
  std::map<int, std::string> FFiles;
};

struct TReadCase {
  const char* Name;
  bool Workspace;  // the session files listed in a workspace file, else one given as "session"
  bool LogFile;    // a log file, which is checked against the session files before the run
};

void PrintTo(const TReadCase& C, std::ostream* Os) { *Os << C.Name; }

class CliSessionRead : public ::testing::TestWithParam<TReadCase> {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    Table = "TAV_CLI_READ_" + std::to_string(::getpid());
    WriteFile(Dir.File("create.sql"), "create table \"" + Table + "\" (\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20));\n");
    ASSERT_EQ(Run({"dest_sql=" + Dir.File("create.sql"), "oracle_database=" + Env("STANDIN_DATABASE"),
                   "oracle_username=" + Env("STANDIN_USERNAME")})
                  .ExitCode,
              0);
    WriteFile(Dir.File("items.xml"), "<items><item><ID>1</ID><NAME>one</NAME></item>"
                                     "<item><ID>2</ID><NAME>two</NAME></item></items>\n");
  }
  void TearDown() override {
    if (Table.empty()) return;
    WriteFile(Dir.File("drop.sql"), "drop table \"" + Table + "\";\n");
    Run({"dest_sql=" + Dir.File("drop.sql"), "oracle_database=" + Env("STANDIN_DATABASE"),
         "oracle_username=" + Env("STANDIN_USERNAME")});
  }
  //! A session that logs on through its own "TargetDB" section (the password from the environment).
  std::string Session(const std::string& Name) {
    const std::string File = Dir.File(Name);
    WriteFile(File, "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                        Dir.File("items.xml") + "\nDataItem=<items>|<item>\nDestTable=" + Table +
                        "\nLoadType=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(20)**\n[TargetDB]\nUsername=" +
                        Env("STANDIN_USERNAME") + "\nDatabase=" + Env("STANDIN_DATABASE") + "\n");
    return File;
  }
  TRunResult Run(const std::vector<std::string>& Args) {
    return RunProgram(BinaryPath(), Args,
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

TEST_P(CliSessionRead, EachSessionFileIsOpenedOnce) {
  const TReadCase& Case = GetParam();
  std::vector<std::string> Sessions = {Session("first.xif")};
  if (Case.Workspace) Sessions.push_back(Session("second.xif"));
  std::vector<std::string> Args;
  if (Case.Workspace) {
    std::string Lines;
    for (const std::string& S : Sessions) Lines += S + "\n";
    WriteFile(Dir.File("all.txt"), Lines);
    Args.push_back("workspace=" + Dir.File("all.txt"));
    // A workspace run logs on from the session named beside it.
    Args.push_back("session=" + Sessions[0]);
  } else {
    Args.push_back("session=" + Sessions[0]);
  }
  if (Case.LogFile) Args.push_back("logfile=" + Dir.File("run.log"));

  TOpenCounter Counter;
  ASSERT_TRUE(Counter.Valid()) << std::strerror(errno);
  for (const std::string& S : Sessions) ASSERT_TRUE(Counter.Watch(S)) << std::strerror(errno);
  const TRunResult R = Run(Args);
  const std::map<std::string, int> Opens = Counter.Opens();
  EXPECT_EQ(R.ExitCode, 0) << Log() << R.Stderr;
  for (const std::string& S : Sessions) EXPECT_EQ(Opens.at(S), 1) << S;
  if (Case.LogFile) {
    EXPECT_NE(Log().find("] Total Convert Records: 2\r\n"), std::string::npos) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, CliSessionRead,
                         ::testing::Values(TReadCase{"OneSession", false, false},
                                           TReadCase{"OneSessionWithLogFile", false, true},
                                           TReadCase{"WorkspaceWithLogFile", true, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
