/*
 * Lists the table or view names of a schema by asking the connection's metadata component for kind
 * "Tables", restricted to the connection's database, the schema and a table type; GetTables and
 * GetViews differ only in that type.
 */
#include "dest/oracle/UniDBDictionary.h"

#include "db/Connection.h"
#include "db/Metadata.h"

TStringList TUniDBDictionary::GetTableList(const std::string& Schema, const std::string& TableType) {
  TMetadata Meta(&Conn());
  Meta.SetMetaDataKind("Tables");
  Meta.Restrictions().SetValue("TABLE_CATALOG", Conn().Database());
  Meta.Restrictions().SetValue("TABLE_SCHEMA", Schema);
  Meta.Restrictions().SetValue("TABLE_TYPE", TableType);
  Meta.Open();
  TStringList Result;
  for (; !Meta.Eof(); Meta.Next()) Result.Add(Meta.FieldByName("TABLE_NAME").AsString());
  return Result;
}

TStringList TUniDBDictionary::GetTables(const std::string& Schema) { return GetTableList(Schema, "TABLE"); }

TStringList TUniDBDictionary::GetViews(const std::string& Schema) { return GetTableList(Schema, "VIEW"); }
