#pragma once
// Writes and runs the CREATE TABLE and CREATE INDEX statements of a new table from its description,
// and checks and normalises the names the create-table dialog proposes. Dialect specifics (column
// types offered, name limits, DEFAULT clauses) come from the derived class of each database type.
#include <memory>
#include <string>
#include <vector>

#include "dest/oracle/TableInfo.h"
#include "text/Object.h"
#include "text/StringList.h"

class TDBHelper;
class TSqlExecutor;

class TTableCreator : public TObject {
public:
  ~TTableCreator() override;

  virtual void BeforeExecute() {}
  virtual void AfterExecute() {}
  //! The dialect object of this database type (owned by the creator).
  virtual std::unique_ptr<TDBHelper> CreateDBHelper() = 0;
  virtual std::string GetFullTableName();
  virtual std::string GetColumnType(const std::string& Type) { return Type; }
  //! DEFAULT clause of the column being written (FieldInfo()).
  virtual std::string GetDefaultClause() = 0;
  virtual std::string GetAutoIncrementClause() = 0;
  virtual std::string GetTableOptions() { return ""; }
  //! False: index names get the table name appended (unless they already end with it).
  virtual bool KeepIndexNames() { return true; }
  virtual void FillFieldTypes() = 0;
  virtual void FillLobTypes() = 0;
  //! The executor is not owned.
  virtual void SetExecutor(TSqlExecutor* Executor) { FExecutor = Executor; }
  //! The server's name limit, when it is known (creators with a fixed limit ignore it).
  virtual void SetServerNameLimit(int Length) { (void)Length; }
  virtual int MaxTableNameLength() { return 255; }
  virtual int MaxNameLength() { return 255; }
  virtual std::string AdjustName(const std::string& Name) { return Name; }
  virtual bool SupportsAutoIncrement() { return false; }
  virtual bool SupportsDefaultValue() { return true; }
  virtual bool SupportsNotNull() { return true; }
  virtual bool SupportsIndexes() { return true; }

  std::string NormalizeTableName(const std::string& Name);
  std::string NormalizeFieldName(const std::string& Name);
  //! A message naming what is wrong with the name, or empty when it is acceptable.
  std::string ValidateTableName(const std::string& Name);
  std::string ValidateFieldName(const std::string& Name);
  std::string ValidateIndexName(const std::string& Name);

  //! The description is not owned; it must outlive BuildSql and Execute.
  void SetTableInfo(TTableInfo* TableInfo) { FTableInfo = TableInfo; }
  TTableInfo* TableInfo() const { return FTableInfo; }
  //! Builds the CREATE TABLE text and the index statements from the description.
  void BuildSql();
  //! The CREATE TABLE text, CR LF, then the index statements one per line (after BuildSql).
  std::string GetAllSql() const;
  const std::string& Sql() const { return FSql; }
  const TStringList& IndexSqls() const { return FIndexSqls; }
  //! Builds the statements, then runs the CREATE TABLE and, when it succeeds, each index statement.
  //! True when the table and its indexes were created. Errors raise with the server's message; when
  //! an index fails, the new table is dropped again before the error is raised (a failed drop is
  //! named in the same error), so a failure never leaves a table behind.
  bool Execute();

  TSqlExecutor* Executor() const { return FExecutor; }
  TDBHelper* DBHelper() const { return FDBHelper.get(); }
  const std::string& DefaultType() const { return FDefaultType; }
  //! Column types offered for a column.
  const TStringList& FieldTypes() const { return FFieldTypes; }
  //! Whole-table type choices: the default type and the CLOB type, in lower case.
  const TStringList& TypeModes() const { return FTypeModes; }
  const TStringList& LobTypes() const { return FLobTypes; }
  //! Final column names of the last BuildSql.
  const TStringList& FieldNames() const { return FFieldNames; }
  //! True when Type (in any case, with or without a length) is one of the large-object types.
  bool IsLobType(const std::string& Type) const;

protected:
  TTableCreator() = default;
  //! The construction sequence; each concrete class calls it at the end of its constructor, when
  //! its own overrides are in place.
  void Initialize();
  TFieldInfo& FieldInfo() { return *FFieldInfo; }

  TStringList FFieldTypes;
  TStringList FLobTypes;
  std::string FDefaultType;

private:
  std::string CheckName(const std::string& Name, const char* What, int MaxLength);
  std::string NormalizeName(std::string Name, int MaxLength);
  void BuildCreateTable();
  void BuildIndexes();
  //! Drops the table just created and raises IndexError, with the drop's own error when it fails.
  [[noreturn]] void DropAfterFailedIndex(const std::string& IndexError);

  std::string FSql;
  TStringList FIndexSqls;
  std::vector<std::string> FRemoveCharsA;
  std::vector<std::string> FRemoveCharsB;
  std::vector<std::string> FSeparators;
  std::vector<std::string> FFullWidthBrackets;
  TTableInfo* FTableInfo = nullptr;
  std::unique_ptr<TFieldInfo> FFieldInfo = std::make_unique<TFieldInfo>();
  TSqlExecutor* FExecutor = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
  TStringList FFieldNames;
  TStringList FTypeModes;
  TStringList FPrimaryKeyNames;  // final names of the primary-key columns of the last BuildSql
};

//! The "TableCreator" class registered for DBType (TOracleTableCreator), made by name like every
//! object that depends on the database type.
std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& DBType);
