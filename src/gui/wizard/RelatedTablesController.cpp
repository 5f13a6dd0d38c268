/*
 * Keeps the target page's related-table tabs in step with the session's related-tables options and
 * writes every edit back into them. Rebuild drops all tabs and makes one per child table through
 * NewTab, which fills each tab from the options, the dictionary and the source, then stores what
 * the tab shows through TabToOptions. Tab signals lead to TabSchemaChosen, TabTableChosen and
 * TabEdited; RecordKeyEdited and ShowParentKeys pass a changed key down to the tables below.
 * Dictionary and source reads are cached in maps that OptionsToUI and SourceChanged clear, and
 * CheckOptions refuses the page while a tab is incomplete or the model reports problems.
 */
#include "gui/wizard/RelatedTablesController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/model/RelatedTablesMarks.h"
#include "engine/model/RelatedTablesOptions.h"
#include "engine/session/ConvertSession.h"
#include "dest/oracle/GeneratedKeyLookup.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/common/WaitCursor.h"
#include "gui/main/ConnectionWork.h"
#include "gui/wizard/DestTablePage.h"
#include "gui/wizard/FieldMapGrid.h"
#include "gui/wizard/RelatedTableTab.h"
#include "source/XmlRelatedSources.h"
#include "source/XmlSourceOptions.h"
#include "text/TextUtil.h"

namespace {

// Null when there is no destination object factory; each caller then skips its read and answers an
// empty result.
TDBDictionary* Dictionary() {
  TDBObjectFactory* Factory = DestDBObjectFactory();
  return Factory ? Factory->GetDictionary() : nullptr;
}

// Conversions between the project's TStringList and QStringList, item by item and in order.
QStringList ToQt(const TStringList& List) {
  QStringList Out;
  for (const std::string& S : List.Items()) Out << Q(S);
  return Out;
}

TStringList ToList(const QStringList& List) {
  TStringList Out;
  for (const QString& S : List) Out.Add(::S(S));
  return Out;
}

// Comma-joins Parts: {"ID", "LINE"} gives "ID, LINE", and an empty vector gives "".
std::string Joined(const std::vector<std::string>& Parts) {
  std::string Out;
  for (const std::string& P : Parts) Out += (Out.empty() ? "" : ", ") + P;
  return Out;
}

//! Runs Work; an error is shown instead of leaving the signal that started it.
template <class F>
void Guard(const char* Place, F&& Work) {
  // Only std::exception is caught; Place is passed to ShowException as the name of the failing
  // step.
  try {
    Work();
  } catch (const std::exception& E) {
    ShowException(nullptr, E, Place);
  }
}

// All texts share the translation context "TRelatedTablesController".
QString Tr(const char* Text) { return QCoreApplication::translate("TRelatedTablesController", Text); }

}  // namespace

// --- package -------------------------------------------------------------------------------------------

void TRelatedTablesUIPackage::Bind(QWidget* F) {
  // Every lookup is optional: a widget missing from the form stays null, and each user tests it
  // first.
  Form = F;
  tabTables = FindOptional<QTabWidget>(F, "tabTables");
  grpRecordKey = FindOptional<TRelatedKeyBox>(F, "grpRecordKey");
  lblRelatedProblems = FindOptional<QLabel>(F, "lblRelatedProblems");
  btnProposeTables = FindOptional<QPushButton>(F, "btnProposeTables");
}

// --- controller ----------------------------------------------------------------------------------------

void TRelatedTablesController::InitUI() {
  // Everything starts hidden; Rebuild shows the key box and the propose button once the options
  // are active.
  TRelatedTablesUIPackage* const FPack = TypedPackage();
  if (!FPack) return;
  if (FPack->grpRecordKey) {
    FPack->grpRecordKey->hide();
    // The key box is the connection's context, so the connection goes when the box does.
    QObject::connect(FPack->grpRecordKey, &TRelatedKeyBox::Edited, FPack->grpRecordKey, [this] { RecordKeyEdited(); });
  }
  if (FPack->btnProposeTables) {
    FPack->btnProposeTables->hide();
    // FPropose may be empty, so the click tests it before calling.
    QObject::connect(FPack->btnProposeTables, &QPushButton::clicked, FPack->btnProposeTables, [this] {
      if (FPropose) FPropose();
    });
  }
  if (FPack->lblRelatedProblems) FPack->lblRelatedProblems->hide();
}

void TRelatedTablesController::SetProposeAction(std::function<void()> Action) {
  // Rebuild sets the button's visibility to Active && FPropose, so an empty Action hides it.
  FPropose = std::move(Action);
  Rebuild();
}

TRelatedTableTab* TRelatedTablesController::Tab(int Index) const {
  // Looks up by the table's index in the options, not by the tab's position in the tab widget.
  for (TRelatedTableTab* T : FTabs)
    if (T->Index() == Index) return T;
  return nullptr;
}

void TRelatedTablesController::SetRecordTable(const std::string& Schema, const std::string& Table,
                                              const QStringList& Columns) {
  // Stored first: TakeRecordTableKey reads FRecordSchema and FRecordTable through GeneratedKey.
  FRecordSchema = Schema;
  FRecordTable = Table;
  FRecordColumns = Columns;
  // Columns go in before any key, so the key box can tick the key's columns.
  if (TypedPackage() && TypedPackage()->grpRecordKey) TypedPackage()->grpRecordKey->SetColumns(Columns);
  // Only when a generated key was just taken do the record table's children and the problems
  // refresh.
  if (TakeRecordTableKey()) {
    if (TypedPackage() && TypedPackage()->grpRecordKey) TypedPackage()->grpRecordKey->SetKey(Related()->RecordKey);
    ShowParentKeys(0);
    ShowProblems();
  }
  ShowCaptions();
}

bool TRelatedTablesController::TakeRecordTableKey() {
  // Takes a key only when the options are active, the record table (index 0) has children and its
  // key is still empty.
  if (!Related() || !Related()->Active() || !HasChildren(0) || !Related()->RecordKey.Empty()) return false;
  Related()->RecordKey = GeneratedKey(FRecordSchema, FRecordTable);
  // GeneratedKey answers an empty key for an empty table name or when none is found, which makes
  // this false.
  return !Related()->RecordKey.Empty();
}

void TRelatedTablesController::SourceChanged() {
  // Only the source lists are dropped; table, column and key caches stay valid for a new source.
  FSourceLists.clear();
  Rebuild();
}

void TRelatedTablesController::OptionsToUI() {
  // A new set of options reads tables, columns and generated keys afresh; the schema list stays
  // cached.
  FSourceLists.clear();
  FTableLists.clear();
  FColumnLists.clear();
  FGeneratedKeys.clear();
  Rebuild();
}

void TRelatedTablesController::UIToOptions() {
  if (!Related()) return;
  // Each tab is written first; the record key is taken from its box only while the options are
  // active.
  for (TRelatedTableTab* T : FTabs) TabToOptions(T);
  if (TypedPackage() && TypedPackage()->grpRecordKey && Related()->Active()) Related()->RecordKey = TypedPackage()->grpRecordKey->Key();
}

bool TRelatedTablesController::HasChildren(int Index) const {
  // Index 0 is the record table; a child's Parent holds its parent's index.
  if (!Related()) return false;
  for (const TRelatedTable& T : Related()->Tables)
    if (T.Parent == Index) return true;
  return false;
}

std::string TRelatedTablesController::TableName(int Index) const {
  // Index 0 is the record table, whose name comes from SetRecordTable; an index past the list
  // gives "".
  if (Index == 0) return FRecordTable;
  if (!Related() || Index > static_cast<int>(Related()->Tables.size())) return "";
  return Related()->Tables[static_cast<size_t>(Index - 1)].Table;
}

void TRelatedTablesController::Rebuild() {
  // Nothing is built without the tab widget or the options.
  if (!TypedPackage() || !TypedPackage()->tabTables || !Related()) return;
  QTabWidget* Tabs = TypedPackage()->tabTables;
  for (TRelatedTableTab* T : FTabs) {
    Tabs->removeTab(Tabs->indexOf(T));
    // Gone from the page at once (a later lookup finds the new tabs only), freed once idle.
    T->setParent(nullptr);
    T->deleteLater();
  }
  FTabs.clear();
  // Stays hidden when inactive; TakeRecordTableKey runs first so a taken key is shown by the box.
  const bool Active = Related()->Active();
  TakeRecordTableKey();
  if (TypedPackage()->grpRecordKey) {
    TypedPackage()->grpRecordKey->setVisible(Active);
    TypedPackage()->grpRecordKey->SetColumns(FRecordColumns);
    TypedPackage()->grpRecordKey->SetKey(Related()->RecordKey);
  }
  // FPropose converts to bool: an empty action keeps the button hidden.
  if (TypedPackage()->btnProposeTables) TypedPackage()->btnProposeTables->setVisible(Active && FPropose);
  // Child tabs follow the record table's tab; their captions are set by ShowCaptions.
  for (int I = 1; I <= static_cast<int>(Related()->Tables.size()); ++I) {
    TRelatedTableTab* T = NewTab(I);
    FTabs.push_back(T);
    Tabs->addTab(T, QString());
  }
  ShowCaptions();
  ShowProblems();
}

TRelatedTableTab* TRelatedTablesController::NewTab(int Index) {
  // A reference: defaults chosen here (schema, table by name) are written into the options.
  TRelatedTable& Table = Related()->Tables[static_cast<size_t>(Index - 1)];
  auto* T = new TRelatedTableTab(Index);
  // No schema named: the record table's, else the one the destination's list starts at.
  if (Table.Schema.empty()) Table.Schema = FRecordSchema.empty() ? DefaultSchema() : FRecordSchema;
  T->SetSchemas(Schemas(), Q(Table.Schema));
  // Without a schema of its own the table is looked for where the list starts (the record table's
  // schema when the database has schemas).
  Table.Schema = S(T->Schema());
  const QStringList List = Tables(Table.Schema);
  // The element's last step names the table: "line/tax" looks for a table "tax", ignoring case;
  // with several matches the last one wins.
  if (Table.Table.empty()) {
    // A table named after the element is taken, as the record table is preselected.
    const std::vector<std::string> Steps = TextUtil::Split(Table.Element, "/");
    const QString Name = Steps.empty() ? QString() : Q(Steps.back());
    for (const QString& Candidate : List)
      if (Candidate.compare(Name, Qt::CaseInsensitive) == 0) Table.Table = S(Candidate);
  }
  T->SetTables(List, Q(Table.Table));
  // With no table chosen there are no columns and no dictionary read.
  const QStringList Cols = Table.Table.empty() ? QStringList() : Columns(Table.Schema, Table.Table);
  T->SetColumns(Cols);
  T->SetRows(RowsFor(Sources(Index), Table, Cols));
  // One list per column of the parent's key, prefilled by ChosenParentKey.
  T->SetParentKey(Related()->KeyOf(Table.Parent).Columns, ChosenParentKey(Table, Cols));
  T->SetPositionColumn(Table.PositionColumn);
  // Only a table with children falls back to its generated key; others keep the key they hold.
  T->KeyBox()->SetKey(HasChildren(Index) ? KeyOrGenerated(Table.Key, Table.Schema, Table.Table) : Table.Key);
  T->KeyBox()->setVisible(HasChildren(Index));
  // The tab is each connection's context, so the connections go with the tab on deleteLater.
  QObject::connect(T, &TRelatedTableTab::SchemaChosen, T, [this, T] { TabSchemaChosen(T); });
  QObject::connect(T, &TRelatedTableTab::TableChosen, T, [this, T] { TabTableChosen(T); });
  QObject::connect(T, &TRelatedTableTab::Edited, T, [this, T] { TabEdited(T); });
  // What the tab shows is what the options hold from here on (a map made by name included).
  TabToOptions(T);
  return T;
}

void TRelatedTablesController::TabToOptions(TRelatedTableTab* Tab) {
  // A tab whose index no longer fits the options writes nothing.
  if (!Related() || Tab->Index() > static_cast<int>(Related()->Tables.size())) return;
  TRelatedTable& T = Related()->Tables[static_cast<size_t>(Tab->Index() - 1)];
  T.Schema = S(Tab->Schema());
  T.Table = S(Tab->Table());
  T.Fields.clear();
  // Only rows ticked and given a field become fields; the rest are dropped.
  for (const TFieldMapRow& Row : Tab->Rows())
    if (Row.Include && !Row.FieldName.empty())
      T.Fields.push_back({Row.SourceColumn, Row.FieldName, Row.DataFormat, Row.NullIf});
  T.ParentKeyColumns = Tab->ParentKeyColumns();
  T.PositionColumn = Tab->PositionColumn();
  // A table without children of its own keeps no key.
  T.Key = HasChildren(Tab->Index()) ? Tab->KeyBox()->Key() : TRelatedKey{};
}

void TRelatedTablesController::TabSchemaChosen(TRelatedTableTab* Tab) {
  Guard("TRelatedTablesController.TabSchemaChosen", [&] {
    // A new schema brings its tables with none chosen; the table step then re-reads columns and
    // the map.
    Tab->SetTables(Tables(S(Tab->Schema())), QString());
    TabTableChosen(Tab);
  });
}

void TRelatedTablesController::TabTableChosen(TRelatedTableTab* Tab) {
  Guard("TRelatedTablesController.TabTableChosen", [&] {
    TRelatedTable& T = Related()->Tables[static_cast<size_t>(Tab->Index() - 1)];
    T.Schema = S(Tab->Schema());
    T.Table = S(Tab->Table());
    // Another table maps afresh.
    T.Fields.clear();
    const QStringList Cols = T.Table.empty() ? QStringList() : Columns(T.Schema, T.Table);
    Tab->SetColumns(Cols);
    Tab->SetRows(RowsFor(Sources(Tab->Index()), T, Cols));
    if (HasChildren(Tab->Index())) Tab->KeyBox()->SetKey(KeyOrGenerated(Tab->KeyBox()->Key(), T.Schema, T.Table));
    TabToOptions(Tab);
    // First the lists of this table and its siblings under the parent, then those of this table's
    // own children.
    ShowParentKeys(T.Parent);
    ShowParentKeys(Tab->Index());
    ShowCaptions();
    ShowProblems();
  });
}

void TRelatedTablesController::TabEdited(TRelatedTableTab* Tab) {
  // The key is compared before and after the write; the children's lists refresh only when it
  // changed.
  const TRelatedKey Before = Related()->KeyOf(Tab->Index());
  TabToOptions(Tab);
  if (!(Related()->KeyOf(Tab->Index()) == Before)) ShowParentKeys(Tab->Index());
  ShowProblems();
}

void TRelatedTablesController::RecordKeyEdited() {
  if (!Related() || !TypedPackage() || !TypedPackage()->grpRecordKey) return;
  Related()->RecordKey = TypedPackage()->grpRecordKey->Key();
  ShowParentKeys(0);
  ShowProblems();
}

std::vector<std::string> TRelatedTablesController::ChosenParentKey(const TRelatedTable& Table, const QStringList& Cols) const {
  // Example: parent key {ID, LINE_NO} with {ID} chosen looks for LINE_NO among Cols; the first key
  // column without a match ends the fill.
  const std::vector<std::string>& Key = Related()->KeyOf(Table.Parent).Columns;
  // A column named as the parent's key column is taken where none was chosen.
  std::vector<std::string> Chosen = Table.ParentKeyColumns;
  for (size_t I = Chosen.size(); I < Key.size(); ++I) {
    std::string Same;
    for (const QString& C : Cols)
      if (C.compare(Q(Key[I]), Qt::CaseInsensitive) == 0) Same = S(C);
    if (Same.empty()) break;
    Chosen.push_back(Same);
  }
  return Chosen;
}

bool TRelatedTablesController::TabsCurrent() {
  // Only the count of tabs is compared with the count of tables.
  if (!Related() || FTabs.size() == Related()->Tables.size()) return true;
  // The marks changed before this controller heard of it (another record element dropped them,
  // and the target page took a table for it first): the tabs follow the options again.
  Rebuild();
  return false;
}

void TRelatedTablesController::ShowParentKeys(int Parent) {
  // On a rebuild each new tab has already had its parent-key lists filled by NewTab.
  if (!TabsCurrent()) return;
  for (TRelatedTableTab* T : FTabs) {
    TRelatedTable& Table = Related()->Tables[static_cast<size_t>(T->Index() - 1)];
    // Only tables directly below Parent follow its key.
    if (Table.Parent != Parent) continue;
    T->SetParentKey(Related()->KeyOf(Parent).Columns, ChosenParentKey(Table, T->Columns()));
    TabToOptions(T);
  }
}

void TRelatedTablesController::ShowCaptions() {
  if (!TypedPackage() || !TypedPackage()->tabTables || !Related() || !TabsCurrent()) return;
  QTabWidget* Tabs = TypedPackage()->tabTables;
  // Tab 0 is the record table's tab, named "Record table" until a table is known.
  Tabs->setTabText(0, FRecordTable.empty() ? Tr("Record table") : Q(FRecordTable));
  const std::vector<std::string> Paths = RelatedTablesMarks::PathsFromRecord(*Related());
  for (TRelatedTableTab* T : FTabs) {
    const TRelatedTable& Table = Related()->Tables[static_cast<size_t>(T->Index() - 1)];
    // Paths are indexed in the order of the options' tables, as Index - 1 is.
    const QString Element = Q(Paths[static_cast<size_t>(T->Index() - 1)]);
    T->SetCaption(Element, Q(TableName(Table.Parent)));
    // The tab shows the table name once chosen, else the element path.
    Tabs->setTabText(Tabs->indexOf(T), Table.Table.empty() ? Element : Q(Table.Table));
    T->KeyBox()->setVisible(HasChildren(T->Index()));
  }
}

QString TRelatedTablesController::ProblemsText() const {
  // An inactive session has no problems to show.
  if (!Related() || !Related()->Active()) return QString();
  QStringList Lines;
  for (const std::string& P : Related()->Problems()) Lines << Q(P);
  return Lines.join("\n");
}

void TRelatedTablesController::ShowProblems() {
  if (!TypedPackage() || !TypedPackage()->lblRelatedProblems) return;
  const QString Text = ProblemsText();
  TypedPackage()->lblRelatedProblems->setText(Text);
  TypedPackage()->lblRelatedProblems->setVisible(!Text.isEmpty());
}

bool TRelatedTablesController::CheckOptions() {
  // An inactive session or a page without tabs passes at once.
  if (!Related() || !Related()->Active() || !TypedPackage() || !TypedPackage()->tabTables) return true;
  // Makes FTabs match the options before they are read back and checked.
  TabsCurrent();
  UIToOptions();
  QWidget* Window = TypedPackage()->Form ? TypedPackage()->Form->window() : nullptr;
  for (TRelatedTableTab* T : FTabs) {
    const TRelatedTable& Table = Related()->Tables[static_cast<size_t>(T->Index() - 1)];
    // Brings the failing tab forward, shows Message and, for a row index of 0 or more, selects
    // that grid row; always false.
    auto Refuse = [&](const QString& Message, int Row) {
      TypedPackage()->tabTables->setCurrentWidget(T);
      TMessageService::Information(Window, Message);
      if (Row >= 0) T->Grid()->selectRow(Row);
      return false;
    };
    const QString Name = Tr("Related table %1 (%2)").arg(T->Index()).arg(Q(Table.Element));
    // Checking stops at the first tab with no table or a failing map.
    if (Table.Table.empty()) return Refuse(Tr("%1: %2").arg(Name, Tr("select table name")), -1);
    const TFieldMapCheck Check = FieldMapRules::CheckRows(T->Rows());
    if (!Check.Passed()) return Refuse(Tr("%1: %2").arg(Name, Q(Check.Message)), Check.Row);
  }
  // The model's problems are checked only after every tab has passed.
  const QString Problems = ProblemsText();
  if (!Problems.isEmpty()) {
    TMessageService::Information(Window, Problems);
    return false;
  }
  return true;
}

// --- dictionary and source reads ----------------------------------------------------------------------

std::string TRelatedTablesController::DefaultSchema() {
  TDBDictionary* D = Dictionary();
  if (!D) return "";
  try {
    return RunOffWindowThread(D->Connection(), [&] { return D->SchemaToSelect(); });
  } catch (const std::exception& E) {
    ShowException(TypedPackage() ? TypedPackage()->Form : nullptr, E, "TRelatedTablesController.DefaultSchema");
    return "";
  }
}

QStringList TRelatedTablesController::Schemas() {
  // Read at most once: the flag is set before the read, so a failed read is not retried.
  if (FSchemasRead) return FSchemas;
  FSchemasRead = true;
  TDBDictionary* D = Dictionary();
  if (!D) return FSchemas;
  try {
    TStringList List;
    RunOffWindowThread(D->Connection(), [&] {
      // A database without schemas leaves the list empty.
      if (D->SupportsSchema()) List = D->GetSchemas();
    });
    FSchemas = ToQt(List);
  } catch (const std::exception& E) {
    ShowException(TypedPackage() ? TypedPackage()->Form : nullptr, E, "TRelatedTablesController.Schemas");
  }
  return FSchemas;
}

QStringList TRelatedTablesController::Tables(const std::string& Schema) {
  // Cached per schema; a failed read is shown and not cached, so it is tried again.
  auto Found = FTableLists.find(Schema);
  if (Found != FTableLists.end()) return Found->second;
  TDBDictionary* D = Dictionary();
  QStringList Out;
  if (D) {
    try {
      Out = ToQt(RunOffWindowThread(D->Connection(), [&] { return D->GetTables(Schema); }));
    } catch (const std::exception& E) {
      ShowException(TypedPackage() ? TypedPackage()->Form : nullptr, E, "TRelatedTablesController.Tables");
      return Out;
    }
  }
  FTableLists[Schema] = Out;
  return Out;
}

QStringList TRelatedTablesController::Columns(const std::string& Schema, const std::string& Table) {
  // Cached under "Schema.Table"; failures are not cached.
  const std::string Key = Schema + "." + Table;
  auto Found = FColumnLists.find(Key);
  if (Found != FColumnLists.end()) return Found->second;
  TDBDictionary* D = Dictionary();
  QStringList Out;
  if (D) {
    try {
      Out = ToQt(RunOffWindowThread(D->Connection(), [&] { return D->GetFieldNames(Schema, Table); }));
    } catch (const std::exception& E) {
      ShowException(TypedPackage() ? TypedPackage()->Form : nullptr, E, "TRelatedTablesController.Columns");
      return Out;
    }
  }
  FColumnLists[Key] = Out;
  return Out;
}

TRelatedKey TRelatedTablesController::GeneratedKey(const std::string& Schema, const std::string& Table) {
  // An empty table name answers an empty key without a read or a cache entry.
  if (Table.empty()) return {};
  const std::string Name = Schema + "." + Table;
  auto Found = FGeneratedKeys.find(Name);
  if (Found != FGeneratedKeys.end()) return Found->second;
  TDBDictionary* D = Dictionary();
  TRelatedKey Key;
  if (D) {
    try {
      // A table without a found key caches an empty key, so it is not looked for again.
      Key = RunOffWindowThread(D->Connection(), [&] { return FindGeneratedKey(*D, Schema, Table); }).value_or(TRelatedKey{});
    } catch (const std::exception& E) {
      ShowException(TypedPackage() ? TypedPackage()->Form : nullptr, E, "TRelatedTablesController.GeneratedKey");
      return Key;
    }
  }
  FGeneratedKeys[Name] = Key;
  return Key;
}

TRelatedKey TRelatedTablesController::KeyOrGenerated(const TRelatedKey& Key, const std::string& Schema, const std::string& Table) {
  return Key.Empty() ? GeneratedKey(Schema, Table) : Key;
}

std::vector<std::string> TRelatedTablesController::Sources(int Index) {
  // Cached per element path from the record element.
  const std::string Path = RelatedTablesMarks::PathFromRecord(*Related(), Index);
  auto Found = FSourceLists.find(Path);
  if (Found != FSourceLists.end()) return Found->second;
  // "." is the answer when the source is not XML or its read fails.
  std::vector<std::string> Out{"."};
  if (auto* Xml = dynamic_cast<TXmlSourceOptions*>(CurrentSourceOptions(FSession))) {
    try {
      TWaitCursor Wait;
      Out = XmlRelatedSources::ElementSources(Xml->GetFileName(), Xml->DataItem(), Path, Xml->Sublevel());
    } catch (const std::exception& E) {
      ShowException(TypedPackage() ? TypedPackage()->Form : nullptr, E, "TRelatedTablesController.Sources");
    }
  }
  // What lies at or below an element with a table of its own is that table's, not this one's.
  for (const std::string& Other : RelatedTablesMarks::PathsFromRecord(*Related())) {
    // Example: Path "line" and Other "line/tax" give Below "tax", so "tax" and "tax/..." go;
    // "lines" does not match because of the "/".
    if (Other.size() <= Path.size() + 1 || Other.compare(0, Path.size() + 1, Path + "/") != 0) continue;
    const std::string Below = Other.substr(Path.size() + 1);
    std::erase_if(Out, [&](const std::string& S) { return S == Below || S.rfind(Below + "/", 0) == 0; });
  }
  FSourceLists[Path] = Out;
  return Out;
}

TFieldMapRows TRelatedTablesController::RowsFor(const std::vector<std::string>& Sources, const TRelatedTable& T,
                                                const QStringList& Cols) const {
  TStringList Names;
  for (const std::string& S : Sources) Names.Add(S);
  // One row per source, in the sources' order.
  TFieldMapRows Rows = FieldMapRules::RowsForColumns(Names);
  // A table without fields yet is mapped by name; rows whose source finds no column stay unticked.
  if (T.Fields.empty()) {
    // By name only (never by position: the table has parent-key and position columns besides);
    // only what found a column is loaded, the user ticks the rest.
    const TStringList Fields = ToList(Cols);
    for (size_t R = 0; R < Rows.size(); ++R) {
      Rows[R].FieldName = FieldMapRules::MatchField(Rows[R].SourceColumn, static_cast<int>(R), -1, Fields);
      Rows[R].Include = !Rows[R].FieldName.empty();
    }
    return Rows;
  }
  // With stored fields, all rows start unticked and only the stored fields are loaded.
  for (TFieldMapRow& Row : Rows) {
    Row.Include = false;
    Row.FieldName.clear();
  }
  for (const TRelatedField& F : T.Fields) {
    // The first still-unticked row with the field's source is used, so two fields of one source
    // fill two rows; a source no longer read gets a row appended.
    auto At = std::find_if(Rows.begin(), Rows.end(), [&](const TFieldMapRow& R) { return R.SourceColumn == F.Source && !R.Include; });
    if (At == Rows.end()) {
      Rows.emplace_back();
      At = Rows.end() - 1;
      At->SourceColumn = F.Source;
    }
    At->Include = true;
    At->FieldName = F.Column;
    At->DataFormat = F.Format;
    At->NullIf = F.NullIf;
  }
  return Rows;
}

// --- summary -----------------------------------------------------------------------------------------------

std::string RelatedTablesSummary(TConvertSession& Session) {
  TRelatedTablesOptions& R = Session.RelatedTablesOptions();
  // A session without related tables has no summary lines.
  if (!R.Active()) return "";
  auto KeyText = [](const TRelatedKey& K) {
    if (K.Empty()) return Tr("none");
    // A generated key is shown by its first column and sequence, a natural key by its columns
    // joined.
    return K.Generated() ? Tr("%1 from sequence %2").arg(Q(K.Columns.front()), Q(K.Sequence)) : Q(Joined(K.Columns));
  };
  std::string Record, RecordElement, RecordColumns;
  if (auto* Dest = dynamic_cast<TTableDestOptions*>(Session.DestSetOptions().CurrentDestOptions())) {
    Record = Dest->TableOptions().Table;
    const std::string Map = Dest->FieldMapText();
    // Each "|" entry gives the text before its first "*": "A*x|B" lists "A, B"; an empty column is
    // skipped.
    for (const std::string& Entry : TextUtil::Split(Map, "|")) {
      const std::string Column = Entry.substr(0, Entry.find('*'));
      if (!Column.empty()) RecordColumns += (RecordColumns.empty() ? "" : ", ") + Column;
    }
  }
  if (auto* Xml = dynamic_cast<TXmlSourceOptions*>(Session.SourceSetOptions().SourceOptions()))
    RecordElement = TXmlSourceOptions::RecordElementName(Xml->DataItem());
  // The count includes the record table.
  QString Text = Tr("Tables : %1").arg(R.Tables.size() + 1) + "\r\n";
  Text += Tr(" Table %1 (element %2): %3; key %4")
              .arg(Q(Record), Q(RecordElement), Q(RecordColumns), KeyText(R.RecordKey)) +
          "\r\n";
  const std::vector<std::string> Paths = RelatedTablesMarks::PathsFromRecord(R);
  for (size_t I = 0; I < R.Tables.size(); ++I) {
    const TRelatedTable& T = R.Tables[I];
    std::vector<std::string> Mapped;
    for (const TRelatedField& F : T.Fields) Mapped.push_back(F.Column);
    // Parent-key and position columns are listed after the mapped fields, each marked.
    for (const std::string& C : T.ParentKeyColumns) Mapped.push_back(S(Tr("%1 (parent key)").arg(Q(C))));
    if (!T.PositionColumn.empty()) Mapped.push_back(S(Tr("%1 (position)").arg(Q(T.PositionColumn))));
    // The element is shown as the record element followed by the table's path from it.
    Text += Tr(" Table %1 (element %2/%3): %4").arg(Q(T.Table), Q(RecordElement), Q(Paths[I]), Q(Joined(Mapped)));
    if (!T.Key.Empty()) Text += Tr("; key %1").arg(KeyText(T.Key));
    Text += "\r\n";
  }
  return S(Text);
}
