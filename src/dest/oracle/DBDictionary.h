#pragma once
// The data dictionary: what exists in the database — schemas, the current schema, tables and
// views, the columns of a table with their types, and a full table description for the table
// creator and the create-table dialog. One dictionary per connection, created by name from the
// connection's provider and given the connection.
#include <memory>
#include <string>

#include "dest/oracle/TableInfo.h"
#include "text/Object.h"
#include "text/StringList.h"

class TConnection;
class TDBHelper;

//! Name limits of Oracle servers: before 12.2, and from 12.2 on (bytes).
inline constexpr int ORACLE_SHORT_IDENTIFIER_LENGTH = 30;
inline constexpr int ORACLE_LONG_IDENTIFIER_LENGTH = 128;

//! The name limit of an Oracle server whose version text is ServerVersion.
int OracleMaxIdentifierLength(const std::string& ServerVersion);

class TDBDictionary : public TObject {
public:
  TDBDictionary();
  ~TDBDictionary() override;
  TDBDictionary(const TDBDictionary&) = delete;
  TDBDictionary& operator=(const TDBDictionary&) = delete;

  // Virtual operations, in slot order.
  //! Fills IndexFields and Uniques of Info from the metadata kinds "Indexes" and "IndexColumns".
  virtual void GetIndexes(const std::string& Schema, const std::string& Table, TTableInfo& Info);
  virtual void GetPrimaryKey(const std::string& Schema, const std::string& Table, TTableInfo& Info);
  virtual std::string AdjustName(const std::string& Name);
  //! user@server:port:database of the connection.
  virtual std::string GetConnectionDescription();
  virtual TStringList GetSchemas();
  //! The session's current schema; empty when it cannot be read.
  virtual std::string GetCurrentSchema();
  virtual TStringList GetTables(const std::string& Schema);
  virtual TStringList GetViews(const std::string& Schema);
  //! column = type name, in column order. Query errors raise with the server's message.
  virtual TStringList GetDBFieldTypes(const std::string& Schema, const std::string& Table);
  //! A new description of the table (owned by the caller). Query errors raise.
  virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& Schema, const std::string& Table);
  //! The column of every unique index that has exactly one column (update key candidates).
  virtual TStringList GetUniqueColumns(const std::string& Schema, const std::string& Table);
  virtual std::string GetDropTableSql(const std::string& Schema, const std::string& Table);

  //! Keeps the connection (not owned) and creates the dialect object for its provider.
  void SetConnection(TConnection* Connection);
  TConnection* Connection() const { return FConnection; }
  TDBHelper* DBHelper() const { return FDBHelper.get(); }

  std::string GetSelectAllSql(const std::string& Schema, const std::string& Table);
  std::string GetCountSql(const std::string& Schema, const std::string& Table);
  //! The column names of the table in order, read from an empty result; empty when that fails.
  TStringList GetFieldNames(const std::string& Schema, const std::string& Table);
  //! The longest name the server takes for a table, column or index: 128 on Oracle 12.2 and later,
  //! 30 before; the stand-in's own limit on the stand-in. 30 when it cannot be told (no open
  //! connection, an unknown version text).
  int MaxIdentifierLength();
  //! False for providers without schemas ("access", "sqlite", "dbf").
  bool SupportsSchema() const;
  //! Whether the record count of an open query on Sql may be used.
  bool CanUseRecordCount(const std::string& Sql) const;

  //! The schema chosen in the object tree (empty until one is chosen); dialogs that list schemas
  //! select it, or the session's current schema (GetCurrentSchema) when it is empty.
  const std::string& CurrentSchemaName() const { return FCurrentSchemaName; }
  void SetCurrentSchemaName(const std::string& Schema) { FCurrentSchemaName = Schema; }
  //! The table selected in the object tree (empty when none is).
  const std::string& SelectedTableName() const { return FSelectedTableName; }
  void SetSelectedTableName(const std::string& Table) { FSelectedTableName = Table; }
  //! CurrentSchemaName, or GetCurrentSchema when none is chosen.
  std::string SchemaToSelect();

protected:
  //! The connection; raises when none is set.
  TConnection& Conn() const;

private:
  TConnection* FConnection = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
  std::string FCurrentSchemaName;
  std::string FSelectedTableName;
};
