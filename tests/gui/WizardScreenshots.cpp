/*
 * Drives the XML import wizards through a scripted tour against a live database and saves a PNG of
 * each screen into OutDir, printing each saved path to stdout. WizardScreenshots first installs a
 * message handler and the destination factories, writes sample XML under $HOME/imports and
 * recreates the target table. It then runs five scoped wizard sessions: a large file, one file
 * through to conversion and the save-session dialog, a URL source, a folder of files, and related
 * tables proposed from invoices. Shot grabs each picture while TShownPaths masks the home folder
 * in visible texts.
 */
#include "gui/WizardScreenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "db/Connection.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/session/ConvertSession.h"
#include "gui/WizardTestSupport.h"
#include "gui/wizard/ConvertSessionViewConfiguration.h"
#include "gui/wizard/OpenUrlDlg.h"
#include "gui/wizard/OwnTableMarker.h"
#include "gui/wizard/XmlSourceController.h"
#include "source/SourceOptions.h"
#include "tablecreate/ModelCreator.h"

namespace {

// Destination table, quoted in every statement so its case is kept; it is recreated before the
// tour and dropped after it.
const char* const TABLE = "SHOT_WIZ_ORDERS";

//! The tour's home folder (a temporary one) as a user's home reads in the pictures.
const char* const SHOWN_HOME = "/home/user";

//! Shows every text of W's labels, edits and text boxes with the tour's home folder written as
//! SHOWN_HOME for as long as it lives, so a picture shows no temporary path; the widgets' own texts
//! come back (signals blocked both ways) before the wizard goes on.
class TShownPaths {
public:
  // Only texts that contain the home folder are changed, and each one gets a restorer that puts
  // back the exact old text.
  explicit TShownPaths(QWidget* W) {
    const QString Home = QString::fromLocal8Bit(std::getenv("HOME"));
    // An unset or empty HOME leaves every widget untouched and records no restorer.
    if (Home.isEmpty()) return;
    // Every occurrence is replaced in a copy; with Home "/tmp/t", "/tmp/t/imports/orders.xml"
    // shows as "/home/user/imports/orders.xml".
    auto Shown = [&](const QString& Text) { return QString(Text).replace(Home, SHOWN_HOME); };
    auto Keep = [&](QWidget* Widget, const QString& Old, std::function<void(const QString&)> Set) {
      if (!Old.contains(Home)) return;
      const QSignalBlocker Block(Widget);
      Set(Shown(Old));
      // The restorer captures the widget pointer, the old text and the setter by value, so it
      // still works after the constructor's locals are gone; the widget must outlive this object.
      FRestore.push_back([Widget, Old, Set] {
        const QSignalBlocker Block(Widget);
        Set(Old);
      });
    };
    for (QLabel* L : W->findChildren<QLabel*>()) Keep(L, L->text(), [L](const QString& T) { L->setText(T); });
    for (QLineEdit* E : W->findChildren<QLineEdit*>()) Keep(E, E->text(), [E](const QString& T) { E->setText(T); });
    for (QPlainTextEdit* P : W->findChildren<QPlainTextEdit*>())
      Keep(P, P->toPlainText(), [P](const QString& T) { P->setPlainText(T); });
  }
  ~TShownPaths() {
    // Texts go back in the reverse of the order they were changed.
    for (auto It = FRestore.rbegin(); It != FRestore.rend(); ++It) (*It)();
  }
  // A copy would hold the same restorers and run them a second time.
  TShownPaths(const TShownPaths&) = delete;
  TShownPaths& operator=(const TShownPaths&) = delete;

private:
  // One restorer for each widget whose text was masked.
  std::vector<std::function<void()>> FRestore;
};

// Saves W as OutDir/Name.png and prints that path even when saving failed; the failure itself goes
// to stderr.
void Shot(const QString& OutDir, QWidget* W, const char* Name) {
  // Pending updates from the preceding setText, click or resize are handled first, so the grab
  // shows the current state.
  QApplication::processEvents();
  const QString File = QDir(OutDir).filePath(QString::fromLatin1(Name) + ".png");
  {
    // The inner scope ends the masking right after the grab, before the path is printed and the
    // wizard goes on.
    TShownPaths Paths(W);
    if (!W->grab().save(File)) std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
  }
  std::printf("%s\n", qPrintable(File));
}

//! Orders with a nested customer and their lines, as exports from order systems look.
std::string OrdersXml(int Count) {
  // Both tables have six entries and are picked by I % 6, so order 1 gets the second name and
  // city.
  static const char* const CITIES[] = {"Lisbon", "Tallinn", "Valencia", "Graz", "Utrecht", "Turku"};
  static const char* const NAMES[] = {"Harbour Supplies", "Nordic Tools", "Casa Verde", "Alpen Handel", "Dijk &amp; Co",
                                      "Saari Oy"};
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export created=\"2026-12-01\">\n <orders>\n";
  for (int I = 1; I <= Count; ++I) {
    char Line[512];
    // For I = 1 this gives id 1, Nordic Tools in Tallinn, ordered 2026-11-02 09:01:00, amount
    // 137.13, and lines A-001 with qty 2 and B-001 with qty 1. In the amount, (I * 37) % 900 is
    // computed before the 100 is added.
    std::snprintf(Line, sizeof Line,
                  "  <order id=\"%d\"><customer><name>%s</name><city>%s</city></customer>"
                  "<ordered>2026-11-%02d 09:%02d:00</ordered><amount>%d.%02d</amount>"
                  "<lines><line sku=\"A-%03d\" qty=\"%d\"/><line sku=\"B-%03d\" qty=\"1\"/></lines></order>\n",
                  I, NAMES[I % 6], CITIES[I % 6], 1 + I % 28, I % 60, 100 + I * 37 % 900, I * 13 % 100, I, 1 + I % 4, I);
    Text += Line;
  }
  return Text + " </orders>\n</export>\n";
}

//! Invoices with their lines, each line with its taxes: a document that fills three related tables.
std::string InvoicesXml(int Count) {
  // Five entries each, indexed modulo 5.
  static const char* const CUSTOMERS[] = {"Harbour Supplies", "Nordic Tools", "Casa Verde", "Alpen Handel", "Saari Oy"};
  static const char* const ITEMS[] = {"Steel hinge", "Oak board", "Brass screw", "Glass pane", "Copper pipe"};
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<invoices>\n";
  for (int I = 1; I <= Count; ++I) {
    char Head[256];
    std::snprintf(Head, sizeof Head, "  <invoice number=\"INV-%04d\" date=\"2026-11-%02d\">\n    <customer>%s</customer>\n",
                  1000 + I, 1 + I % 28, CUSTOMERS[I % 5]);
    Text += Head;
    // Each invoice gets 1 + I % 3 lines, so between one and three.
    for (int L = 1; L <= 1 + I % 3; ++L) {
      char Line[256];
      std::snprintf(Line, sizeof Line, "    <line><item>%s</item><qty>%d</qty><price>%d.%02d</price>", ITEMS[(I + L) % 5],
                    L * 2, 3 + (I * L) % 40, (I * 7) % 100);
      Text += Line;
      for (int T = 1; T <= L % 3; ++T) {
        char Tax[128];
        std::snprintf(Tax, sizeof Tax, "<tax kind=\"%s\">%d.0</tax>", T == 1 ? "VAT" : "ECO", T == 1 ? 20 : 2);
        Text += Tax;
      }
      Text += "</line>\n";
    }
    Text += "  </invoice>\n";
  }
  return Text + "</invoices>\n";
}

// Starts at the first top-level item, so that item must exist and Path names only the levels below
// it. Each step expands the node and moves to the first child whose first column matches. When no
// child matches, the node stays put and the next name is searched under it. The last node reached
// becomes current.
void ExpandTo(QTreeWidget* Tree, const QStringList& Path) {
  QTreeWidgetItem* Node = Tree->topLevelItem(0);
  for (const QString& Name : Path) {
    Node->setExpanded(true);
    for (int I = 0; I < Node->childCount(); ++I)
      if (Node->child(I)->text(0) == Name) {
        Node = Node->child(I);
        break;
      }
  }
  Tree->setCurrentItem(Node);
}

}  // namespace

void WizardScreenshots(const QString& OutDir, TDBObjectFactory& Factory) {
  WizardTest::TWizardEnvironment Env;
  // A message here would stop the tour: it is printed instead.
  TMessageService::SetHandler([](const TMessageRequest& R) {
    std::fprintf(stderr, "message: %s\n", qPrintable(R.Text));
    return true;
  });
  // The same connection serves the setup and teardown SQL and the convert factory.
  TConnection& C = *Factory.GetConnection();
  TDBConvertObjectFactory Convert;
  Convert.SetConnection(&C);
  // Both factories are global for the wizards; they are cleared at the end because Convert is
  // local to this function.
  SetDestDBObjectFactory(&Factory);
  SetDestDBConvertObjectFactory(&Convert);
  // The files live in the tour's home folder, as a user's would.
  const std::string Imports = std::string(std::getenv("HOME")) + "/imports";
  QDir().mkpath(QString::fromStdString(Imports));
  // Builds a path under imports; Path("orders.xml") gives "$HOME/imports/orders.xml".
  auto Path = [&Imports](const std::string& Name) { return Imports + "/" + Name; };
  const std::string File = Path("orders.xml");
  TestSupport::WriteFile(File, OrdersXml(120));
  try {
    // Dropping first lets the create below succeed even when a table is left over from an earlier
    // run.
    C.ExecSQL(std::string("drop table \"") + TABLE + "\"");
  } catch (const std::exception&) {
    // not there yet
  }
  // The columns match the DestFields of dest.ini written below.
  C.ExecSQL(std::string("create table \"") + TABLE +
            "\" (\"ID\" number(10), \"CUSTOMER\" varchar2(80), \"CITY\" varchar2(40), \"ORDERED\" date, \"AMOUNT\" number(12,2))");

  {
    // A file past the page's head: the tree says it was read from the file's start, and the
    // count of the whole file is under way.
    const std::string Large = Path("orders-large.xml");
    // 16000 orders, so the file runs past what the page reads at first.
    TestSupport::WriteFile(Large, OrdersXml(16000));
    auto Wizard = Env.NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    auto* Edit = Page->findChild<QLineEdit*>("edtDataFile");
    Edit->setText(QString::fromStdString(Large));
    // setText alone does not emit editingFinished, so the signal is emitted by hand to make the
    // page read the file.
    emit Edit->editingFinished();
    ExpandTo(Page->findChild<QTreeWidget*>("tvNodes"), {"<orders>", "<order>"});
    Shot(OutDir, Wizard->Host(), "wizard-source-large");
    // The picture is taken while the count runs; this scope ends only after AwaitCount returns.
    WizardTest::XmlController(*Wizard)->XmlView()->AwaitCount();
  }
  {
    auto Wizard = Env.NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Host = Wizard->Host();
    QWidget* Page = Wizard->CurrentPage();
    auto* Edit = Page->findChild<QLineEdit*>("edtDataFile");
    Edit->setText(QString::fromStdString(File));
    emit Edit->editingFinished();
    ExpandTo(Page->findChild<QTreeWidget*>("tvNodes"), {"<orders>", "<order>"});
    // ExpandTo made <order> current; expanding it shows its children in the picture too.
    Page->findChild<QTreeWidget*>("tvNodes")->currentItem()->setExpanded(true);
    // Down to the second level the preview shows the nested customer as well.
    Page->findChild<QComboBox*>("cbbSublevel")->setCurrentText("2");
    Shot(OutDir, Host, "wizard-source");
    // The file's text needs more room than the tree: the splitter is dragged to the right.
    auto* Split = Page->findChild<QSplitter*>();
    // The sizes are kept so that the layout can be put back after the file view.
    const QList<int> Sizes = Split->sizes();
    Page->findChild<QComboBox*>("cbbShowAs")->setCurrentText("File");
    // The right pane gives half its width to the left pane and the total stays the same, e.g.
    // {300, 500} becomes {550, 250}.
    Split->setSizes({Sizes[0] + Sizes[1] / 2, Sizes[1] - Sizes[1] / 2});
    Shot(OutDir, Host, "wizard-source-file-view");
    Split->setSizes(Sizes);
    Page->findChild<QComboBox*>("cbbShowAs")->setCurrentText("Struct");
    Wizard->CurrentPage()->Button("btnNext")->click();

    const std::string Ini = Path("dest.ini");
    // Each DestFields entry is name*type*format*, separated by |; ORDERED's format matches the
    // "2026-11-01 09:00:00" shape of the XML dates.
    TestSupport::WriteFile(Ini, std::string("[Load]\nDestSchema=\nDestTable=") + TABLE +
                                    "\nLoadType=1\nSaveToSql=0\nDestFields=ID*NUMBER**|CUSTOMER*VARCHAR2(80)**|"
                                    "CITY*VARCHAR2(40)**|ORDERED*DATE*yyyy-mm-dd hh24:mi:ss*|AMOUNT*NUMBER**\n");
    Wizard->Session().DestSetOptions().LoadFromFile(Ini, "Load");
    // The source's columns in the table's order, selected before the target page shows the map.
    if (auto* Source = dynamic_cast<TSourceOptions*>(Wizard->Session().SourceSetOptions().SourceOptions())) {
      Source->ClearSelection();
      for (const char* Name : {"id", "customer/name", "customer/city", "ordered", "amount"}) {
        // Columns gets each column's index as text, and the names list gets its path, in the
        // table's column order.
        Source->Columns().Add(std::to_string(Source->IndexOfColumn(Name)));
        Source->SelectedColumnNameList().Add(Name);
      }
      Source->SetMapColumns(true);
    }
    // Both controllers reload from the session, so the pages show the loaded ini and the
    // selection.
    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciDestSet)->LoadSessionOptions();
    Wizard->Configuration().Controller(TConvertSessionViewConfiguration::ciFieldMap)->LoadSessionOptions();
    Wizard->CurrentPage()->Button("btnNext")->click();
    QWidget* Summary = Wizard->CurrentPage();
    // Part, 100 rows and 10 skipped are set only for the picture; the combo box goes back to All
    // before Next.
    Summary->findChild<QComboBox*>("cbbConvertRows")->setCurrentText("Part");
    Summary->findChild<QSpinBox*>("edtConvertRows")->setValue(100);
    Summary->findChild<QSpinBox*>("edtSkipRows")->setValue(10);
    Shot(OutDir, Host, "wizard-summary");
    Summary->findChild<QComboBox*>("cbbConvertRows")->setCurrentText("All");
    Wizard->CurrentPage()->Button("btnNext")->click();
    // The progress line names file and table in one line: the window is widened as a user would.
    Host->resize(Host->width() + 160, Host->height());
    Shot(OutDir, Host, "wizard-convert");

    // The handler is registered before the click that opens the dialog; closing it lets that click
    // return.
    GuiTest::WhenModal([&](QWidget* Dialog) {
      Dialog->findChild<QLineEdit*>("edtSessionFile")->setText("nightly orders");
      Shot(OutDir, Dialog, "save-session-dialog");
      Dialog->close();
    });
    Wizard->CurrentPage()->Button("btnSaveConfig")->click();
  }
  {
    auto Wizard = Env.NewWizard("XmlToTable", "Url");
    Wizard->Start();
    // The reference cast throws std::bad_cast if the wizard is not a T1To1Wizard.
    auto* Url = dynamic_cast<T1To1Wizard&>(*Wizard).UrlPage();
    Url->SetUrl("https://data.example.org/exports/orders.xml?day=2026-12-01");
    Shot(OutDir, Wizard->Host(), "wizard-url");
  }
  {
    // mkpath creates inbox and its dated subfolder in one call.
    QDir().mkpath(QString::fromStdString(Path("inbox/2026-12")));
    for (int I = 1; I <= 3; ++I)
      TestSupport::WriteFile(Path("inbox/orders-" + std::to_string(I) + ".xml"), OrdersXml(10 * I));
    TestSupport::WriteFile(Path("inbox/2026-12/orders-4.xml"), OrdersXml(5));
    auto Wizard = Env.NewWizard("XmlSetToTable");
    Wizard->Start();
    QWidget* Page = Wizard->CurrentPage();
    Page->findChild<QLineEdit*>("edtDataFolder")->setText(QString::fromStdString(Path("inbox")));
    Page->findChild<QCheckBox*>("chkRecursive")->setChecked(true);
    Page->findChild<QSpinBox*>("edtParallel")->setValue(2);
    Page->findChild<QPushButton*>("btnPreview")->click();
    Shot(OutDir, Wizard->Host(), "wizard-folder");
    Wizard->CurrentPage()->Button("btnNext")->click();
    ExpandTo(Wizard->CurrentPage()->findChild<QTreeWidget*>("tvNodes"), {"<orders>", "<order>"});
    Shot(OutDir, Wizard->Host(), "wizard-first-file");
  }
  {
    // Related tables: invoice, line and tax marked and proposed, created, loaded.
    const std::string Invoices = Path("invoices.xml");
    TestSupport::WriteFile(Invoices, InvoicesXml(60));
    auto Wizard = Env.NewWizard("XmlToTable");
    Wizard->Start();
    QWidget* Host = Wizard->Host();
    QWidget* Page = Wizard->CurrentPage();
    auto* Edit = Page->findChild<QLineEdit*>("edtDataFile");
    Edit->setText(QString::fromStdString(Invoices));
    emit Edit->editingFinished();
    TOwnTableMarker& Marker = WizardTest::XmlController(*Wizard)->XmlView()->Marker();
    // With the invoice root, marking line and line/tax yields the three related tables.
    for (const char* Element : {"line", "line/tax"}) Marker.SetMarked(Marker.ItemAt(Element), true);
    Shot(OutDir, Host, "wizard-related-marks");
    Wizard->CurrentPage()->Button("btnNext")->click();
    std::vector<std::string> Created;
    // Registered before the propose click. The handler stores each statement box's text in dialog
    // order and then creates the objects.
    GuiTest::WhenModal([&](QWidget* Dialog) {
      Shot(OutDir, Dialog, "wizard-related-propose");
      for (QPlainTextEdit* E : Dialog->findChildren<QPlainTextEdit*>()) Created.push_back(E->toPlainText().toStdString());
      Dialog->findChild<QPushButton*>("btnCreate")->click();
    });
    Wizard->CurrentPage()->findChild<QPushButton*>("btnProposeTables")->click();
    auto* Tabs = Wizard->CurrentPage()->findChild<QTabWidget*>("tabTables");
    Shot(OutDir, Host, "wizard-related-record");
    Tabs->setCurrentIndex(1);
    Shot(OutDir, Host, "wizard-related-map");
    Wizard->CurrentPage()->Button("btnNext")->click();
    Shot(OutDir, Host, "wizard-related-summary");
    Wizard->CurrentPage()->Button("btnNext")->click();
    Shot(OutDir, Host, "wizard-related-result");
    // What the proposal created goes again, tables before sequences, children first.
    for (auto It = Created.rbegin(); It != Created.rend(); ++It) {
      const TCreatedObject Object = TModelCreator::CreatedBy(*It);
      try {
        // A failed drop is only printed, and the loop goes on to the remaining objects.
        C.ExecSQL(TModelCreator::DropStatement(Object));
      } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
      }
    }
  }
  // The table is dropped before the globals are cleared, so the reset below happens last.
  C.ExecSQL(std::string("drop table \"") + TABLE + "\"");
  SetDestDBConvertObjectFactory(nullptr);
  SetDestDBObjectFactory(nullptr);
  TMessageService::SetHandler(nullptr);
}
