/*
 * Reads table structure from Oracle's catalog views for the loader. Every lookup builds a catalog
 * statement from the schema and table names and runs it through ForEachRow, which opens a
 * temporary query on the dictionary's connection. GetTableInfo makes three passes into one
 * TTableInfo: columns first, then indexes, then the primary key. That order matters, because the
 * index pass overwrites the defaults the column pass wrote. A schema that reduces to an empty name
 * drops the owner filter, or switches to the current user's views.
 */
#include "dest/oracle/OracleDBDictionary.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBHelper.h"
#include "log/Log.h"
#include "text/TextUtil.h"

namespace {

//! Runs Sql and calls Row for every row of the result; errors raise with the server's message.
template <class F>
void ForEachRow(TConnection& Connection, const std::string& Sql, F Row) {
  // The query lives only for this call; Row must not keep the TQuery reference.
  TQuery Query(&Connection);
  Query.SetSQL(Sql);
  Query.Open();
  for (; !Query.Eof(); Query.Next()) Row(Query);
}

}  // namespace

std::string TOracleDBDictionary::CatalogName(const std::string& Name) {
  std::string N = TextUtil::Trim(Name);
  // An unquoted name is only trimmed, never case-folded, so it matches the catalog only when it is
  // given as the catalog stores it.
  if (N.empty() || N[0] != '"') return N;
  N.erase(0, 1);
  if (!N.empty() && N.back() == '"') N.pop_back();
  // For example "My""Tab" becomes My"Tab.
  return TextUtil::ReplaceAll(N, "\"\"", "\"");
}

std::string TOracleDBDictionary::Literal(const std::string& Name) const {
  return DBHelper()->EscapeString(CatalogName(Name));
}

TStringList TOracleDBDictionary::GetSchemas() {
  TStringList Result;
  // PUBLIC is added as a schema of its own, since it is not a user row; the sort puts it among the
  // users.
  ForEachRow(Conn(),
             "select username from sys.all_users  union all  select 'PUBLIC' username from dual  order by 1",
             [&Result](TQuery& Q) { Result.Add(Q.Fields(0).AsString()); });
  return Result;
}

std::string TOracleDBDictionary::GetCurrentSchema() {
  try {
    std::string Result;
    bool First = true;
    ForEachRow(Conn(), "select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual",
               [&](TQuery& Q) {
                 // Only the first row is kept; later rows, if any, are ignored.
                 if (First) Result = TextUtil::Trim(Q.Fields(0).AsString());
                 First = false;
               });
    return Result;
  } catch (const std::exception& E) {
    TLog::Global().Error("TOracleDBDictionary.GetCurrentSchema: " + std::string(E.what()));
    // Failure is logged and gives an empty schema instead of raising.
    return "";
  }
}

std::string TOracleDBDictionary::ColumnTypesSql(const std::string& Schema, const std::string& Table) const {
  std::string S = "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='" + Literal(Table) + "' ";
  // Without a schema, tables of that name in every visible owner match.
  if (!CatalogName(Schema).empty()) S += " and OWNER='" + Literal(Schema) + "' ";
  return S + " order by COLUMN_ID";
}

std::string TOracleDBDictionary::ColumnsSql(const std::string& Schema, const std::string& Table) const {
  std::string S =
      "SELECT COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, DATA_DEFAULT FROM "
      "ALL_TAB_COLUMNS WHERE TABLE_NAME='" +
      Literal(Table) + "' ";
  if (!CatalogName(Schema).empty()) S += " and OWNER='" + Literal(Schema) + "' ";
  return S + " order by COLUMN_ID";
}

std::string TOracleDBDictionary::IndexesSql(const std::string& Schema, const std::string& Table) const {
  // The current user's views serve a table without schema; a table of a named schema (possibly
  // another user's) is looked up in the ALL_ views by its owner. Columns come in index order.
  if (CatalogName(Schema).empty())
    return "SELECT c.column_name, i.index_name, i.uniqueness FROM user_ind_columns c, user_indexes i where "
           "c.index_name=i.index_name and c.table_name=i.table_name and i.TABLE_NAME='" +
           Literal(Table) + "'  order by i.index_name, c.column_position";
  return "SELECT c.column_name, i.index_name, i.uniqueness FROM all_ind_columns c, all_indexes i where "
         "c.index_owner=i.owner and c.index_name=i.index_name and c.table_name=i.table_name and i.TABLE_NAME='" +
         Literal(Table) + "'  and i.TABLE_OWNER='" + Literal(Schema) + "'  order by i.index_name, c.column_position";
}

std::string TOracleDBDictionary::PrimaryKeySql(const std::string& Schema, const std::string& Table) const {
  std::string S =
      "SELECT cols.column_name FROM all_constraints cons, all_cons_columns cols WHERE cons.constraint_type = 'P' "
      "AND cons.constraint_name = cols.constraint_name AND cons.table_name = cols.table_name AND cons.owner = "
      "cols.owner AND cons.table_name='" +
      Literal(Table) + "' ";
  if (!CatalogName(Schema).empty()) S += "AND cons.owner='" + Literal(Schema) + "' ";
  return S;
}

TStringList TOracleDBDictionary::GetDBFieldTypes(const std::string& Schema, const std::string& Table) {
  TStringList Result;
  ForEachRow(Conn(), ColumnTypesSql(Schema, Table), [&Result](TQuery& Q) {
    Result.Add(Q.FieldByName("COLUMN_NAME").AsString() + "=" + Q.FieldByName("DATA_TYPE").AsString());
  });
  return Result;
}

std::unique_ptr<TTableInfo> TOracleDBDictionary::GetTableInfo(const std::string& Schema, const std::string& Table) {
  TLog::Global().Debug("TOracleDBDictionary.GetTableInfo: " + Schema + "." + Table);
  auto Info = std::make_unique<TTableInfo>();
  Info->Schema = Schema;
  Info->TableName = Table;

  ForEachRow(Conn(), ColumnsSql(Schema, Table), [&Info](TQuery& Q) {
    std::string Name = Q.FieldByName("COLUMN_NAME").AsString();
    std::string Type = TextUtil::LowerCase(Q.FieldByName("DATA_TYPE").AsString());
    // NUMBER gets its precision and scale, e.g. 10 and 2 give number(10,2); a column without them
    // gives number(,).
    if (Type == "number")
      Type = "number(" + Q.FieldByName("DATA_PRECISION").AsString() + "," + Q.FieldByName("DATA_SCALE").AsString() +
             ")";
    else if (Type.find("char") != std::string::npos)
      Type += "(" + Q.FieldByName("CHAR_LENGTH").AsString() + ")";
    Info->Fields.Add(Name);
    Info->FieldTypes.Add(Name + "=" + Type);
    // NULLABLE is 'N' for a NOT NULL column, so that is the only case that gives true.
    Info->NotNulls.Add(Name + "=" + BoolText(Q.FieldByName("NULLABLE").AsString() == "N"));
    Info->DefaultValues.Add(Name + "=" + Q.FieldByName("DATA_DEFAULT").AsString());
    // Every column starts as not unique; the index pass adds entries keyed by index name.
    Info->Uniques.Add(Name + "=No");
  });

  ForEachRow(Conn(), IndexesSql(Schema, Table), [&Info](TQuery& Q) {
    std::string Index = Q.FieldByName("INDEX_NAME").AsString();
    Info->AddIndexColumn(Index, Q.FieldByName("COLUMN_NAME").AsString());
    // Entries are keyed by index name, so a multi-column index sets its value once per column with
    // the same result.
    Info->Uniques.SetValue(Index, Q.FieldByName("UNIQUENESS").AsString() == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE");
  });

  GetPrimaryKey(Schema, Table, *Info);
  return Info;
}

void TOracleDBDictionary::GetPrimaryKey(const std::string& Schema, const std::string& Table, TTableInfo& Info) {
  ForEachRow(Conn(), PrimaryKeySql(Schema, Table),
             [&Info](TQuery& Q) { Info.PrimaryKeys.SetValue(Q.FieldByName("COLUMN_NAME").AsString(), "-1"); });
}
