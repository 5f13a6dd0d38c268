#pragma once
// The Oracle dialect. Names are always quoted (a name that already is a well-formed quoted identifier
// is kept); upserts are MERGE ... USING dual; dates are converted by to_date / to_timestamp /
// to_timestamp_tz around the parameter.
#include "dest/oracle/DBHelper.h"

class TOracleDBHelper : public TDBHelper {
public:
  //! The registered, unit-qualified class name.
  static constexpr const char* QUALIFIED_NAME = "UOracleDBHelper.TOracleDBHelper";

  std::string ClassName() const override { return "TOracleDBHelper"; }

  //! A well-formed quoted identifier ("A""B") is kept; any other name is put between double quotes
  //! with its inner double quotes doubled, so no name can end the identifier early.
  std::string QuoteName(const std::string& Name) const override;
  //! MERGE INTO <table> USING dual ON (<key>=<expr>) WHEN MATCHED THEN UPDATE SET ... WHEN NOT
  //! MATCHED THEN INSERT (...) VALUES (...). When the key is the only field the statement has no
  //! WHEN MATCHED part (an empty SET list is invalid).
  std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                           const std::vector<std::string>& Expressions,
                           const std::vector<std::string>& FieldNames, const std::string& KeyField) const override;
  std::string GetCurrentDateKeyword() const override;
  bool UseStringToDateFunction() const override;
  std::string GetStringToDateFunction(TFieldType FieldType) const override;
  std::string GetTestSql() const override;
  //! The session context's database name, domain, server host and current schema.
  std::string GetSessionIdentitySql() const override;
  //! DBMS_LOCK.REQUEST in exclusive mode, not released by commits, its arguments named (no doubt
  //! between its overloads for a numeric id); it needs EXECUTE on DBMS_LOCK, which Oracle does not
  //! grant to PUBLIC: a session without it gets an error (the caller goes on without the lock).
  std::string GetLoadLockSql() const override;
  std::string GetLoadUnlockSql() const override;
  //! GRANT EXECUTE ON SYS.DBMS_LOCK TO User.
  std::string GetLoadLockGrantSql(const std::string& User) const override;
  //! A query without "where" gets " where ROWNUM <= n" appended; one that has a "where" anywhere
  //! (its own condition, a sub-query, a name or a literal) is wrapped as
  //! select * from (<query>) where ROWNUM <= n, which is valid in every case.
  std::string AddRowLimit(const std::string& Query, int RowCount) const override;
  std::string GetDateToCharExpression(const std::string& ColumnName, const std::string& Format) const override;
  std::string GetNumberToCharExpression(const std::string& ColumnName, const std::string& Format) const override;
  bool CanUseLoader(const TConnection& Connection) const override;
  bool CanUseRecordCount(const TConnection& Connection, const std::string& Query) const override;
};
