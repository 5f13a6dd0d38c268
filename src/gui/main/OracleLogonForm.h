#pragma once
// The Oracle logon dialog: protocol, server, port, SID or net service name, user, password, connect
// mode, Unicode, the SSH tunnel of the logon, and the saved logons. TOracleLogonDialog is what the
// logon procedure holds: it makes the dialog each time it is shown, so nothing of Qt outlives the
// application object.
#include "gui/main/DBLogonForm.h"
#include "logon/LogonForm.h"

class QCheckBox;
class QGroupBox;
class QScrollArea;
class QLineEdit;
class QRadioButton;
class TOracleDBLogonOption;

class TOracleLogonForm : public TDBLogonForm {
  Q_OBJECT
public:
  explicit TOracleLogonForm(QWidget* Parent = nullptr);

  //! The control values as shown.
  TOracleLogonFields Fields() const;
  //! Shows Fields (the protocol switch included).
  void ShowFields(const TOracleLogonFields& Fields);

protected:
  void InitControls() override;
  bool ValidateInput() override;
  std::string GetFailureHint() override;
  void OptionsToControls() override;
  void ControlsToOptions() override;

private:
  void BuildControls();
  //! Shows the TCP/IP or the OCI controls; OCI refills the alias list.
  void ProtocolChanged();
  void FillAliases();
  void RecentChosen(int Index);
  //! Focuses the user name, or else the password, when it is empty (the dialog opens on a saved
  //! logon).
  void FocusFirstMissing();
  void BrowseKeyFile();
  QWidget* FieldWidget(TLogonField Field) const;
  TOracleDBLogonOption& Option() const;

  QRadioButton* FrbOCI = nullptr;
  QRadioButton* FrbTCPIP = nullptr;
  QWidget* Flbl3 = nullptr;
  QLineEdit* FedtServer = nullptr;
  QWidget* Flbl5 = nullptr;
  QLineEdit* FedtPort = nullptr;
  QLineEdit* FedtDatabase = nullptr;
  QComboBox* FcbbAliases = nullptr;
  QLineEdit* FedtUsername = nullptr;
  QLineEdit* FedtPassword = nullptr;
  QCheckBox* FchkSavePassword = nullptr;
  QComboBox* FcbbConnectAs = nullptr;
  QCheckBox* FchkUseUnicode = nullptr;
  QGroupBox* FgrpSSH = nullptr;
  QScrollArea* FScroll = nullptr;  // the fields above the buttons, scrolled on a low screen
  QLineEdit* FedtSSHHost = nullptr;
  QLineEdit* FedtSSHPort = nullptr;
  QLineEdit* FedtSSHUser = nullptr;
  QLineEdit* FedtSSHPassword = nullptr;
  QLineEdit* FedtSSHKeyFile = nullptr;
  QComboBox* FcbbRecentDatabases = nullptr;
};

//! The logon procedure's dialog: a fresh TOracleLogonForm for every ShowModal.
class TOracleLogonDialog : public ILogonDialog {
public:
  void SetTunnel(TSSHConnection* Tunnel) override { FTunnel = Tunnel; }
  void SetLogonOption(TDBLogonOption* Option) override { FOption = Option; }
  void SetConnection(TConnection* Connection) override { FConnection = Connection; }
  void SetUseMode(TFormUseMode Mode) override { FMode = Mode; }
  bool ShowModal() override;
  void Settle() override;
  //! Waits for a given-up connect, which may still use the tunnel that goes away after this.
  ~TOracleLogonDialog() override;

private:
  TSSHConnection* FTunnel = nullptr;
  TDBLogonOption* FOption = nullptr;
  TConnection* FConnection = nullptr;
  TFormUseMode FMode = TFormUseMode::fumSingleLogon;
};
