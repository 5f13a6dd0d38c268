// Every top-level window and dialog fits a 1366x768 laptop screen shown at a scale of 1.25 (the
// test runs on such an offscreen screen): the window lies inside the screen's available area and
// every button of it can be reached. Sizes the user gives a window are kept for its next opening.
// Menus and buttons can be reached from the keyboard: mnemonics unique among their neighbours and
// the usual shortcuts.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>

#include "app/AppClasses.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/WizardTestSupport.h"
#include "gui/common/LogViewDlg.h"
#include "gui/dbtree/DBInfoDlg.h"
#include "gui/main/BatchFileDlg.h"
#include "gui/main/DBLogonForm.h"
#include "gui/main/KeyboardAccess.h"
#include "gui/main/LoadOptionDlg.h"
#include "gui/main/MainForm.h"
#include "gui/main/OracleLogonForm.h"
#include "gui/main/SmallDialogs.h"
#include "gui/main/StartTaskDlg.h"
#include "gui/main/TaskDialogs.h"
#include "gui/main/WindowFitter.h"
#include "gui/tablecreate/CreateTableDlg.h"
#include "gui/wizard/ConvertWizard.h"
#include "gui/wizard/OwnTableMarker.h"
#include "gui/wizard/XmlSourceController.h"
#include "gui/wizard/SessionSaveDlg.h"
#include "gui/wizard/WizardDlg.h"

using TWindowMaker = std::function<std::unique_ptr<QWidget>()>;
// Q_DECLARE_METATYPE lets the std::function factory be stored as a QTest data column and read back
// with QFETCH; without it the rows in everyWindowFits_data would not compile.
Q_DECLARE_METATYPE(TWindowMaker)

class ScreenFitTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;

  // Walks from the parent up to the top-level widget, so W itself is never counted; returns true
  // as soon as any ancestor is a scroll area.
  static bool InScrollArea(const QWidget* W) {
    for (const QWidget* P = W->parentWidget(); P; P = P->parentWidget())
      if (qobject_cast<const QAbstractScrollArea*>(P)) return true;
    return false;
  }

  //! The window's frame lies in the available area and each visible button inside it (or inside a
  //! scroll area that lies inside it).
  static void CheckFits(QWidget* Window) {
    // availableGeometry leaves out panels and task bars, and frameGeometry includes the title bar
    // and borders, so the whole window, not just its client part, is compared with the usable
    // room. The message gives name, frame size, frame position and area size.
    const QRect Area = Window->screen()->availableGeometry();
    QVERIFY2(Area.contains(Window->frameGeometry()),
             qPrintable(QString("%1 %2x%3 at %4,%5 on %6x%7")
                            .arg(Window->objectName())
                            .arg(Window->frameGeometry().width())
                            .arg(Window->frameGeometry().height())
                            .arg(Window->frameGeometry().x())
                            .arg(Window->frameGeometry().y())
                            .arg(Area.width())
                            .arg(Area.height())));
    // findChildren searches the whole tree, so it also finds buttons of child top-level windows;
    // B->window() != Window drops those. Hidden or zero-sized buttons are skipped. A button's
    // rectangle is mapped to the client origin and compared with rect(), which starts at 0,0.
    for (QAbstractButton* B : Window->findChildren<QAbstractButton*>()) {
      if (!B->isVisible() || B->window() != Window || B->size().isEmpty()) continue;
      // A button in a scrolled part is reached by scrolling; the part itself must lie inside.
      if (InScrollArea(B)) continue;
      const QRect R(B->mapTo(Window, QPoint(0, 0)), B->size());
      QVERIFY2(Window->rect().contains(R), qPrintable(Window->objectName() + "/" + B->objectName() + " \"" + B->text() +
                                                      "\" is cut off"));
    }
    // A scroll area nested in another is skipped because the outer one already bounds it and its
    // content is reached by scrolling.
    for (QAbstractScrollArea* A : Window->findChildren<QAbstractScrollArea*>()) {
      if (!A->isVisible() || A->window() != Window || InScrollArea(A)) continue;
      const QRect R(A->mapTo(Window, QPoint(0, 0)), A->size());
      QVERIFY2(Window->rect().contains(R), qPrintable(Window->objectName() + "/" + A->objectName() + " is cut off"));
    }
  }

private slots:
  // Runs once before any test function, so the registrations and both installs are in place before
  // the first window in this test is made.
  void initTestCase() {
    RegisterAllClasses();
    TWindowFitter::Install();
    TKeyboardAccess::Install();
  }
  // init and cleanup run around each test function and each data row, so each of them gets its own
  // THomeFolder, made before it and reset after it.
  void init() { FHome = std::make_unique<GuiTest::THomeFolder>(); }
  void cleanup() { FHome.reset(); }

  // 1366/1.25 is about 1093 and 768/1.25 about 614; the bounds 1100 and 620 add a little slack. If
  // the run used a larger screen, every fit check would pass without testing anything, so this
  // guard catches a wrong set-up.
  void theScreenIsALaptopAt125Percent() {
    // Guards the test's own set-up: 1366x768 at 1.25 leaves about 1093x614 device-independent pixels.
    const QSize S = QGuiApplication::primaryScreen()->availableGeometry().size();
    QVERIFY2(S.width() <= 1100 && S.height() <= 620, qPrintable(QString("%1x%2").arg(S.width()).arg(S.height())));
  }

  // Each row holds a factory, not a widget, so each window is built inside the test function,
  // after init. The log view gets 5000 characters of text to check that long content does not
  // stretch it off screen.
  void everyWindowFits_data() {
    QTest::addColumn<TWindowMaker>("make");
    QTest::newRow("logon") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TOracleLogonForm); });
    QTest::newRow("create table") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TCreateTableDlg(false)); });
    QTest::newRow("view table struct") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TCreateTableDlg(true)); });
    QTest::newRow("batch file") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TLogonBatchFileCreateDlg); });
    QTest::newRow("load options") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TOracleLoadOptionDlg); });
    QTest::newRow("source type") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TSelectSourceFileTypeDlg); });
    QTest::newRow("about") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TAboutBox); });
    QTest::newRow("log view") << TWindowMaker([] {
      return std::unique_ptr<QWidget>(new TLogViewDlg("Log", QString(5000, 'x')));
    });
    QTest::newRow("start") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TStartTaskDlg({}, true)); });
    QTest::newRow("new task") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TNewTaskWizard); });
    QTest::newRow("task list") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TTaskListForm); });
    QTest::newRow("session save") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TSessionSaveDlg); });
    QTest::newRow("database info") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TDBInfoDlg("", "")); });
  }
  // Waiting for exposure lets the window take its final geometry and frame before CheckFits
  // measures them; hide comes before the unique_ptr deletes the widget.
  void everyWindowFits() {
    QFETCH(TWindowMaker, make);
    std::unique_ptr<QWidget> W = make();
    W->show();
    QVERIFY(QTest::qWaitForWindowExposed(W.get()));
    CheckFits(W.get());
    W->hide();
  }

  // The modal handler is registered before show(), so a dialog opened while the main form starts
  // is caught, checked and closed. The wait of up to 30 seconds ends once no modal widget is left;
  // only then is the main form itself checked.
  void theMainWindowFits() {
    TDBObjectFactory Factory("Oracle");
    TMainForm F(&Factory);
    GuiTest::WhenModal([](QWidget* Dialog) {
      CheckFits(Dialog);
      Dialog->close();
    });
    F.show();
    QVERIFY(QTest::qWaitForWindowExposed(&F));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    CheckFits(&F);
  }

  // Traces: with "s" taken, the S of "Sql" is not free, so the next word's first letter Q gets the
  // mark. With "l" taken, "Logoff" gets the next free letter o. In "A&&B" the && is a literal
  // ampersand, so with "a" taken the mark goes before B, giving "A&&&B". With both letters of "ab"
  // taken, the text is returned unchanged.
  void mnemonicsAreFreeLetters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("result");
    QTest::newRow("first letter") << "Logon" << "" << "&Logon";
    QTest::newRow("a word's first letter before other letters") << "Sql Query" << "s" << "Sql &Query";
    QTest::newRow("any free letter") << "Logoff" << "l" << "L&ogoff";
    QTest::newRow("kept") << "E&xit" << "" << "E&xit";
    QTest::newRow("a literal ampersand is no mnemonic") << "A&&B" << "a" << "A&&&B";
    QTest::newRow("no free letter") << "ab" << "ab" << "ab";
  }
  void mnemonicsAreFreeLetters() {
    QFETCH(QString, text);
    QFETCH(QString, taken);
    QFETCH(QString, result);
    QString Taken = taken;
    const QString Out = TKeyboardAccess::WithMnemonic(text, Taken);
    QCOMPARE(Out, result);
  }

  // Every entry of the main window's menus has a letter of its own in its menu; the usual keys
  // open a session, import and quit.
  void theMainWindowIsReachableFromTheKeyboard() {
    // Each dialog that opens with the main form is closed at once, so the menus are read with no
    // modal window in the way.
    TDBObjectFactory Factory("Oracle");
    TMainForm F(&Factory);
    GuiTest::WhenModal([](QWidget* Dialog) { Dialog->close(); });
    F.show();
    QVERIFY(QTest::qWaitForWindowExposed(&F));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    QMenuBar* Bar = F.menuBar();
    QStringList Titles;
    for (QAction* A : Bar->actions()) Titles << A->text();
    // Each menu-bar title must contain '&'; a title without a submenu is only checked for that. In
    // each submenu the letter after the first '&' is lowercased, so "&Open" and "&open" count as
    // the same letter. The check At + 1 < size makes sure a letter follows the '&'.
    for (QAction* Title : Bar->actions()) {
      QVERIFY2(Title->text().contains('&'), qPrintable(Title->text()));
      QMenu* Menu = Title->menu();
      if (!Menu) continue;
      QSet<QChar> Letters;
      for (QAction* A : Menu->actions()) {
        if (A->isSeparator()) continue;
        const int At = A->text().indexOf('&');
        QVERIFY2(At >= 0 && At + 1 < A->text().size(), qPrintable(A->text()));
        const QChar Letter = A->text()[At + 1].toLower();
        QVERIFY2(!Letters.contains(Letter), qPrintable(A->text()));
        Letters << Letter;
      }
    }
    // The actions are found by object name. QKeySequence::Open and Quit are the platform's
    // standard keys, while import is fixed to Ctrl+I.
    QCOMPARE(F.findChild<QAction*>("actOpen1To1Session")->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(F.findChild<QAction*>("act1To1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    QCOMPARE(F.findChild<QAction*>("actExit")->shortcut(), QKeySequence(QKeySequence::Quit));
  }

  void everyWizardPageFits_data() {
    QTest::addColumn<QString>("convertType");
    QTest::newRow("one file") << "XmlToTable";
  }
  // Start shows the wizard, so its host window is checked as it is first shown; the visibility
  // check makes sure CheckFits measures a shown window.
  void everyWizardPageFits() {
    QFETCH(QString, convertType);
    WizardTest::TWizardEnvironment Env;
    auto Wizard = Env.NewWizard(convertType.toStdString());
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    QWidget* Host = Page->window();
    QVERIFY(Host->isVisible());
    CheckFits(Host);
    Host->hide();
  }

  // The target page of a session with related tables: the tab bar and every tab's content fit.
  void relatedTablesTabsFit() {
    // Builds five invoices, each with two lines, where only the first line carries a tax element,
    // so both "line" and "line/tax" exist to be marked.
    WizardTest::TWizardEnvironment Env;
    TestSupport::TTempDir Dir;
    const std::string File = Dir.File("invoices.xml");
    std::string Xml = "<invoices>";
    for (int I = 1; I <= 5; ++I)
      Xml += "<invoice id=\"" + std::to_string(I) + "\"><customer>C</customer><line><sku>S</sku><qty>1</qty>"
             "<tax kind=\"VAT\">20</tax></line><line><sku>T</sku><qty>2</qty></line></invoice>";
    TestSupport::WriteFile(File, Xml + "</invoices>");
    auto Wizard = Env.NewWizard("XmlToTable");
    Wizard->Start();
    auto* Edit = Wizard->CurrentPage()->findChild<QLineEdit*>("edtDataFile");
    Edit->setText(QString::fromStdString(File));
    // setText does not emit editingFinished, so the signal is emitted by hand to make the page
    // read the file, as it would after the user typed the path.
    emit Edit->editingFinished();
    TOwnTableMarker& Marker = WizardTest::XmlController(*Wizard)->XmlView()->Marker();
    // With the two marked elements, the target page is expected to show three tabs.
    for (const char* Element : {"line", "line/tax"}) QVERIFY(Marker.SetMarked(Marker.ItemAt(Element), true));
    Wizard->CurrentPage()->Button("btnNext")->click();
    QWidget* Host = Wizard->CurrentPage()->window();
    auto* Tabs = Wizard->CurrentPage()->findChild<QTabWidget*>("tabTables");
    QCOMPARE(Tabs->count(), 3);
    for (int I = 0; I < Tabs->count(); ++I) {
      // processEvents lets the layout of the newly shown tab settle before it is measured. A tab
      // bar whose size hint is wider than the tab widget would show scroll arrows, so some tabs
      // could not be seen at once.
      Tabs->setCurrentIndex(I);
      QApplication::processEvents();
      CheckFits(Host);
      QVERIFY2(Tabs->tabBar()->sizeHint().width() <= Tabs->width(), "the tab bar scrolls");
      // The tab's content is not squeezed below what it needs in the room the tab widget has.
      QWidget* Tab = Tabs->currentWidget();
      // A QTabWidget keeps its pages in an inner stacked widget, so the parent's size is the room
      // the page actually gets below the tab bar.
      const QSize Room = Tab->parentWidget()->size();
      QVERIFY2(Tab->minimumSizeHint().height() <= Room.height() && Tab->minimumSizeHint().width() <= Room.width(),
               qPrintable(QString("tab %1 needs %2x%3, has %4x%5")
                              .arg(I)
                              .arg(Tab->minimumSizeHint().width())
                              .arg(Tab->minimumSizeHint().height())
                              .arg(Room.width())
                              .arg(Room.height())));
    }
    Host->hide();
  }

  // The frame (title bar and borders) is what must fit, also while the window manager has not told
  // it yet: a window as tall as the room is made shorter by its title bar, not left a title bar
  // taller than the screen.
  void theFrameFitsTheArea_data() {
    // The expected values show the rules. With no known frame, (0,0,900,614) becomes
    // (6,36,900,572): 36 on top, 572 high and 6 below add up to 614. With a frame of 4,30,4,4, the
    // height becomes 614-34=580, starting at 30. A window at y 500 that is 300 high is moved up to
    // 614-4-300=310, so its bottom border ends at 614. A fixed-size window keeps its 700 height
    // but is put at (4,30), so its frame starts at the screen's top-left corner.
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<QRect>("fitted");
    const QMargins Unknown;
    const QMargins TitleBar(4, 30, 4, 4);
    // The laptop at 1.25: 1093x614 device-independent pixels.
    QTest::newRow("as tall as the area, frame not known yet")
        << QRect(0, 0, 900, 614) << Unknown << true << QRect(6, 36, 900, 614 - 42);
    QTest::newRow("as tall as the area, frame known")
        << QRect(100, 0, 900, 614) << TitleBar << true << QRect(100, 30, 900, 614 - 34);
    QTest::newRow("inside already") << QRect(50, 80, 400, 300) << TitleBar << true << QRect(50, 80, 400, 300);
    QTest::newRow("below the area's end: moved up") << QRect(50, 500, 400, 300) << TitleBar << true
                                                    << QRect(50, 614 - 4 - 300, 400, 300);
    QTest::newRow("fixed size too tall: its top kept on the screen")
        << QRect(0, 0, 300, 700) << TitleBar << false << QRect(4, 30, 300, 700);
  }
  void theFrameFitsTheArea() {
    QFETCH(QRect, client);
    QFETCH(QMargins, frame);
    QFETCH(bool, resizable);
    QFETCH(QRect, fitted);
    // The area starts at the origin and has the laptop's room of 1093x614.
    const QRect Area(0, 0, 1093, 614);
    QCOMPARE(TWindowFitter::FitGeometry(Area, client, frame, QSize(100, 100), resizable), fitted);
  }

  // The inner block deletes the dialog after it is resized and hidden, so the size must be stored
  // by then to be read back below.
  void aWindowKeepsTheSizeTheUserGaveIt() {
    {
      TCreateTableDlg Dlg(false);
      Dlg.show();
      QVERIFY(QTest::qWaitForWindowExposed(&Dlg));
      Dlg.resize(700, 500);
      Dlg.hide();
    }
    QCOMPARE(TWindowFitter::RememberedSize("CreateTableDlg"), std::optional<QSize>(QSize(700, 500)));
    TCreateTableDlg Again(false);
    Again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Again));
    QCOMPARE(Again.size(), QSize(700, 500));
    // A size larger than the screen is made to fit.
    Again.hide();
    TCreateTableDlg Large(false);
    // With its own object name, Large is kept apart from the size stored under "CreateTableDlg".
    // It is resized to 3000x2000 before show, so CheckFits checks that it was made to fit the
    // screen.
    Large.setObjectName("CreateTableDlgLarge");
    Large.resize(3000, 2000);
    Large.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Large));
    CheckFits(&Large);
  }
};

// QTEST_MAIN creates the QApplication and runs the private slots in order. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
