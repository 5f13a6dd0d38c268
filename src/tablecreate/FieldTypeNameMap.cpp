#include "tablecreate/FieldTypeNameMap.h"

#include <initializer_list>
#include <utility>

#include "dest/oracle/DBUtil.h"
#include "platform/AppSettings.h"
#include "text/TextUtil.h"

namespace {

using TRows = std::initializer_list<std::pair<const char*, const char*>>;

TStringList MakeTable(TRows Rows) {
  TStringList L;
  for (const auto& [Name, Type] : Rows) L.Add(std::string(Name) + "=" + Type);
  return L;
}

}  // namespace

TFieldTypeNameMap::TFieldTypeNameMap() {
  FTables["access"] = MakeTable({{"integer", "integer"}, {"largeint", "integer"}, {"bytes", "longbinary"},
                                 {"boolean", "bit"}, {"string", "text(255)"}, {"datetime", "datetime"},
                                 {"date", "datetime"}, {"time", "datetime"}, {"float", "double"},
                                 {"blob", "longbinary"}, {"widestring", "text(255)"}, {"memo", "memo"},
                                 {"unknown", "text(255)"}, {"timestamp", "datetime"}});
  FTables["mssql"] = MakeTable({{"integer", "int"}, {"largeint", "bigint"}, {"bytes", "varbinary(max)"},
                                {"boolean", "bit"}, {"string", "varchar(255)"}, {"datetime", "datetime"},
                                {"date", "date"}, {"time", "time"}, {"float", "float"},
                                {"blob", "varbinary(max)"}, {"widestring", "nvarchar(255)"},
                                {"memo", "varchar(max)"}, {"unknown", "varchar(255)"},
                                {"timestamp", "datetime2"}, {"guid", "uniqueidentifier"}});
  FTables["oracle"] = MakeTable({{"integer", "number"}, {"largeint", "number"}, {"bytes", "blob"},
                                 {"boolean", "number(1)"}, {"string", "varchar2(255)"}, {"datetime", "date"},
                                 {"date", "date"}, {"time", "date"}, {"float", "number"}, {"blob", "blob"},
                                 {"widestring", "nvarchar2(255)"}, {"memo", "clob"},
                                 {"unknown", "varchar2(255)"}, {"timestamp", "timestamp"}});
  FTables["mysql"] = MakeTable({{"integer", "int"}, {"largeint", "bigint"}, {"bytes", "blob"},
                                {"boolean", "tinyint(1)"}, {"string", "varchar(255)"}, {"datetime", "datetime"},
                                {"date", "date"}, {"time", "time"}, {"float", "double"}, {"blob", "longblob"},
                                {"widestring", "varchar(255)"}, {"memo", "longtext"},
                                {"unknown", "varchar(255)"}, {"timestamp", "datetime(6)"}});
  FTables["db2"] = MakeTable({{"integer", "integer"}, {"largeint", "bigint"}, {"bytes", "blob"},
                              {"boolean", "smallint"}, {"string", "varchar(255)"}, {"datetime", "timestamp"},
                              {"date", "date"}, {"time", "time"}, {"float", "double"}, {"blob", "blob"},
                              {"widestring", "vargraphic(255)"}, {"memo", "clob"}, {"unknown", "varchar(255)"},
                              {"timestamp", "timestamp"}});
  FTables["postgres"] = MakeTable({{"integer", "integer"}, {"largeint", "bigint"}, {"bytes", "bytea"},
                                   {"boolean", "boolean"}, {"string", "varchar(255)"},
                                   {"datetime", "timestamp"}, {"date", "date"}, {"time", "time"},
                                   {"float", "double precision"}, {"blob", "bytea"},
                                   {"widestring", "varchar(255)"}, {"memo", "text"},
                                   {"unknown", "varchar(255)"}, {"timestamp", "timestamp"}});
  FTables["sqlite"] = MakeTable({{"integer", "integer"}, {"largeint", "integer"}, {"bytes", "blob"},
                                 {"boolean", "integer"}, {"string", "varchar(255)"}, {"datetime", "datetime"},
                                 {"date", "date"}, {"time", "time"}, {"float", "real"}, {"blob", "blob"},
                                 {"widestring", "varchar(255)"}, {"memo", "text"}, {"unknown", "varchar(255)"},
                                 {"timestamp", "datetime"}});
  FTables["dbf"] = MakeTable({{"integer", "numeric(10)"}, {"largeint", "numeric(19)"}, {"bytes", "memo"},
                              {"boolean", "logical"}, {"string", "varchar(254)"}, {"datetime", "date"},
                              {"date", "date"}, {"time", "varchar(8)"}, {"float", "numeric(20,6)"},
                              {"blob", "memo"}, {"widestring", "varchar(254)"}, {"memo", "memo"},
                              {"unknown", "varchar(254)"}, {"timestamp", "date"}});
}

const TStringList* TFieldTypeNameMap::TableFor(const std::string& Key) const {
  auto It = FTables.find(Key);
  return It == FTables.end() ? nullptr : &It->second;
}

void TFieldTypeNameMap::SetDBType(const std::string& DBType) {
  const TStringList* Table = TableFor(TextUtil::LowerCase(GetDBTypeByProvider(DBType)));
  if (Table) FSelected = Table;
}

std::string TFieldTypeNameMap::MapFieldType(const std::string& FieldTypeName) const {
  std::string Name = TextUtil::ReplaceAll(TextUtil::LowerCase(FieldTypeName), "ft", "");
  if (Name == "string") {
    std::string Configured = TAppSettings::DefaultFieldType();
    if (!Configured.empty()) return Configured;
  }
  if (!FSelected) return "";
  int I = FSelected->IndexOfName(Name);
  if (I < 0) return FSelected->Values("unknown");
  return FSelected->ValueFromIndex(I);
}
