// A batch script made for a saved session, run as a user (or cron) would run it: it starts the built
// program headless, which logs on from the session's "TargetDB" section and imports into the
// stand-in server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/Connection.h"
#include "db/Query.h"
#include "logon/DBLogonOption.h"
#include "logon/UserFoldersEnv.h"
#include "sessions/BatchFile.h"
#include "support/TestSupport.h"
#include "support/Standin.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

constexpr const char* TABLE = "SESS_BATCH_ORDERS";

using TestSupport::Env;

TEST(BatchScriptRun, ScriptImportsAndLogsTheRun) {
  STANDIN_REQUIRED();
  const std::string Binary = TestSupport::BinaryPath();
  if (!fs::exists(Binary)) GTEST_SKIP() << "the program is not built: " << Binary;
  const std::string Samples = TestSupport::DataPath("../../samples");

  TConnection Conn;
  Conn.SetProviderName("Oracle");
  TOracleDBLogonOption Logon;
  Logon.Username = Env("STANDIN_USERNAME");
  Logon.Password = Env("STANDIN_PASSWORD");
  Logon.SavePassword = true;  // the script runs unattended: its session keeps the password
  Logon.ParseServerString(Env("STANDIN_DATABASE"));
  Logon.Mode = "normal";
  Logon.ApplyToConnection(Conn);
  Conn.Open();
  Standin::TTable Table(Conn, TABLE,
                        "\"ID\" NUMBER(10) primary key, \"CUSTOMER\" VARCHAR2(100), \"ORDERED\" DATE, "
                        "\"AMOUNT\" NUMBER(12,2), \"CITY\" VARCHAR2(50)",
                        Standin::TTable::TNaming::AsGiven);

  // The sample session, pointed at a copy of its XML file and at this test's table.
  TTempDir Dir;
  fs::create_directories(Dir.Path() / "my imports");
  const std::string Xml = Dir.File("my imports/orders.xml");
  fs::copy_file(Samples + "/orders.xml", Xml);
  std::string Session = ReadFile(Samples + "/orders.xif");
  auto Set = [&](const std::string& Key, const std::string& Value) {
    size_t At = Session.find("\n" + Key + "=");
    ASSERT_NE(At, std::string::npos) << Key;
    size_t End = Session.find('\n', At + 1);
    Session.replace(At + 1, End - At - 1, Key + "=" + Value);
  };
  Set("SourceFile", Xml);
  Set("DestTable", TABLE);
  const std::string SessionFile = Dir.File("my imports/orders.xif");
  WriteFile(SessionFile, Session);

  TLogonBatchOptions O;
  O.TargetLogon = &Logon;
  O.SessionFile = SessionFile;
  TProposedBatchNames Names = ProposeBatchNames(SessionFile);
  O.LogFile = Names.LogFile;
  O.BatchFile = Names.BatchFile;
  SetBatchProgramPath(Binary);
  ASSERT_TRUE(O.Validate()) << O.ErrorMessage;
  O.CreateBatchFile();
  SetBatchProgramPath("");

  // The run gets no logon from its environment: the session's stored logon is what logs on.
  auto R = RunProgram(O.BatchFile, {}, {"TAVROLIN_ORACLE_PASSWORD="});
  std::string Log = fs::exists(O.LogFile) ? ReadFile(O.LogFile) : "";
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
  EXPECT_NE(Log.find(SessionFile), std::string::npos) << Log;
  EXPECT_NE(Log.find("Total Convert Records: 4"), std::string::npos) << Log;
  EXPECT_EQ(Log.find(Logon.Password), std::string::npos) << "the password must not reach the log";

  TQuery Q(&Conn);
  Q.SetSQL(std::string("select count(*) as N from \"") + TABLE + "\"");
  Q.Open();
  EXPECT_EQ(Q.Fields(0).AsInteger(), 4);
  Q.Close();
}

}  // namespace
