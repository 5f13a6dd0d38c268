#pragma once
// Logon options: everything needed to open one database connection (user, password, how the server
// is reached, connect mode, Unicode, SSH tunnel). One object is filled from the logon dialog, a
// session file's logon section ("TargetDB"), the command line, the saved logons of the user settings
// store or an open connection, and writes itself back to those places and into a batch command line.
//
// Passwords are plain text in memory only; every stored form is the encrypted one of
// logon/PasswordCipher.h. Nothing here writes a password to a log.
#include <memory>
#include <string>
#include <vector>

#include "text/Object.h"
#include "text/StringList.h"

//! Environment variable that supplies the Oracle password when the command line or the session
//! file gives none.
inline constexpr const char* PASSWORD_ENV_VAR = "TAVROLIN_ORACLE_PASSWORD";

class TConnection;     // db/Connection.h
class TSSHConnection;  // logon/SSHConnection.h
class TMyIniFile;      // textfile/MyIniFile.h
template <class T>
struct TIniKey;        // textfile/IniKeys.h
enum class TKeyStore;  // textfile/IniKeys.h

//! Settings of an SSH tunnel to the database server.
class TSSHConnectionOption : public TObject {
public:
  std::string SSHHost;
  int SSHPort = 22;
  std::string SSHUserName;
  bool SSHSavePassword = false;
  std::string SSHPassword;  //!< plain text while in memory
  bool SSHPasswordEncrypted = false;
  //! Private key file for key authentication ("SSHKeyFile"; written only when set). When set, the
  //! tunnel authenticates with it, SSHPassword then being the key's pass phrase.
  std::string SSHKeyFile;

  //! Reads the SSH keys of Section; "SSHPort" defaults to 22, the password is decrypted when
  //! "SSHPasswordEncrypted" is set.
  void LoadFromIni(const TMyIniFile& Ini, const std::string& Section);
  //! Writes the SSH keys; the password encrypted, and only when SSHSavePassword.
  void SaveToIni(TMyIniFile& Ini, const std::string& Section) const;
  //! The same keys in Store (a session file's section, or a saved logon's entry of the settings store).
  void LoadKeysFrom(const TMyIniFile& Ini, const std::string& Section, TKeyStore Store);
  void SaveKeysTo(TMyIniFile& Ini, const std::string& Section, TKeyStore Store) const;
  bool SameAs(const TSSHConnectionOption& Other) const;

private:
  //! The keys of the tunnel in the order they are written: what loading, saving (in both stores) and
  //! SameAs do.
  static const std::vector<TIniKey<TSSHConnectionOption>>& Keys();
};

//! Password handling and the frame of the saved-logon list.
class TLogonOption : public TObject {
public:
  std::string Password;  //!< plain text while in memory
  bool SavePassword = false;
  bool PasswordEncrypted = false;  //!< set by loading: the stored password was encrypted
  std::string ErrorMessage;        //!< set by Validate when it fails

  ~TLogonOption() override = default;

  //! Key path of the saved logons in the settings store, e.g. "Software\Corvanti\OracleList".
  virtual std::string RegistryRoot() const = 0;
  //! False with ErrorMessage set when a required field is missing; never raises.
  virtual bool Validate() = 0;
  //! The saved logon Name of the settings store (its entry read once; created when missing), by the
  //! key tables of the class as the store reads them (TKeyStore::UserSettings).
  virtual void LoadFromRegistry(const std::string& Name);
  //! Writes the saved logon Name in one rewrite of the store; values the tables do not write stay.
  virtual void SaveToRegistry(const std::string& Name);
  //! A session document's logon section. Raises "Error: not a Hex String" for a damaged password.
  virtual void Load(const TMyIniFile& Ini, const std::string& Section);
  //! Writes the logon section; the file becomes owner-only since it now may hold a password.
  virtual void Save(TMyIniFile& Ini, const std::string& Section);
  //! Load from the file FileName, read once.
  void LoadFromIni(const std::string& FileName, const std::string& Section);
  //! Save into the file FileName, read once and written once; other keys of the file stay.
  void SaveToIni(const std::string& FileName, const std::string& Section);
  //! An empty password becomes the one in TAVROLIN_ORACLE_PASSWORD, when that is set (a logon from
  //! the command line without a password, or from a session saved without "Save Password").
  void TakePasswordFromEnvironment();
  virtual std::string TypeName() const = 0;
  //! The logon keys of a command line (name=value entries, names without regard to case).
  virtual void LoadFromCmdLine(const TStringList& Params) = 0;
  //! Parameter text for a batch command line (holds the password in plain text).
  virtual std::string CmdLineText() const = 0;
  virtual std::string Describe() const { return ""; }

  //! Names of the saved logons in the store's order ("\" restored from "//").
  void ListSavedLogons(TStringList& List) const;
  //! Name of the logon last used in Role ("Source", "Dest" or empty).
  std::string ReadLastLogonName(const std::string& Role) const;
  void WriteLastLogonName(const std::string& Name, const std::string& Role) const;
  //! RegistryRoot + "\" + Name with every "\" written as "//".
  std::string LogonKey(const std::string& Name) const;

  //! Convenience over LoadFromCmdLine for a plain argument vector of "key=value" texts.
  void LoadFromCmdLine(const std::vector<std::string>& Args);

protected:
  //! The keys of every level of the class, in the order they are written, read from or written to
  //! Section of Ini as Store keeps them; a level reads its base's keys first.
  virtual void LoadKeysFrom(const TMyIniFile& Ini, const std::string& Section, TKeyStore Store);
  virtual void SaveKeysTo(TMyIniFile& Ini, const std::string& Section, TKeyStore Store) const;
  //! The password keys, in the order they are written: what loading, saving (in both stores) and
  //! SameAs do at this level (the file mode aside).
  static const std::vector<TIniKey<TLogonOption>>& Keys();
  bool SameAs(const TLogonOption& Other) const;
};

//! Database type, Unicode and SSH settings, and the connection-facing operations.
class TDBLogonOption : public TLogonOption {
public:
  std::string UseUnicode = "False";  //!< "True" or "False" ("0" when a saved logon has none)
  bool UseSSH = false;
  std::unique_ptr<TSSHConnectionOption> SSHOption;  //!< owned, never null

  TDBLogonOption();
  ~TDBLogonOption() override;

  std::string RegistryRoot() const override;
  std::string TypeName() const override { return DBType(); }
  //! "DBType: %s, UseSSH: %s, UseUnicode: %s" (UseSSH as "-1" or "0").
  std::string Describe() const override;

  virtual void LoadFromConnection(const TConnection& Connection) = 0;
  virtual void ApplyToConnection(TConnection& Connection) const = 0;
  virtual std::string DBType() const = 0;
  //! UseSSH and SSHOption from the tunnel, then LoadFromConnection.
  virtual void LoadFromConnectionWithSSH(const TConnection& Connection, const TSSHConnection* Tunnel);
  //! The tunnel's host, port, user and password from SSHOption, then ApplyToConnection.
  virtual void ApplyToConnectionWithSSH(TConnection& Connection, TSSHConnection* Tunnel) const;
  virtual void AttachConnection(TConnection& Connection) { (void)Connection; }
  virtual void AfterConnect(TConnection& Connection) { (void)Connection; }
  //! The name a logon is saved under: user "@" server ":" port ":" database.
  virtual std::string LogonName(const TConnection& Connection) const;
  //! The logon as messages name it (never with its password); the database type by default.
  virtual std::string Title() const { return DBType(); }

protected:
  void LoadKeysFrom(const TMyIniFile& Ini, const std::string& Section, TKeyStore Store) override;
  void SaveKeysTo(TMyIniFile& Ini, const std::string& Section, TKeyStore Store) const override;
  //! The Unicode, database type and SSH keys, in the order they are written after the password's.
  static const std::vector<TIniKey<TDBLogonOption>>& Keys();
  bool SameAs(const TDBLogonOption& Other) const;
};

//! The Oracle logon: user, protocol ("OCI Connect" or "TCP/IP Connect"), server, port, database
//! (TNS alias, SID, or host:port:SID in one text) and connect mode.
class TOracleDBLogonOption : public TDBLogonOption {
public:
  static constexpr const char* OCI_CONNECT = "OCI Connect";
  static constexpr const char* TCPIP_CONNECT = "TCP/IP Connect";

  std::string Username;
  std::string Protocol;
  std::string Server;
  std::string Port;
  std::string Database;
  std::string Mode;  //!< "normal", "sysdba", "sysoper" in any case

  //! "Please enter Username.", "Please enter Password." or "Please enter Database." on failure.
  bool Validate() override;
  //! "oracle_username", "oracle_password", "oracle_database", "oracle_mode", "oracle_unicode" and
  //! their short forms. The password falls back to TAVROLIN_ORACLE_PASSWORD. A bare alias (no ":")
  //! in the database key selects "OCI Connect"; host:port:SID selects "TCP/IP Connect".
  void LoadFromCmdLine(const TStringList& Params) override;
  using TLogonOption::LoadFromCmdLine;
  std::string CmdLineText() const override;

  void LoadFromConnection(const TConnection& Connection) override;
  void ApplyToConnection(TConnection& Connection) const override;
  std::string DBType() const override { return "Oracle"; }

  //! Database for "OCI Connect", else Server:Port:Database.
  std::string ServerString() const;
  //! A text without ":" is an OCI alias; otherwise host, port and SID separated by ":".
  //! Raises "List index out of bounds (%d)" when fewer than three parts are given.
  void ParseServerString(const std::string& Text);
  //! Every key of the logon compared (the password's, Unicode, SSH and the Oracle keys).
  bool SameAs(const TOracleDBLogonOption& Other) const;
  //! Username "@" ServerString.
  std::string Title() const override { return Username + "@" + ServerString(); }

protected:
  void LoadKeysFrom(const TMyIniFile& Ini, const std::string& Section, TKeyStore Store) override;
  void SaveKeysTo(TMyIniFile& Ini, const std::string& Section, TKeyStore Store) const override;

private:
  //! The Oracle keys, in the order they are written after the database logon's.
  static const std::vector<TIniKey<TOracleDBLogonOption>>& Keys();
};
