#pragma once
// In-memory description of the columns of one side of a conversion: names in order, a field type
// per column, date formats, NULLIF texts, numeric columns, database column types, and the schema,
// table, load type and update key that go with them. The source options own one and fill its
// field types from the sample rows; the destination options own a derived structure whose
// columns come from the destination table.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "typing/LoadType.h"
#include "db/FieldType.h"
#include "text/Object.h"
#include "text/StringList.h"
#include "typing/DateFormatParser.h"
#include "typing/SampleRows.h"

//! True for ftDate, ftTime, ftDateTime, ftTimeStamp and ftTimeStampOffset.
bool IsDateTimeFieldType(TFieldType Type);

//! Makes the date format parser of a database type key (the destination's object factory).
using TDateFormatParserFactory = std::function<std::unique_ptr<TDateFormatParser>(const std::string& DBTypeKey)>;
//! Installs the process-wide factory that SetDBType uses for a non-empty key; an empty function
//! removes it. Set once at start-up by whoever owns the database object factories.
void SetDateFormatParserFactory(TDateFormatParserFactory Factory);

//! Load type of a cleared structure.
inline constexpr TLoadType DEFAULT_LOAD_TYPE = TLoadType::Replace;

class TTableStruct : public TObject {
public:
  TTableStruct();
  ~TTableStruct() override;
  TTableStruct(const TTableStruct&) = delete;
  TTableStruct& operator=(const TTableStruct&) = delete;

  std::string ClassName() const override { return "TTableStruct"; }

  //! Empties everything but DBTypeKey and the parser; LoadType becomes "Replace".
  void Clear();
  //! A changed key replaces the parser by the one made for that key (the base parser when empty).
  void SetDBType(const std::string& Key);
  const std::string& DBTypeKey() const { return FDBTypeKey; }
  void SetFieldNames(const TStringList& List);

  //! name=field type enumerator name for each of FieldNames, in order; owned by the caller.
  std::unique_ptr<TStringList> FieldTypesText() const;
  bool IsDateField(const std::string& Name) const;
  //! Some value of DateFormats is "auto detect" (any letter case).
  bool HasAutoDetectFormat() const;

  //! Fills FieldTypes from sample rows (source side).
  void ReadSourceSampleForFieldTypes(const TSampleRows& Rows);
  //! Resolves every "auto detect" date format from sample rows (destination side).
  void ReadSourceSample(const TSampleRows& Rows);
  //! Fills DateFormats and NumericFields from sample rows (file and script outputs).
  void ReadSourceSampleForToFile(const TSampleRows& Rows);

  TStringList& DateFormats() { return FDateFormats; }
  const TStringList& DateFormats() const { return FDateFormats; }
  TStringList& NullIfTexts() { return FNullIfTexts; }
  const TStringList& NullIfTexts() const { return FNullIfTexts; }
  TStringList& NumericFields() { return FNumericFields; }
  const TStringList& NumericFields() const { return FNumericFields; }
  TStringList& AllColumns() { return FAllColumns; }
  const TStringList& AllColumns() const { return FAllColumns; }
  TStringList& ColumnDBTypes() { return FColumnDBTypes; }
  const TStringList& ColumnDBTypes() const { return FColumnDBTypes; }
  //! Column name -> field type; names compared case-sensitively.
  std::map<std::string, TFieldType>& FieldTypes() { return FFieldTypes; }
  const std::map<std::string, TFieldType>& FieldTypes() const { return FFieldTypes; }
  TStringList& FieldNames() { return FFieldNames; }
  const TStringList& FieldNames() const { return FFieldNames; }
  TDateFormatParser& DateFormatParser() { return *FDateFormatParser; }

  const std::string& Schema() const { return FSchema; }
  void SetSchema(const std::string& Value) { FSchema = Value; }
  const std::string& Table() const { return FTable; }
  void SetTable(const std::string& Value) { FTable = Value; }
  TLoadType LoadType() const { return FLoadType; }
  void SetLoadType(TLoadType Value) { FLoadType = Value; }
  const std::string& UpdateKey() const { return FUpdateKey; }
  void SetUpdateKey(const std::string& Value) { FUpdateKey = Value; }

protected:
  //! The parser for a database type key: the installed factory's for a non-empty key, else a
  //! base parser. A destination structure that holds its own factory overrides this.
  virtual std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& Key);

private:
  std::string FDBTypeKey;
  TStringList FDateFormats;
  TStringList FNullIfTexts;
  TStringList FNumericFields;
  TStringList FAllColumns;
  TStringList FColumnDBTypes;
  std::map<std::string, TFieldType> FFieldTypes;
  TStringList FFieldNames;
  std::unique_ptr<TDateFormatParser> FDateFormatParser;
  std::string FSchema;
  std::string FTable;
  TLoadType FLoadType = DEFAULT_LOAD_TYPE;
  std::string FUpdateKey;
};

// Sample-column tests over column Index; false without rows or when the first row is too short.
bool HasLongValue(const TSampleRows& Rows, int Index);
bool IsIntegerColumn(const TSampleRows& Rows, int Index);
bool IsFloatColumn(const TSampleRows& Rows, int Index, char DecimalSeparator);
bool IsNumericColumn(const TSampleRows& Rows, int Index);
