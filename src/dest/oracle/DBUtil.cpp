/*
 * Collects free helpers for database code. They map between provider names, type keys, display
 * names and short codes, and build registry class names from a key and role. They derive bind
 * parameter names and unique variants, classify field types, and test texts for booleans, nulls
 * and empty numbers. They also render field values and connection details as text.
 */
#include "dest/oracle/DBUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "db/Connection.h"
#include "db/DataSet.h"
#include "engine/write/FileWriter.h"
#include "text/TextUtil.h"

namespace {

//! printf's "%.Nd": the sign, then at least Digits digits.
std::string PrintfDigits(long long V, int Digits) {
  // The sign is written first so the zero padding counts digits only; -5 with Digits 2 gives
  // "-05", and 2024 with 4 gives "2024".
  return fmt::format("{}{:0{}d}", V < 0 ? "-" : "", V < 0 ? -V : V, Digits);
}

}  // namespace

using namespace TextUtil;

// Matching is by case-insensitive substring, so "Microsoft SQL Server" becomes "MsSql". Type keys
// map to themselves ("Postgres" contains "postgres"), and anything unmatched, such as "Oracle", is
// returned unchanged.
std::string GetDBTypeByProvider(const std::string& ProviderName) {
  const std::string Lower = LowerCase(ProviderName);
  if (Lower.find("postgres") != std::string::npos) return "Postgres";
  if (Lower.find("sql server") != std::string::npos) return "MsSql";
  if (Lower.find("mysql") != std::string::npos) return "Mysql";
  if (Lower.find("sqlite") != std::string::npos) return "Sqlite";
  if (Lower.find("dbf") != std::string::npos) return "DBF";
  return ProviderName;
}

std::string GetDBTypeDisplayName(const std::string& DBType) {
  if (DBType == "MsSql") return "SQL Server";
  if (DBType == "Mysql") return "MySQL";
  if (DBType == "Postgres") return "PostgreSQL";
  if (DBType == "Sqlite") return "SQLite";
  return DBType;
}

std::string GetDBTypeByShortCode(const std::string& ShortCode) {
  if (ShortCode == "My") return "Mysql";
  if (ShortCode == "Ora") return "Oracle";
  if (ShortCode == "PG") return "Postgres";
  if (ShortCode == "Sql") return "MsSql";
  if (ShortCode == "Mdb") return "Access";
  return ShortCode;
}

std::string GetDBClassName(const std::string& DBTypeOrProvider, const std::string& RoleSuffix) {
  const std::string Key = GetDBTypeByProvider(DBTypeOrProvider);
  // For example, "Oracle" with "DBHelper" gives "UOracleDBHelper.TOracleDBHelper".
  return "U" + Key + RoleSuffix + ".T" + Key + RoleSuffix;
}

std::string MakeParamName(const std::string& ColumnName) {
  static const std::string REPLACED = ".-:\"\\?|`~!@#$%^&*()[]<>'";
  std::string Name;
  Name.reserve(ColumnName.size() + 5);
  for (char C : ColumnName) {
    // Line breaks are dropped, while spaces and the listed punctuation become '_'; "a b.c" gives
    // "a_b_c".
    if (C == '\n' || C == '\r') continue;
    if (C == ' ' || REPLACED.find(C) != std::string::npos)
      Name += '_';
    else
      Name += C;
  }
  const size_t Slash = Name.find('/');
  // Everything from the first '/' onwards is discarded.
  if (Slash != std::string::npos) Name.resize(Slash);
  Name = "p_" + Name;
  // Bind names are limited to 30 bytes: 28 plus the "_0" suffix.
  constexpr size_t PARAM_BODY_LENGTH = 28;
  // The length is counted in bytes. A 40-byte ASCII body is cut to 28, and "_0" then makes 30.
  if (Name.size() > PARAM_BODY_LENGTH) {
    size_t Cut = PARAM_BODY_LENGTH;
    // Never cut inside a UTF-8 sequence: back off to the start of the character.
    while (Cut > 0 && (static_cast<unsigned char>(Name[Cut]) & 0xC0) == 0x80) --Cut;
    Name.resize(Cut);
  }
  return Name + "_0";
}

std::string MakeUniqueName(const std::string& Name, int MaxLength, int Digits) {
  // With MaxLength 30 and Digits 4, Keep is 26. A name of 26 bytes or less gets "_001" appended.
  // For a 30-byte name whose tail from byte 26 is "_001", the tail parses as 1, giving the first
  // 26 bytes plus "_002".
  const size_t Keep = static_cast<size_t>(MaxLength - Digits);
  int Number = 1;
  if (Name.size() > Keep) {
    const std::string Rest = Name.substr(Keep);
    int64_t N = 0;
    if (Rest.size() > 1 && Rest[0] == '_' && TryStrToInt64(Rest.substr(1), N)) Number = static_cast<int>(N) + 1;
  }
  // The counter is zero-padded to Digits - 1 digits; a counter too large for that width is written
  // in full, which makes the result longer.
  return Name.substr(0, Keep) + fmt::format("_{:0{}d}", Number, std::max(Digits - 1, 0));
}

bool IsBinaryLobType(TFieldType T) {
  return T == TFieldType::ftVarBytes || T == TFieldType::ftBlob || T == TFieldType::ftGraphic ||
         T == TFieldType::ftOraBlob;
}

bool IsTextLobType(TFieldType T) {
  return T == TFieldType::ftMemo || T == TFieldType::ftFmtMemo || T == TFieldType::ftOraClob ||
         T == TFieldType::ftWideMemo;
}

// A type counts as a LOB when it is in either the binary list or the text list.
bool IsLobType(TFieldType T) { return IsBinaryLobType(T) || IsTextLobType(T); }

bool IsDateTimeType(TFieldType T) {
  return T == TFieldType::ftDate || T == TFieldType::ftTime || T == TFieldType::ftDateTime ||
         T == TFieldType::ftTimeStamp || T == TFieldType::ftTimeStampOffset;
}

bool IsIntegerFieldType(TFieldType T) {
  return T == TFieldType::ftSmallint || T == TFieldType::ftInteger || T == TFieldType::ftWord ||
         T == TFieldType::ftAutoInc;
}

bool IsFloatFieldType(TFieldType T) {
  return T == TFieldType::ftFloat || T == TFieldType::ftCurrency || T == TFieldType::ftBCD ||
         T == TFieldType::ftLargeint;
}

bool TryReadBoolean(const std::string& Value, bool& Result) {
  const std::string L = LowerCase(Trim(Value));
  // The text is trimmed and lower-cased first, so " YES " reads as true. "-1" is also true. When
  // nothing matches, Result is left untouched.
  if (L == "true" || L == "1" || L == "-1" || L == "y" || L == "yes" || L == "t") {
    Result = true;
    return true;
  }
  if (L == "false" || L == "0" || L == "n" || L == "no" || L == "f") {
    Result = false;
    return true;
  }
  return false;
}

// Unlike TryReadBoolean, this test is case-sensitive and does not trim, so "NULL" does not match.
bool IsNullText(const std::string& Value) { return Value == "null" || Value == "(null)"; }

bool IsEmptyNumberText(const std::string& Value) {
  // Only "N/A" ignores letter case; the dash forms must match exactly.
  return Value.empty() || Value == "-" || Value == "--" || UpperCase(Value) == "N/A";
}

bool IsVarcharWithLength(const std::string& TypeText) {
  // The three substrings can appear anywhere and in any order, and the test is case-sensitive, so
  // "VARCHAR2(10)" gives false.
  return TypeText.find("varchar") != std::string::npos && TypeText.find('(') != std::string::npos &&
         TypeText.find(')') != std::string::npos;
}

std::string ExpandDatePlaceholders(const std::string& Text) {
  // The current wall-clock time in seconds is passed to the file writer's expansion.
  return TFileWriter::ExpandDatePlaceholders(Text, static_cast<long long>(std::time(nullptr)));
}

std::string FieldValueToText(const TField& Field) {
  // A null field and an empty value both produce "", so the two cannot be told apart afterwards.
  if (Field.IsNull()) return "";
  switch (Field.DataType()) {
    case TFieldType::ftDate: {
      const TSQLTimeStamp T = Field.AsSQLTimeStamp();
      return fmt::format("{}-{}-{}", PrintfDigits(T.Year, 4), PrintfDigits(T.Month, 2), PrintfDigits(T.Day, 2));
    }
    case TFieldType::ftTime: {
      const TSQLTimeStamp T = Field.AsSQLTimeStamp();
      return fmt::format("{}:{}:{}", PrintfDigits(T.Hour, 2), PrintfDigits(T.Minute, 2), PrintfDigits(T.Second, 2));
    }
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
      const TSQLTimeStamp T = Field.AsSQLTimeStamp();
      std::string S = fmt::format("{}-{}-{} {}:{}:{}", PrintfDigits(T.Year, 4), PrintfDigits(T.Month, 2),
                                  PrintfDigits(T.Day, 2), PrintfDigits(T.Hour, 2), PrintfDigits(T.Minute, 2),
                                  PrintfDigits(T.Second, 2));
      // Only ftTimeStamp gets a fraction, and it is written unpadded: Fractions 5 gives ".5".
      if (Field.DataType() == TFieldType::ftTimeStamp) S += fmt::format(".{}", T.Fractions);
      return S;
    }
    case TFieldType::ftTimeStampOffset: {
      const TSQLTimeStampOffset T = Field.AsSQLTimeStampOffset();
      // The offset hour and minute are each padded to two digits, and a negative hour keeps its
      // sign: -5 gives "-05".
      return fmt::format("{}-{}-{} {}:{}:{}.{} {}:{}", PrintfDigits(T.Year, 4), PrintfDigits(T.Month, 2),
                         PrintfDigits(T.Day, 2), PrintfDigits(T.Hour, 2), PrintfDigits(T.Minute, 2),
                         PrintfDigits(T.Second, 2), T.Fractions, PrintfDigits(T.TimeZoneHour, 2),
                         PrintfDigits(T.TimeZoneMinute, 2));
    }
    default:
      return Field.AsString();
  }
}

std::string GetConnectionDescription(const TConnection& Connection) {
  std::string Text;
  if (!Connection.Username().empty()) Text += Connection.Username() + "@";
  if (!Connection.Server().empty()) Text += Connection.Server() + ":";
  // The port is added only when positive, so a port of 0 leaves it out.
  if (Connection.Port() > 0) Text += std::to_string(Connection.Port()) + ":";
  if (!Connection.Database().empty()) Text += Connection.Database();
  // With user "u", server "h", port 1521 and no database, the text is "u@h:1521:" and becomes
  // "u@h:1521".
  if (!Text.empty() && Text.back() == ':') Text.pop_back();
  return Text;
}

void Reconnect(TConnection& Connection) {
  // The provider name must be exactly "DBF" here, unlike the case-insensitive matching in
  // GetDBTypeByProvider.
  if (Connection.ProviderName() == "DBF") return;
  Connection.Close();
  Connection.Open();
}
