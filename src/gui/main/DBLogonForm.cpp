#include "gui/main/DBLogonForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/App.h"
#include "db/Connection.h"
#include "gui/main/HelpBrowser.h"
#include "gui/main/MessageService.h"
#include "gui/main/WaitCursor.h"
#include "logon/DBLogonOption.h"
#include "logon/LogonForm.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {
constexpr int CONFIG_BUTTON_EXTRA_WIDTH = 16;
}

void ReportApplicationError(QWidget* Parent, const QString& Message) {
  if (TApp::Exists())
    TApp::Instance().HandleException(Message.toStdString());
  else
    TMessageService::Error(Parent, Message);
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
      FbtnConnect->setText("Test Connection");
      FlblConnect->setText("");
      return;
    case TFormUseMode::fumSingleLogon:
      setWindowTitle("Logon - Tavrolin");
      break;
    case TFormUseMode::fumSwitchLogon:
      FbtnConnect->hide();
      FbtnHelp->hide();
      FlblConnect->hide();
      break;
    case TFormUseMode::fumMultiLogon:
      break;
  }
  FbtnConnect->setText("Connect");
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
  return TOracleLogonFormLogic::OpenConnection(*FLogonOption, *FConnection, FTunnel);
}

void TDBLogonForm::Connect() {
  if (!FConnection || !FLogonOption) return;
  if (!ValidateInput()) return;
  SetStatus(STATUS_CONNECTING, QColor());
  std::string Error;
  {
    TWaitCursor Wait;
    try {
      BeforeConnect();
      ControlsToOptions();
      const std::string Name = OpenConnection();
      if (FConnection->Connected()) {
        TOracleLogonFormLogic::RememberLogon(*FLogonOption, Name);
        SetStatus(FUseMode == TFormUseMode::fumConfig ? STATUS_SUCCESSFUL : STATUS_CONNECTED, QColor(Qt::darkGreen));
      }
    } catch (const std::exception& E) {
      SetStatus(STATUS_FAILED, QColor(Qt::red));
      Error = E.what() + GetFailureHint();
    }
  }
  if (!Error.empty()) {
    ReportApplicationError(this, QString::fromStdString(Error));
    return;
  }
  if (FUseMode == TFormUseMode::fumSingleLogon && FConnection->Connected()) accept();
}

void TDBLogonForm::ShowHelp() {
  std::string Provider = TextUtil::LowerCase(FConnection ? FConnection->ProviderName() : std::string("oracle"));
  if (Provider == "sql server") Provider = "mssql";
  THelpBrowser::ShowTopic(QString::fromStdString("logon/" + Provider + "_logon.html"));
}
