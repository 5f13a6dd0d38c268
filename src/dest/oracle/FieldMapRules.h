#pragma once
// The rules of the field map that the wizard's target page edits: one row per source column with
// its Include tick, the table field it feeds, a date or number format and a NULLIF text. Proposing
// the table field of every row (auto-mapping), the checks made before the page is left, and the copy
// between the rows and the option objects (the source's column selection and the destination's
// field map) live here, free of widgets, so that a session written by the wizard is the session a
// headless run reads.
#include <functional>
#include <string>
#include <vector>

#include "text/StringList.h"

class TDestOptions;
class TSourceOptions;

//! NULLIF text a new row starts with.
inline constexpr const char* DEFAULT_NULL_IF = "NULL";

//! One row of the field map: source column Index of the source, in source column order.
struct TFieldMapRow {
  bool Include = true;
  std::string SourceColumn;
  std::string FieldName;
  std::string DataFormat;
  std::string NullIf = DEFAULT_NULL_IF;
  bool Marked = false;
};

using TFieldMapRows = std::vector<TFieldMapRow>;

//! Outcome of a check: an empty Message passes; Row is the row to select (-1 for none).
struct TFieldMapCheck {
  std::string Message;
  int Row = -1;
  bool Passed() const { return Message.empty(); }
};

//! Gives the format cell of Row once it maps to Field (empty when the field needs none).
using TFieldFormatSuggester = std::function<std::string(int Row, const std::string& Field)>;

namespace FieldMapRules {

//! One ticked row per source column, no table field, NULLIF "NULL".
TFieldMapRows RowsForColumns(const TStringList& SourceColumns);

//! Whether auto-mapping runs: the table has fields, there are rows, and the source has at least as
//! many columns as there are rows.
bool CanAutoMap(int TableFieldCount, int RowCount, int SourceColumnCount);

//! The table field for source column Name at row Row of RowCount: the field equal to the trimmed
//! name (case ignored); else equal to it with ".", ":", "\" and "/" made "_"; else the field a
//! proposed table names it (PlainIdentifier: "number" is NUMBER_); else, when the table has exactly
//! RowCount fields, the field at position Row; else empty. Gives the table's spelling.
std::string MatchField(const std::string& Name, int Row, int RowCount, const TStringList& TableFields);

//! Clears every row's field, format and NULLIF, then maps it by MatchField with NULLIF "NULL"; a
//! mapped row's format comes from Suggest (may be empty). Nothing happens when CanAutoMap is false.
void AutoMap(TFieldMapRows& Rows, const TStringList& TableFields, int SourceColumnCount,
             const TFieldFormatSuggester& Suggest);

//! Carries the user's choices from Before (the rows ahead of a rebuild) to Rows for the source
//! columns both hold (same name; a repeated name pairs in order): the Include tick and the NULLIF
//! text always, the format when Before had one. With KeepFields (the table did not change) a table
//! field chosen before stays when TableFields still lists it; a row mapped afresh to a field kept
//! on another row gives it up.
void KeepChoices(TFieldMapRows& Rows, const TFieldMapRows& Before, bool KeepFields, const TStringList& TableFields);

//! No ticked row: "please select table fields."; a ticked row without a table field:
//! "please config field #n"; two ticked rows with the same field: "field #b should not same as
//! field #a please change it." (the later row). Rows are numbered from 1.
TFieldMapCheck CheckRows(const TFieldMapRows& Rows);

//! With a non-empty UpdateKey: some ticked row must map to a field equal to it (case respected),
//! else "Please check Update Key: " + the key.
TFieldMapCheck CheckUpdateKey(const TFieldMapRows& Rows, const std::string& UpdateKey);

//! Replaces the source's column selection by the ticked rows (position and name) and the
//! destination's field map by their fields, formats and NULLIF texts (a format stays only where
//! the destination's matcher takes the field for a date field).
void RowsToOptions(const TFieldMapRows& Rows, TSourceOptions& Source, TDestOptions& Dest);

//! Rows for the source's columns as the options hold them: a column outside the source's selection
//! is unticked with no field; a selected one shows the field-map entry written for it (the entry at
//! its place in the selection, or at its position when nothing is selected).
TFieldMapRows OptionsToRows(const TSourceOptions& Source, const TDestOptions& Dest);

}  // namespace FieldMapRules
