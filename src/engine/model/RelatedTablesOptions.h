#pragma once
// The related tables of a session: besides the record element's own table (the session's
// destination table), any number of child tables, each filled from a repeated element below the
// record (at any depth: invoice -> line -> tax), with a field map of its own, the key of its parent
// row carried into its rows and, optionally, the child's position within its parent.
//
// Stored in sections of their own ("RelatedTables" and "RelatedTable<n>") that a one-table session
// never has: a session without child tables reads and writes none of them, so its file keeps its
// bytes. Values are read strictly: a count, a parent number or a list that cannot be what it claims
// raises EConvertError naming the key.
#include <string>
#include <vector>

#include "engine/model/DataConvertModel.h"
#include "textfile/IniKeys.h"

//! One mapped field of a child table: a source path, relative to the table's element, into a column.
struct TRelatedField {
  //! Named as the reader names columns: "sku", "price/currency" (a child element, else an attribute,
  //! of that name); "." is the element's own text.
  std::string Source;
  std::string Column;
  //! Date format, as the one-table field map writes it ("" when none).
  std::string Format;
  //! NULLIF text ("" when none).
  std::string NullIf;

  bool operator==(const TRelatedField&) const = default;
};

//! The key of a table whose rows have children: the columns the children's parent-key columns refer
//! to. Natural (Sequence empty): mapped fields (or the parent-key and position columns) of the table.
//! Generated (Sequence set): one column filled from the sequence, drawn in blocks.
struct TRelatedKey {
  std::vector<std::string> Columns;
  std::string Sequence;

  bool Generated() const { return !Sequence.empty(); }
  bool Empty() const { return Columns.empty() && Sequence.empty(); }
  bool operator==(const TRelatedKey&) const = default;
};

//! A sequence name as a session holds it ("SEQ", "OWNER.SEQ", "\"Owner\".\"Seq\"") split into the
//! names the server reads: an unquoted part in upper case (the server folds it so), a quoted one as
//! written. Empty when Name is no such name (at most a schema and a name, each a plain identifier
//! or quoted).
std::vector<std::string> SequenceNameParts(const std::string& Name);
//! The sequence for SQL text, each part quoted ("OWNER"."SEQ"); the same sequence whether the
//! session wrote it quoted or unquoted. Name as it is when it is no name (the server tells then).
std::string QuotedSequenceName(const std::string& Name);
//! The session's text for sequence Name of Schema ("" for the user's own): a part that is a plain
//! upper-case identifier unquoted (the same name), any other quoted.
std::string SessionSequenceName(const std::string& Schema, const std::string& Name);

struct TRelatedTable {
  //! The repeated element, a "/"-separated path below the parent table's element ("line", "lines/line").
  std::string Element;
  //! 0: the record table; n: child table n, which comes before this one.
  int Parent = 0;
  std::string Schema;
  std::string Table;
  std::vector<TRelatedField> Fields;
  //! This table's columns that take the parent's key values, in the order of the parent's key columns.
  std::vector<std::string> ParentKeyColumns;
  //! The column that takes the element's ordinal within its parent (1, 2, ...); "" when none.
  std::string PositionColumn;
  //! This table's own key, when it has child tables.
  TRelatedKey Key;

  bool operator==(const TRelatedTable&) const = default;
};

class TRelatedTablesOptions : public TDataConvertModel {
public:
  static constexpr const char* SECTION = "RelatedTables";
  //! Child table n's section is this prefix + n (1-based).
  static constexpr const char* TABLE_SECTION_PREFIX = "RelatedTable";
  //! Most child tables of one session.
  static constexpr int MAX_TABLES = 64;

  std::string ClassName() const override { return "TRelatedTablesOptions"; }
  //! The keys of section RelatedTables ("Tables", "KeyColumns", "Sequence") and of each child
  //! table's section, in the order they are written; SameAs compares by them.
  static const TIniKeys<TRelatedTablesOptions>& Keys();
  static const TIniKeys<TRelatedTable>& TableKeys();
  //! Writes the sections when there are child tables; otherwise removes them (none in a one-table
  //! file, so it keeps its bytes). Section is not used: the related tables have sections of their own.
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;
  std::string GetDescription() const override;

  //! True when the session has child tables.
  bool Active() const { return !Tables.empty(); }
  //! Where a problem of the model itself lies (a parent that does not come first, a key missing on a
  //! parent, a parent-key list that does not match the parent's key, a generated key of more than one
  //! column), one message per problem; empty when none.
  std::vector<std::string> Problems() const;
  //! The key of table Index (0: the record table).
  const TRelatedKey& KeyOf(int Index) const { return Index == 0 ? RecordKey : Tables.at(Index - 1).Key; }

  //! The record table's key (its columns are columns of the session's destination table).
  TRelatedKey RecordKey;
  std::vector<TRelatedTable> Tables;
};

//! "a|b|c" into its parts, empty parts dropped after trimming; "" gives none.
std::vector<std::string> SplitRelatedList(const std::string& Text);
