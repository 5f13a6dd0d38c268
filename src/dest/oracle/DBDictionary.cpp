#include "dest/oracle/DBDictionary.h"

#include <cstdio>

#include "db/Connection.h"
#include "db/Metadata.h"
#include "db/Query.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBUtil.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

std::string Bracketed(const std::string& Type, const std::string& Inner) { return Type + "(" + Inner + ")"; }

bool IsOneOf(const std::string& S, std::initializer_list<const char*> Names) {
  for (const char* N : Names)
    if (S == N) return true;
  return false;
}

}  // namespace

TDBDictionary::TDBDictionary() = default;
TDBDictionary::~TDBDictionary() = default;

void TDBDictionary::SetConnection(TConnection* Connection) {
  FConnection = Connection;
  FDBHelper.reset();
  if (FConnection) FDBHelper = TDBObjectFactory::CreateDBHelperFor(FConnection->ProviderName());
}

TConnection& TDBDictionary::Conn() const {
  if (!FConnection) throw Exception(ClassName() + ": no connection");
  return *FConnection;
}

void TDBDictionary::GetIndexes(const std::string& Schema, const std::string& Table, TTableInfo& Info) {
  TMetadata Meta(&Conn());
  Meta.SetMetaDataKind("Indexes");
  Meta.Restrictions().SetValue("TABLE_SCHEMA", Schema);
  Meta.Restrictions().SetValue("TABLE_NAME", Table);
  Meta.Open();
  for (; !Meta.Eof(); Meta.Next())
    Info.Uniques.SetValue(Meta.FieldByName("INDEX_NAME").AsString(),
                          Meta.FieldByName("UNIQUE").AsBoolean() ? "UNIQUE" : "NON_UNIQUE");
  Meta.Close();

  Meta.SetMetaDataKind("IndexColumns");
  Meta.Restrictions().SetValue("TABLE_SCHEMA", Schema);
  Meta.Restrictions().SetValue("TABLE_NAME", Table);
  Meta.Open();
  for (; !Meta.Eof(); Meta.Next())
    Info.AddIndexColumn(Meta.FieldByName("INDEX_NAME").AsString(), Meta.FieldByName("COLUMN_NAME").AsString());
}

void TDBDictionary::GetPrimaryKey(const std::string&, const std::string&, TTableInfo&) {}

std::string TDBDictionary::AdjustName(const std::string& Name) { return Name; }

std::string TDBDictionary::GetConnectionDescription() { return ::GetConnectionDescription(Conn()); }

TStringList TDBDictionary::GetSchemas() { return {}; }

std::string TDBDictionary::GetCurrentSchema() { return ""; }

TStringList TDBDictionary::GetTables(const std::string&) { return {}; }

TStringList TDBDictionary::GetViews(const std::string&) { return {}; }

TStringList TDBDictionary::GetDBFieldTypes(const std::string& Schema, const std::string& Table) {
  TLog::Global().Debug("TDBDictionary.GetDBFieldTypes: " + Schema + "." + Table);
  TMetadata Meta(&Conn());
  Meta.SetMetaDataKind("Columns");
  Meta.Restrictions().SetValue("TABLE_SCHEMA", Schema);
  Meta.Restrictions().SetValue("TABLE_NAME", Table);
  Meta.Open();
  TStringList Result;
  for (; !Meta.Eof(); Meta.Next()) {
    std::string Type = TextUtil::LowerCase(Meta.FieldByName("DATA_TYPE").AsString());
    if (IsOneOf(Type, {"decimal", "numeric"}))
      Type = Bracketed(Type, Meta.FieldByName("DATA_PRECISION").AsString() + "," +
                                 Meta.FieldByName("DATA_SCALE").AsString());
    else if (IsOneOf(Type, {"varchar", "nvarchar", "vargraphic", "varbinary"}))
      Type = Bracketed(Type, Meta.FieldByName("DATA_LENGTH").AsString());
    Result.Add(Meta.FieldByName("COLUMN_NAME").AsString() + "=" + Type);
  }
  return Result;
}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& Schema, const std::string& Table) {
  TLog::Global().Debug("TDBDictionary.GetTableInfo: " + Schema + "." + Table);
  auto Info = std::make_unique<TTableInfo>();
  Info->Schema = Schema;
  Info->TableName = Table;
  TMetadata Meta(&Conn());
  Meta.SetMetaDataKind("Columns");
  Meta.Restrictions().SetValue("TABLE_SCHEMA", Schema);
  Meta.Restrictions().SetValue("TABLE_NAME", Table);
  Meta.Open();
  for (; !Meta.Eof(); Meta.Next()) {
    std::string Name = Meta.FieldByName("COLUMN_NAME").AsString();
    std::string Type = TextUtil::LowerCase(Meta.FieldByName("DATA_TYPE").AsString());
    std::string Length = Meta.FieldByName("DATA_LENGTH").AsString();
    if (IsOneOf(Type, {"decimal", "numeric"}))
      Type = Bracketed(Type, Meta.FieldByName("DATA_PRECISION").AsString() + "," +
                                 Meta.FieldByName("DATA_SCALE").AsString());
    else if (IsOneOf(Type, {"varchar", "nvarchar", "varchar2", "nvarchar2", "vargraphic", "varbinary"}))
      Type = Bracketed(Type, Length == "-1" ? "MAX" : Length);
    else if (!IsOneOf(Type, {"char", "nchar"}) && !Length.empty())
      Type = Bracketed(Type, Length);
    Info->Fields.Add(Name);
    Info->FieldTypes.Add(Name + "=" + Type);
    Info->NotNulls.Add(Name + "=" + BoolText(Meta.FieldByName("NULLABLE").AsString() == "0"));
    Info->DefaultValues.Add(Name + "=" + Meta.FieldByName("DEFAULT_VALUE").AsString());
    Info->Uniques.Add(Name + "=No");
  }
  Meta.Close();
  GetIndexes(Schema, Table, *Info);
  GetPrimaryKey(Schema, Table, *Info);
  return Info;
}

TStringList TDBDictionary::GetUniqueColumns(const std::string& Schema, const std::string& Table) {
  TTableInfo Info;
  GetIndexes(Schema, Table, Info);
  TStringList Result;
  for (int I = 0; I < Info.IndexFields.Count(); ++I) {
    std::string Columns = Info.IndexFields.ValueFromIndex(I);
    if (Columns.empty() || Columns.find(',') != std::string::npos) continue;
    if (Info.Uniques.Values(Info.IndexFields.Names(I)) == "UNIQUE" && Result.IndexOf(Columns) < 0)
      Result.Add(Columns);
  }
  return Result;
}

std::string TDBDictionary::GetDropTableSql(const std::string& Schema, const std::string& Table) {
  return "drop table " + FDBHelper->GetFullTableName(Schema, Table);
}

std::string TDBDictionary::GetSelectAllSql(const std::string& Schema, const std::string& Table) {
  Conn();
  return "select * from " + FDBHelper->GetFullTableName(Schema, Table);
}

std::string TDBDictionary::GetCountSql(const std::string& Schema, const std::string& Table) {
  Conn();
  return "select count(1) from " + FDBHelper->GetFullTableName(Schema, Table);
}

TStringList TDBDictionary::GetFieldNames(const std::string& Schema, const std::string& Table) {
  TStringList Result;
  try {
    std::string Sql = GetSelectAllSql(Schema, Table) + " where 1=0";
    TLog::Global().Debug("TDBDictionary.GetFieldNames: " + Sql);
    TQuery Query(&Conn());
    Query.SetQueryRecCount(false);
    Query.SetSQL(Sql);
    Query.Open();
    for (const auto& Name : Query.FieldNames()) Result.Add(Name);
  } catch (const std::exception& E) {
    TLog::Global().Error("TDBDictionary.GetFieldNames: " + std::string(E.what()));
    Result.Clear();
  }
  return Result;
}

int OracleMaxIdentifierLength(const std::string& ServerVersion) {
  // "... Release 19.0.0.0.0 - Production", "Oracle Database 12c ... Release 12.1.0.2.0"
  size_t At = ServerVersion.find("Release ");
  At = At == std::string::npos ? ServerVersion.find_first_of("0123456789") : At + 8;
  if (At == std::string::npos) return ORACLE_SHORT_IDENTIFIER_LENGTH;
  int Major = 0, Minor = 0;
  if (std::sscanf(ServerVersion.c_str() + At, "%d.%d", &Major, &Minor) < 1) return ORACLE_SHORT_IDENTIFIER_LENGTH;
  return Major > 12 || (Major == 12 && Minor >= 2) ? ORACLE_LONG_IDENTIFIER_LENGTH : ORACLE_SHORT_IDENTIFIER_LENGTH;
}

int TDBDictionary::MaxIdentifierLength() {
  if (!FConnection || !FConnection->Connected()) return ORACLE_SHORT_IDENTIFIER_LENGTH;
  try {
    const std::string Version = Conn().ServerVersion();
    if (Version.find("stand-in") == std::string::npos) return OracleMaxIdentifierLength(Version);
    TQuery Query(&Conn());
    Query.SetQueryRecCount(false);
    Query.SetSQL("select current_setting('max_identifier_length') from dual");
    Query.Open();
    const int Limit = Query.Eof() ? 0 : TextUtil::StrToIntDef(Query.Fields(0).AsString(), 0);
    return Limit > 0 ? Limit : ORACLE_SHORT_IDENTIFIER_LENGTH;
  } catch (const std::exception& E) {
    TLog::Global().Error("TDBDictionary.MaxIdentifierLength: " + std::string(E.what()));
    return ORACLE_SHORT_IDENTIFIER_LENGTH;
  }
}

bool TDBDictionary::SupportsSchema() const {
  if (!FConnection) return true;
  std::string Provider = TextUtil::LowerCase(FConnection->ProviderName());
  return !(Provider == "access" || Provider == "sqlite" || Provider == "dbf");
}

bool TDBDictionary::CanUseRecordCount(const std::string& Sql) const {
  return FDBHelper && FConnection ? FDBHelper->CanUseRecordCount(*FConnection, Sql) : true;
}

std::string TDBDictionary::SchemaToSelect() {
  return FCurrentSchemaName.empty() ? GetCurrentSchema() : FCurrentSchemaName;
}
