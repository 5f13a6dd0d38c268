// The query window's Cancel on the client-library transport (the tests' libclntsh.so backed by the
// stand-in server): the window's Cancel reaches the client as OCIBreak alone on the server context
// of the running call, sent from a thread other than the window's, the statement ends with
// "Cancelled by user." and the same connection runs the next statement.
#include <QAction>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/AppClasses.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/ocistub/OciStubControl.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/sql/SqlForm.h"
#include "gui/sql/SqlResultModel.h"

class SqlFormOciTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;
  std::unique_ptr<TDBObjectFactory> FFactory;
  TOciStubControl FStub;

private slots:
  void initTestCase() { RegisterAllClasses(); }
  void init() {
    GUI_STANDIN_REQUIRED();
    FHome = std::make_unique<GuiTest::THomeFolder>();
    setenv("TAVROLIN_ORACLE_TRANSPORT", "oci", 1);
    FStub = TOciStubControl::Load();
    FStub.Reset(0);
    FFactory = std::make_unique<TDBObjectFactory>("Oracle");
    TConnection& C = *FFactory->GetConnection();
    C.SetServer(GuiTest::Env("STANDIN_DATABASE"));
    C.SetUsername(GuiTest::Env("STANDIN_USERNAME"));
    C.SetPassword(GuiTest::Env("STANDIN_PASSWORD"));
    C.Open();
  }
  void cleanup() {
    FFactory.reset();
    FHome.reset();
    if (FStub.LiveHandles) QCOMPARE(FStub.LiveHandles(), 0);
    if (FStub.Misuse) QCOMPARE(QString(FStub.Misuse()), QString());
  }

  void cancelSendsABreakOffTheWindowsThreadAndTheConnectionStaysUsable() {
    auto F = std::make_unique<TSqlForm>();
    F->SetDatabase(FFactory.get());
    F->SetSqlText("select pg_sleep(30) from dual");
    F->resize(900, 600);
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    FStub.Reset(0);  // the journal from here on
    QTimer::singleShot(500, F.get(), [&] { F->findChild<QAction*>("actCancelSql")->trigger(); });
    QElapsedTimer Clock;
    Clock.start();
    F->Run();
    QVERIFY2(Clock.elapsed() < 10000, qPrintable(QString::number(Clock.elapsed())));
    QCOMPARE(F->InfoText().split('\n').value(0), QString("Cancelled by user."));
    const std::string Journal = FStub.Journal();
    const size_t Break = Journal.find("OCIBreak\n");
    QVERIFY2(Break != std::string::npos, Journal.c_str());
    QVERIFY2(Journal.find("OCIReset") == std::string::npos, Journal.c_str());
    QVERIFY(FStub.BreakThread() != 0);
    QVERIFY2(FStub.BreakThread() != ::gettid(), "the window's thread called into the connection");
    // The statement that was running ended with the break: it was executing before it.
    QVERIFY2(Journal.rfind("OCIStmtExecute", Break) != std::string::npos, Journal.c_str());
    F->SetSqlText("select 7 as N from dual");
    F->Run();
    QVERIFY2(F->Query()->Active(), qPrintable(F->InfoText()));
    QCOMPARE(F->Model()->Text(0, 0), QString("7"));
  }
};

QTEST_MAIN(SqlFormOciTest)
#include "SqlFormOciTest.moc"
