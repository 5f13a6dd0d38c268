// The stand-in server script as the test script and the developers use it: many callers may start
// it at the same moment, starting a running server changes nothing, and `env` prints what a client
// needs to connect.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <vector>

#include "db/DBError.h"
#include "db/StandinSupport.h"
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
  ASSERT_NE(nullptr, StandinSupport::Env("STANDIN_DATABASE")) << "run the tests through scripts/test";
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
    const std::string Line = std::string("export ") + Name + "=" + StandinSupport::Env(Name) + "\n";
    EXPECT_NE(std::string::npos, Env.Stdout.find(Line)) << Line << " not in\n" << Env.Stdout;
  }
  const auto Bad = TestSupport::RunProgram(Script, {"restart-everything"});
  EXPECT_EQ(2, Bad.ExitCode);
  EXPECT_NE(std::string::npos, Bad.Stderr.find("usage")) << Bad.Stderr;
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
