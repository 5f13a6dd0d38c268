#pragma once
// The field map part of the target page: the grid of source columns and the table fields they
// feed, with formats and NULLIF texts, "Select All" and "Select None". TTableFieldMapController
// rebuilds the rows when the source or the destination table changes, maps them automatically,
// checks them before the page is left, and copies them to and from the source's column selection
// and the destination's field map.
#include <memory>
#include <string>

#include "dest/oracle/FieldMapRules.h"
#include "gui/wizard/TypedController.h"
#include "gui/wizard/UIPackage.h"

class QCheckBox;
class QPushButton;
class QTableView;
class TComboDelegate;
class TFieldMapModel;
class TRelatedTablesController;
class TRelatedTablesUIPackage;
class TSourceOptions;
class TTableDestOptions;

//! grdFields, btnSelectAll, btnSelectNone and, when the page has it, cbMapColumns; the related
//! tables' controls of the same page as a part of its own.
class TFieldMapUIPackage : public TPartUIPackage {
public:
  static constexpr const char* QUALIFIED_NAME = "UFieldMapUIPackage.TFieldMapUIPackage";
  TFieldMapUIPackage();
  ~TFieldMapUIPackage() override;
  std::string ClassName() const override { return "TFieldMapUIPackage"; }
  void Bind(QWidget* Form) override;
  TRelatedTablesUIPackage& RelatedPart() { return *FRelated; }

  QTableView* grdFields = nullptr;
  QPushButton* btnSelectAll = nullptr;
  QPushButton* btnSelectNone = nullptr;
  QCheckBox* cbMapColumns = nullptr;

private:
  std::unique_ptr<TRelatedTablesUIPackage> FRelated;
};

//! Given the table destination options; reads the source options of the session. Its
//! sub-controller edits the session's related tables (tabs beside the record table's map).
class TTableFieldMapController : public TTypedController<TTableDestOptions, TFieldMapUIPackage> {
public:
  static constexpr const char* QUALIFIED_NAME = "UTableFieldMapController.TTableFieldMapController";
  TTableFieldMapController();
  ~TTableFieldMapController() override;
  std::string ClassName() const override { return "TTableFieldMapController"; }
  void SetConvertSession(TConvertSession* Session) override;
  void InitUIForSubControllers() override;

  void UIToOptions() override;
  void OptionsToUI() override;
  void InitUI() override;
  //! The update key stored in the options must be fed by a ticked row.
  bool CheckOptions() override;
  //! New rows for the source's columns, mapped automatically.
  void SourceChanged() override;
  //! When the destination table changed: new rows, the table's fields, mapped automatically.
  void DestChanged() override;

  TFieldMapModel* Model() const { return FModel; }
  //! Per source column, whether its row is ticked (empty while there are no rows).
  std::vector<bool> IncludedColumns() const;
  //! The table's fields offered in "Table Field".
  const TStringList& TableFields() const { return FTableFields; }
  TRelatedTablesController& RelatedController() const { return *FRelated; }

private:
  TSourceOptions* Source() const;
  //! Reads the chosen table's columns and types into the destination structure and the field list.
  void LoadTableFields();
  void RebuildRows();
  void AutoMap();
  //! Adds the rows as they stand to the choices remembered per source column (a column that leaves
  //! the source and comes back finds its choices again); TableChanged forgets the chosen fields.
  void RememberChoices(bool TableChanged);
  //! Gives the rebuilt rows the remembered choices (the fields too with KeepFields).
  void KeepChoices(bool KeepFields);
  //! In a related-tables session, the columns at or below an element with a table of its own are
  //! that table's: their rows are unticked here.
  void LeaveOutRelatedColumns();
  std::string SuggestFormat(int Row, const std::string& Field) const;
  void ShowFormatChoices();
  //! "schema.table" the field list was read for.
  std::string DestKey() const;

  TFieldMapUIPackage* FPack = nullptr;
  TFieldMapModel* FModel = nullptr;           // owned by the grid (Qt parent)
  TComboDelegate* FFieldDelegate = nullptr;   // owned by the grid
  TComboDelegate* FFormatDelegate = nullptr;  // owned by the grid
  TStringList FTableFields;
  std::string FLoadedDest;
  //! The user's choices per source column, over every rebuild since the options were shown.
  TFieldMapRows FChoices;
  std::unique_ptr<TRelatedTablesController> FRelated;
};
