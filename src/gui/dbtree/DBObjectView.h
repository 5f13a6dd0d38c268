#pragma once
// The object tree of the main window: the connection (later the chosen schema) as root, "Tables"
// and "Views" below it with the objects of the chosen schema, the schema selector above it, and
// the table commands it adds in front of the tree's popup menu. The objects of "Tables" and
// "Views" are read from the data dictionary when the node is first expanded after a refresh.
#include <QIcon>
#include <QObject>

#include <array>
#include <functional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TDBDictionary;
class TDBObjectFactory;
class TSqlExecutor;

class TDBObjectView : public QObject {
  Q_OBJECT
public:
  //! Images of the tree's nodes, by their index in the image list.
  enum TImage { imgDatabase = 0, imgTables = 1, imgViews = 2, imgTable = 3, imgView = 4 };

  //! The widgets belong to the main window. The popup entries go in front of the tree's menu
  //! "pmTree" (a child of Tree); the view makes that menu when Tree has none.
  TDBObjectView(QTreeWidget* Tree, QLabel* SchemaLabel, QComboBox* Schemas, QObject* Parent = nullptr);

  //! Shows the objects of the factory's logon (not owned; it outlives the view). Raises what the
  //! dictionary raises.
  void Fill(TDBObjectFactory* Factory);
  //! Empties the tree and the schema selector and disables the popup entries.
  void Clear();
  //! Drops the loaded objects; "Tables" and "Views" read them again (at once when expanded).
  void Refresh();

  //! The selected table; empty unless a table is selected.
  std::string SelectedTable() const;
  //! The selected table or view; empty when no object node is selected.
  std::string SelectedObjectName() const;
  std::string SelectedSchema() const;

  //! What "View Table Data" runs (the main window's command).
  void SetViewTableData(std::function<void()> Handler) { FViewTableData = std::move(Handler); }

  // The popup commands.
  void CreateTable();
  void DropTable();
  void ViewTableStruct();

  //! The image index of Item (one of TImage), -1 when it has none.
  static int ImageIndex(const QTreeWidgetItem* Item);
  QMenu* PopupMenu() const { return FpmTree; }

private:
  void AddPopupEntries();
  void SchemaChosen(int Index);
  void ItemExpanded(QTreeWidgetItem* Item);
  //! Reads the objects of "Tables" or "Views" into the node.
  void LoadObjects(QTreeWidgetItem* Folder);
  void SelectionChanged();
  void SetEntriesEnabled(bool Enabled);
  QTreeWidgetItem* NewItem(QTreeWidgetItem* Parent, const QString& Text, TImage Image);
  QWidget* DialogParent() const;

  QTreeWidget* FTree;
  QLabel* FSchemaLabel;
  QComboBox* FSchemas;
  QMenu* FpmTree = nullptr;
  std::array<QIcon, 5> FilDBObject;
  QAction* FmniRefresh = nullptr;
  QAction* FmniCreateTable = nullptr;
  QAction* FmniDropTable = nullptr;
  QAction* FmniViewTableStruct = nullptr;
  QAction* FmniViewTableData = nullptr;
  std::function<void()> FViewTableData;
  TDBObjectFactory* FFactory = nullptr;
  TDBDictionary* FDictionary = nullptr;
  TSqlExecutor* FExecutor = nullptr;
  QTreeWidgetItem* FRoot = nullptr;
  QTreeWidgetItem* FTables = nullptr;
  QTreeWidgetItem* FViews = nullptr;
};
