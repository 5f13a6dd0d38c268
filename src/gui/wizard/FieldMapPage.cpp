/*
 * Wires the field map grid to the session. The controller puts the model and two combo delegates
 * on the grid, fills the table field list from the destination table, and rebuilds the rows when
 * the source or the table changes. Each rebuild follows one order: remember the user's choices,
 * rebuild rows from the source columns, map automatically, restore the remembered choices, then
 * untick columns that belong to related tables. This way automatic mapping never overrides what
 * the user chose. Options leave through FieldMapRules::RowsToOptions and come back through
 * OptionsToRows.
 */
#include "gui/wizard/FieldMapPage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/model/RelatedTablesMarks.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "gui/common/ComboDelegate.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/wizard/DestTablePage.h"
#include "gui/wizard/FieldMapGrid.h"
#include "gui/wizard/RelatedTablesController.h"
#include "source/SourceOptions.h"
#include "typing/DateFormatMatcher.h"

namespace {

// Copies the items in order, converting each to a QString.
QStringList ToQt(const TStringList& List) {
  QStringList Out;
  for (const std::string& S : List.Items()) Out << Q(S);
  return Out;
}

// Select All / Select None and edits of the grid are changes of the field map; the page check
// looks at the rows.
class TFieldMapView : public TDataConvertView {
public:
  // SetAllIncluded emits no RowsEdited, so the two buttons call DoChange themselves. Grid edits
  // reach DoChange through RowsEdited.
  TFieldMapView(TFieldMapUIPackage& P, TFieldMapModel& Model) : FPack(P), FModel(Model) {
    RegisterEvent(P.btnSelectAll, &QPushButton::clicked, "OnClick", [this] {
      FModel.SetAllIncluded(true);
      DoChange(FPack.btnSelectAll);
    });
    RegisterEvent(P.btnSelectNone, &QPushButton::clicked, "OnClick", [this] {
      FModel.SetAllIncluded(false);
      DoChange(FPack.btnSelectNone);
    });
    RegisterEvent(&Model, &TFieldMapModel::RowsEdited, "OnChange", [this] { DoChange(FPack.grdFields); });
  }

  // When the rows fail the check, the message is shown, the row the check names is selected (a
  // negative Row names none), and focus goes to the grid.
  bool Validate() override {
    const TFieldMapCheck Check = FieldMapRules::CheckRows(FModel.Rows());
    if (Check.Passed()) return true;
    TMessageService::Information(FPack.grdFields->window(), Q(Check.Message));
    if (Check.Row >= 0) FPack.grdFields->selectRow(Check.Row);
    FPack.grdFields->setFocus();
    return false;
  }

private:
  TFieldMapUIPackage& FPack;
  TFieldMapModel& FModel;
};

}  // namespace

TFieldMapUIPackage::TFieldMapUIPackage() : FRelated(std::make_unique<TRelatedTablesUIPackage>()) {}
TFieldMapUIPackage::~TFieldMapUIPackage() = default;

void TFieldMapUIPackage::Bind(QWidget* Form) {
  FRelated->Bind(Form);
  grdFields = FindControl<QTableView>(Form, "grdFields");
  btnSelectAll = FindControl<QPushButton>(Form, "btnSelectAll");
  btnSelectNone = FindControl<QPushButton>(Form, "btnSelectNone");
  cbMapColumns = FindOptional<QCheckBox>(Form, "cbMapColumns");
}

// The related tables controller is registered as a sub-controller, so the base class drives it
// along with this one.
TTableFieldMapController::TTableFieldMapController() : FRelated(std::make_unique<TRelatedTablesController>()) {
  AddSubController(FRelated.get());
}

TTableFieldMapController::~TTableFieldMapController() = default;

void TTableFieldMapController::SetConvertSession(TConvertSession* Session) {
  TDataConvertController::SetConvertSession(Session);
  FRelated->SetConvertSession(Session);
  // The sub-controller is given the session's related tables options, or null when the session is
  // cleared.
  FRelated->SetOptions(Session ? &Session->RelatedTablesOptions() : nullptr);
}

void TTableFieldMapController::InitUIForSubControllers() {
  TFieldMapUIPackage* Pack = TypedPackage();
  // Without a typed package, the related part is initialised with null.
  FRelated->Init(Pack ? &Pack->RelatedPart() : nullptr);
}

// Position i in the result is row i of the model, which is source column i as RebuildRows builds
// the rows.
std::vector<bool> TTableFieldMapController::IncludedColumns() const {
  std::vector<bool> Result;
  if (FModel)
    for (const TFieldMapRow& Row : FModel->Rows()) Result.push_back(Row.Include);
  return Result;
}

TSourceOptions* TTableFieldMapController::Source() const { return CurrentSourceOptions(FSession); }

void TTableFieldMapController::InitUI() {
  FPack = TypedPackage();
  // When the package is not a TFieldMapUIPackage, FModel stays null, and every method that tests
  // FModel then does nothing.
  if (!FPack) return;
  QTableView* Grid = FPack->grdFields;
  // The model and both delegates have the grid as their Qt parent, so the grid deletes them.
  FModel = new TFieldMapModel(Grid);
  // The callback captures this, so suggestions always come from this controller's current
  // destination and source.
  FModel->SetFormatSuggester([this](int Row, const std::string& Field) { return SuggestFormat(Row, Field); });
  Grid->setModel(FModel);
  FFieldDelegate = new TComboDelegate(false, Grid);
  FFormatDelegate = new TComboDelegate(true, Grid);
  Grid->setItemDelegateForColumn(TFieldMapModel::clmFieldName, FFieldDelegate);
  Grid->setItemDelegateForColumn(TFieldMapModel::clmDataFormat, FFormatDelegate);
  Grid->setColumnWidth(TFieldMapModel::clmInclude, 60);
  Grid->setColumnWidth(TFieldMapModel::clmFileData, 180);
  Grid->setColumnWidth(TFieldMapModel::clmFieldName, 180);
  Grid->setColumnWidth(TFieldMapModel::clmDataFormat, 190);
  const TConvertSessionObjectFactory* Factory = SessionObjectFactory();
  // NULLIF is hidden only when a factory exists and says so; without a factory the column stays
  // visible.
  Grid->setColumnHidden(TFieldMapModel::clmNullIf, Factory && !Factory->ShowFieldMapExtraColumn());
  // The view is created after the model because it connects to the model's RowsEdited.
  SetView(std::make_unique<TFieldMapView>(*FPack, *FModel));
  // This may hide the Format column straight away if no format choices exist yet.
  ShowFormatChoices();
}

// For example, schema S and table T give "S.T"; without destination options the key is empty.
std::string TTableFieldMapController::DestKey() const {
  TTableDestOptions* const Dest = TypedOptions();
  return Dest ? Dest->TableOptions().Schema + "." + Dest->TableOptions().Table : std::string();
}

// FLoadedDest is set before loading, so a failed load still counts as loaded for this key, and
// DestChanged skips reloading it while rows exist. The field list is cleared first, so a failure
// leaves it empty.
void TTableFieldMapController::LoadTableFields() {
  TTableDestOptions* const Dest = TypedOptions();
  FTableFields.Clear();
  FLoadedDest = DestKey();
  if (Dest) {
    try {
      Dest->AfterLoad();
      FTableFields = Dest->TableStruct().AllColumns();
    } catch (const std::exception& E) {
      TMessageService::Error(FPack ? FPack->grdFields->window() : nullptr, Q(E.what()));
    }
  }
  if (FFieldDelegate) FFieldDelegate->SetItems(ToQt(FTableFields));
  ShowFormatChoices();
  if (Dest) FRelated->SetRecordTable(Dest->TableOptions().Schema, Dest->TableOptions().Table, ToQt(FTableFields));
}

// The Format column is shown only when an active matcher offers at least one choice.
void TTableFieldMapController::ShowFormatChoices() {
  TTableDestOptions* const Dest = TypedOptions();
  if (!FPack || !FFormatDelegate) return;
  TDateFormatMatcher* Matcher = Dest ? Dest->DateFormatMatcher() : nullptr;
  QStringList Choices;
  if (Matcher && Matcher->IsActive()) Choices = ToQt(Matcher->FormatChoices());
  FFormatDelegate->SetItems(Choices);
  FPack->grdFields->setColumnHidden(TFieldMapModel::clmDataFormat, Choices.isEmpty());
}

// Without a source or a matcher the result is empty, and the model stores an empty format.
std::string TTableFieldMapController::SuggestFormat(int Row, const std::string& Field) const {
  TTableDestOptions* const Dest = TypedOptions();
  TSourceOptions* S = Source();
  TDateFormatMatcher* Matcher = Dest ? Dest->DateFormatMatcher() : nullptr;
  if (!S || !Matcher) return "";
  return Matcher->SuggestFormat(Field, Row, S->GetSampleRows());
}

void TTableFieldMapController::RebuildRows() {
  TSourceOptions* S = Source();
  // With no source options the model is cleared to no rows.
  if (FModel) FModel->SetRows(S ? FieldMapRules::RowsForColumns(S->OriginColumns()) : TFieldMapRows());
}

// AutoMap works on a copy and stores it with one SetRows. That gives a single reset and no
// RowsEdited, because this is not a user edit.
void TTableFieldMapController::AutoMap() {
  TSourceOptions* S = Source();
  if (!FModel || !S) return;
  TFieldMapRows Rows = FModel->Rows();
  FieldMapRules::AutoMap(Rows, FTableFields, S->OriginColumnCount(),
                         [this](int Row, const std::string& Field) { return SuggestFormat(Row, Field); });
  FModel->SetRows(std::move(Rows));
}

void TTableFieldMapController::SourceChanged() {
  // The source controller has read the new choice's columns and sample rows; the table stays, so
  // the fields the user chose stay with the columns that remain.
  RememberChoices(false);
  // RememberChoices(false) kept the chosen fields, and KeepChoices(true) puts them back after
  // AutoMap, so the user's fields win over automatic ones on the columns that remain.
  RebuildRows();
  AutoMap();
  KeepChoices(true);
  // Related-table marks are applied last, so they override both the automatic map and the
  // remembered choices.
  LeaveOutRelatedColumns();
  FRelated->SourceChanged();
}

// A row matches a marked path exactly or as a descendant: path "a/b" matches "a/b" and "a/b/c" but
// not "a/bc". Only rows that are ticked or carry a field count as changed, so an untouched map
// causes no reset.
void TTableFieldMapController::LeaveOutRelatedColumns() {
  if (!FModel || !FSession || !FSession->RelatedTablesOptions().Active()) return;
  const std::vector<std::string> Marked = RelatedTablesMarks::PathsFromRecord(FSession->RelatedTablesOptions());
  TFieldMapRows Rows = FModel->Rows();
  bool Changed = false;
  for (TFieldMapRow& Row : Rows)
    for (const std::string& Path : Marked)
      if ((Row.SourceColumn == Path || Row.SourceColumn.rfind(Path + "/", 0) == 0) && (Row.Include || !Row.FieldName.empty())) {
        Row.Include = false;
        Row.FieldName.clear();
        Row.DataFormat.clear();
        Changed = true;
      }
  if (Changed) FModel->SetRows(std::move(Rows));
}

// Each row takes the first remembered entry with the same source column that this pass has not
// taken yet, so duplicate column names pair up in order. For example, two rows named X update the
// first and second stored X. Unmatched rows are appended, and entries are never removed, so a
// column that leaves the source keeps its entry.
void TTableFieldMapController::RememberChoices(bool TableChanged) {
  if (!FModel) return;
  std::vector<bool> Taken(FChoices.size(), false);
  for (const TFieldMapRow& Row : FModel->Rows()) {
    size_t At = 0;
    while (At < FChoices.size() && (Taken[At] || FChoices[At].SourceColumn != Row.SourceColumn)) ++At;
    if (At == FChoices.size()) {
      FChoices.push_back(Row);
      Taken.push_back(true);
    } else {
      FChoices[At] = Row;
      Taken[At] = true;
    }
  }
  // The fields chosen belong to the table they were chosen from.
  if (TableChanged)
    for (TFieldMapRow& Row : FChoices) Row.FieldName.clear();
}

void TTableFieldMapController::KeepChoices(bool KeepFields) {
  if (!FModel || FChoices.empty()) return;
  TFieldMapRows Rows = FModel->Rows();
  FieldMapRules::KeepChoices(Rows, FChoices, KeepFields, FTableFields);
  FModel->SetRows(std::move(Rows));
}

void TTableFieldMapController::DestChanged() {
  // Load type, update key and SQL file changes leave the table as it was: the user's map stays.
  if (DestKey() == FLoadedDest && FModel && FModel->rowCount() > 0) return;
  // Another table (a new one included) maps afresh; ticks, formats and NULLIF texts stay.
  RememberChoices(true);
  LoadTableFields();
  RebuildRows();
  AutoMap();
  // Fields are not restored, because RememberChoices(true) cleared them: they belonged to the
  // previous table.
  KeepChoices(false);
  LeaveOutRelatedColumns();
}

void TTableFieldMapController::UIToOptions() {
  TTableDestOptions* const Dest = TypedOptions();
  TSourceOptions* S = Source();
  if (!FModel || !Dest || !S) return;
  // When the page has cbMapColumns and it is unticked, the stored options are left as they were.
  if (FPack && FPack->cbMapColumns && !FPack->cbMapColumns->isChecked()) return;
  FieldMapRules::RowsToOptions(FModel->Rows(), *S, *Dest);
}

void TTableFieldMapController::OptionsToUI() {
  TTableDestOptions* const Dest = TypedOptions();
  TSourceOptions* S = Source();
  if (!FModel || !Dest || !S) return;
  // Change notifications are off while the rows are filled from the options, so loading does not
  // count as a user edit.
  TEventsOff Off(View());
  // Clearing the choices means only choices made since this showing are remembered across
  // rebuilds.
  FChoices.clear();
  LoadTableFields();
  FModel->SetRows(FieldMapRules::OptionsToRows(*S, *Dest));
  // A destination that has no fields stored yet gets an automatic map instead of an empty one.
  if (Dest->FieldCount() == 0) AutoMap();
}

bool TTableFieldMapController::CheckOptions() {
  TTableDestOptions* const Dest = TypedOptions();
  if (!FModel || !Dest) return true;
  // Only the update key is checked here; the per-row rules are checked by the view's Validate.
  const TFieldMapCheck Check = FieldMapRules::CheckUpdateKey(FModel->Rows(), Dest->TableOptions().UpdateKey);
  if (Check.Passed()) return true;
  TMessageService::Information(FPack ? FPack->grdFields->window() : nullptr, Q(Check.Message));
  if (FPack) FPack->grdFields->setFocus();
  return false;
}
