#pragma once
// The destination table part of the target page: the schema (TDestSchemaController), the table
// with its load type, update key and SQL file switch (TDestTableController), and the controller of
// a table destination that holds both (TTableDestController). They copy between the page's controls
// and the destination table options, read schemas, tables and key columns from the destination's
// data dictionary, and create a new table from the sampled source through the create-table dialog.
#include <memory>
#include <string>

#include "gui/wizard/TypedController.h"
#include "gui/wizard/UIPackage.h"
#include "tablecreate/SourceOptionsTableSource.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TDBDictionary;
class TDestSchemaOptions;
class TDestTableCreator;
class TDestTableOptions;
class TSourceOptions;
class TTableDestOptions;

//! lblDestSchema, cbbDestSchema and, when the page has it, grdTableList.
class TDestSchemaUIPackage : public TPartUIPackage {
public:
  std::string ClassName() const override { return "TDestSchemaUIPackage"; }
  void Bind(QWidget* Form) override;

  QLabel* lblDestSchema = nullptr;
  QComboBox* cbbDestSchema = nullptr;
  QTableView* grdTableList = nullptr;
};

//! The table controls; btnShowTableData and btnShowTableCount are optional.
class TDestTableUIPackage : public TPartUIPackage {
public:
  std::string ClassName() const override { return "TDestTableUIPackage"; }
  void Bind(QWidget* Form) override;

  QComboBox* cbbDestTable = nullptr;
  QToolButton* btnNewTable = nullptr;
  QToolButton* btnRefreshTables = nullptr;
  QComboBox* cbbLoadType = nullptr;
  QLabel* lblUpdateKey = nullptr;
  QComboBox* cbbUpdateKey = nullptr;
  QCheckBox* chkSaveToSql = nullptr;
  QLineEdit* edtSqlFile = nullptr;
  QComboBox* cbbEncoding = nullptr;
  QWidget* btnShowTableData = nullptr;
  QWidget* btnShowTableCount = nullptr;
};

//! The destination package of a table: the schema part and the table part, owned here.
class TTableDestUIPackage : public TPartUIPackage {
public:
  static constexpr const char* QUALIFIED_NAME = "UTableDestUIPackage.TTableDestUIPackage";
  TTableDestUIPackage();
  std::string ClassName() const override { return "TTableDestUIPackage"; }
  void Bind(QWidget* Form) override;

  TDestSchemaUIPackage& SchemaPackage() { return *FSchema; }
  TDestTableUIPackage& TablePackage() { return *FTable; }

private:
  std::unique_ptr<TDestSchemaUIPackage> FSchema;
  std::unique_ptr<TDestTableUIPackage> FTable;
};

class TDestTableController;

//! The schema list: filled from the dictionary once, hidden when the database has no schemas; a
//! change is passed to the table part.
class TDestSchemaController : public TTypedController<TDestSchemaOptions, TDestSchemaUIPackage> {
public:
  std::string ClassName() const override { return "TDestSchemaController"; }
  void UIToOptions() override;
  void OptionsToUI() override;
  void InitUI() override;

  //! The table part that follows the schema (not owned).
  void SetTablePart(TDestTableController* Table) { FTable = Table; }
  std::string CurrentSchema() const;

private:
  void SchemaChanged();

  TDestSchemaUIPackage* FPack = nullptr;
  TDestTableController* FTable = nullptr;
};

//! The table list of the schema, the update key candidates of the chosen table, the load type,
//! the SQL file switch, "Refresh Tables" and "New Table".
class TDestTableController : public TTypedController<TDestTableOptions, TDestTableUIPackage> {
public:
  TDestTableController();
  ~TDestTableController() override;
  std::string ClassName() const override { return "TDestTableController"; }
  void UIToOptions() override;
  void OptionsToUI() override;
  void InitUI() override;

  //! Reloads the table list when Schema differs from the current one, keeping the chosen table.
  void SetSchema(const std::string& Schema);
  const std::string& Schema() const { return FSchema; }
  //! The source whose record element names a table and proposes new tables (not owned).
  void SetSource(TSourceOptions* Source);
  //! Without a table chosen, selects the table named as the source's record element (case ignored)
  //! when the list has one. A chosen table stays while the source's columns map onto it (by the
  //! field map's own rules); otherwise the table named like the records is taken, and the user is
  //! told which table changed and why (or, without such a table, that the chosen one fits no column).
  void SelectRecordTable();
  //! The field map's ticks: "New Table" proposes the ticked columns only.
  void SetIncludedColumns(TIncludedColumns Included);
  //! Reloads the table list and selects Table again (case ignored).
  void ReloadTables(const std::string& Table);
  std::string ChosenTable() const;
  //! The table controls InitUI was given (null before).
  TDestTableUIPackage* TablePackage() const { return FPack; }

  //! "New Table": the create-table dialog proposing the source; a created table is selected.
  void NewTable();
  void RefreshTables();

private:
  class TView;
  void FillUpdateKeys();
  void ShowUpdateKey();
  //! Update and Upsert without a key take the chosen table's single-column primary key; a key taken
  //! so is withdrawn when the load type goes back to Append or Replace (whose field-map check would
  //! otherwise test a key the user never chose).
  void FollowLoadType();
  void PreselectPrimaryKey();
  bool KeyedLoadType() const;
  void SelectTable(const std::string& Table);
  //! True when at least one of the source's columns maps onto Table's fields by the field map's
  //! rules (or when that cannot be told: no columns read, no dictionary).
  bool TakesSourceColumns(const std::string& Table);

  TDestTableUIPackage* FPack = nullptr;
  TDBDictionary* FDictionary = nullptr;
  std::string FSchema;
  bool FTablesLoaded = false;
  TSourceOptions* FSource = nullptr;
  std::unique_ptr<TSourceOptionsTableSource> FTableSource;
  TIncludedColumns FIncluded;
  std::unique_ptr<TDestTableCreator> FCreator;
  std::string FPreselectedKey;  // the key PreselectPrimaryKey chose, empty once the list is rebuilt
  //! The chosen table is the user's (picked, created or stored), not the one named like the records.
  bool FTableByUser = false;
  bool FPreselecting = false;
};

//! The destination controller of a table: schema and table parts as sub-controllers; a change of
//! either is its own change. Given the table destination options.
class TTableDestController
    : public TTypedController<TTableDestOptions, TTableDestUIPackage, TDataConvertView, TDestController> {
public:
  static constexpr const char* QUALIFIED_NAME = "UTableDestController.TTableDestController";
  TTableDestController();
  ~TTableDestController() override;
  std::string ClassName() const override { return "TTableDestController"; }

  void InitUIForSubControllers() override;
  void SetOptions(TDataConvertModel* Options) override;
  void SetConvertSession(TConvertSession* Session) override;
  void SourceChanged() override;
  void SelectRecordTable() override;
  void SetIncludedColumns(std::function<std::vector<bool>()> Included) override;
  //! The SQL file in a text window when the statements went to a file, else the table's rows.
  void View() override;

  TDestSchemaController& SchemaPart() { return *FSchema; }
  TDestTableController& TablePart() { return *FTable; }

private:
  TSourceOptions* Source() const;

  std::unique_ptr<TDestSchemaController> FSchema;
  std::unique_ptr<TDestTableController> FTable;
};

//! The source options of Session's current item as the XML source options, or null.
TSourceOptions* CurrentSourceOptions(TConvertSession* Session);
