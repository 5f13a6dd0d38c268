#pragma once
// The logon procedure of one database side: it owns the connection, the logon option, the SSH
// tunnel and (in the GUI) the logon dialog, and opens the connection from a session file's logon
// section, from command-line parameters or through the dialog. TDBFacade is the main window's
// handle on the destination logon.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/Object.h"
#include "text/StringList.h"

class TConnection;     // db/Connection.h
class TDBLogonOption;  // logon/DBLogonOption.h
class TMyIniFile;      // textfile/MyIniFile.h
class TSSHConnection;  // logon/SSHConnection.h

//! Modes in which the logon dialog is shown.
enum class TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

//! The logon dialog as the core sees it; the GUI implements it. The dialog fills the option from
//! its controls, connects, and shows its own errors.
class ILogonDialog {
public:
  virtual ~ILogonDialog() = default;
  virtual void SetTunnel(TSSHConnection* Tunnel) = 0;
  virtual void SetLogonOption(TDBLogonOption* Option) = 0;
  virtual void SetConnection(TConnection* Connection) = 0;
  virtual void SetUseMode(TFormUseMode Mode) = 0;
  //! Shows the dialog modally; true when it was closed by a successful logon.
  virtual bool ShowModal() = 0;
  //! Waits until a connect the user gave up has ended: it may still use the tunnel. Called before
  //! the tunnel is used again or goes away.
  virtual void Settle() {}
};

//! Starts Tunnel towards the database port of Connection's server text and points Connection at
//! the tunnel's local end (127.0.0.1 and the local port), keeping the text's form and its SID or
//! service name. Raises what the tunnel raises, and, before any tunnel is opened, an error naming the
//! server text when it names no single host and port (a TNS alias).
void ConnectTunnelFor(TConnection& Connection, TSSHConnection& Tunnel);

class TDBLogon : public TObject {
public:
  //! Connection and LogonOption are required; LogonForm may be null in headless runs.
  TDBLogon(std::string DBTypeKey, std::unique_ptr<TConnection> Connection,
           std::unique_ptr<TDBLogonOption> LogonOption, std::unique_ptr<ILogonDialog> LogonForm = nullptr);
  ~TDBLogon() override;
  TDBLogon(const TDBLogon&) = delete;
  TDBLogon& operator=(const TDBLogon&) = delete;

  const std::string& DBTypeKey() const { return FDBTypeKey; }

  //! Unattended route: the logon section of a session document (the document a headless run parsed
  //! once for all its readers). Raises "Can not via ini login database ..." on failure; answers
  //! whether the connection is open.
  bool LogonFromIni(const TMyIniFile& Session, const std::string& Section);
  //! The same from the file FileName, read once here.
  bool LogonFromIni(const std::string& FileName, const std::string& Section);
  //! Command-line route: the logon keys of Params. Raises "Can not via cmd login database ..." on
  //! failure. No tunnel is opened on this route.
  bool LogonFromCmdLine(const TStringList& Params);
  bool LogonFromCmdLine(const std::vector<std::string>& Args);
  //! Shows the logon dialog in single-logon mode; false without a dialog.
  bool LogonWithDialog();
  //! Closes the connection and the tunnel.
  void Logoff();
  //! True when the connection is usable; otherwise tries to reopen it, reporting an error
  //! through the message sink, and answers whether it is open now.
  bool EnsureConnected();
  //! The option's LogonName of Connection.
  std::string ServerText(const TConnection& Connection) const;

  TDBLogonOption& LogonOption() { return *FLogonOption; }
  TConnection& Connection() { return *FConnection; }
  TSSHConnection& Tunnel() { return *FTunnel; }
  ILogonDialog* LogonForm() { return FLogonForm.get(); }
  //! Attaches the logon dialog (the GUI does so once its application object exists) and hands it
  //! the tunnel and the option; null detaches the current one.
  void SetLogonForm(std::unique_ptr<ILogonDialog> LogonForm);

  //! The dialect's statement that proves a live connection ("select sysdate from dual" for
  //! Oracle); empty means "the connection reports itself open".
  void SetTestStatement(std::string Sql) { FTestStatement = std::move(Sql); }
  //! Where EnsureConnected shows a reopen error (a message box in the GUI; the log otherwise).
  void SetMessageSink(std::function<void(const std::string&)> Sink) { FMessageSink = std::move(Sink); }

private:
  //! Connection's database name, or its server text when the database name is empty.
  std::string ConnectionName() const;

  std::string FDBTypeKey;
  std::unique_ptr<TConnection> FConnection;
  std::unique_ptr<TDBLogonOption> FLogonOption;
  std::unique_ptr<TSSHConnection> FTunnel;
  std::unique_ptr<ILogonDialog> FLogonForm;
  std::string FTestStatement;
  std::function<void(const std::string&)> FMessageSink;
};

//! The main window's handle on the destination logon. The logon belongs to the database object
//! factory; the facade only refers to it.
class TDBFacade : public TObject {
public:
  //! Hands in the factory's logon object (not owned). The factory makes it on demand, so the
  //! facade asks through a function.
  void SetFactory(std::function<TDBLogon*()> LogonOfFactory) { FLogonOfFactory = std::move(LogonOfFactory); }
  //! Logoff, then LogonWithDialog.
  bool Logon();
  //! True when the connection is closed afterwards.
  bool Logoff();
  bool IsConnected() const;

private:
  TDBLogon* DBLogon() const;
  std::function<TDBLogon*()> FLogonOfFactory;
};
