// A folder loaded by several workers at once, stopped (as by SIGTERM) while a worker prepares its
// next file: that file loads nothing. The run goes through the program's
// own command-line entry in this process, on the Oracle stand-in.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/AppClasses.h"
#include "app/Tavrolin.h"
#include "engine/run/ConvertSessionExecutor.h"
#include "engine/session/ConvertSessionCmdHandler.h"
#include "support/Standin.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

//! Removes the hook and the stop request however the test ends.
struct THookGuard {
  ~THookGuard() {
    TConvertSessionExecutor::SetItemConfiguredHook(nullptr);
    ClearCmdLineStop();
  }
};

std::string Xml(int File, int Rows) {
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
  for (int i = 1; i <= Rows; ++i)
    Text += "  <row><ID>" + std::to_string(File * 100000 + i) + "</ID><NAME>n</NAME></row>\n";
  return Text + "</rows>\n";
}

}  // namespace

TEST(ParallelStopTest, AStopWhileAWorkerPreparesItsNextFileLoadsNothingOfIt) {
  STANDIN_REQUIRED();
  TestSupport::TTempDir Dir;
  TestSupport::TIsolatedHome Home;
  auto C = Standin::Connect();
  Standin::TTable Table(*C, "ORAP_STOP", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)");
  const int Files = 4, PerFile = 3000;
  fs::create_directories(Dir.File("in"));
  for (int f = 0; f < Files; ++f) TestSupport::WriteFile(Dir.File("in/f" + std::to_string(f) + ".xml"), Xml(f, PerFile));
  const std::string Session = Dir.File("stop.xin");
  TestSupport::WriteFile(Session, "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\n"
                                  "DataItem=<rows>|<row>\r\nDataFolder=" + Dir.File("in") + "/\r\nRecursive=0\r\n"
                                  "Filter=*.xml\r\nMoveFiles=0\r\nDestTable=" + Table.Name() + "\r\nLoadType=0\r\n"
                                  "DestFields=ID*NUMBER**|NAME*VARCHAR2**\r\nParallel=2\r\n");

  // The second file is stopped while its worker prepares it: the stop comes the way SIGTERM's does,
  // through the run's main thread, and the worker goes on only once the run has taken it.
  THookGuard Guard;
  bool StopSeen = false;
  TConvertSessionExecutor::SetItemConfiguredHook([&](TConvertSessionExecutor& Executor, int Index) {
    if (Index != 1) return;
    RequestCmdLineStop(SIGTERM);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Executor.StopRequested() && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StopSeen = Executor.StopRequested();
  });
  const std::vector<std::string> Args = {"tavrolin", "session=" + Session, "logfile=" + Dir.File("run.log"),
                                         "oracle_username=" + Standin::Env("STANDIN_USERNAME"),
                                         "oracle_password=" + Standin::Env("STANDIN_PASSWORD"),
                                         "oracle_database=" + Standin::Env("STANDIN_DATABASE")};
  std::vector<const char*> Argv;
  for (const std::string& A : Args) Argv.push_back(A.c_str());
  TApp::SetProcessArgs(static_cast<int>(Argv.size()), Argv.data());
  RegisterAllClasses();
  const int ExitCode = TTavrolin::Instance().Run();
  const std::string Log = TestSupport::ReadFile(Dir.File("run.log"));
  ASSERT_TRUE(StopSeen) << "the run never took the stop\n" << Log;
  EXPECT_EQ(ExitCode, 2) << Log;
  EXPECT_NE(Log.find("Stopped"), std::string::npos) << Log;
  // The second file's rows: none. (The other worker may have loaded later files before the stop
  // reached the run.)
  EXPECT_EQ(Standin::Rows(*C, "select count(*) from " + Table.Quoted() + " where \"ID\" between 100001 and 199999"),
            (std::vector<std::vector<std::string>>{{"0"}}))
      << Log;
}
