// The help pages: every Help button and F1 open the page of the window they are in, at its anchor,
// from the pages the build copies beside the program; the pages are found in the build tree's
// layout and in the installed one.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextDocument>

#include <functional>
#include <memory>

#include "db/Connection.h"
#include "gui/GuiTestSupport.h"
#include "gui/main/HelpBrowser.h"
#include "gui/main/OracleLogonForm.h"
#include "gui/wizard/OpenFolderDlg.h"
#include "gui/wizard/OpenUrlDlg.h"
#include "gui/wizard/OpenXmlDlg.h"
#include "gui/wizard/OutputDlg.h"
#include "gui/wizard/ProposeTablesDlg.h"
#include "gui/wizard/SessionSaveDlg.h"
#include "gui/wizard/SetTableDlg.h"
#include "gui/wizard/SummaryDlg.h"
#include "logon/DBLogonOption.h"
#include "logon/SSHConnection.h"
#include "support/TestSupport.h"

using TWindowMaker = std::function<std::unique_ptr<QWidget>()>;
Q_DECLARE_METATYPE(TWindowMaker)

namespace {

// The parts the logon dialog works on.
struct TLogonParts {
  TConnection Connection;
  TOracleDBLogonOption Option;
  TSSHConnection Tunnel;
  TLogonParts() { Connection.SetProviderName("Oracle"); }
};

QString ReadPage(const QString& Page) {
  QFile F(QDir(THelpBrowser::HelpFolder()).filePath(Page));
  if (!F.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(F.readAll());
}

}  // namespace

class HelpTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;

  //! The help window shows Page (at Anchor) titled Title.
  static void CheckShown(const QString& Page, const QString& Anchor, const QString& Title) {
    THelpBrowser* B = THelpBrowser::Current();
    QVERIFY2(B && B->isVisible(), "no help window");
    const QUrl Url = B->Source();
    QCOMPARE(Url.toLocalFile(), QDir(THelpBrowser::HelpFolder()).filePath(Page));
    QVERIFY2(QFile::exists(Url.toLocalFile()), qPrintable(Url.toLocalFile()));
    QCOMPARE(B->Title(), Title);
    QCOMPARE(Url.fragment(), Anchor);
    if (!Anchor.isEmpty())
      QVERIFY2(ReadPage(Page).contains("<a name=\"" + Anchor + "\">"), qPrintable(Page + "#" + Anchor));
    B->close();
  }

private slots:
  void initTestCase() {
    // The pages as the build copies them beside the program.
    const QString Folder = QFileInfo(QString::fromStdString(TestSupport::BinaryPath())).dir().filePath("help");
    THelpBrowser::SetHelpFolder(Folder);
    QVERIFY2(QFile::exists(QDir(Folder).filePath(HELP_CONTENTS)), qPrintable(Folder));
    THelpBrowser::Install();
  }
  void init() { FHome = std::make_unique<GuiTest::THomeFolder>(); }
  void cleanup() { FHome.reset(); }

  void helpButtonsOpenTheirPage_data() {
    QTest::addColumn<TWindowMaker>("make");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("title");
    QTest::newRow("source") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TOpenXmlDlg); })
                            << "wizard-source.html" << "" << "Wizard: the source page";
    QTest::newRow("url") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TOpenUrlDlg("Xml")); })
                         << "wizard-source.html" << "url" << "Wizard: the source page";
    QTest::newRow("folder") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TOpenFolderDlg); })
                            << "wizard-folder.html" << "" << "Wizard: a folder of XML files";
    QTest::newRow("target") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TSetTableDlg); })
                            << "wizard-target.html" << "" << "Wizard: the target page";
    QTest::newRow("summary") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TSimpleSummaryDlg); })
                             << "wizard-summary.html" << "" << "Wizard: the summary page";
    QTest::newRow("convert") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TOutputDlg); })
                             << "wizard-convert.html" << "" << "Wizard: running the import";
    QTest::newRow("convert folder") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TOutputAllDlg); })
                                    << "wizard-convert.html" << "" << "Wizard: running the import";
    QTest::newRow("save session") << TWindowMaker([] { return std::unique_ptr<QWidget>(new TSessionSaveDlg); })
                                  << "sessions.html" << "save" << "Sessions, batch files and scheduled tasks";
  }
  void helpButtonsOpenTheirPage() {
    QFETCH(TWindowMaker, make);
    QFETCH(QString, page);
    QFETCH(QString, anchor);
    QFETCH(QString, title);
    std::unique_ptr<QWidget> W = make();
    W->show();
    auto* Help = W->findChild<QAbstractButton*>("btnHelp");
    QVERIFY(Help);
    Help->click();
    CheckShown(page, anchor, title);
  }

  // The logon dialog's Help opens the Oracle logon page, as the dialog names it from the provider.
  void logonHelp() {
    TLogonParts P;
    TOracleLogonForm F;
    F.SetTunnel(&P.Tunnel);
    F.SetLogonOption(&P.Option);
    F.SetFormUseMode(TFormUseMode::fumSingleLogon);
    F.SetConnection(&P.Connection);
    F.show();
    F.findChild<QAbstractButton*>("btnHelp")->click();
    CheckShown("logon/oracle_logon.html", "", "Logging on to Oracle");
  }

  // F1 in a control opens the page of the window the control is in; outside every known window, the
  // contents.
  void f1OpensTheTopicOfTheFocusedWindow() {
    TSetTableDlg Page;
    Page.show();
    QTest::keyClick(Page.findChild<QComboBox*>("cbbLoadType"), Qt::Key_F1);
    CheckShown("wizard-target.html", "", "Wizard: the target page");
    QWidget Plain;
    Plain.show();
    QTest::keyClick(&Plain, Qt::Key_F1);
    CheckShown("index.html", "", "Tavrolin Help");
  }

  // Related tables have a page of their own: F1 in "Propose Tables" opens it at its part, and the
  // source and target pages lead to its parts on Own Table and the table tabs.
  void relatedTablesAreDescribed_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("contents") << HELP_CONTENTS << "";
    QTest::newRow("source page: Own Table") << "wizard-source.html" << "own-table";
    QTest::newRow("target page: the tabs") << "wizard-target.html" << "tabs";
  }
  void relatedTablesAreDescribed() {
    QFETCH(QString, from);
    QFETCH(QString, anchor);
    const QString Link = "href=\"wizard-related-tables.html" + (anchor.isEmpty() ? QString() : "#" + anchor) + "\"";
    QVERIFY2(ReadPage(from).contains(Link), qPrintable(from + " has no " + Link));
    if (!anchor.isEmpty())
      QVERIFY2(ReadPage("wizard-related-tables.html").contains("<a name=\"" + anchor + "\">"), qPrintable(anchor));
  }
  void f1InProposeTablesOpensItsPart() {
    TProposeTablesDlg Dlg({"CREATE TABLE \"INVOICE\" (\"ID\" NUMBER)"}, [](const std::vector<std::string>&) {});
    Dlg.show();
    QTest::keyClick(Dlg.findChild<QPlainTextEdit*>("memStatement1"), Qt::Key_F1);
    CheckShown("wizard-related-tables.html", "propose", "Wizard: related tables");
  }

  // Every page linked from the contents exists, with the title the window shows.
  void contentsLinkToExistingPages() {
    const QString Index = ReadPage(HELP_CONTENTS);
    QRegularExpression Link("<a href=\"([^\"#]+)\"");
    int Links = 0;
    for (auto M = Link.globalMatch(Index); M.hasNext(); ++Links) {
      const QString Target = M.next().captured(1);
      QVERIFY2(QFile::exists(QDir(THelpBrowser::HelpFolder()).filePath(Target)), qPrintable(Target));
      THelpBrowser::ShowTopic(Target);
      QVERIFY2(!THelpBrowser::Current()->Title().isEmpty(), qPrintable(Target));
    }
    QVERIFY(Links >= 11);
    THelpBrowser::Current()->close();
  }

  // The pages share one style sheet: a page in a sub-folder gets it as well as one at the top.
  void pagesTakeTheSharedStyleSheet() {
    for (const QString Topic : {QString("command-line.html"), QString("logon/oracle_logon.html")}) {
      THelpBrowser::ShowTopic(Topic);
      auto* Browser = THelpBrowser::Current()->findChild<QTextBrowser*>();
      QVERIFY(Browser);
      bool Styled = false;
      for (QTextBlock B = Browser->document()->begin(); B.isValid() && !Styled; B = B.next())
        Styled = B.blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight &&
                 qFuzzyCompare(B.blockFormat().lineHeight(), 140.0);
      QVERIFY2(Styled, qPrintable(Topic));
    }
    THelpBrowser::Current()->close();
  }

  // The pages are found beside the program (build tree) or under share/doc (installed tree).
  void helpFolderBesideTheProgramOrInstalled() {
    TestSupport::TTempDir Dir;
    const QString Root = QString::fromStdString(Dir.Path().string());
    auto Touch = [](const QString& File) {
      QDir().mkpath(QFileInfo(File).path());
      QFile F(File);
      QVERIFY(F.open(QIODevice::WriteOnly));
    };
    QDir().mkpath(Root + "/usr/bin");
    QCOMPARE(THelpBrowser::FindHelpFolder(Root + "/usr/bin"), QString());
    Touch(Root + "/usr/share/doc/tavrolin/help/index.html");
    QCOMPARE(THelpBrowser::FindHelpFolder(Root + "/usr/bin"), Root + "/usr/share/doc/tavrolin/help");
    Touch(Root + "/build/src/help/index.html");
    QCOMPARE(THelpBrowser::FindHelpFolder(Root + "/build/src"), Root + "/build/src/help");
  }
};

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
