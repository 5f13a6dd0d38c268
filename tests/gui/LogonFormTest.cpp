// The logon dialog driven offscreen: its use modes, the protocol switch, the input checks with the
// control they point at, and real logons (good and bad) against the stand-in server.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "db/Connection.h"
#include "db/oracle/OracleProvider.h"
#include "gui/main/ConnectionWork.h"
#include "gui/main/OracleLogonForm.h"
#include "gui/GuiTestSupport.h"
#include "logon/DBLogonOption.h"
#include "logon/SSHConnection.h"
#include "support/SilentListener.h"
#include "text/Exception.h"

using GuiTest::TMessageRecorder;

namespace {

// The parts the logon procedure hands the dialog.
struct TLogonParts {
  TConnection Connection;
  TOracleDBLogonOption Option;
  TSSHConnection Tunnel;
  // Each instance names the provider while it is built, so the connection already carries that
  // name before NewForm hands its address to any form.
  TLogonParts() { Connection.SetProviderName("Oracle"); }
};

// The form is given the addresses of P's members, so P must outlive the returned form. Every test
// declares P before F, and C++ destroys locals in reverse order, so F always goes first.
// SetConnection is called last, after the tunnel, option and mode are set.
std::unique_ptr<TOracleLogonForm> NewForm(TLogonParts& P, TFormUseMode Mode = TFormUseMode::fumSingleLogon) {
  auto F = std::make_unique<TOracleLogonForm>();
  F->SetTunnel(&P.Tunnel);
  F->SetLogonOption(&P.Option);
  F->SetFormUseMode(Mode);
  F->SetConnection(&P.Connection);
  return F;
}

// findChild searches all descendants by object name. A missing control stops the whole run with
// qFatal and names the control, so a renamed widget fails plainly instead of through a null
// pointer.
template <class T>
T* Child(QWidget* Form, const char* Name) {
  T* W = Form->findChild<T*>(Name);
  if (!W) qFatal("no control %s", Name);
  return W;
}

// Fills the TCP/IP controls with the stand-in logon ("host:port:SID") and Password.
void FillStandin(QWidget* Form, const std::string& Password) {
  // STANDIN_DATABASE is split on ':' into server, port and SID. QStringList::value gives an empty
  // string for an index that is not there, so "h:1521" fills server "h", port "1521" and an empty
  // database, with no out-of-range access.
  const QStringList Parts = QString::fromStdString(GuiTest::Env("STANDIN_DATABASE")).split(':');
  // The TCP/IP protocol is clicked first so that the server, port and database controls are the
  // ones in use. click() also emits the button's signals, unlike setChecked.
  Child<QRadioButton>(Form, "rbTCPIPConnect")->click();
  Child<QLineEdit>(Form, "edtServer")->setText(Parts.value(0));
  Child<QLineEdit>(Form, "edtPort")->setText(Parts.value(1));
  Child<QLineEdit>(Form, "edtDatabase")->setText(Parts.value(2));
  Child<QLineEdit>(Form, "edtUsername")->setText(QString::fromStdString(GuiTest::Env("STANDIN_USERNAME")));
  Child<QLineEdit>(Form, "edtPassword")->setText(QString::fromStdString(Password));
}

//! Longest wait a cancelled logon may take to give the dialog back (the connect's own limit is 10 s).
constexpr int CANCEL_PROMPTLY_MS = 2000;

// A form without the status label.
class TIncompleteForm : public TDBLogonForm {
public:
  // This form has btnConnect but no lblConnect, so missingControlIsNamed can reach the base
  // class's control lookup and see it fail. Every override does nothing, so nothing else in the
  // form takes part.
  TIncompleteForm() {
    // This object name shows up in the expected error text of missingControlIsNamed.
    setObjectName("IncompleteForm");
    (new QPushButton(this))->setObjectName("btnConnect");
  }

protected:
  void InitControls() override {}
  bool ValidateInput() override { return true; }
  void OptionsToControls() override {}
  void ControlsToOptions() override {}
};

}  // namespace

// wrongPasswordKeepsTheDialogOpen expects no saved logons, and realLogonIsRememberedAndPreselected
// expects exactly one recent entry. Both rely on each case starting with the fresh THomeFolder
// that init builds and cleanup drops.
class LogonFormTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;

private slots:
  // initTestCase runs once, before the first case, so the provider is registered for the whole
  // run.
  void initTestCase() { RegisterOracleProvider(); }
  // init runs before every test function, and before each data row of a data-driven one.
  void init() { FHome = std::make_unique<GuiTest::THomeFolder>(); }
  void cleanup() { FHome.reset(); }

  void startsWithOciAndDefaults() {
    TLogonParts P;
    auto F = NewForm(P);
    F->show();
    QCOMPARE(F->windowTitle(), QString("Logon - Tavrolin"));
    QVERIFY(Child<QRadioButton>(F.get(), "rbOCIConnect")->isChecked());
    QVERIFY(Child<QComboBox>(F.get(), "cbbAliases")->isVisible());
    // The control's name is the failure message, so a report says which TCP/IP control was visible
    // on an OCI start.
    for (const char* Name : {"lbl3", "edtServer", "lbl5", "edtPort", "edtDatabase"})
      QVERIFY2(!Child<QWidget>(F.get(), Name)->isVisible(), Name);
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Not Connected."));
    QCOMPARE(Child<QPushButton>(F.get(), "btnConnect")->text(), QString("Connect"));
    QVERIFY(Child<QCheckBox>(F.get(), "chkUseUnicode")->isChecked());
    QVERIFY(!Child<QCheckBox>(F.get(), "chkSavePassword")->isChecked());
    QCOMPARE(Child<QComboBox>(F.get(), "cbbConnectAs")->currentText(), QString("Normal"));
    QCOMPARE(Child<QLineEdit>(F.get(), "edtPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(!Child<QGroupBox>(F.get(), "grpSSH")->isChecked());

    // A new logon switched to TCP/IP offers the local server and Oracle's port.
    Child<QRadioButton>(F.get(), "rbTCPIPConnect")->click();
    // Clicking TCP/IP swaps which controls are visible: the server field appears and the alias
    // combo hides.
    QVERIFY(Child<QLineEdit>(F.get(), "edtServer")->isVisible());
    QVERIFY(!Child<QComboBox>(F.get(), "cbbAliases")->isVisible());
    QCOMPARE(Child<QLineEdit>(F.get(), "edtServer")->text(), QString("127.0.0.1"));
    QCOMPARE(Child<QLineEdit>(F.get(), "edtPort")->text(), QString("1521"));
  }

  // There is one row per use mode. Config mode expects the button to read "Test Connection" and
  // the status to be empty. Switch mode hides the connect button, the help button and the status
  // label together, so one column covers all three.
  void useModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("connectVisible");
    QTest::newRow("config") << int(TFormUseMode::fumConfig) << "Test Connection" << "" << true;
    QTest::newRow("single") << int(TFormUseMode::fumSingleLogon) << "Connect" << "Not Connected." << true;
    QTest::newRow("multi") << int(TFormUseMode::fumMultiLogon) << "Connect" << "Not Connected." << true;
    QTest::newRow("switch") << int(TFormUseMode::fumSwitchLogon) << "Connect" << "Not Connected." << false;
  }
  // The mode goes through the data table as an int and is cast back to TFormUseMode when the form
  // is made.
  void useModes() {
    QFETCH(int, mode);
    QFETCH(QString, button);
    QFETCH(QString, status);
    QFETCH(bool, connectVisible);
    TLogonParts P;
    auto F = NewForm(P, static_cast<TFormUseMode>(mode));
    F->show();
    QCOMPARE(Child<QPushButton>(F.get(), "btnConnect")->text(), button);
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), status);
    QCOMPARE(Child<QPushButton>(F.get(), "btnConnect")->isVisible(), connectVisible);
    QCOMPARE(Child<QPushButton>(F.get(), "btnHelp")->isVisible(), connectVisible);
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->isVisible(), connectVisible);
  }

  // The test expects SetFormUseMode itself to throw. QFAIL is reached only if that call returns
  // normally.
  void missingControlIsNamed() {
    TIncompleteForm F;
    try {
      F.SetFormUseMode(TFormUseMode::fumSingleLogon);
      QFAIL("no error for a missing control");
    } catch (const Exception& E) {
      // The whole what() text is compared, so it must name both the control and the form's object
      // name.
      QCOMPARE(QString(E.what()), QString("Can not find 'lblConnect' in 'IncompleteForm'"));
    }
  }

  // Each row breaks one input, and the message and focus columns name the check expected to fire.
  // The rows show that username and database are trimmed before they are checked, and that server
  // and port are checked only for TCP/IP.
  void inputChecks_data() {
    QTest::addColumn<bool>("tcpip");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // The server and port are blank here, but this row uses OCI, so only the empty username may be
    // reported.
    QTest::newRow("no user") << false << "" << "pw" << "" << "" << "orcl" << "Please input Username" << "edtUsername";
    // Two spaces count as no username.
    QTest::newRow("blank user") << true << "  " << "pw" << "h" << "1521" << "X" << "Please input Username"
                                << "edtUsername";
    QTest::newRow("no password") << false << "scott" << "" << "" << "" << "orcl" << "Please input Password"
                                 << "edtPassword";
    QTest::newRow("no server") << true << "scott" << "pw" << "" << "1521" << "X" << "Please input Server IP"
                               << "edtServer";
    QTest::newRow("no port") << true << "scott" << "pw" << "h" << "" << "X" << "Please input Port" << "edtPort";
    // 70000 is above 65535, so the range check fires even though the text is all digits.
    QTest::newRow("port out of range") << true << "scott" << "pw" << "h" << "70000" << "X"
                                       << "Port must be a number from 1 to 65535" << "edtPort";
    // A database of one space is treated as empty.
    QTest::newRow("no SID") << true << "scott" << "pw" << "h" << "1521" << " " << "Please input Database"
                            << "edtDatabase";
    QTest::newRow("no alias") << false << "scott" << "pw" << "" << "" << "" << "Please select or input Database"
                              << "cbbAliases";
  }
  // After the click there must be exactly one message, focus must sit on the control the message
  // refers to, the status must still read "Not Connected." and the connection must not be open.
  void inputChecks() {
    QFETCH(bool, tcpip);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, database);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TMessageRecorder Messages;
    TLogonParts P;
    auto F = NewForm(P);
    F->show();
    // The protocol is chosen before the fields are filled, so the row's values go into the
    // controls the chosen protocol uses.
    Child<QRadioButton>(F.get(), tcpip ? "rbTCPIPConnect" : "rbOCIConnect")->click();
    Child<QLineEdit>(F.get(), "edtUsername")->setText(user);
    Child<QLineEdit>(F.get(), "edtPassword")->setText(password);
    Child<QLineEdit>(F.get(), "edtServer")->setText(server);
    // The validator keeps only digits; set the text as a paste of digits would.
    Child<QLineEdit>(F.get(), "edtPort")->setText(port);
    // TCP/IP takes the database from edtDatabase, and OCI takes it from the editable alias combo.
    if (tcpip)
      Child<QLineEdit>(F.get(), "edtDatabase")->setText(database);
    else
      Child<QComboBox>(F.get(), "cbbAliases")->setEditText(database);
    // mouseClick sends real press and release events to the button instead of calling click().
    QTest::mouseClick(Child<QPushButton>(F.get(), "btnConnect"), Qt::LeftButton);
    QCOMPARE(Messages.Requests.size(), 1);
    QCOMPARE(Messages.LastText(), message);
    // The dialog's focusWidget is checked for null first, because the next line dereferences it.
    QVERIFY(F->focusWidget());
    QCOMPARE(F->focusWidget()->objectName(), focus);
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Not Connected."));
    QVERIFY(!P.Connection.Connected());
  }

  // An OCI logon to an alias that does not exist must fail with a single message that carries the
  // hint to use TCP/IP. The dialog must not be accepted, and no override cursor may be left set.
  void ociFailureSuggestsTcpIp() {
    TMessageRecorder Messages;
    TLogonParts P;
    auto F = NewForm(P);
    F->show();
    Child<QLineEdit>(F.get(), "edtUsername")->setText("scott");
    Child<QLineEdit>(F.get(), "edtPassword")->setText("tiger");
    Child<QComboBox>(F.get(), "cbbAliases")->setEditText("NOSUCHALIAS");
    QTest::mouseClick(Child<QPushButton>(F.get(), "btnConnect"), Qt::LeftButton);
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Cannot Connect."));
    QCOMPARE(Messages.Requests.size(), 1);
    // The hint, then where the failure came from, as every error box says it.
    QVERIFY2(Messages.LastText().contains(
                 "Can not connect with protocol \"OCI Connect\", please try with protocol \"TCP/IP Connect\"."),
             qPrintable(Messages.LastText()));
    // The message must end with where the error came from.
    QVERIFY2(Messages.LastText().endsWith("(in TDBLogonForm.Connect)"), qPrintable(Messages.LastText()));
    // The typed alias went into the option although it is not in the alias list.
    QCOMPARE(QString::fromStdString(P.Option.Database), QString("NOSUCHALIAS"));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(F->result() != QDialog::Accepted);
  }

  // The SSH controls are copied into the option through Fields and FieldsToOptions, without
  // clicking Connect. The option is then saved and read back into a fresh option under the same
  // key, to check the round trip.
  void sshGroupWritesTheSavedKeys() {
    TLogonParts P;
    auto F = NewForm(P);
    F->show();
    Child<QGroupBox>(F.get(), "grpSSH")->setChecked(true);
    Child<QLineEdit>(F.get(), "edtSSHHost")->setText(" gate.example.org ");
    Child<QLineEdit>(F.get(), "edtSSHPort")->setText("2222");
    Child<QLineEdit>(F.get(), "edtSSHUser")->setText("tunnel");
    Child<QLineEdit>(F.get(), "edtSSHKeyFile")->setText("/keys/id_ed25519");
    // Fields() is a snapshot of the controls. The username is set only on that copy, not in
    // edtUsername.
    TOracleLogonFields Fields = F->Fields();
    Fields.Username = "scott";
    TOracleLogonFormLogic::FieldsToOptions(Fields, P.Option);
    P.Option.SaveToRegistry("scott@gate");
    TOracleDBLogonOption Read;
    Read.LoadFromRegistry("scott@gate");
    QVERIFY(Read.UseSSH);
    // The spaces typed around the host are gone after the round trip. The port text "2222" comes
    // back as the integer 2222.
    QCOMPARE(QString::fromStdString(Read.SSHOption->SSHHost), QString("gate.example.org"));
    QCOMPARE(Read.SSHOption->SSHPort, 2222);
    QCOMPARE(QString::fromStdString(Read.SSHOption->SSHUserName), QString("tunnel"));
    QCOMPARE(QString::fromStdString(Read.SSHOption->SSHKeyFile), QString("/keys/id_ed25519"));

    // An SSH group without a host is refused before any connection attempt.
    TMessageRecorder Messages;
    // The group stays checked from above and the other inputs are valid, so the SSH host check is
    // the only one that can fire.
    Child<QLineEdit>(F.get(), "edtSSHHost")->clear();
    Child<QLineEdit>(F.get(), "edtUsername")->setText("scott");
    Child<QLineEdit>(F.get(), "edtPassword")->setText("tiger");
    Child<QComboBox>(F.get(), "cbbAliases")->setEditText("ORCL");
    QTest::mouseClick(Child<QPushButton>(F.get(), "btnConnect"), Qt::LeftButton);
    QCOMPARE(Messages.LastText(), QString("Please input SSH Host"));
    QCOMPARE(F->focusWidget()->objectName(), QString("edtSSHHost"));
  }

  // The next start on a saved logon without its password: typing goes into the password.
  void aSavedLogonStartsInThePassword() {
    {
      // The logon is saved inside a scope, so its parts are destroyed before the new form is
      // built. The form then sees only what was saved. No password was set, so none is stored.
      TLogonParts P;
      P.Option.Protocol = TOracleDBLogonOption::TCPIP_CONNECT;
      P.Option.Server = "db.example.org";
      P.Option.Port = "1521";
      P.Option.Database = "ORCL";
      P.Option.Username = "scott";
      P.Option.SaveToRegistry("scott@db.example.org");
    }
    TLogonParts P;
    auto F = NewForm(P);
    F->show();
    F->activateWindow();
    // QApplication::focusWidget only reports a widget in the active window, so the test waits for
    // activation. qWaitForWindowActive returns false on timeout.
    QVERIFY(QTest::qWaitForWindowActive(F.get()));
    QCOMPARE(Child<QLineEdit>(F.get(), "edtUsername")->text(), QString("scott"));
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("edtPassword"));
    // The keys go to whichever widget has focus, so the password field receiving "tiger" proves
    // where focus was.
    QTest::keyClicks(QApplication::focusWidget(), "tiger");
    QCOMPARE(Child<QLineEdit>(F.get(), "edtPassword")->text(), QString("tiger"));
  }

  void realLogonIsRememberedAndPreselected() {
    GUI_STANDIN_REQUIRED();
    TMessageRecorder Messages;
    {
      TLogonParts P;
      auto F = NewForm(P);
      F->show();
      FillStandin(F.get(), GuiTest::Env("STANDIN_PASSWORD"));
      Child<QCheckBox>(F.get(), "chkSavePassword")->setChecked(true);
      Child<QComboBox>(F.get(), "cbbConnectAs")->setCurrentIndex(0);
      // The checks right after this click show that mouseClick returns only once the attempt is
      // over.
      QTest::mouseClick(Child<QPushButton>(F.get(), "btnConnect"), Qt::LeftButton);
      // If any message box was requested, its text becomes the failure report.
      QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
      QVERIFY(P.Connection.Connected());
      QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Connected."));
      QCOMPARE(F->result(), int(QDialog::Accepted));
      QVERIFY(!QApplication::overrideCursor());
    }
    // The next dialog preselects the logon and shows every control of it, the password included.
    TLogonParts P2;
    auto F2 = NewForm(P2);
    F2->show();
    auto* Recent = Child<QComboBox>(F2.get(), "cbbRecentDatabases");
    // The only recent entry is the logon saved by the block above, because the home folder was
    // fresh at the start of this case.
    QCOMPARE(Recent->count(), 1);
    QVERIFY(Recent->currentText().startsWith(QString::fromStdString(GuiTest::Env("STANDIN_USERNAME")) + "@"));
    QVERIFY(Child<QRadioButton>(F2.get(), "rbTCPIPConnect")->isChecked());
    QVERIFY(Child<QLineEdit>(F2.get(), "edtDatabase")->isVisible());
    // The password comes back because chkSavePassword was checked on the first logon.
    QCOMPARE(Child<QLineEdit>(F2.get(), "edtPassword")->text(), QString::fromStdString(GuiTest::Env("STANDIN_PASSWORD")));
    QVERIFY(Child<QCheckBox>(F2.get(), "chkSavePassword")->isChecked());
    // This second logon uses only the preselected values, with nothing typed.
    QTest::mouseClick(Child<QPushButton>(F2.get(), "btnConnect"), Qt::LeftButton);
    QVERIFY(P2.Connection.Connected());
  }

  // A server that takes the TCP connection and never answers: the dialog keeps answering while it
  // waits, says "Connecting ..." with the time spent, and Cancel gives the attempt up at once; the
  // dialog is then usable (no stale "Cannot Connect.") and the next logon works.
  void aSilentServerCanBeCancelled() {
    GUI_STANDIN_REQUIRED();
    TSilentListener Silent;
    TMessageRecorder Messages;
    TLogonParts P;
    auto F = NewForm(P);
    F->show();
    FillStandin(F.get(), GuiTest::Env("STANDIN_PASSWORD"));
    // The server and port are replaced with the local listener's, while the username, password and
    // database keep the values FillStandin set.
    Child<QLineEdit>(F.get(), "edtServer")->setText("127.0.0.1");
    Child<QLineEdit>(F.get(), "edtPort")->setText(QString::number(Silent.Port()));
    auto* Connect = Child<QPushButton>(F.get(), "btnConnect");
    auto* Cancel = Child<QPushButton>(F.get(), "btnCancelConnect");
    // Cancel is hidden before any attempt.
    QVERIFY(Cancel->isHidden());
    QStringList Seen;
    bool ConnectEnabled = true;
    bool CancelShown = false;
    bool InputEnabled = true;
    QElapsedTimer SinceCancel;
    // Looks at the dialog while the attempt runs, then cancels it.
    QTimer Watch;
    Watch.setInterval(100);
    // The timer fires while mouseClick(Connect) has not yet returned, so the connect must keep the
    // event loop running. Every 100 ms it samples the status, and once the status shows a full
    // second it records the controls' state and clicks Cancel.
    QObject::connect(&Watch, &QTimer::timeout, [&] {
      const QString Status = Child<QLabel>(F.get(), "lblConnect")->text();
      // A status is stored only when it differs from the previous one, so Seen lists the sequence
      // of statuses.
      if (Seen.isEmpty() || Seen.last() != Status) Seen << Status;
      // Waiting until one second has been shown makes sure the controls are read in the middle of
      // an attempt.
      if (!Status.startsWith("Connecting ... 00:00:01")) return;
      ConnectEnabled = Connect->isEnabled();
      CancelShown = Cancel->isVisible();
      InputEnabled = Child<QLineEdit>(F.get(), "edtUsername")->isEnabled();
      // The timer is stopped before the click, so the handler cannot run a second time.
      Watch.stop();
      SinceCancel.start();
      QTest::mouseClick(Cancel, Qt::LeftButton);
    });
    Watch.start();
    QTest::mouseClick(Connect, Qt::LeftButton);
    // SinceCancel is valid only if the handler got as far as cancelling. Otherwise the failure
    // lists the statuses seen.
    QVERIFY2(SinceCancel.isValid(), qPrintable(Seen.join(" | ")));
    QVERIFY2(SinceCancel.elapsed() < CANCEL_PROMPTLY_MS, qPrintable(QString::number(SinceCancel.elapsed())));
    // The first sampled status has no time appended.
    QCOMPARE(Seen.first(), QString("Connecting ..."));
    QVERIFY(!ConnectEnabled);
    QVERIFY(CancelShown);
    QVERIFY(!InputEnabled);
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Not Connected."));
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    QVERIFY(!P.Connection.Connected());
    QVERIFY(F->isVisible());
    QVERIFY(Connect->isEnabled());
    QVERIFY(Cancel->isHidden());
    QVERIFY(Child<QLineEdit>(F.get(), "edtUsername")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // The given-up attempt was stopped, not left to its time limit.
    QElapsedTimer Settling;
    Settling.start();
    TConnectionWork::Instance().Settle();
    // Settle must return within 2000 ms, well under the 10 s connect limit, which shows the
    // attempt was stopped.
    QVERIFY2(Settling.elapsed() < CANCEL_PROMPTLY_MS, qPrintable(QString::number(Settling.elapsed())));
    // The status is checked again after settling, so a late result must not have overwritten it.
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Not Connected."));

    // The same dialog logs on to the real server afterwards.
    FillStandin(F.get(), GuiTest::Env("STANDIN_PASSWORD"));
    // The same Connect button and form are reused, now pointed at the real server.
    QTest::mouseClick(Connect, Qt::LeftButton);
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    QVERIFY(P.Connection.Connected());
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Connected."));
    QCOMPARE(F->result(), int(QDialog::Accepted));
  }

  // Escape while connecting gives the attempt up and keeps the dialog open.
  void escapeGivesTheAttemptUp() {
    GUI_STANDIN_REQUIRED();
    TSilentListener Silent;
    TMessageRecorder Messages;
    TLogonParts P;
    auto F = NewForm(P);
    F->show();
    FillStandin(F.get(), GuiTest::Env("STANDIN_PASSWORD"));
    Child<QLineEdit>(F.get(), "edtServer")->setText("127.0.0.1");
    Child<QLineEdit>(F.get(), "edtPort")->setText(QString::number(Silent.Port()));
    bool Pressed = false;
    // Passing F.get() as the context means the lambda is dropped if the form is gone. After 200 ms
    // it records whether an attempt is running and then sends Escape.
    QTimer::singleShot(200, F.get(), [&] {
      Pressed = F->Connecting();
      QTest::keyClick(F.get(), Qt::Key_Escape);
    });
    QTest::mouseClick(Child<QPushButton>(F.get(), "btnConnect"), Qt::LeftButton);
    // Pressed is true only if the attempt was already running when Escape was sent.
    QVERIFY(Pressed);
    QVERIFY(F->isVisible());
    QVERIFY(!F->Connecting());
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Not Connected."));
    QVERIFY(Messages.Requests.isEmpty());
    // Settling here keeps the abandoned attempt from running into the next case.
    TConnectionWork::Instance().Settle();
  }

  void wrongPasswordKeepsTheDialogOpen() {
    GUI_STANDIN_REQUIRED();
    TMessageRecorder Messages;
    TLogonParts P;
    auto F = NewForm(P);
    F->show();
    FillStandin(F.get(), "not-the-password");
    QTest::mouseClick(Child<QPushButton>(F.get(), "btnConnect"), Qt::LeftButton);
    QCOMPARE(Child<QLabel>(F.get(), "lblConnect")->text(), QString("Cannot Connect."));
    QCOMPARE(Messages.Requests.size(), 1);
    // The single message must be of the error kind.
    QCOMPARE(Messages.Requests.first().Kind, TMessageKind::mkError);
    QVERIFY(!P.Connection.Connected());
    QVERIFY(F->result() != QDialog::Accepted);
    QVERIFY(!QApplication::overrideCursor());
    // What was typed stays for the next try, and nothing was saved.
    QCOMPARE(Child<QLineEdit>(F.get(), "edtPassword")->text(), QString("not-the-password"));
    TStringList Saved;
    P.Option.ListSavedLogons(Saved);
    // No logon is saved after a failed attempt.
    QCOMPARE(Saved.Count(), 0);
  }
};

// QTEST_MAIN creates the application and runs every private slot as a test. The .moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(LogonFormTest)
#include "LogonFormTest.moc"
