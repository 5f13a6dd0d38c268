// The object tree against the stand-in: the nodes and their images, objects read when a folder is
// first expanded, the popup entries and when they are enabled, dropping a table with OK and with
// Cancel (names with quotes included), the read-only structure view, and "Create Table" through
// the dialog creating a real table.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include <unistd.h>

#include "app/AppClasses.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/dbtree/DBObjectView.h"
#include "gui/main/MDIPager.h"
#include "gui/main/MainForm.h"
#include "gui/main/OracleLogonForm.h"
#include "gui/tablecreate/CreateTableDlg.h"
#include "logon/DBLogon.h"
#include "tablecreate/CreateTableCommand.h"

using GuiTest::TMessageRecorder;

namespace {

QString Pid() { return QString::number(getpid()); }

// The widgets the main window gives the view, with a popup menu holding one entry of its own.
struct TTreeHost {
  QWidget Window;
  QTreeWidget* Tree = new QTreeWidget(&Window);
  QLabel* Label = new QLabel("Schema", &Window);
  QComboBox* Schemas = new QComboBox(&Window);
  QMenu* Menu = nullptr;
  TDBObjectView* View = nullptr;
  TTreeHost() {
    Tree->setObjectName("tvDB");
    Menu = new QMenu(Tree);
    Menu->setObjectName("pmTree");
    Menu->addAction("Import 1 File To 1 Table")->setObjectName("act1To1");
    View = new TDBObjectView(Tree, Label, Schemas, &Window);
  }
  QAction* Entry(const char* Name) const { return Menu->findChild<QAction*>(Name); }
  QTreeWidgetItem* Root() const { return Tree->topLevelItem(0); }
  QTreeWidgetItem* Tables() const { return Root()->child(0); }
  QTreeWidgetItem* Views() const { return Root()->child(1); }
  static QTreeWidgetItem* Find(QTreeWidgetItem* Folder, const QString& Name) {
    for (int I = 0; I < Folder->childCount(); ++I)
      if (Folder->child(I)->text(0) == Name) return Folder->child(I);
    return nullptr;
  }
};

// A child window standing in for the query window.
class TTestQueryWindow : public QWidget, public IQueryWindow {
public:
  std::string Sql;
  int Runs = 0;
  void LoadFile(const std::string&) override {}
  void SetSqlText(const std::string& Text) override { Sql = Text; }
  void Run() override { ++Runs; }
};

const char* const ENTRIES[] = {"mniRefresh", "mniCreateTable", "mniDropTable", "mniViewTableStruct",
                               "mniViewTableData"};

}  // namespace

class DBObjectViewTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;
  std::unique_ptr<TDBObjectFactory> FFactory;
  QString FTable, FView, FOdd;

  TConnection& Conn() { return *FFactory->GetConnection(); }
  bool TableExists(const QString& Name) {
    const TStringList Tables = FFactory->GetDictionary()->GetTables(FFactory->GetDictionary()->SchemaToSelect());
    for (int I = 0; I < Tables.Count(); ++I)
      if (QString::fromStdString(Tables.Strings(I)) == Name) return true;
    return false;
  }
  void DropAll() {
    GuiTest::TryExec(Conn(), "drop view \"" + FView.toStdString() + "\"");
    for (const QString& T : {FTable, FOdd, "DBT_NEW_" + Pid()}) {
      QString Quoted = T;
      Quoted.replace("\"", "\"\"");
      GuiTest::TryExec(Conn(), "drop table \"" + Quoted.toStdString() + "\"");
    }
  }

private slots:
  void initTestCase() {
    RegisterAllClasses();
    FTable = "DBT_T_" + Pid();
    FView = "DBT_V_" + Pid();
    FOdd = "dbt \"odd\" " + Pid();
  }
  void init() {
    if (!GuiTest::StandinReady()) QSKIP("the stand-in server is not set up");
    FHome = std::make_unique<GuiTest::THomeFolder>();
    FFactory = std::make_unique<TDBObjectFactory>("Oracle");
    GuiTest::OpenStandin(Conn());
    DropAll();
    const std::string T = FTable.toStdString();
    Conn().ExecSQL("create table \"" + T + "\" (\"ID\" number(10) primary key, \"NAME\" varchar2(40))");
    Conn().ExecSQL("create index \"DBT_IX_" + Pid().toStdString() + "\" on \"" + T + "\" (\"NAME\")");
    Conn().ExecSQL("create view \"" + FView.toStdString() + "\" as select 1 \"ONE\" from dual");
    QString Odd = FOdd;
    Odd.replace("\"", "\"\"");
    Conn().ExecSQL("create table \"" + Odd.toStdString() + "\" (\"ID\" number)");
    SetCreateTableDlgFactory([] { return std::make_unique<TCreateTableDlg>(); });
  }
  void cleanup() {
    SetCreateTableDlgFactory(nullptr);
    if (FFactory) {
      // A test may have logged off; the tables of this process go all the same.
      try {
        if (!Conn().Connected()) GuiTest::OpenStandin(Conn());
        DropAll();
      } catch (const std::exception& E) {
        qWarning("cannot drop the test tables: %s", E.what());
      }
    }
    FFactory.reset();
    FHome.reset();
  }

  void fillShowsFoldersAndReadsObjectsOnExpand() {
    TTreeHost H;
    H.View->Fill(FFactory.get());
    QCOMPARE(H.Tree->topLevelItemCount(), 1);
    QCOMPARE(TDBObjectView::ImageIndex(H.Root()), 0);
    QCOMPARE(H.Root()->text(0), QString::fromStdString(FFactory->GetDictionary()->GetConnectionDescription()));
    QVERIFY(H.Root()->isExpanded());
    QCOMPARE(H.Tables()->text(0), QString("Tables"));
    QCOMPARE(H.Views()->text(0), QString("Views"));
    QCOMPARE(TDBObjectView::ImageIndex(H.Tables()), 1);
    QCOMPARE(TDBObjectView::ImageIndex(H.Views()), 2);
    QVERIFY(H.Schemas->isEnabled());
    QVERIFY(H.Schemas->count() > 1);
    QCOMPARE(H.Schemas->currentText().toStdString(), FFactory->GetDictionary()->GetCurrentSchema());

    // Nothing is read before a folder opens; the expand sign is there all the same.
    QCOMPARE(H.Tables()->childCount(), 0);
    QCOMPARE(H.Tables()->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    H.Tables()->setExpanded(true);
    QTreeWidgetItem* Table = TTreeHost::Find(H.Tables(), FTable);
    QVERIFY(Table);
    QCOMPARE(TDBObjectView::ImageIndex(Table), 3);
    QVERIFY(!TTreeHost::Find(H.Tables(), FView));
    QCOMPARE(H.Views()->childCount(), 0);
    H.Views()->setExpanded(true);
    QTreeWidgetItem* View = TTreeHost::Find(H.Views(), FView);
    QVERIFY(View);
    QCOMPARE(TDBObjectView::ImageIndex(View), 4);

    // A table made behind the tree's back shows after "Refresh", in the open folder at once.
    Conn().ExecSQL("create table \"DBT_NEW_" + Pid().toStdString() + "\" (\"ID\" number)");
    QVERIFY(!TTreeHost::Find(H.Tables(), "DBT_NEW_" + Pid()));
    H.Entry("mniRefresh")->trigger();
    QVERIFY(TTreeHost::Find(H.Tables(), "DBT_NEW_" + Pid()));

    // Another schema: the root is named after it and its objects are listed instead.
    const int Public = H.Schemas->findText("PUBLIC");
    QVERIFY(Public >= 0);
    H.Schemas->setCurrentIndex(Public);
    emit H.Schemas->activated(Public);
    QCOMPARE(H.Root()->text(0), QString("PUBLIC"));
    QCOMPARE(FFactory->GetDictionary()->CurrentSchemaName(), std::string("PUBLIC"));
    QVERIFY(!TTreeHost::Find(H.Tables(), FTable));

    H.View->Clear();
    QCOMPARE(H.Tree->topLevelItemCount(), 0);
    QCOMPARE(H.Schemas->count(), 0);
    QVERIFY(!H.Schemas->isEnabled());
  }

  void popupEntriesAndTheirEnableRules() {
    TTreeHost H;
    const QList<QAction*> Actions = H.Menu->actions();
    QStringList Captions;
    for (QAction* A : Actions)
      if (!A->isSeparator()) Captions << A->text();
    QCOMPARE(Captions, QStringList({"Refresh", "Create Table", "Drop Table", "View Table Struct", "View Table Data",
                                    "Import 1 File To 1 Table"}));
    QCOMPARE(H.Entry("mniRefresh")->toolTip(), QString("Refresh Object Tree"));
    QCOMPARE(H.Entry("mniCreateTable")->toolTip(), QString("Create New Table"));
    for (const char* Name : ENTRIES) QVERIFY2(!H.Entry(Name)->isEnabled(), Name);

    int DataViews = 0;
    H.View->SetViewTableData([&DataViews] { ++DataViews; });
    H.View->Fill(FFactory.get());
    for (const char* Name : {"mniRefresh", "mniCreateTable", "mniViewTableData"})
      QVERIFY2(H.Entry(Name)->isEnabled(), Name);
    QVERIFY(!H.Entry("mniDropTable")->isEnabled());
    QVERIFY(!H.Entry("mniViewTableStruct")->isEnabled());

    H.Tables()->setExpanded(true);
    H.Views()->setExpanded(true);
    H.Tree->setCurrentItem(TTreeHost::Find(H.Tables(), FTable));
    QVERIFY(H.Entry("mniDropTable")->isEnabled());
    QVERIFY(H.Entry("mniViewTableStruct")->isEnabled());
    QCOMPARE(H.View->SelectedTable(), FTable.toStdString());
    QCOMPARE(FFactory->GetDictionary()->SelectedTableName(), FTable.toStdString());

    // A view is an object but no table.
    H.Tree->setCurrentItem(TTreeHost::Find(H.Views(), FView));
    QVERIFY(!H.Entry("mniDropTable")->isEnabled());
    QVERIFY(!H.Entry("mniViewTableStruct")->isEnabled());
    QCOMPARE(H.View->SelectedTable(), std::string());
    QCOMPARE(H.View->SelectedObjectName(), FView.toStdString());
    QCOMPARE(FFactory->GetDictionary()->SelectedTableName(), std::string());
    H.Entry("mniViewTableData")->trigger();
    QCOMPARE(DataViews, 1);

    H.Tree->setCurrentItem(H.Tables());
    QVERIFY(!H.Entry("mniDropTable")->isEnabled());

    // The commands themselves refuse without a table.
    TMessageRecorder Messages;
    H.View->DropTable();
    QCOMPARE(Messages.LastText(), QString("Please select a table."));
    H.View->ViewTableStruct();
    QCOMPARE(Messages.Requests.size(), 2);
    QCOMPARE(Messages.LastText(), QString("Please select a table."));

    H.View->Clear();
    for (const char* Name : ENTRIES) QVERIFY2(!H.Entry(Name)->isEnabled(), Name);
  }

  void dropAsksFirst_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("odd");
    QTest::newRow("OK drops") << true << false;
    QTest::newRow("Cancel keeps") << false << false;
    QTest::newRow("OK drops a name with quotes and blanks") << true << true;
  }
  void dropAsksFirst() {
    QFETCH(bool, ok);
    QFETCH(bool, odd);
    const QString Name = odd ? FOdd : FTable;
    TMessageRecorder Messages;
    Messages.Answer = ok;
    TTreeHost H;
    H.View->Fill(FFactory.get());
    H.Tables()->setExpanded(true);
    H.Tree->setCurrentItem(TTreeHost::Find(H.Tables(), Name));
    H.Entry("mniDropTable")->trigger();
    QCOMPARE(Messages.Requests.size(), 1);
    QVERIFY2(!Messages.Requests[0].DefaultOk, "Enter must not drop a table");
    QCOMPARE(Messages.Requests.first().Kind, TMessageKind::mkQuestion);
    QCOMPARE(Messages.LastText(), "Drop table " + Name + "?");
    QCOMPARE(TableExists(Name), !ok);
    QCOMPARE(TTreeHost::Find(H.Tables(), Name) != nullptr, !ok);
    // The other table is untouched either way.
    QVERIFY(TableExists(odd ? FTable : FOdd));
  }

  void failedDropIsReportedAndLeavesTheTree() {
    TMessageRecorder Messages;
    TTreeHost H;
    H.View->Fill(FFactory.get());
    H.Tables()->setExpanded(true);
    H.Tree->setCurrentItem(TTreeHost::Find(H.Tables(), FTable));
    // Gone behind the tree's back: the server refuses the statement.
    Conn().ExecSQL("drop table \"" + FTable.toStdString() + "\"");
    H.View->DropTable();
    QCOMPARE(Messages.Requests.size(), 2);
    QCOMPARE(Messages.Requests.last().Kind, TMessageKind::mkError);
    QVERIFY2(Messages.LastText().contains(FTable), qPrintable(Messages.LastText()));
    QVERIFY(TTreeHost::Find(H.Tables(), FTable));
    QCOMPARE(H.View->SelectedTable(), FTable.toStdString());
  }

  void viewTableStructShowsColumnsAndIndexesReadOnly() {
    TMessageRecorder Messages;
    TTreeHost H;
    H.View->Fill(FFactory.get());
    H.Tables()->setExpanded(true);
    H.Tree->setCurrentItem(TTreeHost::Find(H.Tables(), FTable));
    bool Seen = false;
    GuiTest::WhenModal([&](QWidget* Dialog) {
      const auto Close = qScopeGuard([Dialog] {
        if (Dialog->isVisible()) Dialog->close();
      });
      Seen = true;
      auto* Columns = Dialog->findChild<QTableWidget*>("grdColumns");
      QCOMPARE(Dialog->windowTitle(), QString("View Table Struct"));
      QCOMPARE(Dialog->findChild<QLineEdit*>("edtTableName")->text(), FTable);
      QVERIFY(Dialog->findChild<QLineEdit*>("edtTableName")->isReadOnly());
      QVERIFY(!Dialog->findChild<QComboBox*>("cbbSchema")->isEnabled());
      QCOMPARE(Columns->rowCount(), 2);
      QCOMPARE(Columns->item(0, 0)->text(), QString("ID"));
      QCOMPARE(Columns->item(0, 1)->text(), QString("number(10,0)"));
      QCOMPARE(Columns->item(0, 4)->checkState(), Qt::Checked);
      QCOMPARE(Columns->item(1, 0)->text(), QString("NAME"));
      QCOMPARE(Columns->item(1, 1)->text(), QString("varchar2(40)"));
      QCOMPARE(Columns->item(1, 4)->checkState(), Qt::Unchecked);
      auto* Indexes = Dialog->findChild<QTableWidget*>("grdIndexes");
      bool IndexFound = false;
      for (int R = 0; R < Indexes->rowCount(); ++R)
        if (Indexes->item(R, 0)->text() == "DBT_IX_" + Pid()) {
          IndexFound = true;
          QCOMPARE(Indexes->item(R, 1)->text(), QString("NAME"));
          QCOMPARE(Indexes->item(R, 2)->text(), QString("NON_UNIQUE"));
        }
      QVERIFY(IndexFound);
      for (const char* Name : {"btnInsertColumn", "btnDeleteColumn", "btnInsertIndex", "btnDeleteIndex"})
        QVERIFY2(Dialog->findChild<QToolButton*>(Name)->isHidden(), Name);
      QVERIFY(!(Columns->item(0, 0)->flags() & Qt::ItemIsEditable));
      Dialog->findChild<QPushButton*>("OKBtn")->click();
    });
    H.Entry("mniViewTableStruct")->trigger();
    QVERIFY(Seen);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(Messages.Requests.isEmpty());
    QVERIFY(TableExists(FTable));
    QCOMPARE(FFactory->GetDictionary()->GetDBFieldTypes("", FTable.toStdString()).Count(), 2);
  }

  void mainWindowShowsTableDataInAQueryTab() {
    TMessageRecorder Messages;
    FFactory->GetLogon()->SetLogonForm(std::make_unique<TOracleLogonDialog>());
    TMainFormScreens Screens;
    TTestQueryWindow* Last = nullptr;
    Screens.NewQueryForm = [&Last](TDBObjectFactory&) { return Last = new TTestQueryWindow; };
    TMainForm F(FFactory.get(), Screens);
    GuiTest::WhenModal([](QWidget* Dialog) {
      GuiTest::FillStandinLogon(Dialog);
      Dialog->findChild<QPushButton*>("btnConnect")->click();
    });
    F.Logon();
    QVERIFY(F.IsConnected());
    auto* Tree = F.findChild<QTreeWidget*>("tvDB");
    QTreeWidgetItem* Tables = Tree->topLevelItem(0)->child(0);
    Tables->setExpanded(true);
    Tree->setCurrentItem(TTreeHost::Find(Tables, FTable));
    F.findChild<QMenu*>("pmTree")->findChild<QAction*>("mniViewTableData")->trigger();
    QCOMPARE(F.Pager()->Count(), 1);
    QVERIFY(Last);
    const std::string Expected =
        "select * from \"" + F.ObjectView()->SelectedSchema() + "\".\"" + FTable.toStdString() + "\"";
    QCOMPARE(Last->Sql, Expected);
    QCOMPARE(Last->Runs, 1);
    QCOMPARE(F.Pager()->TabBar()->tabText(0), QString::fromStdString(" " + Expected));
    QVERIFY(Messages.Requests.isEmpty());
    F.Logoff();
    for (const char* Name : ENTRIES)
      QVERIFY2(!F.findChild<QMenu*>("pmTree")->findChild<QAction*>(Name)->isEnabled(), Name);
  }

  void createTableMakesARealTableAndRefreshes() {
    TMessageRecorder Messages;
    TTreeHost H;
    H.View->Fill(FFactory.get());
    H.Tables()->setExpanded(true);
    const QString Name = "DBT_NEW_" + Pid();
    QString Outcome, Sql;
    GuiTest::WhenModal([&](QWidget* Dialog) {
      const auto Close = qScopeGuard([Dialog] {
        if (Dialog->isVisible()) Dialog->close();
      });
      QCOMPARE(Dialog->findChild<QLineEdit*>("edtTableName")->text(), QString());
      QCOMPARE(Dialog->findChild<QComboBox*>("cbbSchema")->currentText().toStdString(),
               FFactory->GetDictionary()->GetCurrentSchema());
      Dialog->findChild<QLineEdit*>("edtTableName")->setText(Name);
      auto* Grid = Dialog->findChild<QTableWidget*>("grdColumns");
      auto* Insert = Dialog->findChild<QToolButton*>("btnInsertColumn");
      Insert->click();
      Grid->item(0, 0)->setText("ID");
      Grid->item(0, 1)->setText("number");
      Grid->item(0, 4)->setCheckState(Qt::Checked);
      Insert->click();
      Grid->item(1, 0)->setText("NAME");
      Grid->item(1, 1)->setText("nvarchar2(255)");
      Grid->item(1, 2)->setText("none");
      GuiTest::WhenModal([&](QWidget* Message) {
        Outcome = Message->findChild<QLabel*>("txtMessage")->text();
        Sql = Message->findChild<QsciScintilla*>("edtSql")->text();
        Message->findChild<QPushButton*>("btnClose")->click();
      });
      Dialog->findChild<QPushButton*>("OKBtn")->click();
    });
    H.Entry("mniCreateTable")->trigger();
    QCOMPARE(Outcome, QString("Table created."));
    QVERIFY2(Sql.startsWith("create table "), qPrintable(Sql));
    QVERIFY(Sql.contains("PRIMARY KEY"));
    QVERIFY(Messages.Requests.isEmpty());
    QVERIFY(TableExists(Name));
    QVERIFY(TTreeHost::Find(H.Tables(), Name));
    const TStringList Types = FFactory->GetDictionary()->GetDBFieldTypes("", Name.toStdString());
    QCOMPARE(Types.Count(), 2);
    QCOMPARE(QString::fromStdString(Types.Names(0)), QString("ID"));
  }
};

QTEST_MAIN(DBObjectViewTest)
#include "DBObjectViewTest.moc"
