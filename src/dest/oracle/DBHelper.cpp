#include "dest/oracle/DBHelper.h"

#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

std::string TDBHelper::QuoteName(const std::string& Name) const { return Name; }

std::string TDBHelper::EscapeString(const std::string& Value) const { return ReplaceAll(Value, "'", "''"); }

bool TDBHelper::UseTransaction() const { return true; }

int TDBHelper::GetCommitCount() const { return 1000; }

std::string TDBHelper::GetParamExpression(const std::string& ParamName, const std::string&) const {
  return ":" + ParamName;
}

std::string TDBHelper::GetLobParamExpression(const std::string& ParamName, const std::string&) const {
  return ":" + ParamName;
}

std::string TDBHelper::GetCurrentDateKeyword() const { return ""; }

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
  if (UseStringToDateFunction())
    throw Exception("Class: " + ClassName() + " Should implement GetStringToDateFunction");
  return "";
}

std::string TDBHelper::GetTestSql() const { return ""; }

std::string TDBHelper::GetSessionIdentitySql() const { return ""; }

std::string TDBHelper::GetLoadLockSql() const { return ""; }

std::string TDBHelper::GetLoadUnlockSql() const { return ""; }

std::string TDBHelper::GetLoadLockGrantSql(const std::string&) const { return ""; }

std::string TDBHelper::AddRowLimit(const std::string& Query, int) const { return Query; }

std::string TDBHelper::GetDateToCharExpression(const std::string& ColumnName, const std::string&) const {
  return QuoteName(ColumnName);
}

std::string TDBHelper::GetNumberToCharExpression(const std::string& ColumnName, const std::string&) const {
  return QuoteName(ColumnName);
}

std::string TDBHelper::GetBlobTypeName() const { return "BLOB"; }

std::string TDBHelper::GetClobTypeName() const { return "CLOB"; }

bool TDBHelper::CanUseLoader(const TConnection&) const { return false; }

bool TDBHelper::CanUseRecordCount(const TConnection&, const std::string&) const { return true; }

void TDBHelper::AdjustFieldTypeList(std::vector<std::string>&) const {}

std::string TDBHelper::GetFullTableName(const std::string& Schema, const std::string& Table) const {
  const std::string S = Trim(Schema);
  const std::string T = QuoteName(Trim(Table));
  if (S.empty()) return T;
  return QuoteName(S) + "." + T;
}

std::string TDBHelper::GetQuotedNameList(const std::vector<std::string>& Names) const {
  std::string Result;
  for (size_t i = 0; i < Names.size(); ++i) {
    if (i > 0) Result += ",";
    Result += QuoteName(Names[i]);
  }
  return Result;
}
