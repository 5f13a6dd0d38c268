#pragma once
// Proposes destination column types for the sampled field types of a source: one table per
// database type key maps a field-type name ("string", "integer", ... — the data-access enumeration
// without its "ft" prefix, in lower case) to a column type text of that database.
#include <map>
#include <string>

#include "text/Object.h"
#include "text/StringList.h"

class TFieldTypeNameMap : public TObject {
public:
  TFieldTypeNameMap();

  //! Selects the table of a database type key or provider name ("Oracle", "SQL Server", "mssql",
  //! ...). A name with no table leaves the previous selection.
  void SetDBType(const std::string& DBType);
  //! Column type for a field-type name such as "ftString" or "string"; the "unknown" row when the
  //! name has no row; empty when no table is selected. String columns take the configured default
  //! field type when one is set.
  std::string MapFieldType(const std::string& FieldTypeName) const;

  //! The table of a lower-case key ("oracle", "mssql", ...), or nullptr.
  const TStringList* TableFor(const std::string& Key) const;

private:
  std::map<std::string, TStringList> FTables;  // lower-case key -> field-type name = column type
  const TStringList* FSelected = nullptr;      // not owned: one of FTables
};
