/*
 * Works on a plain vector of rows, one per source column in source order. RowsForColumns builds
 * fresh rows, AutoMap fills their fields through MatchField, KeepChoices carries earlier choices
 * over a rebuild, CheckRows and CheckUpdateKey vet the result, and RowsToOptions and OptionsToRows
 * copy it to and from the option objects. The copy pairs the n-th selected source column with the
 * n-th destination field, so the two option lists must stay in step.
 */
#include "dest/oracle/FieldMapRules.h"

#include "dest/oracle/DestOptions.h"
#include "dest/oracle/PlainIdentifier.h"
#include "source/SourceOptions.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! The table's spelling of Name (case ignored), or empty.
std::string FindField(const TStringList& TableFields, const std::string& Name) {
  const int At = TableFields.IndexOf(Name);
  return At >= 0 ? TableFields.Strings(At) : std::string();
}

//! Name with the path separators of nested XML columns made "_".
std::string Underscored(std::string Name) {
  // For example "item.no" and "ns:item" become "item_no" and "ns_item".
  for (char& C : Name)
    if (C == '.' || C == ':' || C == '\\' || C == '/') C = '_';
  return Name;
}

//! The longest name a proposal makes, and the shortest limit it cuts names to.
constexpr int LONGEST_PROPOSED_NAME = 128;
constexpr int SHORTEST_NAME_LIMIT = 30;

//! The field a proposed table gave the source column Name (the proposal's plain identifier: "number"
//! became NUMBER_, "item-no" ITEM_NO), whole or cut at a name limit the field reaches; or empty.
std::string FindProposedField(const TStringList& TableFields, const std::string& Name) {
  const std::string Whole = PlainIdentifier(Name, LONGEST_PROPOSED_NAME);
  for (int I = 0; I < TableFields.Count(); ++I) {
    const std::string& Field = TableFields.Strings(I);
    const int Length = static_cast<int>(Field.size());
    // A field shorter than the shortest limit can only match the whole identifier; a longer one is
    // also tried against the identifier cut at the field's own length, so a name the proposal cut
    // to 30 characters still matches its 30-character field.
    if (SameText(Whole, Field) || (Length >= SHORTEST_NAME_LIMIT && SameText(PlainIdentifier(Name, Length), Field)))
      return Field;
  }
  return {};
}

//! Place of origin column Index in the source's selection: -1 when the source selects columns and
//! this one is not among them; Index itself when nothing is selected.
int SelectionPlace(const TSourceOptions& Source, int Index) {
  const TStringList& Names = Source.SelectedColumnNameList();
  const TStringList& Columns = Source.Columns();
  // With no selection of either kind every column is selected and keeps its own position.
  if (Names.Empty() && Columns.Empty()) return Index;
  // A name selection wins over a position selection; the first selected name equal to the column's
  // origin name (case respected) gives the place.
  if (!Names.Empty()) {
    const std::string& Name = Source.OriginColumns().Strings(Index);
    for (int K = 0; K < Names.Count(); ++K)
      if (Names.Strings(K) == Name) return K;
    return -1;
  }
  // Positions are stored as decimal text, as RowsToOptions writes them: with Columns "0", "2",
  // column 2 has place 1 and column 1 has none.
  for (int K = 0; K < Columns.Count(); ++K)
    if (Columns.Strings(K) == std::to_string(Index)) return K;
  return -1;
}

}  // namespace

namespace FieldMapRules {

TFieldMapRows RowsForColumns(const TStringList& SourceColumns) {
  TFieldMapRows Rows;
  Rows.reserve(static_cast<size_t>(SourceColumns.Count()));
  for (const std::string& Name : SourceColumns.Items()) {
    TFieldMapRow Row;
    Row.SourceColumn = Name;
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

bool CanAutoMap(int TableFieldCount, int RowCount, int SourceColumnCount) {
  return TableFieldCount > 0 && RowCount > 0 && SourceColumnCount >= RowCount;
}

std::string MatchField(const std::string& Name, int Row, int RowCount, const TStringList& TableFields) {
  const std::string Trimmed = Trim(Name);
  std::string Field = FindField(TableFields, Trimmed);
  if (Field.empty()) Field = FindField(TableFields, Underscored(Trimmed));
  if (Field.empty()) Field = FindProposedField(TableFields, Trimmed);
  // The positional fallback: with three rows and three fields, an unmatched row 1 takes the second
  // field whatever its name.
  if (Field.empty() && TableFields.Count() == RowCount && Row >= 0 && Row < RowCount)
    Field = TableFields.Strings(Row);
  return Field;
}

void AutoMap(TFieldMapRows& Rows, const TStringList& TableFields, int SourceColumnCount,
             const TFieldFormatSuggester& Suggest) {
  const int Count = static_cast<int>(Rows.size());
  if (!CanAutoMap(TableFields.Count(), Count, SourceColumnCount)) return;
  for (int I = 0; I < Count; ++I) {
    TFieldMapRow& Row = Rows[static_cast<size_t>(I)];
    Row.FieldName = MatchField(Row.SourceColumn, I, Count, TableFields);
    Row.DataFormat.clear();
    Row.NullIf = DEFAULT_NULL_IF;
    // The Include tick is left as it was; Suggest is asked only for a row that got a field.
    if (!Row.FieldName.empty() && Suggest) Row.DataFormat = Suggest(I, Row.FieldName);
  }
}

void KeepChoices(TFieldMapRows& Rows, const TFieldMapRows& Before, bool KeepFields, const TStringList& TableFields) {
  std::vector<bool> Used(Before.size(), false);
  std::vector<bool> Kept(Rows.size(), false);
  for (size_t R = 0; R < Rows.size(); ++R) {
    TFieldMapRow& Row = Rows[R];
    // Pairs the row with the first unused earlier row of the same source name, so a name repeated
    // twice pairs first with first and second with second.
    size_t At = 0;
    while (At < Before.size() && (Used[At] || Before[At].SourceColumn != Row.SourceColumn)) ++At;
    if (At == Before.size()) continue;
    Used[At] = true;
    const TFieldMapRow& Old = Before[At];
    Row.Include = Old.Include;
    Row.NullIf = Old.NullIf;
    if (!Old.DataFormat.empty()) Row.DataFormat = Old.DataFormat;
    if (!KeepFields) continue;
    // The field chosen before stands while the table still has it.
    const std::string Field = Old.FieldName.empty() ? std::string() : FindField(TableFields, Old.FieldName);
    if (Field.empty()) continue;
    Row.FieldName = Field;
    // A kept field brings its own format back, even an empty one, over any format set above.
    Row.DataFormat = Old.DataFormat;
    Kept[R] = true;
  }
  // A row mapped afresh gives way to a field the user had put on another row.
  for (size_t R = 0; R < Rows.size(); ++R) {
    // Only rows not kept give a field up; with KeepFields false no row is kept and this pass
    // changes nothing.
    if (Kept[R] || Rows[R].FieldName.empty()) continue;
    for (size_t K = 0; K < Rows.size(); ++K)
      if (Kept[K] && SameText(Rows[K].FieldName, Rows[R].FieldName)) {
        Rows[R].FieldName.clear();
        Rows[R].DataFormat.clear();
        break;
      }
  }
}

TFieldMapCheck CheckRows(const TFieldMapRows& Rows) {
  bool AnyTicked = false;
  for (const TFieldMapRow& Row : Rows) AnyTicked = AnyTicked || Row.Include;
  // The checks run in order: any tick, then the first ticked row without a field, then duplicates.
  if (!AnyTicked) return {"please select table fields.", -1};
  for (size_t I = 0; I < Rows.size(); ++I)
    if (Rows[I].Include && Trim(Rows[I].FieldName).empty())
      return {"please config field #" + std::to_string(I + 1), static_cast<int>(I)};
  // Duplicates compare trimmed names, case ignored; Row is 0-based while the message counts from
  // 1, so rows at indexes 1 and 3 with one field give "field #4 should not same as field #2" and
  // Row 3.
  for (size_t B = 0; B < Rows.size(); ++B) {
    if (!Rows[B].Include) continue;
    for (size_t A = 0; A < B; ++A)
      if (Rows[A].Include && SameText(Trim(Rows[A].FieldName), Trim(Rows[B].FieldName)))
        return {"field #" + std::to_string(B + 1) + " should not same as field #" + std::to_string(A + 1) +
                    " please change it.",
                static_cast<int>(B)};
  }
  return {};
}

TFieldMapCheck CheckUpdateKey(const TFieldMapRows& Rows, const std::string& UpdateKey) {
  if (UpdateKey.empty()) return {};
  // The key is compared untrimmed and with case respected.
  for (const TFieldMapRow& Row : Rows)
    if (Row.Include && Row.FieldName == UpdateKey) return {};
  return {"Please check Update Key: " + UpdateKey, -1};
}

void RowsToOptions(const TFieldMapRows& Rows, TSourceOptions& Source, TDestOptions& Dest) {
  Source.ClearSelection();
  Dest.ClearFields();
  for (size_t I = 0; I < Rows.size(); ++I) {
    const TFieldMapRow& Row = Rows[I];
    if (!Row.Include) continue;
    // The row's index, not the count of ticked rows, is stored, so positions keep the gaps of
    // unticked rows while destination fields are appended densely in the same order.
    Source.Columns().Add(std::to_string(I));
    Source.SelectedColumnNameList().Add(Row.SourceColumn);
    TDestItemInfo Info;
    Info.FieldName = Row.FieldName;
    Info.DataFormat = Row.DataFormat;
    Info.NullIf = Row.NullIf;
    Info.Marked = false;
    Dest.AddField(Info);
  }
}

TFieldMapRows OptionsToRows(const TSourceOptions& Source, const TDestOptions& Dest) {
  TFieldMapRows Rows = RowsForColumns(Source.OriginColumns());
  for (int I = 0; I < static_cast<int>(Rows.size()); ++I) {
    TFieldMapRow& Row = Rows[static_cast<size_t>(I)];
    const int Place = SelectionPlace(Source, I);
    if (Place < 0) {
      Row.Include = false;
      Row.FieldName.clear();
      continue;
    }
    Row.Include = true;
    // A selected column beyond the field map stays ticked but shows no field.
    if (Dest.FieldCount() == 0 || Place >= Dest.FieldCount()) continue;
    Row.FieldName = Dest.FieldName(Place);
    Row.DataFormat = Dest.FieldFormat(Place);
    Row.NullIf = Dest.FieldNullIf(Place);
    Row.Marked = Dest.FieldMarked(Place);
  }
  return Rows;
}

}  // namespace FieldMapRules
