#pragma once
// Rewrites an Oracle-dialect statement into text the stand-in server (PostgreSQL + orafce + the
// project's compatibility objects) reads. Only what PostgreSQL cannot read is changed, and never
// inside string literals, quoted names or comments:
//   :name binds -> $n (numbered by first appearance, one number per name without regard to case);
//   bare SYSDATE / SYSTIMESTAMP -> sysdate() / systimestamp(); CURRENT_DATE -> Oracle's DATE;
//   a top-level "ROWNUM <= n" (or "< n") condition -> LIMIT;
//   seq.NEXTVAL -> nextval('"SEQ"') (seq.CURRVAL alike); an unquoted sequence name in CREATE / ALTER /
//   DROP SEQUENCE and before NEXTVAL / CURRVAL -> upper case, as Oracle stores it (a schema too);
//   "FROM DUAL CONNECT BY LEVEL <= n" -> a series of greatest(n, 1) rows, as on the server;
//   Oracle type names: NUMBER(p,s) -> numeric(p,s), NUMBER(*,s) -> numeric(38,s),
//   VARCHAR2(n CHAR|BYTE) -> varchar / varchar2(n), LONG RAW -> blob, FLOAT(p > 53) -> number,
//   WITH LOCAL TIME ZONE -> WITH TIME ZONE, INTERVAL DAY(n)/YEAR(n) -> without the precision;
//   unquoted constraint and index names in DDL -> upper case, as Oracle stores them;
//   DROP TABLE ... CASCADE CONSTRAINTS / PURGE -> CASCADE / nothing;
//   the empty literal '' -> NULL (Oracle's empty string is null).
#include <string>
#include <string_view>
#include <vector>

enum class TOracleStatementKind {
  Query,        // SELECT / WITH
  Dml,          // INSERT / UPDATE / DELETE / MERGE
  Ddl,          // CREATE / ALTER / DROP / TRUNCATE / RENAME / COMMENT / GRANT / REVOKE: Oracle commits first
  Commit,       // COMMIT [WORK]
  Rollback,     // ROLLBACK [WORK] (not ROLLBACK TO)
  Transaction,  // SAVEPOINT, ROLLBACK TO, SET TRANSACTION: left to the server as they are
  Other,
};

//! A placeholder of a multi-row INSERT's row: the text between binds and the bind numbers.
struct TRowTemplate {
  std::vector<std::string> Texts;  // Texts.size() == Binds.size() + 1
  std::vector<int> Binds;          // 0-based bind index before each Texts[i + 1]
};

//! One value of a one-row INSERT that the server's bulk input (COPY) can take as it is.
struct TCopyValue {
  int Bind = -1;          //!< the bind whose text is the column's value
  bool DateCast = false;  //!< the value is TO_DATE(bind, the client's canonical model): right for a DATE column only
  //! The value is TO_TIMESTAMP(bind, the client's canonical timestamp model): right for a TIMESTAMP
  //! column only.
  bool TimestampCast = false;
  //! -1, or a bind the value falls back to (COALESCE(<canonical date>, TO_DATE(Fallback, model)), or
  //! the same with TO_TIMESTAMP):
  //! the value is the text of Bind only in a row where Fallback is null.
  int Fallback = -1;
};

struct TOracleRewrite {
  std::string Sql;                  // PostgreSQL text with $1, $2, ...
  std::vector<std::string> Binds;   // bind name (as first written) for $1, $2, ...
  //! Names written in double quotes (without them): a result label among these keeps its case.
  std::vector<std::string> QuotedNames;
  //! The sequences whose CURRVAL the statement reads, named as the rewritten text names them.
  std::vector<std::string> CurrvalSequences;
  TOracleStatementKind Kind = TOracleStatementKind::Other;
  //! For "INSERT ... VALUES (row)" with every bind inside the row: the text before the row
  //! (ending in "VALUES "), the row as a template, and the text after it. Empty Head otherwise.
  std::string InsertHead;
  TRowTemplate InsertRow;
  std::string InsertTail;
  bool CanInsertMultiRow() const { return !InsertHead.empty(); }
  //! The INSERT of Rows rows: row r uses binds $(r * Binds.size() + i + 1).
  std::string MultiRowInsertSql(int Rows) const;
  //! The same INSERT fed from arrays: "INSERT ... SELECT <row> FROM unnest($1::T1[], ...)", where
  //! bind i becomes column i of the unnested arrays; TypeNames[i] is the SQL type of bind i.
  std::string ArrayInsertSql(const std::vector<std::string>& TypeNames) const;
  std::string InsertTarget;         // the text before VALUES
  //! For "INSERT INTO table (columns) VALUES (row)" whose every value is a TCopyValue: the table
  //! and the column list as the INSERT names them, and one TCopyValue per column. Empty CopyTable
  //! otherwise. Whether the columns' types suit the values is the server's to tell.
  std::string CopyTable;
  std::string CopyColumns;
  std::vector<TCopyValue> CopyValues;
};

TOracleRewrite RewriteOracleSql(std::string_view Sql);

//! The statement kind alone (cheap; used before deciding how to run a text).
TOracleStatementKind OracleStatementKind(std::string_view Sql);

//! A bind that a transport binding dates natively takes as a date or a timestamp value.
enum class TNativeDateKind { Date, Timestamp };
struct TNativeDateBind {
  std::string Name;  //!< as written, without the colon
  TNativeDateKind Kind = TNativeDateKind::Date;
};

//! Sql with each call of the client's canonical models — TO_DATE(:b, '<canonical date model>') and
//! TO_TIMESTAMP(:b, '<canonical timestamp model>') — replaced by its bind alone, for a transport that
//! binds those values as dates and timestamps; Binds receives those binds. A bind that stands
//! anywhere else in the statement as well is left as it is. Sql itself when there is none.
std::string NativeDateBinds(std::string_view Sql, std::vector<TNativeDateBind>& Binds);
