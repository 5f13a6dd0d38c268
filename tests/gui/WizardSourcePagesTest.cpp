// The wizard's own pages offscreen, without a database: the XML source page (lazy element tree,
// single-child selection, preview limits, file view, stored paths that no longer fit), the URL
// page (name proposal, checks, a real download from a loopback server), the folder page and the
// summary page's checks.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

#include <filesystem>

#include "engine/model/ConvertMiscOptions.h"
#include "engine/model/ConvertRowsSelectOptions.h"
#include "engine/session/ConvertSession.h"
#include "gui/WizardTestSupport.h"
#include "gui/wizard/OpenFolderDlg.h"
#include "gui/wizard/OpenUrlDlg.h"
#include "gui/wizard/SummaryDlg.h"
#include "platform/AppFolders.h"
#include "source/FileDownloader.h"
#include "source/XmlReader.h"
#include "source/XmlSourceOptions.h"

using GuiTest::TMessageRecorder;
using TestSupport::WriteFile;
using WizardTest::Click;
using WizardTest::XmlController;

namespace fs = std::filesystem;

namespace {

template <class T>
T* Find(QWidget* Page, const char* Name) {
  return Page->findChild<T*>(QString::fromLatin1(Name));
}

//! Types Name into the page's file edit as a user would (editing finished).
void ChooseFile(QWidget* Page, const std::string& Name) {
  QLineEdit* Edit = Find<QLineEdit>(Page, "edtDataFile");
  Edit->setText(QString::fromStdString(Name));
  emit Edit->editingFinished();
}

QStringList ChildTexts(QTreeWidgetItem* Item) {
  QStringList Out;
  for (int I = 0; I < Item->childCount(); ++I) Out << Item->child(I)->text(0);
  return Out;
}

//! The child names a reader that parses the whole document gives for Path, as tree texts.
QStringList DocumentChildTexts(const std::string& File, const std::string& Path) {
  TXmlReader R;
  R.SetStreaming(false);
  R.SetFileName(File);
  R.SetDataItem(Path);
  R.FetchChildNames();
  QStringList Out;
  for (int I = 0; I < R.ChildNames().Count(); ++I) Out << QString::fromStdString("<" + R.ChildNames().Strings(I) + ">");
  return Out;
}

//! The page's preview grid against the first 20 rows of a reader that parses the whole document.
void CompareWithDocument(QWidget* Page, const std::string& File, const std::string& Path, int Sublevel,
                         const std::string& RecordOn) {
  TXmlReader R;
  R.SetStreaming(false);
  R.SetFileName(File);
  R.SetDataItem(Path);
  R.SetSublevel(Sublevel);
  R.SetRecordOn(RecordOn);
  R.Open();
  QTableWidget* Sheet = Page->findChild<QTableWidget*>("grdSheet");
  QCOMPARE(Page->findChild<QLabel*>("lblRows")->text(), QString::number(R.RowCount()) + " Rows");
  QCOMPARE(Sheet->columnCount(), R.ColumnCount());
  QCOMPARE(Sheet->rowCount(), std::min(R.RowCount(), TXmlSourceView::PREVIEW_ROWS));
  for (int C = 0; C < R.ColumnCount(); ++C)
    QCOMPARE(Sheet->horizontalHeaderItem(C)->text(), QString::fromStdString(R.ColumnName(C)));
  R.GotoIndex(1);
  for (int Row = 0; Row < Sheet->rowCount(); ++Row) {
    for (int C = 0; C < R.ColumnCount(); ++C)
      QCOMPARE(Sheet->item(Row, C)->text(), QString::fromStdString(R.Value(C)));
    R.Next();
  }
  R.Close();
}

//! A file bigger than the page's head: Records rows of RowsXml's shape, then Tail.
std::string BigRowsXml(int Records, const std::string& Tail) {
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
  Text.reserve(static_cast<size_t>(Records) * 48 + Tail.size() + 64);
  for (int I = 1; I <= Records; ++I)
    Text += "  <row><ID>" + std::to_string(I) + "</ID><NAME>name " + std::to_string(I) + "</NAME></row>\n";
  return Text + Tail;
}

//! Enough records of BigRowsXml to pass the page's head by half.
constexpr int BIG_RECORDS = 75000;

}  // namespace

class WizardSourcePagesTest : public QObject, WizardTest::TWizardCase {
  Q_OBJECT

private slots:
  void init() { OpenCase(); }
  void cleanup() { CloseCase(); }

  void treeLoadsLazilyAndPicksTheSingleChild() {
    const std::string File = FDir->File("catalog.xml");
    WriteFile(File,
              "<catalog><shop><items><item><id>1</id><tags><tag>a</tag></tags></item><item><id>2</id></item></items>"
              "</shop></catalog>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    QTreeWidget* Tree = Find<QTreeWidget>(Page, "tvNodes");
    QCOMPARE(Tree->topLevelItemCount(), 1);
    QTreeWidgetItem* Root = Tree->topLevelItem(0);
    QCOMPARE(Root->text(0), QString("<catalog>"));
    // The root's one child was loaded and chosen; nothing below it is read yet.
    QCOMPARE(ChildTexts(Root), QStringList{"<shop>"});
    QCOMPARE(Tree->currentItem(), Root->child(0));
    QCOMPARE(Root->child(0)->childCount(), 0);
    QCOMPARE(Root->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Expanding loads one level; the record element stays where it was.
    Root->child(0)->setExpanded(true);
    QCOMPARE(ChildTexts(Root->child(0)), QStringList{"<items>"});
    QCOMPARE(Tree->currentItem(), Root->child(0));
    QTreeWidgetItem* Items = Root->child(0)->child(0);
    Items->setExpanded(true);
    QCOMPARE(ChildTexts(Items), QStringList{"<item>"});
    Tree->setCurrentItem(Items->child(0));
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("2 Rows"));
    // The choice reaches the options.
    TXmlSourceOptions* Options = XmlController(*Wizard)->XmlOptions();
    QCOMPARE(QString::fromStdString(Options->DataItem()), QString("<catalog>|<shop>|<items>|<item>"));
    QVERIFY(Options->OriginColumnCount() > 0);
    // A leaf has no children to show.
    QTreeWidgetItem* Item = Items->child(0);
    Item->setExpanded(true);
    QTreeWidgetItem* Id = Item->child(0);
    Id->setExpanded(true);
    QCOMPARE(Id->childCount(), 0);
    QCOMPARE(Id->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  }

  // An export whose root carries attributes: its one child element is still the record chosen.
  void rootWithAttributesPicksItsSingleChild() {
    const std::string File = FDir->File("invoices.xml");
    WriteFile(File,
              "<InvoiceExport created=\"2026-11-30\" source=\"erp\">"
              "<Invoice><No>1</No></Invoice><Invoice><No>2</No></Invoice><Invoice><No>3</No></Invoice>"
              "</InvoiceExport>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    QTreeWidgetItem* Root = Find<QTreeWidget>(Page, "tvNodes")->topLevelItem(0);
    QCOMPARE(Find<QTreeWidget>(Page, "tvNodes")->currentItem(), Root->child(0));
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("3 Rows"));
    QCOMPARE(QString::fromStdString(XmlController(*Wizard)->XmlOptions()->DataItem()),
             QString("<InvoiceExport>|<Invoice>"));
  }

  // Enter in the file box loads the file and stays on the page (the host's default button is Next).
  void enterInTheFileBoxLoadsTheFileOnly() {
    const std::string File = FDir->File("orders.xml");
    WriteFile(File, "<orders><order><id>1</id></order><order><id>2</id></order></orders>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    QWidget* Window = Page->window();
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
    QLineEdit* Edit = Find<QLineEdit>(Page, "edtDataFile");
    Edit->setFocus();
    Edit->setText(QString::fromStdString(File));
    QTest::keyClick(Edit, Qt::Key_Return);
    QCOMPARE(Wizard->CurrentPage(), Page);
    QCOMPARE(Find<QTreeWidget>(Page, "tvNodes")->topLevelItemCount(), 1);
    Window->hide();
  }

  // The preview shows each value as the file writes it: trailing zeros, leading zeros and a sign
  // are part of what the user checks against the file.
  void previewShowsTheFilesText() {
    const std::string File = FDir->File("amounts.xml");
    WriteFile(File, "<rows><row><ID>007</ID><AMOUNT>6191.40</AMOUNT><RATE>+1.50E2</RATE></row>"
                    "<row><ID>8</ID><AMOUNT>-0.10</AMOUNT><RATE>1,5</RATE></row></rows>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    QTableWidget* Sheet = Find<QTableWidget>(Page, "grdSheet");
    QCOMPARE(Sheet->rowCount(), 2);
    const QStringList Expected{"007", "6191.40", "+1.50E2", "8", "-0.10", "1,5"};
    for (int I = 0; I < Expected.size(); ++I) QCOMPARE(Sheet->item(I / 3, I % 3)->text(), Expected[I]);
  }

  // An amount written 6191.40 shows as 6191.40 wherever the page reads it from: a small document
  // read whole, a large one browsed from its head, an attribute, and the rows a Record On element
  // makes.
  void anAmountShowsAsTheFileWritesIt_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("recordOn");
    QTest::addColumn<int>("column");
    const QString Row = "<invoice><id>1</id><amount>6191.40</amount></invoice>";
    QTest::newRow("element") << "<invoices>" + Row + Row + "</invoices>" << "" << 1;
    QTest::newRow("attribute") << "<invoices><invoice id=\"1\" amount=\"6191.40\"/><invoice id=\"2\" amount=\"6191.40\"/></invoices>"
                               << "" << 1;
    QTest::newRow("record on") << "<invoices><invoice><id>1</id><line><amount>6191.40</amount></line>"
                                  "<line><amount>6191.40</amount></line></invoice></invoices>"
                               << "line" << -1;
    std::string Big = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<invoices>\n";
    for (int I = 1; I <= BIG_RECORDS; ++I) Big += "  <invoice><id>" + std::to_string(I) + "</id><amount>6191.40</amount></invoice>\n";
    QTest::newRow("large file, read from its head") << QString::fromStdString(Big + "</invoices>\n") << "" << 1;
  }
  void anAmountShowsAsTheFileWritesIt() {
    QFETCH(QString, xml);
    QFETCH(QString, recordOn);
    QFETCH(int, column);
    const std::string File = FDir->File("amounts.xml");
    WriteFile(File, xml.toStdString());
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    if (!recordOn.isEmpty()) {
      auto* RecordOn = Find<QComboBox>(Page, "cbbRecordOn");
      const int At = RecordOn->findText(recordOn);
      QVERIFY2(At >= 0, qPrintable(recordOn));
      RecordOn->setCurrentIndex(At);
    }
    QTableWidget* Sheet = Find<QTableWidget>(Page, "grdSheet");
    QVERIFY(Sheet->rowCount() >= 2);
    QStringList Amounts;
    for (int C = 0; C < Sheet->columnCount(); ++C)
      if (column < 0 ? Sheet->horizontalHeaderItem(C)->text().contains("amount") : C == column)
        for (int R = 0; R < 2; ++R) Amounts << Sheet->item(R, C)->text();
    QStringList Titles;
    for (int C = 0; C < Sheet->columnCount(); ++C) Titles << Sheet->horizontalHeaderItem(C)->text();
    QVERIFY2(Amounts == QStringList({"6191.40", "6191.40"}), qPrintable(Titles.join(", ") + ": " + Amounts.join(", ")));
  }

  // An amount's currency in an attribute of the amount element is not loaded: the page says so,
  // naming it, and says nothing for a file without such attributes.
  void thePageNamesTheAttributesItDoesNotRead() {
    const std::string File = FDir->File("prices.xml");
    WriteFile(File, "<rows><row id=\"1\"><price currency=\"EUR\">12.50</price></row>"
                    "<row id=\"2\"><price currency=\"USD\">3.10</price></row></rows>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    QLabel* Note = Find<QLabel>(Page, "lblUnreadAttributes");
    QVERIFY(Note->isVisible());
    QCOMPARE(Note->text(), QString("Attributes not loaded (an element that holds text gives its text only): price@currency"));
    const std::string Plain = FDir->File("plain.xml");
    WriteFile(Plain, WizardTest::RowsXml(3));
    ChooseFile(Page, Plain);
    QVERIFY(!Note->isVisible());
  }

  void previewKeepsItsLimits() {
    const std::string File = FDir->File("many.xml");
    WriteFile(File, WizardTest::RowsXml(30, std::string(700, 'x')));
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    QTreeWidget* Tree = Find<QTreeWidget>(Page, "tvNodes");
    QCOMPARE(Tree->currentItem()->text(0), QString("<row>"));
    QTableWidget* Sheet = Find<QTableWidget>(Page, "grdSheet");
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("30 Rows"));
    QCOMPARE(Sheet->rowCount(), TXmlSourceView::PREVIEW_ROWS);
    QCOMPARE(Sheet->columnCount(), 2);
    QCOMPARE(Sheet->horizontalHeaderItem(0)->text(), QString("ID"));
    QCOMPARE(Sheet->verticalHeaderItem(19)->text(), QString("20"));
    QCOMPARE(Sheet->item(19, 0)->text(), QString("20"));
    QCOMPARE(Sheet->item(0, 1)->text().size(), TXmlSourceView::PREVIEW_VALUE_CHARS);
    QVERIFY(Sheet->item(0, 1)->text().startsWith("name 1x"));
    QCOMPARE(Sheet->columnWidth(1), TXmlSourceView::PREVIEW_COLUMN_CAP);
    QVERIFY(Sheet->columnWidth(0) < TXmlSourceView::PREVIEW_COLUMN_CAP);
  }

  void recordOnMakesARowPerElement() {
    const std::string File = FDir->File("orders.xml");
    WriteFile(File,
              "<orders><order><id>1</id><line><sku>a</sku></line><line><sku>b</sku></line></order>"
              "<order><id>2</id><line><sku>c</sku></line></order></orders>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("2 Rows"));
    QComboBox* RecordOn = Find<QComboBox>(Page, "cbbRecordOn");
    QVERIFY(RecordOn->count() >= 2);
    QCOMPARE(RecordOn->itemText(0), QString());
    const int Line = RecordOn->findText("line");
    QVERIFY(Line > 0);
    RecordOn->setCurrentIndex(Line);
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("3 Rows"));
    QCOMPARE(Find<QTableWidget>(Page, "grdSheet")->rowCount(), 3);
    QCOMPARE(QString::fromStdString(XmlController(*Wizard)->XmlOptions()->RecordOn()), QString("line"));
    // A new depth rebuilds the list and starts again without a record-on element.
    Find<QComboBox>(Page, "cbbSublevel")->setCurrentText("2");
    QCOMPARE(RecordOn->currentText(), QString());
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("2 Rows"));
  }

  // A child element that repeats within records is named on the page with its records, and one
  // click makes it the record-on element (one row per occurrence); the warning then goes away.
  void repeatedChildIsNamedWithARecordOnChoice() {
    const std::string File = FDir->File("invoices.xml");
    WriteFile(File,
              "<Invoices><Invoice><No>1</No><Line><Qty>1</Qty></Line><Line><Qty>2</Qty></Line></Invoice>"
              "<Invoice><No>2</No><Line><Qty>5</Qty></Line></Invoice></Invoices>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("2 Rows"));
    QLabel* Warning = Find<QLabel>(Page, "lblRepeatWarning");
    QPushButton* Use = Find<QPushButton>(Page, "btnRecordOn");
    QVERIFY(Warning && Use);
    QVERIFY(!Warning->isHidden());
    QVERIFY2(Warning->text().startsWith("Repeated element Line in 1 of 2 Invoice records"), qPrintable(Warning->text()));
    QVERIFY(!Use->isHidden());
    QCOMPARE(Use->text(), QString("Record On Line"));
    Use->click();
    QCOMPARE(Find<QComboBox>(Page, "cbbRecordOn")->currentText(), QString("Line"));
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("3 Rows"));
    QCOMPARE(QString::fromStdString(XmlController(*Wizard)->XmlOptions()->RecordOn()), QString("Line"));
    QVERIFY(Warning->isHidden());
    QVERIFY(Use->isHidden());

    // A file whose records repeat nothing shows no warning.
    const std::string Plain = FDir->File("plain.xml");
    WriteFile(Plain, "<r><i><a>1</a></i><i><a>2</a></i></r>");
    ChooseFile(Page, Plain);
    QVERIFY(Warning->isHidden());
    QVERIFY(Use->isHidden());
  }

  void fileViewShowsAnExcerpt() {
    // One line of more than 100000 characters: its head and the ellipsis.
    const std::string File = FDir->File("oneline.xml");
    std::string Text = "<rows>";
    while (Text.size() < 300000) Text += "<row><ID>1</ID></row>";
    WriteFile(File, Text + "</rows>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    auto* Content = Find<QsciScintilla>(Page, "edtFileContent");
    const QString Shown = Content->text();
    QVERIFY(Shown.startsWith(QString::fromStdString(Text.substr(0, 1000))));
    QVERIFY(Shown.endsWith("\r\n\r\n...\r\n\r\n\r\n"));
    QVERIFY(Shown.size() < 100100);
    QVERIFY(Content->isHidden());
    Find<QComboBox>(Page, "cbbShowAs")->setCurrentText("File");
    QVERIFY(!Content->isHidden());
    QVERIFY(Find<QTreeWidget>(Page, "tvNodes")->isHidden());
  }

  void missingFileIsReported() {
    TMessageRecorder Messages;
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    const std::string Missing = FDir->File("none.xml");
    ChooseFile(Wizard->CurrentPage(), Missing);
    QCOMPARE(Messages.LastText(), QString::fromStdString("Xml File: \"" + Missing + "\" not exists."));
  }

  void storedChoicesThatNoLongerFit_data() {
    QTest::addColumn<QString>("dataItem");
    QTest::addColumn<int>("sublevel");
    QTest::addColumn<QString>("recordOn");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("current");
    QTest::newRow("path") << "<rows>|<row>|<gone>" << 1 << "" << QStringList{"Node: \"<gone>\" not exists."} << "<row>";
    QTest::newRow("sublevel") << "<rows>|<row>" << 12 << "" << QStringList{"Can not set SubLevel to \"12\"."} << "<row>";
    QTest::newRow("record on") << "<rows>|<row>" << 1 << "nothing"
                               << QStringList{"Can not set Record On \"nothing\"."} << "<row>";
    QTest::newRow("all fit") << "<rows>|<row>" << 2 << "" << QStringList{} << "<row>";
  }
  void storedChoicesThatNoLongerFit() {
    QFETCH(QString, dataItem);
    QFETCH(int, sublevel);
    QFETCH(QString, recordOn);
    QFETCH(QStringList, messages);
    QFETCH(QString, current);
    const std::string File = FDir->File("stored.xml");
    WriteFile(File, WizardTest::RowsXml(3));
    TMessageRecorder Messages;
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    TXmlSourceController* C = XmlController(*Wizard);
    C->XmlOptions()->SetFileName(File);
    C->XmlOptions()->SetDataItem(dataItem.toStdString());
    C->XmlOptions()->SetSublevel(sublevel);
    C->XmlOptions()->SetRecordOn(recordOn.toStdString());
    C->LoadSessionOptions();
    QStringList Shown;
    for (const TMessageRequest& R : Messages.Requests) Shown << R.Text;
    QCOMPARE(Shown, messages);
    QWidget* Page = Wizard->CurrentPage();
    QCOMPARE(Find<QTreeWidget>(Page, "tvNodes")->currentItem()->text(0), current);
    QCOMPARE(Find<QLabel>(Page, "lblRows")->text(), QString("3 Rows"));
  }

  // A small file shows what a reader of the whole document gives: the same tree, preview and
  // count, at once (no count on the worker).
  void smallFileShowsWhatTheWholeDocumentGives() {
    const std::string File = FDir->File("shop.xml");
    std::string Xml = "<shop><info><name>s</name></info><orders>";
    for (int I = 1; I <= 30; ++I) {
      Xml += "<order id=\"" + std::to_string(I) + "\"><customer><name>c" + std::to_string(I) +
             "</name></customer><total>" + std::to_string(I * 3) + "</total>";
      for (int J = 0; J <= I % 3; ++J) Xml += "<line><sku>k" + std::to_string(J) + "</sku></line>";
      Xml += "</order>";
    }
    WriteFile(File, Xml + "</orders></shop>");
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    ChooseFile(Page, File);
    TXmlSourceView* View = XmlController(*Wizard)->XmlView();
    QTreeWidget* Tree = Find<QTreeWidget>(Page, "tvNodes");
    QTreeWidgetItem* Root = Tree->topLevelItem(0);
    QCOMPARE(ChildTexts(Root), DocumentChildTexts(File, "<shop>"));
    QVERIFY(!View->Counting());
    QVERIFY(Find<QLabel>(Page, "lblTreeNote")->isHidden());
    QTreeWidgetItem* Orders = Root->child(1);
    Orders->setExpanded(true);
    QCOMPARE(ChildTexts(Orders), DocumentChildTexts(File, "<shop>|<orders>"));
    Tree->setCurrentItem(Orders->child(0));
    CompareWithDocument(Page, File, "<shop>|<orders>|<order>", 1, "");
    Find<QComboBox>(Page, "cbbSublevel")->setCurrentText("2");
    CompareWithDocument(Page, File, "<shop>|<orders>|<order>", 2, "");
    Find<QComboBox>(Page, "cbbRecordOn")->setCurrentText("line");
    CompareWithDocument(Page, File, "<shop>|<orders>|<order>", 2, "line");
    QVERIFY(!View->Counting());
    // The root read as the one record.
    Tree->setCurrentItem(Root);
    CompareWithDocument(Page, File, "<shop>", 2, "");
  }

  // A file bigger than the page's head is browsed from its start: a tail that is not well-formed
  // is never read while the user picks the record element and depth; the count of the whole file
  // comes from the worker and names the fault.
  void largeFileIsBrowsedFromItsStart() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("big-cut.xml");
    WriteFile(File, BigRowsXml(BIG_RECORDS, "  <row><ID>broken"));
    QVERIFY(fs::file_size(File) > static_cast<uintmax_t>(TXmlSourceView::HEAD_BYTES));
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    TXmlSourceView* View = XmlController(*Wizard)->XmlView();
    ChooseFile(Page, File);
    QTreeWidget* Tree = Find<QTreeWidget>(Page, "tvNodes");
    QCOMPARE(Tree->currentItem()->text(0), QString("<row>"));
    QTableWidget* Sheet = Find<QTableWidget>(Page, "grdSheet");
    QCOMPARE(Sheet->rowCount(), TXmlSourceView::PREVIEW_ROWS);
    QCOMPARE(Sheet->item(19, 0)->text(), QString("20"));
    QVERIFY(View->Counting());
    QVERIFY(Find<QLabel>(Page, "lblRows")->text().startsWith("Counting..."));
    QVERIFY(!Find<QLabel>(Page, "lblTreeNote")->isHidden());
    // New choices read the start again, never the tail.
    for (const char* Level : {"2", "1", "3"}) {
      Find<QComboBox>(Page, "cbbSublevel")->setCurrentText(Level);
      QCOMPARE(Sheet->rowCount(), TXmlSourceView::PREVIEW_ROWS);
      QVERIFY(View->Counting());
    }
    Tree->setCurrentItem(Tree->topLevelItem(0));
    Tree->setCurrentItem(Tree->topLevelItem(0)->child(0));
    QCOMPARE(Sheet->item(0, 1)->text(), QString("name 1"));
    QVERIFY(XmlController(*Wizard)->XmlOptions()->OriginColumnCount() == 2);
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    View->AwaitCount();
    QVERIFY(!View->Counting());
    QVERIFY2(Find<QLabel>(Page, "lblRows")->text().startsWith("Error parsing XML"),
             qPrintable(Find<QLabel>(Page, "lblRows")->text()));
  }

  // The count runs on the worker while the page goes on processing events; its result replaces
  // the progress line. Closing the wizard stops a count under way.
  void countArrivesFromTheWorker() {
    const std::string File = FDir->File("big.xml");
    WriteFile(File, BigRowsXml(BIG_RECORDS, "</rows>\n"));
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    TXmlSourceView* View = XmlController(*Wizard)->XmlView();
    ChooseFile(Page, File);
    QLabel* Rows = Find<QLabel>(Page, "lblRows");
    QVERIFY(View->Counting());
    // The window's events are processed while the count runs: a timer queued now fires before
    // the count's result is taken.
    bool Fired = false;
    bool CountingWhenFired = false;
    QTimer::singleShot(0, [&] {
      Fired = true;
      CountingWhenFired = View->Counting();
    });
    QTRY_VERIFY(Fired);
    QVERIFY(CountingWhenFired);
    QTRY_COMPARE_WITH_TIMEOUT(Rows->text(), QString::number(BIG_RECORDS) + " Rows", 60000);
    QVERIFY(!View->Counting());
    // The root as the one record: one row, once counted.
    QTreeWidget* Tree = Find<QTreeWidget>(Page, "tvNodes");
    Tree->setCurrentItem(Tree->topLevelItem(0));
    View->AwaitCount();
    QCOMPARE(Rows->text(), QString("1 Rows"));
    // A new count, then the wizard goes while it runs.
    Tree->setCurrentItem(Tree->topLevelItem(0)->child(0));
    QVERIFY(View->Counting());
    Wizard.reset();
  }

  // Elements that appear only past the start of the file: the note's link lists them, and a
  // stored path that names one opens without a message.
  void elementsPastTheHeadStayReachable() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("big-tail.xml");
    WriteFile(File, BigRowsXml(BIG_RECORDS, "  <summary><total>1</total></summary>\n  <footer/>\n</rows>\n"));
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    TXmlSourceView* View = XmlController(*Wizard)->XmlView();
    ChooseFile(Page, File);
    QTreeWidget* Tree = Find<QTreeWidget>(Page, "tvNodes");
    QTreeWidgetItem* Root = Tree->topLevelItem(0);
    QCOMPARE(ChildTexts(Root), QStringList{"<row>"});
    QLabel* Note = Find<QLabel>(Page, "lblTreeNote");
    QVERIFY(!Note->isHidden());
    Tree->setCurrentItem(Root);
    emit Note->linkActivated("all");
    QCOMPARE(ChildTexts(Root), DocumentChildTexts(File, "<rows>"));
    View->AwaitCount();
    // Reopened from stored options: the path past the head is found.
    TXmlSourceController* C = XmlController(*Wizard);
    C->XmlOptions()->SetDataItem("<rows>|<summary>");
    C->XmlOptions()->SetSublevel(1);
    C->XmlOptions()->SetRecordOn("");
    C->LoadSessionOptions();
    QCOMPARE(Tree->currentItem()->text(0), QString("<summary>"));
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
  }

  void urlNameProposal_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "http://h/x/orders.xml" << "Xml" << "orders.xml";
    QTest::newRow("query") << "https://h/get.php?id=3&f=a/b" << "Xml" << "b.xml";
    QTest::newRow("query after name") << "https://h/feed.rss?id=3" << "Xml" << "feed.xml";
    QTest::newRow("folder") << "http://h/dir/" << "Xml" << "a.xml";
    QTest::newRow("excel") << "http://h/book.xlsx" << "Excel" << "book.xls";
  }
  void urlNameProposal() {
    QFETCH(QString, url);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(TOpenUrlDlg::ProposeFileName(url.toStdString(), type.toStdString())),
             QString::fromStdString(AppFolder()) + name);
  }

  void urlPageChecksAndDownloads() {
    TMessageRecorder Messages;
    WizardTest::THttpServer Server;
    QVERIFY(Server.Port() > 0);
    auto Wizard = FEnv->NewWizard("XmlToTable", "Url");
    Wizard->Start();
    auto* Page = dynamic_cast<T1To1Wizard&>(*Wizard).UrlPage();
    QCOMPARE(Wizard->CurrentPage(), static_cast<TWizardDlg*>(Page));
    Click(*Wizard, "btnNext");
    QCOMPARE(Messages.LastText(), QString("Please enter URL."));
    Find<QLineEdit>(Page, "edtUrl")->setText(Server.Url("/file.xml"));
    const QString Local = Find<QLineEdit>(Page, "edtSaveToFileName")->text();
    QCOMPARE(Local, QString::fromStdString(AppFolder()) + "file.xml");
    // Next before any download: the local file is not there.
    Click(*Wizard, "btnNext");
    QCOMPARE(Messages.LastText(), "File " + Local + " not exists.");
    Find<QLineEdit>(Page, "edtSaveToFileName")->clear();
    Page->Button("btnSaveFile")->click();
    QCOMPARE(Messages.LastText(), QString("Please enter \"Save To\" filename."));
    Find<QLineEdit>(Page, "edtSaveToFileName")->setText(Local);
    Page->Button("btnSaveFile")->click();
    QVERIFY(fs::exists(Local.toStdString()));
    QVERIFY(Page->Button("btnSaveFile")->isEnabled());
    QVERIFY(!Page->Button("btnStopSave")->isEnabled());
    Click(*Wizard, "btnNext");
    // The source page has the downloaded file, and the source options the URL.
    TWizardDlg* Source = dynamic_cast<T1To1Wizard&>(*Wizard).SourcePage();
    QCOMPARE(Wizard->CurrentPage(), Source);
    QCOMPARE(Find<QLineEdit>(Source, "edtDataFile")->text(), Local);
    QCOMPARE(Find<QTreeWidget>(Source, "tvNodes")->topLevelItem(0)->text(0), QString("<r>"));
    QCOMPARE(QString::fromStdString(XmlController(*Wizard)->XmlOptions()->SourceUrl()), Server.Url("/file.xml"));
  }

  void urlDownloadStops() {
    TMessageRecorder Messages;
    WizardTest::THttpServer Server;
    QVERIFY(Server.Port() > 0);
    TOpenUrlDlg Page("Xml");
    Page.SetUrl(Server.Url("/slow").toStdString());
    const std::string Local = Page.LocalFileName();
    // Stop from the event loop the download lets through.
    bool NextRefused = false;
    QTimer::singleShot(300, [&Page, &NextRefused] {
      QVERIFY(Page.Button("btnStopSave")->isEnabled());
      QVERIFY(!Page.Button("btnSaveFile")->isEnabled());
      // "Next" during the download starts no second one inside it.
      NextRefused = Page.Downloading() && !Page.CheckDownload();
      Page.Button("btnStopSave")->click();
    });
    Page.SaveFile();
    QVERIFY(NextRefused);
    QVERIFY(Page.Downloader().Stopped());
    QVERIFY(!fs::exists(Local));
    QVERIFY(Page.Button("btnSaveFile")->isEnabled());
    QVERIFY(!Page.CheckDownload());
    QCOMPARE(Messages.LastText(), QString::fromStdString("File " + Local + " not exists."));
  }

  void folderPageChecks() {
    TMessageRecorder Messages;
    auto Wizard = FEnv->NewWizard("XmlSetToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    QCOMPARE(Find<QComboBox>(Page, "cbbFilter")->currentText(), QString("*.xml"));
    QCOMPARE(Find<QComboBox>(Page, "cbbFilter")->count(), 2);
    QCOMPARE(Find<QSpinBox>(Page, "edtParallel")->value(), 1);
    QVERIFY(!Page->findChild<QPushButton*>("btnBack"));
    Click(*Wizard, "btnNext");
    QCOMPARE(Messages.LastText(), QString("Please select data folder."));
    // A folder without XML files: the preview says so, Next stays without a message.
    fs::create_directories(FDir->File("empty"));
    WriteFile(FDir->File("empty/notes.txt"), "x");
    Find<QLineEdit>(Page, "edtDataFolder")->setText(QString::fromStdString(FDir->File("empty")));
    QVERIFY(Find<QLabel>(Page, "hintPreview")->isVisible());
    QCOMPARE(Find<QLabel>(Page, "lblFileCount")->text(), QString("Files :"));
    Find<QPushButton>(Page, "btnPreview")->click();
    QCOMPARE(Find<QLabel>(Page, "lblFileCount")->text(), QString("Files : 0"));
    QCOMPARE(Messages.LastText(), QString("No *.xml file in this folder."));
    QVERIFY(!Find<QLabel>(Page, "hintPreview")->isVisible());
    const int Before = Messages.Requests.size();
    Click(*Wizard, "btnNext");
    QCOMPARE(Messages.Requests.size(), Before);
    QCOMPARE(Wizard->CurrentPage(), Page);
    // Changing the filter forgets the scan and shows the hint again.
    Find<QComboBox>(Page, "cbbFilter")->setEditText("*.txt");
    QCOMPARE(Find<QLabel>(Page, "lblFileCount")->text(), QString("Files :"));
    QVERIFY(Find<QLabel>(Page, "hintPreview")->isVisible());
    // The move checks, in order.
    Find<QComboBox>(Page, "cbbFilter")->setEditText("*.xml");
    fs::create_directories(FDir->File("data"));
    WriteFile(FDir->File("data/a.xml"), WizardTest::RowsXml(2));
    Find<QLineEdit>(Page, "edtDataFolder")->setText(QString::fromStdString(FDir->File("data")));
    Find<QCheckBox>(Page, "chkMoveFiles")->setChecked(true);
    QVERIFY(Find<QLineEdit>(Page, "edtMoveToFolder")->isEnabled());
    const std::pair<std::string, std::string> Moves[] = {
        {"", "Please select Move To Folder."},
        {FDir->File("nowhere"), "The Move To Folder \"" + FDir->File("nowhere") + "\" not exists."},
        {FDir->File("data"), "The Move To Folder can not same to Data Folder."}};
    for (const auto& [MoveTo, Message] : Moves) {
      Find<QLineEdit>(Page, "edtMoveToFolder")->setText(QString::fromStdString(MoveTo));
      Click(*Wizard, "btnNext");
      QCOMPARE(Messages.LastText(), QString::fromStdString(Message));
      QCOMPARE(Wizard->CurrentPage(), Page);
    }
    Find<QCheckBox>(Page, "chkMoveFiles")->setChecked(false);
    // A folder with a file: Next goes to the first file's page with that file loaded.
    Click(*Wizard, "btnNext");
    TWizardDlg* FirstFile = dynamic_cast<TNTo1Wizard&>(*Wizard).FirstFilePage();
    QCOMPARE(Wizard->CurrentPage(), FirstFile);
    QVERIFY(!Find<QLineEdit>(FirstFile, "edtDataFile")->isEnabled());
    QCOMPARE(Find<QLineEdit>(FirstFile, "edtDataFile")->text(), QString::fromStdString(FDir->File("data/a.xml")));
    QCOMPARE(Find<QTreeWidget>(FirstFile, "tvNodes")->currentItem()->text(0), QString("<row>"));
  }

  void summaryPageChecks() {
    TMessageRecorder Messages;
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->SummaryPage();
    // The default log file is today's in the per-user folder.
    QLineEdit* Log = Find<QLineEdit>(Page, "edtLogFile");
    QCOMPARE(Log->text().toStdString(), TSimpleSummaryDlg::DefaultLogFile());
    QVERIFY(Log->isReadOnly());
    // Part with 100 rows and 10 to skip, then All.
    QComboBox* Mode = Find<QComboBox>(Page, "cbbConvertRows");
    QVERIFY(Find<QSpinBox>(Page, "edtConvertRows")->isHidden());
    Mode->setCurrentText("Part");
    QVERIFY(!Find<QSpinBox>(Page, "edtConvertRows")->isHidden());
    QVERIFY(!Find<QLabel>(Page, "lblSkipRows")->isHidden());
    Find<QSpinBox>(Page, "edtConvertRows")->setValue(100);
    Find<QSpinBox>(Page, "edtSkipRows")->setValue(10);
    Wizard->Configuration().SaveSessionOptions();
    TConvertRowsSelectOptions& Rows = Wizard->Session().ConvertRowsSelectOptions();
    QCOMPARE(QString::fromStdString(Rows.LoadRowsType), QString("Part"));
    QCOMPARE(Rows.LoadRows, 100);
    QCOMPARE(Rows.SkipRows, 10);
    Mode->setCurrentText("All");
    QVERIFY(Find<QSpinBox>(Page, "edtConvertRows")->isHidden());
    Wizard->Configuration().SaveSessionOptions();
    QCOMPARE(QString::fromStdString(Rows.LoadRowsType), QString("All"));
    QCOMPARE(Rows.LoadRows, 0);
    // A log file that cannot be written: the message, and the edit is emptied.
    const std::string Bad = FDir->File("no/such/folder/run.log");
    Log->setText(QString::fromStdString(Bad));
    QVERIFY(Messages.LastText().startsWith(QString::fromStdString("Can not create log file \"" + Bad + "\": ")));
    QVERIFY(Messages.LastText().endsWith(", please select another file."));
    QVERIFY(Log->text().isEmpty());
    // An existing log keeps its lines; a new one is not left behind by the check.
    const std::string Existing = FDir->File("old.log");
    WriteFile(Existing, "line\n");
    Log->setText(QString::fromStdString(Existing));
    QCOMPARE(TestSupport::ReadFile(Existing), std::string("line\n"));
    Log->setText(QString::fromStdString(FDir->File("new.log")));
    QVERIFY(!fs::exists(FDir->File("new.log")));
    Wizard->Configuration().SaveSessionOptions();
    QCOMPARE(Wizard->Session().ConvertMiscOptions().LogFile, FDir->File("new.log"));
  }
};

QTEST_MAIN(WizardSourcePagesTest)
#include "WizardSourcePagesTest.moc"
