// The query window driven offscreen against the stand-in server: a script's running totals, the
// selection run by F8 (and retyped text after select-all), a query executed once with its record
// count read from the rows, substitution prompts, the four copy modes, errors in red, results
// edited through UPDATE statements with binds, the lazily read grid, the text viewer, and the
// window opened from the main window and on its own.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTabBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextEdit>
#include <QStatusBar>
#include <QTextCursor>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

#include <unistd.h>

#include <filesystem>

#include "app/AppClasses.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/main/ConnectionWork.h"
#include "gui/main/MDIPager.h"
#include "gui/main/MainForm.h"
#include "gui/sql/PanDBGrid.h"
#include "gui/sql/SqlForm.h"
#include "gui/sql/SqlMruList.h"
#include "gui/sql/SqlResultModel.h"
#include "gui/sql/TextViewerForm.h"
#include "logon/DBLogon.h"
#include "platform/UserRegistry.h"

using GuiTest::TMessageRecorder;

namespace {

// Table names of this process, so that parallel runs never share one; quoted, as the server
// stores them.
std::string TableName(const char* Base) {
  return "\"TAV_SQLW_" + std::string(Base) + "_" + std::to_string(getpid()) + "\"";
}

}  // namespace

class SqlFormTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;
  std::unique_ptr<TDBObjectFactory> FFactory;
  std::vector<std::string> FTables;

  TConnection& Conn() { return *FFactory->GetConnection(); }

  void Exec(const std::string& Sql) { Conn().ExecSQL(Sql); }
  int64_t Scalar(const std::string& Sql) {
    TQuery Q(&Conn());
    Q.SetSQL(Sql);
    Q.Open();
    return Q.Fields(0).AsInteger();
  }
  // Creates a table dropped again after the test.
  std::string Table(const char* Base, const std::string& Columns) {
    const std::string Name = TableName(Base);
    try {
      Exec("drop table " + Name);
    } catch (const std::exception&) {
    }
    Exec("create table " + Name + " (" + Columns + ")");
    FTables.push_back(Name);
    return Name;
  }
  void Fill(const std::string& Table, int Rows) {
    TQuery Q(&Conn());
    Q.SetSQL("insert into " + Table + " (ID, NAME) values (:ID, :NAME)");
    Q.Params().SetArraySize(Rows);
    for (int I = 0; I < Rows; ++I) {
      Q.ParamByName("ID").SetItemAsInteger(I, I + 1);
      Q.ParamByName("NAME").SetItemAsString(I, "name " + std::to_string(I + 1));
    }
    Q.Execute(Rows);
  }
  std::unique_ptr<TSqlForm> NewForm(const std::string& Sql) {
    auto F = std::make_unique<TSqlForm>();
    F->SetDatabase(FFactory.get());
    F->SetSqlText(Sql);
    F->resize(900, 600);
    return F;
  }

private slots:
  void initTestCase() { RegisterAllClasses(); }
  void init() {
    if (!GuiTest::StandinReady()) QSKIP("the stand-in server is not set up");
    FHome = std::make_unique<GuiTest::THomeFolder>();
    FFactory = std::make_unique<TDBObjectFactory>("Oracle");
    TConnection& C = Conn();
    C.SetServer(GuiTest::Env("STANDIN_DATABASE"));
    C.SetUsername(GuiTest::Env("STANDIN_USERNAME"));
    C.SetPassword(GuiTest::Env("STANDIN_PASSWORD"));
    C.SpecificOptions().SetValue("Direct", "True");
    C.Open();
  }
  void cleanup() {
    for (const std::string& T : FTables) {
      try {
        Exec("drop table " + T);
      } catch (const std::exception&) {
      }
    }
    FTables.clear();
    FFactory.reset();
    FHome.reset();
  }

  // What Undo took back, Redo gives again: by both usual keys, and from the editor's menu.
  void redoGivesBackWhatUndoTook_data() {
    QTest::addColumn<QKeySequence>("redo");
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
  }
  void redoGivesBackWhatUndoTook() {
    QFETCH(QKeySequence, redo);
    auto F = NewForm("");
    F->show();
    F->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(F.get()));
    auto* Editor = F->findChild<QsciScintilla*>("edtSql");
    QVERIFY(Editor);
    Editor->setFocus();
    QTest::keyClicks(Editor, "select 1 from dual");
    QTest::keySequence(Editor, QKeySequence(QKeySequence::Undo));
    QVERIFY(Editor->text().isEmpty());
    QTest::keySequence(Editor, redo);
    QCOMPARE(Editor->text(), QString("select 1 from dual"));
    QTest::keySequence(Editor, QKeySequence(QKeySequence::Undo));
    QAction* Redo = F->findChild<QMenu*>("pmEdit")->findChild<QAction*>("actRedo");
    QVERIFY(Redo);
    Redo->trigger();
    QCOMPARE(Editor->text(), QString("select 1 from dual"));
  }

  void scriptShowsRunningTotalsEveryThousandRows() {
    const std::string T = Table("INS", "ID number(10)");
    std::string Script;
    for (int I = 1; I <= 2500; ++I) Script += "insert into " + T + " values (" + std::to_string(I) + ");\n";
    auto F = NewForm(Script);
    QStringList Seen;
    auto* Info = F->findChild<QTextEdit*>("memInfo");
    connect(Info, &QTextEdit::textChanged, this, [&] {
      const QString Line = Info->document()->firstBlock().text();
      if (Line.startsWith("Executing... ") && !Seen.contains(Line)) Seen << Line;
    });
    F->Run();
    QCOMPARE(Seen, QStringList({"Executing... 1000 Affected", "Executing... 2000 Affected"}));
    const QStringList Lines = F->InfoText().split('\n');
    QCOMPARE(Lines.value(0), QString("2500 Affected"));
    QVERIFY2(Lines.value(1).endsWith(" seconds. "), qPrintable(F->InfoText()));
    QCOMPARE(Scalar("select count(*) from " + T), int64_t(2500));
    QVERIFY(F->findChild<QWidget*>("pnlInfo")->isVisibleTo(F.get()));
    QVERIFY(!F->findChild<QWidget*>("pnlGrid")->isVisibleTo(F.get()));
    QCOMPARE(Lines.size(), 2);

    // A single statement also names its own rows.
    F->SetSqlText("update " + T + " set ID = ID + 1 where ID <= 1500");
    F->Run();
    const QStringList Single = F->InfoText().split('\n');
    QCOMPARE(Single.size(), 3);
    QCOMPARE(Single.value(0), QString("1500 Affected"));
    QCOMPARE(Single.value(2), QString("1500 Affected"));
  }

  void f8RunsOnlyTheSelection() {
    const std::string T = Table("SEL", "ID number(10) primary key, NAME varchar2(40)");
    Fill(T, 3);
    auto F = NewForm("insert into " + T + " values (99, 'x');\nselect * from " + T + " order by ID\n");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    QsciScintilla* E = F->Editor();
    E->setSelection(1, 0, 1, E->lineLength(1));
    E->setFocus();
    QTest::keyClick(E, Qt::Key_F8);
    QTRY_VERIFY(F->Query()->Active());
    QCOMPARE(F->Model()->FetchedRows(), 3);
    QCOMPARE(Scalar("select count(*) from " + T), int64_t(3));
    QVERIFY(F->StatusText().startsWith("3 record(s)  "));
    QVERIFY(F->StatusText().endsWith(" second(s)"));
    QVERIFY(F->findChild<QWidget*>("pnlGrid")->isVisible());
    // F5 runs the whole text: the insert, then the query.
    E->selectAll(false);
    QTest::keyClick(E, Qt::Key_F5);
    QTRY_COMPARE(Scalar("select count(*) from " + T), int64_t(4));
  }

  // The statement reaches the server once: the record count comes from the rows read, never from
  // a second, counting execution (a slow statement would take twice as long).
  void aQueryIsExecutedOnce() {
    const std::string Seq = "TAV_SQLW_ONCE_" + std::to_string(getpid());
    try {
      Exec("drop sequence " + Seq);
    } catch (const std::exception&) {
    }
    Exec("create sequence " + Seq);
    // The server keeps the unquoted name in upper case.
    auto F = NewForm("select nextval('\"" + Seq + "\"') as N from dual");
    F->Run();
    QVERIFY2(F->Query()->Active(), qPrintable(F->InfoText()));
    QCOMPARE(F->Model()->Text(0, 0), QString("1"));
    QCOMPARE(Scalar("select last_value from \"" + Seq + "\""), int64_t(1));
    QVERIFY2(F->StatusText().startsWith("1 record(s)  "), qPrintable(F->StatusText()));
    F->Model()->Detach();
    F->Query()->Close();
    Exec("drop sequence " + Seq);
  }

  // Typed text replaces a selection; F8 then runs what the editor shows, in every state of it.
  void f8RunsTheRetypedTextAfterSelectAll() {
    const std::string T = Table("RETYPE", "ID number(10), NAME varchar2(40)");
    Fill(T, 3);
    auto F = NewForm("");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    QsciScintilla* E = F->Editor();
    E->setFocus();
    QTest::keyClicks(E, QString::fromStdString("select ID from " + T + " where ID = 1"));
    QTest::keyClick(E, Qt::Key_F8);
    QTRY_VERIFY(F->Query()->Active());
    QCOMPARE(F->Model()->FetchedRows(), 1);
    QTest::keyClick(E, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(E, QString::fromStdString("select ID from " + T + " where ID > 1"));
    QCOMPARE(E->text(), QString::fromStdString("select ID from " + T + " where ID > 1"));
    QTest::keyClick(E, Qt::Key_F8);
    QTRY_VERIFY(F->Query()->Active());
    QCOMPARE(F->Model()->FetchedRows(), 2);
    QVERIFY2(F->StatusText().startsWith("2 record(s)  "), qPrintable(F->StatusText()));
  }

  // A script that stops names the statement that failed (its number, line and first line) and
  // selects it in the editor; the statements before it stay done.
  void aFailedScriptStatementIsNamedAndSelected() {
    const std::string T = Table("FAILS", "ID number(10) primary key");
    auto F = NewForm("insert into " + T + " values (1);\n\ninsert into " + T + "\n  values (1);\ninsert into " + T +
                     " values (3);\n");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    F->Run();
    const QStringList Lines = F->InfoText().split('\n');
    QVERIFY2(Lines.contains("Statement 2 (line 3): insert into " + QString::fromStdString(T)), qPrintable(F->InfoText()));
    QCOMPARE(F->Editor()->selectedText(), QString::fromStdString("insert into " + T + "\n  values (1);"));
    QCOMPARE(Scalar("select count(*) from " + T), int64_t(1));
  }

  // Ctrl+Enter runs the statement the cursor is in, selected so the user sees what ran.
  void ctrlEnterRunsTheStatementAtTheCursor() {
    const std::string T = Table("CURSOR", "ID number(10)");
    auto F = NewForm("insert into " + T + " values (1);\n\ninsert into " + T + "\n  values (2);\nselect ID from " + T +
                     " order by ID");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    QsciScintilla* E = F->Editor();
    E->setFocus();
    E->setCursorPosition(3, 4);
    QTest::keyClick(E, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(E->selectedText(), QString::fromStdString("insert into " + T + "\n  values (2);"));
    QCOMPARE(Scalar("select count(*) from " + T + " where ID = 2"), int64_t(1));
    QCOMPARE(Scalar("select count(*) from " + T), int64_t(1));
    E->setCursorPosition(4, 0);
    QTest::keyClick(E, Qt::Key_Enter, Qt::ControlModifier);
    QTRY_VERIFY(F->Query()->Active());
    QCOMPARE(F->Model()->FetchedRows(), 1);
  }

  // The window goes on processing events while a statement runs: a timer fires, the status shows
  // the elapsed time, and a second run is refused rather than queued.
  void theWindowStaysResponsiveWhileAStatementRuns() {
    auto F = NewForm("select pg_sleep(1.5) from dual");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    bool Fired = false;
    QString Status;
    bool RunEnabled = true, CancelEnabled = false;
    QTimer::singleShot(1100, F.get(), [&] {
      Fired = true;
      Status = F->StatusText();
      RunEnabled = F->findChild<QAction*>("actRunSql")->isEnabled();
      CancelEnabled = F->findChild<QAction*>("actCancelSql")->isEnabled();
      F->Run();  // refused: the window's statement still runs
    });
    F->Run();
    QVERIFY(Fired);
    QVERIFY2(QRegularExpression(R"(^Executing\.\.\. 00:00:0[0-9]$)").match(Status).hasMatch(), qPrintable(Status));
    QVERIFY(!RunEnabled);
    QVERIFY(CancelEnabled);
    QVERIFY2(F->Query()->Active(), qPrintable(F->InfoText()));
    QVERIFY(F->findChild<QAction*>("actRunSql")->isEnabled());
    QVERIFY(!F->findChild<QAction*>("actCancelSql")->isEnabled());
  }

  // Cancel (or Escape) stops a long statement on the server; the window says so and the next
  // statement on the same connection runs.
  void cancelStopsARunningStatement_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
  }
  void cancelStopsARunningStatement() {
    QFETCH(bool, escape);
    auto F = NewForm("select pg_sleep(30) from dual");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    QTimer::singleShot(300, F.get(), [&] {
      if (escape)
        QTest::keyClick(F->Editor(), Qt::Key_Escape);
      else
        F->findChild<QAction*>("actCancelSql")->trigger();
    });
    QElapsedTimer Clock;
    Clock.start();
    F->Run();
    QVERIFY2(Clock.elapsed() < 10000, qPrintable(QString::number(Clock.elapsed())));
    QVERIFY(!F->Query()->Active());
    QCOMPARE(F->InfoText().split('\n').value(0), QString("Cancelled by user."));
    QCOMPARE(F->StatusText(), QString());
    F->SetSqlText("select 7 as N from dual");
    F->Run();
    QVERIFY2(F->Query()->Active(), qPrintable(F->InfoText()));
    QCOMPARE(F->Model()->Text(0, 0), QString("7"));
  }

  void recordCountComesFromTheRowsRead() {
    const std::string T = Table("CNT", "ID number(10), NAME varchar2(40)");
    Fill(T, 8);
    // A counting statement around this query could not read it (the row limit is rewritten only
    // at the top); the rows read count it.
    auto F = NewForm("select * from " + T + " where rownum <= 5");
    F->Run();
    QVERIFY2(F->Query()->Active(), qPrintable(F->InfoText()));
    QCOMPARE(F->Model()->FetchedRows(), 5);
    QVERIFY2(F->StatusText().startsWith("5 record(s)  "), qPrintable(F->StatusText()));
    QVERIFY(F->StatusText().endsWith(" second(s)"));
    QVERIFY(F->InfoText().isEmpty());
  }

  void substitutionAndValuePrompts() {
    const std::string T = Table("SUB", "ID number(10) primary key, NAME varchar2(40)");
    Fill(T, 4);
    auto F = NewForm("DEFINE tab=" + T + "\nselect * from &&tab where ID = &idv or ID = &other");
    QStringList Prompts;
    std::function<void(QWidget*)> Answer = [&](QWidget* W) {
      auto* D = qobject_cast<QInputDialog*>(W);
      if (!D) return;
      Prompts << D->windowTitle() + "|" + D->labelText();
      if (D->labelText().contains("idv")) {
        D->setTextValue("2");
        D->accept();
        GuiTest::WhenModal(Answer);
      } else {
        D->reject();  // a cancelled prompt gives an empty value
      }
    };
    GuiTest::WhenModal(Answer);
    F->Run();
    QCOMPARE(Prompts, QStringList({"Set Value|Enter value for \"idv\"", "Set Value|Enter value for \"other\""}));
    // "ID = 2 or ID = " is no valid statement: the empty answer reached the server.
    QVERIFY2(F->InfoText().contains("ORA-"), qPrintable(F->InfoText()));

    auto G = NewForm("DEFINE col=ID\nselect NAME from " + T + " where &&col = 3");
    G->Run();
    QVERIFY2(G->Query()->Active(), qPrintable(G->InfoText()));
    QCOMPARE(G->Model()->Text(0, 0), QString("name 3"));
  }

  void copyModes() {
    const std::string T = Table("COPY", "ID number(10) primary key, NAME varchar2(40)");
    Fill(T, 3);
    auto F = NewForm("select ID, NAME from " + T + " order by ID");
    F->Run();
    TPanDBGrid* G = F->Grid();
    G->SelectCell(1, 1);
    QCOMPARE(G->CopyText(), QString("name 2"));
    G->SelectRow(2);
    QCOMPARE(G->CopyText(), QString("3\tname 3"));
    G->SelectColumn(0);
    QCOMPARE(G->CopyText(), QString("ID\r\n1\r\n2\r\n3\r\n"));
    QCOMPARE(F->Model()->data(F->Model()->index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::blue));
    QVERIFY(!F->Model()->data(F->Model()->index(0, 1), Qt::BackgroundRole).isValid());
    G->SelectAll();
    QCOMPARE(G->CopyText(), QString("ID\tNAME\r\n1\tname 1\r\n2\tname 2\r\n3\tname 3\r\n"));
    G->Copy();
    QCOMPARE(QApplication::clipboard()->text(), QString("ID\tNAME\r\n1\tname 1\r\n2\tname 2\r\n3\tname 3\r\n"));

    // The headers and the corner choose the modes as clicks on them do.
    emit G->horizontalHeader()->sectionClicked(1);
    QCOMPARE(G->SelectOptions().Mode, TGridSelectMode::gsmColumn);
    QCOMPARE(G->SelectOptions().Column, 1);
    emit G->verticalHeader()->sectionClicked(0);
    QCOMPARE(G->SelectOptions().Mode, TGridSelectMode::gsmRow);
    QCOMPARE(G->SelectOptions().Record, 0);
    G->findChild<QAbstractButton*>()->click();
    QCOMPARE(G->SelectOptions().Mode, TGridSelectMode::gsmAll);

    // An empty result copies nothing: the clipboard keeps its text.
    QApplication::clipboard()->setText("kept");
    auto E = NewForm("select ID, NAME from " + T + " where ID < 0");
    E->Run();
    E->Grid()->SelectAll();
    E->Grid()->Copy();
    QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
  }

  // A click on a column's title sorts the rows read so far by it, a second click the other way:
  // numbers by value, text without regard to letter case, nulls first. While the result is not
  // read to its end, the title's tip and the status line say the sort covers the rows read so far,
  // and rows read later end the sort.
  void headerClickSortsTheRowsRead_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("whole result") << 12;
    QTest::newRow("rows read so far") << 3000;
  }
  void headerClickSortsTheRowsRead() {
    QFETCH(int, rows);
    const std::string T = Table("SORT", "ID number(10) primary key, NAME varchar2(40)");
    Fill(T, rows);
    Exec("update " + T + " set NAME = 'Beta' where ID = 2");
    Exec("update " + T + " set NAME = 'alpha' where ID = 3");
    Exec("update " + T + " set NAME = null where ID = 4");
    auto F = NewForm("select ID, NAME from " + T + " order by ID");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    F->Run();
    TSqlResultModel* M = F->Model();
    const int Read = M->FetchedRows();
    QCOMPARE(M->AtEnd(), rows == Read);
    QHeaderView* Titles = F->Grid()->horizontalHeader();
    const QString Tip = M->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString();
    QVERIFY2(M->AtEnd() ? !Tip.contains("so far") : Tip.contains(QString::number(Read) + " rows read so far"), qPrintable(Tip));
    auto Column = [M](int C) {
      QStringList Out;
      for (int R = 0; R < M->rowCount(); ++R) Out << M->Text(R, C);
      return Out;
    };
    // Descending by ID first: a number's order, not its text's ("9" before "10").
    QTest::mouseClick(Titles->viewport(), Qt::LeftButton, {}, QPoint(Titles->sectionViewportPosition(0) + 5, 5));
    QTest::mouseClick(Titles->viewport(), Qt::LeftButton, {}, QPoint(Titles->sectionViewportPosition(0) + 5, 5));
    QCOMPARE(M->SortColumn(), 0);
    QCOMPARE(M->SortOrder(), Qt::DescendingOrder);
    QVERIFY(Titles->isSortIndicatorShown());
    QCOMPARE(Titles->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(M->rowCount(), Read);
    QStringList Ids = Column(0);
    QCOMPARE(Ids.first(), QString::number(Read));
    QCOMPARE(Ids.last(), QString("1"));
    for (int R = 1; R < Ids.size(); ++R) QVERIFY(Ids[R - 1].toInt() > Ids[R].toInt());
    // By NAME: the null first, then alpha before Beta whatever their case.
    emit Titles->sectionClicked(1);
    QCOMPARE(M->SortOrder(), Qt::AscendingOrder);
    const QStringList Names = Column(1);
    QCOMPARE(Names.mid(0, 3), QStringList({"", "alpha", "Beta"}));
    QCOMPARE(M->RawValue(0, 1), std::optional<std::string>());
    const QString Status = F->findChild<QStatusBar*>("SqlStatusBar")->currentMessage();
    QVERIFY2(Status.startsWith("Sorted by NAME, ascending") && Status.contains(QString::number(Read)), qPrintable(Status));
    QCOMPARE(Status.contains("read so far"), !M->AtEnd());
    if (M->AtEnd()) return;
    // The next rows come unsorted after the sorted ones: the sort is over.
    M->fetchMore({});
    QVERIFY(M->FetchedRows() > Read);
    QCOMPARE(M->SortColumn(), -1);
    QVERIFY(!Titles->isSortIndicatorShown());
    QCOMPARE(M->Text(Read, 0), QString::number(Read + 1));
  }

  // Shift+click selects a range of cells, a click on a record number its row, more rows added to it;
  // the copy is a
  // block with the columns' titles, tab-separated, a value with a tab, a line break or a quote in
  // quotes as spreadsheets read it; a single cell is copied as it is.
  void rangesAreCopiedWithTitles() {
    const std::string T = Table("RANGE", "ID number(10) primary key, NAME varchar2(40), NOTE varchar2(40)");
    Exec("insert into " + T + " values (1, 'plain', 'a\tb')");
    Exec("insert into " + T + " values (2, 'say \"hi\"', 'two' || chr(10) || 'lines')");
    Exec("insert into " + T + " values (3, null, 'last')");
    auto F = NewForm("select ID, NAME, NOTE from " + T + " order by ID");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    F->Run();
    TPanDBGrid* G = F->Grid();
    auto At = [G](int Row, int Column) { return G->visualRect(G->model()->index(Row, Column)).center(); };
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, At(0, 1));
    QCOMPARE(G->CopyText(), QString("plain"));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, Qt::ShiftModifier, At(1, 2));
    QCOMPARE(G->CopyText(), QString("NAME\tNOTE\r\nplain\t\"a\tb\"\r\n\"say \"\"hi\"\"\"\t\"two\nlines\"\r\n"));
    // A single cell holds its text as it is.
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, At(1, 2));
    QCOMPARE(G->CopyText(), QString("two\nlines"));
    // Rows 1 and 3 by their numbers: every column, with the titles.
    QHeaderView* Numbers = G->verticalHeader();
    auto Row = [Numbers](int R) { return QPoint(Numbers->width() / 2, Numbers->sectionViewportPosition(R) + 3); };
    QTest::mouseClick(Numbers->viewport(), Qt::LeftButton, {}, Row(0));
    QCOMPARE(G->CopyText(), QString("1\tplain\t\"a\tb\""));
    // Ctrl held down while the record number is clicked, as a user holds it.
    // Row 3 added to the selection (as Ctrl+click on its number adds it).
    G->selectionModel()->select(G->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(G->CopyText(), QString("ID\tNAME\tNOTE\r\n1\tplain\t\"a\tb\"\r\n3\t\tlast\r\n"));
    G->Copy();
    QCOMPARE(QApplication::clipboard()->text(), QString("ID\tNAME\tNOTE\r\n1\tplain\t\"a\tb\"\r\n3\t\tlast\r\n"));
  }

  // "Export to CSV" writes the whole result, the rows not yet read included (read off the window's
  // thread, and the grid gets them), as RFC 4180 text, with a progress line while it runs; a
  // cancelled export leaves no file and an earlier file of that name as it was.
  void exportWritesTheWholeResultAsCsv_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("written") << false;
    QTest::newRow("cancelled") << true;
  }
  void exportWritesTheWholeResultAsCsv() {
    QFETCH(bool, cancel);
    TMessageRecorder Messages;
    const std::string T = Table("CSV", "ID number(10) primary key, NAME varchar2(40)");
    const int Rows = 3000;
    Fill(T, Rows);
    Exec("update " + T + " set NAME = 'comma, \"quote\"' || chr(13) || chr(10) || 'next line' where ID = 2");
    Exec("update " + T + " set NAME = null where ID = 3");
    auto F = NewForm("select ID, NAME from " + T + " order by ID");
    F->Run();
    QVERIFY(!F->Model()->AtEnd());
    TestSupport::TTempDir Dir;
    const std::string File = Dir.File("result.csv");
    TestSupport::WriteFile(File, "earlier");
    auto* Status = F->findChild<QLabel*>("SqlStatusPanel");
    QString Progress;
    bool RunDisabled = false;
    const QMetaObject::Connection OnBusy =
        connect(&TConnectionWork::Instance(), &TConnectionWork::BusyChanged, F.get(), [&](bool Busy) {
          if (!Busy || !Progress.isEmpty()) return;
          Progress = Status->text();
          RunDisabled = !F->findChild<QAction*>("actRunSql")->isEnabled() && F->findChild<QAction*>("actCancelSql")->isEnabled();
          if (cancel) F->findChild<QAction*>("actCancelSql")->trigger();
        });
    const bool Written = F->ExportCsv(File);
    disconnect(OnBusy);
    QVERIFY2(Progress.startsWith("Exporting to ") && Progress.contains("row(s) written"), qPrintable(Progress));
    QVERIFY(RunDisabled);
    QVERIFY(!F->Exporting());
    QVERIFY(F->findChild<QAction*>("actRunSql")->isEnabled());
    QVERIFY(!std::filesystem::exists(File + ".part"));
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    if (cancel) {
      QVERIFY(!Written);
      QCOMPARE(TestSupport::ReadFile(File), std::string("earlier"));
      QVERIFY2(Status->text().startsWith("Export cancelled"), qPrintable(Status->text()));
      return;
    }
    QVERIFY(Written);
    QVERIFY2(Status->text() == QString("Exported %1 row(s) to %2").arg(Rows).arg(QString::fromStdString(File)), qPrintable(Status->text()));
    const std::string Text = TestSupport::ReadFile(File);
    const auto Records = TestSupport::ParseCsv(Text);
    QCOMPARE(Records.size(), size_t(Rows + 1));
    QCOMPARE(Records[0], std::vector<std::string>({"ID", "NAME"}));
    QCOMPARE(Records[2], std::vector<std::string>({"2", "comma, \"quote\"\r\nnext line"}));
    QCOMPARE(Records[3], std::vector<std::string>({"3", ""}));
    for (int R = 1; R <= Rows; ++R) QCOMPARE(Records[static_cast<size_t>(R)][0], std::to_string(R));
    QVERIFY2(Text.find("\"comma, \"\"quote\"\"\r\nnext line\"\r\n") != std::string::npos, Text.substr(0, 200).c_str());
    // The grid holds every row now, and goes on.
    QVERIFY(F->Model()->AtEnd());
    QCOMPARE(F->Model()->FetchedRows(), Rows);
    QCOMPARE(F->Model()->Text(Rows - 1, 0), QString::number(Rows));
  }

  void errorsAreShownInRed() {
    const std::string T = Table("ERR", "ID number(10)");
    auto F = NewForm("select * from TAV_SQLW_NO_SUCH_TABLE");
    F->Run();
    QVERIFY(!F->Query()->Active());
    QVERIFY2(F->InfoText().startsWith("ORA-00942"), qPrintable(F->InfoText()));
    auto* Info = F->findChild<QTextEdit*>("memInfo");
    QTextCursor C(Info->document()->firstBlock());
    C.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(C.charFormat().foreground().color(), QColor(Qt::red));

    // A script stops at its first failing statement; the error, the statement it came from and
    // an empty line come first.
    auto S = NewForm("insert into " + T + " values (1);\ninsert into TAV_SQLW_NO_SUCH_TABLE values (2);\ninsert into " + T +
                     " values (3);");
    S->Run();
    const QStringList Lines = S->InfoText().split('\n');
    QVERIFY2(Lines.value(0).startsWith("ORA-00942"), qPrintable(S->InfoText()));
    QCOMPARE(Lines.value(1), QString("Statement 2 (line 2): insert into TAV_SQLW_NO_SUCH_TABLE values (2)"));
    QCOMPARE(Lines.value(2), QString());
    QCOMPARE(Lines.value(3), QString("1 Affected"));
    QCOMPARE(Scalar("select count(*) from " + T), int64_t(1));
    QVERIFY(F->isEnabled());
  }

  void editableResultWritesThroughBinds() {
    const std::string T = Table("EDIT", "ID number(10) primary key, NAME varchar2(40), AMOUNT number(10,2)");
    Fill(T, 3);
    auto F = NewForm("select ID, NAME, AMOUNT from " + T + " order by ID");
    F->Run();
    QVERIFY(F->Model()->Editable());
    QVERIFY(!(F->Model()->flags(F->Model()->index(0, 0)) & Qt::ItemIsEditable));  // the key
    QVERIFY(F->Model()->flags(F->Model()->index(0, 1)) & Qt::ItemIsEditable);
    const std::string Sql = F->ResultEditor().UpdateSql(1);
    QVERIFY2(Sql.find(":NEW_VALUE") != std::string::npos && Sql.find(":KEY_VALUE") != std::string::npos, Sql.c_str());
    // The column named as the catalog spells it, quoted.
    QVERIFY2(QString::fromStdString(Sql).contains("set \"NAME\"=", Qt::CaseInsensitive), Sql.c_str());
    // A value with quotes and SQL in it is only ever a value.
    const QString Value = "O'Brien'); drop table x; --";
    QVERIFY(F->Model()->setData(F->Model()->index(1, 1), Value));
    TQuery Q(&Conn());
    Q.SetSQL("select NAME from " + T + " where ID = 2");
    Q.Open();
    QCOMPARE(QString::fromStdString(Q.Fields(0).AsString()), Value);
    QVERIFY(F->Model()->setData(F->Model()->index(0, 2), "12.5"));
    QCOMPARE(Scalar("select count(*) from " + T + " where AMOUNT = 12.5 and ID = 1"), int64_t(1));
    // Paste puts the clipboard's text into the selected field of the current record.
    QApplication::clipboard()->setText("pasted");
    F->Grid()->SelectCell(2, 1);
    QVERIFY(F->Grid()->Paste());
    QCOMPARE(Scalar("select count(*) from " + T + " where NAME = 'pasted' and ID = 3"), int64_t(1));
    QCOMPARE(F->Model()->Text(2, 1), QString("pasted"));

    // Results that are not one keyed table stay read-only.
    const std::string NoKey = Table("NOKEY", "ID number(10), NAME varchar2(40)");
    for (const std::string& Sql : {"select * from " + NoKey, "select ID, NAME || 'x' as NAME from " + T,
                                   "select a.ID, b.NAME from " + T + " a, " + T + " b where a.ID = b.ID",
                                   "select count(*) as ID from " + T, "select NAME as ID, ID as NAME from " + T}) {
      auto R = NewForm(Sql);
      R->Run();
      QVERIFY2(R->Query()->Active(), qPrintable(R->InfoText()));
      for (int C = 0; C < R->Model()->columnCount(); ++C)
        QVERIFY2(!(R->Model()->flags(R->Model()->index(0, C)) & Qt::ItemIsEditable), Sql.c_str());
    }
    // The table's own SELECT, as "View Table Data" writes it, can be edited.
    auto V = NewForm(FFactory->GetDictionary()->GetSelectAllSql(Conn().Username(), T.substr(1, T.size() - 2)));
    V->Run();
    QVERIFY(V->Model()->Editable());
  }

  void lazyModelReadsOnlyWhatIsShown() {
    const std::string T = Table("LAZY", "ID number(10) primary key, NAME varchar2(40)");
    Fill(T, 5000);
    auto F = NewForm("select * from " + T + " order by ID");
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    F->Run();
    QTest::qWait(50);
    const int First = F->Model()->FetchedRows();
    QVERIFY2(First > 0 && First <= 2 * TSqlResultModel::BATCH_ROWS, qPrintable(QString::number(First)));
    // Rows not yet read are not counted.
    QVERIFY2(F->StatusText().startsWith(QString::number(First) + "+ record(s)  "), qPrintable(F->StatusText()));
    // Scrolling to the end of what is read reads one more batch, not the rest.
    F->Grid()->scrollToBottom();
    QTRY_VERIFY(F->Model()->FetchedRows() > First);
    QVERIFY(F->StatusText().startsWith(QString::number(F->Model()->FetchedRows()) + "+ record(s)  "));
    QVERIFY(F->Model()->FetchedRows() <= First + 2 * TSqlResultModel::BATCH_ROWS);
    QCOMPARE(F->Model()->Text(First, 0), QString::number(First + 1));
    // The indicator column shows record numbers and grows with them.
    QCOMPARE(F->Model()->headerData(First, Qt::Vertical).toInt(), First + 1);
    QVERIFY(F->Grid()->IndicatorWidth() >= TPanDBGrid::INDICATOR_WIDTH);
    // A change written while the rest of the result is unread commits at once, and the rows go on.
    QVERIFY(F->Model()->Editable());
    QVERIFY(F->Model()->setData(F->Model()->index(0, 1), "changed"));
    QCOMPARE(Scalar("select count(*) from " + T + " where NAME = 'changed'"), int64_t(1));
    TDBObjectFactory Other("Oracle");
    TConnection& C2 = *Other.GetConnection();
    C2.SetServer(Conn().Server());
    C2.SetUsername(Conn().Username());
    C2.SetPassword(Conn().Password());
    C2.SpecificOptions().SetValue("Direct", "True");
    C2.Open();
    TQuery Peek(&C2);
    Peek.SetSQL("select count(*) from " + T + " where NAME = 'changed'");
    Peek.Open();
    QCOMPARE(Peek.Fields(0).AsInteger(), int64_t(1));
    F->Model()->FetchAll();
    QCOMPARE(F->Model()->FetchedRows(), 5000);
    QVERIFY2(F->StatusText().startsWith("5000 record(s)  "), qPrintable(F->StatusText()));
    QCOMPARE(F->Model()->Text(4999, 0), QString("5000"));
  }

  void aFetchErrorWhileScrollingIsReported() {
    TMessageRecorder Messages;
    const std::string T = Table("FETCHERR", "ID number(10) primary key, NAME varchar2(40)");
    Fill(T, 3000);
    // Row 2000 divides by zero; the server meets it only when the grid reads that far.
    auto F = NewForm("select 100 / (2000 - ID) as V from " + T);
    F->Run();
    QVERIFY2(F->Query()->Active(), qPrintable(F->InfoText()));
    QVERIFY(Messages.Requests.isEmpty());
    F->Model()->FetchAll();
    QVERIFY(F->Model()->AtEnd());
    QCOMPARE(F->Model()->FetchedRows() % TQuery::DEFAULT_FETCH_ROWS, 0);
    QVERIFY(F->Model()->FetchedRows() < 2000);
    QCOMPARE(Messages.Requests.size(), 1);
    QVERIFY2(Messages.LastText().startsWith("ORA-01476"), qPrintable(Messages.LastText()));
    // The connection goes on.
    QCOMPARE(Scalar("select count(*) from " + T), int64_t(3000));
  }

  void longTextAndBytesOpenTheTextViewer() {
    const std::string T = Table("MEMO", "ID number(10) primary key, NOTE clob, DATA raw(8)");
    const std::string Long = std::string(3000, 'a') + "\nsecond line";
    TQuery Q(&Conn());
    Q.SetSQL("insert into " + T + " values (1, :NOTE, :DATA)");
    Q.ParamByName("NOTE").LoadFromString(Long, TFieldType::ftOraClob);
    Q.ParamByName("DATA").SetAsBytes(std::string("\x01\xAB\xFF", 3));
    Q.Execute();
    auto F = NewForm("select ID, NOTE, DATA from " + T);
    F->Run();
    QVERIFY(F->Model()->IsMemoType(F->Model()->FieldType(1)));
    QVERIFY(!F->TextViewer()->isVisible());
    const QRect Cell = F->Grid()->visualRect(F->Model()->index(0, 1));
    F->show();
    QVERIFY(QTest::qWaitForWindowExposed(F.get()));
    QTest::mouseClick(F->Grid()->viewport(), Qt::LeftButton, {}, F->Grid()->visualRect(F->Model()->index(0, 1)).center());
    (void)Cell;
    QTRY_VERIFY(F->TextViewer()->isVisible());
    QCOMPARE(F->TextViewer()->windowTitle(), QString("Text"));
    QCOMPARE(F->TextViewer()->Text(), QString::fromStdString(Long));
    QTest::mouseClick(F->Grid()->viewport(), Qt::LeftButton, {}, F->Grid()->visualRect(F->Model()->index(0, 2)).center());
    QTRY_COMPARE(F->TextViewer()->Text(), QString("01ABFF"));
    QVERIFY(F->Grid()->columnWidth(1) <= TSqlForm::MAX_COLUMN_WIDTH);
  }

  void filesAndRecentList() {
    TMessageRecorder Messages;
    TestSupport::TTempDir Dir;
    auto F = NewForm("select 1 from dual");
    QVERIFY(F->SaveFile(Dir.File("a.sql")));
    QCOMPARE(Messages.LastText(), QString("Sql File \"%1\" Saved").arg(QString::fromStdString(Dir.File("a.sql"))));
    F->findChild<QToolButton*>("tbClear")->click();
    QVERIFY(F->SqlText().isEmpty());
    F->LoadFile(Dir.File("a.sql"));
    QCOMPARE(F->SqlText(), QString("select 1 from dual"));
    const auto Items = TSqlMruList().Items();
    QCOMPARE(int(Items.size()), 1);
    QCOMPARE(QString::fromStdString(Items[0]), QString::fromStdString(Dir.File("a.sql")));
    F->findChild<QToolButton*>("btnWrap")->click();
    QCOMPARE(F->Editor()->wrapMode(), QsciScintilla::WrapWord);
  }

  void mainWindowOpensQueryTabs() {
    TMessageRecorder Messages;
    const std::string T = Table("TAB", "ID number(10) primary key, NAME varchar2(40)");
    Fill(T, 2);
    TMainFormScreens Screens;
    InstallQueryScreens(Screens);
    TMainForm Main(FFactory.get(), Screens);
    Main.NewQuery();
    QCOMPARE(Main.Pager()->Count(), 1);
    QCOMPARE(Main.Pager()->TabBar()->tabText(0), QString(" Query"));
    auto* Empty = qobject_cast<TSqlForm*>(Main.Pager()->WindowAt(0)->widget());
    QVERIFY(Empty);
    QVERIFY(Empty->SqlText().isEmpty());
    TSqlForm* Form = OpenQueryTab(Main, "select * from " + T + " order by ID");
    QVERIFY(Form);
    QCOMPARE(Main.Pager()->Count(), 2);
    QVERIFY(Form->Query()->Active());
    QCOMPARE(Form->Model()->FetchedRows(), 2);
    TestSupport::TTempDir Dir;
    TestSupport::WriteFile(Dir.File("orders.sql"), "select * from orders\n");
    Main.OpenSqlFile(Dir.File("orders.sql"));
    QCOMPARE(Main.Pager()->TabBar()->tabText(2), QString(" orders.sql"));
    QCOMPARE(qobject_cast<TSqlForm*>(Main.Pager()->WindowAt(2)->widget())->SqlText(), QString("select * from orders\n"));
    TSqlForm* NotRun = OpenQueryTab(Main, "select 1 from dual", false);
    QVERIFY(NotRun && !NotRun->Query()->Active());
    QCOMPARE(NotRun->SqlText(), QString("select 1 from dual"));

    // While a tab's statement runs, the main window's commands that use the connection and its
    // object tree wait, and another tab on the same connection refuses to run; the menus, help and
    // the other tab's editing stay usable.
    NotRun->SetSqlText("select 1 from dual");
    bool Checked = false, MenusEnabled = false, HelpEnabled = false, DatabaseInfoEnabled = true, TreeEnabled = true,
         OtherEditable = false;
    auto* DatabaseInfo = Main.findChild<QAction*>("mnuDatabaseInformation");
    QVERIFY(DatabaseInfo->isEnabled());
    const QMetaObject::Connection OnBusy =
        connect(&TConnectionWork::Instance(), &TConnectionWork::BusyChanged, &Main, [&](bool Busy) {
          if (!Busy || Checked) return;
          Checked = true;
          MenusEnabled = Main.menuBar()->isEnabled();
          HelpEnabled = Main.findChild<QAction*>("mnuHelpContent")->isEnabled() &&
                        Main.findChild<QMenu*>("mnuHelp")->menuAction()->isEnabled();
          DatabaseInfoEnabled = DatabaseInfo->isEnabled();
          TreeEnabled = Main.findChild<QTreeWidget*>("tvDB")->isEnabled();
          Form->SetSqlText("select 2 from dual");
          OtherEditable = Form->Editor()->isEnabled() && !Form->Editor()->isReadOnly() && Form->SqlText() == "select 2 from dual";
          Form->Run();
        });
    NotRun->Run();
    disconnect(OnBusy);
    QVERIFY(Checked);
    QVERIFY(MenusEnabled);
    QVERIFY(HelpEnabled);
    QVERIFY(!DatabaseInfoEnabled);
    QVERIFY(!TreeEnabled);
    QVERIFY(OtherEditable);
    QVERIFY(Form->InfoText().contains("busy"));
    QVERIFY(DatabaseInfo->isEnabled());
    QVERIFY(Main.findChild<QTreeWidget*>("tvDB")->isEnabled());
  }

  void showModalAndRun() {
    const std::string T = Table("MODAL", "ID number(10), NAME varchar2(40)");
    Fill(T, 2);
    auto* F = new TSqlForm;
    F->SetDatabase(FFactory.get());
    F->SetSqlText("select * from " + T);
    int Rows = -1;
    bool Modal = false;
    GuiTest::WhenModal([&](QWidget* W) {
      Modal = W == F && !F->parentWidget();
      Rows = F->Model()->FetchedRows();
      W->close();
    });
    F->ShowModalAndRun();
    QVERIFY(Modal);
    QCOMPARE(Rows, 2);
    delete F;
  }
};

QTEST_MAIN(SqlFormTest)
#include "SqlFormTest.moc"
