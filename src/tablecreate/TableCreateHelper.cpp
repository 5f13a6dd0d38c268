#include "tablecreate/TableCreateHelper.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "log/Log.h"
#include "platform/AppSettings.h"
#include "tablecreate/FieldTypeNameMap.h"
#include "text/TextUtil.h"
#include "typing/ColumnSample.h"
#include "typing/NumberFormatParser.h"

void TTableCreateHelper::ProposeColumns(const TStringList& SourceColumns, const std::string& DestDBType) {
  TLogger& Log = TLog::Global();
  Log.Debug("Source DB Type: Query");
  Log.Debug(SourceColumns.Text());
  Log.Debug("Dest DB Type: " + DestDBType);

  TFieldTypeNameMap Map;
  Map.SetDBType(DestDBType);
  std::vector<std::string> Types;
  for (int I = 0; I < SourceColumns.Count(); ++I) Types.push_back(Map.MapFieldType(SourceColumns.ValueFromIndex(I)));
  TDBObjectFactory::CreateDBHelperFor(DestDBType)->AdjustFieldTypeList(Types);

  FieldTypes.Clear();
  FieldNames.Clear();
  for (int I = 0; I < SourceColumns.Count(); ++I) {
    std::string Name = SourceColumns.Names(I);
    FieldTypes.Add(Name + "=" + (I < static_cast<int>(Types.size()) ? Types[I] : std::string()));
    FieldNames.Add(Name);
  }
  Log.Debug(FieldTypes.Text());
}

void TTableCreateHelper::ProposeNames(const TStringList& Names) {
  FieldTypes.Clear();
  FieldNames = Names;
}

namespace {

//! "number(p,s)" for the sampled digits, "number" when they are not known or do not fit.
std::string NumberType(const TColumnSample& Sample, const std::string& Plain) {
  if (Sample.Exponent) return Plain;
  const int Whole = std::max(2 * Sample.IntegerDigits, PROPOSED_MIN_INTEGER_DIGITS);
  int Precision = Whole + Sample.Scale;
  if (Sample.IntegerDigits + Sample.Scale > NUMBER_MAX_PRECISION) return Plain;
  Precision = std::min(Precision, NUMBER_MAX_PRECISION);
  if (Sample.Scale == 0) return Plain + "(" + std::to_string(Precision) + ")";
  return Plain + "(" + std::to_string(Precision) + "," + std::to_string(Sample.Scale) + ")";
}

//! Mapped text type "name(n)" with n from the longest value; other shapes stay.
std::string TextType(const TColumnSample& Sample, const std::string& Mapped) {
  const size_t Open = Mapped.rfind('(');
  if (Open == std::string::npos || Mapped.back() != ')') return Mapped;
  size_t Size = std::max<size_t>(2 * Sample.LongestBytes, PROPOSED_MIN_TEXT_SIZE);
  Size = (Size + 9) / 10 * 10;
  Size = std::min<size_t>(Size, PROPOSED_MAX_TEXT_SIZE);
  return Mapped.substr(0, Open) + "(" + std::to_string(Size) + ")";
}

bool IsOneOf(const std::string& Type, std::initializer_list<const char*> Names) {
  for (const char* Name : Names)
    if (TextUtil::SameText(Type, Name)) return true;
  return false;
}

}  // namespace

void TTableCreateHelper::ProposeSampledColumns(const TSampledColumns& Columns, const std::string& DestDBType) {
  TStringList Source;
  for (const TSampledColumn& C : Columns) Source.Add(C.Name + "=" + C.FieldType);
  ProposeColumns(Source, DestDBType);

  TFieldTypeNameMap Map;
  Map.SetDBType(DestDBType);
  const std::string PlainNumber = Map.MapFieldType("ftFloat");
  const bool ConfiguredText = !TAppSettings::DefaultFieldType().empty();
  const TNumberFormatParser Parser;  // the locale's, as the load's statement builder has it
  TStringList Fitted;
  for (size_t I = 0; I < Columns.size(); ++I) {
    const TSampledColumn& C = Columns[I];
    std::string Type = FieldTypes.ValueFromIndex(static_cast<int>(I));
    // Dates, large texts and binary columns keep their mapped type.
    if (IsOneOf(C.FieldType, {"ftString", "ftWideString", "ftInteger", "ftLargeint", "ftFloat"})) {
      const TColumnSample Sample = SampleColumn(C.Values, Parser);
      if (Sample.Values == 0) {
        // Nothing sampled: the type the sampling gave stands.
      } else if (Sample.AllNumbers && TextUtil::SameText(PlainNumber, "number"))
        Type = NumberType(Sample, PlainNumber);
      else if (!Sample.AllNumbers && !ConfiguredText)
        Type = TextType(Sample, Map.MapFieldType("ftString"));
    }
    Fitted.Add(C.Name + "=" + Type);
  }
  FieldTypes = Fitted;
  TLog::Global().Debug(FieldTypes.Text());
}
