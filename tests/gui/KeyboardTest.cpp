// The interface by keyboard alone, driven offscreen: every key goes to the widget that has the focus,
// as a user's would. The grids let Tab through, each wizard page's "Next" answers Alt+N, Enter saves
// a session name, Escape closes the help window, and a whole first import runs from the source page
// to the loaded table without a mouse, as does an import into related tables that Propose Tables
// makes.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabWidget>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include "gui/WizardTestSupport.h"
#include "engine/model/RelatedTablesOptions.h"
#include "engine/session/ConvertSession.h"
#include "gui/main/HelpBrowser.h"
#include "gui/main/KeyboardAccess.h"
#include "gui/wizard/SessionSaveDlg.h"
#include "support/RelatedInvoices.h"
#include "support/Standin.h"

using GuiTest::TMessageRecorder;
using TestSupport::WriteFile;

namespace {

//! The widget keys go to: the focus widget, else the active window.
QWidget* KeyTarget() {
  if (QWidget* W = QApplication::focusWidget()) return W;
  return QApplication::activeWindow();
}

void Key(Qt::Key K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) { QTest::keyClick(KeyTarget(), K, Modifiers); }

void Type(const QString& Text) { QTest::keyClicks(KeyTarget(), Text); }

//! Alt+Letter. A button's mnemonic clicks it once it has been shown pressed, when events run next.
void Mnemonic(Qt::Key Letter) { Key(Letter, Qt::AltModifier); }

//! F1 where the focus is: the help window's page, the help window closed again.
QString HelpPageOnF1() {
  Key(Qt::Key_F1);
  THelpBrowser* Help = THelpBrowser::Current();
  if (!Help) return QString();
  const QString Page = QFileInfo(Help->Source().toLocalFile()).fileName();
  Help->close();
  return Page;
}

//! The context-menu key where the focus is: the widget gets the menu event the key makes.
void ContextMenuKey() {
  QWidget* W = KeyTarget();
  QContextMenuEvent Event(QContextMenuEvent::Keyboard, QPoint(5, 5), W->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(W, &Event);
}

//! In the open popup menu, Down until the entry Text is active, then Enter; false when no entry is.
bool ChooseInMenu(const QString& Text) {
  auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!Menu) return false;
  for (int I = 0; I <= Menu->actions().size(); ++I) {
    // The entries are given letters as the menu opens ("&Own Table: line").
    if (Menu->activeAction() && Menu->activeAction()->text().remove('&') == Text) {
      QTest::keyClick(Menu, Qt::Key_Return);
      return true;
    }
    QTest::keyClick(Menu, Qt::Key_Down);
  }
  Menu->close();
  return false;
}

QString FocusName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

//! Presses Tab until the widget named Name has the focus; false when a round of MAX_TABS presses
//! does not reach it (a control Tab cannot reach, or a trap that holds it).
bool TabTo(const QString& Name) {
  constexpr int MAX_TABS = 40;
  for (int I = 0; I < MAX_TABS && FocusName() != Name; ++I) Key(Qt::Key_Tab);
  return FocusName() == Name;
}

}  // namespace

class KeyboardTest : public QObject, WizardTest::TWizardCase {
  Q_OBJECT

  //! A started wizard, its window active, with the focus in its first field.
  std::unique_ptr<TConvertWizard> StartedWizard() {
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Host = Wizard->CurrentPage()->window();
    Host->activateWindow();
    [&] { QVERIFY(QTest::qWaitForWindowActive(Host)); }();
    return Wizard;
  }

private slots:
  void initTestCase() {
    TKeyboardAccess::Install();
    THelpBrowser::Install();
  }
  void init() {
    OpenCase(GuiTest::StandinReady() ? TDestination::Standin : TDestination::None);
    // The pages as the build copies them beside the program.
    THelpBrowser::SetHelpFolder(QFileInfo(QString::fromStdString(TestSupport::BinaryPath())).dir().filePath("help"));
  }
  void cleanup() { CloseCase(); }

  // The source page opens with the focus in the file name; the name typed and Enter read the file,
  // and the grid of the first records lets Tab go on to the next control.
  void thePreviewGridLetsTabThrough() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("rows.xml");
    WriteFile(File, WizardTest::RowsXml(30));
    auto Wizard = StartedWizard();
    QCOMPARE(FocusName(), QString("edtDataFile"));
    Type(QString::fromStdString(File));
    Key(Qt::Key_Return);
    QCOMPARE(Wizard->CurrentPage()->windowTitle(), QString("Source"));
    auto* Sheet = Wizard->CurrentPage()->findChild<QAbstractItemView*>("grdSheet");
    QCOMPARE(Sheet->model()->rowCount(), 20);
    QVERIFY(TabTo("grdSheet"));
    Key(Qt::Key_Tab);
    QVERIFY2(FocusName() != "grdSheet", "Tab stays in the preview grid");
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
  }

  // Alt+N is "Next" on the source page even while the focus is in the file name (it types no "n"),
  // and on the target page after it.
  void altNGoesToTheNextPage() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("rows.xml");
    WriteFile(File, WizardTest::RowsXml(5));
    auto Wizard = StartedWizard();
    Type(QString::fromStdString(File));
    Key(Qt::Key_Return);
    QCOMPARE(FocusName(), QString("edtDataFile"));
    Mnemonic(Qt::Key_N);
    QTRY_COMPARE(Wizard->CurrentPage()->windowTitle(), QString("Target"));
    QCOMPARE(Wizard->Pages()[0]->findChild<QLineEdit*>("edtDataFile")->text(), QString::fromStdString(File));
    // Every page's "Next" has the same letter.
    for (TWizardDlg* Page : Wizard->Pages())
      if (QPushButton* Next = Page->Button("btnNext")) QCOMPARE(Next->text(), QString("&Next"));
  }

  // The session name typed and Enter save, as "OK" would.
  void enterInTheSessionNameSaves() {
    TSessionSaveDialogData Data;
    Data.DefaultExt = "xif";
    Data.Filter = "Session files (*.xif)|*.xif";
    Data.Description = "Save Session";
    const std::string File = FDir->File("by-keyboard.xif");
    GuiTest::WhenModal([&File](QWidget* Dialog) {
      Dialog->activateWindow();
      QLineEdit* Edit = Dialog->findChild<QLineEdit*>("edtSessionFile");
      Edit->setFocus();
      Edit->selectAll();
      QTest::keyClicks(Edit, QString::fromStdString(File));
      QTest::keyClick(Edit, Qt::Key_Return);
      // A dialog Enter did not close is closed here, so that the test goes on to fail.
      if (Dialog->isVisible()) QTimer::singleShot(0, Dialog, [Dialog] { Dialog->close(); });
    });
    TSessionSaveDlg Dialog;
    QVERIFY(Dialog.Execute(Data));
    QCOMPARE(Data.FileName, File);
  }

  // Escape closes the help window.
  void escapeClosesTheHelpWindow() {
    TMessageRecorder Messages;
    THelpBrowser* Help = THelpBrowser::ShowTopic(HELP_CONTENTS);
    QVERIFY(Help);
    QVERIFY(QTest::qWaitForWindowActive(Help));
    Key(Qt::Key_Escape);
    QVERIFY(!THelpBrowser::Current() || !THelpBrowser::Current()->isVisible());
  }

  // A first import by keyboard alone: the file's name and Enter, Alt+N, the table chosen by typing
  // its name, Alt+N, Alt+N runs it; the table then holds every record.
  void aFirstImportByKeyboardAlone() {
    GUI_STANDIN_REQUIRED();
    TMessageRecorder Messages;
    const std::string Table = "KBD_" + std::to_string(getpid());
    Db().ExecSQL("CREATE TABLE \"" + Table + "\" (\"ID\" NUMBER, \"NAME\" VARCHAR2(100))");
    struct TDrop {
      TConnection& C;
      std::string T;
      ~TDrop() { Standin::TryExec(C, "DROP TABLE \"" + T + "\""); }
    } Drop{Db(), Table};
    const std::string File = FDir->File("rows.xml");
    WriteFile(File, WizardTest::RowsXml(120));
    auto Wizard = StartedWizard();

    Type(QString::fromStdString(File));
    Key(Qt::Key_Return);
    QCOMPARE(Wizard->CurrentPage()->findChild<QTreeWidget*>("tvNodes")->currentItem()->text(0), QString("<row>"));
    Mnemonic(Qt::Key_N);
    QTRY_COMPARE(Wizard->CurrentPage()->windowTitle(), QString("Target"));
    // The keyboard starts on the page shown.
    QVERIFY(Wizard->CurrentPage()->isAncestorOf(QApplication::focusWidget()));

    QVERIFY(TabTo("cbbDestTable"));
    Type(QString::fromStdString(Table));
    QCOMPARE(Wizard->CurrentPage()->findChild<QComboBox*>("cbbDestTable")->currentText(), QString::fromStdString(Table));
    Mnemonic(Qt::Key_N);
    QTRY_VERIFY2(Wizard->CurrentPage()->windowTitle() == "Summary" || !Messages.Requests.isEmpty(), "still on the target page");
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    // F1 opens the page's help wherever the focus rests.
    QCOMPARE(HelpPageOnF1(), QString("wizard-summary.html"));
    Wizard->CurrentPage()->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Wizard->CurrentPage()->window()));

    Mnemonic(Qt::Key_N);
    QTRY_COMPARE(Wizard->CurrentPage(), static_cast<TWizardDlg*>(Wizard->ConvertPage()));
    QTRY_VERIFY(!Wizard->ConvertPage()->Running());
    QCOMPARE(HelpPageOnF1(), QString("wizard-convert.html"));
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    QCOMPARE(Standin::Rows(Db(), "select count(*) from \"" + Table + "\"").at(0).at(0), std::string("120"));
    const QString Output = Wizard->CurrentPage()->findChild<QPlainTextEdit*>("memOutput")->toPlainText();
    QVERIFY2(Output.contains("Run summary: inserted 120,"), qPrintable(Output));
    Wizard->CurrentPage()->window()->hide();
  }

  // An import into related tables by keyboard alone: the file's name and Enter, Tab to the element
  // tree, Right, the context-menu key and an element of the record chosen as a table of its own, Alt+N, Tab to
  // "Propose Tables...", Space, Tab to "Create Tables", Space; Alt+N, Alt+N runs it; every table
  // then holds its rows.
  void aRelatedTablesImportByKeyboardAlone() {
    GUI_STANDIN_REQUIRED();
    TMessageRecorder Messages;
    RelatedInvoices::TInvoices Invoices;
    Invoices.Count = 30;
    const std::string Xml = RelatedInvoices::Xml(Invoices);
    RelatedInvoices::TExpected Expected;
    RelatedInvoices::Add(Expected, Xml);
    const std::string File = FDir->File("invoices.xml");
    WriteFile(File, Xml);
    std::vector<std::string> Tables, Sequences;
    struct TDrop {
      TConnection& C;
      std::vector<std::string>& Tables;
      std::vector<std::string>& Sequences;
      ~TDrop() {
        for (auto T = Tables.rbegin(); T != Tables.rend(); ++T) Standin::TryExec(C, "DROP TABLE \"" + *T + "\"");
        for (const std::string& S : Sequences) Standin::TryExec(C, "DROP SEQUENCE " + QuotedSequenceName(S));
      }
    } Drop{Db(), Tables, Sequences};
    auto Wizard = StartedWizard();

    Type(QString::fromStdString(File));
    Key(Qt::Key_Return);
    QCOMPARE(Wizard->CurrentPage()->findChild<QTreeWidget*>("tvNodes")->currentItem()->text(0), QString("<invoice>"));
    QVERIFY(TabTo("tvNodes"));
    // Right opens the record element: the menu lists the elements below it that the tree shows.
    Key(Qt::Key_Right);
    bool Chosen = false;
    QTimer::singleShot(0, [&Chosen] { Chosen = ChooseInMenu("Own Table: line"); });
    ContextMenuKey();
    QVERIFY(Chosen);
    QCOMPARE(Wizard->Session().RelatedTablesOptions().Tables.size(), size_t(1));
    // The offscreen screen gives the window no activation back from the closed menu; a desktop does.
    Wizard->CurrentPage()->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Wizard->CurrentPage()->window()));
    Mnemonic(Qt::Key_N);
    QTRY_COMPARE(Wizard->CurrentPage()->windowTitle(), QString("Target"));

    QVERIFY(TabTo("btnProposeTables"));
    QString Failure = "the dialog did not open";
    GuiTest::WhenModal([&Failure](QWidget* Shown) {
      QPointer<QWidget> Dialog = Shown;
      // The offscreen screen does not activate a modal dialog by itself; a desktop does.
      QApplication::setActiveWindow(Dialog);
      if (!TabTo("btnCreate")) {
        Failure = "Create Tables not reached by Tab from " + FocusName();
        if (Dialog) Dialog->close();
        return;
      }
      Key(Qt::Key_Space);
      Failure = Dialog && Dialog->isVisible() ? Dialog->findChild<QLabel*>("lblError")->text() : QString();
      if (Dialog && Dialog->isVisible()) Dialog->close();
    });
    Key(Qt::Key_Space);
    QVERIFY2(Failure.isEmpty(), qPrintable(Failure));
    const TRelatedTablesOptions& Related = Wizard->Session().RelatedTablesOptions();
    Tables = {Wizard->CurrentPage()->findChild<QComboBox*>("cbbDestTable")->currentText().toStdString(), Related.Tables.at(0).Table};
    for (const TRelatedKey* K : {&Related.RecordKey, &Related.Tables.at(0).Key})
      if (K->Generated()) Sequences.push_back(K->Sequence);
    QVERIFY2(Related.RecordKey.Generated(), Related.RecordKey.Sequence.c_str());
    Wizard->CurrentPage()->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Wizard->CurrentPage()->window()));
    Mnemonic(Qt::Key_N);
    QTRY_VERIFY2(Wizard->CurrentPage()->windowTitle() == "Summary" || !Messages.Requests.isEmpty(), "still on the target page");
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    Mnemonic(Qt::Key_N);
    QTRY_COMPARE(Wizard->CurrentPage(), static_cast<TWizardDlg*>(Wizard->ConvertPage()));
    QTRY_VERIFY(!Wizard->ConvertPage()->Running());
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    const QString Output = Wizard->CurrentPage()->findChild<QPlainTextEdit*>("memOutput")->toPlainText();
    QVERIFY2(Output.contains("30 records loaded into 2 tables, 0 rejected"), qPrintable(Output));
    QCOMPARE(Standin::Rows(Db(), "select count(*) from \"" + Tables[0] + "\"").at(0).at(0), std::to_string(Expected.Invoices.size()));
    QCOMPARE(Standin::Rows(Db(), "select count(*) from \"" + Tables[1] + "\"").at(0).at(0), std::to_string(Expected.Lines.size()));
    if (const std::string Shots = TestSupport::Env("TAVROLIN_SCREENSHOT_DIR"); !Shots.empty())
      Wizard->CurrentPage()->window()->grab().save(QDir(QString::fromStdString(Shots)).filePath("related-import-by-keyboard.png"));
    Wizard->CurrentPage()->window()->hide();
  }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
