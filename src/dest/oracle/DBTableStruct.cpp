/*
 * Builds the destination table's structure from the live database. The dictionary supplies the
 * column database types, then an empty select supplies the column names and field types. The
 * factory supplies the connection, the dictionary and the database type; the overload takes a
 * connection and dictionary directly instead. Date format parsers for non-empty keys come from the
 * convert factory's registry.
 */
#include "dest/oracle/DBTableStruct.h"

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/run/BreakableCall.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"

void TDBTableStruct::SetObjectFactory(TDBObjectFactory* Factory) {
  FObjectFactory = Factory;
  // A null factory clears the pointer but leaves the database type already set unchanged.
  if (Factory) SetDBType(Factory->GetDBType());
}

std::unique_ptr<TDateFormatParser> TDBTableStruct::CreateDateFormatParser(const std::string& Key) {
  // An empty key falls back to the base parser instead of asking the registry for a class name
  // with no type key.
  if (Key.empty()) return TTableStruct::CreateDateFormatParser(Key);
  return TDBConvertObjectFactory::CreateDateFormatParser(Key);
}

void TDBTableStruct::FillStruct() {
  if (!FObjectFactory || !FObjectFactory->GetConnection())
    throw Exception("TDBTableStruct.FillStruct: no destination connection");
  FillStruct(*FObjectFactory->GetConnection(), *FObjectFactory->GetDictionary());
}

void TDBTableStruct::FillStruct(TConnection& Connection, TDBDictionary& Dictionary) {
  TLogger& Log = TLog::GetLogger("Global");
  Log.Debug("TDBTableStruct.FillStruct, DBType: " + DBTypeKey());
  // The dictionary is read before the query, so column types are replaced even when the query
  // below fails.
  ColumnDBTypes() = Dictionary.GetDBFieldTypes(Schema(), Table());
  Log.Debug("TDBTableStruct.FillStruct, GetFieldDBTypes: " + Schema() + "." + Table());

  const std::unique_ptr<TDBHelper> Helper = TDBObjectFactory::CreateDBHelperFor(DBTypeKey());
  // "where 1=0" returns no rows but still describes every column of the table.
  const std::string Sql = "select * from " + Helper->GetFullTableName(Schema(), Table()) + " where 1=0";
  TQuery Query(&Connection);
  Query.SetSQL(Sql);
  try {
    // Breakable: the check waits while another session holds the table locked.
    RunBreakableCall(Connection, [&Query] { Query.Open(); });
  } catch (const EDatabaseError& E) {
    // A cancelled call gets its own exception that states nothing was changed; every other error
    // is re-raised with the table name and the server's message.
    if (E.ErrorCode() == ORA_CANCELLED)
      throw EStoppedUnchanged("Stopped while the table " + Helper->GetFullTableName(Schema(), Table()) +
                              " was checked: nothing was changed");
    throw Exception("Destination table " + Helper->GetFullTableName(Schema(), Table()) + " can not be read: " +
                    E.what());
  } catch (const std::exception& E) {
    // Typically a table that does not exist: the run stops here, before anything is written.
    throw Exception("Destination table " + Helper->GetFullTableName(Schema(), Table()) + " can not be read: " +
                    E.what());
  }
  // The lists are cleared only after the query opened, so a failed read keeps the names and field
  // types from before.
  AllColumns().Clear();
  FieldNames().Clear();
  FieldTypes().clear();
  // AllColumns and FieldNames receive the same names in query order; FieldTypes is keyed by name,
  // so a repeated name keeps the last type.
  for (int i = 0; i < Query.FieldCount(); ++i) {
    const TField& Field = Query.Fields(i);
    AllColumns().Add(Field.FieldName());
    FieldNames().Add(Field.FieldName());
    FieldTypes()[Field.FieldName()] = Field.DataType();
  }
  Query.Close();
  Log.Debug("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + Sql);
}
