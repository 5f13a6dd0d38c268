#pragma once
// The Oracle dictionary: schemas, the current schema, column types and table descriptions come
// from direct queries on Oracle's catalog views. Names are matched as the catalog stores them
// (a name given between double quotes is dequoted); they always reach the SQL as escaped literals.
#include "dest/oracle/UniDBDictionary.h"

class TOracleDBDictionary : public TUniDBDictionary {
public:
  //! The registered, unit-qualified class name.
  static constexpr const char* QUALIFIED_NAME = "UOracleDBDictionary.TOracleDBDictionary";

  std::string ClassName() const override { return "TOracleDBDictionary"; }

  TStringList GetSchemas() override;
  std::string GetCurrentSchema() override;
  TStringList GetDBFieldTypes(const std::string& Schema, const std::string& Table) override;
  std::unique_ptr<TTableInfo> GetTableInfo(const std::string& Schema, const std::string& Table) override;
  //! Fills Info.PrimaryKeys from the table's primary-key constraint (nothing when it has none).
  void GetPrimaryKey(const std::string& Schema, const std::string& Table, TTableInfo& Info) override;

  //! Trimmed; a name that begins with a double quote loses its quotes, doubled quotes become one.
  static std::string CatalogName(const std::string& Name);
  // The catalog statements for a table, exactly as they are sent.
  std::string ColumnTypesSql(const std::string& Schema, const std::string& Table) const;
  std::string ColumnsSql(const std::string& Schema, const std::string& Table) const;
  std::string IndexesSql(const std::string& Schema, const std::string& Table) const;
  std::string PrimaryKeySql(const std::string& Schema, const std::string& Table) const;

private:
  //! Name as a quoted SQL literal body (its quotes doubled).
  std::string Literal(const std::string& Name) const;
};
