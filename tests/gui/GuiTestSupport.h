#pragma once
// Shared by the interface tests: a private home folder per test program, a recorder of message
// boxes (installed in place of the boxes), a way to act on the next modal dialog, and the
// stand-in server's logon.
#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

#include "db/Connection.h"
#include "gui/common/MessageService.h"
#include "platform/AppSettings.h"
#include "support/TestSupport.h"

namespace GuiTest {

//! A fresh home folder for the life of the object.
using THomeFolder = TestSupport::TIsolatedHome;

//! Records every message box request and answers questions with Answer: OK or Cancel, or for a
//! question with verbs its first verb ("Save") or its second ("Discard"); Choice, when set, picks
//! the verb by its index instead.
class TMessageRecorder {
public:
  QList<TMessageRequest> Requests;
  bool Answer = true;
  int Choice = -1;
  TMessageRecorder() {
    TMessageService::SetHandler([this](const TMessageRequest& R) {
      Requests << R;
      if (R.Buttons.isEmpty()) return Answer ? 1 : 0;
      return Choice >= 0 ? Choice : Answer ? 0 : 1;
    });
  }
  ~TMessageRecorder() { TMessageService::SetHandler(nullptr); }
  QString LastText() const { return Requests.isEmpty() ? QString() : Requests.last().Text; }
};

//! Calls Action with the next modal dialog once it is open (polls; gives up after TimeoutMs). A
//! disabled one is waiting for a database call (the window keeps processing events meanwhile) and
//! is not the dialog asked for.
inline void WhenModal(std::function<void(QWidget*)> Action, int TimeoutMs = 30000) {
  auto Poll = std::make_shared<std::function<void(int)>>();
  *Poll = [Action, Poll](int Left) {
    if (QWidget* W = QApplication::activeModalWidget(); W && W->isEnabled()) {
      Action(W);
      return;
    }
    if (Left > 0) QTimer::singleShot(20, [Poll, Left] { (*Poll)(Left - 20); });
  };
  QTimer::singleShot(0, [Poll, TimeoutMs] { (*Poll)(TimeoutMs); });
}

inline std::string Env(const char* Name) { return TestSupport::Env(Name); }

inline bool StandinReady() {
  return !Env("TAVROLIN_ORACLE_TRANSPORT").empty() && !Env("STANDIN_DATABASE").empty();
}

//! Set (to 1) by scripts/test: there a test that needs the stand-in fails without it.
inline bool StandinRequired() { return Env("TAVROLIN_TEST_REQUIRE_STANDIN") == "1"; }

//! Fills the open logon dialog with the stand-in's "TCP/IP Connect" logon, leaving Connect to the caller.
inline void FillStandinLogon(QWidget* Dialog) {
  const QStringList Parts = QString::fromStdString(Env("STANDIN_DATABASE")).split(':');
  Dialog->findChild<QRadioButton*>("rbTCPIPConnect")->click();
  Dialog->findChild<QLineEdit*>("edtServer")->setText(Parts.value(0));
  Dialog->findChild<QLineEdit*>("edtPort")->setText(Parts.value(1));
  Dialog->findChild<QLineEdit*>("edtDatabase")->setText(Parts.value(2));
  Dialog->findChild<QLineEdit*>("edtUsername")->setText(QString::fromStdString(Env("STANDIN_USERNAME")));
  Dialog->findChild<QLineEdit*>("edtPassword")->setText(QString::fromStdString(Env("STANDIN_PASSWORD")));
}

//! Opens Connection (a closed connection of a database object factory) as the stand-in's test
//! user, without the logon dialog.
inline void OpenStandin(TConnection& Connection) {
  Connection.SetServer(Env("STANDIN_DATABASE"));
  Connection.SetUsername(Env("STANDIN_USERNAME"));
  Connection.SetPassword(Env("STANDIN_PASSWORD"));
  Connection.Open();
}

//! Runs a statement and ignores its failure (dropping what may not exist).
inline void TryExec(TConnection& Connection, const std::string& Sql) {
  try {
    Connection.ExecSQL(Sql);
  } catch (const std::exception&) {
  }
}

}  // namespace GuiTest

//! First statement of a test slot that needs the stand-in: fails under scripts/test when it is not
//! set up, else skips the slot with the reason.
#define GUI_STANDIN_REQUIRED()                                                   \
  do {                                                                           \
    if (!GuiTest::StandinReady()) {                                              \
      if (GuiTest::StandinRequired()) QFAIL("the stand-in server is not set up"); \
      QSKIP("the stand-in server is not set up");                                \
    }                                                                            \
  } while (0)
