// Logons of the built program as a user runs it: from the session's "TargetDB" section, from the
// command line overriding it, and a wrong password refused with exit code 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "db/Connection.h"
#include "db/Query.h"
#include "logon/DBLogonOption.h"
#include "logon/UserFoldersEnv.h"
#include "support/TestSupport.h"
#include "support/Standin.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

constexpr const char* TABLE = "LOGON_CLI_ORDERS";

using TestSupport::Env;

class LogonCli : public ::testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    Binary = TestSupport::BinaryPath();
    if (!fs::exists(Binary)) GTEST_SKIP() << "the program is not built: " << Binary;
    User = Env("STANDIN_USERNAME");
    Password = Env("STANDIN_PASSWORD");
    Database = Env("STANDIN_DATABASE");
    Conn.SetProviderName("Oracle");
    Conn.SetUsername(User);
    Conn.SetPassword(Password);
    Conn.SetServer(Database);
    Conn.Open();
    Table = std::make_unique<Standin::TTable>(
        Conn, TABLE,
        "\"ID\" NUMBER(10), \"CUSTOMER\" VARCHAR2(100), \"ORDERED\" DATE, \"AMOUNT\" NUMBER(12,2), \"CITY\" VARCHAR2(50)",
        Standin::TTable::TNaming::AsGiven);
  }
  void TearDown() override { Table.reset(); }

  // The sample session appending into this test's table, with a "TargetDB" logon holding
  // StoredPassword (encrypted).
  std::string MakeSession(const std::string& StoredPassword) {
    const std::string Samples = TestSupport::DataPath("../../samples");
    const std::string Xml = Dir.File("orders.xml");
    if (!fs::exists(Xml)) fs::copy_file(Samples + "/orders.xml", Xml);
    std::string S = ReadFile(Samples + "/orders.xif");
    auto Set = [&](const std::string& Key, const std::string& Value) {
      size_t At = S.find("\n" + Key + "=");
      size_t End = S.find('\n', At + 1);
      S.replace(At + 1, End - At - 1, Key + "=" + Value);
    };
    Set("SourceFile", Xml);
    Set("DestTable", TABLE);
    Set("LoadType", "0");
    const std::string File = Dir.File("orders.xif");
    WriteFile(File, S);
    TOracleDBLogonOption O;
    O.Username = User;
    O.Password = StoredPassword;
    O.ParseServerString(Database);
    O.Mode = "normal";
    O.SavePassword = true;
    O.SaveToIni(File, "TargetDB");
    return File;
  }

  int64_t Rows() {
    TQuery Q(&Conn);
    Q.SetSQL(std::string("select count(*) from \"") + TABLE + "\"");
    Q.Open();
    return Q.Fields(0).AsInteger();
  }

  TTempDir Dir;
  TConnection Conn;
  std::unique_ptr<Standin::TTable> Table;  // after Conn: dropped before it closes
  std::string Binary, User, Password, Database;
};

TEST_F(LogonCli, SessionLogonCommandLineOverrideAndWrongPassword) {
  struct {
    const char* What;
    bool StoredRight;
    std::vector<std::string> Logon;  // "{user}", "{pw}", "{db}" filled in
    int ExitCode;
    int64_t RowsAfter;
    const char* LogText;  // "{db}" filled in
  } Cases[] = {
      {"stored logon", true, {}, 0, 4, "Total Convert Records: 4"},
      {"command line over a wrong stored password", false,
       {"oracle_username={user}", "oracle_password={pw}", "oracle_database={db}"}, 0, 8, "Total Convert Records: 4"},
      {"wrong password on the command line", true,
       {"username={user}", "password=wrong", "database={db}"}, 1, 8,
       "] [error]\tCan not via cmd login database {db}. "},
      {"wrong stored password", false, {}, 1, 8, "] [error]\tCan not via ini login database {db}. "},
  };
  for (const auto& C : Cases) {
    auto Fill = [&](std::string S) {
      for (auto [K, V] : {std::pair<std::string, std::string>{"{user}", User}, {"{pw}", Password}, {"{db}", Database}})
        for (size_t P; (P = S.find(K)) != std::string::npos;) S.replace(P, K.size(), V);
      return S;
    };
    const std::string Session = MakeSession(C.StoredRight ? Password : "not the password");
    const std::string Log = Dir.File("run.log");
    fs::remove(Log);
    std::vector<std::string> Args{"session=" + Session, "logfile=" + Log};
    for (const auto& A : C.Logon) Args.push_back(Fill(A));
    auto R = RunProgram(Binary, Args, {"TAVROLIN_ORACLE_PASSWORD="});
    const std::string Text = fs::exists(Log) ? ReadFile(Log) : "";
    EXPECT_EQ(R.ExitCode, C.ExitCode) << C.What << "\n" << Text << R.Stderr;
    EXPECT_NE(Text.find(Fill(C.LogText)), std::string::npos) << C.What << "\n" << Text;
    EXPECT_EQ(Text.find(Password), std::string::npos) << C.What << ": the password must not reach the log";
    EXPECT_EQ(Rows(), C.RowsAfter) << C.What;
  }
}

}  // namespace
