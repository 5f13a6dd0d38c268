#pragma once
// Writes a changed value of a query result's cell back to the table the result was read from.
// Only a result of one table can be edited: the query reads a single table (no join, grouping,
// set operation or sub-query after FROM), its select list is "*" or plain column names, and the
// result holds a key of the table (a primary key or a unique index of one column). Other
// results stay read-only. The UPDATE names the table and columns through the dialect helper and
// carries the new value and the key value as bind variables, never as SQL text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/FieldType.h"
#include "text/StringList.h"

class TDBDictionary;

class TQueryResultEditor {
public:
  //! Dictionary of the connection the query ran on (not owned).
  explicit TQueryResultEditor(TDBDictionary* Dictionary) : FDictionary(Dictionary) {}

  //! Examines the query text and its result's fields (names and types in result order); false
  //! when the result is read-only. Catalog errors make it read-only too. The same as PrepareTable
  //! and then MapFields.
  bool Prepare(const std::string& Sql, const std::vector<std::string>& FieldNames,
               const std::vector<TFieldType>& FieldTypes);
  //! The part that reads the catalog (the table's columns and keys), to be run before the query
  //! opens; false when the query can not give an editable result.
  bool PrepareTable(const std::string& Sql);
  //! The part that needs the result's fields; runs no statement.
  bool MapFields(const std::vector<std::string>& FieldNames, const std::vector<TFieldType>& FieldTypes);
  void Clear();
  bool Editable() const { return FKeyField >= 0; }
  //! Whether field Field of the result may be changed (its column is known and not the key).
  bool FieldEditable(int Field) const;
  const std::string& Schema() const { return FSchema; }
  const std::string& Table() const { return FTable; }
  //! The result field that holds the key, -1 when the result is read-only.
  int KeyField() const { return FKeyField; }

  //! The UPDATE statement that sets field Field (binds :NEW_VALUE and :KEY_VALUE).
  std::string UpdateSql(int Field) const;
  //! Sets field Field of the row whose key field holds KeyValue (canonical text) to Value (null
  //! for std::nullopt or an empty text). Raises the server's error, or EDatabaseError when no
  //! row or more than one row has that key.
  void Update(int Field, const std::string& KeyValue, const std::optional<std::string>& Value);

  //! The table a single-table query reads (schema empty when not written) and its select-list
  //! items (one text per item, "*" for all columns); false for other queries.
  static bool ParseSingleTableQuery(const std::string& Sql, std::string& Schema, std::string& Table,
                                    std::vector<std::string>& Items);

private:
  TDBDictionary* FDictionary;
  std::string FSchema;
  std::string FTable;
  std::string FAlias;
  std::vector<std::string> FItems;   // the select list
  TStringList FCatalogColumns;       // the table's columns as the catalog spells them
  TStringList FKeys;                 // key candidates
  std::vector<std::string> FColumns;  // table column of each result field ("" when none)
  std::vector<TFieldType> FTypes;
  int FKeyField = -1;
};
