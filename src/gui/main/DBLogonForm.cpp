#include "gui/main/DBLogonForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>

#include "db/Connection.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/MessageService.h"
#include "gui/common/WaitCursor.h"
#include "gui/main/ConnectionWork.h"
#include "gui/main/HelpBrowser.h"
#include "logon/DBLogonOption.h"
#include "logon/LogonForm.h"
#include "logon/SSHConnection.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {
constexpr int CONFIG_BUTTON_EXTRA_WIDTH = 16;
//! How often "Connecting ..." shows the time spent.
constexpr int CONNECTING_TICK_MS = 1000;
}

TDBLogonForm::TDBLogonForm(QWidget* Parent) : QDialog(Parent) {}

template <class T>
T* TDBLogonForm::Lookup(const char* Name) {
  T* W = findChild<T*>(QString::fromLatin1(Name));
  if (!W)
    throw Exception(std::string("Can not find '") + Name + "' in '" + objectName().toStdString() + "'");
  return W;
}

void TDBLogonForm::SetConnection(TConnection* Connection) {
  FConnection = Connection;
  InitControls();
}

void TDBLogonForm::SetFormUseMode(TFormUseMode Mode) {
  FlblConnect = Lookup<QLabel>("lblConnect");
  FbtnConnect = Lookup<QPushButton>("btnConnect");
  FbtnHelp = Lookup<QPushButton>("btnHelp");
  FcbbRecentDatabases = Lookup<QComboBox>("cbbRecentDatabases");
  if (!FWired) {
    connect(FbtnConnect, &QPushButton::clicked, this, &TDBLogonForm::Connect);
    connect(FbtnHelp, &QPushButton::clicked, this, &TDBLogonForm::ShowHelp);
    FWired = true;
  }
  FUseMode = Mode;
  switch (Mode) {
    case TFormUseMode::fumConfig:
      FbtnConnect->setMinimumWidth(FbtnConnect->sizeHint().width() + CONFIG_BUTTON_EXTRA_WIDTH);
      FbtnConnect->setText(tr("Test Connection"));
      FlblConnect->setText("");
      return;
    case TFormUseMode::fumSingleLogon:
      setWindowTitle(tr("Logon - Tavrolin"));
      break;
    case TFormUseMode::fumSwitchLogon:
      FbtnConnect->hide();
      FbtnHelp->hide();
      FlblConnect->hide();
      break;
    case TFormUseMode::fumMultiLogon:
      break;
  }
  FbtnConnect->setText(tr("Connect"));
  SetStatus(STATUS_NOT_CONNECTED, QColor());
}

void TDBLogonForm::SetStatus(const QString& Text, const QColor& Color) {
  if (!FlblConnect) FlblConnect = Lookup<QLabel>("lblConnect");
  FlblConnect->setText(Text);
  QPalette P = FlblConnect->palette();
  P.setColor(QPalette::WindowText, Color.isValid() ? Color : palette().color(QPalette::WindowText));
  FlblConnect->setPalette(P);
}

std::string TDBLogonForm::OpenConnection() {
  TConnectionWork& Work = TConnectionWork::Instance();
  // An attempt given up before may still be using the tunnel.
  Work.Settle();
  if (FGivenUp) return "";
  const std::string Name = TOracleLogonFormLogic::PrepareConnection(*FLogonOption, *FConnection, FTunnel);
  // The attempt owns its connection, so giving it up leaves nothing behind that the dialog or the
  // logon still use: the thread ends on its own (at once on the stand-in, which Break interrupts;
  // the client library's connect runs to its own time limit) and closes what it opened.
  auto Attempt = std::make_shared<TConnection>();
  Attempt->AssignSettings(*FConnection);
  auto GivenUp = std::make_shared<std::atomic<bool>>(false);
  const bool UseSSH = FLogonOption->UseSSH && FTunnel;
  TSSHConnection* const Tunnel = FTunnel;  // lives until Settle (TDBLogon settles before it goes)
  const bool Ended = Work.RunUntilGivenUp([Attempt, GivenUp, UseSSH, Tunnel] {
    TOracleLogonFormLogic::OpenPrepared(UseSSH, *Attempt, Tunnel);
    if (*GivenUp) {
      Attempt->Close();
      if (UseSSH) Tunnel->Disconnect();
    }
  });
  if (!Ended) {
    *GivenUp = true;
    Attempt->Break();
    return "";
  }
  FConnection->TakeSession(*Attempt);
  return Name;
}

void TDBLogonForm::Connect() {
  if (!FConnection || !FLogonOption || FConnecting) return;
  if (!ValidateInput()) return;
  FGivenUp = false;
  SetConnecting(true);
  std::string Error;
  bool Connected = false;
  {
    TWaitCursor Wait(Qt::BusyCursor);
    try {
      BeforeConnect();
      ControlsToOptions();
      const std::string Name = OpenConnection();
      Connected = !FGivenUp && FConnection->Connected();
      if (Connected) TOracleLogonFormLogic::RememberLogon(*FLogonOption, Name);
    } catch (const std::exception& E) {
      Error = ExceptionText(E) + GetFailureHint();
    }
  }
  SetConnecting(false);
  if (FGivenUp) {
    SetStatus(STATUS_NOT_CONNECTED, QColor());
    return;
  }
  if (!Error.empty()) {
    SetStatus(STATUS_FAILED, QColor(Qt::red));
    ShowExceptionText(this, Error, "TDBLogonForm.Connect");
    return;
  }
  if (Connected)
    SetStatus(FUseMode == TFormUseMode::fumConfig ? STATUS_SUCCESSFUL : STATUS_CONNECTED, QColor(Qt::darkGreen));
  if (FUseMode == TFormUseMode::fumSingleLogon && Connected) accept();
}

void TDBLogonForm::CancelConnect() {
  if (!FConnecting || FGivenUp) return;
  FGivenUp = true;
  TConnectionWork::Instance().GiveUp();
}

void TDBLogonForm::reject() {
  if (FConnecting) return CancelConnect();
  QDialog::reject();
}

void TDBLogonForm::SetConnecting(bool Connecting) {
  FConnecting = Connecting;
  if (!FConnectingTimer) {
    FConnectingTimer = new QTimer(this);
    FConnectingTimer->setInterval(CONNECTING_TICK_MS);
    connect(FConnectingTimer, &QTimer::timeout, this, &TDBLogonForm::ShowConnectingTime);
    // The concrete form may offer a Cancel button for the attempt; Escape works without one.
    FbtnCancelConnect = findChild<QPushButton*>("btnCancelConnect");
    if (FbtnCancelConnect) connect(FbtnCancelConnect, &QPushButton::clicked, this, &TDBLogonForm::CancelConnect);
  }
  // Every input waits while the attempt runs; only Cancel is live. What was disabled before stays so.
  if (Connecting) {
    FWaitingInputs.clear();
    for (QWidget* W : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (W != FbtnCancelConnect && W != FlblConnect && !W->isWindow() && W->isEnabled()) {
        W->setEnabled(false);
        FWaitingInputs << W;
      }
  } else {
    for (const QPointer<QWidget>& W : FWaitingInputs)
      if (W) W->setEnabled(true);
    FWaitingInputs.clear();
  }
  if (FbtnCancelConnect) FbtnCancelConnect->setVisible(Connecting);
  if (Connecting) {
    FConnectingSince.start();
    SetStatus(STATUS_CONNECTING, QColor());
    FConnectingTimer->start();
  } else {
    FConnectingTimer->stop();
  }
}

void TDBLogonForm::ShowConnectingTime() {
  // Rounded: a tick may come a little before the full second.
  const qint64 Secs = (FConnectingSince.elapsed() + 500) / 1000;
  SetStatus(QString("%1 %2:%3:%4")
                .arg(STATUS_CONNECTING)
                .arg(Secs / 3600, 2, 10, QChar('0'))
                .arg(Secs / 60 % 60, 2, 10, QChar('0'))
                .arg(Secs % 60, 2, 10, QChar('0')),
            QColor());
}

void TDBLogonForm::ShowHelp() {
  std::string Provider = TextUtil::LowerCase(FConnection ? FConnection->ProviderName() : std::string("oracle"));
  if (Provider == "sql server") Provider = "mssql";
  THelpBrowser::ShowTopic(QString::fromStdString("logon/" + Provider + "_logon.html"));
}
