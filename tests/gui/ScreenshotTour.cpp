// Drives the main window through its screens and saves one PNG per screen into the folder given as
// the only argument. Run by scripts/screenshots under a virtual X display against the stand-in
// server; not part of the test run.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTableWidget>
#include <QTreeWidget>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "app/AppClasses.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/dbtree/DBInfoDlg.h"
#include "gui/WizardScreenshots.h"
#include "gui/dbtree/DBObjectView.h"
#include "gui/main/BatchFileDlg.h"
#include "gui/main/LoadOptionDlg.h"
#include "gui/main/KeyboardAccess.h"
#include "gui/main/MDIPager.h"
#include "gui/main/MainForm.h"
#include "gui/main/StartTaskDlg.h"
#include "gui/main/TaskDialogs.h"
#include "gui/main/WindowFitter.h"
#include "gui/main/ConnectionWork.h"
#include "gui/main/OracleLogonForm.h"
#include "gui/tablecreate/CreateTableDlg.h"
#include "tablecreate/TableCreator.h"
#include "gui/sql/PanDBGrid.h"
#include "gui/sql/SqlForm.h"
#include "gui/sql/SqlResultModel.h"
#include "gui/sql/TextViewerForm.h"
#include "gui/wizard/DestTablePage.h"
#include "gui/wizard/FieldMapGrid.h"
#include "gui/wizard/FieldMapPage.h"
#include "gui/wizard/SetTableDlg.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/RecentList.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "logon/DBLogon.h"
#include "support/SilentListener.h"
#include "source/XmlSourceOptions.h"
#include <QTableView>

namespace {

QString GOutDir;

void Save(QWidget* W, const char* Name) {
  QApplication::processEvents();
  const QString File = QDir(GOutDir).filePath(QString::fromLatin1(Name) + ".png");
  if (!W->grab().save(File)) std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
  std::printf("%s\n", qPrintable(File));
}

// Quoted upper-case names, as an Oracle server stores unquoted ones.
void DemoTables(TConnection& C, bool Create) {
  for (const char* Sql : {"drop view \"SHOT_ORDER_TOTALS\"", "drop table \"SHOT_ORDERS\"",
                          "drop table \"SHOT_CUSTOMERS\"", "drop table \"SHOT_NOTES\""}) {
    try {
      C.ExecSQL(Sql);
    } catch (const std::exception&) {
      // not there yet
    }
  }
  if (!Create) return;
  C.ExecSQL("create table \"SHOT_CUSTOMERS\" (\"ID\" number(10) primary key, \"NAME\" varchar2(80))");
  C.ExecSQL("create table \"SHOT_ORDERS\" (\"ID\" number(10) primary key, \"CUSTOMER_ID\" number(10), "
            "\"ORDERED\" date, \"AMOUNT\" number(12,2))");
  C.ExecSQL("create view \"SHOT_ORDER_TOTALS\" as select \"CUSTOMER_ID\", sum(\"AMOUNT\") \"TOTAL\" "
            "from \"SHOT_ORDERS\" group by \"CUSTOMER_ID\"");
  C.ExecSQL("create table \"SHOT_NOTES\" (\"ID\" number(10) primary key, \"TITLE\" varchar2(60), \"BODY\" clob, \"CHECKSUM\" raw(8))");
  const char* const Names[] = {"Harbour Supplies", "Northwind Traders", "Blue Fjord Ltd", "Cedar & Sons", "Mira Foods"};
  TQuery Q(&C);
  Q.SetSQL("insert into \"SHOT_ORDERS\" values (:ID, :CUSTOMER_ID, date '2024-03-01' + :DAYS, :AMOUNT)");
  Q.Params().SetArraySize(120);
  for (int I = 0; I < 120; ++I) {
    Q.ParamByName("ID").SetItemAsInteger(I, 1001 + I);
    Q.ParamByName("CUSTOMER_ID").SetItemAsInteger(I, 1 + I % 5);
    Q.ParamByName("DAYS").SetItemAsInteger(I, I / 3);
    Q.ParamByName("AMOUNT").SetItemAsFloat(I, 25 + (I * 37 % 900) + (I % 4) * 0.25);
  }
  Q.Execute(120);
  TQuery Customers(&C);
  Customers.SetSQL("insert into \"SHOT_CUSTOMERS\" values (:ID, :NAME)");
  Customers.Params().SetArraySize(5);
  for (int I = 0; I < 5; ++I) {
    Customers.ParamByName("ID").SetItemAsInteger(I, I + 1);
    Customers.ParamByName("NAME").SetItemAsString(I, Names[I]);
  }
  Customers.Execute(5);
  TQuery Note(&C);
  Note.SetSQL("insert into \"SHOT_NOTES\" values (1, 'Delivery terms', :BODY, :SUM)");
  Note.ParamByName("BODY").LoadFromString(
      "Delivery terms for 2024\n\n1. Orders placed before 14:00 leave the warehouse the same day.\n"
      "2. Pallets are collected by the carrier between 06:00 and 09:00.\n"
      "3. Damaged goods are reported within 48 hours, with photographs.\n"
      "4. Invoices are due 30 days after delivery.",
      TFieldType::ftOraClob);
  Note.ParamByName("SUM").SetAsBytes(std::string("\x5e\x2a\x91\x07\xc4\x3b\x00\xfe", 8));
  Note.Execute();
}

// The wizard's target page over SHOT_ORDERS, fed by an XML file whose record element names the
// table: the destination part with Upsert on its key, then the field map with a format being chosen.
void TargetPageShots(TDBObjectFactory& Factory) {
  TDBConvertObjectFactory Convert;
  SetDestDBObjectFactory(&Factory);
  SetDestDBConvertObjectFactory(&Convert);
  TestSupport::TTempDir Dir;
  const std::string Xml = Dir.File("orders.xml");
  TestSupport::WriteFile(Xml,
                         "<shop><shot_orders>"
                         "<order><id>1001</id><customer.id>17</customer.id><ordered>2024-05-03 10:15:00</ordered>"
                         "<amount>249.90</amount><channel>web</channel></order>"
                         "<order><id>1002</id><customer.id>23</customer.id><ordered>2024-05-03 11:02:41</ordered>"
                         "<amount>18.50</amount><channel>shop</channel></order>"
                         "</shot_orders></shop>");
  {
    TXmlToDBSessionObjectFactory SessionFactory;
    std::unique_ptr<TConvertSession> Session =
        SessionFactory.NewSession(TConvertTypeOptions::FromConvertType("XmlToTable"));
    TSetTableDlg Page;
    Page.SetSteps({{"Source", "Open Source"}, {"Target", "Set Target"}, {"Summary", "Summary"}, {"Convert", "Convert Data"}},
                  1);
    TTableDestUIPackage DestPack;
    TFieldMapUIPackage MapPack;
    DestPack.Bind(&Page);
    MapPack.Bind(&Page);
    TTableDestController Dest;
    TTableFieldMapController Map;
    for (TDataConvertController* C : std::initializer_list<TDataConvertController*>{&Dest, &Map}) {
      C->SetConvertSession(Session.get());
      C->SetOptions(Session->DestSetOptions().CurrentDestOptions());
    }
    Dest.SetOnChange([&Map](TDataConvertController*) { Map.DestChanged(); });
    Dest.Init(&DestPack);
    Map.Init(&MapPack);
    auto& Source = dynamic_cast<TXmlSourceOptions&>(*Session->SourceSetOptions().SourceOptions());
    Source.SetFileName(Xml);
    Source.SetDataItem("<shop>|<shot_orders>|<order>");
    Source.ReadColumnsAndSample();
    Dest.SourceChanged();
    Map.SourceChanged();
    auto* LoadType = Page.findChild<QComboBox*>("cbbLoadType");
    LoadType->setCurrentIndex(LoadType->findText("Upsert"));
    Page.findChild<QComboBox*>("cbbUpdateKey")->setCurrentIndex(0);
    auto* SaveToSql = Page.findChild<QCheckBox*>("chkSaveToSql");
    SaveToSql->setChecked(true);
    Page.findChild<QLineEdit*>("edtSqlFile")->setText("/home/user/imports/orders.sql");
    Page.setWindowTitle("Target");
    Page.resize(960, 560);
    Page.show();
    Save(&Page, "wizard-target");

    SaveToSql->setChecked(false);
    auto* Grid = Page.findChild<QTableView*>("grdFields");
    Map.Model()->setData(Map.Model()->index(4, TFieldMapModel::clmInclude), Qt::Unchecked, Qt::CheckStateRole);
    const QModelIndex Format = Map.Model()->index(2, TFieldMapModel::clmDataFormat);
    Grid->setCurrentIndex(Format);  // the grid edits the current cell at once
    Save(&Page, "wizard-field-map");
    Page.close();
  }
  SetDestDBConvertObjectFactory(nullptr);
  SetDestDBObjectFactory(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !GuiTest::StandinReady()) {
    std::fprintf(stderr, "usage: gui_screenshot_tour <folder> (with the stand-in environment set)\n");
    return 1;
  }
  GuiTest::THomeFolder Home;
  QApplication App(argc, argv);
  QApplication::setApplicationName("Tavrolin");
  // As the program itself: windows fitted to the screen, mnemonics on menus and buttons.
  TWindowFitter::Install();
  TKeyboardAccess::Install();
  GOutDir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(GOutDir);
  RegisterAllClasses();
  TDBObjectFactory Factory("Oracle");
  Factory.GetLogon()->SetLogonForm(std::make_unique<TOracleLogonDialog>());
  TMainFormScreens Screens;
  InstallQueryScreens(Screens);
  TMainForm Main(&Factory, Screens);
  Main.resize(1100, 680);
  int Step = 0;

  // The first show opens the logon dialog: OCI as it starts, TCP/IP filled in, the SSH group; then
  // the dialog is closed so the window stays logged off.
  GuiTest::WhenModal([&](QWidget* Dialog) {
    Save(Dialog, "logon-oci");
    GuiTest::FillStandinLogon(Dialog);
    Save(Dialog, "logon-tcpip");
    {
      // A server that takes the connection and never answers: the dialog says how long it has
      // been connecting and offers Cancel.
      TSilentListener Silent;
      Dialog->findChild<QLineEdit*>("edtPort")->setText(QString::number(Silent.Port()));
      QTimer::singleShot(1300, Dialog, [Dialog] {
        Save(Dialog, "logon-connecting");
        Dialog->findChild<QPushButton*>("btnCancelConnect")->click();
      });
      Dialog->findChild<QPushButton*>("btnConnect")->click();
      TConnectionWork::Instance().Settle();
      GuiTest::FillStandinLogon(Dialog);
    }
    auto* SSH = Dialog->findChild<QGroupBox*>("grpSSH");
    SSH->setChecked(true);
    Dialog->findChild<QLineEdit*>("edtSSHHost")->setText("gateway.example.org");
    Dialog->findChild<QLineEdit*>("edtSSHUser")->setText("tunnel");
    Dialog->findChild<QLineEdit*>("edtSSHKeyFile")->setText("~/.ssh/id_ed25519");
    Save(Dialog, "logon-ssh");
    Dialog->close();
    Step = 1;
  });
  Main.show();
  while (Step < 1) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QTimer::singleShot(200, [&] {
    Main.setWindowTitle(TMainForm::CAPTION_LOGGED_OFF);
    Save(&Main, "main-logged-off");
    Step = 2;
  });
  while (Step < 2) QApplication::processEvents(QEventLoop::WaitForMoreEvents);

  // A real logon through the dialog; the start dialog follows it.
  GuiTest::WhenModal([&](QWidget* Dialog) {
    GuiTest::FillStandinLogon(Dialog);
    Dialog->findChild<QPushButton*>("btnConnect")->click();
  });
  Main.Logon();
  if (!Main.IsConnected()) {
    std::fprintf(stderr, "the logon failed\n");
    return 1;
  }
  DemoTables(Factory.GetLogon()->Connection(), true);
  GuiTest::WhenModal([&](QWidget* Start) {
    Save(Start, "start-dialog");
    Start->findChild<QPushButton*>("btnClose")->click();
  });
  Main.ShowStartDialog();

  Main.ObjectView()->Refresh();
  auto* Tree = Main.findChild<QTreeWidget*>("tvDB");
  QTreeWidgetItem* Root = Tree->topLevelItem(0);
  for (int I = 0; I < Root->childCount(); ++I) Root->child(I)->setExpanded(true);
  for (int I = 0; I < Root->child(0)->childCount(); ++I)
    if (Root->child(0)->child(I)->text(0).compare("SHOT_ORDERS", Qt::CaseInsensitive) == 0) Tree->setCurrentItem(Root->child(0)->child(I));
  QTimer::singleShot(200, [&] {
    Save(&Main, "main-logged-on");
    Step = 3;
  });
  while (Step < 3) QApplication::processEvents(QEventLoop::WaitForMoreEvents);

  // The tree's popup over the selected table, drawn onto the window where it opens.
  {
    QMenu* Popup = Main.ObjectView()->PopupMenu();
    const QRect ItemRect = Tree->visualItemRect(Tree->currentItem());
    Popup->popup(Tree->viewport()->mapToGlobal(ItemRect.center()));
    QTimer::singleShot(300, [&] {
      QPixmap Shot = Main.grab();
      QPainter Painter(&Shot);
      Painter.drawPixmap(Main.mapFromGlobal(Popup->pos()), Popup->grab());
      Painter.end();
      Shot.save(QDir(GOutDir).filePath("object-tree-popup.png"));
      std::printf("%s\n", qPrintable(QDir(GOutDir).filePath("object-tree-popup.png")));
      Popup->close();
      Step = 4;
    });
    while (Step < 4) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  // "View Table Struct" of the selected table: the read-only dialog.
  GuiTest::WhenModal([&](QWidget* Dialog) {
    Save(Dialog, "table-struct-view");
    Dialog->close();
  });
  Main.ObjectView()->ViewTableStruct();

  // The create-table dialog as the wizard's "New Table" fills it, then its SQL view.
  {
    std::unique_ptr<TTableCreator> Creator = CreateTableCreator(Factory.GetDBType());
    TCreateTableDlg Create;
    Create.SetTableCreator(Creator.get());
    Create.FillSchemas(Factory.GetDictionary());
    Create.SetTableName("order.items");
    TStringList Columns;
    for (const char* C : {"Orders.Order.Id=number", "Customer=varchar2(255)", "Ordered=date", "Amount=number",
                          "Note=clob"})
      Columns.Add(C);
    Create.SetFieldTypes(Columns);
    auto* Grid = Create.findChild<QTableWidget*>("grdColumns");
    Grid->item(0, 3)->setCheckState(Qt::Checked);
    Grid->item(0, 4)->setCheckState(Qt::Checked);
    Grid->item(2, 2)->setText("sysdate");
    Create.InsertIndex();
    auto* Indexes = Create.findChild<QTableWidget*>("grdIndexes");
    Indexes->item(0, 0)->setText("IX_CUSTOMER");
    Indexes->item(0, 1)->setText("CUSTOMER");
    Grid->setCurrentCell(1, 1);
    Create.show();
    Save(&Create, "create-table-form");
    Create.ShowSql(true);
    Save(&Create, "create-table-sql");
    Create.close();
  }

  {
    TConnection& C = Factory.GetLogon()->Connection();
    TDBInfoDlg Info("", "DB Type: " + Factory.GetDBType() + "\r\nVersion: " + C.ServerVersion());
    Info.show();
    Save(&Info, "database-information");
    Info.close();
  }
  // Query tabs: a script's messages with an error, then a query's rows, then a long text shown in
  // the text viewer.
  if (TSqlForm* Script = OpenQueryTab(Main,
                                      "update \"SHOT_ORDERS\" set \"AMOUNT\" = \"AMOUNT\" * 1.1 where \"CUSTOMER_ID\" = 2;\n"
                                      "insert into \"SHOT_ORDERS\" values (1001, 1, sysdate, 10);\n",
                                      false)) {
    Script->Run();
    Save(&Main, "query-script");
  }
  if (TSqlForm* Query = OpenQueryTab(Main,
                                     "select O.\"ID\", O.\"CUSTOMER_ID\", C.\"NAME\", O.\"ORDERED\", O.\"AMOUNT\"\n"
                                     "from \"SHOT_ORDERS\" O, \"SHOT_CUSTOMERS\" C\n"
                                     "where C.\"ID\" = O.\"CUSTOMER_ID\" order by O.\"ID\"",
                                     false)) {
    // Typed into a new query tab and run, as a user does: the tab keeps its short title.
    Query->Run();
    Query->Grid()->SelectColumn(2);
    Save(&Main, "query-results");
  }
  // A long statement: the tab shows its elapsed time and Cancel while it runs, then says it was
  // cancelled; the window stays responsive meanwhile.
  if (TSqlForm* Slow = OpenQueryTab(Main, "select count(*) from \"SHOT_ORDERS\", pg_sleep(30)", false)) {
    QTimer::singleShot(2300, [&Main, Slow] {
      Save(&Main, "query-running");
      Slow->CancelRun();
    });
    Slow->Run();
    Save(&Main, "query-cancelled");
  }
  if (TSqlForm* Notes = OpenQueryTab(Main, "select * from \"SHOT_NOTES\"", true)) {
    Notes->Grid()->SelectCell(0, 2);
    emit Notes->Grid()->clicked(Notes->Model()->index(0, 2));
    Notes->TextViewer()->move(Main.geometry().center() - QPoint(280, 150));
    Save(Notes->TextViewer(), "text-viewer");
    Notes->TextViewer()->close();
  }
  // The grid sorted by clicks on a title: the amounts, largest first; the status line says what the
  // sort covers.
  if (TSqlForm* Sorted = OpenQueryTab(Main,
                                      "select O.\"ID\", O.\"CUSTOMER_ID\", C.\"NAME\", O.\"ORDERED\", O.\"AMOUNT\"\n"
                                      "from \"SHOT_ORDERS\" O, \"SHOT_CUSTOMERS\" C\n"
                                      "where C.\"ID\" = O.\"CUSTOMER_ID\" order by O.\"ID\"",
                                      true)) {
    Sorted->Grid()->SortBy(4);
    Sorted->Grid()->SortBy(4);
    Sorted->Grid()->SelectCell(0, 4);
    Save(&Main, "query-sorted");
  }
  // A large result exported to CSV: the status line counts the rows written while the rest of the
  // result is read off the window's thread.
  if (TSqlForm* Big = OpenQueryTab(Main,
                                   "select A.\"ID\", B.\"ID\" \"OTHER_ID\", C.\"NAME\", D.\"NAME\" \"OTHER_NAME\", A.\"AMOUNT\"\n"
                                   "from \"SHOT_ORDERS\" A, \"SHOT_ORDERS\" B, \"SHOT_CUSTOMERS\" C, \"SHOT_CUSTOMERS\" D",
                                   true)) {
    TestSupport::TTempDir ExportDir;
    bool Shot = false;
    const QMetaObject::Connection OnBusy =
        QObject::connect(&TConnectionWork::Instance(), &TConnectionWork::BusyChanged, &Main, [&](bool Busy) {
          if (!Busy || Shot) return;
          Shot = true;
          QTimer::singleShot(700, &Main, [&Main] { Save(&Main, "query-export-progress"); });
        });
    Big->ExportCsv(ExportDir.File("orders.csv"));
    QObject::disconnect(OnBusy);
  }
  Main.Pager()->CloseAll();

  // File > Recent Sessions: the sessions opened last, one of them gone since (greyed).
  {
    TestSupport::TTempDir SessionDir;
    for (const char* Name : {"customers.xif", "orders.xif"}) {
      TestSupport::WriteFile(SessionDir.File(Name), "[Session]\n");
      TRecentList(TStartTaskDlg::SESSION_LIST_KEY).Add(SessionDir.File(Name));
    }
    TRecentList(TStartTaskDlg::SESSION_LIST_KEY).Add(SessionDir.File("last-year.xif"));
    TestSupport::WriteFile(SessionDir.File("invoices.xin"), "[Session]\n");
    TRecentList(TStartTaskDlg::NTO1_SESSION_LIST_KEY).Add(SessionDir.File("invoices.xin"));
    QMenu* File = Main.findChild<QMenu*>("mnuFile");
    auto* Recent = Main.findChild<QMenu*>("mnuRecentSessions");
    File->popup(Main.mapToGlobal(QPoint(4, Main.menuBar()->height())));
    File->setActiveAction(Recent->menuAction());
    Recent->popup(File->pos() + QPoint(File->width() - 4, File->actionGeometry(Recent->menuAction()).top()));
    QTimer::singleShot(300, [&] {
      QPixmap Shot = Main.grab();
      QPainter Painter(&Shot);
      Painter.drawPixmap(Main.mapFromGlobal(File->pos()), File->grab());
      Painter.drawPixmap(Main.mapFromGlobal(Recent->pos()), Recent->grab());
      Painter.end();
      Shot.save(QDir(GOutDir).filePath("main-recent-sessions.png"));
      std::printf("%s\n", qPrintable(QDir(GOutDir).filePath("main-recent-sessions.png")));
      Recent->close();
      File->close();
      Step = 5;
    });
    while (Step < 5) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  // An error box of the object tree: "Drop Table" of a table dropped meanwhile says the server's
  // message and where it came from.
  {
    TConnection& C = Factory.GetLogon()->Connection();
    C.ExecSQL("create table \"SHOT_OLD_ORDERS\" (\"ID\" number(10))");
    Main.ObjectView()->Refresh();
    QTreeWidgetItem* Tables = Tree->topLevelItem(0)->child(0);
    Tables->setExpanded(true);
    for (int I = 0; I < Tables->childCount(); ++I)
      if (Tables->child(I)->text(0) == "SHOT_OLD_ORDERS") Tree->setCurrentItem(Tables->child(I));
    C.ExecSQL("drop table \"SHOT_OLD_ORDERS\"");
    GuiTest::WhenModal([&](QWidget* Question) {
      for (QPushButton* B : Question->findChildren<QPushButton*>())
        if (B->text().remove('&') == "OK") B->click();
      GuiTest::WhenModal([&](QWidget* Box) {
        QPixmap Shot = Main.grab();
        QPainter Painter(&Shot);
        // Over the middle of the window, where a desktop opens it.
        const QPixmap Grabbed = Box->grab();
        Painter.drawPixmap(Main.rect().center() - Grabbed.rect().center(), Grabbed);
        Painter.end();
        Shot.save(QDir(GOutDir).filePath("main-error-box.png"));
        std::printf("%s\n", qPrintable(QDir(GOutDir).filePath("main-error-box.png")));
        Box->close();
      });
    });
    Main.ObjectView()->PopupMenu()->findChild<QAction*>("mniDropTable")->trigger();
  }

  // The batch-file dialog for a saved session, with the logon that goes into it.
  TLogonBatchFileCreateDlg Batch;
  Batch.SetLogons(nullptr, &Factory.GetLogon()->LogonOption());
  Batch.SetFileNames("/home/user/imports/orders.xif", "/home/user/imports/orders.log", "/home/user/imports/orders.sh");
  GuiTest::WhenModal([&](QWidget* Dialog) {
    Save(Dialog, "batch-file-dialog");
    Dialog->close();
  });
  Batch.Execute();

  // The task dialogs, over a crontab of their own so the user's table is never touched.
  TestSupport::TTempDir CronDir;
  TestSupport::WriteFile(CronDir.File("crontab"),
                         "#!/bin/sh\nT=\"$(dirname \"$0\")/table\"\n"
                         "case \"$1\" in\n"
                         "  -l) if [ -f \"$T\" ]; then cat \"$T\"; else echo \"no crontab for $(id -un)\" >&2; exit 1; fi ;;\n"
                         "  -) cat > \"$T\" ;;\n"
                         "esac\n");
  chmod(CronDir.File("crontab").c_str(), 0700);
  setenv(CRONTAB_ENV, CronDir.File("crontab").c_str(), 1);
  {
    TNewTaskWizard Wizard("/home/user/imports/orders.sh");
    Wizard.findChild<QLineEdit*>("edtTaskName")->setText("Nightly orders");
    Wizard.show();
    Save(&Wizard, "new-task-dialog");
    Wizard.findChild<QPushButton*>("btnOK")->click();
    TTaskSchedule Weekly;
    Weekly.Kind = TTaskScheduleKind::Weekly;
    Weekly.DaysOfWeek = {1, 3, 5};
    Weekly.Hour = 6;
    Weekly.Minute = 15;
    TTaskScheduler().Create("Customers refresh", Weekly, "/home/user/imports/customers.sh");
    TTaskListForm List;
    List.show();
    Save(&List, "task-list-dialog");
  }

  TOracleLoadOptionDlg Options;
  Options.show();
  Save(&Options, "options-dialog");
  Options.close();

  TargetPageShots(Factory);
  WizardScreenshots(GOutDir, Factory);

  DemoTables(Factory.GetLogon()->Connection(), false);
  Main.Logoff();
  return 0;
}
