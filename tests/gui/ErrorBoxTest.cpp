// Every error box of the main window, its object tree and the query window says what failed and
// where: the exception's text, then "(in <place>)", and the same line goes to the run log. The
// actions are made to fail against the real stand-in: a logon it refuses, a server session ended
// under the window, a table dropped behind the tree's back. An exception without a text is named
// by its type, so no box is ever empty.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "app/AppClasses.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/common/ExceptionBox.h"
#include "gui/dbtree/DBObjectView.h"
#include "gui/main/MainForm.h"
#include "gui/main/OracleLogonForm.h"
#include "gui/sql/SqlForm.h"
#include "gui/sql/SqlResultModel.h"
#include "log/Log.h"
#include "log/MemoryLogAppender.h"
#include "logon/DBLogon.h"
#include "support/Standin.h"

using GuiTest::TMessageRecorder;

namespace {

std::string TableName() { return "EBX_T_" + std::to_string(getpid()); }

// The lines logged on "Global" while it lives.
class TLogLines {
public:
  // Registers the member appender on the global log for this object's life, and the destructor
  // takes the same address off again. Copying is deleted so each object adds and removes only its
  // own appender.
  TLogLines() { TLog::Global().AddAppender(&FLines); }
  ~TLogLines() { TLog::Global().RemoveAppender(&FLines); }
  TLogLines(const TLogLines&) = delete;
  TLogLines& operator=(const TLogLines&) = delete;
  QString Text() const { return QString::fromStdString(FLines.GetText()); }

private:
  TMemoryLogAppender FLines;
};

// An exception whose what() is empty.
class EQuiet : public std::exception {
public:
  // Exercises the case where a box would have no text without the exception's type name.
  const char* what() const noexcept override { return ""; }
};

// How a case makes an action of the logged-on main window fail.
enum class TFault { RefusedLogon, RefreshLostSession, ExpandLostSession, SchemaLostSession, StructLostSession, DropDroppedTable, EditDroppedTable };

}  // namespace

// Lets TFault serve as a QTest data column and as a QFETCH target.
Q_DECLARE_METATYPE(TFault)

class ErrorBoxTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;
  // Owns the connection the main window logs on with and works through.
  std::unique_ptr<TDBObjectFactory> FFactory;
  std::unique_ptr<TConnection> FOther;

  static void LogonThroughDialog(QWidget* Dialog) {
    GuiTest::FillStandinLogon(Dialog);
    Dialog->findChild<QPushButton*>("btnConnect")->click();
  }
  // Linear search by first-column text; nullptr when no child matches, which the callers check
  // with QVERIFY.
  static QTreeWidgetItem* Child(QTreeWidgetItem* Folder, const QString& Name) {
    for (int I = 0; I < Folder->childCount(); ++I)
      if (Folder->child(I)->text(0) == Name) return Folder->child(I);
    return nullptr;
  }
  // After this, any call on the factory's connection fails; the data rows expect ORA-03113 from
  // it.
  void EndSession() { Standin::EndServerSession(*FFactory->GetConnection(), *FOther); }

private slots:
  void initTestCase() { RegisterAllClasses(); }
  void init() {
    GUI_STANDIN_REQUIRED();
    FHome = std::make_unique<GuiTest::THomeFolder>();
    FFactory = std::make_unique<TDBObjectFactory>("Oracle");
    FFactory->GetLogon()->SetLogonForm(std::make_unique<TOracleLogonDialog>());
    FOther = Standin::Connect();
    Standin::TryExec(*FOther, "drop table \"" + TableName() + "\"");
    FOther->ExecSQL("create table \"" + TableName() + "\" (\"ID\" number(10) primary key, \"NAME\" varchar2(20))");
    FOther->ExecSQL("insert into \"" + TableName() + "\" values (1, 'one')");
  }
  void cleanup() {
    // FOther is checked because init may have skipped before creating it; objects are released in
    // reverse order of creation.
    if (FOther) Standin::TryExec(*FOther, "drop table \"" + TableName() + "\"");
    FOther.reset();
    FFactory.reset();
    FHome.reset();
  }

  // Columns: the fault to provoke, the place expected after "(in ", and a text the box must
  // contain. The empty text for the refused logon matches any box, so only the non-empty check
  // further down applies there.
  void everyBoxSaysWhatFailedAndWhere_data() {
    QTest::addColumn<TFault>("fault");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("text");
    QTest::newRow("logon refused") << TFault::RefusedLogon << "TDBLogonForm.Connect" << "";
    QTest::newRow("refresh, session ended") << TFault::RefreshLostSession << "TDBObjectView.Refresh" << "ORA-03113";
    QTest::newRow("tables expanded, session ended") << TFault::ExpandLostSession << "TDBObjectView.LoadObjects" << "ORA-03113";
    QTest::newRow("schema chosen, session ended") << TFault::SchemaLostSession << "TDBObjectView.SchemaChosen" << "ORA-03113";
    QTest::newRow("table structure, session ended") << TFault::StructLostSession << "TDBObjectView.ViewTableStruct" << "ORA-03113";
    QTest::newRow("drop of a dropped table") << TFault::DropDroppedTable << "TDBObjectView.DropTable" << "ORA-00942";
    QTest::newRow("cell of a dropped table") << TFault::EditDroppedTable << "TSqlResultModel.setData" << "ORA-00942";
  }
  void everyBoxSaysWhatFailedAndWhere() {
    QFETCH(TFault, fault);
    QFETCH(QString, place);
    QFETCH(QString, text);
    // Installed before the window exists, so every message request of the case is recorded rather
    // than shown.
    TMessageRecorder Messages;
    TMainForm F(FFactory.get(), [] {
      TMainFormScreens S;
      InstallQueryScreens(S);
      return S;
    }());
    // The dialog action is queued before F.Logon opens the modal dialog. The refused case types a
    // wrong password, clicks Connect, then closes the dialog so Logon returns unconnected.
    if (fault == TFault::RefusedLogon) {
      GuiTest::WhenModal([](QWidget* Dialog) {
        GuiTest::FillStandinLogon(Dialog);
        Dialog->findChild<QLineEdit*>("edtPassword")->setText("not the password");
        Dialog->findChild<QPushButton*>("btnConnect")->click();
        Dialog->close();
      });
    } else {
      GuiTest::WhenModal(LogonThroughDialog);
    }
    // Log stays for the whole case; the inner one only collects the logon's lines for the failure
    // message.
    TLogLines Log;
    {
      TLogLines Logon;
      F.Logon();
      QCOMPARE(F.IsConnected(), fault != TFault::RefusedLogon);
      // For a good logon any message at all is a failure, reported with the last box and the
      // logon's log lines.
      if (fault != TFault::RefusedLogon) QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText() + Logon.Text()));
    }
    auto* Tree = F.findChild<QTreeWidget*>("tvDB");
    auto Entry = [&F](const char* Name) { return F.findChild<QMenu*>("pmTree")->findChild<QAction*>(Name); };
    // The first folder of the first top-level item, or nullptr when the tree is empty after a
    // refused logon. Every later case dereferences it.
    QTreeWidgetItem* Tables = Tree->topLevelItemCount() ? Tree->topLevelItem(0)->child(0) : nullptr;
    switch (fault) {
      case TFault::RefusedLogon:
        break;
      case TFault::RefreshLostSession:
        // Refresh reads again what is open.
        Tables->setExpanded(true);
        EndSession();
        Entry("mniRefresh")->trigger();
        break;
      case TFault::ExpandLostSession:
        // Ended first, so loading the folder on expansion is the call that fails.
        EndSession();
        Tables->setExpanded(true);
        break;
      case TFault::SchemaLostSession: {
        Tables->setExpanded(true);
        EndSession();
        auto* Schemas = F.findChild<QComboBox*>("cbbSchema");
        QVERIFY(Schemas->count() > 0);
        // Emitting activated acts as if the user chose the current schema again.
        emit Schemas->activated(Schemas->currentIndex());
        break;
      }
      case TFault::StructLostSession:
      case TFault::DropDroppedTable: {
        Tables->setExpanded(true);
        QTreeWidgetItem* Table = Child(Tables, QString::fromStdString(TableName()));
        QVERIFY(Table);
        Tree->setCurrentItem(Table);
        if (fault == TFault::StructLostSession) {
          EndSession();
          Entry("mniViewTableStruct")->trigger();
        } else {
          // The table is dropped through the other connection while the tree still lists it.
          FOther->ExecSQL("drop table \"" + TableName() + "\"");
          Entry("mniDropTable")->trigger();
        }
        break;
      }
      case TFault::EditDroppedTable: {
        TSqlForm* Query = OpenQueryTab(F, "select \"ID\", \"NAME\" from \"" + TableName() + "\"");
        QVERIFY(Query);
        // Editable must hold so that setData writes to the database and meets the dropped table.
        QVERIFY2(Query->Model()->Editable(), qPrintable(Query->InfoText()));
        FOther->ExecSQL("drop table \"" + TableName() + "\"");
        QVERIFY(!Query->Model()->setData(Query->Model()->index(0, 1), "two"));
        break;
      }
    }
    QList<TMessageRequest> Errors;
    for (const TMessageRequest& R : Messages.Requests)
      if (R.Kind == TMessageKind::mkError) Errors << R;
    QCOMPARE(Errors.size(), 1);
    const QString Box = Errors.first().Text;
    QVERIFY2(Box.contains(text, Qt::CaseInsensitive), qPrintable(Box));
    QVERIFY2(Box.endsWith("\r\n\r\n(in " + place + ")"), qPrintable(Box));
    // Said is the box without its suffix. For example "ORA-00942: ...\r\n\r\n(in
    // TDBObjectView.DropTable)" leaves "ORA-00942: ...", and the log must then hold "In
    // TDBObjectView.DropTable, ORA-00942: ...".
    const QString Said = Box.left(Box.size() - QString("\r\n\r\n(in " + place + ")").size());
    QVERIFY2(!Said.trimmed().isEmpty(), qPrintable(Box));
    QVERIFY2(Log.Text().contains("In " + place + ", " + Said), qPrintable(Log.Text()));
  }

  // An exception without a text is named by its type; what has a text is shown as it is.
  void anExceptionWithoutTextIsNamedByItsType_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("said");
    // Kind picks the exception: 0 an empty what(), 1 only spaces (also counted as no text), 2 a
    // real text shown unchanged.
    QTest::newRow("empty what()") << 0 << "EQuiet without a message";
    QTest::newRow("blank what()") << 1 << "std::runtime_error without a message";
    QTest::newRow("a text") << 2 << "disk full";
  }
  void anExceptionWithoutTextIsNamedByItsType() {
    QFETCH(int, kind);
    QFETCH(QString, said);
    TMessageRecorder Messages;
    TLogLines Log;
    // Called with a null parent and a fixed place, so the expected suffix is "(in TTest.Action)".
    auto Show = [](const std::exception& E) { ShowException(nullptr, E, "TTest.Action"); };
    if (kind == 0) Show(EQuiet());
    if (kind == 1) Show(std::runtime_error("  "));
    if (kind == 2) Show(std::runtime_error("disk full"));
    QCOMPARE(Messages.Requests.size(), 1);
    QCOMPARE(Messages.Requests.first().Kind, TMessageKind::mkError);
    const QString Box = Messages.LastText();
    QVERIFY2(Box.contains(said) && Box.endsWith("\r\n\r\n(in TTest.Action)"), qPrintable(Box));
    QVERIFY2(Log.Text().contains("In TTest.Action, ") && Log.Text().contains(said), qPrintable(Log.Text()));
  }
};

QTEST_MAIN(ErrorBoxTest)
#include "ErrorBoxTest.moc"
