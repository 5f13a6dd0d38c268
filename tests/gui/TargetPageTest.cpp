// The wizard's target page against the Oracle stand-in: schemas and tables from the catalog, the
// load type and its update key, the SQL file switch, "New Table" from the sampled XML source, the
// automatic field map with detected date formats, every check made by "Next", and a session written
// from the page that reads back into the page and runs headless into the same table.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <unistd.h>

#include <filesystem>

#include "app/AppClasses.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/TableDestOptions.h"
#include "dest/oracle/TableInfo.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "support/ScriptedCreateTableDlg.h"
#include "gui/WizardTestSupport.h"
#include "gui/wizard/ConvertSessionViewConfiguration.h"
#include "gui/wizard/ConvertWizard.h"
#include "gui/wizard/DestTablePage.h"
#include "gui/wizard/FieldMapGrid.h"
#include "gui/wizard/FieldMapPage.h"
#include "gui/wizard/SetTableDlg.h"
#include "logon/DBLogon.h"
#include "source/XmlSourceOptions.h"
#include "tablecreate/CreateTableCommand.h"
#include "tablecreate/TableCreator.h"
#include "text/TextUtil.h"

namespace {

using GuiTest::Env;

std::string Pid() { return std::to_string(getpid()); }

void WriteText(const std::string& Path, const std::string& Text) { TestSupport::WriteFile(Path, Text); }

// The target page with its two controllers, wired as the wizard wires them: a change of the
// destination refreshes the field map; a new source refreshes the destination, then the field map.
class TTarget {
public:
  explicit TTarget(std::unique_ptr<TConvertSession> Loaded = nullptr) {
    Session = Loaded ? std::move(Loaded) : Factory.NewSession(TConvertTypeOptions::FromConvertType("XmlToTable"));
    DestPack.Bind(&Page);
    MapPack.Bind(&Page);
    TDataConvertModel* Options = Session->DestSetOptions().CurrentDestOptions();
    for (TDataConvertController* C : std::initializer_list<TDataConvertController*>{&Dest, &Map}) {
      C->SetConvertSession(Session.get());
      C->SetOptions(Options);
    }
    Dest.SetOnChange([this](TDataConvertController*) { Map.DestChanged(); });
    Dest.SetIncludedColumns([this] { return Map.IncludedColumns(); });
    Dest.Init(&DestPack);
    Map.Init(&MapPack);
    Page.resize(900, 600);
  }

  TXmlSourceOptions& Source() { return dynamic_cast<TXmlSourceOptions&>(*Session->SourceSetOptions().SourceOptions()); }
  TTableDestOptions& DestOptions() {
    return dynamic_cast<TTableDestOptions&>(*Session->DestSetOptions().CurrentDestOptions());
  }
  //! What the source page does when the user chose the record element: the options read the
  //! columns and sample rows, then the pages after it refresh.
  void OpenSource(const std::string& File, const std::string& DataItem) {
    Source().SetFileName(File);
    Source().SetDataItem(DataItem);
    Source().ReadColumnsAndSample();
    Dest.SourceChanged();
    Map.SourceChanged();
  }
  //! The target page's "Next": both controllers validate; then the field map commits.
  bool Next() {
    if (!Dest.Validate() || !Map.Validate()) return false;
    Dest.SaveSessionOptions();
    Map.Commit();
    return true;
  }
  //! Every concern's controls into its options, as the wizard does before saving.
  void LoadOptions() {
    Dest.LoadSessionOptions();
    Map.LoadSessionOptions();
  }

  template <class T = QComboBox>
  T* W(const char* Name) {
    T* Control = Page.findChild<T*>(Name);
    if (!Control) qFatal("no control %s", Name);
    return Control;
  }
  void Choose(const char* Combo, const std::string& Text) {
    QComboBox* C = W(Combo);
    const int At = C->findText(QString::fromStdString(Text), Qt::MatchFixedString);
    if (At < 0) qFatal("%s has no %s", Combo, Text.c_str());
    C->setCurrentIndex(At);
  }
  TFieldMapModel& Model() { return *Map.Model(); }
  QString Cell(int Row, int Column) { return Model().index(Row, Column).data().toString(); }
  void SetCell(int Row, int Column, const QString& Text) { Model().setData(Model().index(Row, Column), Text); }
  void Tick(int Row, bool On) {
    Model().setData(Model().index(Row, TFieldMapModel::clmInclude), On ? Qt::Checked : Qt::Unchecked,
                    Qt::CheckStateRole);
  }

  TXmlToDBSessionObjectFactory Factory;
  std::unique_ptr<TConvertSession> Session;
  TSetTableDlg Page;
  TTableDestUIPackage DestPack;
  TFieldMapUIPackage MapPack;
  TTableDestController Dest;
  TTableFieldMapController Map;
};

}  // namespace

class TargetPageTest : public QObject {
  Q_OBJECT

  GuiTest::THomeFolder FHome;
  TestSupport::TTempDir FDir;
  std::unique_ptr<TDBObjectFactory> FFactory;
  std::unique_ptr<TDBConvertObjectFactory> FConvert;
  TConnection* FConn = nullptr;
  std::string FSchema;
  // Tables of this process (unique by process id: the tests run in parallel with other programs).
  std::string FOrders, FStaff, FNew, FSame, FKeyed;

  void Exec(const std::string& Sql) { FConn->ExecSQL(Sql); }
  void TryExec(const std::string& Sql) {
    try {
      FConn->ExecSQL(Sql);
    } catch (const std::exception&) {
    }
  }
  void DropTables() {
    for (const std::string& T : {FOrders, FStaff, FNew, FSame, FKeyed}) TryExec("drop table \"" + T + "\"");
  }
  std::string StaffXml() {
    const std::string File = FDir.File("staff.xml");
    WriteText(File,
              "<company><staff>"
              "<person><id>1</id><Name>Ann</Name><hired>2021-03-02</hired><order.id>7</order.id><note>x</note></person>"
              "<person><id>2</id><Name>Bob</Name><hired>2021-04-05</hired><order.id>8</order.id><note>NULL</note></person>"
              "<person><id>3</id><Name>Cy</Name><hired>2021-05-06</hired><order.id>9</order.id><note>z</note></person>"
              "</staff></company>");
    return File;
  }
  std::vector<std::vector<std::string>> Rows(const std::string& Table, const std::string& Columns) {
    TQuery Q(FConn);
    Q.SetSQL("select " + Columns + " from \"" + Table + "\" order by 1");
    Q.Open();
    std::vector<std::vector<std::string>> Out;
    for (; !Q.Eof(); Q.Next()) {
      std::vector<std::string> Row;
      for (int C = 0; C < Q.FieldCount(); ++C) Row.push_back(Q.Fields(C).IsNull() ? "<null>" : Q.Fields(C).AsString());
      Out.push_back(Row);
    }
    return Out;
  }

private slots:
  void initTestCase() {
    if (!GuiTest::StandinReady()) QSKIP("the stand-in server is not set up");
    RegisterAllClasses();
    FFactory = std::make_unique<TDBObjectFactory>("Oracle");
    FConvert = std::make_unique<TDBConvertObjectFactory>();
    SetDestDBObjectFactory(FFactory.get());
    SetDestDBConvertObjectFactory(FConvert.get());
    QVERIFY(FFactory->GetLogon()->LogonFromCmdLine(std::vector<std::string>{
        "oracle_database=" + Env("STANDIN_DATABASE"), "oracle_username=" + Env("STANDIN_USERNAME"),
        "oracle_password=" + Env("STANDIN_PASSWORD")}));
    FConn = FFactory->GetConnection();
    FSchema = TextUtil::UpperCase(Env("STANDIN_USERNAME"));
    FOrders = "WPG_ORDERS_" + Pid();
    FStaff = "WPG_STAFF_" + Pid();
    FNew = "WPG_NEW_" + Pid();
    FSame = "WPG_SAME_" + Pid();
    FKeyed = "WPG_KEYED_" + Pid();
    DropTables();
    Exec("create table \"" + FOrders + "\" (\"ID\" number(10), \"NAME\" varchar2(40))");
    Exec("create table \"" + FStaff + "\" (\"ID\" number(10) not null, \"NAME\" varchar2(40), \"HIRED\" date, " +
         "\"ORDER_ID\" number(10), \"REMARK\" varchar2(40), \"EXTRA\" varchar2(10))");
    Exec("create unique index \"UX_" + FStaff + "\" on \"" + FStaff + "\" (\"ORDER_ID\")");
    Exec("create table \"" + FSame + "\" (\"C1\" varchar2(10), \"C2\" varchar2(10), \"C3\" varchar2(10))");
    Exec("create table \"" + FKeyed + "\" (\"ID\" number(10) primary key, \"NAME\" varchar2(40), \"HIRED\" date, " +
         "\"ORDER_ID\" number(10), \"REMARK\" varchar2(40))");
  }

  void cleanupTestCase() {
    if (FConn) DropTables();
    SetCreateTableDlgFactory(nullptr);
    SetDestDBConvertObjectFactory(nullptr);
    SetDestDBObjectFactory(nullptr);
  }

  void schemasAndTablesComeFromTheCatalog() {
    TTarget T;
    QComboBox* Schemas = T.W("cbbDestSchema");
    QVERIFY(!Schemas->isHidden());
    QCOMPARE(Schemas->currentText().toUpper(), QString::fromStdString(FSchema));
    QComboBox* Tables = T.W("cbbDestTable");
    QVERIFY(Tables->findText(QString::fromStdString(FOrders)) >= 0);
    QVERIFY(Tables->findText(QString::fromStdString(FStaff)) >= 0);
    QCOMPARE(Tables->currentIndex(), -1);

    // "Refresh Tables" finds a table made meanwhile and keeps the choice.
    T.Choose("cbbDestTable", FOrders);
    TryExec("drop table \"" + FNew + "\"");
    Exec("create table \"" + FNew + "\" (\"A\" number)");
    QVERIFY(Tables->findText(QString::fromStdString(FNew)) < 0);
    T.W<QToolButton>("btnRefreshTables")->click();
    QVERIFY(Tables->findText(QString::fromStdString(FNew)) >= 0);
    QCOMPARE(Tables->currentText().toStdString(), FOrders);
    Exec("drop table \"" + FNew + "\"");
  }

  // Another schema lists its own tables, and the destination options follow the schema at once.
  void schemaChangeReloadsTheTablesAndReachesTheOptions() {
    TTarget T;
    QComboBox* Schemas = T.W("cbbDestSchema");
    const int Public = Schemas->findText("PUBLIC");
    if (Public < 0) QSKIP("the catalog lists no second schema");
    T.Choose("cbbDestTable", FOrders);
    Schemas->setCurrentIndex(Public);
    QVERIFY(T.W("cbbDestTable")->findText(QString::fromStdString(FOrders)) < 0);
    QCOMPARE(T.DestOptions().TableOptions().Schema, std::string("PUBLIC"));
    QCOMPARE(T.DestOptions().SchemaOptions().Schema, std::string("PUBLIC"));
    QCOMPARE(T.DestOptions().TableOptions().Table, std::string());
    T.Choose("cbbDestSchema", FSchema);
    QVERIFY(T.W("cbbDestTable")->findText(QString::fromStdString(FOrders)) >= 0);
    QCOMPARE(QString::fromStdString(T.DestOptions().TableOptions().Schema).toUpper().toStdString(), FSchema);
  }

  void loadTypeShowsTheUpdateKey_data() {
    QTest::addColumn<QString>("LoadType");
    QTest::addColumn<bool>("KeyShown");
    QTest::newRow("Append") << "Append" << false;
    QTest::newRow("Replace") << "Replace" << false;
    QTest::newRow("Update") << "Update" << true;
    QTest::newRow("Upsert") << "Upsert" << true;
  }
  void loadTypeShowsTheUpdateKey() {
    QFETCH(QString, LoadType);
    QFETCH(bool, KeyShown);
    TTarget T;
    QCOMPARE(T.W("cbbLoadType")->currentText(), QString("Append"));
    QVERIFY(T.W("cbbUpdateKey")->isHidden());
    T.Choose("cbbDestTable", FStaff);
    T.Choose("cbbLoadType", LoadType.toStdString());
    QCOMPARE(!T.W("cbbUpdateKey")->isHidden(), KeyShown);
    QCOMPARE(!T.W<QWidget>("lblUpdateKey")->isHidden(), KeyShown);
    // Columns of a single-column unique index come first, then the others in table order.
    QComboBox* Keys = T.W("cbbUpdateKey");
    QStringList Items;
    for (int I = 0; I < Keys->count(); ++I) Items << Keys->itemText(I);
    QCOMPARE(Items, QStringList({"ORDER_ID", "ID", "NAME", "HIRED", "REMARK", "EXTRA"}));
  }

  void saveToSqlSwitchEnablesFileAndEncoding() {
    TTarget T;
    QCheckBox* Switch = T.W<QCheckBox>("chkSaveToSql");
    QVERIFY(!Switch->isChecked());
    QVERIFY(!T.W<QLineEdit>("edtSqlFile")->isEnabled());
    QVERIFY(!T.W("cbbEncoding")->isEnabled());
    QCOMPARE(T.W("cbbEncoding")->currentText(), QString("ANSI"));
    Switch->click();
    QVERIFY(T.W<QLineEdit>("edtSqlFile")->isEnabled());
    QVERIFY(T.W("cbbEncoding")->isEnabled());
    Switch->click();
    QVERIFY(!T.W<QLineEdit>("edtSqlFile")->isEnabled());
    QVERIFY(!T.W("cbbEncoding")->isEnabled());
  }

  // Names in any case, with "." made "_", and a detected date format on the date field.
  void autoMapsByNameAndShowsTheDetectedDateFormat() {
    TTarget T;
    T.OpenSource(StaffXml(), "<company>|<staff>|<person>");
    T.Choose("cbbDestTable", FStaff);
    QCOMPARE(T.Model().rowCount(), 5);
    QStringList Fields, Formats, NullIfs;
    for (int R = 0; R < 5; ++R) {
      QVERIFY(T.Model().index(R, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
      Fields << T.Cell(R, TFieldMapModel::clmFieldName);
      Formats << T.Cell(R, TFieldMapModel::clmDataFormat);
      NullIfs << T.Cell(R, TFieldMapModel::clmNullIf);
    }
    QCOMPARE(T.Cell(3, TFieldMapModel::clmFileData), QString("order.id"));
    QCOMPARE(Fields, QStringList({"ID", "NAME", "HIRED", "ORDER_ID", ""}));
    QVERIFY2(Formats[2].toLower().contains("yyyy"), qPrintable(Formats[2]));
    for (int R : {0, 1, 3, 4}) QCOMPARE(Formats[R], QString());
    QCOMPARE(NullIfs, QStringList({"NULL", "NULL", "NULL", "NULL", "NULL"}));
    auto* Grid = T.W<QTableView>("grdFields");
    QVERIFY(!Grid->isColumnHidden(TFieldMapModel::clmDataFormat));
    QCOMPARE(T.Model().headerData(3, Qt::Horizontal).toString(), QString("Date/Number Format"));

    // Choosing a field by hand fills its format cell the same way.
    T.SetCell(2, TFieldMapModel::clmFieldName, "REMARK");
    QCOMPARE(T.Cell(2, TFieldMapModel::clmDataFormat), QString());
    T.SetCell(2, TFieldMapModel::clmFieldName, "HIRED");
    QCOMPARE(T.Cell(2, TFieldMapModel::clmDataFormat), Formats[2]);

    // Changing the load type keeps the user's map; Select None / Select All tick every row.
    T.Choose("cbbLoadType", "Update");
    QCOMPARE(T.Cell(2, TFieldMapModel::clmFieldName), QString("HIRED"));
    T.W<QPushButton>("btnSelectNone")->click();
    for (int R = 0; R < 5; ++R) QCOMPARE(T.Model().index(R, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    T.W<QPushButton>("btnSelectAll")->click();
    for (int R = 0; R < 5; ++R) QCOMPARE(T.Model().index(R, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  }

  void mapsByPositionWhenNoNameMatches() {
    const std::string File = FDir.File("abc.xml");
    WriteText(File, "<r><i><x>1</x><y>2</y><z>3</z></i></r>");
    TTarget T;
    T.OpenSource(File, "<r>|<i>");
    T.Choose("cbbDestTable", FSame);
    QCOMPARE(T.Cell(0, 2) + T.Cell(1, 2) + T.Cell(2, 2), QString("C1C2C3"));
  }

  void recordElementSelectsItsTable() {
    const std::string File = FDir.File("orders.xml");
    WriteText(File, "<shop><" + TextUtil::LowerCase(FOrders) + "><row><id>1</id><name>a</name></row></" +
                        TextUtil::LowerCase(FOrders) + "></shop>");
    TTarget T;
    T.OpenSource(File, "<shop>|<" + TextUtil::LowerCase(FOrders) + ">|<row>");
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FOrders);
    QCOMPARE(T.Cell(0, 2) + "," + T.Cell(1, 2), QString("ID,NAME"));
  }

  // A table the user chose stays when the source is chosen again while the records still map onto
  // it. Records with none of its columns take the table named like them, and the page says which
  // table changed and why; a table that was only preselected follows the records without a word.
  void usersTableStaysWhileTheRecordsMapOntoIt() {
    GuiTest::TMessageRecorder Messages;
    const std::string Orders = TextUtil::LowerCase(FOrders), Same = TextUtil::LowerCase(FSame);
    auto Records = [&](const std::string& Tag, const std::string& Fields, const char* Name) {
      const std::string File = FDir.File(Name);
      WriteText(File, "<shop><" + Tag + ">" + Fields + "</" + Tag + "><" + Tag + ">" + Fields + "</" + Tag + "></shop>");
      return File;
    };
    const std::string First = Records(Orders, "<id>1</id><name>a</name>", "orders.xml");
    TTarget T;
    T.OpenSource(First, "<shop>|<" + Orders + ">");
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FOrders);
    T.Choose("cbbDestTable", FKeyed);
    // The same records again (the file picked again, or another file like it): the user's table stays.
    T.OpenSource(Records(Orders, "<id>2</id><name>b</name><remark>r</remark>", "orders2.xml"), "<shop>|<" + Orders + ">");
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FKeyed);
    QVERIFY2(Messages.Requests.isEmpty(), qPrintable(Messages.LastText()));
    QCOMPARE(T.Cell(0, 2) + "," + T.Cell(1, 2) + "," + T.Cell(2, 2), QString("ID,NAME,REMARK"));
    // Records none of whose columns the table has: the table named like them, said so.
    T.OpenSource(Records(Orders, "<sku>x</sku><qty>2</qty>", "other.xml"), "<shop>|<" + Orders + ">");
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FOrders);
    QCOMPARE(Messages.Requests.size(), 1);
    QVERIFY2(Messages.LastText().contains(QString::fromStdString(FKeyed)) && Messages.LastText().contains(QString::fromStdString(FOrders)) &&
                 Messages.LastText().contains("none of the columns"),
             qPrintable(Messages.LastText()));
    // Preselected, the table follows the next records' name though it would take their columns.
    T.OpenSource(Records(Same, "<id>3</id><name>c</name>", "same.xml"), "<shop>|<" + Same + ">");
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FSame);
    QCOMPARE(Messages.Requests.size(), 1);
  }

  // "New Table" proposes the record element and the ticked columns with types fitted to their
  // sampled values; the table is created, listed, selected and the field map maps onto it, the
  // unticked row staying unticked so that "Next" passes.
  void newTableIsCreatedFromTheSampleAndSelected() {
    GuiTest::TMessageRecorder Messages;
    const std::string File = FDir.File("new.xml");
    const std::string Record = TextUtil::LowerCase(FNew);
    WriteText(File, "<doc><items><" + Record + "><code>A1</code><qty>3</qty><when>2021-03-02 10:11:12</when>" +
                        "<item.price>2.5</item.price><memo>x</memo></" + Record + "><" + Record +
                        "><code>B2</code><qty>4</qty><when>2021-03-03 08:00:00</when><item.price>1</item.price>" +
                        "<memo>y</memo></" + Record + "></items></doc>");
    TryExec("drop table \"" + FNew + "\"");
    TScriptedCreateTableDlg::TSeen Seen;
    Seen.FirstColumnIsKey = false;
    SetCreateTableDlgFactory([&Seen] { return std::make_unique<TScriptedCreateTableDlg>(Seen); });
    TTarget T;
    T.OpenSource(File, "<doc>|<items>|<" + Record + ">");
    T.Tick(4, false);  // memo
    T.W<QToolButton>("btnNewTable")->click();
    SetCreateTableDlgFactory(nullptr);

    QCOMPARE(Seen.TableName, FNew);
    QCOMPARE(QString::fromStdString(Seen.Schema).toUpper().toStdString(), FSchema);
    QCOMPARE(Seen.Columns.Items(), (std::vector<std::string>{"code=varchar2(20)", "qty=number(10)", "when=date",
                                                             "item.price=number(11,1)"}));
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FNew);
    QCOMPARE(Rows(FNew, "count(*)"), (std::vector<std::vector<std::string>>{{"0"}}));
    QStringList Fields;
    for (int R = 0; R < T.Model().rowCount(); ++R) Fields << T.Cell(R, 2);
    QCOMPARE(Fields, QStringList({"CODE", "QTY", "WHEN", "ITEM_PRICE", ""}));
    QVERIFY(!T.Cell(2, TFieldMapModel::clmDataFormat).isEmpty());
    QCOMPARE(T.Model().index(4, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY2(T.Next(), qPrintable(Messages.LastText()));
  }

  // Records named like a table the schema has already: "New Table" proposes a name that is free, by
  // the rule "Propose Tables" follows ("_2" in place of the end), so that the create can work.
  void newTableProposesAFreeName() {
    GuiTest::TMessageRecorder Messages;
    const std::string File = FDir.File("taken.xml");
    const std::string Record = TextUtil::LowerCase(FOrders);
    WriteText(File, "<doc><" + Record + "><code>A1</code></" + Record + "><" + Record + "><code>B2</code></" + Record + "></doc>");
    const std::string Free = FOrders + "_2";
    TryExec("drop table \"" + Free + "\"");
    TScriptedCreateTableDlg::TSeen Seen;
    Seen.FirstColumnIsKey = false;
    SetCreateTableDlgFactory([&Seen] { return std::make_unique<TScriptedCreateTableDlg>(Seen); });
    TTarget T;
    T.OpenSource(File, "<doc>|<" + Record + ">");
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FOrders);
    T.W<QToolButton>("btnNewTable")->click();
    SetCreateTableDlgFactory(nullptr);
    bool Created = false;
    try {
      Created = Rows(Free, "count(*)") == std::vector<std::vector<std::string>>{{"0"}};
    } catch (const std::exception&) {
    }
    TryExec("drop table \"" + Free + "\"");
    QCOMPARE(Seen.TableName, Free);
    QVERIFY2(Created, qPrintable(Messages.LastText()));
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), Free);
  }

  // A rebuild of the rows (another record element of the source, or a table made by "New Table")
  // keeps what the user set on the columns that remain: the tick, the format and the NULLIF text,
  // and, while the table is the same, the field chosen by hand; "Next" then passes as before.
  void mapKeepsTheUsersChoicesAcrossRebuilds() {
    GuiTest::TMessageRecorder Messages;
    const std::string File = FDir.File("two-lists.xml");
    WriteText(File,
              "<company><staff>"
              "<person><id>1</id><Name>Ann</Name><hired>2021-03-02</hired><order.id>7</order.id><note>x</note></person>"
              "</staff><former>"
              "<person><id>2</id><Name>Bob</Name><hired>2020-01-05</hired><note>y</note><left>2021</left></person>"
              "</former></company>");
    TTarget T;
    T.OpenSource(File, "<company>|<staff>|<person>");
    T.Choose("cbbDestTable", FStaff);
    QCOMPARE(T.Model().rowCount(), 5);
    T.Tick(4, false);                                          // note
    T.SetCell(1, TFieldMapModel::clmNullIf, "-");              // Name
    T.SetCell(2, TFieldMapModel::clmDataFormat, "yyyy-mm-dd");  // hired
    T.SetCell(3, TFieldMapModel::clmFieldName, "EXTRA");       // order.id, by hand
    T.SetCell(3, TFieldMapModel::clmNullIf, "");
    auto Row = [&T](const QString& Column) {
      for (int R = 0; R < T.Model().rowCount(); ++R)
        if (T.Cell(R, TFieldMapModel::clmFileData) == Column) return R;
      qFatal("no row %s", qPrintable(Column));
      return -1;
    };
    auto Ticked = [&T](int R) { return T.Model().index(R, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked; };

    // Another record element with the same table: order.id is gone, left is new.
    T.OpenSource(File, "<company>|<former>|<person>");
    QCOMPARE(T.Model().rowCount(), 5);
    QVERIFY(!Ticked(Row("note")));
    QCOMPARE(T.Cell(Row("Name"), TFieldMapModel::clmNullIf), QString("-"));
    QCOMPARE(T.Cell(Row("hired"), TFieldMapModel::clmDataFormat), QString("yyyy-mm-dd"));
    QVERIFY(Ticked(Row("left")));
    QCOMPARE(T.Cell(Row("left"), TFieldMapModel::clmNullIf), QString("NULL"));
    T.Tick(Row("left"), false);
    QVERIFY2(T.Next(), qPrintable(Messages.LastText()));

    // Back to the first list: the field chosen by hand for order.id is still there.
    T.OpenSource(File, "<company>|<staff>|<person>");
    QCOMPARE(T.Cell(Row("order.id"), TFieldMapModel::clmFieldName), QString("EXTRA"));
    QCOMPARE(T.Cell(Row("order.id"), TFieldMapModel::clmNullIf), QString());
    QVERIFY(!Ticked(Row("note")));

    // A table made by "New Table": the rows map onto its columns, the choices stay.
    TryExec("drop table \"" + FNew + "\"");
    TScriptedCreateTableDlg::TSeen Seen;
    Seen.FirstColumnIsKey = false;
    Seen.TypedName = FNew;
    SetCreateTableDlgFactory([&Seen] { return std::make_unique<TScriptedCreateTableDlg>(Seen); });
    T.W<QToolButton>("btnNewTable")->click();
    SetCreateTableDlgFactory(nullptr);
    QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FNew);
    QVERIFY(!Ticked(Row("note")));
    QCOMPARE(T.Cell(Row("Name"), TFieldMapModel::clmNullIf), QString("-"));
    QCOMPARE(T.Cell(Row("hired"), TFieldMapModel::clmDataFormat), QString("yyyy-mm-dd"));
    QCOMPARE(T.Cell(Row("Name"), TFieldMapModel::clmFieldName), QString("NAME"));
    QVERIFY2(T.Next(), qPrintable(Messages.LastText()));
    TryExec("drop table \"" + FNew + "\"");
  }

  // The checks of "Next" in their order, each with its message and the focused control or row.
  void nextChecksInOrder() {
    GuiTest::TMessageRecorder Messages;
    TTarget T;
    T.OpenSource(StaffXml(), "<company>|<staff>|<person>");
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("select table name"));

    T.Choose("cbbDestTable", FStaff);
    T.W("cbbLoadType")->setCurrentIndex(-1);
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("select load type"));

    T.Choose("cbbLoadType", "Update");
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("select update key"));
    T.W("cbbUpdateKey")->setEditText("ID");

    T.W<QCheckBox>("chkSaveToSql")->click();
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("enter SQL file name"));
    T.W<QCheckBox>("chkSaveToSql")->click();

    T.W<QPushButton>("btnSelectNone")->click();
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("please select table fields."));
    T.W<QPushButton>("btnSelectAll")->click();

    QVERIFY(!T.Next());  // row 5 ("note") has no field
    QCOMPARE(Messages.LastText(), QString("please config field #5"));
    auto* Grid = T.W<QTableView>("grdFields");
    QCOMPARE(Grid->selectionModel()->selectedRows().value(0).row(), 4);

    T.SetCell(4, TFieldMapModel::clmFieldName, "NAME");
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("field #5 should not same as field #2 please change it."));
    QCOMPARE(Grid->selectionModel()->selectedRows().value(0).row(), 4);

    T.SetCell(4, TFieldMapModel::clmFieldName, "REMARK");
    T.Tick(0, false);  // "id" feeds the key ID
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("Please check Update Key: ID"));

    // The key stays in the options under Append, and so does the check.
    T.Choose("cbbLoadType", "Append");
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("Please check Update Key: ID"));

    T.Tick(0, true);
    const int Shown = Messages.Requests.size();
    QVERIFY(T.Next());
    QCOMPARE(Messages.Requests.size(), Shown);
  }

  // Update and Upsert take the table's primary key as their key; Append and Replace keep none, so
  // the field map's key check is not made for a key the user never chose.
  void updateKeyFollowsThePrimaryKey() {
    GuiTest::TMessageRecorder Messages;
    TTarget T;
    T.OpenSource(StaffXml(), "<company>|<staff>|<person>");
    QComboBox* Key = T.W("cbbUpdateKey");
    T.Choose("cbbLoadType", "Update");
    T.Choose("cbbDestTable", FStaff);  // a unique index, no primary key: nothing is chosen
    QCOMPARE(Key->currentText(), QString());
    T.Choose("cbbDestTable", FKeyed);
    QCOMPARE(Key->currentText(), QString("ID"));
    T.SetCell(4, TFieldMapModel::clmFieldName, "REMARK");
    T.Tick(0, false);  // "id" feeds ID
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("Please check Update Key: ID"));

    // Back to Append: the key the page chose goes, and with it the check.
    T.Choose("cbbLoadType", "Append");
    QCOMPARE(Key->currentText(), QString());
    int Shown = Messages.Requests.size();
    QVERIFY(T.Next());
    QCOMPARE(Messages.Requests.size(), Shown);
    QCOMPARE(T.DestOptions().TableOptions().UpdateKey, std::string());

    T.Choose("cbbLoadType", "Upsert");
    QCOMPARE(Key->currentText(), QString("ID"));
    T.Tick(0, true);
    QVERIFY(T.Next());
    QCOMPARE(T.DestOptions().TableOptions().UpdateKey, std::string("ID"));

    // A key the user chose stays under Append, and so does its check.
    T.Choose("cbbLoadType", "Update");
    Key->setEditText("ORDER_ID");
    T.Choose("cbbLoadType", "Append");
    QCOMPARE(Key->currentText(), QString("ORDER_ID"));
    T.Tick(3, false);
    QVERIFY(!T.Next());
    QCOMPARE(Messages.LastText(), QString("Please check Update Key: ORDER_ID"));
  }

  // "View" of the run page: the table's rows, or the SQL file when the statements went to one.
  void viewShowsTheTableRowsOrTheSqlFile() {
    TTarget T;
    T.Choose("cbbDestTable", FOrders);
    Exec("delete from \"" + FOrders + "\"");
    Exec("insert into \"" + FOrders + "\" (\"ID\", \"NAME\") values (5, 'five')");
    QStringList Cells;
    GuiTest::WhenModal([&](QWidget* Dialog) {
      auto* Grid = Dialog->findChild<QTableWidget*>("grdData");
      for (int C = 0; Grid && C < Grid->columnCount(); ++C)
        Cells << Grid->horizontalHeaderItem(C)->text().toUpper() + "=" + Grid->item(0, C)->text();
      Dialog->close();
    });
    T.Dest.View();
    QCOMPARE(Cells, QStringList({"ID=5", "NAME=five"}));

    const std::string Script = FDir.File("view.sql");
    WriteText(Script, "insert into T values (1);\n");
    T.W<QCheckBox>("chkSaveToSql")->click();
    T.W<QLineEdit>("edtSqlFile")->setText(QString::fromStdString(Script));
    QString Caption, Text;
    GuiTest::WhenModal([&](QWidget* Dialog) {
      Caption = Dialog->windowTitle();
      Text = Dialog->findChild<QPlainTextEdit*>("memLog")->toPlainText();
      Dialog->close();
    });
    T.Dest.View();
    QCOMPARE(Caption, QString("File"));
    QCOMPARE(Text, QString("insert into T values (1);\n"));
  }

  // The page inside the 1-to-1 wizard: the source page's change reaches it through the view
  // configuration, and its "Next" leads to the summary with the field map in the session.
  void targetPageInTheWizard() {
    GuiTest::TMessageRecorder Messages;
    WizardTest::TWizardEnvironment Environment;
    std::unique_ptr<TConvertWizard> Wizard = Environment.NewWizard("XmlToTable");
    Wizard->Start();
    TWizardDlg* Target = Wizard->TargetPage();
    QVERIFY(dynamic_cast<TSetTableDlg*>(Target));

    auto& Source = dynamic_cast<TXmlSourceOptions&>(*Wizard->Session().SourceSetOptions().SourceOptions());
    Source.SetFileName(StaffXml());
    Source.SetDataItem("<company>|<staff>|<person>");
    Source.ReadColumnsAndSample();
    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciSourceSet)->DoChange(nullptr);
    auto* Table = Target->findChild<QComboBox*>("cbbDestTable");
    Table->setCurrentIndex(Table->findText(QString::fromStdString(FStaff)));
    auto* Grid = Target->findChild<QTableView*>("grdFields");
    QCOMPARE(Grid->model()->rowCount(), 5);
    QCOMPARE(Grid->model()->index(3, TFieldMapModel::clmFieldName).data().toString(), QString("ORDER_ID"));

    // Row 5 has no field yet: "Next" stays on the page.
    Wizard->Host()->ShowPage(Target);
    Target->Button("btnNext")->click();
    QCOMPARE(Messages.LastText(), QString("please config field #5"));
    QCOMPARE(Wizard->CurrentPage(), Target);
    Grid->model()->setData(Grid->model()->index(4, TFieldMapModel::clmFieldName), "REMARK");
    Target->Button("btnNext")->click();
    QCOMPARE(Wizard->CurrentPage(), Wizard->Pages().at(2));  // the summary step
    auto& Dest = dynamic_cast<TTableDestOptions&>(*Wizard->Session().DestSetOptions().CurrentDestOptions());
    QCOMPARE(Dest.TableOptions().Table, FStaff);
    QCOMPARE(Dest.FieldNames().Items(), (std::vector<std::string>{"ID", "NAME", "HIRED", "ORDER_ID", "REMARK"}));
    QVERIFY(!Dest.FieldFormat(2).empty());
    Wizard->Close();
  }

  // Options -> page -> options: a session saved from the page reads back into a new page with the
  // same entries, and the headless program loads the same rows the page describes.
  void sessionSavedFromThePageRunsHeadless() {
    GuiTest::TMessageRecorder Messages;
    const std::string Session = FDir.File("staff.xif");
    const std::string SqlFile = FDir.File("out.sql");
    {
      TTarget T;
      T.OpenSource(StaffXml(), "<company>|<staff>|<person>");
      T.Choose("cbbDestTable", FStaff);
      T.Choose("cbbLoadType", "Upsert");
      T.Choose("cbbUpdateKey", "ID");
      T.SetCell(4, TFieldMapModel::clmFieldName, "REMARK");
      T.SetCell(4, TFieldMapModel::clmNullIf, "x");
      T.Tick(3, false);  // order.id stays out
      T.W<QLineEdit>("edtSqlFile")->setText(QString::fromStdString(SqlFile));
      T.Choose("cbbEncoding", "UTF-8");
      QVERIFY2(T.Next(), qPrintable(Messages.LastText()));
      T.Session->SaveToFile(Session);
    }
    {
      TXmlToDBSessionObjectFactory Factory;
      TTarget T(Factory.LoadConvertSession(Session));
      T.LoadOptions();
      QCOMPARE(T.W("cbbDestTable")->currentText().toStdString(), FStaff);
      QCOMPARE(T.W("cbbLoadType")->currentText(), QString("Upsert"));
      QCOMPARE(T.W("cbbUpdateKey")->currentText(), QString("ID"));
      QVERIFY(!T.W<QCheckBox>("chkSaveToSql")->isChecked());
      QCOMPARE(T.W<QLineEdit>("edtSqlFile")->text().toStdString(), SqlFile);
      QCOMPARE(T.W("cbbEncoding")->currentText(), QString("UTF-8"));
      QStringList Seen;
      for (int R = 0; R < T.Model().rowCount(); ++R)
        Seen << QString("%1:%2:%3:%4")
                    .arg(T.Model().index(R, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                    .arg(T.Cell(R, 2))
                    .arg(T.Cell(R, 3).isEmpty() ? "-" : "f")
                    .arg(T.Cell(R, 4));
      QCOMPARE(Seen, QStringList({"1:ID:-:NULL", "1:NAME:-:NULL", "1:HIRED:f:NULL", "0::-:NULL", "1:REMARK:-:x"}));
      // Shown and taken back unchanged: the options are the same as the loaded ones.
      TXmlToDBSessionObjectFactory Factory2;
      std::unique_ptr<TConvertSession> Fresh = Factory2.LoadConvertSession(Session);
      QVERIFY(T.Next());
      QVERIFY(T.Session->SameAs(*Fresh));
    }

    Exec("delete from \"" + FStaff + "\"");
    const TestSupport::TRunResult Run = TestSupport::RunProgram(
        TestSupport::BinaryPath(),
        {"session=" + Session, "oracle_database=" + Env("STANDIN_DATABASE"), "oracle_username=" + Env("STANDIN_USERNAME"),
         "logfile=" + FDir.File("run.log")},
        {"TAVROLIN_ORACLE_PASSWORD=" + Env("STANDIN_PASSWORD"), "XDG_DATA_HOME=" + FDir.File("data"),
         "XDG_CONFIG_HOME=" + FDir.File("config")},
        FDir.Path().string(), 120);
    QVERIFY2(Run.ExitCode == 0, (TestSupport::ReadFile(FDir.File("run.log")) + Run.Stderr).c_str());
    QCOMPARE(Rows(FStaff, "\"ID\", \"NAME\", to_char(\"HIRED\", 'YYYY-MM-DD'), \"ORDER_ID\", \"REMARK\""),
             (std::vector<std::vector<std::string>>{{"1", "Ann", "2021-03-02", "<null>", "<null>"},
                                                    {"2", "Bob", "2021-04-05", "<null>", "NULL"},
                                                    {"3", "Cy", "2021-05-06", "<null>", "z"}}));
  }
};

QTEST_MAIN(TargetPageTest)
#include "TargetPageTest.moc"
