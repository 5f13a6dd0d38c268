// The create-table dialog: the checks of OK in their order with the offending cell selected, the
// whole-table type choice and "Auto Detect", the row commands, the SQL view, the wizard's route
// through the core's dialog factory, and OK against the stand-in (a failed create keeps the dialog
// open, a good one creates the table).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>

#include <unistd.h>

#include "app/AppClasses.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/tablecreate/CreateTableDlg.h"
#include "tablecreate/CreateTableCommand.h"
#include "dest/oracle/SqlExecutor.h"
#include "tablecreate/TableCreator.h"

using GuiTest::TMessageRecorder;

namespace {

// Column indexes in grdColumns; column 2 has no name here and is only used by its position in the
// create test.
constexpr int COL_NAME = 0, COL_TYPE = 1, COL_NOT_NULL = 3, COL_PK = 4, COL_AUTO_INC = 5;

// Fills the grids as a user would: columns "NAME:type[:pk]" and indexes "NAME:columns", each list
// separated by ";".
void FillGrids(TCreateTableDlg& Dlg, const QString& Columns, const QString& Indexes) {
  // InsertColumn adds a row and makes it current, which is how each loop pass finds the row it has
  // just added; QStringList::value returns an empty string for a missing part, so "ID" alone
  // leaves the type blank and " :number" gives a name of one space.
  auto* Grid = Dlg.findChild<QTableWidget*>("grdColumns");
  for (const QString& Row : Columns.split(';', Qt::SkipEmptyParts)) {
    const QStringList Parts = Row.split(':');
    Dlg.InsertColumn();
    const int R = Grid->currentRow();
    Grid->item(R, COL_NAME)->setText(Parts.value(0));
    Grid->item(R, COL_TYPE)->setText(Parts.value(1));
    if (Parts.value(2) == "pk") Grid->item(R, COL_PK)->setCheckState(Qt::Checked);
  }
  // Index rows hold the index name in column 0 and its column list in column 1.
  auto* IndexGrid = Dlg.findChild<QTableWidget*>("grdIndexes");
  for (const QString& Row : Indexes.split(';', Qt::SkipEmptyParts)) {
    const QStringList Parts = Row.split(':');
    Dlg.InsertIndex();
    const int R = IndexGrid->currentRow();
    IndexGrid->item(R, 0)->setText(Parts.value(0));
    IndexGrid->item(R, 1)->setText(Parts.value(1));
  }
}

// Returns one column's text for every row, top to bottom.
QStringList ColumnTexts(TCreateTableDlg& Dlg, int Column) {
  auto* Grid = Dlg.findChild<QTableWidget*>("grdColumns");
  QStringList Result;
  for (int R = 0; R < Grid->rowCount(); ++R) Result << Grid->item(R, Column)->text();
  return Result;
}

// Plays the wizard's source: two columns of the same name.
class TTwoNames : public TCreateTableSource {
public:
  std::string GetSourceName() override { return "orders.item"; }
  TStringList GetSourceColumns() override {
    TStringList L;
    L.Add("name=ftString");
    L.Add("name=ftInteger");
    L.Add("when=ftDateTime");
    return L;
  }
};

}  // namespace

// A new home folder and a new Oracle table creator are made for each test function and dropped
// after it, creator first, so an executor set on the creator in one test does not reach the next.
class CreateTableDlgTest : public QObject {
  Q_OBJECT
  std::unique_ptr<GuiTest::THomeFolder> FHome;
  std::unique_ptr<TTableCreator> FCreator;

private slots:
  void initTestCase() { RegisterAllClasses(); }
  void init() {
    FHome = std::make_unique<GuiTest::THomeFolder>();
    FCreator = CreateTableCreator("Oracle");
  }
  void cleanup() {
    FCreator.reset();
    FHome.reset();
  }

  // Each row gives the table name, the column and index specs, the one expected message, where the
  // focus should end up ("name" for the table-name edit, otherwise a tab page's object name), and
  // the expected current cell, with -1 meaning no cell check; messages count rows from 1 and cells
  // from 0. The row order shows which check comes first: a blank name in row 2 is reported before
  // the duplicate ID in row 3, a blank type before a duplicate name, and column checks before
  // index checks.
  void checksInOrderSelectTheCell_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("indexes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // A name made only of spaces counts as no name, and ":" stands for no column rows at all.
    QTest::newRow("no table name") << "  " << ":" << "" << "Please input Table Name" << "name" << -1 << -1;
    // Forty characters against a limit of thirty.
    QTest::newRow("table name too long") << QString(40, 'T') << "ID:number" << ""
                                         << "Table Name length can not > 30." << "name" << -1 << -1;
    QTest::newRow("no rows") << "T" << "" << "IX:ID" << "No Field, Please add" << "tsColumns" << -1 << -1;
    QTest::newRow("no field name") << "T" << "ID:number; :number;ID:number" << ""
                                   << "Please input Field Name, Row: 2" << "tsColumns" << 1 << COL_NAME;
    QTest::newRow("no data type before the duplicate") << "T" << "ID:number;ID: " << ""
                                                      << "Please select Data Type, Row: 2" << "tsColumns" << 1
                                                      << COL_TYPE;
    QTest::newRow("key on a large object") << "T" << "ID:number;DOC:clob:pk" << ""
                                           << "can not set primary key to data type clob" << "tsColumns" << 1
                                           << COL_PK;
    QTest::newRow("duplicate ID") << "T" << "ID:number;ID:number" << ""
                                  << "Duplicate column name \"ID\" at row 1 and row 2" << "tsColumns" << 1 << COL_NAME;
    // id and ID are duplicates whatever their case; the message shows the name in upper case and
    // the cursor goes to the later row, index 3.
    QTest::newRow("duplicate in other case") << "T" << "A:number;B:number;id:number;ID:date" << ""
                                             << "Duplicate column name \"ID\" at row 3 and row 4" << "tsColumns" << 3
                                             << COL_NAME;
    QTest::newRow("columns before indexes") << "T" << "ID:number;ID:number" << " :ID"
                                            << "Duplicate column name \"ID\" at row 1 and row 2" << "tsColumns" << 1
                                            << COL_NAME;
    QTest::newRow("no index name") << "T" << "ID:number" << "IX:ID; :ID" << "Please input Index Name, Row: 2"
                                   << "tsIndexes" << 1 << 0;
    QTest::newRow("no index columns") << "T" << "ID:number" << "IX: " << "Please input Columns, Row: 1"
                                      << "tsIndexes" << 0 << 1;
    QTest::newRow("duplicate index") << "T" << "ID:number" << "IX:ID;IX:ID"
                                     << "Duplicate index name \"IX\" at row 1 and row 2" << "tsIndexes" << 1 << 0;
  }
  // The dialog is shown because focus checks need visible widgets.
  void checksInOrderSelectTheCell() {
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QFETCH(QString, indexes);
    QFETCH(QString, message);
    QFETCH(QString, place);
    QFETCH(int, row);
    QFETCH(int, column);
    TMessageRecorder Messages;
    TCreateTableDlg Dlg;
    Dlg.SetTableCreator(FCreator.get());
    Dlg.show();
    Dlg.findChild<QLineEdit*>("edtTableName")->setText(table);
    FillGrids(Dlg, columns == ":" ? QString() : columns, indexes);
    auto* Pages = Dlg.findChild<QTabWidget*>("pcTable");
    // The page of the failing row comes to the front from the other one.
    Pages->setCurrentIndex(place == "tsColumns" ? 1 : 0);
    Dlg.findChild<QPushButton*>("OKBtn")->click();

    // One message only, the dialog stays open and nothing is created.
    QCOMPARE(Messages.Requests.size(), 1);
    QCOMPARE(Messages.LastText(), message);
    QVERIFY(Dlg.isVisible());
    QVERIFY(!Dlg.Created());
    // Name failures put the focus on the table-name edit and select no grid cell, so the test ends
    // here.
    if (place == "name") {
      QCOMPARE(Dlg.focusWidget(), Dlg.findChild<QLineEdit*>("edtTableName"));
      return;
    }
    QCOMPARE(Pages->currentWidget()->objectName(), place);
    auto* Grid = Dlg.findChild<QTableWidget*>(place == "tsColumns" ? "grdColumns" : "grdIndexes");
    QCOMPARE(Dlg.focusWidget(), static_cast<QWidget*>(Grid));
    // The "no rows" case has no cell to select, so only the page and the focus are checked.
    if (row >= 0) {
      QCOMPARE(Grid->currentRow(), row);
      QCOMPARE(Grid->currentColumn(), column);
    }
  }

  // A '$' in a field name is refused by the creator's own check, and the dialog appends " Row: "
  // and the 1-based row number to the creator's text.
  void creatorMessageNamesTheRow() {
    TMessageRecorder Messages;
    TCreateTableDlg Dlg;
    Dlg.SetTableCreator(FCreator.get());
    Dlg.findChild<QLineEdit*>("edtTableName")->setText("T");
    FillGrids(Dlg, "ID:number;UNIT$PRICE:number", "");
    Dlg.findChild<QPushButton*>("OKBtn")->click();
    QCOMPARE(Messages.LastText(), QString::fromStdString(FCreator->ValidateFieldName("UNIT$PRICE")) + " Row: 2");
    QVERIFY(Messages.LastText().startsWith("Field Name can not contain char"));
  }

  // The mode list is "Auto Detect" followed by one entry for each type mode of the creator.
  // SetFieldTypes upper-cases the names, renames the second "name" to NAME_2, gives the empty type
  // of Note the creator's default type, and turns Orders.Order.Id into ORDER_ID.
  void fixedTypeThenAutoDetectRestores() {
    TCreateTableDlg Dlg;
    Dlg.SetTableCreator(FCreator.get());
    auto* Mode = Dlg.findChild<QComboBox*>("cbbFieldTypeMode");
    QCOMPARE(Mode->itemText(0), QString("Auto Detect"));
    QCOMPARE(Mode->count(), FCreator->TypeModes().Count() + 1);
    TStringList Detected;
    for (const char* Pair : {"ID=number", "name=varchar2(255)", "name=date", "Note=", "Orders.Order.Id=number"})
      Detected.Add(Pair);
    Dlg.SetFieldTypes(Detected);
    const QStringList Names = {"ID", "NAME", "NAME_2", "NOTE", "ORDER_ID"};
    const QStringList Types = {"number", "varchar2(255)", "date", QString::fromStdString(FCreator->DefaultType()),
                               "number"};
    QCOMPARE(ColumnTexts(Dlg, COL_NAME), Names);
    QCOMPARE(ColumnTexts(Dlg, COL_TYPE), Types);

    const int Clob = Mode->findText("clob");
    QVERIFY(Clob > 0);
    Mode->setCurrentIndex(Clob);
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the signal
    // is raised by hand.
    emit Mode->activated(Clob);
    QCOMPARE(ColumnTexts(Dlg, COL_TYPE), QStringList(5, "clob"));
    Mode->setCurrentIndex(0);
    emit Mode->activated(0);
    // Going back to Auto Detect restores the detected types and leaves the names as they were.
    QCOMPARE(ColumnTexts(Dlg, COL_TYPE), Types);
    QCOMPARE(ColumnTexts(Dlg, COL_NAME), Names);
  }

  // Unticking Not Null also unticks key and identity, on that row only; ticking the key again
  // leaves Not Null unticked.
  void untickingNotNullUnticksKeyAndIdentity() {
    TCreateTableDlg Dlg;
    Dlg.SetTableCreator(FCreator.get());
    FillGrids(Dlg, "ID:number;CODE:number", "");
    auto* Grid = Dlg.findChild<QTableWidget*>("grdColumns");
    for (int R = 0; R < 2; ++R)
      for (int C : {COL_NOT_NULL, COL_PK, COL_AUTO_INC}) Grid->item(R, C)->setCheckState(Qt::Checked);
    Grid->item(0, COL_NOT_NULL)->setCheckState(Qt::Unchecked);
    QCOMPARE(Grid->item(0, COL_PK)->checkState(), Qt::Unchecked);
    QCOMPARE(Grid->item(0, COL_AUTO_INC)->checkState(), Qt::Unchecked);
    QCOMPARE(Grid->item(0, COL_NAME)->text(), QString("ID"));
    // Ticking a key does not touch "Not Null", and the other row keeps its ticks.
    Grid->item(0, COL_PK)->setCheckState(Qt::Checked);
    QCOMPARE(Grid->item(0, COL_NOT_NULL)->checkState(), Qt::Unchecked);
    for (int C : {COL_NOT_NULL, COL_PK, COL_AUTO_INC}) QCOMPARE(Grid->item(1, C)->checkState(), Qt::Checked);
    // Oracle has no identity clause: the column is not shown.
    QVERIFY(Grid->isColumnHidden(COL_AUTO_INC));
    QVERIFY(!Grid->isColumnHidden(COL_NOT_NULL));
  }

  void insertAndDeleteRows_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("message");
    QTest::newRow("columns") << "grdColumns" << "Please select the COLUMN you want to delete.";
    QTest::newRow("indexes") << "grdIndexes" << "Please select the INDEX you want to delete.";
  }
  // Deleting from an empty grid gives the only message of the test. A new row goes right after the
  // current one: A, then C after A, then with row 0 current a third row lands between them and
  // becomes B; deleting row 1 removes B.
  void insertAndDeleteRows() {
    QFETCH(QString, grid);
    QFETCH(QString, message);
    TMessageRecorder Messages;
    TCreateTableDlg Dlg;
    Dlg.SetTableCreator(FCreator.get());
    const bool Columns = grid == "grdColumns";
    auto* Grid = Dlg.findChild<QTableWidget*>(grid);
    auto Insert = [&] { Columns ? Dlg.InsertColumn() : Dlg.InsertIndex(); };
    auto Delete = [&] { Columns ? Dlg.DeleteColumn() : Dlg.DeleteIndex(); };
    Delete();
    QCOMPARE(Messages.LastText(), message);
    Insert();
    Grid->item(0, 0)->setText("A");
    Insert();
    Grid->item(1, 0)->setText("C");
    Grid->setCurrentCell(0, 0);
    Insert();
    Grid->item(1, 0)->setText("B");
    QCOMPARE(Grid->rowCount(), 3);
    QStringList Texts;
    for (int R = 0; R < 3; ++R) Texts << Grid->item(R, 0)->text();
    QCOMPARE(Texts, QStringList({"A", "B", "C"}));
    Grid->setCurrentCell(1, 0);
    Delete();
    QCOMPARE(Grid->rowCount(), 2);
    QCOMPARE(Grid->item(1, 0)->text(), QString("C"));
    QCOMPARE(Messages.Requests.size(), 1);
  }

  // The button shows the name of the view currently on screen, and the menu actions and a button
  // click switch between them; the parent of pnlDesign is taken to be the stacked widget of the
  // two views.
  void viewSqlAndViewForm() {
    TCreateTableDlg Dlg;
    Dlg.SetTableCreator(FCreator.get());
    Dlg.findChild<QLineEdit*>("edtTableName")->setText("DEMO");
    FillGrids(Dlg, "ID:number:pk;NAME:nvarchar2(255)", "IX_NAME:NAME");
    auto* Button = Dlg.findChild<QToolButton*>("btnChangeView");
    auto* Views = Dlg.findChild<QWidget*>("pnlDesign")->parentWidget();
    QCOMPARE(Button->text(), QString("View Form"));
    Dlg.findChild<QAction*>("mniViewSql")->trigger();
    QCOMPARE(Button->text(), QString("View SQL"));
    QCOMPARE(static_cast<QStackedWidget*>(Views)->currentWidget()->objectName(), QString("pnlSql"));
    const QString Sql = Dlg.findChild<QsciScintilla*>("synSql")->text();
    // Table and column names are quoted, the key constraint is named pk_ plus the table name, and
    // the index name gets _ plus the table name appended.
    QVERIFY2(Sql.startsWith("create table \"DEMO\" ("), qPrintable(Sql));
    QVERIFY(Sql.contains("CONSTRAINT pk_DEMO PRIMARY KEY(\"ID\")"));
    QVERIFY(Sql.contains("create index IX_NAME_DEMO on \"DEMO\" (\"NAME\")"));
    QVERIFY(Dlg.findChild<QsciScintilla*>("synSql")->isReadOnly());
    Dlg.findChild<QAction*>("mniViewForm")->trigger();
    QCOMPARE(Button->text(), QString("View Form"));
    QCOMPARE(static_cast<QStackedWidget*>(Views)->currentWidget()->objectName(), QString("pnlDesign"));
    Button->click();
    QCOMPARE(Button->text(), QString("View SQL"));
  }

  // The dialog factory is installed for this test only; the scope guard clears it again even when
  // a QCOMPARE returns early.
  void wizardRouteProposesDistinctNames() {
    SetCreateTableDlgFactory([] { return std::make_unique<TCreateTableDlg>(); });
    const auto Reset = qScopeGuard([] { SetCreateTableDlgFactory(nullptr); });
    TDestTableCreator Creator(nullptr, "Oracle", nullptr);
    TTwoNames Source;
    Creator.SetSource(&Source);
    QStringList Names, Types;
    QString Table, Mode;
    // Records what the wizard proposes and then cancels, so Execute returns false and no table
    // name is recorded.
    GuiTest::WhenModal([&](QWidget* Dialog) {
      auto* Dlg = static_cast<TCreateTableDlg*>(Dialog);
      Names = ColumnTexts(*Dlg, COL_NAME);
      Types = ColumnTexts(*Dlg, COL_TYPE);
      Table = Dialog->findChild<QLineEdit*>("edtTableName")->text();
      Mode = Dialog->findChild<QComboBox*>("cbbFieldTypeMode")->currentText();
      Dialog->findChild<QPushButton*>("CancelBtn")->click();
    });
    QVERIFY(!Creator.Execute("SCOTT"));
    QCOMPARE(Names, QStringList({"NAME", "NAME_2", "WHEN"}));
    QCOMPARE(Types, QStringList({"varchar2(255)", "number", "date"}));
    QCOMPARE(Table, QString("ORDERS_ITEM"));
    QCOMPARE(Mode, QString("Auto Detect"));
    QCOMPARE(Creator.GetCreatedTableName(), std::string());
  }

  void okCreatesOnTheStandinAndStaysOpenOnFailure() {
    if (!GuiTest::StandinReady()) QSKIP("the stand-in server is not set up");
    TDBObjectFactory Factory("Oracle");
    GuiTest::OpenStandin(*Factory.GetConnection());
    // The process id in both names keeps runs that overlap from clashing over the same tables.
    const std::string Existing = "CTD_OLD_" + std::to_string(getpid());
    const std::string Name = "CTD_NEW_" + std::to_string(getpid());
    auto DropBoth = [&] {
      for (const std::string& T : {Existing, Name})
        GuiTest::TryExec(*Factory.GetConnection(), "drop table \"" + T + "\"");
    };
    DropBoth();
    Factory.GetConnection()->ExecSQL("create table \"" + Existing + "\" (\"ID\" number)");
    // Dropped again when the test leaves, whichever way it leaves.
    const auto Drop = qScopeGuard(DropBoth);
    FCreator->SetExecutor(Factory.GetSqlExecutor());
    TMessageRecorder Messages;
    TCreateTableDlg Dlg;
    Dlg.SetTableCreator(FCreator.get());
    Dlg.FillSchemas(Factory.GetDictionary());
    // The schema list starts on the connection's current schema.
    QCOMPARE(Dlg.findChild<QComboBox*>("cbbSchema")->currentText().toStdString(),
             Factory.GetDictionary()->GetCurrentSchema());
    Dlg.show();
    Dlg.SetTableName(Existing);
    FillGrids(Dlg, "ID:number:pk;AMOUNT:number;ORDERED:date", "");
    // Sets column 2 on the date row; the successful create's SQL is expected to contain DEFAULT
    // sysdate.
    Dlg.findChild<QTableWidget*>("grdColumns")->item(2, 2)->setText("anything");

    QString Outcome, Detail, Sql;
    bool ClosedByEnter = false;
    // Arms the modal handler again before each OK click, since the click only returns after the
    // result message is closed.
    auto WhenMessage = [&] {
      GuiTest::WhenModal([&](QWidget* Message) {
        Outcome = Message->findChild<QLabel*>("txtMessage")->text();
        Detail = Message->findChild<QLabel*>("txtDetail")->text();
        Sql = Message->findChild<QsciScintilla*>("edtSql")->text();
        // Enter where the focus is closes the message (no click needed after a create).
        Message->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Message));
        QWidget* Focus = QApplication::focusWidget();
        // Sends Enter to the focused widget, or to the message itself when nothing has focus; if
        // the message stays open, btnClose closes it so the test cannot hang, and ClosedByEnter
        // records which way it went.
        QTest::keyClick(Focus ? Focus : Message, Qt::Key_Return);
        ClosedByEnter = !Message->isVisible();
        if (!ClosedByEnter) Message->findChild<QPushButton*>("btnClose")->click();
      });
    };
    WhenMessage();
    Dlg.findChild<QPushButton*>("OKBtn")->click();
    QCOMPARE(Outcome, QString("Table create failed."));
    QVERIFY(ClosedByEnter);
    QVERIFY(!Detail.isEmpty());
    QVERIFY(Sql.contains(QString::fromStdString(Existing)));
    QVERIFY(Dlg.isVisible());
    QVERIFY(!Dlg.Created());

    Dlg.findChild<QLineEdit*>("edtTableName")->setText(QString::fromStdString(Name));
    WhenMessage();
    Dlg.findChild<QPushButton*>("OKBtn")->click();
    QCOMPARE(Outcome, QString("Table created."));
    QVERIFY(Sql.contains("DEFAULT sysdate"));
    QVERIFY(!Dlg.isVisible());
    QVERIFY(Dlg.Created());
    QCOMPARE(Dlg.GetTableName(), Name);
    // The result dialog does not go through the message recorder, which stays empty.
    QVERIFY(Messages.Requests.isEmpty());
    std::unique_ptr<TTableInfo> Info = Factory.GetDictionary()->GetTableInfo("", Name);
    QCOMPARE(Info->Fields.Count(), 3);
    // Reads the new table back from the dictionary: three fields, with ID listed as a primary key.
    QVERIFY(BoolTextValue(Info->PrimaryKeys.Values("ID")));
  }
};

QTEST_MAIN(CreateTableDlgTest)
#include "CreateTableDlgTest.moc"
