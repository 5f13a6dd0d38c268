/*
 * Makes the result of a single-table query editable, in two phases. PrepareTable lexes the query,
 * reads the table's columns and one-column keys from the dictionary, and records the schema,
 * table, alias and select-list items. MapFields then ties each result field to a catalog column
 * and picks the first field that holds a key. MapFields depends on what PrepareTable stored, so
 * PrepareTable must run first; Prepare runs them in that order. UpdateSql and Update use the
 * mapping to build and execute a one-row UPDATE.
 */
#include "dest/oracle/QueryResultEditor.h"

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "db/SqlLexer.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/TableInfo.h"
#include "log/Log.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

// These bind-variable names are written after ":" by UpdateSql and looked up by Update, so the two
// must stay in step.
constexpr const char* NEW_VALUE = "NEW_VALUE";
constexpr const char* KEY_VALUE = "KEY_VALUE";
//! Text form of date and time values in results, as the conversion function reads it.
constexpr const char* DATE_FORMAT = "yyyy-mm-dd hh24:mi:ss";
// UpdateSql picks this format for ftTimeStamp and ftTimeStampOffset. Every other type that has a
// conversion function gets DATE_FORMAT.
constexpr const char* TIMESTAMP_FORMAT = "yyyy-mm-dd hh24:mi:ss.ff";

// Words after which the query is no longer a plain read of one table.
bool EndsSingleTable(const std::string& Upper) {
  // Any of these as a plain word anywhere after the table name makes the query read-only. This
  // applies even inside a sub-query or a WHERE condition; quoted names are a separate token kind
  // and do not count.
  static const char* const WORDS[] = {"GROUP", "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT", "CONNECT", "START",
                                      "JOIN", "PIVOT", "UNPIVOT", "MODEL", "FETCH", "OFFSET", "LATERAL", "APPLY"};
  for (const char* W : WORDS)
    if (Upper == W) return true;
  return false;
}

bool IsName(const TSqlToken& T) { return T.Kind == TSqlTokenKind::Word || T.Kind == TSqlTokenKind::QuotedName; }

// Large objects and raw bytes are not edited in place. The list includes ftUnknown, which
// MapFields gives to fields whose type was not passed.
bool IsLargeOrBinary(TFieldType T) {
  switch (T) {
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
    case TFieldType::ftOraBlob:
    case TFieldType::ftBlob:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftGraphic:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftUnknown:
      return true;
    default:
      return false;
  }
}

// The column an item of the select list reads: a name, optionally qualified, optionally given
// its own name again as alias. "" for anything else.
std::string ItemColumn(std::string_view Item, const std::string& Table, const std::string& Alias) {
  // Trivia tokens are dropped, so the pattern below is checked on significant tokens only.
  std::vector<TSqlToken> T;
  for (const TSqlToken& X : LexSql(Item))
    if (!IsTrivia(X)) T.push_back(X);
  size_t I = 0;
  // A qualifier must be the query's table or its alias. Example with EMP aliased E: "E.SAL" and
  // "EMP.SAL" give SAL. "HR.EMP.SAL" gives "" because HR is neither.
  if (T.size() >= 3 && IsName(T[0]) && T[1].Kind == TSqlTokenKind::Symbol && T[1].Text == ".") {
    const std::string Qualifier = StoredName(T[0]);
    if (Qualifier != Table && Qualifier != Alias) return "";
    I = 2;
  }
  if (I >= T.size() || !IsName(T[I])) return "";
  const std::string Column = StoredName(T[I]);
  ++I;
  if (I < T.size() && T[I].Kind == TSqlTokenKind::Word && SameText(T[I].Text, "AS")) ++I;
  if (I < T.size()) {
    // An alias is allowed only when it repeats the column's stored name and ends the item. "SAL AS
    // SAL" gives SAL, while "SAL AS PAY" and "SAL + 1" give "".
    if (!IsName(T[I]) || StoredName(T[I]) != Column || I + 1 != T.size()) return "";
  }
  return Column;
}

}  // namespace

// Item texts are cut from Sql by token offsets, so each keeps its original spelling, including any
// comments inside it. Trim removes only the outer spaces.
bool TQueryResultEditor::ParseSingleTableQuery(const std::string& Sql, std::string& Schema, std::string& Table,
                                               std::vector<std::string>& Items) {
  std::vector<TSqlToken> T;
  for (const TSqlToken& X : LexSql(Sql))
    if (!IsTrivia(X)) T.push_back(X);
  if (T.empty() || T[0].Kind != TSqlTokenKind::Word || !SameText(T[0].Text, "SELECT")) return false;
  size_t I = 1;
  // Rows made distinct can not be traced to one table row, so such queries are refused.
  if (I < T.size() && T[I].Kind == TSqlTokenKind::Word &&
      (SameText(T[I].Text, "DISTINCT") || SameText(T[I].Text, "UNIQUE")))
    return false;
  // The select list up to the FROM at depth 0, split at commas at depth 0.
  Items.clear();
  int Depth = 0;
  size_t ItemStart = T[I].Offset;
  bool FromFound = false;
  for (; I < T.size(); ++I) {
    const TSqlToken& X = T[I];
    if (X.Kind == TSqlTokenKind::Symbol && X.Text == "(") ++Depth;
    if (X.Kind == TSqlTokenKind::Symbol && X.Text == ")") --Depth;
    // Commas and FROM inside parentheses belong to the current item. Example: "SELECT NVL(A,0), B
    // FROM T" gives the items "NVL(A,0)" and "B".
    if (Depth != 0) continue;
    if (X.Kind == TSqlTokenKind::Symbol && X.Text == ",") {
      Items.push_back(Trim(std::string_view(Sql).substr(ItemStart, X.Offset - ItemStart)));
      ItemStart = X.Offset + 1;
    } else if (X.Kind == TSqlTokenKind::Word && SameText(X.Text, "FROM")) {
      Items.push_back(Trim(std::string_view(Sql).substr(ItemStart, X.Offset - ItemStart)));
      FromFound = true;
      ++I;
      break;
    }
  }
  if (!FromFound || I >= T.size() || !IsName(T[I])) return false;
  // The first name is taken as the table. When a dot follows, it was the schema and the next name
  // is the table.
  Table = StoredName(T[I++]);
  Schema.clear();
  if (I + 1 < T.size() && T[I].Kind == TSqlTokenKind::Symbol && T[I].Text == "." && IsName(T[I + 1])) {
    Schema = Table;
    Table = StoredName(T[I + 1]);
    I += 2;
  }
  if (I < T.size() && T[I].Kind == TSqlTokenKind::Symbol && T[I].Text == "@") return false;  // another database
  // After the table: an alias, then only WHERE and ORDER BY clauses without set operations.
  for (; I < T.size(); ++I) {
    const TSqlToken& X = T[I];
    if (X.Kind == TSqlTokenKind::Symbol && (X.Text == "," || X.Text == ";")) return false;
    if (X.Kind == TSqlTokenKind::Word && EndsSingleTable(UpperCase(X.Text))) return false;
  }
  return !Items.empty();
}

// Returns the editor to the read-only state, since FKeyField being -1 is what Editable tests.
void TQueryResultEditor::Clear() {
  FSchema.clear();
  FTable.clear();
  FAlias.clear();
  FItems.clear();
  FCatalogColumns.Clear();
  FKeys.Clear();
  FColumns.clear();
  FTypes.clear();
  FKeyField = -1;
}

bool TQueryResultEditor::PrepareTable(const std::string& Sql) {
  // Clearing first means every false return below leaves the editor read-only, with nothing kept
  // from an earlier query.
  Clear();
  if (!FDictionary || !FDictionary->Connection()) return false;
  std::string Schema, Table;
  std::vector<std::string> Items;
  if (!ParseSingleTableQuery(Sql, Schema, Table, Items)) return false;
  try {
    // An unqualified table is looked up in the connection's current schema, and that schema is
    // what FSchema records.
    if (Schema.empty()) Schema = FDictionary->GetCurrentSchema();
    const std::unique_ptr<TTableInfo> Info = FDictionary->GetTableInfo(Schema, Table);
    if (Info->Fields.Empty()) return false;
    // Key candidates: a primary key of one column, and every unique index of one column.
    if (Info->PrimaryKeys.Count() == 1) FKeys.Add(Info->PrimaryKeys.Names(0));
    // Composite keys are skipped because one value must identify the row in the WHERE. An index
    // counts only when its column text has no comma and Uniques gives "UNIQUE" for its name.
    for (int I = 0; I < Info->IndexFields.Count(); ++I) {
      const std::string IndexColumns = Info->IndexFields.ValueFromIndex(I);
      if (!IndexColumns.empty() && IndexColumns.find(',') == std::string::npos &&
          Info->Uniques.Values(Info->IndexFields.Names(I)) == "UNIQUE")
        FKeys.Add(IndexColumns);
    }
    if (FKeys.Empty()) return false;
    FCatalogColumns = Info->Fields;
  } catch (const std::exception& E) {
    TLog::Global().Error("TQueryResultEditor.PrepareTable: " + std::string(E.what()));
    Clear();
    return false;
  }
  // The alias of the table, when one is written: the word after the table name.
  std::vector<TSqlToken> T;
  for (const TSqlToken& X : LexSql(Sql))
    if (!IsTrivia(X)) T.push_back(X);
  // The alias is taken from the first FROM token: the name two tokens on, or four when the table
  // is schema-qualified. Example: "FROM HR.EMP E WHERE" gives E. "FROM EMP WHERE" gives no alias,
  // because WHERE and ORDER are excluded.
  for (size_t I = 0; I + 1 < T.size(); ++I)
    if (T[I].Kind == TSqlTokenKind::Word && SameText(T[I].Text, "FROM")) {
      size_t J = I + 2;
      if (J + 1 < T.size() && T[J].Kind == TSqlTokenKind::Symbol && T[J].Text == ".") J += 2;
      if (J < T.size() && IsName(T[J]) && !SameText(T[J].Text, "WHERE") && !SameText(T[J].Text, "ORDER"))
        FAlias = StoredName(T[J]);
      break;
    }
  // The members are set only after every check has passed, so each early return above leaves them
  // empty.
  FSchema = Schema;
  FTable = Table;
  FItems = std::move(Items);
  return true;
}

bool TQueryResultEditor::MapFields(const std::vector<std::string>& FieldNames, const std::vector<TFieldType>& FieldTypes) {
  // Only the mapping is reset; what PrepareTable stored stays. This lets MapFields run again for
  // another field list of the same query.
  FColumns.clear();
  FTypes.clear();
  FKeyField = -1;
  // FCatalogColumns is empty unless PrepareTable succeeded, so this check also enforces the call
  // order.
  if (FCatalogColumns.Empty()) return false;
  // The catalog's spelling of a column: the same name, else the only one that differs in case
  // alone (the stand-in server keeps unquoted names in lower case).
  auto ColumnOf = [&](const std::string& Name) {
    std::string Found;
    int Matches = 0;
    for (const std::string& C : FCatalogColumns.Items()) {
      if (C == Name) return C;
      if (SameText(C, Name)) {
        Found = C;
        ++Matches;
      }
    }
    return Matches == 1 ? Found : std::string();
  };
  std::vector<std::string> Mapped(FieldNames.size());
  // With "*", fields are matched to columns by name alone. Otherwise the n-th item must produce
  // the n-th field, so the two counts must agree.
  if (FItems.size() == 1 && FItems[0] == "*") {
    for (size_t F = 0; F < FieldNames.size(); ++F) Mapped[F] = ColumnOf(FieldNames[F]);
  } else {
    if (FItems.size() != FieldNames.size()) return false;
    for (size_t F = 0; F < FItems.size(); ++F) {
      const std::string Column = ItemColumn(FItems[F], FTable, FAlias);
      // The item must read the column the result names it after.
      if (!Column.empty() && SameText(Column, FieldNames[F])) Mapped[F] = ColumnOf(Column);
    }
  }
  int Key = -1;
  // The first mapped field whose column is a key candidate becomes the key. Any other key columns
  // in the result stay editable.
  for (size_t F = 0; F < Mapped.size() && Key < 0; ++F)
    if (!Mapped[F].empty() && FKeys.IndexOf(Mapped[F]) >= 0) Key = static_cast<int>(F);
  if (Key < 0) return false;
  FColumns = std::move(Mapped);
  FTypes = FieldTypes;
  // Missing types are filled with ftUnknown, which FieldEditable refuses, and extra types are
  // dropped.
  FTypes.resize(FColumns.size(), TFieldType::ftUnknown);
  FKeyField = Key;
  return true;
}

bool TQueryResultEditor::Prepare(const std::string& Sql, const std::vector<std::string>& FieldNames,
                                 const std::vector<TFieldType>& FieldTypes) {
  return PrepareTable(Sql) && MapFields(FieldNames, FieldTypes);
}

bool TQueryResultEditor::FieldEditable(int Field) const {
  // Out-of-range fields and the key field are rejected. The key is never changed because it is
  // what the WHERE compares.
  if (!Editable() || Field < 0 || Field >= static_cast<int>(FColumns.size()) || Field == FKeyField) return false;
  return !FColumns[Field].empty() && !IsLargeOrBinary(FTypes[Field]);
}

std::string TQueryResultEditor::UpdateSql(int Field) const {
  if (!FieldEditable(Field)) throw EDatabaseError("The field can not be changed");
  const TDBHelper& Helper = *FDictionary->DBHelper();
  auto Expression = [&](const char* Param, TFieldType Type) {
    // An empty function name means the value binds as it is. Otherwise the reference is wrapped in
    // the call. Example: if the helper gives TO_DATE for a DATE column, the text is
    // TO_DATE(:NEW_VALUE,'yyyy-mm-dd hh24:mi:ss').
    const std::string Function = Helper.GetStringToDateFunction(Type);
    const std::string Ref = ":" + std::string(Param);
    if (Function.empty()) return Ref;
    const char* Format = Type == TFieldType::ftTimeStamp || Type == TFieldType::ftTimeStampOffset ? TIMESTAMP_FORMAT
                                                                                                     : DATE_FORMAT;
    return Function + "(" + Ref + ",'" + Format + "')";
  };
  // The key column's own type chooses its conversion, so a DATE key is compared through the same
  // function. Names are quoted by the helper, and values never enter the text.
  return "update " + Helper.GetFullTableName(FSchema, FTable) + " set " + Helper.QuoteName(FColumns[Field]) + "=" +
         Expression(NEW_VALUE, FTypes[Field]) + " where " + Helper.QuoteName(FColumns[FKeyField]) + "=" +
         Expression(KEY_VALUE, FTypes[FKeyField]);
}

void TQueryResultEditor::Update(int Field, const std::string& KeyValue, const std::optional<std::string>& Value) {
  const std::string Sql = UpdateSql(Field);
  TLog::Global().Debug("TQueryResultEditor.Update: " + Sql);
  TQuery Q(FDictionary->Connection());
  Q.SetSQL(Sql);
  // Empty text binds null just as std::nullopt does, so an empty string can not be stored. Numeric
  // columns bind as ftFloat. The key goes through the same lambda, so an empty KeyValue binds
  // null; "= null" matches no row, and the update fails as not found.
  auto Bind = [](TParam& P, const std::optional<std::string>& V, TFieldType Type) {
    if (!V || V->empty()) {
      P.Clear();
      P.SetDataType(IsNumericFieldType(Type) ? TFieldType::ftFloat : TFieldType::ftString);
      return;
    }
    P.SetAsString(*V);
    if (IsNumericFieldType(Type)) P.SetDataType(TFieldType::ftFloat);
  };
  Bind(Q.ParamByName(NEW_VALUE), Value, FTypes[Field]);
  Bind(Q.ParamByName(KEY_VALUE), KeyValue, FTypes[FKeyField]);
  // In a transaction of its own unless one is open, so that a change that does not hit exactly
  // one row is undone.
  TConnection& C = *FDictionary->Connection();
  // Own records whether this call opened the transaction. Only then does it commit or roll back; a
  // transaction the caller opened is left for the caller to end.
  const bool Own = !C.InTransaction();
  if (Own) C.StartTransaction();
  try {
    Q.Execute();
    // The count is checked inside the try, so a wrong count rolls back a transaction of its own. 0
    // means the key matched nothing, and more than 1 means the key column holds duplicates.
    if (Q.RowsAffected() != 1)
      throw EDatabaseError(Q.RowsAffected() == 0 ? "The row was not found: it may have been changed or deleted"
                                                 : "More than one row has this key; nothing was changed");
  } catch (...) {
    if (Own) C.Rollback();
    throw;
  }
  // The commit is reached only after exactly one row was changed.
  if (Own) C.Commit();
}
