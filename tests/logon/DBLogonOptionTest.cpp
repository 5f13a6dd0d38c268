/*
 * Tests of TOracleDBLogonOption, an Oracle logon's settings, in every form they take: a section of
 * a session file, a named saved logon in the per-user settings store, command-line keys with the
 * environment as fallback for the password, and the settings of a TConnection. The tests fix each
 * saved layout key by key, when passwords are kept and in what form, what SameAs counts as a
 * difference, defaults and the leniency shown to old entries, and server string parsing and
 * validation messages. Most tests start from FillTcp's TCP/IP logon and save, load or apply it,
 * then compare field by field.
 */
#include "logon/DBLogonOption.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "db/Connection.h"
#include "logon/PasswordCipher.h"
#include "logon/UserFoldersEnv.h"
#include "platform/AppSettings.h"
#include "platform/UserRegistry.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

// A TCP/IP logon with host, port and database as separate fields. UseUnicode is the text "True",
// which the session file stores as "1".
void FillTcp(TOracleDBLogonOption& O) {
  O.Username = "SCOTT";
  O.Password = "tiger";
  O.Protocol = TOracleDBLogonOption::TCPIP_CONNECT;
  O.Server = "db.example.org";
  O.Port = "1521";
  O.Database = "ORCL";
  O.Mode = "Normal";
  O.UseUnicode = "True";
}

//! FillTcp's logon through an SSH tunnel to Host.
void FillTcpThroughSsh(TOracleDBLogonOption& O, const std::string& Host) {
  FillTcp(O);
  // SSHOption is used without being created, so a new logon already holds one.
  O.UseSSH = true;
  O.SSHOption->SSHHost = Host;
}

// Without "Save Password" (and "SSHSavePassword") no password reaches the session file, not even
// encrypted: the stored form's pass phrase is the program's own.
TEST(OracleLogonOption, ASessionKeepsNoPasswordUnlessAskedTo) {
  TTempDir Dir;
  const std::string File = Dir.File("orders.xif");
  TOracleDBLogonOption O;
  FillTcpThroughSsh(O, "gw");
  O.SavePassword = false;
  O.SSHOption->SSHPassword = "ssh-secret";
  O.SSHOption->SSHSavePassword = false;
  // SavePassword and SSHSavePassword are both off, so neither password may reach the file.
  O.SaveToIni(File, "TargetDB");
  TMyIniFile Ini(File);
  // The default "?" tells a key written empty apart from a missing one: here the key is present
  // and empty.
  EXPECT_EQ(Ini.ReadString("TargetDB", "Password", "?"), "");
  EXPECT_EQ(Ini.ReadString("TargetDB", "SSHPassword", "?"), "");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Username", "?"), "SCOTT");
  TOracleDBLogonOption L;
  L.LoadFromIni(File, "TargetDB");
  EXPECT_EQ(L.Password, "");
  EXPECT_EQ(L.SSHOption->SSHPassword, "");
}

TEST(OracleLogonOption, SessionSectionLayoutAndRoundTrip) {
  TTempDir Dir;
  const std::string File = Dir.File("orders.xif");
  // Another section already exists, and saving must leave it in place (checked below).
  WriteFile(File, "[Load]\nDestTable=ORDERS\n");
  TOracleDBLogonOption O;
  FillTcp(O);
  O.SavePassword = true;
  O.SaveToIni(File, "TargetDB");

  TMyIniFile Ini(File);
  EXPECT_EQ(Ini.ReadString("TargetDB", "SavePassword", "?"), "1");
  EXPECT_EQ(Ini.ReadString("TargetDB", "PasswordEncrypted", "?"), "1");
  // The stored password is exactly what EncryptPassword gives. PasswordEncrypted=1 marks that form
  // for the load.
  EXPECT_EQ(Ini.ReadString("TargetDB", "Password", "?"), EncryptPassword("tiger"));
  EXPECT_EQ(Ini.ReadString("TargetDB", "UseUnicode", "?"), "1");
  EXPECT_EQ(Ini.ReadString("TargetDB", "UseSSH", "?"), "0");
  EXPECT_EQ(Ini.ReadString("TargetDB", "DBType", "?"), "Oracle");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Username", "?"), "SCOTT");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Protocol", "?"), "TCP/IP Connect");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Server", "?"), "db.example.org");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Port", "?"), "1521");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Database", "?"), "ORCL");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Mode", "?"), "Normal");
  // With UseSSH off, no tunnel key is written.
  EXPECT_FALSE(Ini.ValueExists("TargetDB", "SSHHost"));
  EXPECT_EQ(Ini.ReadString("Load", "DestTable", "?"), "ORDERS");
  // The plain password appears nowhere in the file.
  EXPECT_EQ(ReadFile(File).find("tiger"), std::string::npos);

  struct stat St{};
  ASSERT_EQ(stat(File.c_str(), &St), 0);
  // After a save, only the owner may read or write the file.
  EXPECT_EQ(St.st_mode & 0777, 0600u);

  TOracleDBLogonOption L;
  L.LoadFromIni(File, "TargetDB");
  // The load sees the encrypted flag and decrypts the password back.
  EXPECT_TRUE(L.PasswordEncrypted);
  EXPECT_TRUE(L.SameAs(O));
  EXPECT_EQ(L.Password, "tiger");
}

// The logon section as written, key by key in its order, so that a change in how it is saved shows;
// and which differences SameAs sees (the mode's case and how the password was stored are none).
TEST(OracleLogonOption, SessionSectionAsWrittenAndWhatSameAsCompares) {
  TTempDir Dir;
  const std::string File = Dir.File("w.xif");
  TOracleDBLogonOption O;
  FillTcpThroughSsh(O, "gw");
  O.SaveToIni(File, "TargetDB");
  std::string Text = ReadFile(File);
  // Carriage returns are dropped, so only keys, values and their order are compared.
  std::erase(Text, '\r');
  // With the tunnel on, its keys come between DBType and Username, with SSHPort at its default of
  // 22. The password keys are written empty but still flagged as encrypted.
  EXPECT_EQ(Text,
            "[TargetDB]\nSavePassword=0\nPasswordEncrypted=1\nPassword=\nUseUnicode=1\nUseSSH=1\nDBType=Oracle\n"
            "SSHHost=gw\nSSHPort=22\nSSHUserName=\nSSHSavePassword=0\nSSHPasswordEncrypted=1\nSSHPassword=\n"
            "Username=SCOTT\nProtocol=TCP/IP Connect\nServer=db.example.org\nPort=1521\nDatabase=ORCL\nMode=Normal\n");

  struct TCase {
    const char* Name;
    void (*Change)(TOracleDBLogonOption&);
    bool Same;
  };
  const TCase Cases[] = {
      {"nothing", [](TOracleDBLogonOption&) {}, true},
      {"mode in other case", [](TOracleDBLogonOption& L) { L.Mode = "NORMAL"; }, true},
      {"password stored otherwise", [](TOracleDBLogonOption& L) { L.PasswordEncrypted = !L.PasswordEncrypted; }, true},
      {"username", [](TOracleDBLogonOption& L) { L.Username = "scott"; }, false},
      {"password", [](TOracleDBLogonOption& L) { L.Password = "x"; }, false},
      {"save password", [](TOracleDBLogonOption& L) { L.SavePassword = true; }, false},
      {"protocol", [](TOracleDBLogonOption& L) { L.Protocol = TOracleDBLogonOption::OCI_CONNECT; }, false},
      {"server", [](TOracleDBLogonOption& L) { L.Server = "other"; }, false},
      {"port", [](TOracleDBLogonOption& L) { L.Port = "1522"; }, false},
      {"database", [](TOracleDBLogonOption& L) { L.Database = "XE"; }, false},
      {"mode", [](TOracleDBLogonOption& L) { L.Mode = "sysdba"; }, false},
      {"unicode", [](TOracleDBLogonOption& L) { L.UseUnicode = "False"; }, false},
      {"ssh", [](TOracleDBLogonOption& L) { L.UseSSH = false; }, false},
      {"ssh host", [](TOracleDBLogonOption& L) { L.SSHOption->SSHHost = "gw2"; }, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOracleDBLogonOption L;
    L.LoadFromIni(File, "TargetDB");
    // Without this copy, every case would differ by the password alone.
    L.Password = O.Password;  // not saved without "Save Password"
    C.Change(L);
    EXPECT_EQ(L.SameAs(O), C.Same);
  }
  // The tunnel is compared only when the logon uses one.
  TOracleDBLogonOption A, B;
  FillTcp(A);
  FillTcp(B);
  // FillTcp leaves UseSSH off, so the differing tunnel host is ignored.
  B.SSHOption->SSHHost = "unused";
  EXPECT_TRUE(A.SameAs(B));
}

TEST(OracleLogonOption, SessionSectionDefaultsAndPlainPassword) {
  TTempDir Dir;
  const std::string File = Dir.File("a.xif");
  // No PasswordEncrypted, Port or UseUnicode key. The load takes the password as plain text, the
  // port as 1521, Unicode as "False" and the tunnel port as 22.
  WriteFile(File, "[TargetDB]\nUsername=u\nPassword=plain\nUseSSH=1\nSSHHost=gw\n");
  TOracleDBLogonOption L;
  L.LoadFromIni(File, "TargetDB");
  EXPECT_EQ(L.Password, "plain");  // "PasswordEncrypted" absent: plain text
  EXPECT_EQ(L.Port, "1521");
  EXPECT_EQ(L.UseUnicode, "False");
  EXPECT_TRUE(L.UseSSH);
  EXPECT_EQ(L.SSHOption->SSHHost, "gw");
  EXPECT_EQ(L.SSHOption->SSHPort, 22);

  // A password flagged as encrypted that is not hex makes the load throw the decoder's message.
  WriteFile(File, "[TargetDB]\nPasswordEncrypted=1\nPassword=not hex\n");
  try {
    L.LoadFromIni(File, "TargetDB");
    FAIL() << "a damaged password must not load";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Error: not a Hex String");
  }
}

TEST(OracleLogonOption, SshSettingsInSession) {
  TTempDir Dir;
  const std::string File = Dir.File("s.xif");
  TOracleDBLogonOption O;
  FillTcpThroughSsh(O, "gateway");
  O.SSHOption->SSHPort = 2222;
  O.SSHOption->SSHUserName = "tunnel";
  O.SSHOption->SSHPassword = "sshpw";
  O.SSHOption->SSHSavePassword = true;
  O.SavePassword = true;
  O.SaveToIni(File, "TargetDB");
  TMyIniFile Ini(File);
  // The tunnel port is stored as decimal text.
  EXPECT_EQ(Ini.ReadString("TargetDB", "SSHPort", ""), "2222");
  EXPECT_EQ(Ini.ReadString("TargetDB", "SSHPasswordEncrypted", ""), "1");
  EXPECT_EQ(Ini.ReadString("TargetDB", "SSHPassword", ""), EncryptPassword("sshpw"));
  TOracleDBLogonOption L;
  L.LoadFromIni(File, "TargetDB");
  // Both passwords come back decrypted, so the loaded logon equals the saved one.
  EXPECT_TRUE(L.SameAs(O));
  EXPECT_EQ(L.SSHOption->SSHPassword, "sshpw");
}

TEST(OracleLogonOption, SavedLogonsInSettingsStore) {
  TOracleDBLogonOption O;
  FillTcp(O);
  O.SavePassword = false;
  const std::string Name = "SCOTT@host\\inst";
  O.SaveToRegistry(Name);
  // A backslash in the logon name becomes "//" in the key, so the name stays one key level under
  // the root.
  const std::string Key = "Software\\Corvanti\\OracleList\\SCOTT@host//inst";
  EXPECT_EQ(O.LogonKey(Name), Key);
  EXPECT_EQ(TUserRegistry::ReadString(Key, "Password", "?"), "");  // not kept without "Save Password"
  // The settings store writes the flag as "Save Password", with a space, unlike the session file's
  // SavePassword.
  EXPECT_EQ(TUserRegistry::ReadString(Key, "Save Password", "?"), "0");

  TOracleDBLogonOption P;
  FillTcp(P);
  P.Username = "HR";
  P.SavePassword = true;
  P.SaveToRegistry("HR@db");
  EXPECT_EQ(TUserRegistry::ReadString("Software\\Corvanti\\OracleList\\HR@db", "Password"), EncryptPassword("tiger"));
  P.WriteLastLogonName("HR@db", "");
  // WriteLastLogonName records the name as LastServer under the root key.
  EXPECT_EQ(TUserRegistry::ReadString("Software\\Corvanti\\OracleList", "LastServer"), "HR@db");

  TStringList List;
  O.ListSavedLogons(List);
  ASSERT_EQ(List.Count(), 2);
  // The logons come in the order they were saved, not sorted; "HR@db" would sort before the first
  // name.
  EXPECT_EQ(List.Strings(0), Name);
  EXPECT_EQ(List.Strings(1), "HR@db");
  EXPECT_EQ(O.ReadLastLogonName(""), "HR@db");

  TOracleDBLogonOption L;
  L.LoadFromRegistry("HR@db");
  EXPECT_EQ(L.Password, "tiger");
  EXPECT_EQ(L.Username, "HR");
  EXPECT_EQ(L.UseUnicode, "True");
  TOracleDBLogonOption M;
  // A logon that was never saved loads empty fields, and UseUnicode reads "0" rather than the
  // session file's "False".
  M.LoadFromRegistry("nobody");  // a missing logon reads empty; UseUnicode reads "0"
  EXPECT_EQ(M.UseUnicode, "0");
  EXPECT_EQ(M.Username, "");
}

// Every field of a logon goes through the session file and through a saved logon of the settings
// store and comes back as it was (the password only where "Save Password" keeps it); the store keeps
// its own names ("Save Password") and leaves out what only the session file keeps ("DBType").
struct TStoreRoundTripCase {
  const char* Name;
  bool SavePassword;
  bool UseSSH;
};

void PrintTo(const TStoreRoundTripCase& C, std::ostream* Os) { *Os << C.Name; }

class StoreRoundTrip : public ::testing::TestWithParam<TStoreRoundTripCase> {};

TEST_P(StoreRoundTrip, EveryKeyThroughBothStores) {
  const TStoreRoundTripCase& Case = GetParam();
  // Gives the test its own settings store, so entries from other tests do not count.
  TestSupport::TIsolatedHome Home;  // a settings store of its own
  TOracleDBLogonOption O;
  O.Username = "HR";
  O.Password = "se=cret";
  O.SavePassword = Case.SavePassword;
  O.Protocol = TOracleDBLogonOption::TCPIP_CONNECT;
  O.Server = "db7.example.org";
  O.Port = "1599";
  O.Database = "SALES";
  O.Mode = "SYSDBA";
  O.UseUnicode = "True";
  O.UseSSH = Case.UseSSH;
  O.SSHOption->SSHHost = "gw.example.org";
  O.SSHOption->SSHPort = 2222;
  O.SSHOption->SSHUserName = "tunnel";
  O.SSHOption->SSHSavePassword = Case.SavePassword;
  // Passwords holding '=' and ';' must survive both stores unchanged.
  O.SSHOption->SSHPassword = "ssh;pass";
  O.SSHOption->SSHKeyFile = "keys/id_ed25519";

  auto Check = [&](const TOracleDBLogonOption& L, const char* Store) {
    SCOPED_TRACE(Store);
    EXPECT_EQ(L.Username, O.Username);
    // The password comes back only when SavePassword kept it.
    EXPECT_EQ(L.Password, Case.SavePassword ? O.Password : "");
    EXPECT_EQ(L.SavePassword, O.SavePassword);
    EXPECT_TRUE(L.PasswordEncrypted);
    EXPECT_EQ(L.Protocol, O.Protocol);
    EXPECT_EQ(L.Server, O.Server);
    EXPECT_EQ(L.Port, O.Port);
    EXPECT_EQ(L.Database, O.Database);
    EXPECT_EQ(L.Mode, O.Mode);
    EXPECT_EQ(L.UseUnicode, O.UseUnicode);
    EXPECT_EQ(L.UseSSH, O.UseSSH);
    const TSSHConnectionOption& S = *L.SSHOption;
    // With the tunnel off, its settings are not saved, so they load as defaults: empty texts and
    // port 22.
    EXPECT_EQ(S.SSHHost, Case.UseSSH ? "gw.example.org" : "");
    EXPECT_EQ(S.SSHPort, Case.UseSSH ? 2222 : 22);
    EXPECT_EQ(S.SSHUserName, Case.UseSSH ? "tunnel" : "");
    EXPECT_EQ(S.SSHSavePassword, Case.UseSSH && Case.SavePassword);
    EXPECT_EQ(S.SSHPassword, Case.UseSSH && Case.SavePassword ? "ssh;pass" : "");
    EXPECT_EQ(S.SSHKeyFile, Case.UseSSH ? "keys/id_ed25519" : "");
    // SameAs is checked only when passwords were kept; otherwise the empty loaded password differs
    // from O's.
    if (Case.SavePassword) {
      EXPECT_TRUE(L.SameAs(O));
    }
  };

  TTempDir Dir;
  const std::string File = Dir.File("logon.xif");
  O.SaveToIni(File, "TargetDB");
  TOracleDBLogonOption FromFile;
  FromFile.LoadFromIni(File, "TargetDB");
  Check(FromFile, "session file");

  // Each case saves under a name of its own.
  const std::string Name = std::string("round-trip-") + Case.Name;
  O.SaveToRegistry(Name);
  const std::string Key = O.LogonKey(Name);
  EXPECT_EQ(TUserRegistry::ReadString(Key, "Save Password", "?"), Case.SavePassword ? "1" : "0");
  EXPECT_FALSE(TUserRegistry::ValueExists(Key, "SavePassword"));
  EXPECT_FALSE(TUserRegistry::ValueExists(Key, "DBType"));
  // Tunnel keys are stored only when the logon uses the tunnel.
  EXPECT_EQ(TUserRegistry::ValueExists(Key, "SSHHost"), Case.UseSSH);
  TOracleDBLogonOption FromStore;
  FromStore.LoadFromRegistry(Name);
  Check(FromStore, "settings store");
}

INSTANTIATE_TEST_SUITE_P(OracleLogonOption, StoreRoundTrip,
                         ::testing::Values(TStoreRoundTripCase{"PasswordsKept", true, true},
                                           TStoreRoundTripCase{"PasswordsNotKept", false, true},
                                           TStoreRoundTripCase{"NoTunnel", true, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Saved logons written before the key tables drove the store load as they did: the store's values
// are read as it always read them, so a port the session file would refuse, a tunnel port of 0, a
// boolean written as "true" or "-1" and a missing Unicode value all load.
TEST(OracleLogonOption, AnOldSavedLogonStillLoads) {
  TestSupport::TIsolatedHome Home;  // a settings store of its own
  const std::string Root = "Software\\Corvanti\\OracleList\\";
  // The store file is written directly, so its folder has to exist first.
  std::filesystem::create_directories(std::filesystem::path(TUserRegistry::FileName()).parent_path());
  // The first entry has an empty Port and SSHPort=0. The second has booleans written as "true" and
  // "-1", a plain password, a tunnel port of "abc", a port of "15x21" and no UseUnicode.
  WriteFile(TUserRegistry::FileName(),
            "[" + Root + "scott@old]\n"
            "Save Password=1\nPasswordEncrypted=1\nPassword=" + EncryptPassword("tiger") + "\n"
            "UseUnicode=1\nUseSSH=1\nSSHHost=gw\nSSHUserName=tunnel\nSSHPort=0\nSSHSavePassword=0\n"
            "SSHPasswordEncrypted=1\nSSHPassword=\n"
            "Username=SCOTT\nProtocol=TCP/IP Connect\nServer=db\nPort=\nDatabase=ORCL\nMode=SYSDBA\n"
            "[" + Root + "hr@older]\n"
            "Save Password=true\nPasswordEncrypted=0\nPassword=plain\nUseSSH=-1\nSSHHost=gw2\nSSHPort=abc\n"
            "Username=HR\nPort=15x21\nDatabase=XE\n");
  TOracleDBLogonOption A;
  A.LoadFromRegistry("scott@old");
  EXPECT_TRUE(A.SavePassword);
  EXPECT_EQ(A.Password, "tiger");
  EXPECT_EQ(A.UseUnicode, "True");
  EXPECT_TRUE(A.UseSSH);
  EXPECT_EQ(A.SSHOption->SSHHost, "gw");
  EXPECT_EQ(A.SSHOption->SSHUserName, "tunnel");
  // The tunnel port of 0 loads as it is.
  EXPECT_EQ(A.SSHOption->SSHPort, 0);
  EXPECT_EQ(A.Username, "SCOTT");
  EXPECT_EQ(A.Protocol, "TCP/IP Connect");
  EXPECT_EQ(A.Server, "db");
  // An empty port stays empty here, where the session file would give 1521.
  EXPECT_EQ(A.Port, "");
  EXPECT_EQ(A.Database, "ORCL");
  EXPECT_EQ(A.Mode, "SYSDBA");

  TOracleDBLogonOption B;
  B.LoadFromRegistry("hr@older");
  EXPECT_TRUE(B.SavePassword);
  EXPECT_FALSE(B.PasswordEncrypted);
  EXPECT_EQ(B.Password, "plain");
  // With no UseUnicode key, the value reads "0".
  EXPECT_EQ(B.UseUnicode, "0");
  EXPECT_TRUE(B.UseSSH);
  EXPECT_EQ(B.SSHOption->SSHHost, "gw2");
  // The non-numeric tunnel port "abc" reads as 0.
  EXPECT_EQ(B.SSHOption->SSHPort, 0);
  EXPECT_EQ(B.Username, "HR");
  // The port is kept as stored text, unchecked.
  EXPECT_EQ(B.Port, "15x21");
  EXPECT_EQ(B.Database, "XE");

  // Saved again, an entry keeps its values in place and gains none the old layout did not have.
  B.SaveToRegistry("hr@older");
  const std::vector<std::string> Names = TUserRegistry::GetValueNames(Root + "hr@older");
  // Saving again adds neither the session file's DBType nor its SavePassword spelling.
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "DBType"), 0);
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "SavePassword"), 0);
  EXPECT_EQ(TUserRegistry::ReadString(Root + "hr@older", "Save Password"), "1");
  EXPECT_EQ(TUserRegistry::ReadString(Root + "hr@older", "PasswordEncrypted"), "1");
  // The plain password is stored encrypted once saved again.
  EXPECT_EQ(TUserRegistry::ReadString(Root + "hr@older", "Password"), EncryptPassword("plain"));
}

struct TCmdCase {
  std::vector<std::string> Args;
  // Null means the password environment variable is removed for the case.
  const char* Env;  // TAVROLIN_ORACLE_PASSWORD, or null
  const char* Username;
  const char* Password;
  const char* Database;
  const char* Mode;
  const char* Unicode;
  const char* Protocol;
};

class CmdLine : public ::testing::TestWithParam<TCmdCase> {};

TEST_P(CmdLine, Keys) {
  const TCmdCase& C = GetParam();
  // The variable is set or removed before each case, so a case without Env sees nothing left over
  // from another.
  if (C.Env) setenv("TAVROLIN_ORACLE_PASSWORD", C.Env, 1);
  else unsetenv("TAVROLIN_ORACLE_PASSWORD");
  TOracleDBLogonOption O;
  O.LoadFromCmdLine(C.Args);
  // Removed after the load, so no other test sees it.
  unsetenv("TAVROLIN_ORACLE_PASSWORD");
  EXPECT_EQ(O.Username, C.Username);
  EXPECT_EQ(O.Password, C.Password);
  EXPECT_EQ(O.Database, C.Database);
  EXPECT_EQ(O.Mode, C.Mode);
  EXPECT_EQ(O.UseUnicode, C.Unicode);
  EXPECT_EQ(O.Protocol, C.Protocol);
  // The command line never sets Server or Port; the database key keeps the whole "host:port:sid"
  // text.
  EXPECT_EQ(O.Server, "");
  EXPECT_EQ(O.Port, "");
}

// Long keys carry the "oracle_" prefix. Their mode and Unicode values come back in lower case, and
// the short keys' values as given. The expected protocol is "OCI Connect" only in the cases that
// use a short key. Cases are named by their index.
INSTANTIATE_TEST_SUITE_P(
    OracleLogonOption, CmdLine,
    ::testing::Values(
        TCmdCase{{"oracle_username= scott ", "oracle_password=tiger", "oracle_database=h:1521:ORCL",
                  "oracle_mode=SYSDBA", "oracle_unicode=TRUE"},
                 nullptr, "scott", "tiger", "h:1521:ORCL", "sysdba", "true", ""},
        TCmdCase{{"USERNAME=u", "Password=p", "database=SALES", "mode=SysOper", "unicode=True"},
                 nullptr, "u", "p", "SALES", "SysOper", "True", "OCI Connect"},
        // The short form counts only when the long form is missing or empty; first occurrence wins.
        TCmdCase{{"oracle_username=", "username=short", "oracle_database=A", "oracle_database=B"},
                 nullptr, "short", "", "A", "", "False", "OCI Connect"},
        // Without a password on the command line the environment supplies it.
        TCmdCase{{"oracle_username=u", "oracle_database=h:1:S"}, "fromenv", "u", "fromenv", "h:1:S", "", "False", ""},
        TCmdCase{{"oracle_password=given"}, "fromenv", "", "given", "", "", "False", ""}),
    [](const auto& Info) { return std::to_string(Info.index); });

struct TApplyCase {
  const char* Protocol;
  const char* Server;
  const char* Port;
  const char* Database;
  const char* Mode;
  const char* Unicode;
  const char* ServerText;
  // "" means the connection ends up without the Direct option.
  const char* Direct;  // "" when not set
  const char* ConnectMode;
  const char* CharLength;
};

class Apply : public ::testing::TestWithParam<TApplyCase> {};

TEST_P(Apply, ConnectionSettings) {
  const TApplyCase& C = GetParam();
  TOracleDBLogonOption O;
  O.Username = "U";
  O.Password = "P";
  O.Protocol = C.Protocol;
  O.Server = C.Server;
  O.Port = C.Port;
  O.Database = C.Database;
  O.Mode = C.Mode;
  O.UseUnicode = C.Unicode;
  TConnection Conn;
  // Set beforehand, so the cases that expect "" show that ApplyToConnection removes it.
  Conn.SpecificOptions().SetValue("Direct", "True");  // left over from an earlier direct logon
  O.ApplyToConnection(Conn);
  EXPECT_EQ(Conn.Username(), "U");
  EXPECT_EQ(Conn.Password(), "P");
  EXPECT_EQ(Conn.Server(), C.ServerText);
  EXPECT_EQ(Conn.SpecificOptions().Values("Direct"), C.Direct);
  EXPECT_EQ(Conn.SpecificOptions().Values("ConnectMode"), C.ConnectMode);
  EXPECT_EQ(Conn.SpecificOptions().Values("CharLength"), C.CharLength);
  EXPECT_EQ(Conn.SpecificOptions().Values("UseUnicode"), C.Unicode);
}

// Direct is set whenever the server text ends up as "host:port:sid", even under OCI Connect, and
// is cleared for a plain alias. The mode maps case-insensitively to the connect mode, with empty
// giving cmNormal. CharLength is "1" for a true Unicode value in any case and "0" for "False".
INSTANTIATE_TEST_SUITE_P(
    OracleLogonOption, Apply,
    ::testing::Values(
        TApplyCase{"TCP/IP Connect", "host", "1521", "ORCL", "normal", "False", "host:1521:ORCL", "True", "cmNormal", "0"},
        TApplyCase{"OCI Connect", "ignored", "1", "SALES", "SYSDBA", "True", "SALES", "", "cmSysDBA", "1"},
        TApplyCase{"OCI Connect", "", "", "h:1522:X", "sysdba", "true", "h:1522:X", "True", "cmSysDBA", "1"},
        TApplyCase{"", "", "", "h:1:S", "sysoper", "TRUE", "h:1:S", "True", "cmSysOper", "1"},
        TApplyCase{"OCI Connect", "", "", "ALIAS", "", "False", "ALIAS", "", "cmNormal", "0"}),
    [](const auto& Info) { return std::to_string(Info.index); });

// The language of month and day names in config.ini ("Oracle", else "Load") reaches the connection
// as its option NLS_DATE_LANGUAGE; without one the option is gone, also from a reused connection.
TEST(OracleLogonOption, DateLanguageFromConfig) {
  // On leaving the test, both keys are cleared and the settings reset, so later tests read no date
  // language.
  struct TRestore {
    ~TRestore() {
      TAppSettings::WriteString("Oracle", "NLS_DATE_LANGUAGE", "");
      TAppSettings::WriteString("Load", "NLS_DATE_LANGUAGE", "");
      TAppSettings::Reset();
    }
  } Restore;
  TOracleDBLogonOption O;
  O.Database = "h:1521:X";
  TConnection Conn;
  // One connection through three rounds: the "Oracle" section set, then only "Load", then neither.
  // The last round shows a stale value is removed, not just left empty.
  for (const auto& [Section, Value] : {std::pair{"Oracle", "GERMAN"}, std::pair{"Load", "FRENCH"}, std::pair{"", ""}}) {
    TAppSettings::WriteString("Oracle", "NLS_DATE_LANGUAGE", "");
    TAppSettings::WriteString("Load", "NLS_DATE_LANGUAGE", "");
    // In the last round the section is empty, so nothing is written.
    if (*Section) TAppSettings::WriteString(Section, "NLS_DATE_LANGUAGE", Value);
    TAppSettings::Reset();
    O.ApplyToConnection(Conn);
    EXPECT_EQ(Conn.SpecificOptions().Values("NLS_DATE_LANGUAGE"), Value) << Section;
  }
  // IndexOfName gives -1: the option is gone, not merely empty.
  EXPECT_EQ(Conn.SpecificOptions().IndexOfName("NLS_DATE_LANGUAGE"), -1);
}

TEST(OracleLogonOption, ServerStringParsing) {
  TOracleDBLogonOption O;
  // Text without colons is an alias: OCI Connect, with the whole text as Database.
  O.ParseServerString("SALES.EAST");
  EXPECT_EQ(O.Protocol, "OCI Connect");
  EXPECT_EQ(O.Database, "SALES.EAST");
  EXPECT_EQ(O.ServerString(), "SALES.EAST");
  O.ParseServerString("db1:1522:HR");
  EXPECT_EQ(O.Protocol, "TCP/IP Connect");
  EXPECT_EQ(O.Server, "db1");
  EXPECT_EQ(O.Port, "1522");
  EXPECT_EQ(O.Database, "HR");
  EXPECT_EQ(O.ServerString(), "db1:1522:HR");
  // Quotes around the host are taken off, so a host with a space can be given.
  O.ParseServerString("\"my host\":1521:X");
  EXPECT_EQ(O.Server, "my host");
  try {
    // Only two parts: reading the third part raises the list's bounds error.
    O.ParseServerString("host:1521");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "List index out of bounds (2)");
  }
}

TEST(OracleLogonOption, LogonNameAndCmdLineText) {
  // The name is "user@server". A port adds ":port:database" to a server that holds none, an empty
  // user leaves only the server, and an empty server leaves "U@".
  struct {
    const char* User;
    const char* Server;
    int Port;
    const char* Database;
    const char* Name;
  } Cases[] = {
      {"SCOTT", "ORCL", 0, "", "SCOTT@ORCL"},
      {"SCOTT", "h:1521:X", 0, "", "SCOTT@h:1521:X"},
      {"SCOTT", "127.0.0.1", 4217, "X", "SCOTT@127.0.0.1:4217:X"},
      {"", "h", 0, "", "h"},
      {"U", "", 0, "", "U@"},
  };
  TOracleDBLogonOption O;
  for (const auto& C : Cases) {
    TConnection Conn;
    Conn.SetUsername(C.User);
    Conn.SetServer(C.Server);
    Conn.SetPort(C.Port);
    Conn.SetDatabase(C.Database);
    EXPECT_EQ(O.LogonName(Conn), C.Name);
  }
  TOracleDBLogonOption T;
  FillTcp(T);
  // Each key is quoted and preceded by a space, and the TCP/IP fields are joined into one
  // "host:port:sid" database value.
  EXPECT_EQ(T.CmdLineText(),
            " oracle_username=\"SCOTT\" oracle_password=\"tiger\" oracle_database=\"db.example.org:1521:ORCL\" "
            "oracle_mode=\"Normal\" oracle_unicode=\"True\"");
  EXPECT_EQ(T.Describe(), "DBType: Oracle, UseSSH: 0, UseUnicode: True");
}

// Validate checks the fields in this order and leaves the first missing one's message in
// ErrorMessage. Server and Port are not required.
TEST(OracleLogonOption, Validate) {
  TOracleDBLogonOption O;
  EXPECT_FALSE(O.Validate());
  EXPECT_EQ(O.ErrorMessage, "Please enter Username.");
  O.Username = "u";
  EXPECT_FALSE(O.Validate());
  EXPECT_EQ(O.ErrorMessage, "Please enter Password.");
  O.Password = "p";
  EXPECT_FALSE(O.Validate());
  EXPECT_EQ(O.ErrorMessage, "Please enter Database.");
  O.Database = "d";
  EXPECT_TRUE(O.Validate());
  // The settings store key under which saved logons are kept.
  EXPECT_EQ(O.RegistryRoot(), "Software\\Corvanti\\OracleList");
}

TEST(OracleLogonOption, LoadFromConnection) {
  TConnection Conn;
  Conn.SetUsername("U");
  Conn.SetPassword("P");
  Conn.SetServer("h:1521:S");
  Conn.SpecificOptions().SetValue("ConnectMode", "cmSysOper");
  Conn.SpecificOptions().SetValue("UseUnicode", "True");
  TOracleDBLogonOption O;
  // The "h:1521:S" server text makes the protocol TCP/IP and splits out the host, and cmSysOper
  // reads back as lower-case "sysoper".
  O.LoadFromConnection(Conn);
  EXPECT_EQ(O.Protocol, "TCP/IP Connect");
  EXPECT_EQ(O.Server, "h");
  EXPECT_EQ(O.Mode, "sysoper");
  EXPECT_EQ(O.UseUnicode, "True");
}

}  // namespace
