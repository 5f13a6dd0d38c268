#pragma once
// The database-independent part of the logon dialog: it opens the connection it is given (through
// the SSH tunnel when the logon asks for one), shows the status, remembers a successful logon and
// adapts itself to its use mode. A concrete form builds the controls and implements the virtual
// operations; the form's own content (values, checks, connect steps) lives in logon/LogonForm.h.
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include "logon/DBLogon.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class TConnection;
class TDBLogonOption;
class TSSHConnection;

class TDBLogonForm : public QDialog {
  Q_OBJECT
public:
  //! Status texts of lblConnect.
  static constexpr const char* STATUS_NOT_CONNECTED = "Not Connected.";
  static constexpr const char* STATUS_CONNECTING = "Connecting ...";
  static constexpr const char* STATUS_CONNECTED = "Connected.";
  static constexpr const char* STATUS_SUCCESSFUL = "Successful!";
  static constexpr const char* STATUS_FAILED = "Cannot Connect.";

  explicit TDBLogonForm(QWidget* Parent = nullptr);

  //! Stores the connection (not owned), then InitControls.
  void SetConnection(TConnection* Connection);
  void SetTunnel(TSSHConnection* Tunnel) { FTunnel = Tunnel; }
  void SetLogonOption(TDBLogonOption* Option) { FLogonOption = Option; }
  //! Looks up lblConnect, btnConnect, btnHelp and cbbRecentDatabases (a missing one raises
  //! "Can not find '<name>' in '<form>'"), wires the buttons and adapts the form to Mode.
  void SetFormUseMode(TFormUseMode Mode);
  TFormUseMode FormUseMode() const { return FUseMode; }

  //! The connect button's work: check, connect, report. Errors go to the application's handler.
  //! The connect itself runs off the window's thread on a connection of its own, which takes the
  //! place of the given one's session when it succeeds: meanwhile the status reads "Connecting ..."
  //! with the time spent, and btnCancelConnect (or Escape) gives the attempt up.
  void Connect();
  //! Gives up the connect in progress: the dialog is usable at once and says "Not Connected.";
  //! the attempt is asked to stop and what it still does is dropped (see TConnectionWork).
  void CancelConnect();
  bool Connecting() const { return FConnecting; }
  //! Opens the help page of the connection's provider.
  void ShowHelp();

  //! Escape and the window's close button give a connect in progress up instead of closing.
  void reject() override;

protected:
  // Virtual operations in their fixed order.
  virtual void InitControls() = 0;
  //! Opens the connection, through the tunnel when the options ask for one; answers the logon's name.
  //! Waits off the window's thread and answers "" when the user gave the connect up.
  virtual std::string OpenConnection();
  virtual bool ValidateInput() = 0;
  virtual void BeforeConnect() {}
  virtual std::string GetFailureHint() { return ""; }
  virtual void OptionsToControls() = 0;
  virtual void ControlsToOptions() = 0;

  TConnection* Connection() const { return FConnection; }
  TSSHConnection* Tunnel() const { return FTunnel; }
  TDBLogonOption* LogonOption() const { return FLogonOption; }
  //! The status label's text and colour (the palette's text colour when Color is invalid).
  void SetStatus(const QString& Text, const QColor& Color);

private:
  template <class T>
  T* Lookup(const char* Name);
  //! Shows the connect in progress (status with the time spent, Cancel, inputs disabled) or ends it.
  void SetConnecting(bool Connecting);
  void ShowConnectingTime();

  TConnection* FConnection = nullptr;
  TSSHConnection* FTunnel = nullptr;
  TDBLogonOption* FLogonOption = nullptr;
  TFormUseMode FUseMode = TFormUseMode::fumSingleLogon;
  QLabel* FlblConnect = nullptr;
  QPushButton* FbtnConnect = nullptr;
  QPushButton* FbtnHelp = nullptr;
  QComboBox* FcbbRecentDatabases = nullptr;
  QPushButton* FbtnCancelConnect = nullptr;
  QTimer* FConnectingTimer = nullptr;
  QList<QPointer<QWidget>> FWaitingInputs;  // disabled while a connect runs
  QElapsedTimer FConnectingSince;
  bool FWired = false;
  bool FConnecting = false;
  bool FGivenUp = false;
};
