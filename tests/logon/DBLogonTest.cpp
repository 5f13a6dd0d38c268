#include "logon/DBLogon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/Connection.h"
#include "logon/DBLogonOption.h"
#include "logon/PasswordCipher.h"
#include "logon/SSHConnection.h"
#include "logon/SshServer.h"
#include "logon/UserFoldersEnv.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "support/Standin.h"

using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

using TestSupport::Env;

std::unique_ptr<TDBLogon> NewLogon() {
  auto C = std::make_unique<TConnection>();
  C->SetProviderName("Oracle");
  auto L = std::make_unique<TDBLogon>("Oracle", std::move(C), std::make_unique<TOracleDBLogonOption>());
  L->SetTestStatement("select sysdate from dual");
  return L;
}

// Stands in for the GUI's logon dialog: it connects with the option as the user filled it in.
class TAutoLogonDialog : public ILogonDialog {
public:
  TDBLogonOption* Option = nullptr;
  TConnection* Connection = nullptr;
  TFormUseMode Mode = TFormUseMode::fumConfig;
  std::string User, Password, Database;
  void SetTunnel(TSSHConnection*) override {}
  void SetLogonOption(TDBLogonOption* O) override { Option = O; }
  void SetConnection(TConnection* C) override { Connection = C; }
  void SetUseMode(TFormUseMode M) override { Mode = M; }
  bool ShowModal() override {
    auto& O = static_cast<TOracleDBLogonOption&>(*Option);
    O.Username = User;
    O.Password = Password;
    O.ParseServerString(Database);
    O.ApplyToConnection(*Connection);
    Connection->Open();
    return true;
  }
};

// Logons against the stand-in server (scripts/oracle-standin start; eval "$(scripts/oracle-standin env)").
class StandinLogon : public ::testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    User = Env("STANDIN_USERNAME");
    Password = Env("STANDIN_PASSWORD");
    Database = Env("STANDIN_DATABASE");
  }

  // A session file whose "TargetDB" section holds the stand-in logon with Pass (encrypted), or
  // without its password when SavePassword is false.
  std::string SessionWith(const std::string& Pass, bool SavePassword = true) {
    const std::string File = Dir.File("orders.xif");
    TOracleDBLogonOption O;
    O.Username = User;
    O.Password = Pass;
    O.ParseServerString(Database);
    O.Mode = "normal";
    O.SavePassword = SavePassword;
    O.SaveToIni(File, "TargetDB");
    return File;
  }

  TTempDir Dir;
  std::string User, Password, Database;
};

TEST_F(StandinLogon, FromSessionSectionWithEncryptedPassword) {
  auto L = NewLogon();
  const std::string File = SessionWith(Password);
  EXPECT_TRUE(L->LogonFromIni(File, "TargetDB"));
  EXPECT_TRUE(L->Connection().Connected());
  EXPECT_EQ(L->Connection().Server(), Database);
  EXPECT_EQ(L->Connection().SpecificOptions().Values("Direct"), "True");
  EXPECT_TRUE(L->EnsureConnected());
  EXPECT_EQ(L->ServerText(L->Connection()), User + "@" + Database);
  L->Logoff();
  EXPECT_FALSE(L->Connection().Connected());
  EXPECT_TRUE(L->EnsureConnected());  // reopens a closed connection
}

// A session saved without its password logs on with the one in TAVROLIN_ORACLE_PASSWORD.
TEST_F(StandinLogon, ASessionWithoutItsPasswordTakesItFromTheEnvironment) {
  const std::string File = SessionWith(Password, false);
  {
    auto L = NewLogon();
    EXPECT_THROW(L->LogonFromIni(File, "TargetDB"), std::exception);
  }
  ASSERT_EQ(setenv(PASSWORD_ENV_VAR, Password.c_str(), 1), 0);
  auto L = NewLogon();
  bool Open = false;
  EXPECT_NO_THROW(Open = L->LogonFromIni(File, "TargetDB"));
  unsetenv(PASSWORD_ENV_VAR);
  EXPECT_TRUE(Open);
  L->Logoff();
}

TEST_F(StandinLogon, DialogRouteAndFacade) {
  auto C = std::make_unique<TConnection>();
  C->SetProviderName("Oracle");
  auto Dlg = std::make_unique<TAutoLogonDialog>();
  TAutoLogonDialog* D = Dlg.get();
  D->User = User;
  D->Password = Password;
  D->Database = Database;
  TDBLogon L("Oracle", std::move(C), std::make_unique<TOracleDBLogonOption>(), std::move(Dlg));
  TDBFacade Facade;
  EXPECT_FALSE(Facade.IsConnected());
  Facade.SetFactory([&] { return &L; });
  EXPECT_TRUE(Facade.Logon());
  EXPECT_EQ(D->Mode, TFormUseMode::fumSingleLogon);
  EXPECT_TRUE(Facade.IsConnected());
  EXPECT_TRUE(Facade.Logoff());
  EXPECT_FALSE(Facade.IsConnected());
}

TEST_F(StandinLogon, CommandLineOverridesAndWrongPasswordFails) {
  const std::string File = SessionWith("wrong password");
  auto L = NewLogon();
  try {
    L->LogonFromIni(File, "TargetDB");
    FAIL() << "a wrong stored password must fail";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message().rfind("Can not via ini login database " + Database + ". ", 0), 0u) << E.Message();
    EXPECT_EQ(E.Message().find("wrong password"), std::string::npos) << "no password in messages";
  }
  EXPECT_TRUE(L->LogonFromCmdLine(std::vector<std::string>{"oracle_username=" + User, "oracle_password=" + Password,
                                                           "oracle_database=" + Database, "session=" + File}));
  EXPECT_TRUE(L->Connection().Connected());

  auto W = NewLogon();
  try {
    W->LogonFromCmdLine(std::vector<std::string>{"username=" + User, "password=bad", "database=" + Database});
    FAIL() << "a wrong password must fail";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message().rfind("Can not via cmd login database " + Database + ". ", 0), 0u) << E.Message();
  }
  EXPECT_FALSE(W->Connection().Connected());

  // The password may come from the environment instead of the command line.
  setenv("TAVROLIN_ORACLE_PASSWORD", Password.c_str(), 1);
  auto P = NewLogon();
  EXPECT_TRUE(P->LogonFromCmdLine(std::vector<std::string>{"oracle_username=" + User, "oracle_database=" + Database}));
  unsetenv("TAVROLIN_ORACLE_PASSWORD");
}

TEST_F(StandinLogon, ThroughSshTunnel) {
  TSshServer Ssh;
  if (!Ssh.SkipReason().empty()) GTEST_SKIP() << Ssh.SkipReason();
  WriteFile(TSSHConnection::KnownHostsFile(), "[127.0.0.1]:" + std::to_string(Ssh.Port()) + " " + Ssh.HostPublicKey() + "\n");
  const std::string File = Dir.File("tunnel.xif");
  TOracleDBLogonOption O;
  O.Username = User;
  O.Password = Password;
  O.ParseServerString(Database);
  O.UseSSH = true;
  O.SSHOption->SSHHost = "127.0.0.1";
  O.SSHOption->SSHPort = Ssh.Port();
  O.SSHOption->SSHUserName = Ssh.User();
  O.SSHOption->SSHKeyFile = Ssh.UserKeyFile();
  O.SavePassword = true;
  O.SaveToIni(File, "TargetDB");

  auto L = NewLogon();
  ASSERT_TRUE(L->LogonFromIni(File, "TargetDB"));
  EXPECT_TRUE(L->Tunnel().Active());
  const int Local = L->Tunnel().LocalPort;
  EXPECT_GE(Local, TSSHConnection::FIRST_LOCAL_PORT);
  EXPECT_EQ(L->Connection().Port(), Local);
  EXPECT_EQ(L->Connection().Server().rfind("127.0.0.1:" + std::to_string(Local) + ":", 0), 0u) << L->Connection().Server();
  EXPECT_TRUE(L->EnsureConnected());
  L->Logoff();
  EXPECT_FALSE(L->Tunnel().Active());

  // Again on the same connection: the tunnel forwards to the server text's port, not to the local
  // port of the previous logon.
  ASSERT_TRUE(L->LogonFromIni(File, "TargetDB"));
  EXPECT_TRUE(L->EnsureConnected());
  L->Logoff();

  // The Easy Connect form "host:port/service" keeps its service name through the tunnel.
  const std::string ServiceFile = Dir.File("tunnel-service.xif");
  const size_t LastColon = Database.rfind(':');
  ASSERT_NE(LastColon, std::string::npos) << Database;
  O.Protocol = "OCI Connect";
  O.Server.clear();
  O.Port.clear();
  O.Database = Database.substr(0, LastColon) + "/" + Database.substr(LastColon + 1);
  O.SaveToIni(ServiceFile, "TargetDB");
  auto S = NewLogon();
  ASSERT_TRUE(S->LogonFromIni(ServiceFile, "TargetDB"));
  EXPECT_EQ(S->Connection().Server(),
            "127.0.0.1:" + std::to_string(S->Tunnel().LocalPort) + "/" + Database.substr(LastColon + 1));
  EXPECT_TRUE(S->EnsureConnected());
  S->Logoff();

  // An unknown host key is refused headless, and the logon says where it failed.
  std::filesystem::remove(TSSHConnection::KnownHostsFile());
  auto R = NewLogon();
  try {
    R->LogonFromIni(File, "TargetDB");
    FAIL() << "unknown host key must be refused";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find(". At SSH connect: "), std::string::npos) << E.Message();
    EXPECT_EQ(E.Message().rfind("Can not via ini login database ", 0), 0u) << E.Message();
  }
}

// A server text that names no host is refused before any tunnel is opened, and the error names it.
TEST(TunnelServerText, AliasIsRefusedBeforeTheTunnelOpens) {
  TConnection C;
  C.SetProviderName("Oracle");
  C.SetServer("SALES.EAST");
  TSSHConnection Tunnel;
  Tunnel.Host = "127.0.0.1";
  Tunnel.Port = 1;  // nothing listens: reaching the tunnel's Connect would fail differently
  try {
    ConnectTunnelFor(C, Tunnel);
    FAIL() << "an alias can not go through a tunnel";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message().rfind("Can not use SSH tunneling with the server text \"SALES.EAST\"", 0), 0u) << E.Message();
  }
  EXPECT_FALSE(Tunnel.Active());
  EXPECT_EQ(C.Server(), "SALES.EAST");
  EXPECT_EQ(C.Port(), 0);
}

}  // namespace
