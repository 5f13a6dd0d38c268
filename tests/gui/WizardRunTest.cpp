// Imports run through the wizard's pages into the Oracle stand-in: a 1-to-1 run, a failing run that
// still leaves the page usable, Stop in the middle of a 200,000-record run (what is loaded and what
// is counted agree), a session saved from the wizard (with its logon) that then runs headless with
// the same result, and a folder session's "Parallel" kept through the folder page. Skipped when the stand-in is not
// configured (scripts/test sets it up).
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <filesystem>

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/run/ConvertSessionExecutor.h"
#include "engine/session/ConvertSession.h"
#include "gui/WizardTestSupport.h"
#include "gui/wizard/OpenUrlDlg.h"
#include "gui/wizard/OutputDlg.h"
#include "logon/DBLogonOption.h"
#include "platform/AppFolders.h"
#include "support/Standin.h"
#include "textfile/MyIniFile.h"

using GuiTest::TMessageRecorder;
using TestSupport::ReadFile;
using TestSupport::WriteFile;
using WizardTest::Click;

namespace fs = std::filesystem;

namespace {

using TRows = std::vector<std::vector<std::string>>;

using Standin::Rows;

long long Count(TConnection& C, const std::string& Table) {
  return std::stoll(Rows(C, "select count(*) from \"" + Table + "\"").at(0).at(0));
}

template <class T>
T* Find(QWidget* Page, const char* Name) {
  return Page->findChild<T*>(QString::fromLatin1(Name));
}

}  // namespace

class WizardRunTest : public QObject, WizardTest::TWizardCase {
  Q_OBJECT
  std::string FTable;
  int FCase = 0;

  //! A new wizard with the source page fed File, its destination the test's table (Replace, ID and
  //! NAME), at the summary page.
  std::unique_ptr<TConvertWizard> WizardAtSummary(const std::string& File) {
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QLineEdit* Edit = Find<QLineEdit>(Wizard->CurrentPage(), "edtDataFile");
    Edit->setText(QString::fromStdString(File));
    emit Edit->editingFinished();
    [&] { QCOMPARE(Find<QTreeWidget>(Wizard->CurrentPage(), "tvNodes")->currentItem()->text(0), QString("<row>")); }();
    Click(*Wizard, "btnNext");
    // The destination as a session file states it, shown on the target page.
    const std::string Ini = FDir->File("dest" + std::to_string(++FCase) + ".ini");
    WriteFile(Ini, "[Load]\nDestSchema=\nDestTable=" + FTable +
                       "\nLoadType=1\nSaveToSql=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(100)**\n");
    Wizard->Session().DestSetOptions().LoadFromFile(Ini, "Load");
    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciDestSet)->LoadSessionOptions();
    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciFieldMap)->LoadSessionOptions();
    Click(*Wizard, "btnNext");
    return Wizard;
  }

private slots:
  void initTestCase() {
    if (!GuiTest::StandinReady()) QSKIP("the Oracle stand-in is not configured");
  }
  void init() {
    OpenCase(TDestination::Standin);
    FTable = "WIZ_" + std::to_string(getpid()) + "_" + std::to_string(++FCase);
    Db().ExecSQL("CREATE TABLE \"" + FTable + "\" (\"ID\" NUMBER, \"NAME\" VARCHAR2(100))");
  }
  void cleanup() {
    if (FDest) Standin::TryExec(Db(), "DROP TABLE \"" + FTable + "\"");
    CloseCase();
  }

  void runsThroughThePages() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("rows.xml");
    WriteFile(File, WizardTest::RowsXml(50));
    auto Wizard = WizardAtSummary(File);
    QCOMPARE(Wizard->CurrentPage(), static_cast<TWizardDlg*>(Wizard->SummaryPage()));
    QVERIFY(Find<QPlainTextEdit>(Wizard->CurrentPage(), "memSummary")->toPlainText().contains(QString::fromStdString(File)));
    Click(*Wizard, "btnNext");
    TConvertDlg* Convert = Wizard->ConvertPage();
    QCOMPARE(Wizard->CurrentPage(), static_cast<TWizardDlg*>(Convert));
    QCOMPARE(Count(Db(), FTable), 50LL);
    QCOMPARE(Rows(Db(), "select \"NAME\" from \"" + FTable + "\" where \"ID\" = 7").at(0).at(0), std::string("name 7"));
    QVERIFY(!Convert->Running());
    for (const char* Name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) QVERIFY2(Convert->Button(Name)->isEnabled(), Name);
    QVERIFY(!Convert->Button("btnStop")->isEnabled());
    QVERIFY(Find<QPlainTextEdit>(Convert, "memOutput")->toPlainText().contains("50 records"));
    // The run summary, with the figures the table holds, is on the page as in a headless run's log.
    const QString Output = Find<QPlainTextEdit>(Convert, "memOutput")->toPlainText();
    QVERIFY2(Output.contains("Run summary: inserted 50, updated 0, matched no row 0, rejected 0, skipped 0, elapsed "),
             qPrintable(Output));
    QCOMPARE(Find<QProgressBar>(Convert, "pbConvert")->value(), 50);
    // The run's lines went to the summary page's log file too.
    const std::string Log = Wizard->Session().ConvertMiscOptions().LogFile;
    QVERIFY(ReadFile(Log).find("50 records") != std::string::npos);
    // Back to the summary and Next again runs the session once more (Replace: still 50 rows).
    Click(*Wizard, "btnBack");
    QCOMPARE(Wizard->CurrentPage(), static_cast<TWizardDlg*>(Wizard->SummaryPage()));
    Click(*Wizard, "btnNext");
    QCOMPARE(Count(Db(), FTable), 50LL);
  }

  void failedRunLeavesThePageUsable() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("rows.xml");
    WriteFile(File, WizardTest::RowsXml(5));
    auto Wizard = WizardAtSummary(File);
    Db().ExecSQL("DROP TABLE \"" + FTable + "\"");
    Click(*Wizard, "btnNext");
    TConvertDlg* Convert = Wizard->ConvertPage();
    QVERIFY(!Convert->Running());
    for (const char* Name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) QVERIFY2(Convert->Button(Name)->isEnabled(), Name);
    QVERIFY(!Convert->Button("btnStop")->isEnabled());
    Db().ExecSQL("CREATE TABLE \"" + FTable + "\" (\"ID\" NUMBER, \"NAME\" VARCHAR2(100))");
  }

  void stopEndsTheRunWithinABatch() {
    TMessageRecorder Messages;
    const int Records = 200000;
    const int BadEvery = 997;  // such a record's ID is no number: it is rejected
    const std::string File = FDir->File("big.xml");
    {
      std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
      for (int I = 1; I <= Records; ++I)
        Text += "  <row><ID>" + std::string(I % BadEvery == 0 ? "x" : "") + std::to_string(I) + "</ID><NAME>name " +
                std::to_string(I) + "</NAME></row>\n";
      WriteFile(File, Text + "</rows>\n");
    }
    auto Wizard = WizardAtSummary(File);
    Find<QSpinBox>(Wizard->CurrentPage(), "edtErrorsToAllow")->setValue(0);  // no limit
    TConvertDlg* Convert = Wizard->ConvertPage();
    QProgressBar* Bar = Find<QProgressBar>(Convert, "pbConvert");
    bool SawRunning = false, Stopped = false;
    QTimer Poll;
    Poll.setInterval(20);
    connect(&Poll, &QTimer::timeout, [&] {
      if (Stopped || !Convert->Running() || Bar->value() < 2 * BadEvery) return;
      SawRunning = !Convert->Button("btnBack")->isEnabled() && !Convert->Button("btnClose")->isEnabled() &&
                   !Convert->Button("btnSaveConfig")->isEnabled() && !Convert->Button("btnView")->isEnabled() &&
                   Convert->Button("btnStop")->isEnabled();
      Convert->Button("btnStop")->click();
      Stopped = true;
      // "Close" is usable at once.
      SawRunning = SawRunning && Convert->Button("btnClose")->isEnabled();
    });
    Poll.start();
    Click(*Wizard, "btnNext");
    Poll.stop();
    QVERIFY(Stopped);
    QVERIFY(SawRunning);
    QVERIFY(!Convert->Running());
    QVERIFY(Find<QPlainTextEdit>(Convert, "memOutput")->toPlainText().contains("Stopped"));
    auto& Executor = dynamic_cast<TConvertSessionExecuteController&>(
                         *Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciExecute))
                         .Executor();
    QVERIFY(Executor.Summary().Stopped);
    const TConvertStatus& Status = Executor.Converter().Status();
    const long long Loaded = Count(Db(), FTable);
    QVERIFY2(Status.ConvertedRows + Status.FailedRows < Records, "the run was not stopped");
    QVERIFY(Status.FailedRows >= 2);
    // What the run counted is what the table and the bad-record file hold.
    QCOMPARE(Loaded, static_cast<long long>(Status.ConvertedRows));
    const auto Bad = TestSupport::ParseCsv(ReadFile(FDir->File("big_bad.txt")));
    QCOMPARE(static_cast<int>(Bad.size()) - 1, Status.FailedRows);
    // Every record the run passed ended loaded once or rejected once, in file order.
    const int Passed = Status.ConvertedRows + Status.FailedRows;
    const TRows Facts = Rows(Db(), "select count(distinct \"ID\"), min(\"ID\"), max(\"ID\") from \"" + FTable + "\"");
    QCOMPARE(std::stoll(Facts.at(0).at(0)), Loaded);
    QCOMPARE(Facts.at(0).at(1), std::string("1"));
    QVERIFY(std::stoll(Facts.at(0).at(2)) <= Passed);
    QCOMPARE(Status.FailedRows, Passed / BadEvery);
    for (size_t I = 1; I < Bad.size(); ++I)
      QCOMPARE(Bad[I].at(0), "x" + std::to_string(static_cast<int>(I) * BadEvery));
  }

  // The page is usable from the start of a run: while the file is read and checked (before the bar
  // moves) it says so with Stop enabled, and a Stop then ends the run with nothing loaded. The bar
  // shows no percentage of its own beside the page's one, and "Open Run Log" shows the run's log.
  void stopWhileTheFileIsCheckedLoadsNothing() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("rows.xml");
    WriteFile(File, WizardTest::RowsXml(3000));
    auto Wizard = WizardAtSummary(File);
    TConvertDlg* Convert = Wizard->ConvertPage();
    QPushButton* OpenLog = Convert->Button("btnOpenLog");
    QVERIFY(OpenLog && !OpenLog->isEnabled());
    QLabel* Message = Find<QLabel>(Convert, "lblMessage");
    bool SawChecking = false;
    QString StoppingTitle;
    const QString AppName = QCoreApplication::applicationName();
    QTimer Poll;
    Poll.setInterval(0);
    connect(&Poll, &QTimer::timeout, [&] {
      if (SawChecking || !Convert->Running() || Message->text() != QString("Checking the file…")) return;
      SawChecking = Convert->Button("btnStop")->isEnabled() && Convert->Button("btnStop")->isVisible();
      Convert->Button("btnStop")->click();
      StoppingTitle = Convert->window()->windowTitle();
    });
    Poll.start();
    Click(*Wizard, "btnNext");
    Poll.stop();
    QVERIFY2(SawChecking, qPrintable(Message->text()));
    QVERIFY(!Convert->Running());
    // The wizard's title said it was stopping until the run ended; the application kept its name.
    QCOMPARE(StoppingTitle, QString("Convert - Stopping…"));
    QCOMPARE(Convert->window()->windowTitle(), QString("Convert"));
    QCOMPARE(QCoreApplication::applicationName(), AppName);
    QCOMPARE(Count(Db(), FTable), 0LL);
    QVERIFY(!Find<QProgressBar>(Convert, "pbConvert")->isTextVisible());
    // The run's log, its last line the page's too.
    QVERIFY(OpenLog->isEnabled());
    QString Shown, Note;
    GuiTest::WhenModal([&](QWidget* Dialog) {
      Shown = Find<QPlainTextEdit>(Dialog, "memLog")->toPlainText();
      Note = Find<QLabel>(Dialog, "lblLogNote")->text();
      Dialog->close();
    });
    OpenLog->click();
    const QString Log = QString::fromStdString(Wizard->Session().ConvertMiscOptions().LogFile);
    QVERIFY2(Note.contains(Log), qPrintable(Note));
    QCOMPARE(Shown, QString::fromStdString(ReadFile(Log.toStdString())).replace("\r\n", "\n"));
  }

  // Stop while Replace's emptying waits on another session's lock breaks it: the table keeps its
  // rows, the page says nothing was changed, and the run counts as stopped.
  void stopWhileTheEmptyingWaitsLeavesTheTable() {
    TMessageRecorder Messages;
    for (int I = 1; I <= 3; ++I)
      Db().ExecSQL("INSERT INTO \"" + FTable + "\" (\"ID\", \"NAME\") VALUES (" + std::to_string(I) + ", 'old')");
    const std::string File = FDir->File("new.xml");
    WriteFile(File, WizardTest::RowsXml(50));
    auto Wizard = WizardAtSummary(File);
    TConvertDlg* Convert = Wizard->ConvertPage();
    // Another session holds the table; it also watches for the emptying waiting on it.
    std::unique_ptr<TConnection> Holder = Standin::Connect();
    Holder->StartTransaction();
    Holder->ExecSQL("lock table \"" + FTable + "\" in exclusive mode");
    bool Stopped = false;
    QTimer Poll;
    Poll.setInterval(20);
    connect(&Poll, &QTimer::timeout, [&] {
      if (Stopped || !Convert->Running()) return;
      const std::string Waiting = Rows(*Holder, "select count(*) from pg_stat_activity where wait_event_type = 'Lock' "
                                                "and query like '%" + FTable + "%'").at(0).at(0);
      if (Waiting == "0") return;
      Convert->Button("btnStop")->click();
      Stopped = true;
    });
    Poll.start();
    Click(*Wizard, "btnNext");
    Poll.stop();
    Holder->Rollback();
    QVERIFY2(Stopped, "the emptying never waited, or the window processed no events meanwhile");
    QVERIFY(!Convert->Running());
    const QString Output = Find<QPlainTextEdit>(Convert, "memOutput")->toPlainText();
    QVERIFY2(Output.contains("Stopped before the table was emptied: nothing was changed"), qPrintable(Output));
    auto& Executor = dynamic_cast<TConvertSessionExecuteController&>(
                         *Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciExecute))
                         .Executor();
    QVERIFY(Executor.Summary().Stopped);
    QCOMPARE(Rows(Db(), "select count(*), min(\"NAME\"), max(\"ID\") from \"" + FTable + "\""),
             (TRows{{"3", "old", "3"}}));
  }

  // A Stop while a batch waits on the server breaks the batch at once: the window keeps processing
  // events during the batch, none of the batch's rows is loaded, retried or rejected, and what the
  // run counts is what the table holds.
  void stopBreaksARunningBatch() {
    TMessageRecorder Messages;
    const int Records = 5000;
    const int SlowId = 2500;  // the server takes 30 s over this row
    Db().ExecSQL("ALTER TABLE \"" + FTable + "\" ADD CONSTRAINT \"" + FTable +
                 "_SLOW\" CHECK (pg_sleep(case when \"ID\" = " + std::to_string(SlowId) + " then 30 else 0 end) is not null)");
    const std::string File = FDir->File("slow.xml");
    {
      std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
      for (int I = 1; I <= Records; ++I)
        Text += "  <row><ID>" + std::to_string(I) + "</ID><NAME>name " + std::to_string(I) + "</NAME></row>\n";
      WriteFile(File, Text + "</rows>\n");
    }
    auto Wizard = WizardAtSummary(File);
    TConvertDlg* Convert = Wizard->ConvertPage();
    QProgressBar* Bar = Find<QProgressBar>(Convert, "pbConvert");
    QElapsedTimer Since;
    bool Stopped = false;
    qint64 StoppedAt = 0;
    QTimer Poll;
    Poll.setInterval(20);
    connect(&Poll, &QTimer::timeout, [&] {
      if (Stopped || !Convert->Running() || Bar->value() < SlowId) return;
      if (!Since.isValid()) Since.start();
      // Well inside the slow batch: the rows before it take a fraction of this.
      if (Since.elapsed() < 1500) return;
      Convert->Button("btnStop")->click();
      Stopped = true;
      StoppedAt = Since.elapsed();
    });
    Poll.start();
    QElapsedTimer Run;
    Run.start();
    Click(*Wizard, "btnNext");
    Poll.stop();
    QVERIFY2(Stopped, "the window processed no events during the batch");
    QVERIFY2(Run.elapsed() < 15000, "the slow batch ran to its end");
    QVERIFY2(Since.elapsed() - StoppedAt < 2000, std::to_string(Since.elapsed() - StoppedAt).c_str());
    QVERIFY(!Convert->Running());
    QVERIFY(Find<QPlainTextEdit>(Convert, "memOutput")->toPlainText().contains("Stopped"));
    auto& Executor = dynamic_cast<TConvertSessionExecuteController&>(
                         *Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciExecute))
                         .Executor();
    QVERIFY(Executor.Summary().Stopped);
    const TConvertStatus& Status = Executor.Converter().Status();
    QCOMPARE(Status.FailedRows, 0);
    QVERIFY(!std::filesystem::exists(FDir->File("slow_bad.txt")));
    // The batches before the slow one are loaded, nothing of it or after it.
    const TRows Facts = Rows(Db(), "select count(*), count(distinct \"ID\"), max(\"ID\") from \"" + FTable + "\"");
    QCOMPARE(std::stoll(Facts.at(0).at(0)), static_cast<long long>(Status.ConvertedRows));
    QCOMPARE(std::stoll(Facts.at(0).at(1)), static_cast<long long>(Status.ConvertedRows));
    QVERIFY(Status.ConvertedRows > 0);
    QVERIFY(std::stoll(Facts.at(0).at(2)) < SlowId);
    // The connection is usable after the break.
    QCOMPARE(Count(Db(), FTable), static_cast<long long>(Status.ConvertedRows));
  }

  void folderRunsThroughThePages() {
    TMessageRecorder Messages;
    const std::string Folder = FDir->File("inbox");
    fs::create_directories(Folder);
    for (int I = 3; I <= 5; ++I) WriteFile(Folder + "/part" + std::to_string(I) + ".xml", WizardTest::RowsXml(I));
    auto Wizard = FEnv->NewWizard("XmlSetToTable");
    Wizard->Start();
    Find<QLineEdit>(Wizard->CurrentPage(), "edtDataFolder")->setText(QString::fromStdString(Folder));
    Click(*Wizard, "btnNext");
    TWizardDlg* FirstFile = dynamic_cast<TNTo1Wizard&>(*Wizard).FirstFilePage();
    QCOMPARE(Wizard->CurrentPage(), FirstFile);
    QCOMPARE(Find<QLabel>(FirstFile, "lblRows")->text(), QString("3 Rows"));
    Click(*Wizard, "btnNext");
    const std::string Ini = FDir->File("dest-set.ini");
    WriteFile(Ini, "[Load]\nDestSchema=\nDestTable=" + FTable +
                       "\nLoadType=1\nSaveToSql=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(100)**\n");
    Wizard->Session().DestSetOptions().LoadFromFile(Ini, "Load");
    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciDestSet)->LoadSessionOptions();
    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciFieldMap)->LoadSessionOptions();
    Click(*Wizard, "btnNext");
    QCOMPARE(Wizard->CurrentPage(), static_cast<TWizardDlg*>(Wizard->SummaryPage()));
    Click(*Wizard, "btnNext");
    TConvertDlg* Convert = Wizard->ConvertPage();
    QCOMPARE(Convert->objectName(), QString("OutputAllDlg"));
    // Replace empties the table for the first file; the others add theirs.
    QCOMPARE(Count(Db(), FTable), 12LL);
    QProgressBar* Batch = Find<QProgressBar>(Convert, "pbBatch");
    QCOMPARE(Batch->value(), Batch->maximum());
    QCOMPARE(Batch->maximum(), 3);
  }

  void folderSessionKeepsParallel() {
    TMessageRecorder Messages;
    const std::string Folder = FDir->File("inbox");
    fs::create_directories(Folder);
    WriteFile(Folder + "/part1.xml", WizardTest::RowsXml(2));
    const std::string Session = FDir->File("inbox.xin");
    WriteFile(Session, "[Load]\nConvertType=XmlSetToTable\nSourceType=Xml\nDestType=Table\nDataFolder=" + Folder +
                           "\nFilter=*.xml\nParallel=3\nDataItem=<rows>|<row>\nDestTable=" + FTable +
                           "\nLoadType=0\nDestFields=ID*NUMBER**|NAME*VARCHAR2(100)**\n");
    auto Wizard = FEnv->NewWizard("XmlSetToTable");
    Wizard->StartLoaded(Session);
    TWizardDlg* FolderPage = dynamic_cast<TNTo1Wizard&>(*Wizard).FolderPage();
    QSpinBox* Parallel = Find<QSpinBox>(FolderPage, "edtParallel");
    QCOMPARE(Parallel->value(), 3);
    // Typed as a user would: a value outside 1..64 cannot be entered, the spin box keeps what it had
    // or the longest part of the typing that is allowed.
    const std::pair<const char*, int> Typed[] = {{"0", 3}, {"65", 6}, {"640", 64}, {"-2", 2}, {"x", 3}, {"2", 2}};
    for (const auto& [Keys, Value] : Typed) {
      Parallel->setValue(3);
      Parallel->selectAll();
      QTest::keyClicks(Parallel, Keys);
      QTest::keyClick(Parallel, Qt::Key_Return);
      QVERIFY2(Parallel->value() == Value, Keys);
    }
    // Saved from the convert page, the session file keeps the page's value.
    Wizard->Host()->ShowPage(Wizard->ConvertPage());
    const std::string Saved = FDir->File("saved");
    GuiTest::WhenModal([&](QWidget* Dialog) {
      Dialog->findChild<QLineEdit*>("edtSessionFile")->setText(QString::fromStdString(Saved));
      Dialog->findChild<QPushButton*>("btnSave")->click();
    });
    Click(*Wizard, "btnSaveConfig");
    QCOMPARE(TMyIniFile(Saved + ".xin").ReadString("Load", "Parallel", ""), std::string("2"));
    // Opened again, the page shows it.
    auto Loaded = FEnv->NewWizard("XmlSetToTable");
    Loaded->StartLoaded(Saved + ".xin");
    QCOMPARE(Find<QSpinBox>(dynamic_cast<TNTo1Wizard&>(*Loaded).FolderPage(), "edtParallel")->value(), 2);
  }

  void urlSessionOpensAtTheUrlPage() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("fetched.xml");
    WriteFile(File, WizardTest::RowsXml(3));
    const std::string Session = FDir->File("url.xif");
    WriteFile(Session, "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=Url\n"
                       "SourceFile=" + File + "\nSourceUrl=http://127.0.0.1:1/fetched.xml\nDataItem=<rows>|<row>\n"
                       "DestTable=" + FTable + "\nLoadType=1\nDestFields=ID*NUMBER**|NAME*VARCHAR2(100)**\n");
    auto Wizard = FEnv->NewWizard("XmlToTable", TConvertTypeOptions::ReadSourceStoreType(Session));
    Wizard->StartLoaded(Session);
    auto* Url = dynamic_cast<T1To1Wizard&>(*Wizard).UrlPage();
    QVERIFY(Url);
    QCOMPARE(Wizard->CurrentPage(), static_cast<TWizardDlg*>(Url));
    QCOMPARE(QString::fromStdString(Url->Url()), QString("http://127.0.0.1:1/fetched.xml"));
    QCOMPARE(QString::fromStdString(Url->LocalFileName()), QString::fromStdString(File));
  }

  void savedSessionRunsHeadlessAlike() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("rows.xml");
    WriteFile(File, WizardTest::RowsXml(40));
    auto Wizard = WizardAtSummary(File);
    Click(*Wizard, "btnNext");
    const TRows FromWizard = Rows(Db(), "select \"ID\", \"NAME\" from \"" + FTable + "\" order by \"ID\"");
    QCOMPARE(FromWizard.size(), size_t(40));
    // The logged-on destination, without "Save Password".
    TOracleDBLogonOption Logon;
    Logon.Username = GuiTest::Env("STANDIN_USERNAME");
    Logon.Password = GuiTest::Env("STANDIN_PASSWORD");
    Logon.ParseServerString(GuiTest::Env("STANDIN_DATABASE"));
    FEnv->Manager().SetTargetLogon(&Logon);
    // "Save Session" through its dialog, twice: the second save keeps the first in ".bak". The
    // dialog proposes a name from the source and says that the logon goes with the session.
    const std::string Session = FDir->File("saved");
    QString Proposed, Note;
    for (int Round = 0; Round < 2; ++Round) {
      GuiTest::WhenModal([&](QWidget* Dialog) {
        auto* Edit = Dialog->findChild<QLineEdit*>("edtSessionFile");
        if (Round == 0) {
          Proposed = Edit->text();
          Note = Dialog->findChild<QLabel*>("lblLogonNote")->text();
        }
        Edit->setText(QString::fromStdString(Session));
        Dialog->findChild<QPushButton*>("btnSave")->click();
      });
      Click(*Wizard, "btnSaveConfig");
    }
    QCOMPARE(Proposed, QString::fromStdString(DocumentsFolder() + "/Tavrolin/rows.xif"));
    QVERIFY2(Note.contains("is saved with the session without its password") && Note.contains("TAVROLIN_ORACLE_PASSWORD"),
             qPrintable(Note));
    FEnv->Manager().SetTargetLogon(nullptr);
    const std::string Saved = Session + ".xif";
    QVERIFY(fs::exists(Saved));
    QVERIFY(fs::exists(Saved + ".bak"));
    QCOMPARE(ReadFile(Saved + ".bak"), ReadFile(Saved));
    // Closing now asks nothing: the session is saved and unchanged.
    const int Asked = Messages.Requests.size();
    Click(*Wizard, "btnClose");
    QVERIFY(Wizard->Closed());
    QCOMPARE(Messages.Requests.size(), Asked);

    // Opened again, the session shows its summary; a change makes closing ask about saving.
    {
      auto Loaded = FEnv->NewWizard("XmlToTable");
      Loaded->StartLoaded(Saved);
      QCOMPARE(Loaded->CurrentPage(), static_cast<TWizardDlg*>(Loaded->SummaryPage()));
      QVERIFY(Find<QPlainTextEdit>(Loaded->CurrentPage(), "memSummary")->toPlainText().contains(QString::fromStdString(File)));
      TWizardDlg* Source = Loaded->Pages().front();
      QCOMPARE(Find<QLineEdit>(Source, "edtDataFile")->text(), QString::fromStdString(File));
      QCOMPARE(Find<QTreeWidget>(Source, "tvNodes")->currentItem()->text(0), QString("<row>"));
      Find<QSpinBox>(Loaded->CurrentPage(), "edtErrorsToAllow")->setValue(7);
      Loaded->Host()->ShowPage(Loaded->ConvertPage());
      Messages.Answer = false;
      Click(*Loaded, "btnClose");
      QCOMPARE(Messages.LastText(), QString::fromStdString("Save changed session now?\r\n" + Saved));
      QVERIFY(Loaded->Closed());
      Messages.Answer = true;
    }

    Db().ExecSQL("DELETE FROM \"" + FTable + "\"");
    const std::string Log = FDir->File("headless.log");
    // The session logs on by itself: no logon on the command line, the password from the environment.
    QVERIFY(ReadFile(Saved).find(GuiTest::Env("STANDIN_PASSWORD")) == std::string::npos);
    TestSupport::TRunResult Run = TestSupport::RunProgram(
        TestSupport::BinaryPath(), {"session=" + Saved, "logfile=" + Log},
        {"TAVROLIN_ORACLE_PASSWORD=" + GuiTest::Env("STANDIN_PASSWORD")});
    QVERIFY2(Run.ExitCode == 0, ReadFile(Log).c_str());
    QCOMPARE(Rows(Db(), "select \"ID\", \"NAME\" from \"" + FTable + "\" order by \"ID\""), FromWizard);
  }
};

QTEST_MAIN(WizardRunTest)
#include "WizardRunTest.moc"
