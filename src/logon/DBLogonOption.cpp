/*
 * Loads, saves and compares logon options through declared key tables. Each level (TLogonOption,
 * TDBLogonOption, TOracleDBLogonOption, and the separate SSH option) has a static TIniKeys table.
 * Each LoadKeysFrom or SaveKeysTo override runs its base's table before its own, so one call walks
 * every level. Custom entries carry a writer, a reader and a comparer, and InStore variants
 * replace some of these for the user-settings store. A password is written, encrypted, only when
 * its save flag is set and it is not empty; otherwise its key is written empty. The Oracle option
 * also converts between its fields and a connection's server text and specific options.
 */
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

// Two or more colons mark a host:port:SID text elsewhere in this file.
size_t CountColons(const std::string& S) {
  size_t N = 0;
  for (char C : S)
    if (C == ':') ++N;
  return N;
}

//! Splits a server text into parts at ":" and at blanks; double quotes group.
std::vector<std::string> SplitServerText(const std::string& Text) {
  // Pending records that a part has begun, even an empty one opened by quotes or a colon, so a
  // trailing empty part is still emitted. Examples: "h:1521:" gives "h", "1521", ""; "h 1521"
  // gives "h", "1521"; a lone pair of quotes gives one empty part.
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
    // Outside quotes, any control character or blank ends a non-empty part. Runs of blanks add no
    // empty parts, and clearing Pending means that "a: " gives only "a", whereas "a:" gives "a"
    // and "".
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
  // A missing name gives an empty string; a found value is trimmed.
  return I < 0 ? std::string() : Trim(Params.ValueFromIndex(I));
}

//! The long key's trimmed value, or the short key's when the long one is missing or empty.
std::string LongOrShort(const TStringList& Params, const std::string& Long, const std::string& Short, bool LowerLong) {
  std::string V = ParamValue(Params, Long);
  // Only the long key's value is lowered: oracle_mode=SYSDBA gives "sysdba", but mode=SYSDBA keeps
  // "SYSDBA".
  if (!V.empty()) return LowerLong ? LowerCase(V) : V;
  return ParamValue(Params, Short);
}

}  // namespace

// ---------------------------------------------------------------- TSSHConnectionOption

const TIniKeys<TSSHConnectionOption>& TSSHConnectionOption::Keys() {
  using O = TSSHConnectionOption;
  // Built on the first call as a function-local static and shared by every later load, save and
  // compare.
  static const TIniKeys<O> KEYS = {
      IniKeys::Text("SSHHost", &O::SSHHost),
      IniKeys::Integer("SSHPort", &O::SSHPort, 22, 1, 65535),
      IniKeys::Text("SSHUserName", &O::SSHUserName),
      IniKeys::Bool("SSHSavePassword", &O::SSHSavePassword),
      // Written passwords are always encrypted; the flag read tells how to read the password below.
      IniKeys::Bool("SSHPasswordEncrypted", &O::SSHPasswordEncrypted).AlwaysWritten(true).NotCompared(),
      // A password reaches a file only when the user asked to keep it.
      IniKeys::Custom<O>("SSHPassword",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            // The key is written even when empty, so a password saved earlier in
                            // the section is overwritten when saving is off.
                            Ini.WriteString(Section, "SSHPassword",
                                            Option.SSHSavePassword && !Option.SSHPassword.empty()
                                                ? EncryptPassword(Option.SSHPassword)
                                                : std::string());
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            // Decrypts only when SSHPasswordEncrypted holds its loaded value,
                            // which is why that flag's entry stands before this one; an empty
                            // value stays empty.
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
  // Session files and the user-settings store share one key table; the store argument picks which
  // variant of each key applies.
  LoadKeysFrom(Ini, Section, TKeyStore::SessionFile);
}

void TSSHConnectionOption::SaveToIni(TMyIniFile& Ini, const std::string& Section) const {
  SaveKeysTo(Ini, Section, TKeyStore::SessionFile);
}

void TSSHConnectionOption::LoadKeysFrom(const TMyIniFile& Ini, const std::string& Section, TKeyStore Store) {
  LoadKeys(Keys(), *this, Ini, Section, Store);
}

void TSSHConnectionOption::SaveKeysTo(TMyIniFile& Ini, const std::string& Section, TKeyStore Store) const {
  SaveKeys(Keys(), *this, Ini, Section, Store);
}

bool TSSHConnectionOption::SameAs(const TSSHConnectionOption& O) const { return SameKeys(Keys(), *this, O); }

// ---------------------------------------------------------------- TLogonOption

std::string TLogonOption::LogonKey(const std::string& Name) const {
  // Backslashes in a logon name become "//", so the name stays one key below the root;
  // ListSavedLogons reverses this.
  return RegistryRoot() + "\\" + TextUtil::ReplaceAll(Name, "\\", "//");
}

void TLogonOption::LoadFromRegistry(const std::string& Name) {
  // A saved logon is read as one ini-style entry, with its keys under STORE_ENTRY_SECTION and read
  // by the UserSettings variant of each key.
  LoadKeysFrom(ReadStoreEntry(LogonKey(Name)), STORE_ENTRY_SECTION, TKeyStore::UserSettings);
}

void TLogonOption::SaveToRegistry(const std::string& Name) {
  // Starts from an empty document, so the entry holds this option's keys and nothing else.
  TMyIniFile Entry = TMyIniFile::Empty(TUserRegistry::FileName());
  SaveKeysTo(Entry, STORE_ENTRY_SECTION, TKeyStore::UserSettings);
  WriteStoreEntry(Entry, LogonKey(Name));
}

void TLogonOption::LoadFromIni(const std::string& FileName, const std::string& Section) {
  Load(TMyIniFile::Load(FileName), Section);
}

void TLogonOption::SaveToIni(const std::string& FileName, const std::string& Section) {
  // Loaded first so that the file's other sections survive; UpdateFile writes the whole document
  // back after Save changes this section.
  TMyIniFile Ini = TMyIniFile::Load(FileName);
  Save(Ini, Section);
  Ini.UpdateFile();
}

const TIniKeys<TLogonOption>& TLogonOption::Keys() {
  using O = TLogonOption;
  static const TIniKeys<O> KEYS = {
      IniKeys::Bool("SavePassword", &O::SavePassword).InStoreAs("Save Password"),
      // Written passwords are always encrypted; the flag read tells how to read the password below.
      IniKeys::Bool("PasswordEncrypted", &O::PasswordEncrypted).AlwaysWritten(true).NotCompared(),
      // A password reaches a session file or a saved logon only when "Save Password" is ticked; a
      // session saved without it takes the password from the command line or TAVROLIN_ORACLE_PASSWORD
      // when it runs.
      IniKeys::Custom<O>("Password",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            // Written empty when saving is off, replacing any password left in the
                            // section.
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

void TLogonOption::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadKeysFrom(Ini, Section, TKeyStore::SessionFile);
}

void TLogonOption::Save(TMyIniFile& Ini, const std::string& Section) {
  // The mode is set before any key is written, because the section may receive a password.
  Ini.SetFileMode(SECRET_FILE_MODE);
  SaveKeysTo(Ini, Section, TKeyStore::SessionFile);
}

void TLogonOption::LoadKeysFrom(const TMyIniFile& Ini, const std::string& Section, TKeyStore Store) {
  LoadKeys(Keys(), *this, Ini, Section, Store);
}

void TLogonOption::SaveKeysTo(TMyIniFile& Ini, const std::string& Section, TKeyStore Store) const {
  SaveKeys(Keys(), *this, Ini, Section, Store);
}

bool TLogonOption::SameAs(const TLogonOption& Other) const { return SameKeys(Keys(), *this, Other); }

void TLogonOption::ListSavedLogons(TStringList& List) const {
  List.Clear();
  // Every key under the root except LastTime is a saved logon; both "//" and "_$slash$_" are
  // turned back into backslashes.
  for (const std::string& K : TUserRegistry::GetKeyNames(RegistryRoot())) {
    if (SameText(K, "LastTime")) continue;
    List.Add(TextUtil::ReplaceAll(TextUtil::ReplaceAll(K, "//", "\\"), "_$slash$_", "\\"));
  }
}

std::string TLogonOption::ReadLastLogonName(const std::string& Role) const {
  // Example: Role "Dest" reads the value named "LastDestServer" under the root.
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
  // Two type names are shortened for the path: "PostgreSQL" gives a root ending in "PostgresList";
  // other types are used as they stand.
  if (T == "PostgreSQL") T = "Postgres";
  else if (T == "SQL Server") T = "SqlServer";
  return "Software\\Corvanti\\" + T + "List";
}

const TIniKeys<TDBLogonOption>& TDBLogonOption::Keys() {
  using O = TDBLogonOption;
  static const TIniKeys<O> KEYS = {
      // Kept as the text "True" or "False", written as a boolean; a saved logon without the value
      // reads "0".
      IniKeys::Custom<O>("UseUnicode",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            // StoreBool turns the kept text into a boolean, with false as its
                            // default, before it is written.
                            Ini.WriteBool(Section, "UseUnicode", StoreBool(Option.UseUnicode, false));
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            // Any stored form is normalised to the text "True" or "False".
                            Option.UseUnicode = Ini.ReadBool(Section, "UseUnicode", false) ? "True" : "False";
                          },
                          [](const O& A, const O& B) { return A.UseUnicode == B.UseUnicode; }})
          .InStore({nullptr,
                    [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                      // A present value is read as text rather than as a boolean, and normalised
                      // through StoreBool to "True" or "False".
                      if (!Ini.ValueExists(Section, "UseUnicode"))
                        Option.UseUnicode = "0";
                      else
                        Option.UseUnicode = StoreBool(Ini.ReadString(Section, "UseUnicode", ""), false) ? "True" : "False";
                    },
                    nullptr}),
      IniKeys::Bool("UseSSH", &O::UseSSH),
      // Written for the reader of the file; the class itself is the type.
      IniKeys::Custom<O>("DBType",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            // The reader does nothing and the comparer always agrees, so DBType in
                            // a file never changes the option's type and never makes two options
                            // differ.
                            Ini.WriteString(Section, "DBType", Option.DBType());
                          },
                          [](O&, const TMyIniFile&, const std::string&) {},
                          [](const O&, const O&) { return true; }})
          .NotCompared()
          .NotInStore(),
      // The tunnel's keys, when the logon goes through one.
      IniKeys::Custom<O>("SSH",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            if (Option.UseSSH) Option.SSHOption->SaveKeysTo(Ini, Section, TKeyStore::SessionFile);
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            // UseSSH is tested as already loaded; with it off, the tunnel settings
                            // stay as they were.
                            if (Option.UseSSH) Option.SSHOption->LoadKeysFrom(Ini, Section, TKeyStore::SessionFile);
                          },
                          [](const O& A, const O& B) { return !A.UseSSH || A.SSHOption->SameAs(*B.SSHOption); }})
          .InStore({[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                      if (Option.UseSSH) Option.SSHOption->SaveKeysTo(Ini, Section, TKeyStore::UserSettings);
                    },
                    [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                      if (Option.UseSSH) Option.SSHOption->LoadKeysFrom(Ini, Section, TKeyStore::UserSettings);
                    },
                    nullptr}),
  };
  return KEYS;
}

void TDBLogonOption::LoadKeysFrom(const TMyIniFile& Ini, const std::string& Section, TKeyStore Store) {
  // Base keys first, then this level's; TOracleDBLogonOption adds its own level after these in the
  // same way.
  TLogonOption::LoadKeysFrom(Ini, Section, Store);
  LoadKeys(Keys(), *this, Ini, Section, Store);
}

void TDBLogonOption::SaveKeysTo(TMyIniFile& Ini, const std::string& Section, TKeyStore Store) const {
  TLogonOption::SaveKeysTo(Ini, Section, Store);
  SaveKeys(Keys(), *this, Ini, Section, Store);
}

bool TDBLogonOption::SameAs(const TDBLogonOption& Other) const {
  return TLogonOption::SameAs(Other) && SameKeys(Keys(), *this, Other);
}

std::string TDBLogonOption::Describe() const {
  return "DBType: " + DBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::LoadFromConnectionWithSSH(const TConnection& Connection, const TSSHConnection* Tunnel) {
  // UseSSH reflects whether the tunnel is active now, but the tunnel's settings are copied
  // whenever a tunnel object is given, active or not.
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
    // A key file selects public-key authentication; without one, the tunnel authenticates by
    // password.
    Tunnel->AuthKind = SSHOption->SSHKeyFile.empty() ? "Password" : "PublicKey";
  }
  // The connection is set after the tunnel, by the subclass's ApplyToConnection.
  ApplyToConnection(Connection);
}

std::string TDBLogonOption::LogonName(const TConnection& Connection) const {
  std::string S;
  if (!Connection.Username().empty()) S += Connection.Username() + "@";
  if (!Connection.Server().empty()) S += Connection.Server() + ":";
  if (Connection.Port() > 0) S += std::to_string(Connection.Port()) + ":";
  if (!Connection.Database().empty()) S += Connection.Database();
  // Example: user "u", server "h", port 1521 and an empty database build "u@h:1521:", and the
  // trailing colon is dropped to give "u@h:1521".
  if (!S.empty() && S.back() == ':') S.pop_back();
  return S;
}

// ---------------------------------------------------------------- TOracleDBLogonOption

bool TOracleDBLogonOption::Validate() {
  ErrorMessage.clear();
  // Fields are checked in this order, and only the first empty one is reported.
  if (Username.empty()) ErrorMessage = "Please enter Username.";
  else if (Password.empty()) ErrorMessage = "Please enter Password.";
  else if (Database.empty()) ErrorMessage = "Please enter Database.";
  return ErrorMessage.empty();
}

const TIniKeys<TOracleDBLogonOption>& TOracleDBLogonOption::Keys() {
  using O = TOracleDBLogonOption;
  static const TIniKeys<O> KEYS = {
      IniKeys::Text("Username", &O::Username),
      IniKeys::Text("Protocol", &O::Protocol),
      IniKeys::Text("Server", &O::Server),
      // Kept as written; a port in a session file that is no TCP port number is refused here rather
      // than at connecting. A saved logon keeps the port edit's text as it was.
      IniKeys::Custom<O>("Port",
                         {[](const O& Option, TMyIniFile& Ini, const std::string& Section) {
                            Ini.WriteString(Section, "Port", Option.Port);
                          },
                          [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                            Option.Port = Ini.ReadString(Section, "Port", "1521");
                            // The ranged read's result is not kept; it runs only to raise on a bad
                            // value, and it is skipped for a blank port, so an empty text is
                            // accepted.
                            if (!Trim(Option.Port).empty()) Ini.ReadRangedInteger(Section, "Port", 1521, 1, 65535);
                          },
                          [](const O& A, const O& B) { return A.Port == B.Port; }})
          .InStore({nullptr,
                    [](O& Option, const TMyIniFile& Ini, const std::string& Section) {
                      // In the store the port has no default, so a saved logon without a port
                      // reads empty.
                      Option.Port = Ini.ReadString(Section, "Port", "");
                    },
                    nullptr}),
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

void TOracleDBLogonOption::LoadKeysFrom(const TMyIniFile& Ini, const std::string& Section, TKeyStore Store) {
  TDBLogonOption::LoadKeysFrom(Ini, Section, Store);
  LoadKeys(Keys(), *this, Ini, Section, Store);
}

void TOracleDBLogonOption::SaveKeysTo(TMyIniFile& Ini, const std::string& Section, TKeyStore Store) const {
  TDBLogonOption::SaveKeysTo(Ini, Section, Store);
  SaveKeys(Keys(), *this, Ini, Section, Store);
}

void TLogonOption::TakePasswordFromEnvironment() {
  // A password already set wins; the variable named by PASSWORD_ENV_VAR is read only when the
  // password is empty, and an unset variable leaves it empty.
  if (!Password.empty()) return;
  if (const char* Env = std::getenv(PASSWORD_ENV_VAR)) Password = Env;
}

void TOracleDBLogonOption::LoadFromCmdLine(const TStringList& Params) {
  Username = LongOrShort(Params, "oracle_username", "username", false);
  Password = LongOrShort(Params, "oracle_password", "password", false);
  // Called after the password keys, so an empty command-line password falls back to the
  // environment.
  TakePasswordFromEnvironment();
  Database = LongOrShort(Params, "oracle_database", "database", false);
  Mode = LongOrShort(Params, "oracle_mode", "mode", true);
  UseUnicode = LongOrShort(Params, "oracle_unicode", "unicode", true);
  // A missing unicode value defaults to "False"; a value from the short key keeps its case.
  if (UseUnicode.empty()) UseUnicode = "False";
  // A bare alias is a net service name reached through the Oracle client; host:port:SID texts are
  // used as the server text as they stand.
  if (!Database.empty() && Database.find(':') == std::string::npos) Protocol = OCI_CONNECT;
}

std::string TOracleDBLogonOption::CmdLineText() const {
  // oracle_database carries ServerString(), so a TCP/IP logon passes host:port:SID as one text,
  // which LoadFromCmdLine keeps as Database without switching the protocol.
  return " oracle_username=\"" + Username + "\" oracle_password=\"" + Password + "\" oracle_database=\"" +
         ServerString() + "\" oracle_mode=\"" + Mode + "\" oracle_unicode=\"" + UseUnicode + "\"";
}

void TOracleDBLogonOption::LoadFromConnection(const TConnection& Connection) {
  Username = Connection.Username();
  Password = Connection.Password();
  ParseServerString(Connection.Server());
  std::string CM = Connection.SpecificOptions().Values("ConnectMode");
  // Any ConnectMode other than the two privileged ones, including none, reads as "normal".
  Mode = CM == "cmSysDBA" ? "sysdba" : CM == "cmSysOper" ? "sysoper" : "normal";
  UseUnicode = Connection.SpecificOptions().Values("UseUnicode");
}

void TOracleDBLogonOption::ApplyToConnection(TConnection& Connection) const {
  Connection.SetUsername(Username);
  Connection.SetPassword(Password);
  // Example: Database "h:1521:DB" has two colons and is used as it is; Database "DB" with Server
  // "h", Port "1521" and the TCP/IP protocol becomes "h:1521:DB" through ServerString.
  const std::string ServerText = CountColons(Database) < 2 ? ServerString() : Database;
  Connection.SetServer(ServerText);
  // The server text carries the port; only an SSH tunnel sets one apart, after this.
  Connection.SetPort(0);
  TStringList& Opt = Connection.SpecificOptions();
  // A text with two or more colons is host:port:SID and is opened in direct mode.
  if (CountColons(ServerText) > 1) {
    Opt.SetValue("Direct", "True");
  } else {
    // A connection reused for a logon through the Oracle client must not stay in direct mode.
    int I = Opt.IndexOfName("Direct");
    if (I >= 0) Opt.Delete(I);
  }
  Opt.SetValue("UseUnicode", UseUnicode);
  // CharLength is "1" for "true" in any case and "0" for anything else, including the "0" a saved
  // logon may read.
  Opt.SetValue("CharLength", LowerCase(UseUnicode) == "true" ? "1" : "0");
  const std::string M = LowerCase(Mode);
  // An empty or unknown Mode maps to cmNormal.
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
  // Empty fields stay empty between the colons: Server "h", an empty Port and Database "DB" give
  // "h::DB".
  return Server + ":" + Port + ":" + Database;
}

void TOracleDBLogonOption::ParseServerString(const std::string& Text) {
  Server.clear();
  Port.clear();
  Database.clear();
  // Without a colon, the whole text is an alias for the Oracle client, and Server and Port are
  // left empty.
  if (Text.find(':') == std::string::npos) {
    Protocol = OCI_CONNECT;
    Database = Text;
    return;
  }
  Protocol = TCPIP_CONNECT;
  std::vector<std::string> Parts = SplitServerText(Text);
  // Parts beyond the third are ignored; fewer than three raise for the first missing index, so
  // "h:1521" raises for index 2 and leaves the cleared fields empty with Protocol already
  // TCPIP_CONNECT.
  for (size_t I = 0; I < 3; ++I)
    if (I >= Parts.size()) throw Exception("List index out of bounds (" + std::to_string(I) + ")");
  Server = Parts[0];
  Port = Parts[1];
  Database = Parts[2];
}

bool TOracleDBLogonOption::SameAs(const TOracleDBLogonOption& O) const {
  return TDBLogonOption::SameAs(O) && SameKeys(Keys(), *this, O);
}
