#pragma once
// The widgets of a related-tables session on the target page: the key box (the key a table's
// related tables carry: natural = columns the table is filled with, or generated = one column from
// a sequence) and the tab of one child table (its schema and table, its field map over the
// element's sources, the columns that take its parent's key, an optional position column, and its
// own key box when it has related tables of its own). They hold no rules: the related-tables
// controller fills them and reads them back.
#include <QGroupBox>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "dest/oracle/FieldMapRules.h"
#include "engine/model/RelatedTablesOptions.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTableView;
class TComboDelegate;
class TFieldMapModel;

//! "Key for related tables": natural (ticked columns, in the table's column order) or generated
//! (a sequence and the one column it fills).
class TRelatedKeyBox : public QGroupBox {
  Q_OBJECT
public:
  explicit TRelatedKeyBox(QWidget* Parent = nullptr);
  //! The table's columns; ticks and the chosen column stay where the new list has them.
  void SetColumns(const QStringList& Columns);
  void SetKey(const TRelatedKey& Key);
  TRelatedKey Key() const;

  QRadioButton* rbNaturalKey = nullptr;
  QRadioButton* rbGeneratedKey = nullptr;
  QListWidget* lstKeyColumns = nullptr;
  QLineEdit* edtSequence = nullptr;
  QComboBox* cbbKeyColumn = nullptr;

signals:
  void Edited();

private:
  void ShowKind();
  bool FFilling = false;
  //! The key last given, answered while the table's columns are not known.
  TRelatedKey FGiven;
};

class TRelatedTableTab : public QWidget {
  Q_OBJECT
public:
  //! Index: the table's number (1-based) in the session's list.
  explicit TRelatedTableTab(int Index, QWidget* Parent = nullptr);
  int Index() const { return FIndex; }

  //! "Element: line/tax, below table LINE".
  void SetCaption(const QString& Element, const QString& ParentTable);
  //! The schema list (hidden when the database has none) and the chosen one.
  void SetSchemas(const QStringList& Schemas, const QString& Current);
  void SetTables(const QStringList& Tables, const QString& Current);
  //! The chosen table's columns: the field map's choices, the parent-key, position and key lists.
  void SetColumns(const QStringList& Columns);
  void SetRows(TFieldMapRows Rows);
  const TFieldMapRows& Rows() const;
  //! One list per column of the parent's key (ParentKey), each with this table's column Chosen[i].
  void SetParentKey(const std::vector<std::string>& ParentKey, const std::vector<std::string>& Chosen);
  std::vector<std::string> ParentKeyColumns() const;
  void SetPositionColumn(const std::string& Column);
  std::string PositionColumn() const;
  //! The key box shows while the table has related tables of its own.
  TRelatedKeyBox* KeyBox() const { return FKeyBox; }

  QString Schema() const;
  QString Table() const;
  QTableView* Grid() const { return FGrid; }
  TFieldMapModel* Model() const { return FModel; }
  const QStringList& Columns() const { return FColumns; }

signals:
  void SchemaChosen();
  void TableChosen();
  //! The map, a key column or the position column changed.
  void Edited();

private:
  int FIndex;
  bool FFilling = false;
  QStringList FColumns;
  QLabel* FCaption = nullptr;
  QLabel* FSchemaLabel = nullptr;
  QComboBox* FSchema = nullptr;
  QComboBox* FTable = nullptr;
  QTableView* FGrid = nullptr;
  TFieldMapModel* FModel = nullptr;        // owned by the grid
  TComboDelegate* FFieldDelegate = nullptr;  // owned by the grid
  QFormLayout* FParentKeyForm = nullptr;
  std::vector<QComboBox*> FParentKey;
  QLabel* FParentKeyNone = nullptr;
  QComboBox* FPosition = nullptr;
  TRelatedKeyBox* FKeyBox = nullptr;
  //! What was last given, answered while the table's columns are not known.
  std::vector<std::string> FGivenParentKey;
  std::string FGivenPosition;
};
