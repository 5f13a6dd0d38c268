#pragma once
// The SQL dialect of one database type: every piece of statement text that depends on the dialect
// (quoting, literals, parameter references, date conversion calls, upserts, row limits) is asked of
// this small stateless object. Each statement builder, dictionary, one-by-one strategy and field-type
// map owns its own instance, created by name from the database type (TDBObjectFactory).
#include <cstdint>
#include <string>
#include <vector>

#include "db/FieldType.h"
#include "text/Object.h"

class TConnection;

class TDBHelper : public TObject {
public:
  ~TDBHelper() override = default;

  //! The name as written into a statement; the base leaves it unchanged.
  virtual std::string QuoteName(const std::string& Name) const;
  //! The value's single quotes doubled, ready to go between two single quotes.
  virtual std::string EscapeString(const std::string& Value) const;
  //! True when a one-row-at-a-time load runs inside a transaction.
  virtual bool UseTransaction() const;
  //! Rows between two commits of a one-row-at-a-time load.
  virtual int GetCommitCount() const;
  //! The upsert statement of one row; Expressions and FieldNames are parallel, in field order.
  virtual std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                                   const std::vector<std::string>& Expressions,
                                   const std::vector<std::string>& FieldNames, const std::string& KeyField) const = 0;
  //! The reference to a bound parameter; ColumnDBType is there for dialects that need a cast.
  virtual std::string GetParamExpression(const std::string& ParamName, const std::string& ColumnDBType) const;
  virtual std::string GetLobParamExpression(const std::string& ParamName, const std::string& ColumnDBType) const;
  //! The keyword for "now" as a date value ("sysdate"); empty when the dialect has none.
  virtual std::string GetCurrentDateKeyword() const;
  //! True when date texts are converted in SQL (a to_date call around the parameter).
  virtual bool UseStringToDateFunction() const = 0;
  //! The conversion function for a column of FieldType; empty for non-date types.
  virtual std::string GetStringToDateFunction(TFieldType FieldType) const;
  //! A cheap statement that proves the session is alive; empty when the dialect has none.
  virtual std::string GetTestSql() const;
  //! A query of one row whose columns, as the server reports them, tell which database this
  //! session reached (name, domain, host) and its default schema, in that order, the schema last:
  //! two spellings of one server give the same row. Empty when the dialect has none.
  virtual std::string GetSessionIdentitySql() const;
  //! A query of one row and column that takes the server's exclusive user lock :LOCK_ID (0 to
  //! MAX_LOAD_LOCK_ID), held by the session across commits until GetLoadUnlockSql or the session's
  //! end, waiting at most :LOCK_WAIT seconds. Its value: 0 taken, 1 still held by another session
  //! after the wait, 4 already held by this session; another value is a failure. Empty when the
  //! dialect has no such lock.
  virtual std::string GetLoadLockSql() const;
  //! A query that releases the lock :LOCK_ID taken by GetLoadLockSql.
  virtual std::string GetLoadUnlockSql() const;
  //! The statement an administrator runs so that User may take the lock of GetLoadLockSql (what a
  //! run without it asks for); empty when the dialect has none.
  virtual std::string GetLoadLockGrantSql(const std::string& User) const;
  //! The largest lock number GetLoadLockSql takes.
  static constexpr int64_t MAX_LOAD_LOCK_ID = 1073741823;
  //! Query limited to at most RowCount rows.
  virtual std::string AddRowLimit(const std::string& Query, int RowCount) const;
  virtual std::string GetDateToCharExpression(const std::string& ColumnName, const std::string& Format) const;
  virtual std::string GetNumberToCharExpression(const std::string& ColumnName, const std::string& Format) const;
  virtual std::string GetBlobTypeName() const;
  virtual std::string GetClobTypeName() const;
  //! True when the database's bulk loader program can serve Connection.
  virtual bool CanUseLoader(const TConnection& Connection) const;
  //! True when a record count may be asked for Query (some query forms cannot be counted).
  virtual bool CanUseRecordCount(const TConnection& Connection, const std::string& Query) const;
  //! Changes a list of proposed column type names in place; the base changes nothing.
  virtual void AdjustFieldTypeList(std::vector<std::string>& TypeNames) const;

  //! QuoteName(Table), preceded by QuoteName(Schema) + "." when the trimmed schema is not empty.
  std::string GetFullTableName(const std::string& Schema, const std::string& Table) const;
  //! QuoteName of each name, joined by "," without blanks.
  std::string GetQuotedNameList(const std::vector<std::string>& Names) const;
};
