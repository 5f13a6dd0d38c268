#pragma once
// The content of the Oracle logon dialog without its widgets: the values of its controls, their
// transfer from and to a logon option, the input checks with the control to point at, the saved
// logons it offers, and the connect steps (tunnel, open, remember the logon). The GUI dialog shows
// and edits these values; everything here runs without a display.
#include <string>

#include "text/StringList.h"

class TConnection;           // db/Connection.h
class TDBLogonOption;        // logon/DBLogonOption.h
class TOracleDBLogonOption;  // logon/DBLogonOption.h
class TSSHConnection;        // logon/SSHConnection.h

//! The values of the logon dialog's controls.
struct TOracleLogonFields {
  static constexpr const char* DEFAULT_SERVER = "127.0.0.1";
  static constexpr const char* DEFAULT_PORT = "1521";
  static constexpr const char* DEFAULT_SSH_PORT = "22";

  std::string Protocol;  //!< "OCI Connect" or "TCP/IP Connect"
  std::string Server = DEFAULT_SERVER;
  std::string Port = DEFAULT_PORT;
  std::string Database;  //!< the SID edit ("TCP/IP Connect")
  std::string Alias;     //!< the net service name, typed or chosen ("OCI Connect")
  std::string Username;
  std::string Password;
  bool SavePassword = false;
  std::string ConnectAs = "Normal";
  bool UseUnicode = true;
  // The SSH tunnel group.
  bool UseSSH = false;
  std::string SSHHost;
  std::string SSHPort = DEFAULT_SSH_PORT;
  std::string SSHUser;
  std::string SSHPassword;  //!< password, or the key file's pass phrase
  std::string SSHKeyFile;

  TOracleLogonFields();
  bool IsTcpIp() const;
};

//! The control a failed check points at.
enum class TLogonField { lfNone, lfUsername, lfPassword, lfServer, lfPort, lfDatabase, lfAlias, lfSSHHost, lfSSHPort, lfSSHUser };

struct TLogonCheck {
  std::string Message;  //!< empty when the input is complete
  TLogonField Field = TLogonField::lfNone;
  bool Ok() const { return Message.empty(); }
};

class TOracleLogonFormLogic {
public:
  //! The items of "Connect as", in order.
  static TStringList ConnectAsItems();
  //! The item of Items equal to Text without regard to case; -1 when none is.
  static int IndexOfText(const TStringList& Items, const std::string& Text);

  //! The controls showing Option: a port that is no number shows 1521; the database goes to the SID
  //! edit for "TCP/IP Connect" and to the alias text otherwise; "Connect as" is the item equal to
  //! the option's mode (any case), else "Normal".
  static TOracleLogonFields OptionsToFields(const TOracleDBLogonOption& Option);
  //! The option filled from the controls (user, password and server trimmed; "True"/"False" unicode).
  static void FieldsToOptions(const TOracleLogonFields& Fields, TOracleDBLogonOption& Option);
  //! The dialog's checks in order; the first failure is answered.
  static TLogonCheck Validate(const TOracleLogonFields& Fields);

  //! The saved logons' names and the one to preselect: the last used for Role when it is listed,
  //! else the first; empty when there is none.
  static std::string InitialLogonName(const TDBLogonOption& Option, const TStringList& Names,
                                      const std::string& Role = "");

  //! Applies Option to Connection and Tunnel, starts the tunnel when the option asks for one, and
  //! opens Connection. Answers the name the logon is saved under (formed before the tunnel points
  //! the connection at its local end). Raises the tunnel's or the connection's error; the tunnel is
  //! closed again when opening fails.
  static std::string OpenConnection(TDBLogonOption& Option, TConnection& Connection, TSSHConnection* Tunnel);
  //! OpenConnection's first part, on the caller's thread: closes Connection and Tunnel, applies
  //! Option to both and answers the logon's name.
  static std::string PrepareConnection(TDBLogonOption& Option, TConnection& Connection, TSSHConnection* Tunnel);
  //! OpenConnection's second part, which may run on another thread (it reads no option): starts
  //! Tunnel when UseSSH and opens Connection; the tunnel is closed again when opening fails.
  static void OpenPrepared(bool UseSSH, TConnection& Connection, TSSHConnection* Tunnel);
  //! After a successful open: saves Option under Name, remembers Name as last used for Role and
  //! writes the option's description to the log.
  static void RememberLogon(TDBLogonOption& Option, const std::string& Name, const std::string& Role = "");
  //! The error text shown for a failed connect: Message plus the hint to try "TCP/IP Connect" when
  //! Protocol is "OCI Connect" and no Oracle client is installed.
  static std::string FailureText(const std::string& Message, const std::string& Protocol);
};
