#pragma once
// Builds the statements that load rows into the destination table (insert, update, MERGE, truncate,
// delete; for related tables the update and delete by a key, the guarded insert ... select and the
// queries of a sequence) from the destination table structure: parameter names and expressions,
// the date models the statements convert with (the client's reading of dates in those models is
// dest/oracle/NativeDateReader's), and the replacement of a parameter by a literal or an
// expression. What a source value becomes (NULLIF, numbers, the literal of a value) is the value
// binder's (dest/oracle/ValueBinder). Each table writer and each SQL script writer owns one
// builder; the writers run the statements.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldType.h"
#include "dest/oracle/NativeDateReader.h"
#include "text/Object.h"
#include "text/StringList.h"
#include "engine/write/DataWriter.h"

class TTableStruct;
class TDBHelper;

//! The model of a date the client has already read: the array form of the insert sends such a date
//! in this one fixed, exact model, which the server reads without interpreting the column's own
//! model again (the stand-in transport turns exactly this call into a plain cast).
inline constexpr const char* CANONICAL_DATE_MODEL = "FXYYYY-MM-DD HH24:MI:SS";
//! The same for a timestamp the client has already read: always nine fraction digits, of which only
//! the first six may be other than 0 (a value with finer fractions is left to the server's own
//! conversion), so that a reader rounding to microseconds reads it exactly.
inline constexpr const char* CANONICAL_TIMESTAMP_MODEL = "FXYYYY-MM-DD HH24:MI:SS.FF9";

class TSqlCreator : public TObject {
public:
  TSqlCreator();
  ~TSqlCreator() override;
  TSqlCreator(const TSqlCreator&) = delete;
  TSqlCreator& operator=(const TSqlCreator&) = delete;
  std::string ClassName() const override { return "TSqlCreator"; }

  //! Keeps Struct (not owned) and creates the dialect for its database type.
  void SetTableStruct(TTableStruct* Struct);
  TTableStruct* TableStruct() const { return FTableStruct; }
  TDBHelper& DBHelper() const { return *FDBHelper; }

  //! Rebuilds parameter names, field classes, date models and parameter expressions.
  void Prepare();

  static bool IsNullDateText(std::string_view Value) {
    if (Value.empty()) return true;
    // Every token starts as one of "-", "n", "N", "18", "19", "00", "0/": most dates are refused at once.
    const char First = Value[0], Second = Value.size() > 1 ? Value[1] : '\0';
    return (First == '-' || First == 'n' || First == 'N' || (First == '1' && (Second == '8' || Second == '9')) ||
            (First == '0' && (Second == '0' || Second == '/'))) &&
           IsNullDateToken(Value);
  }
  //! True when some destination column's database type is exactly TypeName ("BFILE").
  bool HasFieldDBType(const std::string& TypeName) const;
  bool HasLobFields() const { return !FLobFields.Empty(); }
  bool HasBinaryLob() const { return FHasBinaryLob; }

  int FieldCount() const { return static_cast<int>(FFieldNames.size()); }
  const std::string& FieldName(int Index) const { return FFieldNames.at(Index); }
  const std::vector<std::string>& FieldNames() const { return FFieldNames; }
  //! The field's type in the structure; ftUnknown when the structure knows none.
  TFieldType FieldType(int Index) const;
  const std::string& ParamName(int Index) const { return FParamNames.at(Index); }
  const std::vector<std::string>& ParamNames() const { return FParamNames; }
  const std::vector<std::string>& ParamExpressions() const { return FParamExpressions; }
  std::string FieldDBType(int Index) const;
  bool IsDateField(const std::string& FieldName) const;
  bool IsNumberField(const std::string& FieldName) const;
  bool IsLobField(const std::string& FieldName) const;
  //! Field Index is a date field, a number field (after Prepare; by its type, or without types by
  //! its date format and the numeric fields).
  bool IsDateFieldAt(int Index) const { return FFieldClasses.at(static_cast<size_t>(Index)) == TFieldClass::fcDate; }
  bool IsNumberFieldAt(int Index) const { return FFieldClasses.at(static_cast<size_t>(Index)) == TFieldClass::fcNumber; }

  std::string GetTruncateSql() const;
  std::string GetDeleteSql() const;
  std::string GetInsertSql() const;
  //! The insert whose values are bound as arrays: like GetInsertSql, except that a date column whose
  //! model the client reads itself (HasNativeDate) takes two parameters: the date in
  //! CANONICAL_DATE_MODEL, and, for a value the client could not read, the text for the column's own
  //! conversion: "coalesce(to_date(:P,'<canonical>'), <own conversion of :P_T>)"; a timestamp column
  //! the same with to_timestamp and CANONICAL_TIMESTAMP_MODEL.
  std::string GetParamInsertSql();
  //! True when field Index is a date or timestamp column whose model has only numeric elements
  //! (YYYY, MM, DD, HH24, MI, SS, and for a timestamp FF or FF1..FF9), separators and quoted text,
  //! so that ReadNativeDate can read its values (after Prepare).
  bool HasNativeDate(int Index) const { return FNativeDates.Has(Index); }
  //! The name of the second parameter of a HasNativeDate field (unique among the statement's).
  const std::string& DateTextParamName(int Index) const;
  //! Reads Text (a value after ConvertDateText) in field Index's model, exactly: every element with
  //! its full digits (a fraction with 1 to its width of digits, at most 6 of them other than
  //! trailing zeros), every separator as written, a valid calendar date and time. On success Out is
  //! the date in CANONICAL_DATE_MODEL ("2024-01-31 08:05:00"), or for a timestamp column in
  //! CANONICAL_TIMESTAMP_MODEL ("2024-01-31 08:05:00.250000000"), and the result true; otherwise
  //! Out is unchanged and the value goes to the server's own conversion.
  bool ReadNativeDate(int Index, std::string_view Text, std::string& Out) const {
    return FNativeDates.Read(Index, Text, Out);
  }
  //! True when ConvertDateText leaves field Index's values unchanged wherever ReadNativeDate can
  //! read them, so a raw value may be read directly (see TDateFormatParser::ConvertsAsIs).
  bool DateConvertsAsIs(int Index) const { return Index < static_cast<int>(FDateAsIs.size()) && FDateAsIs[Index]; }
  //! True when field Index is read natively as a timestamp (CANONICAL_TIMESTAMP_MODEL).
  bool HasNativeTimestamp(int Index) const { return FNativeDates.Timestamp(Index); }
  std::string GetUpdateSql() const;
  std::string GetMergeSql() const;
  //! The insert as "insert ... select <parameter expressions> from dual": a WHERE clause added to it
  //! decides whether the row is inserted.
  std::string GetInsertSelectSql() const;
  //! "<column>=<value> and ..." over the fields at Fields, each compared with the value of the same
  //! place in Values (an expression written as it is).
  std::string GetMatchCondition(const std::vector<int>& Fields, const std::vector<std::string>& Values) const;
  //! GetMatchCondition with each field's own parameter expression.
  std::string GetKeyCondition(const std::vector<int>& Fields) const;
  //! "<column> in (Subquery)" over the fields at Fields, several of them as one tuple.
  std::string GetInCondition(const std::vector<int>& Fields, const std::string& Subquery) const;
  //! The update of the row the fields at Key find (GetKeyCondition), setting every other field. With
  //! nothing but the key mapped it sets the key's first column to itself: the update then tells only
  //! whether the row is there.
  std::string GetUpdateByKeySql(const std::vector<int>& Key) const;
  //! The delete of the rows where Condition holds.
  std::string GetDeleteWhereSql(const std::string& Condition) const;
  //! The query of the fields at Fields of the rows where Condition holds.
  std::string GetSelectWhereSql(const std::vector<int>& Fields, const std::string& Condition) const;
  //! The query of a constant over the rows where Condition holds: whether such a row is there.
  std::string GetExistsSql(const std::string& Condition) const;
  //! The parameter of GetSequenceValuesSql: how many values to draw.
  static constexpr const char* SEQUENCE_COUNT_PARAM = "KEY_COUNT";
  //! A query of SequenceSql (the sequence's name as SQL text) that draws no value: it fails when the
  //! sequence cannot be read (a query that reads no row draws nothing; CONNECT BY LEVEL would read one
  //! row whatever its bound).
  static std::string GetSequenceCheckSql(const std::string& SequenceSql);
  //! A query of SEQUENCE_COUNT_PARAM values of SequenceSql, one a row: the count is bound, so one
  //! text serves every count and is parsed once.
  static std::string GetSequenceValuesSql(const std::string& SequenceSql);
  //! Prepare, then the statement of the load type: update, MERGE (upsert) or insert.
  std::string GetWriteSql();
  //! Prepare, then refuses a load that cannot be run as its settings say, before anything is
  //! written: a mapped field that is no column of the table, an unknown load type, an Update or
  //! Upsert whose key is not a mapped field (its statement would change every row), an Update with
  //! nothing but the key to set, a date format of a date column that cannot be used. Raises
  //! EConvertError naming the setting and the value at fault.
  void CheckLoadable();

  //! The date text converted with the field's format, matching the model used in the SQL.
  std::string ConvertDateText(const std::string& FieldName, const std::string& Value);
  //! The same for field Index, with the field's format resolved once by Prepare (the per-value path).
  std::string ConvertDateText(int Index, const std::string& Value);
  //! Sql with Text (a literal, written as it is) in place of field Index's parameter reference.
  //! References are replaced as whole tokens and only outside quoted literals and names, so neither a
  //! longer parameter name nor a value already written into the statement can be hit.
  std::string ReplaceParamReference(const std::string& Sql, int Index, const std::string& Text) const;
  //! Sql with the SQL expression Expression (written as it is, no literal: "SEQ.NEXTVAL") in place
  //! of field Index's whole parameter expression, conversion call included.
  std::string ReplaceParamWithSql(const std::string& Sql, int Index, const std::string& Expression) const;

  //! Script output: the structure detects date formats from Samples; the fields that got one are
  //! the date fields.
  void PrepareDateFieldsFromSample(const TSampleRows& Samples);
  //! Script output: the numeric fields are those of FieldTypes whose type is numeric.
  void SetNumericFields(const std::map<std::string, TFieldType>& FieldTypes);

private:
  enum class TFieldClass { fcString, fcDate, fcNumber, fcLob };

  void ClassifyFields();
  std::string GetFieldParamExpression(int Index) const;
  std::string GetDateParamExpression(int Index) const;
  //! The same with ParamName in place of the field's parameter.
  std::string GetDateParamExpression(int Index, const std::string& ParamName) const;
  //! Works out, for every date field, whether its model can be read natively (FNativeDates).
  void PrepareNativeDates(TStringList& TakenParamNames);
  std::string PlainParamExpression(int Index) const;
  std::string UpdateKey() const;
  //! Empty when the update key names a mapped field, otherwise why the key cannot be used.
  std::string UpdateKeyProblem() const;

  TTableStruct* FTableStruct = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
  std::vector<std::string> FFieldNames;
  std::vector<std::string> FParamNames;
  std::vector<std::string> FParamExpressions;
  std::vector<TFieldClass> FFieldClasses;
  std::vector<std::string> FDateFormatSpecs;  // per field, as in the table structure's date formats
  //! IsNullDateText's comparison with the tokens, for a text that may be one.
  static bool IsNullDateToken(std::string_view Value);
  //! The dates of the fields whose model the client reads itself.
  TNativeDateReader FNativeDates;
  std::vector<std::string> FDateTextParamNames;      // per field; empty: not read natively
  std::vector<bool> FDateAsIs;                       // per field: DateConvertsAsIs
  TStringList FDateFields;
  TStringList FNumberFields;
  TStringList FLobFields;
  TStringList FNumericFieldsOverride;
  bool FHasBinaryLob = false;
};
