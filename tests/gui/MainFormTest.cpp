// The main window driven offscreen: the commands enabled in each state, the first show with a
// cancelled and with a real logon through the dialog, the start dialog and its switch, the tabs of
// the child windows, and logoff.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

#include "app/AppClasses.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/main/MDIPager.h"
#include "gui/main/MainForm.h"
#include "gui/main/OracleLogonForm.h"
#include "gui/main/StartTaskDlg.h"
#include "gui/sql/SqlForm.h"
#include "logon/DBLogon.h"
#include "platform/UserRegistry.h"

using GuiTest::TMessageRecorder;

namespace {

// A child window standing in for the query window.
class TTestQueryWindow : public QWidget, public IQueryWindow {
public:
  // Loaded and Sql keep the last file name and text the main form passed in, and Runs counts Run
  // calls, so a test can read what the form asked of its query window.
  std::string Loaded, Sql;
  int Runs = 0;
  void LoadFile(const std::string& FileName) override { Loaded = FileName; }
  void SetSqlText(const std::string& Text) override { Sql = Text; }
  void Run() override { ++Runs; }
};

// Its only factory returns the recording window, so NewQuery opens a child without a real editor.
// A default TMainFormScreens has no factory, and NewQuery then reports a form create error
// instead.
TMainFormScreens TestScreens() {
  TMainFormScreens S;
  // The factory argument is ignored, and each call returns a new window.
  S.NewQueryForm = [](TDBObjectFactory&) { return new TTestQueryWindow; };
  return S;
}

// Fills the open logon dialog with the stand-in logon and connects.
void LogonThroughDialog(QWidget* Dialog) {
  GuiTest::FillStandinLogon(Dialog);
  // The click is made from inside the modal hook, while the logon dialog is still running.
  Dialog->findChild<QPushButton*>("btnConnect")->click();
}

// Commands that need a logon, with the toolbar's task button.
const char* const LOGON_COMMANDS[] = {"actLogoff", "actQuery", "actOpenSql", "act1To1", "actNTo1",
                                      "actOpen1To1Session", "actOpenNTo1Session", "actCreateBatchFile"};

}  // namespace

// Qt Test runs initTestCase once, then init, the slot and cleanup around each test slot and each
// data row.
class MainFormTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;
  std::unique_ptr<TDBObjectFactory> FFactory;

private slots:
  void initTestCase() { RegisterAllClasses(); }
  // Each test gets a fresh home folder and factory, so registry values written by one test, such
  // as NotShowLaunch, start from a new folder in the next.
  void init() {
    FHome = std::make_unique<GuiTest::THomeFolder>();
    FFactory = std::make_unique<TDBObjectFactory>("Oracle");
    // With the Oracle logon dialog installed, the form's first show opens it, which the logon
    // tests rely on.
    FFactory->GetLogon()->SetLogonForm(std::make_unique<TOracleLogonDialog>());
  }
  void cleanup() {
    // The factory is released before the home folder, the reverse of the order init made them.
    FFactory.reset();
    FHome.reset();
  }

  // Each row pairs an action's object name with whether it must be enabled before any logon. The
  // window commands are off because no child window is open yet.
  void startsLoggedOff_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabled");
    // Rows are named after the actions, so a failing row names its action.
    for (const char* Name : LOGON_COMMANDS) QTest::newRow(Name) << Name << false;
    QTest::newRow("actViewTableData") << "actViewTableData" << false;
    QTest::newRow("actLogon") << "actLogon" << true;
    QTest::newRow("actExit") << "actExit" << true;
    for (const char* Name : {"WindowArrange1", "WindowCascade1", "WindowClose1", "WindowMinimizeAll1",
                             "WindowTileHorizontal1", "WindowTileVertical1"})
      QTest::newRow(Name) << Name << false;
  }
  void startsLoggedOff() {
    QFETCH(QString, action);
    QFETCH(bool, enabled);
    TMainForm F(FFactory.get(), TestScreens());
    QAction* A = F.findChild<QAction*>(action);
    QVERIFY(A);
    QCOMPARE(A->isEnabled(), enabled);
    // A freshly built form shows the bare program name. After a logoff the title gains " -- Not
    // Logged On", as the logon test checks.
    QCOMPARE(F.windowTitle(), QString("Tavrolin"));
    QVERIFY(!F.findChild<QToolButton*>("btnTaskList")->isEnabled());
    QVERIFY(!F.findChild<QComboBox*>("cbbSchema")->isEnabled());
    QVERIFY(!F.findChild<QTabBar*>("pgcChild")->isVisible());
  }

  // A click on the body of a drop-down tool button opens its menu.
  void menuButtonBodiesOpenTheirMenus_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Import") << "btnImport" << "pmImport";
    QTest::newRow("Session") << "btnOpenSession" << "pmSession";
  }
  void menuButtonBodiesOpenTheirMenus() {
    QFETCH(QString, button);
    QFETCH(QString, menu);
    TMainForm F(FFactory.get(), TestScreens());
    // WA_DontShowOnScreen keeps the form from being shown on screen while it is still driven.
    F.setAttribute(Qt::WA_DontShowOnScreen);
    auto* B = F.findChild<QToolButton*>(button);
    QVERIFY(B);
    // The button is enabled by hand because the logged-off form may leave it disabled, and a
    // disabled button takes no click.
    B->setEnabled(true);
    QString Opened;
    // An open popup runs its own event loop, so the check is queued first. After 100 ms the timer
    // records the active popup's object name and closes it, which lets mouseClick return.
    QTimer::singleShot(100, &F, [&Opened] {
      if (QWidget* Popup = QApplication::activePopupWidget()) {
        Opened = Popup->objectName();
        Popup->close();
      }
    });
    // x = 6 is near the left edge, away from the drop-down arrow, so only a click on the body is
    // tested.
    QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(6, B->height() / 2));
    // QTRY_COMPARE keeps polling until the timer has fired or its timeout passes.
    QTRY_COMPARE(Opened, menu);
  }

  void cancelledLogonLeavesEverythingDisabled() {
    TMessageRecorder Messages;
    TMainForm F(FFactory.get(), TestScreens());
    bool LogonShown = false;
    // The hook runs on the next modal dialog. Closing the logon dialog without connecting is the
    // cancel.
    GuiTest::WhenModal([&LogonShown](QWidget* Dialog) {
      LogonShown = Dialog->findChild<QPushButton*>("btnConnect") != nullptr;
      Dialog->close();
    });
    F.show();
    // The first show opens the logon dialog; up to 30 s is allowed for it to appear.
    QTRY_VERIFY_WITH_TIMEOUT(LogonShown, 30000);
    // The short wait lets the form finish handling the cancelled logon before its state is read.
    QTest::qWait(50);
    QVERIFY(!F.IsConnected());
    for (const char* Name : LOGON_COMMANDS) QVERIFY2(!F.findChild<QAction*>(Name)->isEnabled(), Name);
    QVERIFY(F.findChild<QAction*>("actLogon")->isEnabled());
    QVERIFY(!F.StartDialogShown());
    QVERIFY(!QApplication::activeModalWidget());
  }

  void logonShowsStartDialogOnceThenLogoffClosesTabs() {
    GUI_STANDIN_REQUIRED();
    TMessageRecorder Messages;
    bool StartShown = false;
    auto F = std::make_unique<TMainForm>(FFactory.get(), TestScreens());
    // The second hook is registered from inside the first, after the connect click, so it catches
    // the next modal dialog: the start dialog.
    GuiTest::WhenModal([&StartShown](QWidget* Dialog) {
      LogonThroughDialog(Dialog);
      GuiTest::WhenModal([&StartShown](QWidget* Start) {
        StartShown = Start->objectName() == "StartTaskDlg";
        Start->findChild<QPushButton*>("btnClose")->click();
      });
    });
    F->show();
    QTRY_VERIFY_WITH_TIMEOUT(StartShown, 30000);
    QVERIFY(F->IsConnected());
    QVERIFY(F->StartDialogShown());
    QCOMPARE(F->windowTitle(), QString("Tavrolin"));
    for (const char* Name : LOGON_COMMANDS) QVERIFY2(F->findChild<QAction*>(Name)->isEnabled(), Name);
    QVERIFY(!F->findChild<QAction*>("actLogon")->isEnabled());
    QVERIFY(F->findChild<QToolButton*>("btnTaskList")->isEnabled());
    auto* Tree = F->findChild<QTreeWidget*>("tvDB");
    // There is one top-level node, with Tables and Views as its first two children.
    QCOMPARE(Tree->topLevelItemCount(), 1);
    QCOMPARE(Tree->topLevelItem(0)->child(0)->text(0), QString("Tables"));
    QCOMPARE(Tree->topLevelItem(0)->child(1)->text(0), QString("Views"));

    // Nothing selected in the tree: "View Table Data" says so.
    F->findChild<QAction*>("actViewTableData")->trigger();
    QCOMPARE(Messages.LastText(), QString("Please select a table or view."));

    for (int I = 0; I < 3; ++I) F->NewQuery();
    QCOMPARE(F->Pager()->Count(), 3);
    QVERIFY(F->findChild<QTabBar*>("pgcChild")->isVisible());
    QVERIFY(F->findChild<QAction*>("WindowCascade1")->isEnabled());

    F->findChild<QAction*>("actLogoff")->trigger();
    // QTRY is used because the children may close through queued events after the trigger returns.
    QTRY_COMPARE(F->Pager()->Count(), 0);
    QVERIFY(!F->IsConnected());
    QVERIFY(!F->findChild<QTabBar*>("pgcChild")->isVisible());
    QCOMPARE(F->windowTitle(), QString("Tavrolin -- Not Logged On"));
    QVERIFY(F->findChild<QAction*>("actLogon")->isEnabled());
    for (const char* Name : LOGON_COMMANDS) QVERIFY2(!F->findChild<QAction*>(Name)->isEnabled(), Name);
    QVERIFY(!F->findChild<QToolButton*>("btnTaskList")->isEnabled());
    QCOMPARE(Tree->topLevelItemCount(), 0);
  }

  void closingATabActivatesTheOneBefore_data() {
    QTest::addColumn<int>("closed");
    QTest::addColumn<QString>("active");
    // Closing index 0 activates " C", the last tab, index 1 activates " A" and index 2 activates "
    // B". Tab texts keep the leading space given to OpenChild.
    QTest::newRow("first of three: the last") << 0 << " C";
    QTest::newRow("second of three: the first") << 1 << " A";
    QTest::newRow("last of three: the second") << 2 << " B";
  }
  void closingATabActivatesTheOneBefore() {
    QFETCH(int, closed);
    QFETCH(QString, active);
    TMainForm F(FFactory.get(), TestScreens());
    TMDIPager* P = F.Pager();
    for (const char* T : {" A", " B", " C"}) P->OpenChild(new QWidget, T);
    // The count drops only after the close is processed, hence the QTRY that follows.
    P->WindowAt(closed)->close();
    QTRY_COMPARE(P->Count(), 2);
    QCOMPARE(P->TabBar()->tabText(P->TabBar()->currentIndex()), active);
    // The tab bar's current tab and the MDI area's active subwindow must end on the same window.
    QTRY_COMPARE(F.findChild<QMdiArea*>("mdiArea")->activeSubWindow(), P->WindowAt(P->TabBar()->currentIndex()));
  }

  void renameTab_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("new name") << "Orders " << "Orders ";
    // A name of blanks only is refused, and the old text stays on both the tab and the window
    // title.
    QTest::newRow("blanks keep the old") << "   " << " Query";
  }
  void renameTab() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TMainForm F(FFactory.get(), TestScreens());
    F.Pager()->OpenChild(new QWidget, " Query");
    // typed is captured by value because the hook runs later, inside RenameTab's modal dialog.
    GuiTest::WhenModal([typed](QWidget* Dialog) {
      Dialog->findChild<QLineEdit*>("edtNewName")->setText(typed);
      Dialog->findChild<QPushButton*>("OKBtn")->click();
    });
    F.Pager()->RenameTab(0);
    QCOMPARE(F.Pager()->TabBar()->tabText(0), expected);
    QCOMPARE(F.Pager()->WindowAt(0)->windowTitle(), expected);
  }

  // Typed query text is not dropped by Logoff or Quit without "Save", "Discard" or "Cancel"; text the
  // program put there (a table's SELECT) asks nothing.
  void unsavedQueryTextIsAskedAbout_data() {
    QTest::addColumn<QString>("how");
    // choice is the button index: Save 0, Discard 1, Cancel 2. -1 marks text put there by
    // SetSqlText, which asks nothing.
    QTest::addColumn<int>("choice");
    for (const char* How : {"logoff", "quit"}) {
      QTest::addRow("%s, save", How) << How << 0;
      QTest::addRow("%s, discard", How) << How << 1;
      QTest::addRow("%s, cancel", How) << How << 2;
      QTest::addRow("%s, text of the program", How) << How << -1;
    }
  }
  void unsavedQueryTextIsAskedAbout() {
    QFETCH(QString, how);
    QFETCH(int, choice);
    TMessageRecorder Messages;
    // The recorder answers the question with this button index.
    Messages.Choice = choice;
    TestSupport::TTempDir Dir;
    const std::string Saved = Dir.File("kept.sql");
    TMainForm F(FFactory.get(), TestScreens());
    auto* Query = new TSqlForm;
    F.Pager()->OpenChild(Query, " Query");
    // SetSqlText counts as the program's text; setText on the editor counts as typed text.
    if (choice < 0)
      Query->SetSqlText("select 1 from dual");
    else
      Query->Editor()->setText("select 42 from dual");
    // Save opens a file dialog, and the hook selects the temporary file and accepts it.
    if (choice == 0)
      GuiTest::WhenModal([&Saved](QWidget* Dialog) {
        if (auto* Files = qobject_cast<QFileDialog*>(Dialog)) {
          Files->selectFile(QString::fromStdString(Saved));
          static_cast<QDialog*>(Files)->accept();
        }
      });
    // Only Cancel keeps the window, and close() then returns false, so the quit rows compare it
    // with !Kept.
    const bool Kept = choice == 2;
    if (how == "logoff")
      F.Logoff();
    else
      QCOMPARE(F.close(), !Kept);
    QTRY_COMPARE(F.Pager()->Count(), Kept ? 1 : 0);
    int Questions = 0;
    for (const TMessageRequest& R : Messages.Requests)
      if (R.Kind == TMessageKind::mkQuestion) {
        ++Questions;
        QVERIFY2(R.Text.contains("not saved"), qPrintable(R.Text));
        QCOMPARE(R.Buttons, QStringList({"Save", "Discard", "Cancel"}));
      }
    // Typed text gives exactly one question, whichever button answers it; program text gives none.
    QCOMPARE(Questions, choice < 0 ? 0 : 1);
    if (choice == 0) QCOMPARE(QString::fromStdString(TestSupport::ReadFile(Saved)), QString("select 42 from dual"));
    if (Kept) QCOMPARE(Query->SqlText(), QString("select 42 from dual"));
  }

  void missingChildFormReportsSystemError() {
    TMessageRecorder Messages;
    // Empty screens: no query-window factory.
    TMainForm F(FFactory.get(), TMainFormScreens{});
    F.NewQuery();
    // The single request is the error; no child window is opened.
    QCOMPARE(Messages.Requests.size(), 1);
    QCOMPARE(Messages.Requests.first().Title, QString("System Error"));
    QVERIFY(Messages.LastText().startsWith("Form create error, please send mail to "));
    QVERIFY(Messages.LastText().endsWith("!"));
    QCOMPARE(F.Pager()->Count(), 0);
  }

  void startSwitch_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("show");
    // Only "-1" hides the start dialog; a missing, empty, "0" or unreadable value shows it.
    QTest::newRow("missing") << QString() << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("show") << "0" << true;
    QTest::newRow("do not show") << "-1" << false;
    QTest::newRow("unreadable") << "maybe" << true;
  }
  void startSwitch() {
    QFETCH(QString, stored);
    QFETCH(bool, show);
    // A null QString marks the "missing" row, for which nothing is written.
    if (!stored.isNull()) WriteRegString(APP_REGISTRY_KEY, "NotShowLaunch", stored.toStdString());
    QCOMPARE(TStartSwitch::ShowOnStart(), show);
    // Even the "missing" row leaves a value behind once ShowOnStart has been read.
    QVERIFY(TUserRegistry::ValueExists(APP_REGISTRY_KEY, "NotShowLaunch"));

    // The check box starts as the inverse of show. The click flips it and stores "-1" when checked
    // or "0" when cleared.
    TStartTaskDlg Dlg({}, show);
    auto* Check = Dlg.findChild<QCheckBox*>("chkNotShow");
    QCOMPARE(Check->isChecked(), !show);
    Check->click();
    QCOMPARE(QString::fromStdString(TUserRegistry::ReadString(APP_REGISTRY_KEY, "NotShowLaunch")),
             QString(show ? "-1" : "0"));
  }

  void startDialogListsRecentSessions() {
    // MRUList "a" names the single entry, whose value is the session file's path.
    WriteRegString(TStartTaskDlg::SESSION_LIST_KEY, "a", "/data/a&b.xif");
    WriteRegString(TStartTaskDlg::SESSION_LIST_KEY, "MRUList", "a");
    std::string Opened;
    // OpenedNTo1 starts true, so the final check proves the callback passed false.
    bool OpenedNTo1 = true;
    TStartTaskDlg::TCommands C;
    C.OpenSessionFile = [&](const std::string& File, bool NTo1) {
      Opened = File;
      OpenedNTo1 = NTo1;
    };
    TStartTaskDlg Dlg(C, true);
    QCOMPARE(Dlg.FileSessionsMenu()->actions().size(), 1);
    // The menu text doubles the ampersand so Qt shows it as written, not as a shortcut; the
    // trigger still passes the raw path.
    QCOMPARE(Dlg.FileSessionsMenu()->actions().first()->text(), QString("/data/a&&b.xif"));
    QCOMPARE(Dlg.FolderSessionsMenu()->actions().size(), 0);
    Dlg.FileSessionsMenu()->actions().first()->trigger();
    QCOMPARE(QString::fromStdString(Opened), QString("/data/a&b.xif"));
    QVERIFY(!OpenedNTo1);
  }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
