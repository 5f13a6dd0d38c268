#pragma once
// The object tree of the main window: the connection (later the chosen schema) as root, "Tables"
// and "Views" below it with the objects of the chosen schema, and the schema selector above it.
#include <QObject>

#include <string>

class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TDBDictionary;

class TDBObjectView : public QObject {
  Q_OBJECT
public:
  //! The widgets belong to the main window.
  TDBObjectView(QTreeWidget* Tree, QLabel* SchemaLabel, QComboBox* Schemas, QObject* Parent = nullptr);

  //! Shows the objects of Dictionary (not owned; it lives as long as the logon).
  void Fill(TDBDictionary* Dictionary);
  //! Empties the tree and disables the schema selector.
  void Clear();
  //! Reads the chosen schema's tables and views again.
  void Refresh();
  //! The selected table or view; empty when no object node is selected.
  std::string SelectedObjectName() const;
  std::string SelectedSchema() const;

private:
  void SchemaChosen(int Index);

  QTreeWidget* FTree;
  QLabel* FSchemaLabel;
  QComboBox* FSchemas;
  TDBDictionary* FDictionary = nullptr;
  QTreeWidgetItem* FRoot = nullptr;
  QTreeWidgetItem* FTables = nullptr;
  QTreeWidgetItem* FViews = nullptr;
};
