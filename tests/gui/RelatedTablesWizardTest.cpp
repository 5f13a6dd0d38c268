// The wizard of a related-tables session, driven offscreen on the Oracle stand-in: elements marked
// "own table" in the element tree (two and three levels, through the tree's context menu), a tab
// per table with its map, parent key and position, the summary listing every table, a run that
// fills the tables with foreign keys enforced and reports per table, and the saved session run
// headless giving the same rows. One-table sessions keep their page as it was (no tab bar, no key).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <pugixml.hpp>

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/model/RelatedTablesMarks.h"
#include "engine/model/RelatedTablesOptions.h"
#include "engine/session/ConvertSession.h"
#include "gui/WizardTestSupport.h"
#include "gui/wizard/FieldMapGrid.h"
#include "gui/wizard/FieldMapPage.h"
#include "gui/wizard/OwnTableMarker.h"
#include "gui/wizard/RelatedTableTab.h"
#include "gui/wizard/RelatedTablesController.h"
#include "gui/wizard/XmlSourceController.h"
#include "source/XmlSourceOptions.h"
#include "support/RelatedInvoices.h"
#include "support/Standin.h"
#include "text/TextUtil.h"

using GuiTest::TMessageRecorder;
using TestSupport::ReadFile;
using TestSupport::WriteFile;
using WizardTest::Click;

namespace fs = std::filesystem;

namespace {

using Standin::Rows;
using TRows = std::vector<std::vector<std::string>>;

//! Invoices with one to three lines each; a line has zero to two taxes (text = rate, kind attribute).
std::string InvoicesXml(int Invoices) {
  RelatedInvoices::TInvoices F;
  F.Count = Invoices;
  F.IdBase = 100;
  return RelatedInvoices::Xml(F);
}

//! What an independent reading of Xml expects: invoices (id, customer), lines (invoice, position,
//! sku, qty), taxes (invoice, line position, kind, rate).
using RelatedInvoices::TExpected;
TExpected Expect(const std::string& Xml) {
  TExpected E;
  RelatedInvoices::Add(E, Xml);
  return E;
}

template <class T>
T* Find(QWidget* Page, const char* Name) {
  return Page->findChild<T*>(QString::fromLatin1(Name));
}

void Choose(QComboBox* Combo, const std::string& Text) {
  QVERIFY2(Combo, Text.c_str());
  const int At = Combo->findText(QString::fromStdString(Text), Qt::MatchFixedString);
  if (At < 0) {
    QStringList Items;
    for (int I = 0; I < Combo->count(); ++I) Items << Combo->itemText(I);
    qWarning() << Combo->objectName() << Items;
  }
  QVERIFY2(At >= 0, (Combo->objectName().toStdString() + " lacks " + Text).c_str());
  Combo->setCurrentIndex(At);
}

//! Ticks the key columns Names in Box (natural key).
void TickKey(QWidget* Box, const std::vector<std::string>& Names) {
  auto* List = Box->findChild<QListWidget*>("lstKeyColumns");
  for (int I = 0; I < List->count(); ++I)
    for (const std::string& N : Names)
      if (List->item(I)->text() == QString::fromStdString(N)) List->item(I)->setCheckState(Qt::Checked);
}

//! Sets the row of Source in Tab's map to Column (ticked).
void MapRow(TRelatedTableTab* Tab, const std::string& Source, const std::string& Column) {
  TFieldMapModel* M = Tab->Model();
  for (int R = 0; R < M->rowCount(); ++R)
    if (M->index(R, TFieldMapModel::clmFileData).data().toString() == QString::fromStdString(Source)) {
      M->setData(M->index(R, TFieldMapModel::clmFieldName), QString::fromStdString(Column), Qt::EditRole);
      M->setData(M->index(R, TFieldMapModel::clmInclude), Qt::Checked, Qt::CheckStateRole);
      return;
    }
  QFAIL(("no source " + Source).c_str());
}

}  // namespace

class RelatedTablesWizardTest : public QObject, WizardTest::TWizardCase {
  Q_OBJECT
  std::string FPrefix;
  //! What a proposal created, dropped after the case.
  std::vector<std::string> FCreated, FSequences;

  std::string T(const std::string& Name) const { return FPrefix + Name; }
  void DropAll() {
    for (auto T = FCreated.rbegin(); T != FCreated.rend(); ++T) Standin::TryExec(Db(), "DROP TABLE \"" + *T + "\"");
    for (const std::string& S : FSequences) Standin::TryExec(Db(), "DROP SEQUENCE " + S);
    FCreated.clear();
    FSequences.clear();
    for (const char* Name : {"TAX", "LINE", "INV"}) Standin::TryExec(Db(), "DROP TABLE \"" + T(Name) + "\"");
    Standin::TryExec(Db(), "DROP SEQUENCE " + T("SEQ"));
  }
  //! The three tables with natural keys and foreign keys (a line is invoice + position). With
  //! Generated, the invoice's key INV_KEY comes from a sequence and the lines refer to it.
  void CreateTables(bool Generated) {
    if (Generated) {
      // The key's statement names the sequence as written, without quotes.
      Db().ExecSQL("CREATE SEQUENCE " + T("SEQ"));
      Db().ExecSQL("CREATE TABLE \"" + T("INV") + "\" (\"INV_KEY\" NUMBER(10) PRIMARY KEY, \"ID\" NUMBER(10), \"CUSTOMER\" VARCHAR2(20))");
      Db().ExecSQL("CREATE TABLE \"" + T("LINE") + "\" (\"INV_KEY\" NUMBER(10) NOT NULL REFERENCES \"" + T("INV") +
                   "\"(\"INV_KEY\"), \"POS\" NUMBER(4), \"SKU\" VARCHAR2(20), \"QTY\" NUMBER(6))");
      return;
    }
    RelatedInvoices::CreateNaturalKeyTables(Db(), T("INV"), T("LINE"), T("TAX"));
  }

  //! Xml written to invoices.xml in the case's folder; its path.
  std::string InvoicesFile(const std::string& Xml) {
    const std::string File = FDir->File("invoices.xml");
    WriteFile(File, Xml);
    return File;
  }

  TXmlSourceView* SourceView(TConvertWizard& W) { return WizardTest::XmlController(W)->XmlView(); }
  TRelatedTablesController& Related(TConvertWizard& W) {
    auto* Map = dynamic_cast<TTableFieldMapController*>(W.Configuration().Controller(TConvertSessionViewConfiguration::ciFieldMap));
    return Map->RelatedController();
  }

  //! Marks Path through the tree's context menu: a right press (which keeps the record element),
  //! then the menu's "Own Table".
  void MarkThroughMenu(TConvertWizard& W, const std::string& Path) {
    TOwnTableMarker& Marker = SourceView(W)->Marker();
    QTreeWidget* Tree = Find<QTreeWidget>(W.CurrentPage(), "tvNodes");
    QTreeWidgetItem* Item = Marker.ItemAt(Path);
    QVERIFY2(Item, Path.c_str());
    QTreeWidgetItem* Record = Tree->currentItem();
    Tree->scrollToItem(Item);
    const QPoint At = Tree->visualItemRect(Item).center();
    QTest::mousePress(Tree->viewport(), Qt::RightButton, {}, At);
    QTest::mouseRelease(Tree->viewport(), Qt::RightButton, {}, At);
    QCOMPARE(Tree->currentItem(), Record);
    bool Offered = false;
    QTimer::singleShot(0, [&] {
      auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!Menu) return;
      if (auto* Own = Menu->findChild<QAction*>("actOwnTable")) {
        Offered = Own->isCheckable();
        Own->activate(QAction::Trigger);
      }
      Menu->close();
    });
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Tree->viewport()->mapToGlobal(At));
    QApplication::sendEvent(Tree->viewport(), &Event);
    QVERIFY(Offered);
    QCOMPARE(Tree->currentItem(), Record);
  }

  //! Marks or unmarks Path from the keyboard: the context-menu key's list of the elements below the
  //! record element.
  void MarkByKey(TConvertWizard& W, const std::string& Path) {
    QTreeWidget* Tree = Find<QTreeWidget>(W.CurrentPage(), "tvNodes");
    bool Offered = false;
    QTimer::singleShot(0, [&] {
      auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!Menu) return;
      for (QAction* A : Menu->actions())
        if (A->text() == QString::fromStdString("Own Table: " + Path)) {
          Offered = true;
          A->activate(QAction::Trigger);
        }
      Menu->close();
    });
    QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(5, 5), Tree->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Tree, &Key);
    QVERIFY2(Offered, Path.c_str());
  }

  //! Moves the tree's cursor onto Item with the arrow keys.
  static void MoveCursorTo(QTreeWidget* Tree, QTreeWidgetItem* Item) {
    for (int Step = 0; Step < 100 && Tree->currentItem() != Item; ++Step) {
      const bool Down = Tree->visualItemRect(Item).top() > Tree->visualItemRect(Tree->currentItem()).top();
      QTest::keyClick(Tree, Down ? Qt::Key_Down : Qt::Key_Up);
    }
    QCOMPARE(Tree->currentItem(), Item);
  }

  //! Opens or closes Item as a user does: a click on its arrow, or the cursor moved onto it and
  //! Right or Left.
  static void Toggle(QTreeWidget* Tree, QTreeWidgetItem* Item, bool Keyboard) {
    if (Keyboard) {
      MoveCursorTo(Tree, Item);
      QTest::keyClick(Tree, Item->isExpanded() ? Qt::Key_Left : Qt::Key_Right);
      return;
    }
    Tree->scrollToItem(Item);
    const QRect Row = Tree->visualItemRect(Item);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, QPoint(Row.left() - Tree->indentation() / 2, Row.center().y()));
  }

  //! A wizard on its source page, shown, with File opened (<invoice> the record element).
  std::unique_ptr<TConvertWizard> WizardAtSource(const std::string& File) {
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Window = Wizard->CurrentPage()->window();
    Window->show();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(Window)); }();
    QLineEdit* Edit = Find<QLineEdit>(Wizard->CurrentPage(), "edtDataFile");
    Edit->setText(QString::fromStdString(File));
    emit Edit->editingFinished();
    return Wizard;
  }

  static int Questions(const TMessageRecorder& Messages) {
    return static_cast<int>(std::count_if(Messages.Requests.begin(), Messages.Requests.end(),
                                          [](const TMessageRequest& R) { return R.Kind == TMessageKind::mkQuestion; }));
  }

  //! A wizard at its target page with File opened, <invoice> the record element and Paths marked.
  std::unique_ptr<TConvertWizard> WizardAtTarget(const std::string& File, const std::vector<std::string>& Paths) {
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QLineEdit* Edit = Find<QLineEdit>(Wizard->CurrentPage(), "edtDataFile");
    Edit->setText(QString::fromStdString(File));
    emit Edit->editingFinished();
    [&] { QCOMPARE(Find<QTreeWidget>(Wizard->CurrentPage(), "tvNodes")->currentItem()->text(0), QString("<invoice>")); }();
    for (const std::string& P : Paths) MarkThroughMenu(*Wizard, P);
    Click(*Wizard, "btnNext");
    return Wizard;
  }

  //! The record table of the target page: Table, Append.
  void ChooseRecordTable(TConvertWizard& W, const std::string& Table) {
    Choose(Find<QComboBox>(W.CurrentPage(), "cbbDestTable"), Table);
  }

  //! Creates the tables Propose Tables offers on W's target page, as proposed; the tables in
  //! creation order (record table first). They and their sequences are dropped after the case.
  std::vector<std::string> CreateProposed(TConvertWizard& W) {
    std::vector<std::string> Statements;
    QString Failure;
    GuiTest::WhenModal([&](QWidget* Dialog) {
      for (int I = 1;; ++I) {
        auto* Editor = Dialog->findChild<QPlainTextEdit*>(QString("memStatement%1").arg(I));
        if (!Editor) break;
        Statements.push_back(Editor->toPlainText().toStdString());
      }
      Dialog->findChild<QPushButton*>("btnCreate")->click();
      if (Dialog->isVisible()) {
        Failure = Dialog->findChild<QLabel*>("lblError")->text();
        QTimer::singleShot(0, Dialog, [Dialog] { Dialog->findChild<QPushButton*>("btnCancel")->click(); });
      }
    });
    Find<QPushButton>(W.CurrentPage(), "btnProposeTables")->click();
    if (!Failure.isEmpty()) qWarning() << "Propose Tables failed:" << Failure;
    std::vector<std::string> Tables;
    for (const std::string& S : Statements) {
      if (TextUtil::StartsText("create sequence ", S)) FSequences.push_back(TextUtil::Trim(S.substr(16)));
      if (!TextUtil::StartsText("create table", S)) continue;
      const size_t Open = S.find('"'), Close = S.find('"', Open + 1);
      Tables.push_back(S.substr(Open + 1, Close - Open - 1));
    }
    if (Failure.isEmpty()) FCreated = Tables;
    return Failure.isEmpty() ? Tables : std::vector<std::string>{};
  }

  TRelatedTableTab* ChildTab(TConvertWizard& W, int Index) {
    TRelatedTableTab* Tab = Related(W).Tab(Index);
    if (!Tab) qWarning("no tab %d", Index);
    return Tab;
  }

private slots:
  void initTestCase() {
    if (!GuiTest::StandinReady()) {
      if (GuiTest::StandinRequired()) QFAIL("the Oracle stand-in is required");
      QSKIP("the Oracle stand-in is not configured");
    }
  }
  void init() {
    OpenCase(TDestination::Standin);
    FPrefix = "RW" + std::to_string(getpid()) + "_";
    DropAll();
  }
  void cleanup() {
    if (FDest) DropAll();
    CloseCase();
  }

  // Marks in the tree: a mark below a mark is its child table; unmarking takes the tables below
  // along; Record On cannot be chosen while there are marks; another record element drops them.
  void marksEditTheRelatedTables() {
    TMessageRecorder Messages;
    const std::string File = FDir->File("invoices.xml");
    WriteFile(File, InvoicesXml(5));
    auto Wizard = FEnv->NewWizard("XmlToTable");
    Wizard->Start();
    QLineEdit* Edit = Find<QLineEdit>(Wizard->CurrentPage(), "edtDataFile");
    Edit->setText(QString::fromStdString(File));
    emit Edit->editingFinished();
    TOwnTableMarker& Marker = SourceView(*Wizard)->Marker();
    TRelatedTablesOptions& R = Wizard->Session().RelatedTablesOptions();
    // Marked below first, then above: the tax table becomes the line table's child.
    QVERIFY(Marker.SetMarked(Marker.ItemAt("line/tax"), true));
    QCOMPARE(R.Tables.size(), size_t(1));
    QCOMPARE(R.Tables[0].Element, std::string("line/tax"));
    MarkThroughMenu(*Wizard, "line");
    QCOMPARE(R.Tables.size(), size_t(2));
    QCOMPARE(R.Tables[0].Element, std::string("line"));
    QCOMPARE(R.Tables[0].Parent, 0);
    QCOMPARE(R.Tables[1].Element, std::string("tax"));
    QCOMPARE(R.Tables[1].Parent, 1);
    QTreeWidgetItem* Line = Marker.ItemAt("line");
    QVERIFY(Line->font(0).bold());
    QCOMPARE(Line->text(1), TOwnTableMarker::MarkText());
    QVERIFY(!Marker.ItemAt("line/sku")->font(0).bold());
    // The record element itself and elements outside it take no mark.
    QVERIFY(!Marker.SetMarked(Find<QTreeWidget>(Wizard->CurrentPage(), "tvNodes")->currentItem(), true));

    // Down to the second level the record's columns include the line's; marked, they are the
    // line table's and the record table's map leaves them out.
    Find<QComboBox>(Wizard->CurrentPage(), "cbbSublevel")->setCurrentText("2");
    QCOMPARE(R.Tables.size(), size_t(2));
    TFieldMapModel* RecordMap = dynamic_cast<TTableFieldMapController*>(
                                    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciFieldMap))
                                    ->Model();
    int LineColumns = 0;
    for (const TFieldMapRow& Row : RecordMap->Rows())
      if (Row.SourceColumn.rfind("line", 0) == 0) {
        ++LineColumns;
        QVERIFY2(!Row.Include, Row.SourceColumn.c_str());
      } else {
        QVERIFY2(Row.Include, Row.SourceColumn.c_str());
      }
    QVERIFY(LineColumns > 0);
    Find<QComboBox>(Wizard->CurrentPage(), "cbbSublevel")->setCurrentText("1");

    // Record On with marks: refused, the page says why and keeps it empty.
    auto* RecordOn = Find<QComboBox>(Wizard->CurrentPage(), "cbbRecordOn");
    const int LineAt = RecordOn->findText("line");
    if (LineAt >= 0) {
      RecordOn->setCurrentIndex(LineAt);
      QVERIFY(Messages.LastText().contains("Record On"));
      QCOMPARE(RecordOn->currentText(), QString());
      QVERIFY(Wizard->Session().RelatedTablesOptions().Active());
    }

    // Unmarking the line takes its tax along.
    MarkThroughMenu(*Wizard, "line");
    QVERIFY(!R.Active());
    QVERIFY(!Line->font(0).bold());
    QVERIFY(Line->text(1).isEmpty());

    // From the keyboard: the context-menu key lists the elements below the record element.
    {
      QTreeWidget* Tree = Find<QTreeWidget>(Wizard->CurrentPage(), "tvNodes");
      QStringList Offered;
      QTimer::singleShot(0, [&] {
        auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!Menu) return;
        for (QAction* A : Menu->actions()) {
          Offered << A->text();
          if (A->text() == "Own Table: line/tax") A->activate(QAction::Trigger);
        }
        Menu->close();
      });
      QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(5, 5), Tree->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(Tree, &Key);
      QVERIFY2(Offered.contains("Own Table: line") && Offered.contains("Own Table: line/sku"), qPrintable(Offered.join(", ")));
      QCOMPARE(R.Tables.size(), size_t(1));
      QCOMPARE(R.Tables[0].Element, std::string("line/tax"));
      QVERIFY(Marker.ItemAt("line/tax")->font(0).bold());
      QVERIFY(Marker.SetMarked(Marker.ItemAt("line/tax"), false));
    }

    // Another record element drops the marks (their paths were below the old one).
    QVERIFY(Marker.SetMarked(Marker.ItemAt("line"), true));
    QTreeWidget* Tree = Find<QTreeWidget>(Wizard->CurrentPage(), "tvNodes");
    Tree->setCurrentItem(Tree->topLevelItem(0));
    QVERIFY(!R.Active());
  }

  // An element marked while closed and never read opens by its arrow or by Right; opening,
  // closing, moving the cursor and marking again keep the record element and every mark.
  void expandingKeepsTheRecordElementAndItsMarks_data() {
    QTest::addColumn<bool>("Keyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("keyboard") << true;
  }
  void expandingKeepsTheRecordElementAndItsMarks() {
    QFETCH(bool, Keyboard);
    TMessageRecorder Messages;
    auto Wizard = WizardAtSource(InvoicesFile(InvoicesXml(6)));
    QTreeWidget* Tree = Find<QTreeWidget>(Wizard->CurrentPage(), "tvNodes");
    TOwnTableMarker& Marker = SourceView(*Wizard)->Marker();
    TXmlSourceOptions* Options = WizardTest::XmlController(*Wizard)->XmlOptions();
    TRelatedTablesOptions& R = Wizard->Session().RelatedTablesOptions();
    const std::string Record = "<invoices>|<invoice>";
    QCOMPARE(Options->DataItem(), Record);
    QTreeWidgetItem* Invoice = Tree->currentItem();
    auto Child = [](QTreeWidgetItem* Parent, const char* Text) -> QTreeWidgetItem* {
      for (int I = 0; I < Parent->childCount(); ++I)
        if (Parent->child(I)->text(0) == Text) return Parent->child(I);
      return nullptr;
    };
    auto Mark = [&](const std::string& Path) {
      if (Keyboard)
        MarkByKey(*Wizard, Path);
      else
        MarkThroughMenu(*Wizard, Path);
    };
    std::vector<std::string> Marked;
    // What is wrong after Step: the record element moved, a mark went, or a question came ("" when
    // nothing).
    auto Lost = [&](const char* Step) -> std::string {
      const std::string Where = std::string(Step) + (Keyboard ? " by keyboard: " : " by mouse: ");
      if (Options->DataItem() != Record || SourceView(*Wizard)->CurrentPath() != Record)
        return Where + "the record element is now " + Options->DataItem();
      std::string Now;
      for (const TRelatedTable& T : R.Tables) Now += T.Element + " ";
      std::string Expected;
      for (const std::string& M : Marked) Expected += M + " ";
      if (Now != Expected) return Where + "marks " + Now + "instead of " + Expected;
      // The items as loaded (looking must not load and open them).
      QTreeWidgetItem* Line = Child(Invoice, "<line>");
      const std::pair<std::string, QTreeWidgetItem*> Items[] = {{"line", Line}, {"line/tax", Line ? Child(Line, "<tax>") : nullptr}};
      for (const auto& [Path, Item] : Items) {
        if (!Item) continue;
        const bool Shown = Item->font(0).bold();
        const bool Expected = R.Active() && RelatedTablesMarks::FindByPath(R, Path) > 0;
        if (Shown != Expected) return Where + Path + (Shown ? " shown marked" : " shown unmarked");
      }
      if (Questions(Messages) != 0) return Where + "asked " + Messages.LastText().toStdString();
      return "";
    };
    // The line is marked closed, its children not read yet; the tax below it once the line is open.
    for (const std::string& Path : {std::string("line"), std::string("line/tax")}) {
      QVERIFY(Marker.ItemAt("line"));
      if (Path == "line/tax" && !Marker.ItemAt("line")->isExpanded()) Toggle(Tree, Marker.ItemAt("line"), Keyboard);
      Mark(Path);
      Marked.push_back(Path == "line" ? "line" : "tax");
      QTreeWidgetItem* Item = Marker.ItemAt(Path);
      QVERIFY(Item);
      QVERIFY(!Item->isExpanded());
      { const std::string Problem = Lost("marked"); QVERIFY2(Problem.empty(), Problem.c_str()); }
      Toggle(Tree, Item, Keyboard);
      { const std::string Problem = Lost("opened"); QVERIFY2(Problem.empty(), Problem.c_str()); }
      if (Path == "line") {
        QVERIFY(Item->isExpanded());
        QVERIFY(Item->childCount() >= 3);
        Toggle(Tree, Item, Keyboard);
        QVERIFY(!Item->isExpanded());
        { const std::string Problem = Lost("closed"); QVERIFY2(Problem.empty(), Problem.c_str()); }
        Toggle(Tree, Item, Keyboard);
        QVERIFY(Item->isExpanded());
      } else {
        QCOMPARE(Item->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
      }
      // Unmarked and marked again, then closed and opened again.
      Mark(Path);
      Marked.pop_back();
      if (Path == "line") Marked.clear();
      { const std::string Problem = Lost("unmarked"); QVERIFY2(Problem.empty(), Problem.c_str()); }
      if (Path == "line/tax") QVERIFY(!Marker.ItemAt(Path)->font(0).bold());
      Mark(Path);
      Marked.push_back(Path == "line" ? "line" : "tax");
      { const std::string Problem = Lost("marked again"); QVERIFY2(Problem.empty(), Problem.c_str()); }
      if (Item->childCount() > 0) {
        Toggle(Tree, Item, Keyboard);
        Toggle(Tree, Item, Keyboard);
        { const std::string Problem = Lost("closed and opened again"); QVERIFY2(Problem.empty(), Problem.c_str()); }
      }
    }
    QCOMPARE(R.Tables.size(), size_t(2));
    QCOMPARE(R.Tables[1].Parent, 1);
  }

  // Another record element is chosen by a click on its name, Enter or Space; with marks the user is
  // asked first, the marks named: "Cancel" keeps the record element and its marks.
  void choosingAnotherRecordElementAsksBeforeDroppingMarks_data() {
    QTest::addColumn<QString>("How");
    QTest::addColumn<bool>("Drop");
    for (const char* How : {"click", "enter", "space"}) {
      QTest::newRow((std::string(How) + " kept").c_str()) << QString(How) << false;
      QTest::newRow((std::string(How) + " dropped").c_str()) << QString(How) << true;
    }
  }
  void choosingAnotherRecordElementAsksBeforeDroppingMarks() {
    QFETCH(QString, How);
    QFETCH(bool, Drop);
    TMessageRecorder Messages;
    // The schema has a table named like the line element, which the target page then takes for
    // the new record element while the tabs of the dropped marks are still there.
    const std::string LineTag = TextUtil::LowerCase(T("line"));
    Db().ExecSQL("CREATE TABLE \"" + T("LINE") + "\" (\"SKU\" VARCHAR2(20), \"QTY\" NUMBER(6))");
    const std::string Xml = TextUtil::ReplaceAll(TextUtil::ReplaceAll(InvoicesXml(6), "<line>", "<" + LineTag + ">"), "</line>",
                                                 "</" + LineTag + ">");
    auto Wizard = WizardAtSource(InvoicesFile(Xml));
    QTreeWidget* Tree = Find<QTreeWidget>(Wizard->CurrentPage(), "tvNodes");
    TOwnTableMarker& Marker = SourceView(*Wizard)->Marker();
    TXmlSourceOptions* Options = WizardTest::XmlController(*Wizard)->XmlOptions();
    TRelatedTablesOptions& R = Wizard->Session().RelatedTablesOptions();
    QTreeWidgetItem* Invoice = Tree->currentItem();
    QVERIFY(Marker.SetMarked(Marker.ItemAt(LineTag), true));
    QVERIFY(Marker.SetMarked(Marker.ItemAt(LineTag + "/tax"), true));
    QCOMPARE(Find<QTabWidget>(Wizard->TargetPage(), "tabTables")->count(), 3);
    QTreeWidgetItem* Line = Marker.ItemAt(LineTag);
    Messages.Answer = Drop;
    if (How == "click") {
      Tree->scrollToItem(Line);
      QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualItemRect(Line).center());
    } else {
      MoveCursorTo(Tree, Line);
      // The cursor alone chooses nothing.
      QCOMPARE(Options->DataItem(), std::string("<invoices>|<invoice>"));
      QCOMPARE(Questions(Messages), 0);
      QTest::keyClick(Tree, How == "enter" ? Qt::Key_Return : Qt::Key_Space);
    }
    QCOMPARE(Questions(Messages), 1);
    const TMessageRequest& Asked = Messages.Requests.last();
    const QString Marks = QString::fromStdString(LineTag + ", " + LineTag + "/tax");
    QVERIFY2(Asked.Text.contains(Marks) && Asked.Text.contains(QString::fromStdString("<" + LineTag + ">")) &&
                 Asked.Text.contains("<invoice>"),
             qPrintable(Asked.Text));
    QCOMPARE(Asked.Buttons, QStringList({"Drop Marks", "Cancel"}));
    QCOMPARE(Wizard->CurrentPage(), Wizard->Pages().front());
    if (Drop) {
      QCOMPARE(Options->DataItem(), "<invoices>|<invoice>|<" + LineTag + ">");
      QVERIFY(!R.Active());
      QCOMPARE(Find<QTabWidget>(Wizard->TargetPage(), "tabTables")->count(), 1);
      QCOMPARE(Find<QComboBox>(Wizard->TargetPage(), "cbbDestTable")->currentText(), QString::fromStdString(T("LINE")));
      QVERIFY(!Line->font(0).bold());
      QCOMPARE(Tree->currentItem(), Line);
    } else {
      QCOMPARE(Options->DataItem(), std::string("<invoices>|<invoice>"));
      QCOMPARE(R.Tables.size(), size_t(2));
      QVERIFY(Line->font(0).bold());
      QCOMPARE(Tree->currentItem(), Invoice);
    }
  }

  // Three levels with natural keys: invoice -> line (invoice id, position) -> tax.
  void threeLevelsRunAndHeadlessAlike() {
    TMessageRecorder Messages;
    CreateTables(false);
    const std::string Xml = InvoicesXml(40);
    const std::string File = InvoicesFile(Xml);
    auto Wizard = WizardAtTarget(File, {"line", "line/tax"});
    QCOMPARE(Wizard->CurrentPage(), Wizard->TargetPage());
    auto* Tabs = Find<QTabWidget>(Wizard->CurrentPage(), "tabTables");
    QCOMPARE(Tabs->count(), 3);
    QVERIFY(Tabs->tabBar()->isVisible());

    ChooseRecordTable(*Wizard, T("INV"));
    QCOMPARE(Tabs->tabText(0), QString::fromStdString(T("INV")));
    auto* RecordKey = Find<QWidget>(Wizard->CurrentPage(), "grpRecordKey");
    QVERIFY(RecordKey->isVisible());
    TickKey(RecordKey, {"ID"});

    TRelatedTableTab* Lines = ChildTab(*Wizard, 1);
    TRelatedTableTab* Taxes = ChildTab(*Wizard, 2);
    QVERIFY(Lines && Taxes);
    // A table named after the element is taken when the schema has one: none here (prefixed).
    Choose(Lines->findChild<QComboBox*>("cbbRelatedTable"), T("LINE"));
    Choose(Taxes->findChild<QComboBox*>("cbbRelatedTable"), T("TAX"));
    QCOMPARE(Tabs->tabText(1), QString::fromStdString(T("LINE")));
    // Mapped by name: sku and qty; "." (the line's own text) and tax are left unticked.
    TRelatedTablesOptions& R = Wizard->Session().RelatedTablesOptions();
    QCOMPARE(R.Tables[0].Fields.size(), size_t(2));
    QCOMPARE(R.Tables[0].Fields[0].Source, std::string("sku"));
    QCOMPARE(R.Tables[0].Fields[0].Column, std::string("SKU"));
    // The parent key column named as the parent's key is not there: chosen by hand.
    Choose(Lines->findChild<QComboBox*>("cbbParentKey1"), "INV_ID");
    Choose(Lines->findChild<QComboBox*>("cbbPositionColumn"), "POS");
    QVERIFY(!Lines->KeyBox()->isHidden());
    QVERIFY(Taxes->KeyBox()->isHidden());
    // Before the line's key is given, the model names the missing key and "Next" is refused.
    QVERIFY(Related(*Wizard).ProblemsText().contains("has related tables but no key columns"));
    Click(*Wizard, "btnNext");
    QCOMPARE(Wizard->CurrentPage(), Wizard->TargetPage());
    TickKey(Lines->KeyBox(), {"INV_ID", "POS"});
    // The tax table takes the line's key (invoice id, position); its own text is the rate.
    Choose(Taxes->findChild<QComboBox*>("cbbParentKey1"), "INV_ID");
    Choose(Taxes->findChild<QComboBox*>("cbbParentKey2"), "LINE_POS");
    MapRow(Taxes, ".", "RATE");
    QCOMPARE(R.Tables[1].Fields.size(), size_t(2));
    QVERIFY2(Related(*Wizard).ProblemsText().isEmpty(), qPrintable(Related(*Wizard).ProblemsText()));
    QVERIFY(!Find<QLabel>(Wizard->CurrentPage(), "lblRelatedProblems")->isVisible());

    Click(*Wizard, "btnNext");
    QVERIFY2(Wizard->CurrentPage() == static_cast<TWizardDlg*>(Wizard->SummaryPage()), qPrintable(Messages.LastText()));
    const QString Summary = Find<QPlainTextEdit>(Wizard->CurrentPage(), "memSummary")->toPlainText();
    QVERIFY2(Summary.contains(QString::fromStdString(" Table " + T("TAX") + " (element invoice/line/tax): RATE, KIND, "
                                                                           "INV_ID (parent key), LINE_POS (parent key)")),
             qPrintable(Summary));
    QVERIFY2(Summary.contains(QString::fromStdString("key INV_ID, POS")), qPrintable(Summary));

    // The bar follows the records during the run (40 records: every one shown), and ends full.
    auto* Bar = Find<QProgressBar>(Wizard->ConvertPage(), "pbConvert");
    std::vector<int> Values;
    std::vector<int> Maxima;
    QObject::connect(Bar, &QProgressBar::valueChanged, Bar, [&Values, &Maxima, Bar](int V) {
      if (V <= 0) return;
      Values.push_back(V);
      Maxima.push_back(Bar->maximum());
    });
    Click(*Wizard, "btnNext");
    QVERIFY2(std::find(Values.begin(), Values.end(), 20) != Values.end(), qPrintable(QString::number(Values.size())));
    QVERIFY(std::is_sorted(Values.begin(), Values.end()));
    QVERIFY(std::all_of(Maxima.begin(), Maxima.end(), [](int M) { return M == 40; }));
    QCOMPARE(Bar->value(), 40);
    QCOMPARE(Bar->maximum(), 40);
    QCOMPARE(Find<QLabel>(Wizard->ConvertPage(), "lblPercent")->text(), QString("100 %"));
    const TExpected E = Expect(Xml);
    QCOMPARE(Rows(Db(), "select \"ID\", \"CUSTOMER\" from \"" + T("INV") + "\" order by 1"), E.Invoices);
    QCOMPARE(Rows(Db(), "select \"INV_ID\", \"POS\", \"SKU\", \"QTY\" from \"" + T("LINE") + "\" order by 1, 2"), E.Lines);
    QCOMPARE(Rows(Db(), "select \"INV_ID\", \"LINE_POS\", \"KIND\", \"RATE\" from \"" + T("TAX") + "\" order by 1, 2, 3"), E.Taxes);
    const QString Output = Find<QPlainTextEdit>(Wizard->CurrentPage(), "memOutput")->toPlainText();
    for (const auto& [Table, Count] : {std::pair{T("INV"), E.Invoices.size()}, {T("LINE"), E.Lines.size()}, {T("TAX"), E.Taxes.size()}})
      QVERIFY2(Output.contains(QString::fromStdString("." + Table + ": " + std::to_string(Count) + " rows")), qPrintable(Output));
    QVERIFY2(Output.contains("40 records loaded into 3 tables, 0 rejected"), qPrintable(Output));
    // The result lists the rows per table.
    auto* Counts = Find<QTableWidget>(Wizard->CurrentPage(), "grdTableCounts");
    QVERIFY(Counts->isVisible());
    QCOMPARE(Counts->rowCount(), 3);
    QVERIFY(Counts->item(2, 0)->text().endsWith(QString::fromStdString(T("TAX"))));
    QCOMPARE(Counts->item(2, 1)->text(), QString::number(E.Taxes.size()));

    // Saved and run headless: the same rows.
    const std::string Saved = FDir->File("invoices.xif");
    Wizard->Configuration().SaveSessionOptions();
    Wizard->Session().SaveToFile(Saved);
    const TRows Invoices = Rows(Db(), "select * from \"" + T("INV") + "\" order by 1");
    const TRows LineRows = Rows(Db(), "select * from \"" + T("LINE") + "\" order by 1, 2");
    const TRows TaxRows = Rows(Db(), "select * from \"" + T("TAX") + "\" order by 1, 2, 3");
    for (const char* Name : {"TAX", "LINE", "INV"}) Db().ExecSQL("DELETE FROM \"" + T(Name) + "\"");
    const std::string Log = FDir->File("headless.log");
    TestSupport::TRunResult Run = TestSupport::RunProgram(
        TestSupport::BinaryPath(), {"session=" + Saved, "logfile=" + Log, "oracle_username=" + GuiTest::Env("STANDIN_USERNAME"),
                                    "oracle_password=" + GuiTest::Env("STANDIN_PASSWORD"),
                                    "oracle_database=" + GuiTest::Env("STANDIN_DATABASE")});
    QVERIFY2(Run.ExitCode == 0, (std::to_string(Run.ExitCode) + (fs::exists(Log) ? ReadFile(Log) : Run.Stdout + Run.Stderr)).c_str());
    QCOMPARE(Rows(Db(), "select * from \"" + T("INV") + "\" order by 1"), Invoices);
    QCOMPARE(Rows(Db(), "select * from \"" + T("LINE") + "\" order by 1, 2"), LineRows);
    QCOMPARE(Rows(Db(), "select * from \"" + T("TAX") + "\" order by 1, 2, 3"), TaxRows);

    // Opened again, the session shows its marks and tabs as they were saved.
    auto Loaded = FEnv->NewWizard("XmlToTable");
    Loaded->StartLoaded(Saved);
    QVERIFY(SourceView(*Loaded)->Marker().ItemAt("line/tax")->font(0).bold());
    QCOMPARE(Find<QTabWidget>(Loaded->TargetPage(), "tabTables")->count(), 3);
    QCOMPARE(Loaded->Session().RelatedTablesOptions().Tables, R.Tables);

  }

  // Two levels with a generated key: the invoice's INV_KEY from a sequence, carried into its lines.
  void twoLevelsWithGeneratedKey() {
    TMessageRecorder Messages;
    CreateTables(true);
    const std::string Xml = InvoicesXml(12);
    const std::string File = InvoicesFile(Xml);
    auto Wizard = WizardAtTarget(File, {"line"});
    ChooseRecordTable(*Wizard, T("INV"));
    auto* RecordKey = Find<QWidget>(Wizard->CurrentPage(), "grpRecordKey");
    RecordKey->findChild<QRadioButton*>("rbGeneratedKey")->setChecked(true);
    auto* Sequence = RecordKey->findChild<QLineEdit*>("edtSequence");
    Sequence->setText(QString::fromStdString(T("SEQ")));
    emit Sequence->textEdited(Sequence->text());
    Choose(RecordKey->findChild<QComboBox*>("cbbKeyColumn"), "INV_KEY");
    // The generated key is no mapped column of the record table.
    TFieldMapModel* RecordMap = dynamic_cast<TTableFieldMapController*>(
                                    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciFieldMap))
                                    ->Model();
    for (int Row = 0; Row < RecordMap->rowCount(); ++Row)
      if (RecordMap->index(Row, TFieldMapModel::clmFieldName).data().toString() == "INV_KEY")
        RecordMap->setData(RecordMap->index(Row, TFieldMapModel::clmInclude), Qt::Unchecked, Qt::CheckStateRole);
    TRelatedTableTab* Lines = ChildTab(*Wizard, 1);
    QVERIFY(Lines);
    Choose(Lines->findChild<QComboBox*>("cbbRelatedTable"), T("LINE"));
    // Named as the parent's key column, the line's INV_KEY is taken at once.
    QCOMPARE(Lines->findChild<QComboBox*>("cbbParentKey1")->currentText(), QString("INV_KEY"));
    Choose(Lines->findChild<QComboBox*>("cbbPositionColumn"), "POS");
    QVERIFY2(Related(*Wizard).ProblemsText().isEmpty(), qPrintable(Related(*Wizard).ProblemsText()));
    Click(*Wizard, "btnNext");
    QVERIFY2(Wizard->CurrentPage() == static_cast<TWizardDlg*>(Wizard->SummaryPage()), qPrintable(Messages.LastText()));
    Click(*Wizard, "btnNext");
    const TExpected E = Expect(Xml);
    const QString Output = Find<QPlainTextEdit>(Wizard->CurrentPage(), "memOutput")->toPlainText();
    QVERIFY2(Rows(Db(), "select \"ID\", \"CUSTOMER\" from \"" + T("INV") + "\" order by 1") == E.Invoices, qPrintable(Output));
    QCOMPARE(Rows(Db(), "select i.\"ID\", l.\"POS\", l.\"SKU\", l.\"QTY\" from \"" + T("LINE") + "\" l join \"" + T("INV") +
                            "\" i on i.\"INV_KEY\" = l.\"INV_KEY\" order by 1, 2"),
             E.Lines);
    QVERIFY2(Output.contains(QString::fromStdString("." + T("LINE") + ": " + std::to_string(E.Lines.size()) + " rows")),
             qPrintable(Output));
  }

  // "Propose Tables...": the model's statements in order, editable; a failing one leaves nothing
  // behind and the dialog open; created, the session takes the model and the run fills its tables.
  void proposedTablesAreCreatedAndLoaded() {
    TMessageRecorder Messages;
    const std::string Xml = InvoicesXml(25);
    const std::string File = InvoicesFile(Xml);
    auto Wizard = WizardAtTarget(File, {"line", "line/tax"});
    auto* Propose = Find<QPushButton>(Wizard->CurrentPage(), "btnProposeTables");
    QVERIFY(Propose->isVisible());
    auto Exists = [&](const std::string& Table) {
      return std::stoi(Rows(Db(), "select count(*) from user_tables where table_name = '" + Table + "'").at(0).at(0)) > 0;
    };
    // First with the last statement broken: an error, and the tables made before it are gone again.
    QStringList Captions;
    std::vector<std::string> Proposed;
    QString Error;
    GuiTest::WhenModal([&](QWidget* Dialog) {
      for (int I = 1;; ++I) {
        auto* Editor = Dialog->findChild<QPlainTextEdit*>(QString("memStatement%1").arg(I));
        if (!Editor) break;
        Proposed.push_back(Editor->toPlainText().toStdString());
      }
      Dialog->findChild<QPlainTextEdit*>(QString("memStatement%1").arg(Proposed.size()))->setPlainText("create table \"X\" (");
      Dialog->findChild<QPushButton*>("btnCreate")->click();
      Error = Dialog->findChild<QLabel*>("lblError")->text();
      QTimer::singleShot(0, Dialog, [Dialog] { Dialog->findChild<QPushButton*>("btnCancel")->click(); });
    });
    Propose->click();
    // Per table with a generated key its sequence, then the table: invoice, line, tax in that order.
    QVERIFY2(Proposed.size() >= 3, std::to_string(Proposed.size()).c_str());
    QVERIFY2(!Error.isEmpty(), "no error shown");
    std::vector<std::string> Tables;
    for (const std::string& S : Proposed)
      if (TextUtil::StartsText("create table", S)) {
        const size_t Open = S.find('"'), Close = S.find('"', Open + 1);
        Tables.push_back(S.substr(Open + 1, Close - Open - 1));
      }
    QCOMPARE(Tables.size(), size_t(3));
    for (const std::string& Table : Tables) QVERIFY2(!Exists(Table), Table.c_str());
    // Cancelled: the session has not taken the model.
    QVERIFY(Wizard->Session().RelatedTablesOptions().RecordKey.Empty());

    // Then as proposed.
    QCOMPARE(CreateProposed(*Wizard), Tables);
    for (const std::string& Table : Tables) QVERIFY2(Exists(Table), Table.c_str());
    TRelatedTablesOptions& R = Wizard->Session().RelatedTablesOptions();
    QCOMPARE(R.Tables.size(), size_t(2));
    QVERIFY2(R.Tables[0].Table == Tables[1], (R.Tables[0].Table + " / " + Tables[1] + " / " + Proposed[0] + Proposed[1]).c_str());
    QCOMPARE(R.Tables[1].Table, Tables[2]);
    QCOMPARE(Find<QComboBox>(Wizard->CurrentPage(), "cbbDestTable")->currentText(), QString::fromStdString(Tables[0]));
    QCOMPARE(Find<QTabWidget>(Wizard->CurrentPage(), "tabTables")->count(), 3);
    QVERIFY2(Related(*Wizard).ProblemsText().isEmpty(), qPrintable(Related(*Wizard).ProblemsText()));

    Click(*Wizard, "btnNext");
    QVERIFY2(Wizard->CurrentPage() == static_cast<TWizardDlg*>(Wizard->SummaryPage()), qPrintable(Messages.LastText()));
    Click(*Wizard, "btnNext");
    const TExpected E = Expect(Xml);
    const QString Output = Find<QPlainTextEdit>(Wizard->CurrentPage(), "memOutput")->toPlainText();
    QVERIFY2(Output.contains("25 records loaded into 3 tables, 0 rejected"), qPrintable(Output));
    const size_t Counts[] = {E.Invoices.size(), E.Lines.size(), E.Taxes.size()};
    for (size_t I = 0; I < 3; ++I) {
      QCOMPARE(std::stoul(Rows(Db(), "select count(*) from \"" + Tables[I] + "\"").at(0).at(0)), Counts[I]);
      QVERIFY2(Output.contains(QString::fromStdString(Tables[I] + ": " + std::to_string(Counts[I]) + " rows")), qPrintable(Output));
    }
  }

  // Tables made by Propose Tables and chosen again in another session take the keys they were
  // made with: a primary key of one column fed by the sequence named after the table is the
  // generated key, of the record table and of a child table with children; the run loads.
  void proposedTablesChosenAgainKeepTheirGeneratedKeys() {
    TMessageRecorder Messages;
    const std::string Xml = InvoicesXml(15);
    const std::string File = InvoicesFile(Xml);
    std::vector<std::string> Tables;
    {
      auto First = WizardAtTarget(File, {"line", "line/tax"});
      Tables = CreateProposed(*First);
    }
    QCOMPARE(Tables.size(), size_t(3));
    auto Wizard = WizardAtTarget(File, {"line", "line/tax"});
    TRelatedTablesOptions& R = Wizard->Session().RelatedTablesOptions();
    // Named after the record element, the record table may be taken already; chosen, it surely is.
    ChooseRecordTable(*Wizard, Tables[0]);
    TRelatedTableTab* Lines = ChildTab(*Wizard, 1);
    TRelatedTableTab* Taxes = ChildTab(*Wizard, 2);
    QVERIFY(Lines && Taxes);
    Choose(Lines->findChild<QComboBox*>("cbbRelatedTable"), Tables[1]);
    Choose(Taxes->findChild<QComboBox*>("cbbRelatedTable"), Tables[2]);
    QVERIFY2(R.RecordKey.Generated(), R.RecordKey.Sequence.c_str());
    QCOMPARE(R.RecordKey.Columns, std::vector<std::string>{Tables[0] + "_ID"});
    QCOMPARE(R.RecordKey.Sequence, Tables[0] + "_SEQ");
    auto* RecordKey = Find<QWidget>(Wizard->CurrentPage(), "grpRecordKey");
    QVERIFY(RecordKey->findChild<QRadioButton*>("rbGeneratedKey")->isChecked());
    QCOMPARE(RecordKey->findChild<QComboBox*>("cbbKeyColumn")->currentText(), QString::fromStdString(Tables[0] + "_ID"));
    QVERIFY(R.Tables[0].Key.Generated());
    QCOMPARE(R.Tables[0].Key.Columns, std::vector<std::string>{Tables[1] + "_ID"});
    QCOMPARE(R.Tables[0].Key.Sequence, Tables[1] + "_SEQ");
    // The parent-key columns are named as the parents' keys, so they are taken at once.
    QCOMPARE(R.Tables[0].ParentKeyColumns, std::vector<std::string>{Tables[0] + "_ID"});
    QCOMPARE(R.Tables[1].ParentKeyColumns, std::vector<std::string>{Tables[1] + "_ID"});
    Choose(Lines->findChild<QComboBox*>("cbbPositionColumn"), "POS");
    Choose(Taxes->findChild<QComboBox*>("cbbPositionColumn"), "POS");
    QVERIFY2(Related(*Wizard).ProblemsText().isEmpty(), qPrintable(Related(*Wizard).ProblemsText()));

    Click(*Wizard, "btnNext");
    QVERIFY2(Wizard->CurrentPage() == static_cast<TWizardDlg*>(Wizard->SummaryPage()), qPrintable(Messages.LastText()));
    Click(*Wizard, "btnNext");
    const TExpected E = Expect(Xml);
    const QString Output = Find<QPlainTextEdit>(Wizard->CurrentPage(), "memOutput")->toPlainText();
    QVERIFY2(Output.contains("15 records loaded into 3 tables, 0 rejected"), qPrintable(Output));
    const size_t Counts[] = {E.Invoices.size(), E.Lines.size(), E.Taxes.size()};
    for (size_t I = 0; I < 3; ++I)
      QCOMPARE(std::stoul(Rows(Db(), "select count(*) from \"" + Tables[I] + "\"").at(0).at(0)), Counts[I]);
    // Every tax hangs under a line of the right invoice: the generated keys carried down.
    QCOMPARE(Rows(Db(), "select i.\"ID\", l.\"POS\", l.\"SKU\", l.\"QTY\" from \"" + Tables[1] + "\" l join \"" + Tables[0] +
                            "\" i on i.\"" + Tables[0] + "_ID\" = l.\"" + Tables[0] + "_ID\" order by 1, 2"),
             E.Lines);
  }

  // A tab whose table's columns are not known (no table chosen yet, or none readable) gives back
  // the key, parent key and position it was given, so reading the page loses none of them.
  void tabKeepsWhatItWasGivenWithoutColumns() {
    TRelatedTableTab Tab(1);
    TRelatedKey Key;
    Key.Columns = {"INV_ID", "POS"};
    Tab.KeyBox()->SetKey(Key);
    Tab.SetParentKey({"ID"}, {"INV_ID"});
    Tab.SetPositionColumn("POS");
    QVERIFY(Tab.KeyBox()->Key() == Key);
    QCOMPARE(Tab.ParentKeyColumns(), std::vector<std::string>{"INV_ID"});
    QCOMPARE(Tab.PositionColumn(), std::string("POS"));
    // Once the columns are known, the same choices are shown and read from the lists.
    Tab.SetColumns({"INV_ID", "POS", "SKU"});
    QVERIFY(Tab.KeyBox()->Key() == Key);
    QCOMPARE(Tab.ParentKeyColumns(), std::vector<std::string>{"INV_ID"});
    QCOMPARE(Tab.PositionColumn(), std::string("POS"));
  }

  // A one-table session's target page is the page it always was: no tab bar, no key, no problems.
  void oneTableSessionShowsNoTabs() {
    const std::string File = FDir->File("invoices.xml");
    WriteFile(File, InvoicesXml(3));
    auto Wizard = WizardAtTarget(File, {});
    auto* Tabs = Find<QTabWidget>(Wizard->CurrentPage(), "tabTables");
    QCOMPARE(Tabs->count(), 1);
    QVERIFY(!Tabs->tabBar()->isVisible());
    QVERIFY(!Find<QWidget>(Wizard->CurrentPage(), "grpRecordKey")->isVisible());
    QVERIFY(!Find<QWidget>(Wizard->CurrentPage(), "lblRelatedProblems")->isVisible());
    QVERIFY(!Find<QWidget>(Wizard->CurrentPage(), "btnProposeTables")->isVisible());
  }
};

QTEST_MAIN(RelatedTablesWizardTest)
#include "RelatedTablesWizardTest.moc"
