/*
 * Produces the Oracle dialect's SQL and its checks for the writer and the dictionary. QuoteName is
 * the base for the other builders: the upsert, the to_char expressions and the full table names
 * all pass their columns through it. Date conversion picks an Oracle function by field type. The
 * load lock uses DBMS_LOCK with bind parameters that the caller fills. CanUseLoader and
 * CanUseRecordCount check the environment or the query text without touching the database.
 */
#include "dest/oracle/OracleDBHelper.h"

#include <cstdlib>
#include <filesystem>

#include "db/Connection.h"

#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

// True for "..." whose inner double quotes all come in pairs: a name the server reads as one
// quoted identifier.
bool IsQuotedIdentifier(const std::string& Name) {
  // A lone double quote or a name without quotes at both ends is not quoted.
  if (Name.size() < 2 || Name.front() != '"' || Name.back() != '"') return false;
  for (size_t i = 1; i + 1 < Name.size(); ++i) {
    if (Name[i] != '"') continue;
    // A quote counts as doubled only when its partner is not the closing quote. So "A""B" is kept
    // as it stands, while "A"" fails at its third character and is quoted again.
    if (i + 2 < Name.size() && Name[i + 1] == '"') {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::string TOracleDBHelper::QuoteName(const std::string& Name) const {
  if (IsQuotedIdentifier(Name)) return Name;
  // For example A"B becomes "A""B".
  return "\"" + ReplaceAll(Name, "\"", "\"\"") + "\"";
}

std::string TOracleDBHelper::GetUpsertSql(const std::string& Schema, const std::string& Table,
                                          const std::vector<std::string>& Expressions,
                                          const std::vector<std::string>& FieldNames,
                                          const std::string& KeyField) const {
  // The key is found without regard to case and named as the field is, so that a key typed in
  // another letter case still names the mapped column in the ON clause and stays out of the SET list.
  size_t KeyIndex = FieldNames.size();
  for (size_t i = 0; i < FieldNames.size(); ++i)
    if (SameText(FieldNames[i], KeyField)) {
      KeyIndex = i;
      break;
    }
  std::string Columns, Values, Sets;
  for (size_t i = 0; i < FieldNames.size(); ++i) {
    const std::string Quoted = QuoteName(FieldNames[i]);
    // Fields beyond the end of Expressions get an empty expression.
    const std::string& Expr = i < Expressions.size() ? Expressions[i] : std::string();
    if (i > 0) {
      Columns += ",";
      Values += ",";
    }
    Columns += Quoted;
    Values += Expr;
    if (i != KeyIndex) {
      if (!Sets.empty()) Sets += ",";
      // Every field but the key goes into the SET list, since Oracle does not allow the ON column
      // to be updated.
      Sets += Quoted + "=" + Expr;
    }
  }
  const bool KeyFound = KeyIndex < FieldNames.size();
  const std::string KeyName = QuoteName(KeyFound ? FieldNames[KeyIndex] : KeyField);
  const std::string KeyExpression = KeyFound && KeyIndex < Expressions.size() ? Expressions[KeyIndex] : "";
  std::string Sql = "MERGE INTO " + GetFullTableName(Schema, Table) + " USING dual ON (" + KeyName + "=" +
                    KeyExpression + ")\r\n";
  // Only the key mapped: nothing to update, so the statement inserts missing keys only.
  if (!Sets.empty()) Sql += "WHEN MATCHED THEN UPDATE SET " + Sets + "\r\n";
  // For fields ID and NAME with key id, this gives MERGE INTO t USING dual ON ("ID"=e1) WHEN
  // MATCHED THEN UPDATE SET "NAME"=e2 WHEN NOT MATCHED THEN INSERT ("ID","NAME") VALUES (e1,e2).
  Sql += "WHEN NOT MATCHED THEN INSERT (" + Columns + ")\r\nVALUES (" + Values + ")";
  return Sql;
}

std::string TOracleDBHelper::GetCurrentDateKeyword() const { return "sysdate"; }

bool TOracleDBHelper::UseStringToDateFunction() const { return true; }

std::string TOracleDBHelper::GetStringToDateFunction(TFieldType FieldType) const {
  switch (FieldType) {
    case TFieldType::ftDate:
    // Time values go through to_date as well, since Oracle has no time-only type.
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return "to_date";
    case TFieldType::ftTimeStamp:
      return "to_timestamp";
    case TFieldType::ftTimeStampOffset:
      return "to_timestamp_tz";
    default:
      // Other field types have no conversion function.
      return "";
  }
}

std::string TOracleDBHelper::GetTestSql() const { return "select sysdate from dual"; }

std::string TOracleDBHelper::GetSessionIdentitySql() const {
  return "select sys_context('USERENV', 'DB_NAME'), sys_context('USERENV', 'DB_DOMAIN'), "
         "sys_context('USERENV', 'SERVER_HOST'), sys_context('USERENV', 'CURRENT_SCHEMA') from dual";
}

std::string TOracleDBHelper::GetLoadLockSql() const {
  // Lock mode 6 is DBMS_LOCK.X_MODE (a package constant cannot be named in SQL); the omitted
  // release_on_commit defaults to false, so the lock outlives the load's commits.
  return "select dbms_lock.request(id => :LOCK_ID, lockmode => 6, timeout => :LOCK_WAIT) from dual";
}

std::string TOracleDBHelper::GetLoadUnlockSql() const {
  return "select dbms_lock.release(id => :LOCK_ID) from dual";
}

std::string TOracleDBHelper::GetLoadLockGrantSql(const std::string& User) const {
  return "GRANT EXECUTE ON SYS.DBMS_LOCK TO " + User;
}

std::string TOracleDBHelper::AddRowLimit(const std::string& Query, int RowCount) const {
  const std::string Limit = " ROWNUM <= " + std::to_string(RowCount);
  // For example, select * from t with 5 becomes select * from t where ROWNUM <= 5.
  if (LowerCase(Query).find("where") == std::string::npos) return Query + " where" + Limit;
  return "select * from (" + Query + ") where" + Limit;
}

std::string TOracleDBHelper::GetDateToCharExpression(const std::string& ColumnName, const std::string& Format) const {
  const std::string Quoted = QuoteName(ColumnName);
  // An empty format or the word default (any case) selects the column as it is.
  if (Format.empty() || LowerCase(Format) == "default") return Quoted;
  // The result is aliased with the column's own name, so the query's field keeps that name.
  return "to_char(" + Quoted + ",'" + EscapeString(Format) + "') " + Quoted;
}

std::string TOracleDBHelper::GetNumberToCharExpression(const std::string& ColumnName,
                                                       const std::string& Format) const {
  const std::string Quoted = QuoteName(ColumnName);
  if (Format.empty()) return Quoted;
  // ltrim drops the blank that Oracle's to_char puts before a positive number for its sign.
  return "ltrim(to_char(" + Quoted + ",'" + EscapeString(Format) + "')) " + Quoted;
}

bool TOracleDBHelper::CanUseLoader(const TConnection& Connection) const {
  const char* Home = std::getenv("ORACLE_HOME");
  if (!Home || !*Home) return false;
  std::error_code Ec;
  // The error_code overload makes an unreadable path count as missing, instead of throwing.
  if (!std::filesystem::exists(std::filesystem::path(Home) / "bin" / "sqlldr", Ec)) return false;
  // The loader is allowed only when the connection's Direct option is exactly false (any case); a
  // missing option disallows it.
  return LowerCase(Connection.SpecificOptions().Values("Direct")) == "false";
}

bool TOracleDBHelper::CanUseRecordCount(const TConnection&, const std::string& Query) const {
  const std::string Lower = LowerCase(Query);
  // Only " pivot" and " unpivot" preceded by a blank are detected; any such query is refused a
  // record count.
  return Lower.find(" pivot") == std::string::npos && Lower.find(" unpivot") == std::string::npos;
}
