/*
 * Builds the SQL text that loads rows into one destination table, from the table structure given
 * to SetTableStruct and the dialect helper created for that structure's database type. Prepare
 * must run before the builders that read per-field state; GetWriteSql, GetParamInsertSql and
 * CheckLoadable call it themselves. Prepare fixes, per field and in the structure's field order, a
 * unique parameter name, a class (string, date, number, LOB), the date format spec, whether the
 * client reads the date natively, and the parameter expression. The statement builders then join
 * the quoted field names with those expressions, and the keyed statements first test the update
 * key with UpdateKeyProblem.
 */
#include "dest/oracle/SqlCreator.h"

#include <algorithm>

#include "db/FieldType.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/ParamText.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

namespace {

// Puts the values clause, and the where clause of an update, on a line of its own in the statement
// text.
const char* const CRLF = "\r\n";
// A translated date conversion that contains this word is used as the whole expression, with the
// word replaced by the field's parameter reference.
const char* const PARAM_NAME_PLACEHOLDER = "ParamName";

}  // namespace

TSqlCreator::TSqlCreator() = default;

TSqlCreator::~TSqlCreator() = default;

// Only Prepare and HasFieldDBType test for a missing structure; every other builder needs one to
// be set, and a null Struct gets a helper for an empty type key.
void TSqlCreator::SetTableStruct(TTableStruct* Struct) {
  FTableStruct = Struct;
  FDBHelper = TDBObjectFactory::CreateDBHelperFor(Struct ? Struct->DBTypeKey() : std::string());
}

void TSqlCreator::Prepare() {
  if (!FTableStruct) throw Exception("TSqlCreator.Prepare: no table structure");
  FTableStruct->DateFormatParser().ClearLearnedFormats();
  FFieldNames = FTableStruct->FieldNames().Items();
  FParamNames.clear();
  TStringList Taken;
  // A name that is already taken is passed through MakeUniqueName until it is free, so two fields
  // whose names give the same parameter name get distinct ones, and the first keeps the plain
  // name. Taken goes on to PrepareNativeDates, so the second parameters of date fields avoid these
  // names as well.
  for (const std::string& Field : FFieldNames) {
    std::string Name = MakeParamName(Field);
    while (Taken.IndexOf(Name) >= 0) Name = MakeUniqueName(Name, 30, 4);
    Taken.Add(Name);
    FParamNames.push_back(Name);
  }
  // The order matters: the classes and the format specs must be in place before PrepareNativeDates
  // reads them, and the expressions are built last because they depend on the classes.
  ClassifyFields();
  FDateFormatSpecs.clear();
  for (const std::string& Field : FFieldNames) FDateFormatSpecs.push_back(FTableStruct->DateFormats().Values(Field));
  PrepareNativeDates(Taken);
  FParamExpressions.clear();
  for (int i = 0; i < FieldCount(); ++i) FParamExpressions.push_back(GetFieldParamExpression(i));
}

// When the structure knows field types, each type alone decides the class: date-time first, then
// numeric, then LOB, and anything else stays a string. Without types, a field that has a date
// format is a date and a field on the numeric list is a number; no field becomes a LOB.
void TSqlCreator::ClassifyFields() {
  FDateFields.Clear();
  FNumberFields.Clear();
  FLobFields.Clear();
  FHasBinaryLob = false;
  FFieldClasses.assign(FFieldNames.size(), TFieldClass::fcString);
  const auto& Types = FTableStruct->FieldTypes();
  if (!Types.empty()) {
    for (size_t i = 0; i < FFieldNames.size(); ++i) {
      const auto It = Types.find(FFieldNames[i]);
      const TFieldType T = It == Types.end() ? TFieldType::ftUnknown : It->second;
      if (IsDateTimeType(T)) {
        FDateFields.Add(FFieldNames[i]);
        FFieldClasses[i] = TFieldClass::fcDate;
      } else if (IsNumericFieldType(T)) {
        FNumberFields.Add(FFieldNames[i]);
        FFieldClasses[i] = TFieldClass::fcNumber;
      } else if (IsLobType(T)) {
        FLobFields.Add(FFieldNames[i]);
        FFieldClasses[i] = TFieldClass::fcLob;
        if (IsBinaryLobType(T)) FHasBinaryLob = true;
      }
    }
    // This return means that, once types are known, the date formats and the numeric lists play no
    // part in classification.
    return;
  }
  // The list set by SetNumericFields is used in place of the structure's list only when it is not
  // empty.
  const TStringList& Numeric = FNumericFieldsOverride.Empty() ? FTableStruct->NumericFields() : FNumericFieldsOverride;
  for (size_t i = 0; i < FFieldNames.size(); ++i) {
    if (FTableStruct->DateFormats().IndexOfName(FFieldNames[i]) >= 0) {
      FDateFields.Add(FFieldNames[i]);
      FFieldClasses[i] = TFieldClass::fcDate;
    } else if (Numeric.IndexOf(FFieldNames[i]) >= 0) {
      FNumberFields.Add(FFieldNames[i]);
      FFieldClasses[i] = TFieldClass::fcNumber;
    }
  }
}

// The comparison is exact and case-sensitive, so "NULL" is not a token. Only "n/a" is accepted
// with either case on each letter, so "N/A" and "n/A" also match.
bool TSqlCreator::IsNullDateToken(std::string_view Value) {
  static constexpr std::string_view TOKENS[] = {"-",
                                                "--",
                                                "null",
                                                "1899-12-31",
                                                "1899-12-31 00:00:00",
                                                "1900-01-01",
                                                "1900-01-01 00:00:00",
                                                "0000-00-00 00:00:00.0",
                                                "00-00-0000",
                                                "0/0/0 0:0:0.0"};
  for (std::string_view Token : TOKENS)
    if (Value == Token) return true;
  return Value.size() == 3 && (Value[0] == 'n' || Value[0] == 'N') && Value[1] == '/' && (Value[2] == 'a' || Value[2] == 'A');
}

// Only mapped fields are looked at, and the type text must be equal exactly, case included.
bool TSqlCreator::HasFieldDBType(const std::string& TypeName) const {
  if (!FTableStruct) return false;
  const TStringList& Types = FTableStruct->ColumnDBTypes();
  for (const std::string& Field : FTableStruct->FieldNames().Items()) {
    const int At = Types.IndexOfName(Field);
    if (At >= 0 && Types.ValueFromIndex(At) == TypeName) return true;
  }
  return false;
}

TFieldType TSqlCreator::FieldType(int Index) const {
  const auto& Types = FTableStruct->FieldTypes();
  const auto It = Types.find(FFieldNames.at(Index));
  return It == Types.end() ? TFieldType::ftUnknown : It->second;
}

std::string TSqlCreator::FieldDBType(int Index) const {
  return FTableStruct->ColumnDBTypes().Values(FFieldNames.at(Index));
}

bool TSqlCreator::IsDateField(const std::string& FieldName) const { return FDateFields.IndexOf(FieldName) >= 0; }
bool TSqlCreator::IsNumberField(const std::string& FieldName) const { return FNumberFields.IndexOf(FieldName) >= 0; }
bool TSqlCreator::IsLobField(const std::string& FieldName) const { return FLobFields.IndexOf(FieldName) >= 0; }

std::string TSqlCreator::PlainParamExpression(int Index) const {
  const std::string DBType = FieldDBType(Index);
  // Without a database type the expression is the bare reference ":P"; with one, the dialect
  // decides how the parameter is wrapped for that type.
  if (DBType.empty()) return ":" + FParamNames[Index];
  return FDBHelper->GetParamExpression(FParamNames[Index], DBType);
}

std::string TSqlCreator::GetFieldParamExpression(int Index) const {
  switch (FFieldClasses[Index]) {
    case TFieldClass::fcLob: {
      const std::string DBType = FieldDBType(Index);
      if (DBType.empty()) return ":" + FParamNames[Index];
      return FDBHelper->GetLobParamExpression(FParamNames[Index], DBType);
    }
    case TFieldClass::fcDate:
      return GetDateParamExpression(Index);
    default:
      return PlainParamExpression(Index);
  }
}

std::string TSqlCreator::GetDateParamExpression(int Index) const {
  return GetDateParamExpression(Index, FParamNames[Index]);
}

// For a different ParamName, the field's own expression is built and its references are swapped,
// so both forms stay identical apart from the name. Without types the column is taken to be
// ftDateTime. For a helper whose function is to_date, a field HIRED with the model YYYY-MM-DD
// gives "to_date(:HIRED,'YYYY-MM-DD')".
std::string TSqlCreator::GetDateParamExpression(int Index, const std::string& ParamName) const {
  if (ParamName != FParamNames[Index]) {
    const std::string Own = GetDateParamExpression(Index);
    return ParamText::ReplaceReference(Own, ":" + FParamNames[Index], ":" + ParamName);
  }
  if (!FDBHelper->UseStringToDateFunction()) return PlainParamExpression(Index);
  const TFieldType Type = FTableStruct->FieldTypes().empty() ? TFieldType::ftDateTime : FieldType(Index);
  const std::string Format = FTableStruct->DateFormats().Values(FFieldNames[Index]);
  // A format model never holds a single quote; one in a session's field map would end the quoted
  // model inside the statement.
  if (Format.find('\'') != std::string::npos)
    throw EConvertError("Date format of column " + FFieldNames[Index] + " must not contain a single quote: " + Format);
  const std::string Translated = FTableStruct->DateFormatParser().GetSqlConvertExpression(Format, Type);
  // An empty translation or the auto-detect setting leaves the conversion to the plain parameter
  // expression.
  if (Trim(Translated).empty() || LowerCase(Translated) == AUTO_DETECT) return PlainParamExpression(Index);
  if (Translated.find(PARAM_NAME_PLACEHOLDER) != std::string::npos)
    return ReplaceAll(Translated, PARAM_NAME_PLACEHOLDER, ":" + FParamNames[Index]);
  return FDBHelper->GetStringToDateFunction(Type) + "(:" + FParamNames[Index] + ",'" +
         FDBHelper->EscapeString(Translated) + "')";
}

std::string TSqlCreator::GetTruncateSql() const {
  return "truncate table " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table());
}

std::string TSqlCreator::GetDeleteSql() const {
  return "delete from " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table());
}

// This statement needs Prepare to have run, since it uses the prepared field names and
// expressions.
std::string TSqlCreator::GetInsertSql() const {
  return "insert into " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
         FDBHelper->GetQuotedNameList(FFieldNames) + ") " + CRLF + "  values (" + Join(FParamExpressions, ",") + ") ";
}

std::string TSqlCreator::GetParamInsertSql() {
  Prepare();
  // The date rewriting applies only when the type key is not "MsSql". For that key each value is
  // ":" followed by the raw field name, with no conversion and none of the unique parameter names.
  if (FTableStruct->DBTypeKey() != "MsSql") {
    std::vector<std::string> Values = FParamExpressions;
    // For a natively read date with parameter P and text parameter T, the value becomes
    // "coalesce(to_date(:P,'<canonical>'),<own conversion of :T>)". When P holds null, because the
    // client could not read the value, the server converts the text in T instead.
    for (int i = 0; i < FieldCount(); ++i)
      if (HasNativeDate(i))
        Values[i] = (HasNativeTimestamp(i) ? std::string("coalesce(to_timestamp(:") + FParamNames[i] + ",'" +
                                                 CANONICAL_TIMESTAMP_MODEL + "'),"
                                           : std::string("coalesce(to_date(:") + FParamNames[i] + ",'" +
                                                 CANONICAL_DATE_MODEL + "'),") +
                    GetDateParamExpression(i, FDateTextParamNames[i]) + ")";
    return "insert into " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
           FDBHelper->GetQuotedNameList(FFieldNames) + ") " + CRLF + "  values (" + Join(Values, ",") + ") ";
  }
  std::vector<std::string> Values;
  for (const std::string& Field : FFieldNames) Values.push_back(":" + Field);
  return "insert into " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
         FDBHelper->GetQuotedNameList(FFieldNames) + ") " + CRLF + "  values (" + Join(Values, ",") + ") ";
}

void TSqlCreator::PrepareNativeDates(TStringList& TakenParamNames) {
  // Every per-field vector is reset to the field count, so index lookups stay valid for every
  // field even when no date can be read natively.
  FNativeDates.Reset(FFieldNames.size());
  FDateTextParamNames.assign(FFieldNames.size(), std::string());
  FDateAsIs.assign(FFieldNames.size(), false);
  if (!FDBHelper->UseStringToDateFunction()) return;
  for (int i = 0; i < FieldCount(); ++i) {
    if (FFieldClasses[i] != TFieldClass::fcDate) continue;
    const TFieldType Type = FTableStruct->FieldTypes().empty() ? TFieldType::ftDateTime : FieldType(i);
    const bool Timestamp = Type == TFieldType::ftTimeStamp;
    if (Type != TFieldType::ftDateTime && Type != TFieldType::ftDate && !Timestamp) continue;
    // A dialect whose conversion function is not to_date or to_timestamp cannot take the canonical
    // model, so the field stays with the server's conversion.
    if (LowerCase(FDBHelper->GetStringToDateFunction(Type)) != (Timestamp ? "to_timestamp" : "to_date")) continue;
    const std::string Format = FTableStruct->DateFormats().Values(FFieldNames[i]);
    if (Format.find('\'') != std::string::npos) continue;
    const std::string Model = UpperCase(Trim(FTableStruct->DateFormatParser().GetSqlConvertExpression(Format, Type)));
    // A model containing "(" is a whole conversion expression rather than a format model, so it
    // cannot be read natively.
    if (Model.empty() || Model.find('(') != std::string::npos || Model == UpperCase(AUTO_DETECT)) continue;
    if (!FNativeDates.Set(static_cast<size_t>(i), Model, Timestamp)) continue;
    std::string TextName = FParamNames[i];
    // The loop is a do-while, so the text name always differs from the field's own parameter name,
    // which is already in Taken. Adding it to Taken then keeps later fields from reusing it.
    do TextName = MakeUniqueName(TextName, 30, 4);
    while (TakenParamNames.IndexOf(TextName) >= 0);
    TakenParamNames.Add(TextName);
    FDateTextParamNames[i] = TextName;
    // This reads FDateFormatSpecs, which Prepare fills before it calls this method.
    FDateAsIs[i] = FTableStruct->DateFormatParser().ConvertsAsIs(FDateFormatSpecs[static_cast<size_t>(i)]);
  }
}

const std::string& TSqlCreator::DateTextParamName(int Index) const { return FDateTextParamNames.at(Index); }

std::string TSqlCreator::UpdateKey() const { return FTableStruct->UpdateKey(); }

// The trimmed key is compared case-insensitively and as a whole with each mapped field name, so a
// key naming several fields at once matches none of them.
std::string TSqlCreator::UpdateKeyProblem() const {
  const std::string Key = Trim(UpdateKey());
  const std::string Fields = "the mapped fields are " + Join(FTableStruct->FieldNames().Items(), ", ");
  if (Key.empty())
    return "UpdateKey is empty; an " + std::string(LoadTypeName(FTableStruct->LoadType())) + " load needs a key field (" +
           Fields + ")";
  for (const std::string& Field : FTableStruct->FieldNames().Items())
    if (SameText(Field, Key)) return "";
  return "UpdateKey \"" + Key + "\" is not a mapped field (" + Fields + ")";
}

void TSqlCreator::CheckLoadable() {
  Prepare();
  const std::string Table = FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table());
  const TStringList& Columns = FTableStruct->AllColumns();
  // The check against the table's columns is skipped when the structure lists no columns.
  if (!Columns.Empty())
    for (const std::string& Field : FFieldNames)
      if (Columns.IndexOf(Field) < 0)
        throw EConvertError("Field \"" + Field + "\" of the field map is not a column of table " + Table +
                            " (its columns are " + Join(Columns.Items(), ", ") + ")");
  const TLoadType LoadType = FTableStruct->LoadType();
  if (IsKeyedLoad(LoadType)) {
    const std::string Problem = UpdateKeyProblem();
    if (!Problem.empty()) throw EConvertError(Problem + "; nothing was written to table " + Table);
    // An Update whose only mapped field is the key would leave its set clause empty.
    if (LoadType == TLoadType::Update && FieldCount() == 1)
      throw EConvertError("UpdateKey \"" + Trim(UpdateKey()) +
                          "\" is the only mapped field; an Update load has no column to set");
  }
  // Only fields classed as dates have their formats checked, so a format on a field typed
  // otherwise is never checked here.
  for (int i = 0; i < FieldCount(); ++i) {
    if (FFieldClasses[i] != TFieldClass::fcDate) continue;
    const std::string Format = FTableStruct->DateFormats().Values(FFieldNames[i]);
    const std::string Problem = FTableStruct->DateFormatParser().CheckFormat(Format);
    if (!Problem.empty())
      throw EConvertError("Date format \"" + Format + "\" of column " + FFieldNames[i] + " can not be used: " + Problem);
  }
}

// Needs Prepare. With fields ID and NAME, key "id", and plain expressions and names, the result is
// "update T set NAME=:NAME", a line break, then "where ID=:ID ". The key is compared with
// SameText.
std::string TSqlCreator::GetUpdateSql() const {
  // Without its key condition the statement would set every row of the table to each record.
  if (const std::string Problem = UpdateKeyProblem(); !Problem.empty()) throw EConvertError(Problem);
  const std::string Key = Trim(UpdateKey());
  std::string Sets, Condition;
  for (int i = 0; i < FieldCount(); ++i) {
    const std::string Quoted = FDBHelper->QuoteName(FFieldNames[i]);
    if (!SameText(FFieldNames[i], Key))
      Sets += Quoted + "=" + FParamExpressions[i] + ",";
    else
      Condition = "where " + Quoted + "=" + FParamExpressions[i] + " ";
  }
  // Drops the comma that follows the last set; the clause is empty only when the key is the only
  // field, a case CheckLoadable refuses for Update.
  if (!Sets.empty() && Sets.back() == ',') Sets.pop_back();
  return "update " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " set " + Sets +
         CRLF + Condition;
}

std::string TSqlCreator::GetMergeSql() const {
  if (const std::string Problem = UpdateKeyProblem(); !Problem.empty()) throw EConvertError(Problem);
  return FDBHelper->GetUpsertSql(FTableStruct->Schema(), FTableStruct->Table(), FParamExpressions, FFieldNames,
                                 Trim(UpdateKey()));
}

std::string TSqlCreator::GetInsertSelectSql() const {
  return "insert into " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
         FDBHelper->GetQuotedNameList(FFieldNames) + ")" + CRLF + "  select " + Join(FParamExpressions, ",") + " from dual";
}

// Fields and Values are paired by position, and Values.at throws when Values is the shorter one.
// Empty Fields gives an empty condition.
std::string TSqlCreator::GetMatchCondition(const std::vector<int>& Fields, const std::vector<std::string>& Values) const {
  std::string Condition;
  for (size_t K = 0; K < Fields.size(); ++K)
    Condition += std::string(K ? " and " : "") + FDBHelper->QuoteName(FieldName(Fields[K])) + "=" + Values.at(K);
  return Condition;
}

std::string TSqlCreator::GetKeyCondition(const std::vector<int>& Fields) const {
  std::vector<std::string> Expressions;
  for (const int F : Fields) Expressions.push_back(FParamExpressions.at(static_cast<size_t>(F)));
  return GetMatchCondition(Fields, Expressions);
}

std::string TSqlCreator::GetInCondition(const std::vector<int>& Fields, const std::string& Subquery) const {
  std::vector<std::string> Names;
  for (const int F : Fields) Names.push_back(FDBHelper->QuoteName(FieldName(F)));
  // One field is written bare, as "A in (...)", while several are written as a tuple, as "(A,B) in
  // (...)".
  return (Names.size() == 1 ? Names[0] : "(" + Join(Names, ",") + ")") + " in (" + Subquery + ")";
}

std::string TSqlCreator::GetUpdateByKeySql(const std::vector<int>& Key) const {
  std::string Sets;
  for (int F = 0; F < FieldCount(); ++F) {
    if (std::find(Key.begin(), Key.end(), F) != Key.end()) continue;
    Sets += std::string(Sets.empty() ? "" : ",") + FDBHelper->QuoteName(FFieldNames[static_cast<size_t>(F)]) + "=" +
            FParamExpressions[static_cast<size_t>(F)];
  }
  // With nothing but key fields mapped, the key's first column is set to itself, which keeps the
  // statement valid. Key.at(0) throws when the key is empty.
  if (Sets.empty()) {
    const std::string First = FDBHelper->QuoteName(FieldName(Key.at(0)));
    Sets = First + "=" + First;
  }
  return "update " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " set " + Sets +
         " where " + GetKeyCondition(Key);
}

std::string TSqlCreator::GetDeleteWhereSql(const std::string& Condition) const {
  return GetDeleteSql() + " where " + Condition;
}

std::string TSqlCreator::GetSelectWhereSql(const std::vector<int>& Fields, const std::string& Condition) const {
  std::vector<std::string> Names;
  for (const int F : Fields) Names.push_back(FDBHelper->QuoteName(FieldName(F)));
  return "select " + Join(Names, ",") + " from " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) +
         " where " + Condition;
}

std::string TSqlCreator::GetExistsSql(const std::string& Condition) const {
  return "select 1 from " + FDBHelper->GetFullTableName(FTableStruct->Schema(), FTableStruct->Table()) + " where " + Condition;
}

std::string TSqlCreator::GetSequenceCheckSql(const std::string& SequenceSql) {
  return "SELECT " + SequenceSql + ".NEXTVAL FROM DUAL WHERE 1 = 0";
}

std::string TSqlCreator::GetSequenceValuesSql(const std::string& SequenceSql) {
  return "SELECT " + SequenceSql + ".NEXTVAL FROM DUAL CONNECT BY LEVEL <= :" + SEQUENCE_COUNT_PARAM;
}

// Every load type other than Update and Upsert is given the insert.
std::string TSqlCreator::GetWriteSql() {
  Prepare();
  if (FTableStruct->LoadType() == TLoadType::Update) return GetUpdateSql();
  if (FTableStruct->LoadType() == TLoadType::Upsert) return GetMergeSql();
  return GetInsertSql();
}

std::string TSqlCreator::ConvertDateText(const std::string& FieldName, const std::string& Value) {
  return FTableStruct->DateFormatParser().ConvertValue(Value, FTableStruct->DateFormats().Values(FieldName));
}

std::string TSqlCreator::ConvertDateText(int Index, const std::string& Value) {
  // Before Prepare has filled the specs, the lookup goes by field name instead; an index outside
  // the fields then throws from the at call in FieldName.
  if (Index < 0 || Index >= static_cast<int>(FDateFormatSpecs.size())) return ConvertDateText(FieldName(Index), Value);
  return FTableStruct->DateFormatParser().ConvertValue(Value, FDateFormatSpecs[static_cast<size_t>(Index)]);
}

std::string TSqlCreator::ReplaceParamReference(const std::string& Sql, int Index, const std::string& Text) const {
  // The whole ":P" reference is handed to ParamText, so a literal written in place keeps the
  // conversion call that wraps it.
  return ParamText::ReplaceReference(Sql, ":" + FParamNames.at(static_cast<size_t>(Index)), Text);
}

std::string TSqlCreator::ReplaceParamWithSql(const std::string& Sql, int Index, const std::string& Expression) const {
  return ParamText::ReplaceExpression(Sql, FParamExpressions.at(static_cast<size_t>(Index)), Expression);
}

// Only FDateFields is rebuilt, listing every name in the structure's date formats; FFieldClasses
// and the expressions change only at the next Prepare.
void TSqlCreator::PrepareDateFieldsFromSample(const TSampleRows& Samples) {
  FTableStruct->ReadSourceSampleForToFile(Samples);
  FDateFields.Clear();
  const TStringList& Formats = FTableStruct->DateFormats();
  for (int i = 0; i < Formats.Count(); ++i) FDateFields.Add(Formats.Names(i));
}

// The list takes effect at the next ClassifyFields, and only when the structure has no field
// types.
void TSqlCreator::SetNumericFields(const std::map<std::string, TFieldType>& FieldTypes) {
  FNumericFieldsOverride.Clear();
  for (const auto& [Name, Type] : FieldTypes)
    if (IsNumericFieldType(Type)) FNumericFieldsOverride.Add(Name);
}
