// The main window's dialogs of other subsystems: the options dialog saves to "config.ini" on OK
// only, and "Show Log" shows this run's memory log.
#include <QCheckBox>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QClipboard>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include <sys/stat.h>

#include <filesystem>

#include "app/AppClasses.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/session/RttiUtil.h"
#include "gui/GuiTestSupport.h"
#include "gui/dbtree/DBInfoDlg.h"
#include "gui/main/BatchFileDlg.h"
#include "gui/main/FileFilter.h"
#include "gui/main/LoadOptionDlg.h"
#include "gui/main/TaskDialogs.h"
#include "logon/DBLogonOption.h"
#include "gui/main/MainForm.h"
#include "gui/main/SmallDialogs.h"
#include "log/DebugHelper.h"
#include "log/Log.h"
#include "platform/AppSettings.h"
#include "support/TestSupport.h"

class DialogsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;

private slots:
  void initTestCase() {
    RegisterAllClasses();
    RegisterGuiClasses();
  }
  void init() { FHome = std::make_unique<GuiTest::THomeFolder>(); }
  void cleanup() { FHome.reset(); }

  void optionsSaveOnOkOnly_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }
  void optionsSaveOnOkOnly() {
    QFETCH(bool, ok);
    std::unique_ptr<TObject> Obj = TRttiUtil::CreateObject(TRttiUtil::QualifiedName("OracleLoadOptionDlg"));
    auto* Dlg = dynamic_cast<TOracleLoadOptionDlg*>(Obj.get());
    QVERIFY(Dlg);
    QCOMPARE(Dlg->windowTitle(), QString("Options"));
    auto* Language = Dlg->findChild<QComboBox*>("cbbNlsDateLanguage");
    QCOMPARE(Language->count(), 10);
    QCOMPARE(Language->currentIndex(), -1);
    auto* FieldType = Dlg->findChild<QComboBox*>("cbbDefaultFieldType");
    QVERIFY(FieldType->count() > 1);
    QCOMPARE(FieldType->currentText(), QString("nvarchar2(255)"));
    Language->setCurrentText("GERMAN");
    FieldType->setCurrentIndex(FieldType->findText("clob", Qt::MatchFixedString));
    Dlg->findChild<QCheckBox*>("chkNotCreateEmptyExportFile")->setChecked(true);
    Dlg->findChild<QPushButton*>(ok ? "OKBtn" : "CancelBtn")->click();

    TAppSettings::Reset();
    QCOMPARE(QString::fromStdString(TAppSettings::ReadString("Oracle", "NLS_DATE_LANGUAGE", "")),
             QString(ok ? "GERMAN" : ""));
    QCOMPARE(QString::fromStdString(TAppSettings::ReadString("DBImport", "DefaultFieldType", "")).toLower(),
             QString(ok ? "clob" : ""));
    QCOMPARE(TAppSettings::NotCreateEmptyExportFile(), ok);
  }

  void batchFileChecksNames_data() {
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("message");
    QTest::newRow("no session") << "" << "a.log" << "a.sh" << "Please enter sessoin file name.";
    QTest::newRow("no log") << "a.xif" << "" << "a.sh" << "Please enter log file name.";
    QTest::newRow("no script") << "a.xif" << "a.log" << "" << "Please enter batch file name.";
  }
  void batchFileChecksNames() {
    QFETCH(QString, session);
    QFETCH(QString, log);
    QFETCH(QString, batch);
    QFETCH(QString, message);
    GuiTest::TMessageRecorder Messages;
    TestSupport::TTempDir Dir;
    TOracleDBLogonOption Logon;
    Logon.Username = "scott";
    Logon.Password = "tiger";
    Logon.ParseServerString("db.example.org:1521:ORCL");
    TLogonBatchFileCreateDlg Dlg;
    Dlg.SetLogons(nullptr, &Logon);
    auto In = [&Dir](const QString& Name) { return Name.isEmpty() ? std::string() : Dir.File(Name.toStdString()); };
    Dlg.SetFileNames(In(session), In(log), In(batch));
    GuiTest::WhenModal([](QWidget* D) {
      D->findChild<QPushButton*>("btnOK")->click();
      D->close();
    });
    QVERIFY(!Dlg.Execute());
    QCOMPARE(Messages.LastText(), message);
    QVERIFY(std::filesystem::is_empty(Dir.Path()));
  }

  void batchFileScheduleWritesScriptAndLogon() {
    GuiTest::TMessageRecorder Messages;
    TestSupport::TTempDir Dir;
    TOracleDBLogonOption Logon;
    Logon.Username = "scott";
    Logon.Password = "tiger";
    Logon.ParseServerString("db.example.org:1521:ORCL");
    std::string Scheduled;
    TLogonBatchFileCreateDlg Dlg([&Scheduled](const std::string& Batch) { Scheduled = Batch; });
    Dlg.SetLogons(nullptr, &Logon);
    Dlg.SetFileNames(Dir.File("orders.xif"), Dir.File("orders.log"), Dir.File("orders.sh"));
    QString Shown;
    GuiTest::WhenModal([&Shown](QWidget* D) {
      Shown = D->findChild<QLabel*>("lblDestDBType")->text() + " " +
              D->findChild<QLabel*>("lblDestDBOptionString")->text();
      D->findChild<QPushButton*>("btnScheduleTask")->click();
    });
    QVERIFY(Dlg.Execute());
    QVERIFY2(Shown.startsWith("Oracle (Target DB)"), qPrintable(Shown));
    QVERIFY2(!Shown.contains("tiger"), qPrintable(Shown));
    QCOMPARE(QString::fromStdString(Scheduled), QString::fromStdString(Dir.File("orders.sh")));
    const std::string Script = TestSupport::ReadFile(Dir.File("orders.sh"));
    QVERIFY(Script.find("logfile=") != std::string::npos);
    const std::string Session = TestSupport::ReadFile(Dir.File("orders.xif"));
    QVERIFY(Session.find("[TargetDB]") != std::string::npos);
    QVERIFY(Session.find("tiger") == std::string::npos);
  }

  void newTaskChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << "  " << 1 << "" << "Please enter the task name.";
    QTest::newRow("weekly without days") << "t" << 2 << "" << "Please select the days of the week.";
    QTest::newRow("day 0") << "t" << 3 << "0" << "Please enter days of the month from 1 to 31, separated by commas.";
    QTest::newRow("day 32") << "t" << 3 << "1, 32" << "Please enter days of the month from 1 to 31, separated by commas.";
    QTest::newRow("no day of month") << "t" << 3 << "" << "Please enter days of the month from 1 to 31, separated by commas.";
  }
  void newTaskChecks() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, days);
    QFETCH(QString, message);
    GuiTest::TMessageRecorder Messages;
    TestSupport::TTempDir Dir;
    TestSupport::WriteFile(Dir.File("crontab"), TestSupport::CRONTAB_STANDIN);
    chmod(Dir.File("crontab").c_str(), 0700);
    setenv(CRONTAB_ENV, Dir.File("crontab").c_str(), 1);
    TNewTaskWizard W("/data/orders.sh");
    W.findChild<QLineEdit*>("edtTaskName")->setText(name);
    W.findChild<QComboBox*>("cbbSchedule")->setCurrentIndex(kind);
    W.findChild<QLineEdit*>("edtDaysOfMonth")->setText(days);
    W.findChild<QPushButton*>("btnOK")->click();
    QCOMPARE(Messages.LastText(), message);
    QVERIFY(W.result() != QDialog::Accepted);
    QVERIFY(!std::filesystem::exists(Dir.File("table")));
  }

  void taskIsCreatedListedAndDeleted() {
    GuiTest::TMessageRecorder Messages;
    TestSupport::TTempDir Dir;
    TestSupport::WriteFile(Dir.File("crontab"), TestSupport::CRONTAB_STANDIN);
    chmod(Dir.File("crontab").c_str(), 0700);
    setenv(CRONTAB_ENV, Dir.File("crontab").c_str(), 1);
    {
      TNewTaskWizard W("/data/orders import.sh");
      W.findChild<QLineEdit*>("edtTaskName")->setText("Orders");
      W.findChild<QComboBox*>("cbbSchedule")->setCurrentIndex(2);
      W.findChild<QCheckBox*>("chkDay1")->setChecked(true);
      W.findChild<QCheckBox*>("chkDay5")->setChecked(true);
      W.findChild<QTimeEdit*>("dtpTime")->setTime(QTime(2, 30));
      W.findChild<QPushButton*>("btnOK")->click();
      QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
      QCOMPARE(W.result(), int(QDialog::Accepted));
    }
    TTaskListForm List;
    auto* Grid = List.findChild<QTableWidget*>("grdTasks");
    QCOMPARE(Grid->rowCount(), 1);
    QCOMPARE(Grid->item(0, 0)->text(), QString("Orders"));
    QCOMPARE(Grid->item(0, 1)->text(), QString("Weekly on Mon, Fri at 02:30"));
    QVERIFY(!Grid->item(0, 2)->text().isEmpty());

    // Properties shows the program as chosen (not its quoted form); OK keeps the command as it was.
    Grid->setCurrentCell(0, 0);
    QString Program;
    GuiTest::WhenModal([&Program](QWidget* W) {
      Program = W->findChild<QLineEdit*>("edtProgram")->text();
      W->findChild<QPushButton*>("btnOK")->click();
    });
    List.findChild<QPushButton*>("btnProperties")->click();
    QCOMPARE(Program, QString("/data/orders import.sh"));
    QCOMPARE(QString::fromStdString(TTaskScheduler().List().at(0).Command),
             QString::fromStdString(TTaskScheduler::QuoteProgram("/data/orders import.sh")));

    Grid->setCurrentCell(0, 0);
    Messages.Answer = false;
    List.findChild<QPushButton*>("btnDelete")->click();
    QCOMPARE(Grid->rowCount(), 1);
    Messages.Answer = true;
    List.findChild<QPushButton*>("btnDelete")->click();
    QCOMPARE(Messages.LastText(), QString("Delete task \"Orders\"?"));
    QCOMPARE(Grid->rowCount(), 0);
    QVERIFY(TTaskScheduler().List().empty());
  }

  // The import's first question can be cancelled, and its caption is not cut.
  void sourceTypeCanBeCancelled() {
    TSelectSourceFileTypeDlg Dlg;
    GuiTest::WhenModal([](QWidget* Dialog) { Dialog->findChild<QPushButton*>("btnCancel")->click(); });
    QCOMPARE(Dlg.exec(), int(QDialog::Rejected));
    // Room for the caption beside a title bar's buttons.
    QVERIFY(Dlg.width() >= Dlg.fontMetrics().horizontalAdvance(Dlg.windowTitle()) + 100);
  }

  void showLogShowsThisRunsLog() {
    TDebugHelper::DebugLog();
    TLog::Global().Info("a line of this run");
    TDBObjectFactory Factory("Oracle");
    TMainForm F(&Factory);
    QString Shown, Caption, Note;
    GuiTest::WhenModal([&](QWidget* Dialog) {
      Caption = Dialog->windowTitle();
      if (auto* Label = Dialog->findChild<QLabel*>("lblLogNote")) Note = Label->text();
      Shown = Dialog->findChild<QPlainTextEdit*>("memLog")->toPlainText();
      Dialog->close();
    });
    F.ShowLog();
    QCOMPARE(Caption, QString("Log"));
    // The window says what this log is, and where an import's log is.
    QVERIFY2(Note.contains("This run of the program") && Note.contains("Open Run Log"), qPrintable(Note));
    QVERIFY2(Shown.contains("a line of this run"), qPrintable(Shown));
  }

  void databaseInformationListsSidesAndCopies_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("text");
    QTest::newRow("target only") << "" << "DB Type: Oracle\r\nVersion: 19.3"
                                 << "[Target DB]\nDB Type: Oracle\nVersion: 19.3\n\n";
    QTest::newRow("both sides") << "DB Type: Oracle\r\nVersion: 11.2" << "DB Type: Oracle\r\nVersion: 19.3"
                                << "[Source DB]\nDB Type: Oracle\nVersion: 11.2\n\n"
                                   "[Target DB]\nDB Type: Oracle\nVersion: 19.3\n\n";
    QTest::newRow("target not logged on") << "" << "" << "[Target DB]\n\n";
  }
  void databaseInformationListsSidesAndCopies() {
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(QString, text);
    TDBInfoDlg Dlg(source.toStdString(), dest.toStdString());
    QCOMPARE(Dlg.windowTitle(), QString("Database Information"));
    QCOMPARE(Dlg.findChild<QPlainTextEdit*>("memInfo")->toPlainText(), text);
    QVERIFY(Dlg.findChild<QPlainTextEdit*>("memInfo")->isReadOnly());
    QApplication::clipboard()->setText("something else");
    Dlg.findChild<QToolButton*>("btnCopy")->click();
    QCOMPARE(QApplication::clipboard()->text(), text);
    Dlg.show();
    Dlg.findChild<QToolButton*>("btnClose")->click();
    QVERIFY(!Dlg.isVisible());
  }

  // The program's "Text|pattern;pattern" filters as Qt reads them: every pattern of a pair is
  // offered, not one pattern made of all of them.
  void fileFiltersListEveryPattern_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("xml and all") << "XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*"
                                 << "XML format files (*.xml *.rdf *.owl);;All files (*)";
    QTest::newRow("one pattern") << "Batch files (*.sh)|*.sh" << "Batch files (*.sh)";
    QTest::newRow("no list in the text") << "Log files|*.log" << "Log files (*.log)";
  }
  void fileFiltersListEveryPattern() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(QtNameFilters(filter), qt);
  }

  void theXmlFilterShowsXmlFiles() {
    QTemporaryDir Dir;
    for (const char* Name : {"orders.xml", "notes.txt", "graph.rdf"}) {
      QFile F(Dir.filePath(Name));
      QVERIFY(F.open(QIODevice::WriteOnly));
    }
    QFileDialog Dlg(nullptr, QString(), Dir.path());
    Dlg.setOption(QFileDialog::DontUseNativeDialog);
    Dlg.setNameFilter(QtNameFilters("XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*"));
    Dlg.show();
    auto* List = Dlg.findChild<QListView*>("listView");
    QVERIFY(List);
    QStringList Shown;
    QTRY_VERIFY_WITH_TIMEOUT(List->model()->rowCount(List->rootIndex()) >= 2, 5000);
    for (int R = 0; R < List->model()->rowCount(List->rootIndex()); ++R)
      Shown << List->model()->index(R, 0, List->rootIndex()).data().toString();
    Shown.sort();
    QCOMPARE(Shown, QStringList({"graph.rdf", "orders.xml"}));
  }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
