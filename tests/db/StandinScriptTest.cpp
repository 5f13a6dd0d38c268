// The stand-in server script as the test script and the developers use it: many callers may start
// it at the same moment, starting a running server changes nothing, and `env` prints what a client
// needs to connect.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <vector>

#include <unistd.h>

#include "db/DBError.h"
#include "support/Standin.h"
#include "db/oracle/OracleProvider.h"
#include "support/TestSupport.h"

namespace {

std::string ScriptPath() {
  // tests/data lies two levels below the repository root.
  const std::filesystem::path Data = std::filesystem::path(TestSupport::DataPath("x")).parent_path();
  return (Data.parent_path().parent_path() / "scripts" / "oracle-standin").string();
}

}  // namespace

TEST(StandinScriptTest, ConcurrentStartsAreNoOpsAndEnvMatchesTheServer) {
  ASSERT_FALSE(Standin::Env("STANDIN_DATABASE").empty()) << "run the tests through scripts/test";
  const std::string Script = ScriptPath();
  ASSERT_TRUE(std::filesystem::exists(Script)) << Script;
  std::vector<std::future<TestSupport::TRunResult>> Starts;
  for (int I = 0; I < 4; ++I)
    Starts.push_back(std::async(std::launch::async, [&] { return TestSupport::RunProgram(Script, {"start"}); }));
  for (auto& F : Starts) {
    const TestSupport::TRunResult R = F.get();
    EXPECT_EQ(0, R.ExitCode) << R.Stderr;
  }
  const auto Status = TestSupport::RunProgram(Script, {"status"});
  EXPECT_EQ(0, Status.ExitCode) << Status.Stdout << Status.Stderr;

  const auto Env = TestSupport::RunProgram(Script, {"env"});
  ASSERT_EQ(0, Env.ExitCode) << Env.Stderr;
  for (const char* Name : {"TAVROLIN_ORACLE_TRANSPORT", "STANDIN_USERNAME", "STANDIN_PASSWORD", "STANDIN_DATABASE", "STANDIN_PSQL_URL"}) {
    const std::string Line = std::string("export ") + Name + "=" + Standin::Env(Name) + "\n";
    EXPECT_NE(std::string::npos, Env.Stdout.find(Line)) << Line << " not in\n" << Env.Stdout;
  }
  const auto Bad = TestSupport::RunProgram(Script, {"restart-everything"});
  EXPECT_EQ(2, Bad.ExitCode);
  EXPECT_NE(std::string::npos, Bad.Stderr.find("usage")) << Bad.Stderr;
}

// A clone in a folder closed to others (a home folder of mode 0700): run as root, the script keeps
// the cluster where the postgres user can reach it and says so; run as anyone else, the cluster
// belongs to that user and stays in the clone.
TEST(StandinScriptTest, ACloneInAClosedFolderGetsAReachableClusterFolder) {
  namespace fs = std::filesystem;
  TestSupport::TTempDir Dir;
  const fs::path Home = Dir.Path() / "home";
  fs::create_directories(Home / "clone" / "scripts" / "standin");
  fs::permissions(Home, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path Script = Home / "clone" / "scripts" / "oracle-standin";
  fs::copy_file(ScriptPath(), Script);
  fs::copy_file(fs::path(ScriptPath()).parent_path() / "standin" / "oracle-standin.sql",
                Home / "clone" / "scripts" / "standin" / "oracle-standin.sql");
  const auto R = TestSupport::RunProgram("/usr/bin/env", {"-u", "TAVROLIN_STANDIN_DIR", Script.string(), "status"});
  EXPECT_EQ(3, R.ExitCode) << R.Stdout << R.Stderr;
  if (::geteuid() == 0)
    EXPECT_NE(std::string::npos, R.Stdout.find("(folder /var/tmp/tavrolin-standin/")) << R.Stdout;
  else
    EXPECT_NE(std::string::npos, R.Stdout.find("(folder " + (Home / "clone" / ".standin").string() + ")")) << R.Stdout;
}

TEST(StandinScriptTest, NoServerOnThePortGivesNoListenerError) {
  ASSERT_EQ(0, setenv(ORACLE_TRANSPORT_ENV, "standin", 1));
  TConnection C;
  C.SetProviderName("Oracle");
  C.SetServer("127.0.0.1:9:NOWHERE");
  C.SetUsername("NOBODY");
  try {
    C.Open();
    FAIL() << "connected to port 9";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(12541, E.ErrorCode()) << E.Message();
  }
}
