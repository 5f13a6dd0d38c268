// The connection worker of the interface: a database call runs off the window's thread while the
// window goes on processing events, the dialog that waits takes no input meanwhile, a second call
// on the same connection is refused (not queued), and a call the window gives up returns at once
// and is awaited by Settle.
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/oracle/OracleProvider.h"
#include "gui/GuiTestSupport.h"
#include "gui/main/ConnectionWork.h"

class ConnectionWorkTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { RegisterOracleProvider(); }

  // A 2 s statement on the stand-in: timers fire meanwhile, the waiting dialog is disabled and
  // enabled again, and a second call on the connection is refused while the first runs.
  void theWindowProcessesEventsWhileACallRuns() {
    GUI_STANDIN_REQUIRED();
    TConnection C;
    C.SetProviderName("Oracle");
    C.SetServer(GuiTest::Env("STANDIN_DATABASE"));
    C.SetUsername(GuiTest::Env("STANDIN_USERNAME"));
    C.SetPassword(GuiTest::Env("STANDIN_PASSWORD"));
    C.Open();
    QDialog Dialog;
    auto* Edit = new QLineEdit(&Dialog);
    int Ticks = 0;
    bool DialogEnabled = true, BusySeen = false, SecondRefused = false;
    QTimer Tick;
    Tick.setInterval(100);
    connect(&Tick, &QTimer::timeout, [&] {
      if (++Ticks != 5) return;
      DialogEnabled = Edit->isEnabled();
      BusySeen = TConnectionWork::Instance().Busy(&C);
      try {
        TConnectionWork::Instance().Run(&C, [] {});
      } catch (const std::logic_error&) {
        SecondRefused = true;
      }
    });
    QTimer::singleShot(0, &Dialog, [&] {
      Tick.start();
      const std::string Value = RunOffWindowThread(&C, [&] {
        TQuery Q(&C);
        Q.SetSQL("select pg_sleep(2), 'done' as R from dual");
        Q.Open();
        return Q.FieldByName("R").AsString();
      });
      Tick.stop();
      QCOMPARE(QString::fromStdString(Value), QString("done"));
      Dialog.accept();
    });
    Dialog.exec();
    QVERIFY2(Ticks >= 10, qPrintable(QString::number(Ticks)));
    QVERIFY(!DialogEnabled);
    QVERIFY(BusySeen);
    QVERIFY(SecondRefused);
    QVERIFY(Edit->isEnabled());
    QVERIFY(!TConnectionWork::Instance().Busy(&C));
  }

  // A call given up returns false at once; its thread goes on and Settle waits for its end.
  void aGivenUpCallReturnsAtOnceAndIsSettledLater() {
    std::atomic<bool> Release{false}, Ended{false};
    QTimer::singleShot(100, [] { TConnectionWork::Instance().GiveUp(); });
    const bool Done = TConnectionWork::Instance().RunUntilGivenUp([&] {
      while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Ended = true;
    });
    QVERIFY(!Done);
    QVERIFY(!Ended);
    QVERIFY(TConnectionWork::Instance().Unsettled());
    QTimer::singleShot(200, [&] { Release = true; });
    TConnectionWork::Instance().Settle();
    QVERIFY(Ended);
    QVERIFY(!TConnectionWork::Instance().Unsettled());
    // A call that ends answers true and raises what the work raised.
    QVERIFY(TConnectionWork::Instance().RunUntilGivenUp([] {}));
    bool Raised = false;
    try {
      TConnectionWork::Instance().RunUntilGivenUp([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error& E) {
      Raised = QString(E.what()) == "refused";
    }
    QVERIFY(Raised);
  }
};

QTEST_MAIN(ConnectionWorkTest)
#include "ConnectionWorkTest.moc"
