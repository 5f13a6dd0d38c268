#include "tablecreate/OracleTableCreator.h"

#include <cstdlib>

#include "dest/oracle/OracleDBHelper.h"
#include "text/TextUtil.h"

namespace {

//! A plain decimal number (optional sign, digits, at most one point): safe to write unquoted.
bool IsPlainNumber(const std::string& S) {
  size_t I = 0;
  if (I < S.size() && (S[I] == '-' || S[I] == '+')) ++I;
  bool Digits = false, Point = false;
  for (; I < S.size(); ++I) {
    if (S[I] >= '0' && S[I] <= '9') Digits = true;
    else if (S[I] == '.' && !Point) Point = true;
    else return false;
  }
  return Digits;
}

}  // namespace

TOracleTableCreator::TOracleTableCreator() { Initialize(); }

std::unique_ptr<TDBHelper> TOracleTableCreator::CreateDBHelper() { return std::make_unique<TOracleDBHelper>(); }

void TOracleTableCreator::FillFieldTypes() {
  FFieldTypes.Clear();
  for (const char* T : {"binary_double", "binary_float", "blob", "clob", "char(255)", "date", "long", "long raw",
                        "nclob", "number", "nvarchar2(255)", "raw(2000)", "timestamp",
                        "timestamp with local time zone", "timestamp with time zone", "varchar2(255)"})
    FFieldTypes.Add(T);
  FDefaultType = "nvarchar2(255)";
}

void TOracleTableCreator::FillLobTypes() {
  FLobTypes.Clear();
  for (const char* T : {"blob", "clob", "long", "long raw", "nclob"}) FLobTypes.Add(T);
}

std::string TOracleTableCreator::AdjustName(const std::string& Name) { return TextUtil::UpperCase(Name); }

std::string TOracleTableCreator::GetDefaultClause() {
  const TFieldInfo& F = FieldInfo();
  std::string Type = TextUtil::LowerCase(TextUtil::Trim(F.FieldType));
  std::string Value = F.DefaultValue;
  if (Type == "date") return " DEFAULT sysdate ";
  if (Type.find("timestamp") != std::string::npos) return " DEFAULT CURRENT_TIMESTAMP ";
  if (Type == "number(1)") {
    std::string Lower = TextUtil::LowerCase(Value);
    if (Lower == "false") return " DEFAULT 0 ";
    if (Lower == "true") return " DEFAULT 1 ";
    // A number goes in as it is; any other text is written as a literal so it cannot end the clause.
    if (IsPlainNumber(Value)) return " DEFAULT " + Value + " ";
  }
  return " DEFAULT '" + DBHelper()->EscapeString(Value) + "' ";
}
