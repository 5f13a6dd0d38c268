/*
 * Builds and checks the names used in the destination's DDL. PlainIdentifier rewrites any text
 * into the restricted form. UniqueName puts a numeric suffix on a name until the caller's set no
 * longer holds it, and ProposeIdentifier chains the two. ValidateIdentifier reports the first rule
 * a given name breaks. CutName counts UTF-8 characters rather than bytes, and every comparison
 * with the reserved words or with Used is made in upper case.
 */
#include "dest/oracle/PlainIdentifier.h"

#include <algorithm>
#include <cctype>

#include "text/TextUtil.h"

namespace {

//! The reserved words of Oracle SQL: never proposed as a name (a quoted one would work, but every
//! tool that writes the name unquoted would fail on it).
const std::set<std::string>& ReservedWords() {
  // This function-local static is built once, on the first call. Lookups pass upper-case text, so
  // every entry must be written in upper case.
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

}  // namespace

std::string CutName(const std::string& Name, int MaxLength) {
  size_t Pos = 0;
  for (int Count = 0; Pos < Name.size() && Count < MaxLength; ++Count) {
    const unsigned char C = static_cast<unsigned char>(Name[Pos]);
    // The lead byte gives the length of a UTF-8 sequence: 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. A continuation or invalid byte counts as a one-byte character. Example:
    // "Ärger" cut to 2 keeps "Är", which is 3 bytes.
    const size_t Len = C < 0x80 ? 1 : (C >> 5) == 0x6 ? 2 : (C >> 4) == 0xE ? 3 : (C >> 3) == 0x1E ? 4 : 1;
    // The clamp keeps Pos within Name when a sequence is truncated at the end.
    Pos = std::min(Name.size(), Pos + Len);
  }
  return Name.substr(0, Pos);
}

bool IsReservedWord(const std::string& Name) { return ReservedWords().count(TextUtil::UpperCase(Name)) > 0; }

bool IsPlainIdentifierChar(char C) { return IsAsciiLetter(C) || (C >= '0' && C <= '9') || C == '_'; }

std::string PlainIdentifier(const std::string& Name, int MaxLength) {
  std::string Out;
  // Each byte of a non-ASCII character becomes its own "_", and only ASCII letters reach toupper.
  for (char C : Name)
    Out += IsPlainIdentifierChar(C) ? static_cast<char>(std::toupper(static_cast<unsigned char>(C))) : '_';
  // Runs of "_" left by replaced characters (a multi-byte letter gives several) become one.
  std::string Squeezed;
  for (char C : Out)
    if (!(C == '_' && !Squeezed.empty() && Squeezed.back() == '_')) Squeezed += C;
  Out = Squeezed;
  // Examples: "2nd" gives "X_2ND", "_id" gives "X_ID" and "" gives "X_". Runs are already
  // squeezed, so "X" alone is enough before a leading "_".
  if (Out.empty() || (Out[0] != '_' && !IsAsciiLetter(Out[0]))) Out = "X_" + Out;
  else if (Out[0] == '_') Out = "X" + Out;
  // This cut is in bytes, which equal characters here because Out holds only ASCII. The prefix
  // counts toward the limit.
  if (static_cast<int>(Out.size()) > MaxLength) Out.resize(static_cast<size_t>(MaxLength));
  // The check runs after the cut, so a name that the cut turns into a reserved word is caught too.
  // Example: "tables" with MaxLength 5 becomes "TABLE", which is reserved, so the result is
  // "TABL_".
  if (IsReservedWord(Out)) {
    if (static_cast<int>(Out.size()) >= MaxLength) Out.resize(static_cast<size_t>(MaxLength - 1));
    Out += "_";
  }
  return Out;
}

std::string ValidateIdentifier(const std::string& Name, int MaxLength) {
  // The checks run in order and only the first failure is returned.
  if (Name.empty()) return "A name is empty";
  // Length is measured in bytes. This equals characters for any name that can pass the next check.
  if (static_cast<int>(Name.size()) > MaxLength)
    return "Name " + Name + " is longer than " + std::to_string(MaxLength) + " characters";
  if (!IsAsciiLetter(Name[0]) || !std::all_of(Name.begin(), Name.end(), IsPlainIdentifierChar))
    return "Name \"" + Name + "\" must start with a letter and hold only letters A-Z, digits and \"_\"";
  if (Name != TextUtil::UpperCase(Name)) return "Name " + Name + " must be in upper case";
  if (IsReservedWord(Name)) return "Name " + Name + " is a reserved word";
  return "";
}

std::string UniqueName(const std::string& Base, int MaxLength, std::set<std::string>& Used) {
  // The floor of 4 leaves room for part of Base beside a suffix such as "_2".
  MaxLength = std::max(MaxLength, 4);
  std::string Result = Base;
  // Each round cuts Base itself, not the previous attempt, so "_3" replaces "_2" rather than
  // following it. Example: Base "ORDERS", MaxLength 6, with ORDERS already in Used, gives
  // "ORDE_2".
  for (int N = 2; Used.count(TextUtil::UpperCase(Result)); ++N) {
    const std::string Suffix = "_" + std::to_string(N);
    Result = CutName(Base, MaxLength - static_cast<int>(Suffix.size())) + Suffix;
  }
  // The name is stored in upper case, so later calls treat names that differ only in case as
  // taken.
  Used.insert(TextUtil::UpperCase(Result));
  return Result;
}

std::string ProposeIdentifier(const std::string& Name, int MaxLength, std::set<std::string>& Used) {
  // PlainIdentifier gets the same floor of 4 as UniqueName, so an unused base already fits the
  // limit.
  return UniqueName(PlainIdentifier(Name, std::max(MaxLength, 4)), MaxLength, Used);
}

// The check works byte by byte. Any byte of 0x80 or above passes as a letter, and this test comes
// before isalpha or isalnum, so UTF-8 characters are accepted without decoding. Unlike plain
// identifiers, lower case, "$" and "#" are allowed.
bool IsBareIdentifier(const std::string& Name) {
  if (Name.empty()) return false;
  const unsigned char First = static_cast<unsigned char>(Name[0]);
  if (!(First >= 0x80 || std::isalpha(First))) return false;
  for (unsigned char C : Name)
    if (!(C >= 0x80 || std::isalnum(C) || C == '_' || C == '$' || C == '#')) return false;
  return true;
}
