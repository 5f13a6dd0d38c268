#include "dest/oracle/PlainIdentifier.h"

#include <cctype>
#include <set>

#include "text/TextUtil.h"

namespace {

//! The reserved words of Oracle SQL: never proposed as a name (a quoted one would work, but every
//! tool that writes the name unquoted would fail on it).
const std::set<std::string>& ReservedWords() {
  static const std::set<std::string> Words = {
      "ACCESS", "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUDIT", "BETWEEN", "BY", "CHAR", "CHECK",
      "CLUSTER", "COLUMN", "COMMENT", "COMPRESS", "CONNECT", "CREATE", "CURRENT", "DATE", "DECIMAL", "DEFAULT",
      "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "EXCLUSIVE", "EXISTS", "FILE", "FLOAT", "FOR", "FROM", "GRANT",
      "GROUP", "HAVING", "IDENTIFIED", "IMMEDIATE", "IN", "INCREMENT", "INDEX", "INITIAL", "INSERT", "INTEGER",
      "INTERSECT", "INTO", "IS", "LEVEL", "LIKE", "LOCK", "LONG", "MAXEXTENTS", "MINUS", "MLSLABEL", "MODE",
      "MODIFY", "NOAUDIT", "NOCOMPRESS", "NOT", "NOWAIT", "NULL", "NUMBER", "OF", "OFFLINE", "ON", "ONLINE",
      "OPTION", "OR", "ORDER", "PCTFREE", "PRIOR", "PRIVILEGES", "PUBLIC", "RAW", "RENAME", "RESOURCE", "REVOKE",
      "ROW", "ROWID", "ROWNUM", "ROWS", "SELECT", "SESSION", "SET", "SHARE", "SIZE", "SMALLINT", "START",
      "SUCCESSFUL", "SYNONYM", "SYSDATE", "TABLE", "THEN", "TO", "TRIGGER", "UID", "UNION", "UNIQUE", "UPDATE",
      "USER", "VALIDATE", "VALUES", "VARCHAR", "VARCHAR2", "VIEW", "WHENEVER", "WHERE", "WITH",
      // Not reserved by Oracle, but by the SQL standard and most servers: kept out of proposals too.
      "CASE", "CAST", "CHARACTER", "CONSTRAINT", "END", "FOREIGN", "INNER", "JOIN", "KEY", "LEFT", "NATURAL",
      "OUTER", "PRIMARY", "REFERENCES", "RIGHT", "TIMESTAMP", "USING", "WHEN"};
  return Words;
}

bool IsAsciiLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsIdentChar(char C) { return IsAsciiLetter(C) || (C >= '0' && C <= '9') || C == '_'; }

}  // namespace

bool IsReservedWord(const std::string& Name) { return ReservedWords().count(TextUtil::UpperCase(Name)) > 0; }

std::string PlainIdentifier(const std::string& Name, int MaxLength) {
  std::string Out;
  for (char C : Name) Out += IsIdentChar(C) ? static_cast<char>(std::toupper(static_cast<unsigned char>(C))) : '_';
  // Runs of "_" left by replaced characters (a multi-byte letter gives several) become one.
  std::string Squeezed;
  for (char C : Out)
    if (!(C == '_' && !Squeezed.empty() && Squeezed.back() == '_')) Squeezed += C;
  Out = Squeezed;
  if (Out.empty() || (Out[0] != '_' && !IsAsciiLetter(Out[0]))) Out = "X_" + Out;
  else if (Out[0] == '_') Out = "X" + Out;
  if (static_cast<int>(Out.size()) > MaxLength) Out.resize(static_cast<size_t>(MaxLength));
  if (IsReservedWord(Out)) {
    if (static_cast<int>(Out.size()) >= MaxLength) Out.resize(static_cast<size_t>(MaxLength - 1));
    Out += "_";
  }
  return Out;
}
