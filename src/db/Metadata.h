#pragma once
// Catalog rows by kind, restricted by name=value restrictions (an empty or missing restriction
// matches everything; values are compared exactly, as the catalog stores names).
//
// Kind            restrictions                                  result columns
// "Tables"        TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,
//                 TABLE_TYPE ("TABLE" or "VIEW"; empty: both)    TABLE_TYPE
// "Views"         TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME        as "Tables" (TABLE_TYPE "VIEW")
// "Columns"       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,
//                 COLUMN_NAME                                    COLUMN_NAME, POSITION, DATA_TYPE,
//                                                                DATA_LENGTH, DATA_PRECISION, DATA_SCALE,
//                                                                NULLABLE (1 or 0), DEFAULT_VALUE
// "Indexes"       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,
//                 INDEX_NAME                                     INDEX_CATALOG, INDEX_SCHEMA, INDEX_NAME,
//                                                                UNIQUE (1 or 0)
// "IndexColumns"  TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,
//                 INDEX_NAME                                     INDEX_CATALOG, INDEX_SCHEMA, INDEX_NAME,
//                                                                COLUMN_NAME, COLUMN_POSITION,
//                                                                SORT_ORDER ("ASC" or "DESC")
// Rows come ordered by schema, table and then index/column position.
#include <string>

#include "db/DataSet.h"
#include "text/StringList.h"

class TConnection;

class TMetadata : public TDataSet {
public:
  explicit TMetadata(TConnection* Connection = nullptr) : FConnection(Connection) {}

  TConnection* Connection() const { return FConnection; }
  void SetConnection(TConnection* Connection) { Close(); FConnection = Connection; }
  const std::string& MetaDataKind() const { return FKind; }
  void SetMetaDataKind(std::string Kind) { Close(); FKind = std::move(Kind); }
  TStringList& Restrictions() { return FRestrictions; }

  //! Reads the rows; raises ENotSupported for a kind the provider does not know.
  void Open() override;

private:
  TConnection* FConnection = nullptr;
  std::string FKind;
  TStringList FRestrictions;
};
