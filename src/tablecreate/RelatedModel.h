#pragma once
// Proposes the relational model of a related-tables session from the sampled structure of an XML
// source: the record element's table plus one table per element marked as a table of its own, each
// with columns typed as "New Table" types them (TTableCreateHelper::ProposeSampledColumns), a key
// on every table that has children, the parent-key columns and a foreign key in every child table
// and, optionally, a position column. From the model come the statements that create it (each one
// editable by the user before it runs), the session's related-tables options and the record
// table's field map.
//
// Names: every table, column, sequence and constraint name is proposed from element and attribute
// names as a plain identifier (ASCII letters, digits and "_", a letter first, upper case, at most
// TRelatedModelSettings::MaxNameLength characters, no reserved word), unique within the model, and is
// written quoted in every statement, so no element name can change what a statement does.
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "dest/oracle/PlainIdentifier.h"
#include "engine/model/RelatedTablesOptions.h"
#include "tablecreate/TableCreateHelper.h"

class TSourceOptions;
class TTableDestOptions;
class TXmlSourceOptions;

//! How the key of a table with children is made.
enum class TModelKeyKind {
  //! One column <TABLE>_ID drawn from sequence <TABLE>_SEQ (the default).
  Generated,
  //! The record table: the columns of TRelatedModelSettings::RecordKeySources; a child table: its
  //! parent-key columns and its position column.
  Natural,
};

struct TRelatedModelSettings {
  //! Destination database type ("Oracle"), as the column type proposal and date formats take it.
  std::string DBType = "Oracle";
  //! Schema of every proposed table ("": the user's own).
  std::string Schema;
  //! Longest name proposed (Oracle's classic limit; a server that takes longer names takes these).
  int MaxNameLength = 30;
  //! The key of the record table and of every child table that has children.
  TModelKeyKind RecordKey = TModelKeyKind::Generated;
  TModelKeyKind ChildKeys = TModelKeyKind::Generated;
  //! Natural record key: the reader's column names (of the record table's columns) that form it.
  //! Update and Upsert loads need a natural record key.
  std::vector<std::string> RecordKeySources;
  //! Every child table gets a column with the element's ordinal within its parent (named POS).
  bool PositionColumns = true;
  //! Names already taken in the schema (tables, sequences, constraints): proposals avoid them.
  std::vector<std::string> TakenNames;
  //! Record elements the file is sampled from for the child tables' columns (ProposeRelatedModel).
  int SampleRecords = 100;
};

//! What a column of a proposed table is for.
enum class TModelColumnRole { Mapped, GeneratedKey, ParentKey, Position };

struct TModelColumn {
  //! The column's name (a plain identifier, written quoted).
  std::string Name;
  //! Column type text ("number(10)", "varchar2(40)", "date").
  std::string Type;
  TModelColumnRole Role = TModelColumnRole::Mapped;
  //! Mapped: the source as the reader names it. The record table: a reader column ("id",
  //! "author/name"); a child table: relative to its element ("sku", "price/currency", "." = the
  //! element's own text; see TRelatedField::Source).
  std::string Source;
  //! Mapped date columns: the date format the sample shows, as the field map takes it ("" when none).
  std::string Format;
  bool NotNull = false;

  bool operator==(const TModelColumn&) const = default;
};

struct TModelTable {
  //! The marked element's path below the record element ("" for the record table).
  std::string Path;
  //! Its path below its parent table's element (TRelatedTable::Element); "" for the record table.
  std::string Element;
  //! -1 for the record table (index 0); otherwise the index of the parent table in the model.
  int Parent = -1;
  std::string Schema;
  std::string Table;
  //! The mapped columns first (in the order the source shows them), then the parent-key columns,
  //! the position column and the generated key column, as far as the table has them.
  std::vector<TModelColumn> Columns;
  //! The primary key's columns (empty when the table has no children and no natural key).
  std::vector<std::string> KeyColumns;
  //! The sequence of a generated key ("" otherwise).
  std::string Sequence;
  //! The columns that take the parent's key, in the order of the parent's KeyColumns.
  std::vector<std::string> ParentKeyColumns;
  std::string PositionColumn;
  //! Constraint names: the primary key, the foreign key to the parent.
  std::string PrimaryKeyName;
  std::string ForeignKeyName;

  bool operator==(const TModelTable&) const = default;
};

//! The whole model: index 0 is the record table, then the child tables in tree order (every table
//! after its parent).
struct TRelatedModel {
  std::vector<TModelTable> Tables;

  bool operator==(const TRelatedModel&) const = default;
};

//! Proposes the model from what was sampled: RecordName is the record element's name,
//! RecordColumns the reader's columns of the record with their field types and sample values (as
//! TSourceOptionsTableSource::GetSampledColumns gives them; the columns at or below a marked element
//! are left out of the record table), Records the sampled record elements, Marked the marked
//! elements' paths below the record ("line", "lines/line", "line/tax"; at any depth, in any order:
//! a marked element's parent table is that of its nearest marked ancestor), Sublevel the source's
//! depth of nested child elements turned into columns. Raises EConvertError for a marked path that
//! is empty, repeated, or found in no sampled record, or for a natural record key source that is no
//! column of the record table.
TRelatedModel ProposeRelatedModel(const std::string& RecordName, const TSampledColumns& RecordColumns,
                                  const std::vector<pugi::xml_node>& Records, const std::vector<std::string>& Marked,
                                  int Sublevel, const TRelatedModelSettings& Settings);

//! The same from an XML source: its record name and sampled columns (read first when the source has
//! not been read; the source's column selection is left as it was) and up to Settings.SampleRecords
//! records from the start of its file.
TRelatedModel ProposeRelatedModel(TXmlSourceOptions& Source, const std::vector<std::string>& Marked,
                                  const TRelatedModelSettings& Settings);

//! What is wrong with a model the user edited (a name that is no plain identifier, too long, a
//! reserved word, or used twice; a key or parent-key column that is no column of its table; a
//! parent-key list that does not match the parent's key), one message per problem; empty when none.
std::vector<std::string> RelatedModelProblems(const TRelatedModel& Model, int MaxNameLength = 30);

//! The statements that create the model, in creation order: per table in tree order its sequence
//! (CREATE SEQUENCE) when its key is generated, then its CREATE TABLE with the primary key and the
//! foreign key to its parent. Tables, columns and constraints are written quoted; a sequence
//! unquoted, as the session names it (a plain upper-case identifier: the same name). No statement
//! ends with ";". Raises EConvertError when the model has problems (RelatedModelProblems, names up
//! to 128 characters: the server decides whether a name longer than 30 is taken).
std::vector<std::string> RelatedModelStatements(const TRelatedModel& Model);

//! The session's related-tables options for the model (keys, child tables with their field maps,
//! parent-key and position columns).
TRelatedTablesOptions RelatedModelOptions(const TRelatedModel& Model);
//! The record table's field map the session adopts: each mapped column of the record table with the
//! reader column it is filled from (TRelatedField::Source), its column and date format.
std::vector<TRelatedField> RelatedModelRecordFields(const TRelatedModel& Model);

//! Makes a session take the model: Source reads the record table's columns (its column selection,
//! by position and by name, becomes the record fields' sources in order), Dest loads into the record
//! table with the record fields as its field map (schema, table and map; load type and script
//! settings stay), and Related becomes the model's options. Raises EConvertError when a record
//! field's source is no column of Source.
void AdoptRelatedModel(const TRelatedModel& Model, TSourceOptions& Source, TTableDestOptions& Dest,
                       TRelatedTablesOptions& Related);

//! The name helpers every proposed name is made by (ProposeIdentifier, UniqueName) and the check
//! RelatedModelProblems applies to each (ValidateIdentifier): dest/oracle/PlainIdentifier.h.
