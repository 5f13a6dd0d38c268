/*
 * Drives the destination table part of the target page. The packages bind named Qt controls.
 * TDestSchemaController fills the schema list from the destination dictionary and pushes the
 * chosen schema into TDestTableController, which reloads its tables, update key candidates and
 * load-type dependent controls. TTableDestController owns both parts, forwards session, options,
 * source and column ticks to them, and re-raises their changes. Dictionary reads run through
 * RunOffWindowThread, their errors are shown rather than thrown, and control updates made by code
 * sit inside TEventsOff so that only user edits raise OnChange.
 */
#include "gui/wizard/DestTablePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/FieldMapRules.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/session/ConvertSession.h"
#include "gui/common/LogViewDlg.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/common/WaitCursor.h"
#include "gui/main/ConnectionWork.h"
#include "gui/wizard/TableDataDlg.h"
#include "source/SourceOptions.h"
#include "tablecreate/CreateTableCommand.h"
#include "tablecreate/SourceOptionsTableSource.h"
#include "text/TextUtil.h"

namespace {

//! The load type the combo's current entry carries (Append when none is chosen).
TLoadType ChosenLoadType(const TDestTableUIPackage& Pack) {
  const QVariant Data = Pack.cbbLoadType->currentData();
  // Entries carry the TLoadType as an int; OptionsToUI finds the entry for a stored type with
  // findData on the same int.
  return Data.isValid() ? static_cast<TLoadType>(Data.toInt()) : TLoadType::Append;
}

// Null without a destination object factory; callers then skip the dictionary read, or report that
// no logon exists.
TDBDictionary* DestDictionary() {
  TDBObjectFactory* Factory = DestDBObjectFactory();
  return Factory ? Factory->GetDictionary() : nullptr;
}

//! Shows Message, focuses Control and answers false (a failed page check).
bool Refuse(QWidget* Control, const char* Message) {
  // Message is a source text marked with QT_TRANSLATE_NOOP under the same context, so it is
  // translated here at display time; the parent is the control's top-level window.
  TMessageService::Information(Control ? Control->window() : nullptr, QCoreApplication::translate("TTableDestController", Message));
  if (Control) Control->setFocus();
  return false;
}

//! Index of the item of Combo equal to Text without regard to case, or -1.
int FindText(const QComboBox* Combo, const std::string& Text) {
  // The scan is linear and the first case-insensitive match wins, so with items "Emp" and "EMP" a
  // search for "emp" gives 0.
  for (int I = 0; I < Combo->count(); ++I)
    if (TextUtil::SameText(S(Combo->itemText(I)), Text)) return I;
  return -1;
}

//! Runs Action; an error is shown instead of escaping into the event loop.
template <class F>
void ShowingErrors(QWidget* Parent, F&& Action) {
  // Only std::exception errors are caught. The caller then goes on as if the action produced
  // nothing; for example, a failed GetSchemas leaves the schema list empty.
  try {
    Action();
  } catch (const std::exception& E) {
    TMessageService::Error(Parent ? Parent->window() : nullptr, Q(E.what()));
  }
}

// The schema list: a change moves the table part to the new schema (with the wait cursor).
class TDestSchemaView : public TDataConvertView {
public:
  TDestSchemaView(TDestSchemaUIPackage& Pack, std::function<void()> OnSchema) {
    // Pack is captured by reference, so the package must outlive this view. The change is raised
    // after the schema switch even when the switch reported an error.
    RegisterEvent(Pack.cbbDestSchema, &QComboBox::currentIndexChanged, "OnChange", [this, OnSchema, &Pack] {
      ShowingErrors(Pack.cbbDestSchema, [&] {
        TWaitCursor Wait;
        OnSchema();
      });
      DoChange(Pack.cbbDestSchema);
    });
  }
};

}  // namespace

// --- packages --------------------------------------------------------------------------------------

void TDestSchemaUIPackage::Bind(QWidget* Form) {
  lblDestSchema = FindControl<QLabel>(Form, "lblDestSchema");
  cbbDestSchema = FindControl<QComboBox>(Form, "cbbDestSchema");
  // FindOptional is used here because a page may lack the table grid, so grdTableList can stay
  // null.
  grdTableList = FindOptional<QTableView>(Form, "grdTableList");
}

void TDestTableUIPackage::Bind(QWidget* Form) {
  cbbDestTable = FindControl<QComboBox>(Form, "cbbDestTable");
  btnNewTable = FindControl<QToolButton>(Form, "btnNewTable");
  btnRefreshTables = FindControl<QToolButton>(Form, "btnRefreshTables");
  cbbLoadType = FindControl<QComboBox>(Form, "cbbLoadType");
  lblUpdateKey = FindControl<QLabel>(Form, "lblUpdateKey");
  cbbUpdateKey = FindControl<QComboBox>(Form, "cbbUpdateKey");
  chkSaveToSql = FindControl<QCheckBox>(Form, "chkSaveToSql");
  edtSqlFile = FindControl<QLineEdit>(Form, "edtSqlFile");
  cbbEncoding = FindControl<QComboBox>(Form, "cbbEncoding");
  // The two show buttons may be absent and stay null; the controllers here never touch them.
  btnShowTableData = FindOptional<QWidget>(Form, "btnShowTableData");
  btnShowTableCount = FindOptional<QWidget>(Form, "btnShowTableCount");
}

// Both part packages are created here and live as long as this package, so SchemaPackage and
// TablePackage always have an object to return.
TTableDestUIPackage::TTableDestUIPackage()
    : FSchema(std::make_unique<TDestSchemaUIPackage>()), FTable(std::make_unique<TDestTableUIPackage>()) {}

void TTableDestUIPackage::Bind(QWidget* Form) {
  FSchema->Bind(Form);
  FTable->Bind(Form);
}

// --- TDestSchemaController -------------------------------------------------------------------------

std::string TDestSchemaController::CurrentSchema() const {
  // Without a schema list (a database without schemas) the options keep theirs.
  if (!FPack || FPack->cbbDestSchema->count() == 0) {
    const TDestSchemaOptions* Options = TypedOptions();
    return Options ? Options->Schema : std::string();
  }
  // While a list is shown, its current text wins over the stored schema, even before UIToOptions
  // has run.
  return S(FPack->cbbDestSchema->currentText());
}

void TDestSchemaController::InitUI() {
  // When TypedPackage gives null, InitUI stops; every later method that checks FPack then does
  // nothing.
  FPack = TypedPackage();
  if (!FPack) return;
  SetView(std::make_unique<TDestSchemaView>(*FPack, [this] { SchemaChanged(); }));
  // Events of this view stay off until InitUI returns, including during the final SchemaChanged;
  // the table part's events are not silenced here.
  TEventsOff Off(View());
  TDBDictionary* Dictionary = DestDictionary();
  TStringList Schemas;
  // Only a dictionary that reports schema support is asked. Otherwise the list stays empty, is
  // hidden below, and CurrentSchema falls back to the stored schema.
  if (Dictionary && Dictionary->SupportsSchema())
    ShowingErrors(FPack->cbbDestSchema, [&] {
      Schemas = RunOffWindowThread(Dictionary->Connection(), [&] { return Dictionary->GetSchemas(); });
    });
  FPack->cbbDestSchema->clear();
  for (const std::string& Name : Schemas.Items()) FPack->cbbDestSchema->addItem(Q(Name));
  const TDestSchemaOptions* Options = TypedOptions();
  const std::string Wanted = Options ? Options->Schema : std::string();
  // Example: stored "hr" with the list {"HR","SALES"} selects HR. With no match, the first entry
  // is taken if nothing is current. An empty list selects nothing.
  const int At = FindText(FPack->cbbDestSchema, Wanted);
  if (At >= 0)
    FPack->cbbDestSchema->setCurrentIndex(At);
  else if (FPack->cbbDestSchema->currentIndex() < 0 && FPack->cbbDestSchema->count() > 0)
    FPack->cbbDestSchema->setCurrentIndex(0);
  const bool HasSchemas = FPack->cbbDestSchema->count() > 0;
  FPack->lblDestSchema->setVisible(HasSchemas);
  FPack->cbbDestSchema->setVisible(HasSchemas);
  // Hands the resulting schema to the table part, which loads its tables; this is why the table
  // part must be initialized before this one.
  SchemaChanged();
}

void TDestSchemaController::SchemaChanged() {
  if (FTable) FTable->SetSchema(CurrentSchema());
}

void TDestSchemaController::UIToOptions() {
  if (TDestSchemaOptions* O = TypedOptions()) O->Schema = CurrentSchema();
}

void TDestSchemaController::OptionsToUI() {
  TDestSchemaOptions* O = TypedOptions();
  if (!FPack || !O) return;
  // Showing stored options is no change of the user's: the table part is silent too.
  TEventsOff Off(View());
  // TEventsOff is given null when no table part is set.
  TEventsOff TableOff(FTable ? FTable->View() : nullptr);
  const int At = FindText(FPack->cbbDestSchema, O->Schema);
  // A stored schema missing from the list keeps the current selection, and SchemaChanged still
  // passes on whatever is current.
  if (At >= 0) FPack->cbbDestSchema->setCurrentIndex(At);
  SchemaChanged();
}

// --- TDestTableController --------------------------------------------------------------------------

// The table part's events and its page check.
class TDestTableController::TView : public TDataConvertView {
public:
  // C and P are held by reference, so the controller and the package must outlive this view.
  TView(TDestTableController& C, TDestTableUIPackage& P) : FPack(P) {
    RegisterEvent(P.cbbDestTable, &QComboBox::currentIndexChanged, "OnChange", [this, &C] {
      // A selection counts as the user's unless SelectTable made it while FPreselecting was set.
      // The key list is rebuilt for the new table before the change is raised.
      C.FTableByUser = !C.FPreselecting;
      C.FillUpdateKeys();
      DoChange(FPack.cbbDestTable);
    });
    RegisterEvent(P.cbbLoadType, &QComboBox::currentIndexChanged, "OnChange", [this, &C] {
      C.ShowUpdateKey();
      // Adds a preselected primary key for Update or Upsert, or withdraws it for the other types,
      // before the change is raised.
      C.FollowLoadType();
      DoChange(FPack.cbbLoadType);
    });
    RegisterEvent(P.cbbUpdateKey, &QComboBox::currentTextChanged, "OnChange", [this] { DoChange(FPack.cbbUpdateKey); });
    RegisterEvent(P.chkSaveToSql, &QCheckBox::toggled, "OnClick", [this] { DoChange(FPack.chkSaveToSql); });
    RegisterEvent(P.edtSqlFile, &QLineEdit::textChanged, "OnChange", [this] { DoChange(FPack.edtSqlFile); });
    RegisterEvent(P.cbbEncoding, &QComboBox::currentIndexChanged, "OnChange", [this] { DoChange(FPack.cbbEncoding); });
    // The buttons raise no change themselves; ReloadTables fires the table combo's OnChange when
    // the chosen table differs afterwards.
    RegisterEvent(P.btnNewTable, &QToolButton::clicked, "OnClick", [&C] { C.NewTable(); });
    RegisterEvent(P.btnRefreshTables, &QToolButton::clicked, "OnClick", [&C] { C.RefreshTables(); });
  }

  // Checks run in control order and stop at the first failure, focusing that control. The update
  // key is checked only for keyed load types, and the SQL file only when its switch is on.
  bool Validate() override {
    // A current index alone is not enough: an entry whose text is blank also fails.
    if (FPack.cbbDestTable->currentIndex() < 0 || FPack.cbbDestTable->currentText().trimmed().isEmpty())
      return Refuse(FPack.cbbDestTable, QT_TRANSLATE_NOOP("TTableDestController", "select table name"));
    if (FPack.cbbLoadType->currentIndex() < 0) return Refuse(FPack.cbbLoadType, QT_TRANSLATE_NOOP("TTableDestController", "select load type"));
    if (IsKeyedLoad(ChosenLoadType(FPack)) && FPack.cbbUpdateKey->currentText().trimmed().isEmpty())
      return Refuse(FPack.cbbUpdateKey, QT_TRANSLATE_NOOP("TTableDestController", "select update key"));
    if (FPack.chkSaveToSql->isChecked() && FPack.edtSqlFile->text().trimmed().isEmpty())
      return Refuse(FPack.edtSqlFile, QT_TRANSLATE_NOOP("TTableDestController", "enter SQL file name"));
    return true;
  }

private:
  TDestTableUIPackage& FPack;
};

// Defined out of line so that the unique_ptr of the forward-declared TDestTableCreator is
// destroyed where its type is complete.
TDestTableController::TDestTableController() = default;
TDestTableController::~TDestTableController() = default;

void TDestTableController::InitUI() {
  FPack = TypedPackage();
  if (!FPack) return;
  // The dictionary is read once here; a logon made afterwards reaches this part only through a new
  // InitUI.
  FDictionary = DestDictionary();
  SetView(std::make_unique<TView>(*this, *FPack));
  // Sets the key controls' visibility for whatever load type is already selected.
  ShowUpdateKey();
}

void TDestTableController::SetSource(TSourceOptions* Source) {
  // The same source keeps its existing table source. A new source rebuilds it, re-applies
  // FIncluded, and reaches an existing creator, so "New Table" proposes the current source.
  if (Source == FSource && FTableSource) return;
  FSource = Source;
  FTableSource = std::make_unique<TSourceOptionsTableSource>(Source);
  FTableSource->SetIncludedColumns(FIncluded);
  if (FCreator) FCreator->SetSource(FTableSource.get());
}

std::string TDestTableController::ChosenTable() const {
  // Empty both before InitUI and while no entry is current.
  if (!FPack || FPack->cbbDestTable->currentIndex() < 0) return "";
  return S(FPack->cbbDestTable->currentText());
}

void TDestTableController::SetSchema(const std::string& Schema) {
  // The first call always loads, even with an empty schema, because FTablesLoaded starts false;
  // later calls reload only for a different schema.
  if (FTablesLoaded && Schema == FSchema) return;
  FSchema = Schema;
  // The options follow at once: the field map reads the table of this schema before the next save.
  if (TDestTableOptions* O = TypedOptions()) O->Schema = Schema;
  // The chosen table's name is carried over, so a table of that name in the new schema stays
  // chosen.
  ReloadTables(ChosenTable());
}

void TDestTableController::ReloadTables(const std::string& Table) {
  if (!FPack) return;
  TStringList Tables;
  if (TDBDictionary* const Dictionary = FDictionary)
    ShowingErrors(FPack->cbbDestTable, [&] {
      const std::string Schema = FSchema;
      // Without a dictionary, or when the read throws, Tables stays empty and the combo ends up
      // cleared.
      Tables = RunOffWindowThread(Dictionary->Connection(), [&] { return Dictionary->GetTables(Schema); });
    });
  // Set even after a failed read, so SetSchema with the same schema does not retry; RefreshTables
  // still does.
  FTablesLoaded = true;
  const std::string Before = ChosenTable();
  {
    TEventsOff Off(View());
    FPack->cbbDestTable->clear();
    for (const std::string& Name : Tables.Items()) FPack->cbbDestTable->addItem(Q(Name));
    // FindText gives -1 when Table is not listed, which leaves no table chosen.
    FPack->cbbDestTable->setCurrentIndex(FindText(FPack->cbbDestTable, Table));
    FillUpdateKeys();
  }
  // A list that lost or changed the chosen table is a change of the destination.
  if (ChosenTable() != Before && View()) View()->Fire(TDataConvertView::EventKey(FPack->cbbDestTable, "OnChange"));
}

void TDestTableController::SelectTable(const std::string& Table) {
  // Callers check FPack first. A name not in the list leaves the choice alone.
  const int At = FindText(FPack->cbbDestTable, Table);
  if (At < 0) return;
  // FPreselecting is set only around setCurrentIndex, so the combo handler records this choice as
  // not the user's. Selecting the already current index emits no signal.
  FPreselecting = true;
  FPack->cbbDestTable->setCurrentIndex(At);
  FPreselecting = false;
}

void TDestTableController::SelectRecordTable() {
  if (!FPack || !FSource) return;
  // A table named after the record element (as "New Table" names it) comes first, then one named
  // after the element that holds the records.
  std::string Named;
  // Example: record name "Row", source name "Rows" and the list {"ROW","ROWS"} give Named "ROW",
  // spelled as listed. Empty names are skipped.
  for (const std::string& Tag : {FSource->RecordName(), FSource->SourceName()})
    if (const int At = Tag.empty() ? -1 : FindText(FPack->cbbDestTable, Tag); At >= 0) {
      Named = S(FPack->cbbDestTable->itemText(At));
      break;
    }
  const std::string Chosen = ChosenTable();
  // A program-made choice, or no choice at all, is replaced by the record-named table when one
  // exists; otherwise it is left as it is.
  if (Chosen.empty() || !FTableByUser) {
    if (!Named.empty()) SelectTable(Named);
    return;
  }
  // The table the user chose stays while the records still have columns for it; otherwise the
  // page says what it changed, and why.
  if (TextUtil::SameText(Chosen, Named) || TakesSourceColumns(Chosen)) return;
  QWidget* Window = FPack->cbbDestTable->window();
  const QString Records = Q(FSource->RecordName());
  // Without a record-named table the user's table is kept, and only a message is shown.
  if (Named.empty()) {
    TMessageService::Information(
        Window, QCoreApplication::translate("TTableDestController", "The table %1 has none of the columns of the records %2: "
                                                                    "choose the table they go to.")
                    .arg(Q(Chosen), Records));
    return;
  }
  // SelectTable marks the replacement as not the user's, so a later source change may replace it
  // again.
  SelectTable(Named);
  TMessageService::Information(
      Window, QCoreApplication::translate("TTableDestController", "The table %1 has none of the columns of the records %2: "
                                                                  "%3, named like the records, is chosen instead.")
                  .arg(Q(Chosen), Records, Q(Named)));
}

bool TDestTableController::TakesSourceColumns(const std::string& Table) {
  const TStringList& Columns = FSource->OriginColumns();
  // A missing dictionary, or a source without columns, keeps the table; FSource must be set, which
  // SelectRecordTable checks.
  if (!FDictionary || Columns.Count() == 0) return true;
  TStringList Fields;
  ShowingErrors(FPack->cbbDestTable, [&] {
    TDBDictionary* const Dictionary = FDictionary;
    const std::string Schema = FSchema;
    Fields = RunOffWindowThread(Dictionary->Connection(), [&] { return Dictionary->GetFieldNames(Schema, Table); });
  });
  // A table whose columns cannot be read is not taken away on a guess.
  if (Fields.Count() == 0) return true;
  for (int I = 0; I < Columns.Count(); ++I)
    if (!FieldMapRules::MatchField(Columns.Strings(I), I, Columns.Count(), Fields).empty()) return true;
  return false;
}

void TDestTableController::SetIncludedColumns(TIncludedColumns Included) {
  // Kept so that a table source rebuilt later by SetSource receives the same ticks.
  FIncluded = std::move(Included);
  if (FTableSource) FTableSource->SetIncludedColumns(FIncluded);
}

void TDestTableController::FillUpdateKeys() {
  if (!FPack) return;
  // The key list is rebuilt silently; none of its own changes are raised.
  TEventsOff Off(View());
  FPack->cbbUpdateKey->clear();
  FPack->cbbUpdateKey->setEditText("");
  const std::string Table = ChosenTable();
  // Without a table or a dictionary the candidate list stays empty.
  if (Table.empty() || !FDictionary) return;
  ShowingErrors(FPack->cbbUpdateKey, [&] {
    // Unique columns first, each spelled as the table lists its columns, then the other columns.
    TDBDictionary* const Dictionary = FDictionary;
    const std::string Schema = FSchema;
    TStringList Columns;
    TStringList Unique;
    // Both reads share one off-thread call on the dictionary's connection.
    RunOffWindowThread(Dictionary->Connection(), [&] {
      Columns = Dictionary->GetFieldNames(Schema, Table);
      Unique = Dictionary->GetUniqueColumns(Schema, Table);
    });
    TStringList Keys;
    // Example: columns {ID, NAME, CODE} with unique {CODE} give {CODE, ID, NAME}. A unique name
    // missing from Columns is kept as the dictionary spells it.
    for (const std::string& Name : Unique.Items()) {
      const int At = Columns.IndexOf(Name);
      Keys.Add(At >= 0 ? Columns.Strings(At) : Name);
    }
    for (const std::string& Name : Columns.Items())
      if (Keys.IndexOf(Name) < 0) Keys.Add(Name);
    for (const std::string& Name : Keys.Items()) FPack->cbbUpdateKey->addItem(Q(Name));
  });
  // After a rebuild no key is current until the user, or PreselectPrimaryKey, picks one.
  FPack->cbbUpdateKey->setCurrentIndex(-1);
  FPack->cbbUpdateKey->setEditText("");
  FPreselectedKey.clear();
  if (KeyedLoadType()) PreselectPrimaryKey();
}

bool TDestTableController::KeyedLoadType() const {
  // False before InitUI or while no load type is chosen, even though ChosenLoadType would then
  // give Append.
  return FPack && FPack->cbbLoadType->currentIndex() >= 0 && IsKeyedLoad(ChosenLoadType(*FPack));
}

void TDestTableController::ShowUpdateKey() {
  if (!FPack) return;
  const bool Keyed = KeyedLoadType();
  FPack->lblUpdateKey->setVisible(Keyed);
  FPack->cbbUpdateKey->setVisible(Keyed);
}

void TDestTableController::FollowLoadType() {
  if (!FPack) return;
  TEventsOff Off(View());
  // Only an unchanged preselected key is withdrawn; a different key typed or picked by the user
  // stays.
  const std::string Key = TextUtil::Trim(S(FPack->cbbUpdateKey->currentText()));
  if (KeyedLoadType()) {
    // A key already present, including the user's, is kept when switching to a keyed type.
    if (Key.empty()) PreselectPrimaryKey();
  } else if (!FPreselectedKey.empty() && Key == FPreselectedKey) {
    FPack->cbbUpdateKey->setCurrentIndex(-1);
    FPack->cbbUpdateKey->setEditText("");
    FPreselectedKey.clear();
  }
}

void TDestTableController::PreselectPrimaryKey() {
  // Cleared first, so an early return or a failed lookup records no preselection.
  FPreselectedKey.clear();
  const std::string Table = ChosenTable();
  if (!FPack || Table.empty() || !FDictionary) return;
  TTableInfo Info;
  ShowingErrors(FPack->cbbUpdateKey, [&] { FDictionary->GetPrimaryKey(FSchema, Table, Info); });
  // A key of several columns is no single update key.
  if (Info.PrimaryKeys.Count() != 1) return;
  // Matched case-insensitively; a primary key column missing from the candidates is not chosen.
  const int At = FindText(FPack->cbbUpdateKey, Info.PrimaryKeys.Names(0));
  if (At < 0) return;
  FPack->cbbUpdateKey->setCurrentIndex(At);
  // Stored as the combo spells it, because FollowLoadType compares the trimmed combo text against
  // this.
  FPreselectedKey = S(FPack->cbbUpdateKey->currentText());
}

void TDestTableController::RefreshTables() {
  // Unlike SetSchema, this always reloads, and it keeps the chosen table if the table still
  // exists.
  TWaitCursor Wait;
  ReloadTables(ChosenTable());
}

void TDestTableController::NewTable() {
  ShowingErrors(FPack ? FPack->btnNewTable : nullptr, [&] {
    // The creator is made on first use and kept. SetSource keeps its source current afterwards.
    if (!FCreator) {
      TDBObjectFactory* Factory = DestDBObjectFactory();
      if (!Factory) throw Exception("Not logged on to the destination database");
      FCreator = std::make_unique<TDestTableCreator>(Factory);
      FCreator->SetSource(FTableSource.get());
    }
    // A cancelled dialog changes nothing.
    if (!FCreator->Execute(FSchema)) return;
    const std::string Created = FCreator->GetCreatedTableName();
    TWaitCursor Wait;
    // The created table is selected. When it differs from the previous choice, the fired OnChange
    // marks it as the user's.
    ReloadTables(Created);
  });
}

void TDestTableController::UIToOptions() {
  TDestTableOptions* O = TypedOptions();
  if (!FPack || !O) return;
  // SetSchema already keeps this schema in the options; Table is empty when no table is chosen.
  O->Schema = FSchema;
  O->Table = ChosenTable();
  // No choice is saved as Replace.
  O->LoadType = FPack->cbbLoadType->currentIndex() >= 0 ? ChosenLoadType(*FPack) : TLoadType::Replace;
  O->UpdateKey = TextUtil::Trim(S(FPack->cbbUpdateKey->currentText()));
  O->SaveToSql = FPack->chkSaveToSql->isChecked();
  O->SaveToSqlFile = TextUtil::Trim(S(FPack->edtSqlFile->text()));
  // The encoding is stored as the text shown, without trimming.
  O->SqlToSqlEncoding = S(FPack->cbbEncoding->currentText());
}

void TDestTableController::OptionsToUI() {
  TDestTableOptions* O = TypedOptions();
  if (!FPack || !O) return;
  TEventsOff Off(View());
  // An empty stored schema keeps the current one; SetSchema reloads only for a new schema or a
  // first load.
  if (!O->Schema.empty()) SetSchema(O->Schema);
  // A stored table that is not listed leaves no table chosen, and events are off, so FTableByUser
  // is set directly next.
  FPack->cbbDestTable->setCurrentIndex(FindText(FPack->cbbDestTable, O->Table));
  // A stored table is the user's.
  FTableByUser = !ChosenTable().empty();
  // findData gives -1 for a type with no entry, which leaves none chosen; UIToOptions would then
  // save Replace.
  FPack->cbbLoadType->setCurrentIndex(FPack->cbbLoadType->findData(static_cast<int>(O->LoadType)));
  FillUpdateKeys();
  // Stored options are shown as stored: a stored key is the user's, whatever the load type.
  FPack->cbbUpdateKey->setEditText(Q(O->UpdateKey));
  // Cleared so that FollowLoadType never withdraws a stored key, even one equal to the primary
  // key.
  FPreselectedKey.clear();
  FPack->chkSaveToSql->setChecked(O->SaveToSql);
  FPack->edtSqlFile->setText(Q(O->SaveToSqlFile));
  const int Encoding = FindText(FPack->cbbEncoding, O->SqlToSqlEncoding);
  // A stored encoding that is not listed falls back to the first entry.
  FPack->cbbEncoding->setCurrentIndex(Encoding >= 0 ? Encoding : 0);
  // Visibility is set last, so it matches the load type just restored.
  ShowUpdateKey();
}

// --- TTableDestController --------------------------------------------------------------------------

TTableDestController::TTableDestController()
    : FSchema(std::make_unique<TDestSchemaController>()), FTable(std::make_unique<TDestTableController>()) {
  // Both parts become sub-controllers; the schema part is then given the table part it feeds.
  AddSubController(FSchema.get());
  AddSubController(FTable.get());
  FSchema->SetTablePart(FTable.get());
  // A change in either part is raised as this controller's own change.
  FSchema->SetOnChange([this](TDataConvertController*) { DoChange(nullptr); });
  FTable->SetOnChange([this](TDataConvertController*) { DoChange(nullptr); });
}

TTableDestController::~TTableDestController() = default;

void TTableDestController::SetOptions(TDataConvertModel* Options) {
  TDestController::SetOptions(Options);
  TTableDestOptions* DestOptions = TypedOptions();
  // Each part gets its own section of the table destination options, or null when TypedOptions
  // gives none.
  FSchema->SetOptions(DestOptions ? &DestOptions->SchemaOptions() : nullptr);
  FTable->SetOptions(DestOptions ? &DestOptions->TableOptions() : nullptr);
}

void TTableDestController::SetConvertSession(TConvertSession* Session) {
  TDestController::SetConvertSession(Session);
  FSchema->SetConvertSession(Session);
  FTable->SetConvertSession(Session);
  // The table part needs the session's current source, so it is handed over once the session is
  // known; it is not owned.
  FTable->SetSource(Source());
}

void TTableDestController::InitUIForSubControllers() {
  TTableDestUIPackage* Pack = TypedPackage();
  // Throws rather than leaving the parts without controls.
  if (!Pack) throw Exception("TTableDestController needs a TTableDestUIPackage");
  // The table part first: the schema part hands it the schema when it fills its list.
  FTable->Init(&Pack->TablePackage());
  FSchema->Init(&Pack->SchemaPackage());
}

TSourceOptions* TTableDestController::Source() const { return CurrentSourceOptions(FSession); }

void TTableDestController::SourceChanged() {
  // A new source can make the chosen table unfit; SelectRecordTable checks it again and may switch
  // tables.
  FTable->SetSource(Source());
  SelectRecordTable();
}

void TTableDestController::SelectRecordTable() { FTable->SelectRecordTable(); }

void TTableDestController::SetIncludedColumns(std::function<std::vector<bool>()> Included) {
  FTable->SetIncludedColumns(std::move(Included));
}

void TTableDestController::View() {
  TTableDestOptions* DestOptions = TypedOptions();
  if (!DestOptions) return;
  const TDestTableOptions& T = DestOptions->TableOptions();
  TDestTableUIPackage* Pack = FTable->TablePackage();
  QWidget* Parent = Pack ? Pack->cbbDestTable->window() : nullptr;
  ShowingErrors(Parent, [&] {
    // The switch with a file name shows the file instead of querying the database; an empty name
    // falls through to the table's rows.
    if (T.SaveToSql && !T.SaveToSqlFile.empty()) {
      QFile File(Q(T.SaveToSqlFile));
      if (!File.open(QIODevice::ReadOnly)) throw Exception("Can not open file: " + T.SaveToSqlFile);
      // The file is read whole and decoded as UTF-8.
      TLogViewDlg(QCoreApplication::translate("TTableDestController", "File"), QString::fromUtf8(File.readAll()), Parent).exec();
      return;
    }
    TDBDictionary* Dictionary = DestDictionary();
    if (!Dictionary) throw Exception("Not logged on to the destination database");
    // The rows come from the stored schema and table, not from the page's current choice, so
    // UIToOptions must have run for edits to show.
    TTableDataDlg Dialog(Dictionary, Dictionary->GetSelectAllSql(T.Schema, T.Table), Parent);
    Dialog.exec();
  });
}

TSourceOptions* CurrentSourceOptions(TConvertSession* Session) {
  // Null without a session, or when the current source options are not TSourceOptions.
  return Session ? dynamic_cast<TSourceOptions*>(Session->SourceSetOptions().SourceOptions()) : nullptr;
}
