#include "logon/DBLogonOption.h"

#include <cstdlib>

#include "db/Connection.h"
#include "logon/PasswordCipher.h"
#include "logon/SSHConnection.h"
#include "platform/AppSettings.h"
#include "platform/UserRegistry.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/IniKeys.h"

using TextUtil::LowerCase;
using TextUtil::SameText;
using TextUtil::Trim;

namespace {

//! Files that may hold a password are owner-only.
constexpr unsigned SECRET_FILE_MODE = 0600;

std::string BoolText(bool V) { return V ? "1" : "0"; }

//! A boolean as the settings store keeps it ("1"/"0", also "true"/"false"); Default otherwise.
bool TextToBool(const std::string& S, bool Default) {
  std::string T = Trim(S);
  if (SameText(T, "true")) return true;
  if (SameText(T, "false")) return false;
  int64_t N = 0;
  if (TextUtil::TryStrToInt64(T, N)) return N != 0;
  return Default;
}

bool RegBool(const std::string& Key, const std::string& Name, bool Default) {
  if (!TUserRegistry::ValueExists(Key, Name)) return Default;
  return TextToBool(TUserRegistry::ReadString(Key, Name), Default);
}

size_t CountColons(const std::string& S) {
  size_t N = 0;
  for (char C : S)
    if (C == ':') ++N;
  return N;
}

//! Splits a server text into parts at ":" and at blanks; double quotes group.
std::vector<std::string> SplitServerText(const std::string& Text) {
  std::vector<std::string> Parts;
  std::string Cur;
  bool InQuote = false, Pending = false;
  for (size_t I = 0; I < Text.size(); ++I) {
    char C = Text[I];
    if (C == '"') {
      InQuote = !InQuote;
      Pending = true;
      continue;
    }
    if (!InQuote && C == ':') {
      Parts.push_back(Cur);
      Cur.clear();
      Pending = true;  // a ":" always ends a part, so "a:" gives "a" and ""
      continue;
    }
    if (!InQuote && static_cast<unsigned char>(C) <= ' ') {
      if (!Cur.empty()) {
        Parts.push_back(Cur);
        Cur.clear();
      }
      Pending = false;
      continue;
    }
    Cur += C;
    Pending = true;
  }
  if (Pending || !Cur.empty()) Parts.push_back(Cur);
  return Parts;
}

std::string ParamValue(const TStringList& Params, const std::string& Name) {
  int I = Params.IndexOfName(Name);
  return I < 0 ? std::string() : Trim(Params.ValueFromIndex(I));
}

//! The long key's trimmed value, or the short key's when the long one is missing or empty.
std::string LongOrShort(const TStringList& Params, const std::string& Long, const std::string& Short, bool LowerLong) {
  std::string V = ParamValue(Params, Long);
  if (!V.empty()) return LowerLong ? LowerCase(V) : V;
  return ParamValue(Params, Short);
}

}  // namespace

// ---------------------------------------------------------------- TSSHConnectionOption

const TIniKeys<TSSHConnectionOption>& TSSHConnectionOption::Keys() {
  using O = TSSHConnectionOption;
  static const TIniKeys<O> KEYS = {
      IniKeys::Text("SSHHost", &O::SSHHost),
      IniKeys::Integer("SSHPort", &O::SSHPort, 22, 1, 65535),
      IniKeys::Text("SSHUserName", &O::SSHUserName),
      IniKeys::Bool("SSHSavePassword", &O::SSHSavePassword),
      // Written passwords are always encrypted; the flag read tells how to read the password below.
      IniKeys::Custom<O>("SSHPasswordEncrypted",
                         {[](const O&, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteBool(Section, "SSHPasswordEncrypted", true);
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            Option.SSHPasswordEncrypted = Ini.ReadBool(Section, "SSHPasswordEncrypted", false);
                          },
                          [](const O&, const O&) { return true; }}),
      // A password reaches a file only when the user asked to keep it.
      IniKeys::Custom<O>("SSHPassword",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteString(Section, "SSHPassword",
                                            Option.SSHSavePassword && !Option.SSHPassword.empty()
                                                ? EncryptPassword(Option.SSHPassword)
                                                : std::string());
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            Option.SSHPassword = Ini.ReadString(Section, "SSHPassword", "");
                            if (Option.SSHPasswordEncrypted && !Option.SSHPassword.empty())
                              Option.SSHPassword = DecryptPassword(Option.SSHPassword);
                          },
                          [](const O& A, const O& B) { return A.SSHPassword == B.SSHPassword; }}),
      IniKeys::Text("SSHKeyFile", &O::SSHKeyFile).WhenSet(),
  };
  return KEYS;
}

void TSSHConnectionOption::LoadFromIni(const TMyIniFile& Ini, const std::string& Section) {
  LoadKeys(Keys(), *this, Ini, Section);
}

void TSSHConnectionOption::SaveToIni(TMyIniFile& Ini, const std::string& Section) const {
  SaveKeys(Keys(), *this, Ini, Section);
}

void TSSHConnectionOption::LoadFromRegistry(const std::string& Key) {
  SSHHost = TUserRegistry::ReadString(Key, "SSHHost");
  SSHPort = TextUtil::StrToIntDef(TUserRegistry::ReadString(Key, "SSHPort"), 0);
  SSHUserName = TUserRegistry::ReadString(Key, "SSHUserName");
  SSHSavePassword = RegBool(Key, "SSHSavePassword", false);
  SSHPasswordEncrypted = RegBool(Key, "SSHPasswordEncrypted", false);
  SSHPassword = TUserRegistry::ReadString(Key, "SSHPassword");
  if (SSHPasswordEncrypted && !SSHPassword.empty()) SSHPassword = DecryptPassword(SSHPassword);
  SSHKeyFile = TUserRegistry::ReadString(Key, "SSHKeyFile");
}

void TSSHConnectionOption::SaveToRegistry(const std::string& Key) const {
  TUserRegistry::WriteString(Key, "SSHHost", SSHHost);
  TUserRegistry::WriteString(Key, "SSHUserName", SSHUserName);
  TUserRegistry::WriteString(Key, "SSHPort", std::to_string(SSHPort));
  TUserRegistry::WriteString(Key, "SSHSavePassword", BoolText(SSHSavePassword));
  TUserRegistry::WriteString(Key, "SSHPasswordEncrypted", BoolText(true));
  TUserRegistry::WriteString(Key, "SSHPassword",
                             SSHSavePassword && !SSHPassword.empty() ? EncryptPassword(SSHPassword) : std::string());
  if (!SSHKeyFile.empty()) TUserRegistry::WriteString(Key, "SSHKeyFile", SSHKeyFile);
}

bool TSSHConnectionOption::SameAs(const TSSHConnectionOption& O) const { return SameKeys(Keys(), *this, O); }

// ---------------------------------------------------------------- TLogonOption

std::string TLogonOption::LogonKey(const std::string& Name) const {
  return RegistryRoot() + "\\" + TextUtil::ReplaceAll(Name, "\\", "//");
}

void TLogonOption::LoadFromRegistry(const std::string& Name) {
  const std::string Key = LogonKey(Name);
  TUserRegistry::CreateKey(Key);
  SavePassword = RegBool(Key, "Save Password", false);
  PasswordEncrypted = RegBool(Key, "PasswordEncrypted", false);
  Password = TUserRegistry::ReadString(Key, "Password");
  if (PasswordEncrypted && !Password.empty()) Password = DecryptPassword(Password);
}

void TLogonOption::SaveToRegistry(const std::string& Name) {
  const std::string Key = LogonKey(Name);
  TUserRegistry::WriteString(Key, "Save Password", BoolText(SavePassword));
  TUserRegistry::WriteString(Key, "PasswordEncrypted", BoolText(true));
  TUserRegistry::WriteString(Key, "Password", SavePassword && !Password.empty() ? EncryptPassword(Password) : std::string());
}

void TLogonOption::LoadFromIni(const std::string& FileName, const std::string& Section) {
  Load(TMyIniFile::Load(FileName), Section);
}

void TLogonOption::SaveToIni(const std::string& FileName, const std::string& Section) {
  TMyIniFile Ini = TMyIniFile::Load(FileName);
  Save(Ini, Section);
  Ini.UpdateFile();
}

const TIniKeys<TLogonOption>& TLogonOption::Keys() {
  using O = TLogonOption;
  static const TIniKeys<O> KEYS = {
      IniKeys::Bool("SavePassword", &O::SavePassword),
      // Written passwords are always encrypted; the flag read tells how to read the password below.
      IniKeys::Custom<O>("PasswordEncrypted",
                         {[](const O&, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteBool(Section, "PasswordEncrypted", true);
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            Option.PasswordEncrypted = Ini.ReadBool(Section, "PasswordEncrypted", false);
                          },
                          [](const O&, const O&) { return true; }})
          .NotCompared(),
      // A password reaches a session file only when "Save Password" is ticked; a session saved without
      // it takes the password from the command line or TAVROLIN_ORACLE_PASSWORD when it runs.
      IniKeys::Custom<O>("Password",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteString(Section, "Password",
                                            Option.SavePassword && !Option.Password.empty()
                                                ? EncryptPassword(Option.Password)
                                                : std::string());
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            Option.Password = Ini.ReadString(Section, "Password", "");
                            if (Option.PasswordEncrypted && !Option.Password.empty())
                              Option.Password = DecryptPassword(Option.Password);
                          },
                          [](const O& A, const O& B) { return A.Password == B.Password; }}),
  };
  return KEYS;
}

void TLogonOption::Load(const TMyIniFile& Ini, const std::string& Section) { LoadKeys(Keys(), *this, Ini, Section); }

void TLogonOption::Save(TMyIniFile& Ini, const std::string& Section) {
  Ini.SetFileMode(SECRET_FILE_MODE);
  SaveKeys(Keys(), *this, Ini, Section);
}

bool TLogonOption::SameAs(const TLogonOption& Other) const { return SameKeys(Keys(), *this, Other); }

void TLogonOption::ListSavedLogons(TStringList& List) const {
  List.Clear();
  for (const std::string& K : TUserRegistry::GetKeyNames(RegistryRoot())) {
    if (SameText(K, "LastTime")) continue;
    List.Add(TextUtil::ReplaceAll(TextUtil::ReplaceAll(K, "//", "\\"), "_$slash$_", "\\"));
  }
}

std::string TLogonOption::ReadLastLogonName(const std::string& Role) const {
  return TUserRegistry::ReadString(RegistryRoot(), "Last" + Role + "Server");
}

void TLogonOption::WriteLastLogonName(const std::string& Name, const std::string& Role) const {
  TUserRegistry::WriteString(RegistryRoot(), "Last" + Role + "Server", Name);
}

void TLogonOption::LoadFromCmdLine(const std::vector<std::string>& Args) {
  TStringList L;
  for (const auto& A : Args) L.Add(A);
  LoadFromCmdLine(L);
}

// ---------------------------------------------------------------- TDBLogonOption

TDBLogonOption::TDBLogonOption() : SSHOption(std::make_unique<TSSHConnectionOption>()) {}
TDBLogonOption::~TDBLogonOption() = default;

std::string TDBLogonOption::RegistryRoot() const {
  std::string T = DBType();
  if (T == "PostgreSQL") T = "Postgres";
  else if (T == "SQL Server") T = "SqlServer";
  return "Software\\Corvanti\\" + T + "List";
}

void TDBLogonOption::LoadFromRegistry(const std::string& Name) {
  TLogonOption::LoadFromRegistry(Name);
  const std::string Key = LogonKey(Name);
  if (TUserRegistry::ValueExists(Key, "UseUnicode"))
    UseUnicode = TextToBool(TUserRegistry::ReadString(Key, "UseUnicode"), false) ? "True" : "False";
  else
    UseUnicode = "0";
  UseSSH = RegBool(Key, "UseSSH", false);
  if (UseSSH) SSHOption->LoadFromRegistry(Key);
}

void TDBLogonOption::SaveToRegistry(const std::string& Name) {
  TLogonOption::SaveToRegistry(Name);
  const std::string Key = LogonKey(Name);
  TUserRegistry::WriteString(Key, "UseUnicode", BoolText(TextToBool(UseUnicode, false)));
  TUserRegistry::WriteString(Key, "UseSSH", BoolText(UseSSH));
  if (UseSSH) SSHOption->SaveToRegistry(Key);
}

const TIniKeys<TDBLogonOption>& TDBLogonOption::Keys() {
  using O = TDBLogonOption;
  static const TIniKeys<O> KEYS = {
      // Kept as the text "True" or "False", written as a boolean.
      IniKeys::Custom<O>("UseUnicode",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteBool(Section, "UseUnicode", TextToBool(Option.UseUnicode, false));
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            Option.UseUnicode = Ini.ReadBool(Section, "UseUnicode", false) ? "True" : "False";
                          },
                          [](const O& A, const O& B) { return A.UseUnicode == B.UseUnicode; }}),
      IniKeys::Bool("UseSSH", &O::UseSSH),
      // Written for the reader of the file; the class itself is the type.
      IniKeys::Custom<O>("DBType",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteString(Section, "DBType", Option.DBType());
                          },
                          [](O&, const TMyIniFile&, const std::string&) {},
                          [](const O&, const O&) { return true; }})
          .NotCompared(),
      // The tunnel's keys, when the logon goes through one.
      IniKeys::Custom<O>("SSH",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            if (Option.UseSSH) Option.SSHOption->SaveToIni(Ini, Section);
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            if (Option.UseSSH) Option.SSHOption->LoadFromIni(Ini, Section);
                          },
                          [](const O& A, const O& B) { return !A.UseSSH || A.SSHOption->SameAs(*B.SSHOption); }}),
  };
  return KEYS;
}

void TDBLogonOption::Load(const TMyIniFile& Ini, const std::string& Section) {
  TLogonOption::Load(Ini, Section);
  LoadKeys(Keys(), *this, Ini, Section);
}

void TDBLogonOption::Save(TMyIniFile& Ini, const std::string& Section) {
  TLogonOption::Save(Ini, Section);
  SaveKeys(Keys(), *this, Ini, Section);
}

bool TDBLogonOption::SameAs(const TDBLogonOption& Other) const {
  return TLogonOption::SameAs(Other) && SameKeys(Keys(), *this, Other);
}

std::string TDBLogonOption::Describe() const {
  return "DBType: " + DBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::LoadFromConnectionWithSSH(const TConnection& Connection, const TSSHConnection* Tunnel) {
  UseSSH = Tunnel && Tunnel->Active();
  if (Tunnel) {
    SSHOption->SSHHost = Tunnel->Host;
    SSHOption->SSHPort = Tunnel->Port;
    SSHOption->SSHUserName = Tunnel->User;
    SSHOption->SSHPassword = Tunnel->Password;
    SSHOption->SSHKeyFile = Tunnel->KeyFile;
  }
  LoadFromConnection(Connection);
}

void TDBLogonOption::ApplyToConnectionWithSSH(TConnection& Connection, TSSHConnection* Tunnel) const {
  if (Tunnel) {
    Tunnel->Host = SSHOption->SSHHost;
    Tunnel->Port = SSHOption->SSHPort;
    Tunnel->User = SSHOption->SSHUserName;
    Tunnel->Password = SSHOption->SSHPassword;
    Tunnel->KeyFile = SSHOption->SSHKeyFile;
    Tunnel->AuthKind = SSHOption->SSHKeyFile.empty() ? "Password" : "PublicKey";
  }
  ApplyToConnection(Connection);
}

std::string TDBLogonOption::LogonName(const TConnection& Connection) const {
  std::string S;
  if (!Connection.Username().empty()) S += Connection.Username() + "@";
  if (!Connection.Server().empty()) S += Connection.Server() + ":";
  if (Connection.Port() > 0) S += std::to_string(Connection.Port()) + ":";
  if (!Connection.Database().empty()) S += Connection.Database();
  if (!S.empty() && S.back() == ':') S.pop_back();
  return S;
}

// ---------------------------------------------------------------- TOracleDBLogonOption

bool TOracleDBLogonOption::Validate() {
  ErrorMessage.clear();
  if (Username.empty()) ErrorMessage = "Please enter Username.";
  else if (Password.empty()) ErrorMessage = "Please enter Password.";
  else if (Database.empty()) ErrorMessage = "Please enter Database.";
  return ErrorMessage.empty();
}

void TOracleDBLogonOption::LoadFromRegistry(const std::string& Name) {
  TDBLogonOption::LoadFromRegistry(Name);
  const std::string Key = LogonKey(Name);
  Username = TUserRegistry::ReadString(Key, "Username");
  Protocol = TUserRegistry::ReadString(Key, "Protocol");
  Server = TUserRegistry::ReadString(Key, "Server");
  Port = TUserRegistry::ReadString(Key, "Port");
  Database = TUserRegistry::ReadString(Key, "Database");
  Mode = TUserRegistry::ReadString(Key, "Mode");
}

void TOracleDBLogonOption::SaveToRegistry(const std::string& Name) {
  TDBLogonOption::SaveToRegistry(Name);
  const std::string Key = LogonKey(Name);
  TUserRegistry::WriteString(Key, "Username", Username);
  TUserRegistry::WriteString(Key, "Protocol", Protocol);
  TUserRegistry::WriteString(Key, "Server", Server);
  TUserRegistry::WriteString(Key, "Port", Port);
  TUserRegistry::WriteString(Key, "Database", Database);
  TUserRegistry::WriteString(Key, "Mode", Mode);
}

const TIniKeys<TOracleDBLogonOption>& TOracleDBLogonOption::Keys() {
  using O = TOracleDBLogonOption;
  static const TIniKeys<O> KEYS = {
      IniKeys::Text("Username", &O::Username),
      IniKeys::Text("Protocol", &O::Protocol),
      IniKeys::Text("Server", &O::Server),
      // Kept as written; a port that is no TCP port number is refused here rather than at connecting.
      IniKeys::Custom<O>("Port",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteString(Section, "Port", Option.Port);
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            Option.Port = Ini.ReadString(Section, "Port", "1521");
                            if (!Trim(Option.Port).empty()) Ini.ReadRangedInteger(Section, "Port", 1521, 1, 65535);
                          },
                          [](const O& A, const O& B) { return A.Port == B.Port; }}),
      IniKeys::Text("Database", &O::Database),
      // Compared without regard to case: "SYSDBA" and "sysdba" are one mode.
      IniKeys::Custom<O>("Mode",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteString(Section, "Mode", Option.Mode);
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            Option.Mode = Ini.ReadString(Section, "Mode", "");
                          },
                          [](const O& A, const O& B) { return SameText(A.Mode, B.Mode); }}),
  };
  return KEYS;
}

void TOracleDBLogonOption::Load(const TMyIniFile& Ini, const std::string& Section) {
  TDBLogonOption::Load(Ini, Section);
  LoadKeys(Keys(), *this, Ini, Section);
}

void TOracleDBLogonOption::Save(TMyIniFile& Ini, const std::string& Section) {
  TDBLogonOption::Save(Ini, Section);
  SaveKeys(Keys(), *this, Ini, Section);
}

void TLogonOption::TakePasswordFromEnvironment() {
  if (!Password.empty()) return;
  if (const char* Env = std::getenv(PASSWORD_ENV_VAR)) Password = Env;
}

void TOracleDBLogonOption::LoadFromCmdLine(const TStringList& Params) {
  Username = LongOrShort(Params, "oracle_username", "username", false);
  Password = LongOrShort(Params, "oracle_password", "password", false);
  TakePasswordFromEnvironment();
  Database = LongOrShort(Params, "oracle_database", "database", false);
  Mode = LongOrShort(Params, "oracle_mode", "mode", true);
  UseUnicode = LongOrShort(Params, "oracle_unicode", "unicode", true);
  if (UseUnicode.empty()) UseUnicode = "False";
  // A bare alias is a net service name reached through the Oracle client; host:port:SID texts are
  // used as the server text as they stand.
  if (!Database.empty() && Database.find(':') == std::string::npos) Protocol = OCI_CONNECT;
}

std::string TOracleDBLogonOption::CmdLineText() const {
  return " oracle_username=\"" + Username + "\" oracle_password=\"" + Password + "\" oracle_database=\"" +
         ServerString() + "\" oracle_mode=\"" + Mode + "\" oracle_unicode=\"" + UseUnicode + "\"";
}

void TOracleDBLogonOption::LoadFromConnection(const TConnection& Connection) {
  Username = Connection.Username();
  Password = Connection.Password();
  ParseServerString(Connection.Server());
  std::string CM = Connection.SpecificOptions().Values("ConnectMode");
  Mode = CM == "cmSysDBA" ? "sysdba" : CM == "cmSysOper" ? "sysoper" : "normal";
  UseUnicode = Connection.SpecificOptions().Values("UseUnicode");
}

void TOracleDBLogonOption::ApplyToConnection(TConnection& Connection) const {
  Connection.SetUsername(Username);
  Connection.SetPassword(Password);
  const std::string ServerText = CountColons(Database) < 2 ? ServerString() : Database;
  Connection.SetServer(ServerText);
  // The server text carries the port; only an SSH tunnel sets one apart, after this.
  Connection.SetPort(0);
  TStringList& Opt = Connection.SpecificOptions();
  if (CountColons(ServerText) > 1) {
    Opt.SetValue("Direct", "True");
  } else {
    // A connection reused for a logon through the Oracle client must not stay in direct mode.
    int I = Opt.IndexOfName("Direct");
    if (I >= 0) Opt.Delete(I);
  }
  Opt.SetValue("UseUnicode", UseUnicode);
  Opt.SetValue("CharLength", LowerCase(UseUnicode) == "true" ? "1" : "0");
  const std::string M = LowerCase(Mode);
  Opt.SetValue("ConnectMode", M == "sysdba" ? "cmSysDBA" : M == "sysoper" ? "cmSysOper" : "cmNormal");
  // The language the session reads month and day names in (config.ini); the connection's default
  // without it.
  if (const std::string Language = Trim(TAppSettings::NlsDateLanguage()); !Language.empty()) {
    Opt.SetValue("NLS_DATE_LANGUAGE", Language);
  } else if (const int I = Opt.IndexOfName("NLS_DATE_LANGUAGE"); I >= 0) {
    Opt.Delete(I);
  }
}

std::string TOracleDBLogonOption::ServerString() const {
  if (Protocol == OCI_CONNECT) return Database;
  // A database text that already joins host, port and SID stands for itself.
  if (CountColons(Database) >= 2) return Database;
  return Server + ":" + Port + ":" + Database;
}

void TOracleDBLogonOption::ParseServerString(const std::string& Text) {
  Server.clear();
  Port.clear();
  Database.clear();
  if (Text.find(':') == std::string::npos) {
    Protocol = OCI_CONNECT;
    Database = Text;
    return;
  }
  Protocol = TCPIP_CONNECT;
  std::vector<std::string> Parts = SplitServerText(Text);
  for (size_t I = 0; I < 3; ++I)
    if (I >= Parts.size()) throw Exception("List index out of bounds (" + std::to_string(I) + ")");
  Server = Parts[0];
  Port = Parts[1];
  Database = Parts[2];
}

bool TOracleDBLogonOption::SameAs(const TOracleDBLogonOption& O) const {
  return TDBLogonOption::SameAs(O) && SameKeys(Keys(), *this, O);
}
