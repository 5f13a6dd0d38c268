#pragma once
// Free functions about databases: type keys and class names per database type, bind parameter
// names, field-type classes, value tests, display texts of field values and connections.
#include <string>
#include <vector>

#include "db/FieldType.h"

class TConnection;
class TField;

// Database type keys ("Oracle", "MsSql", "Mysql", "Postgres", "Sqlite", "Access", "DB2", "DBF").
std::string GetDBTypeByProvider(const std::string& ProviderName);
std::string GetDBTypeDisplayName(const std::string& DBType);
std::string GetDBTypeByShortCode(const std::string& ShortCode);
//! "U" + key + Role + ".T" + key + Role, the key from GetDBTypeByProvider(DBTypeOrProvider).
std::string GetDBClassName(const std::string& DBTypeOrProvider, const std::string& RoleSuffix);

//! The bind variable name of a column: "p_" + the name with punctuation replaced, at most 30 chars.
std::string MakeParamName(const std::string& ColumnName);
//! The next candidate for a name that is taken: its first MaxLength - Digits characters, "_" and a
//! counter of Digits - 1 digits (one more than a counter already there, else 1). With 30 and 4,
//! p_A_0 becomes p_A_0_001 and p_A_0_001 becomes p_A_0_002.
std::string MakeUniqueName(const std::string& Name, int MaxLength, int Digits);

bool IsBinaryLobType(TFieldType FieldType);
bool IsTextLobType(TFieldType FieldType);
bool IsLobType(TFieldType FieldType);
bool IsDateTimeType(TFieldType FieldType);

//! Integer field types bound as integers: ftSmallint, ftInteger, ftWord, ftAutoInc.
bool IsIntegerFieldType(TFieldType FieldType);
//! Number field types whose values are not read as integers: ftFloat, ftCurrency, ftBCD, ftLargeint.
bool IsFloatFieldType(TFieldType FieldType);
//! Reads a boolean leniently ("true"/"false", "1"/"0"/"-1", "y"/"n", "yes"/"no", "t"/"f", any
//! case); false when the text is no boolean.
bool TryReadBoolean(const std::string& Value, bool& Result);

//! Exactly "null" or "(null)".
bool IsNullText(const std::string& Value);
//! Empty, "-", "--", or "N/A" in any letter case.
bool IsEmptyNumberText(const std::string& Value);
//! The type text contains "varchar", "(" and ")".
bool IsVarcharWithLength(const std::string& TypeText);

//! A field's value as shown when table rows are read back: dates "yyyy-mm-dd", times "hh:nn:ss",
//! date-times "yyyy-mm-dd hh:nn:ss", timestamps with their fraction, and with their offset.
std::string FieldValueToText(const TField& Field);

//! user@server:port:database, each part only when set, without a trailing ":".
std::string GetConnectionDescription(const TConnection& Connection);
//! Closes and reopens the connection (not for the "DBF" provider).
void Reconnect(TConnection& Connection);
//! "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" replaced by the parts of the current local time.
std::string ExpandDatePlaceholders(const std::string& Text);
