/*
 * Drives the main window's tree of database objects from a factory's data dictionary. Fill keeps
 * the factory, dictionary and SQL executor, fills the schema combo and builds a root with "Tables"
 * and "Views" folders; Clear forgets all of these. Folder contents are read lazily: Refresh
 * empties both folders and marks them unloaded, and LoadObjects runs when an unloaded folder is
 * expanded or when Refresh finds a folder already open. Dictionary reads run through
 * RunOffWindowThread, and their results are checked against the current dictionary before the tree
 * changes. Popup commands are wrapped so a thrown std::exception is shown in a box.
 */
#include "gui/dbtree/DBObjectView.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>

#include <stdexcept>

#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/SqlExecutor.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/common/WaitCursor.h"
#include "gui/main/ConnectionWork.h"
#include "gui/tablecreate/CreateTableDlg.h"
#include "tablecreate/CreateTableCommand.h"
#include "tablecreate/TableCreator.h"

namespace {

// Each node's TImage is kept in this role so ImageIndex can tell node kinds apart without looking
// at their text.
constexpr int IMAGE_ROLE = Qt::UserRole;
//! Set on "Tables" and "Views" once their objects are read.
constexpr int LOADED_ROLE = Qt::UserRole + 1;

}  // namespace

TDBObjectView::TDBObjectView(QTreeWidget* Tree, QLabel* SchemaLabel, QComboBox* Schemas, QObject* Parent)
    : QObject(Parent), FTree(Tree), FSchemaLabel(SchemaLabel), FSchemas(Schemas) {
  QStyle* Style = FTree->style();
  // The order matches TImage: database, tables folder, views folder, table, view. NewItem and
  // LoadObjects index this array by the enum.
  FilDBObject = {Style->standardIcon(QStyle::SP_DriveNetIcon), Style->standardIcon(QStyle::SP_DirIcon),
                 Style->standardIcon(QStyle::SP_DirLinkIcon), Style->standardIcon(QStyle::SP_FileIcon),
                 Style->standardIcon(QStyle::SP_FileLinkIcon)};
  FTree->setHeaderHidden(true);
  FSchemas->setEnabled(false);
  // activated fires only on user choice, so the setCurrentIndex in Fill does not reach
  // SchemaChosen.
  connect(FSchemas, &QComboBox::activated, this, &TDBObjectView::SchemaChosen);
  connect(FTree, &QTreeWidget::itemExpanded, this, &TDBObjectView::ItemExpanded);
  connect(FTree, &QTreeWidget::currentItemChanged, this, &TDBObjectView::SelectionChanged);
  AddPopupEntries();
}

void TDBObjectView::AddPopupEntries() {
  // An existing "pmTree" menu is reused and keeps its own entries after the ones added here; the
  // context-menu request is wired only for a menu made here.
  FpmTree = FTree->findChild<QMenu*>("pmTree");
  if (!FpmTree) {
    FpmTree = new QMenu(FTree);
    FpmTree->setObjectName("pmTree");
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QTreeWidget::customContextMenuRequested, FpmTree,
            [this](const QPoint& Pos) { FpmTree->popup(FTree->viewport()->mapToGlobal(Pos)); });
  }
  // Entries start disabled; Fill enables them through SetEntriesEnabled once a logon is shown.
  auto Entry = [this](const char* Name, const char* Caption, const char* Hint, void (TDBObjectView::*Command)(),
                      const char* Place) {
    auto* A = new QAction(QString::fromLatin1(Caption), FpmTree);
    A->setObjectName(QString::fromLatin1(Name));
    A->setToolTip(QString::fromLatin1(Hint));
    A->setStatusTip(QString::fromLatin1(Hint));
    A->setEnabled(false);
    // A failing command reports and leaves the tree as it is.
    connect(A, &QAction::triggered, this, [this, Command, Place] {
      try {
        (this->*Command)();
      } catch (const std::exception& E) {
        ShowException(DialogParent(), E, Place);
      }
    });
    return A;
  };
  FmniRefresh = Entry("mniRefresh", "Refresh", "Refresh Object Tree", &TDBObjectView::Refresh, "TDBObjectView.Refresh");
  FmniCreateTable = Entry("mniCreateTable", "Create Table", "Create New Table", &TDBObjectView::CreateTable,
                          "TDBObjectView.CreateTable");
  FmniDropTable = Entry("mniDropTable", "Drop Table", "Drop Table", &TDBObjectView::DropTable, "TDBObjectView.DropTable");
  FmniViewTableStruct =
      Entry("mniViewTableStruct", "View Table Struct", "View Table Struct", &TDBObjectView::ViewTableStruct,
            "TDBObjectView.ViewTableStruct");
  // View Table Data calls the handler set by SetViewTableData, without the exception wrapper the
  // other entries get; with no handler set it does nothing.
  FmniViewTableData = new QAction(tr("View Table Data"), FpmTree);
  FmniViewTableData->setObjectName("mniViewTableData");
  FmniViewTableData->setToolTip(tr("View Table Data"));
  FmniViewTableData->setStatusTip(tr("View Table Data"));
  FmniViewTableData->setEnabled(false);
  connect(FmniViewTableData, &QAction::triggered, this, [this] {
    if (FViewTableData) FViewTableData();
  });
  const QList<QAction*> Own = FpmTree->actions();
  QAction* Before = Own.isEmpty() ? nullptr : Own.first();
  // The entries go before the menu's first existing action, or at the end of an empty menu; a
  // separator then sets them apart from the existing entries.
  FpmTree->insertActions(Before, {FmniRefresh, FmniCreateTable, FmniDropTable, FmniViewTableStruct, FmniViewTableData});
  if (Before) FpmTree->insertSeparator(Before);
}

QTreeWidgetItem* TDBObjectView::NewItem(QTreeWidgetItem* Parent, const QString& Text, TImage Image) {
  // A null Parent makes a top-level item of the tree.
  auto* Item = Parent ? new QTreeWidgetItem(Parent, QStringList(Text)) : new QTreeWidgetItem(FTree, QStringList(Text));
  Item->setIcon(0, FilDBObject[Image]);
  Item->setData(0, IMAGE_ROLE, static_cast<int>(Image));
  return Item;
}

int TDBObjectView::ImageIndex(const QTreeWidgetItem* Item) {
  // Null items and items without role data both give -1.
  const QVariant V = Item ? Item->data(0, IMAGE_ROLE) : QVariant();
  return V.isValid() ? V.toInt() : -1;
}

void TDBObjectView::Fill(TDBObjectFactory* Factory) {
  // Clear runs first, so a null factory or one without a dictionary leaves an empty view with
  // disabled entries.
  Clear();
  if (!Factory || !Factory->GetDictionary()) return;
  FFactory = Factory;
  FDictionary = Factory->GetDictionary();
  FExecutor = Factory->GetSqlExecutor();
  TDBDictionary* const Dictionary = FDictionary;
  // The catalog is read off the window's thread; the widgets are filled here afterwards.
  const bool HasSchemas = Dictionary->SupportsSchema();
  TStringList Schemas;
  std::string Schema;
  std::string Description;
  RunOffWindowThread(Dictionary->Connection(), [&] {
    if (HasSchemas) {
      Schemas = Dictionary->GetSchemas();
      Schema = Dictionary->SchemaToSelect();
    }
    Description = Dictionary->GetConnectionDescription();
  });
  FSchemaLabel->setVisible(HasSchemas);
  FSchemas->setVisible(HasSchemas);
  if (HasSchemas) {
    // Blocking signals keeps addItem and setCurrentIndex quiet while the list is built.
    const QSignalBlocker Block(FSchemas);
    for (int I = 0; I < Schemas.Count(); ++I) FSchemas->addItem(Q(Schemas.Strings(I)));
    // MatchFixedString compares without case; a schema name not in the list gives index -1 and no
    // current item.
    FSchemas->setCurrentIndex(FSchemas->findText(Q(Schema), Qt::MatchFixedString));
    FSchemas->setEnabled(true);
    // The dictionary is given the schema shown, so later reads use the combo's choice.
    FDictionary->SetCurrentSchemaName(SelectedSchema());
  }
  // The root starts with the connection description; SchemaChosen later replaces it with the
  // schema name.
  FRoot = NewItem(nullptr, Q(Description), imgDatabase);
  FTables = NewItem(FRoot, tr("Tables"), imgTables);
  FViews = NewItem(FRoot, tr("Views"), imgViews);
  for (QTreeWidgetItem* Folder : {FTables, FViews})
    Folder->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // The new folders are collapsed, so Refresh only marks them unloaded and nothing is read until
  // they are expanded.
  Refresh();
  SetEntriesEnabled(true);
}

void TDBObjectView::Clear() {
  FTree->clear();
  // FTree->clear deletes the items, so the cached pointers are nulled; Refresh and the other
  // commands test them before use.
  FRoot = FTables = FViews = nullptr;
  FFactory = nullptr;
  FDictionary = nullptr;
  FExecutor = nullptr;
  const QSignalBlocker Block(FSchemas);
  FSchemas->clear();
  FSchemas->setEnabled(false);
  SetEntriesEnabled(false);
}

void TDBObjectView::SetEntriesEnabled(bool Enabled) {
  for (QAction* A : {FmniRefresh, FmniCreateTable, FmniViewTableData}) A->setEnabled(Enabled);
  // Drop Table and View Table Struct also need a table node selected.
  const bool Table = Enabled && !SelectedTable().empty();
  FmniDropTable->setEnabled(Table);
  FmniViewTableStruct->setEnabled(Table);
}

void TDBObjectView::Refresh() {
  if (!FDictionary || !FRoot) return;
  TWaitCursor Wait;
  for (QTreeWidgetItem* Folder : {FTables, FViews}) {
    // takeChildren detaches the items and qDeleteAll frees them, because detached items have no
    // owner.
    qDeleteAll(Folder->takeChildren());
    Folder->setData(0, LOADED_ROLE, false);
    // Shows the expand sign until the objects are read.
    Folder->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  // Only folders that are open are read again at once. FRoot is tested on each pass in case the
  // view was cleared during the previous read.
  for (QTreeWidgetItem* Folder : {FTables, FViews})
    if (FRoot && Folder->isExpanded()) LoadObjects(Folder);
  if (!FRoot) return;  // cleared while the objects were read
  FRoot->setExpanded(true);
  FTree->scrollToTop();
  // Refresh may have deleted the selected node, so the entries and the dictionary's selected table
  // are brought up to date.
  SelectionChanged();
}

void TDBObjectView::ItemExpanded(QTreeWidgetItem* Item) {
  // Only the two folders load, and each loads at most once per refresh, guarded by LOADED_ROLE.
  if ((Item == FTables || Item == FViews) && !Item->data(0, LOADED_ROLE).toBool()) {
    try {
      LoadObjects(Item);
    } catch (const std::exception& E) {
      ShowException(DialogParent(), E, "TDBObjectView.LoadObjects");
    }
  }
}

void TDBObjectView::LoadObjects(QTreeWidgetItem* Folder) {
  TWaitCursor Wait;
  const std::string Schema = SelectedSchema();
  // Schema, Tables and Dictionary are taken before the off-thread read, so the lambda works with
  // values fixed at the start.
  const bool Tables = Folder == FTables;
  TDBDictionary* const Dictionary = FDictionary;
  const TStringList Names = RunOffWindowThread(Dictionary->Connection(), [&] {
    return Tables ? Dictionary->GetTables(Schema) : Dictionary->GetViews(Schema);
  });
  // A changed or null FDictionary, or folders replaced by Clear or Fill, means the names belong to
  // an old logon, and they are dropped.
  if (FDictionary != Dictionary || (Folder != FTables && Folder != FViews)) return;  // logged off meanwhile
  // Any children already present are removed before the new names go in.
  qDeleteAll(Folder->takeChildren());
  QList<QTreeWidgetItem*> Items;
  // The children are collected first and added in one addChildren call.
  Items.reserve(Names.Count());
  for (int I = 0; I < Names.Count(); ++I) {
    auto* Item = new QTreeWidgetItem(QStringList(Q(Names.Strings(I))));
    const TImage Image = Tables ? imgTable : imgView;
    Item->setIcon(0, FilDBObject[Image]);
    Item->setData(0, IMAGE_ROLE, static_cast<int>(Image));
    Items << Item;
  }
  Folder->addChildren(Items);
  Folder->setData(0, LOADED_ROLE, true);
  // An empty result hides the expand sign, showing that the folder has no objects.
  Folder->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TDBObjectView::SchemaChosen(int Index) {
  // A negative index or an unfilled view is ignored.
  if (!FDictionary || !FRoot || Index < 0) return;
  // The root label becomes the name of the chosen schema.
  FRoot->setText(0, FSchemas->itemText(Index));
  FDictionary->SetCurrentSchemaName(SelectedSchema());
  try {
    Refresh();
  } catch (const std::exception& E) {
    ShowException(DialogParent(), E, "TDBObjectView.SchemaChosen");
  }
}

void TDBObjectView::SelectionChanged() {
  const std::string Table = SelectedTable();
  const bool Filled = FDictionary != nullptr;
  FmniDropTable->setEnabled(Filled && !Table.empty());
  FmniViewTableStruct->setEnabled(Filled && !Table.empty());
  // When the view is filled, the dictionary gets the selected table name, or an empty one when the
  // selection is not a table.
  if (FDictionary) FDictionary->SetSelectedTableName(Table);
}

std::string TDBObjectView::SelectedSchema() const {
  // The combo's text is used when the combo is visible or has items; a hidden, empty combo gives
  // an empty schema.
  return FSchemas->isVisible() || FSchemas->count() > 0 ? FSchemas->currentText().toStdString() : std::string();
}

std::string TDBObjectView::SelectedObjectName() const {
  const QTreeWidgetItem* Item = FTree->currentItem();
  // Object nodes are grandchildren of the root; the root and the two folders give an empty name.
  if (!Item || !Item->parent() || !Item->parent()->parent()) return "";
  return Item->text(0).toStdString();
}

std::string TDBObjectView::SelectedTable() const {
  const QTreeWidgetItem* Item = FTree->currentItem();
  // Only direct children of "Tables" are tables; views and folders give an empty name.
  if (!Item || !FTables || Item->parent() != FTables) return "";
  return Item->text(0).toStdString();
}

// Dialogs and boxes are parented to the tree's top-level window.
QWidget* TDBObjectView::DialogParent() const { return FTree->window(); }

void TDBObjectView::CreateTable() {
  if (!FFactory) return;
  try {
    // Refresh follows every Execute that returns without throwing.
    TNewTableCreator Creator(FFactory);
    Creator.Execute(SelectedSchema());
    Refresh();
  } catch (const std::exception& E) {
    ShowException(DialogParent(), E, "TDBObjectView.CreateTable");
  }
}

void TDBObjectView::DropTable() {
  const std::string Table = SelectedTable();
  if (Table.empty() || !FDictionary) {
    TMessageService::Information(DialogParent(), tr("Please select a table."));
    return;
  }
  // DefaultOk false makes Cancel the Enter answer, because dropping destroys data.
  if (!TMessageService::Confirm(DialogParent(), tr("Drop table %1?").arg(Q(Table)), false)) return;
  try {
    // The check is raised inside the try, so it reaches the same error box as a failed statement.
    if (!FExecutor) throw std::runtime_error("TDBObjectView.DropTable: no SQL executor");
    // The dictionary writes the name through the dialect's quoting, never pasted raw.
    const std::string Sql = FDictionary->GetDropTableSql(SelectedSchema(), Table);
    TSqlExecutor* const Executor = FExecutor;
    // The drop statement runs off the window thread on the dictionary's connection.
    RunOffWindowThread(FDictionary->Connection(), [&] { Executor->Execute(Sql); });
  } catch (const std::exception& E) {
    ShowException(DialogParent(), E, "TDBObjectView.DropTable");
    // A failed drop returns before Refresh and leaves the tree as it was.
    return;
  }
  Refresh();
}

void TDBObjectView::ViewTableStruct() {
  const std::string Table = SelectedTable();
  if (Table.empty() || !FDictionary || !FFactory) {
    TMessageService::Information(DialogParent(), tr("Please select a table."));
    return;
  }
  try {
    std::unique_ptr<TTableInfo> Info;
    {
      TWaitCursor Wait;
      TDBDictionary* const Dictionary = FDictionary;
      const std::string Schema = SelectedSchema();
      Info = RunOffWindowThread(Dictionary->Connection(), [&] { return Dictionary->GetTableInfo(Schema, Table); });
    }
    // Creator is declared before Dlg, so it is destroyed after the dialog that holds its pointer.
    std::unique_ptr<TTableCreator> Creator = CreateTableCreator(FFactory->GetDBType());
    TCreateTableDlg Dlg(true, DialogParent());
    Dlg.SetTableCreator(Creator.get());
    Dlg.FillSchemas(FDictionary);
    Dlg.LoadTableInfo(*Info);
    Dlg.ShowModal();
  } catch (const std::exception& E) {
    ShowException(DialogParent(), E, "TDBObjectView.ViewTableStruct");
  }
}
