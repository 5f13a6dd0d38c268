/*
 * Builds the pieces of a CREATE TABLE statement. ColumnDefinitionText and ConstraintText each give
 * one line, CreateTableText wraps those lines in the statement, and ObjectNameText writes a
 * constraint or index name. Every function takes a TDdlLayout, so the same code yields both looks,
 * and column and referenced names always go through the helper's QuoteName.
 */
#include "tablecreate/TableDdl.h"

#include "dest/oracle/DBHelper.h"
#include "dest/oracle/PlainIdentifier.h"
#include "text/TextUtil.h"

const TDdlLayout NEW_TABLE_LAYOUT = {"", true, "", ",", " not null ", true};
const TDdlLayout MODEL_LAYOUT = {"  ", false, " ", ", ", " not null", false};

namespace {

std::string Keyword(const char* Word, const TDdlLayout& Layout) {
  return Layout.UpperKeywords ? TextUtil::UpperCase(Word) : std::string(Word);
}

std::string NameList(const TDBHelper& Helper, const std::vector<std::string>& Names, const TDdlLayout& Layout) {
  std::string S = std::string(Layout.BeforeList) + "(";
  // An empty list gives just the parentheses. Names are joined with the layout's separator, with
  // none before the first.
  for (size_t I = 0; I < Names.size(); ++I) S += (I == 0 ? "" : Layout.ListSeparator) + Helper.QuoteName(Names[I]);
  return S + ")";
}

}  // namespace

std::string ColumnDefinitionText(const TDBHelper& Helper, const TColumnDdl& Column, const TDdlLayout& Layout) {
  // Only the type is trimmed. The default and auto-increment clauses are appended as given, so
  // each must bring its own leading blank.
  return Helper.QuoteName(Column.Name) + " " + TextUtil::Trim(Column.Type) + Column.DefaultClause +
         (Column.NotNull ? Layout.NotNull : "") + Column.AutoIncrementClause;
}

std::string ObjectNameText(const TDBHelper& Helper, const std::string& Name, const TDdlLayout& Layout) {
  // The name is quoted as given when the layout wants quotes or the name is not a bare identifier.
  // Otherwise it is written as typed unless it is a reserved word.
  if (!Layout.BareObjectNames || !IsBareIdentifier(Name)) return Helper.QuoteName(Name);
  return IsReservedWord(Name) ? Helper.QuoteName(TextUtil::UpperCase(Name)) : Name;
}

std::string ConstraintText(const TDBHelper& Helper, const TConstraintDdl& Constraint, const TDdlLayout& Layout) {
  const bool Primary = Constraint.Kind == TConstraintKind::PrimaryKey;
  std::string S = Keyword("constraint ", Layout) + ObjectNameText(Helper, Constraint.Name, Layout) +
                  Keyword(Primary ? " primary key" : " foreign key", Layout) +
                  NameList(Helper, Constraint.Columns, Layout);
  if (!Primary)
    S += Keyword(" references ", Layout) + Helper.GetFullTableName(Constraint.RefSchema, Constraint.RefTable) +
         NameList(Helper, Constraint.RefColumns, Layout);
  return S;
}

std::string CreateTableText(const std::string& FullName, const std::vector<std::string>& Lines,
                            const TDdlLayout& Layout) {
  std::string S = "create table " + FullName + " (";
  // Two lines with indent "  " give "create table T (\r\n  a,\r\n  b\r\n)". The opening key words
  // stay lower case whatever UpperKeywords says.
  for (size_t I = 0; I < Lines.size(); ++I) S += (I == 0 ? "\r\n" : ",\r\n") + std::string(Layout.Indent) + Lines[I];
  return S + "\r\n)";
}
