/*
 * Answers catalog requests from a fixed table of dictionary queries. OpenMetadata finds the
 * requested kind and adds a WHERE clause with one named bind for each restriction that has a
 * value. It then appends the kind's ORDER BY and opens the query through a new statement of this
 * connection. A kind not in the table raises ENotSupported naming the provider.
 */
#include "db/oracle/OracleConnection.h"

#include "db/DBError.h"
#include "db/Params.h"
#include "db/oracle/OracleProvider.h"
#include "text/StringList.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

// One kind of catalog rows: its query (without WHERE) and which column each restriction filters.
struct TMetadataKind {
  // Matched against the requested kind without regard to case.
  const char* Kind;
  const char* Select;
  const char* OrderBy;
  // A filter maps a restriction's name to the column it compares; the first entry with a null
  // Restriction ends the list, so each kind keeps at least one null entry after its last filter.
  struct TFilter {
    const char* Restriction;
    const char* Column;
  } Filters[4];
};

// Tables wraps its union in the derived table T so that filters can use output names such as
// TABLE_TYPE; the other kinds filter the dictionary view's own columns (OWNER, VIEW_NAME), which
// is why Column can differ from Restriction.
const TMetadataKind METADATA_KINDS[] = {
    {"Tables",
     "SELECT * FROM (SELECT CAST(NULL AS VARCHAR2(30)) TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, "
     "'TABLE' TABLE_TYPE FROM ALL_TABLES UNION ALL SELECT CAST(NULL AS VARCHAR2(30)), OWNER, VIEW_NAME, 'VIEW' "
     "FROM ALL_VIEWS) T",
     "TABLE_SCHEMA, TABLE_NAME",
     {{"TABLE_SCHEMA", "TABLE_SCHEMA"}, {"TABLE_NAME", "TABLE_NAME"}, {"TABLE_TYPE", "TABLE_TYPE"}, {nullptr, nullptr}}},
    {"Views",
     "SELECT CAST(NULL AS VARCHAR2(30)) TABLE_CATALOG, OWNER TABLE_SCHEMA, VIEW_NAME TABLE_NAME, 'VIEW' TABLE_TYPE "
     "FROM ALL_VIEWS",
     "OWNER, VIEW_NAME",
     {{"TABLE_SCHEMA", "OWNER"}, {"TABLE_NAME", "VIEW_NAME"}, {nullptr, nullptr}, {nullptr, nullptr}}},
    {"Columns",
     "SELECT CAST(NULL AS VARCHAR2(30)) TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_ID POSITION, "
     "DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CASE NULLABLE WHEN 'Y' THEN 1 ELSE 0 END NULLABLE, "
     "DATA_DEFAULT DEFAULT_VALUE FROM ALL_TAB_COLUMNS",
     "OWNER, TABLE_NAME, COLUMN_ID",
     {{"TABLE_SCHEMA", "OWNER"}, {"TABLE_NAME", "TABLE_NAME"}, {"COLUMN_NAME", "COLUMN_NAME"}, {nullptr, nullptr}}},
    {"Indexes",
     "SELECT CAST(NULL AS VARCHAR2(30)) TABLE_CATALOG, TABLE_OWNER TABLE_SCHEMA, TABLE_NAME, "
     "CAST(NULL AS VARCHAR2(30)) INDEX_CATALOG, OWNER INDEX_SCHEMA, INDEX_NAME, "
     "CASE UNIQUENESS WHEN 'UNIQUE' THEN 1 ELSE 0 END \"UNIQUE\" FROM ALL_INDEXES",
     "TABLE_OWNER, TABLE_NAME, INDEX_NAME",
     {{"TABLE_SCHEMA", "TABLE_OWNER"}, {"TABLE_NAME", "TABLE_NAME"}, {"INDEX_NAME", "INDEX_NAME"}, {nullptr, nullptr}}},
    {"IndexColumns",
     "SELECT CAST(NULL AS VARCHAR2(30)) TABLE_CATALOG, TABLE_OWNER TABLE_SCHEMA, TABLE_NAME, "
     "CAST(NULL AS VARCHAR2(30)) INDEX_CATALOG, INDEX_OWNER INDEX_SCHEMA, INDEX_NAME, COLUMN_NAME, COLUMN_POSITION, "
     "DESCEND SORT_ORDER FROM ALL_IND_COLUMNS",
     "TABLE_OWNER, TABLE_NAME, INDEX_NAME, COLUMN_POSITION",
     {{"TABLE_SCHEMA", "TABLE_OWNER"}, {"TABLE_NAME", "TABLE_NAME"}, {"INDEX_NAME", "INDEX_NAME"}, {nullptr, nullptr}}},
};

}  // namespace

std::string TOracleConnectionBase::ProviderName() const { return ORACLE_PROVIDER_NAME; }

std::unique_ptr<TDBResultBackend> TOracleConnectionBase::OpenMetadata(const std::string& Kind,
                                                                      const TStringList& Restrictions) {
  for (const TMetadataKind& K : METADATA_KINDS) {
    if (!SameText(K.Kind, Kind)) continue;
    std::string Sql = K.Select;
    std::vector<std::string> Names, Values;
    for (const auto& F : K.Filters) {
      if (!F.Restriction) break;
      // A restriction that is absent or empty adds no condition, so an empty value can never be
      // filtered for.
      const std::string Value = Restrictions.Values(F.Restriction);
      if (Value.empty()) continue;
      // Binds are numbered by the filters actually used: Columns with only TABLE_NAME given yields
      // "... FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = :r0 ORDER BY OWNER, TABLE_NAME, COLUMN_ID".
      Names.push_back("r" + std::to_string(Names.size()));
      Values.push_back(Value);
      Sql += (Names.size() == 1 ? " WHERE " : " AND ") + std::string(F.Column) + " = :" + Names.back();
    }
    Sql += std::string(" ORDER BY ") + K.OrderBy;
    TParams Params;
    // Rebuild gives the parameters in the order of Names, so Items(I) receives Values[I].
    Params.Rebuild(Names);
    for (size_t I = 0; I < Names.size(); ++I) Params.Items(static_cast<int>(I)).SetAsString(Values[I]);
    auto Statement = CreateStatement();
    return Statement->Open(Sql, Params);
  }
  // Reached only when no table entry matched Kind.
  throw ENotSupported("Metadata kind \"" + Kind + "\" is not supported by " + ProviderName());
}
