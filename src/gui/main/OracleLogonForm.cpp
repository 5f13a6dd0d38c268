/*
 * Builds and runs the Oracle logon dialog. Values pass through a TOracleLogonFields record:
 * Fields() reads the controls into it, ShowFields() writes one back, and TOracleLogonFormLogic
 * converts it to and from the Oracle logon option, validates it and builds the failure text.
 * InitControls() fills the alias and recent-logon lists and loads the chosen saved logon. Picking
 * a recent entry reloads the fields from it. The protocol buttons show or hide the server, port,
 * database and alias rows, and the fixed-size layout resizes to match. TOracleLogonDialog makes a
 * fresh form for each ShowModal(), and its destructor settles the shared connection work.
 */
#include "gui/main/OracleLogonForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/main/ConnectionWork.h"
#include "logon/DBLogonOption.h"
#include "logon/OracleClient.h"

namespace {

// Upper bound for the validators on both the database port edit and the SSH port edit.
constexpr int MAX_PORT = 65535;
//! Height kept free below the scrolling part on a low screen: the button row, the margins and the
//! window's title bar.
constexpr int BUTTONS_AND_FRAME_HEIGHT = 110;

//! Shows its content whole where the screen has room for it, and scrolls it where the screen is too
//! low (a large scale on a laptop), so that the buttons below always stay on the screen.
class TFittingScrollArea : public QScrollArea {
public:
  using QScrollArea::QScrollArea;
  // Example: content 900 high with no frame on a screen with 800 free gives Room 690. The height
  // becomes 690 and the width grows by the scroll bar's width so the bar does not cover the
  // fields. A negative Room is clamped to 0.
  QSize sizeHint() const override {
    QSize Size = widget() ? widget()->sizeHint() : QSize();
    Size += QSize(2 * frameWidth(), 2 * frameWidth());
    if (const QScreen* Screen = screen()) {
      const int Room = Screen->availableGeometry().height() - BUTTONS_AND_FRAME_HEIGHT;
      if (Size.height() > Room) {
        Size.setHeight(std::max(Room, 0));
        // The horizontal bar is always off, so the content must fit beside the vertical bar
        // without scrolling sideways.
        Size.rwidth() += verticalScrollBar()->sizeHint().width();
      }
    }
    return Size;
  }
  // Kept equal to sizeHint, so the area is never laid out smaller than the fitted height it
  // computes.
  QSize minimumSizeHint() const override { return sizeHint(); }
};


// Sets the Latin-1 object name and returns the same pointer, so a widget is created, named and
// stored in one expression.
template <class T>
T* Named(T* W, const char* Name) {
  W->setObjectName(QString::fromLatin1(Name));
  return W;
}

QLabel* NamedLabel(const char* Name, const QString& Caption, QWidget* Parent) {
  return Named(new QLabel(Caption, Parent), Name);
}

}  // namespace

TOracleLogonForm::TOracleLogonForm(QWidget* Parent) : TDBLogonForm(Parent) {
  setObjectName("OracleLogonForm");
  setWindowTitle(tr("Logon"));
  // Creates the dialog's top layout, which the size constraint on the next line needs.
  BuildControls();
  // A fixed border that follows the rows the protocol shows.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TOracleLogonForm::BuildControls() {
  auto* Form = new QFormLayout;
  Form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  FcbbRecentDatabases = Named(new QComboBox(this), "cbbRecentDatabases");
  // Widens the combo to fit about 28 characters even while its list is empty.
  FcbbRecentDatabases->setMinimumContentsLength(28);
  Form->addRow(NamedLabel("Label1", tr("Recent Databases"), this), FcbbRecentDatabases);

  auto* rgProtocol = Named(new QGroupBox(this), "rgProtocol");
  rgProtocol->setToolTip(tr("\"OCI Connect\" needs the Oracle client on this machine; \"TCP/IP Connect\" does not."));
  auto* ProtocolRow = new QHBoxLayout(rgProtocol);
  ProtocolRow->setContentsMargins(6, 2, 6, 2);
  // The protocol constants serve as captions, but Fields() and ShowFields() work from the checked
  // state, not the text.
  FrbOCI = Named(new QRadioButton(TOracleDBLogonOption::OCI_CONNECT, rgProtocol), "rbOCIConnect");
  FrbTCPIP = Named(new QRadioButton(TOracleDBLogonOption::TCPIP_CONNECT, rgProtocol), "rbTCPIPConnect");
  // OCI is the default. The ProtocolChanged() call at the end of BuildControls applies its rows.
  FrbOCI->setChecked(true);
  ProtocolRow->addWidget(FrbOCI);
  ProtocolRow->addWidget(FrbTCPIP);
  Form->addRow(NamedLabel("Label2", tr("Connect Protocol"), this), rgProtocol);
  // The two buttons share a parent and are mutually exclusive, so the TCP/IP button toggles on
  // every protocol change. One connection therefore covers both directions.
  connect(FrbTCPIP, &QRadioButton::toggled, this, [this] { ProtocolChanged(); });

  // Kept as members so ProtocolChanged() can hide these labels together with their edits.
  Flbl3 = NamedLabel("lbl3", "Server", this);
  FedtServer = Named(new QLineEdit(TOracleLogonFields::DEFAULT_SERVER, this), "edtServer");
  FedtServer->setToolTip(tr("Server hostname or IP"));
  Form->addRow(Flbl3, FedtServer);
  Flbl5 = NamedLabel("lbl5", "Port", this);
  FedtPort = Named(new QLineEdit(TOracleLogonFields::DEFAULT_PORT, this), "edtPort");
  // The validator is parented to the edit, which owns it. Text outside 0 to MAX_PORT cannot be
  // typed.
  FedtPort->setValidator(new QIntValidator(0, MAX_PORT, FedtPort));
  Form->addRow(Flbl5, FedtPort);

  // One form row holds both the SID edit and the alias combo. Only one of them is visible for each
  // protocol.
  auto* DatabaseCell = new QWidget(this);
  auto* DatabaseRow = new QHBoxLayout(DatabaseCell);
  DatabaseRow->setContentsMargins(0, 0, 0, 0);
  FedtDatabase = Named(new QLineEdit(DatabaseCell), "edtDatabase");
  FedtDatabase->setToolTip(tr("SID"));
  FcbbAliases = Named(new QComboBox(DatabaseCell), "cbbAliases");
  // Editable so that an alias missing from the list can still be typed.
  FcbbAliases->setEditable(true);
  // NoInsert keeps typed text out of the item list that FillAliases() rebuilds.
  FcbbAliases->setInsertPolicy(QComboBox::NoInsert);
  DatabaseRow->addWidget(FedtDatabase);
  DatabaseRow->addWidget(FcbbAliases);
  Form->addRow(NamedLabel("lbl4", "Database", this), DatabaseCell);

  FedtUsername = Named(new QLineEdit(this), "edtUsername");
  Form->addRow(NamedLabel("lbl1", "Username", this), FedtUsername);
  FedtPassword = Named(new QLineEdit(this), "edtPassword");
  FedtPassword->setEchoMode(QLineEdit::Password);
  Form->addRow(NamedLabel("lbl2", "Password", this), FedtPassword);
  FchkSavePassword = Named(new QCheckBox(tr("Save Password"), this), "chkSavePassword");
  // The empty label puts the check box in the field column, under the other fields.
  Form->addRow(QString(), FchkSavePassword);
  FcbbConnectAs = Named(new QComboBox(this), "cbbConnectAs");
  // The Connect-as choices come from the logic class. ShowFields() falls back to the first one.
  const TStringList Modes = TOracleLogonFormLogic::ConnectAsItems();
  for (int I = 0; I < Modes.Count(); ++I) FcbbConnectAs->addItem(Q(Modes.Strings(I)));
  Form->addRow(NamedLabel("lbl6", "Connect as", this), FcbbConnectAs);
  FchkUseUnicode = Named(new QCheckBox(tr("Use Unicode"), this), "chkUseUnicode");
  FchkUseUnicode->setChecked(true);
  Form->addRow(QString(), FchkUseUnicode);

  FgrpSSH = Named(new QGroupBox(tr("SSH tunnel"), this), "grpSSH");
  // A checked group box enables its children. Unchecked, they are disabled and Fields() reports
  // UseSSH as false.
  FgrpSSH->setCheckable(true);
  FgrpSSH->setChecked(false);
  auto* SSHForm = new QFormLayout(FgrpSSH);
  FedtSSHHost = Named(new QLineEdit(FgrpSSH), "edtSSHHost");
  SSHForm->addRow(tr("SSH Host"), FedtSSHHost);
  FedtSSHPort = Named(new QLineEdit(TOracleLogonFields::DEFAULT_SSH_PORT, FgrpSSH), "edtSSHPort");
  FedtSSHPort->setValidator(new QIntValidator(0, MAX_PORT, FedtSSHPort));
  SSHForm->addRow(tr("SSH Port"), FedtSSHPort);
  FedtSSHUser = Named(new QLineEdit(FgrpSSH), "edtSSHUser");
  SSHForm->addRow(tr("SSH Username"), FedtSSHUser);
  FedtSSHPassword = Named(new QLineEdit(FgrpSSH), "edtSSHPassword");
  FedtSSHPassword->setEchoMode(QLineEdit::Password);
  FedtSSHPassword->setToolTip(tr("The SSH password, or the pass phrase of the key file"));
  SSHForm->addRow(tr("SSH Password"), FedtSSHPassword);
  auto* KeyCell = new QWidget(FgrpSSH);
  auto* KeyRow = new QHBoxLayout(KeyCell);
  KeyRow->setContentsMargins(0, 0, 0, 0);
  FedtSSHKeyFile = Named(new QLineEdit(KeyCell), "edtSSHKeyFile");
  FedtSSHKeyFile->setToolTip(tr("Private key file; empty to log on with the password"));
  auto* btnKeyFile = Named(new QToolButton(KeyCell), "btnSSHKeyFile");
  btnKeyFile->setText(tr("..."));
  KeyRow->addWidget(FedtSSHKeyFile);
  KeyRow->addWidget(btnKeyFile);
  SSHForm->addRow(tr("Key File"), KeyCell);
  connect(btnKeyFile, &QToolButton::clicked, this, &TOracleLogonForm::BrowseKeyFile);

  auto* Buttons = new QHBoxLayout;
  auto* btnHelp = Named(new QPushButton(tr("Help"), this), "btnHelp");
  // Not auto-default, so Enter keeps going to Connect, which is the default button.
  btnHelp->setAutoDefault(false);
  auto* lblConnect = Named(new QLabel(tr("Not Connected"), this), "lblConnect");
  auto* btnConnect = Named(new QPushButton(tr("Connect"), this), "btnConnect");
  btnConnect->setDefault(true);
  Buttons->addWidget(btnHelp);
  Buttons->addWidget(lblConnect, 1, Qt::AlignCenter);
  Buttons->addWidget(btnConnect);
  // Shown only while a connect runs: it gives the attempt up.
  auto* btnCancelConnect = Named(new QPushButton(tr("Cancel"), this), "btnCancelConnect");
  btnCancelConnect->setAutoDefault(false);
  btnCancelConnect->setToolTip(tr("Stop connecting"));
  btnCancelConnect->hide();
  Buttons->addWidget(btnCancelConnect);

  // The form and the SSH group scroll together, while the button row stays outside the scroll area
  // and always visible.
  auto* Fields = new QWidget(this);
  auto* FieldsLayout = new QVBoxLayout(Fields);
  FieldsLayout->setContentsMargins(0, 0, 0, 0);
  FieldsLayout->addLayout(Form);
  FieldsLayout->addWidget(FgrpSSH);
  FScroll = Named(new TFittingScrollArea(this), "scrFields");
  FScroll->setFrameShape(QFrame::NoFrame);
  // Lets the content take the area's width; its height still comes from
  // TFittingScrollArea::sizeHint.
  FScroll->setWidgetResizable(true);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScroll->setWidget(Fields);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FScroll);
  Main->addLayout(Buttons);

  // activated fires only on a user's choice, not on setCurrentIndex, so InitControls() loads its
  // initial logon itself.
  connect(FcbbRecentDatabases, &QComboBox::activated, this, &TOracleLogonForm::RecentChosen);
  // Applies the rows for the default protocol and fills the alias list once.
  ProtocolChanged();
}

// Throws logic_error when the logon option is null or not an Oracle option. Every conversion
// between controls and options goes through here.
TOracleDBLogonOption& TOracleLogonForm::Option() const {
  auto* O = dynamic_cast<TOracleDBLogonOption*>(LogonOption());
  if (!O) throw std::logic_error("The Oracle logon form needs an Oracle logon option.");
  return *O;
}

void TOracleLogonForm::ProtocolChanged() {
  const bool TcpIp = FrbTCPIP->isChecked();
  Flbl3->setVisible(TcpIp);
  FedtServer->setVisible(TcpIp);
  Flbl5->setVisible(TcpIp);
  FedtPort->setVisible(TcpIp);
  FedtDatabase->setVisible(TcpIp);
  FcbbAliases->setVisible(!TcpIp);
  // The aliases are reread each time OCI is chosen.
  if (!TcpIp) FillAliases();
  if (FScroll) {
    // The rows just hidden or shown count at once, so the fixed border follows them.
    FScroll->widget()->adjustSize();
    FScroll->updateGeometry();
    // Recomputes the fixed size now rather than on a later layout pass.
    if (layout()) layout()->activate();
  }
}

void TOracleLogonForm::FillAliases() {
  // The typed text is saved first, because clear() would lose it.
  const QString Typed = FcbbAliases->currentText();
  TStringList Aliases;
  GetOCIAliases(Aliases);
  // Blocks the combo's signals while its items are replaced.
  QSignalBlocker Block(FcbbAliases);
  FcbbAliases->clear();
  for (int I = 0; I < Aliases.Count(); ++I) FcbbAliases->addItem(Q(Aliases.Strings(I)));
  // Leaves no item selected, so the first alias is not picked automatically and the saved text is
  // restored instead.
  FcbbAliases->setCurrentIndex(-1);
  FcbbAliases->setEditText(Typed);
}

void TOracleLogonForm::InitControls() {
  // Filled before OptionsToControls() so that ShowFields() can match the saved alias in the list.
  FillAliases();
  TStringList Names;
  LogonOption()->ListSavedLogons(Names);
  FcbbRecentDatabases->clear();
  for (int I = 0; I < Names.Count(); ++I) FcbbRecentDatabases->addItem(Q(Names.Strings(I)));
  // With no saved logons, the fields keep their built-in defaults.
  if (Names.Count() == 0) return;
  const std::string Name = TOracleLogonFormLogic::InitialLogonName(*LogonOption(), Names);
  // findText gives -1 when the name is not listed, which leaves no entry selected.
  FcbbRecentDatabases->setCurrentIndex(FcbbRecentDatabases->findText(Q(Name), Qt::MatchExactly));
  LogonOption()->LoadFromRegistry(Name);
  OptionsToControls();
  FocusFirstMissing();
}

void TOracleLogonForm::FocusFirstMissing() {
  // A saved logon fills every field but the password it did not keep: typing starts there.
  for (QLineEdit* Edit : {FedtUsername, FedtPassword})
    if (Edit->text().isEmpty()) {
      Edit->setFocus();
      return;
    }
}

void TOracleLogonForm::RecentChosen(int Index) {
  // Ignores a cleared selection and a form that has no logon option yet.
  if (Index < 0 || !LogonOption()) return;
  LogonOption()->LoadFromRegistry(S(FcbbRecentDatabases->itemText(Index)));
  OptionsToControls();
}

void TOracleLogonForm::BrowseKeyFile() {
  // Starts from the current key file path. Cancelling returns empty text, which leaves the field
  // unchanged.
  const QString File = QFileDialog::getOpenFileName(this, tr("Key File"), FedtSSHKeyFile->text());
  if (!File.isEmpty()) FedtSSHKeyFile->setText(File);
}

TOracleLogonFields TOracleLogonForm::Fields() const {
  TOracleLogonFields F;
  F.Protocol = FrbTCPIP->isChecked() ? TOracleDBLogonOption::TCPIP_CONNECT : TOracleDBLogonOption::OCI_CONNECT;
  F.Server = S(FedtServer->text());
  F.Port = S(FedtPort->text());
  F.Database = S(FedtDatabase->text());
  // For an editable combo this is the edit text, so an alias typed by hand counts.
  F.Alias = S(FcbbAliases->currentText());
  F.Username = S(FedtUsername->text());
  F.Password = S(FedtPassword->text());
  F.SavePassword = FchkSavePassword->isChecked();
  F.ConnectAs = S(FcbbConnectAs->currentText());
  F.UseUnicode = FchkUseUnicode->isChecked();
  F.UseSSH = FgrpSSH->isChecked();
  F.SSHHost = S(FedtSSHHost->text());
  F.SSHPort = S(FedtSSHPort->text());
  F.SSHUser = S(FedtSSHUser->text());
  F.SSHPassword = S(FedtSSHPassword->text());
  F.SSHKeyFile = S(FedtSSHKeyFile->text());
  return F;
}

void TOracleLogonForm::ShowFields(const TOracleLogonFields& F) {
  FedtUsername->setText(Q(F.Username));
  (F.IsTcpIp() ? FrbTCPIP : FrbOCI)->setChecked(true);
  // Called explicitly because toggled does not fire when the protocol is already the one being
  // set.
  ProtocolChanged();
  FedtServer->setText(Q(F.Server));
  FedtPort->setText(Q(F.Port));
  FedtPassword->setText(Q(F.Password));
  FchkSavePassword->setChecked(F.SavePassword);
  if (F.IsTcpIp()) {
    FedtDatabase->setText(Q(F.Database));
  } else {
    // MatchFixedString compares case-insensitively. If there is no match, the index is -1 and the
    // edit text is emptied.
    const int I = FcbbAliases->findText(Q(F.Alias), Qt::MatchFixedString);
    FcbbAliases->setCurrentIndex(I);
    if (I < 0) FcbbAliases->setEditText(QString());
  }
  // An unknown saved mode falls back to the first Connect-as item.
  FcbbConnectAs->setCurrentIndex(std::max(0, FcbbConnectAs->findText(Q(F.ConnectAs), Qt::MatchFixedString)));
  FchkUseUnicode->setChecked(F.UseUnicode);
  FgrpSSH->setChecked(F.UseSSH);
  FedtSSHHost->setText(Q(F.SSHHost));
  FedtSSHPort->setText(Q(F.SSHPort));
  FedtSSHUser->setText(Q(F.SSHUser));
  FedtSSHPassword->setText(Q(F.SSHPassword));
  FedtSSHKeyFile->setText(Q(F.SSHKeyFile));
}

void TOracleLogonForm::OptionsToControls() { ShowFields(TOracleLogonFormLogic::OptionsToFields(Option())); }

void TOracleLogonForm::ControlsToOptions() { TOracleLogonFormLogic::FieldsToOptions(Fields(), Option()); }

// Maps the field named by a failed check to its control. lfNone gives null, so focus stays where
// it is.
QWidget* TOracleLogonForm::FieldWidget(TLogonField Field) const {
  switch (Field) {
    case TLogonField::lfUsername: return FedtUsername;
    case TLogonField::lfPassword: return FedtPassword;
    case TLogonField::lfServer: return FedtServer;
    case TLogonField::lfPort: return FedtPort;
    case TLogonField::lfDatabase: return FedtDatabase;
    case TLogonField::lfAlias: return FcbbAliases;
    case TLogonField::lfSSHHost: return FedtSSHHost;
    case TLogonField::lfSSHPort: return FedtSSHPort;
    case TLogonField::lfSSHUser: return FedtSSHUser;
    case TLogonField::lfNone: break;
  }
  return nullptr;
}

bool TOracleLogonForm::ValidateInput() {
  const TLogonCheck Check = TOracleLogonFormLogic::Validate(Fields());
  if (Check.Ok()) return true;
  // The message comes from the logic class's check. The offending field then gets the focus, and
  // the connect does not go ahead.
  TMessageService::Information(this, Q(Check.Message));
  if (QWidget* W = FieldWidget(Check.Field)) W->setFocus();
  return false;
}

std::string TOracleLogonForm::GetFailureHint() {
  // The hint depends only on the protocol currently chosen in the controls.
  return TOracleLogonFormLogic::FailureText("", Fields().Protocol);
}

// The form lives on the stack, so every call starts from fresh controls. The result is true only
// when the dialog is accepted.
bool TOracleLogonDialog::ShowModal() {
  TOracleLogonForm Form;
  Form.SetTunnel(FTunnel);
  Form.SetLogonOption(FOption);
  Form.SetFormUseMode(FMode);
  Form.SetConnection(FConnection);
  return Form.exec() == QDialog::Accepted;
}

void TOracleLogonDialog::Settle() { TConnectionWork::Instance().Settle(); }

// Every dialog settles the shared TConnectionWork instance as it is destroyed.
TOracleLogonDialog::~TOracleLogonDialog() { Settle(); }
