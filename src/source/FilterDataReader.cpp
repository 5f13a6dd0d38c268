#include "source/FilterDataReader.h"

#include <algorithm>
#include <cstdint>

#include "text/Exception.h"
#include "text/TextUtil.h"

std::string TFilterDataReader::Describe() const {
  return "FilterDataReader class " + ClassName() + "\r\n" + " " + FInner->Describe();
}

TPartColumnDataReader::TPartColumnDataReader(TDataReader* Inner, const TStringList* Columns)
    : TFilterDataReader(Inner), FColumns(Columns) {}

int TPartColumnDataReader::InnerColumn(int Index) const {
  const std::string& Entry = FColumns->Strings(Index);
  int64_t J = 0;
  if (!TextUtil::TryStrToInt64(Entry, J) || J < INT32_MIN || J > INT32_MAX)
    throw EConvertError("'" + Entry + "' is not a valid integer value");
  return static_cast<int>(J);
}

std::string TPartColumnDataReader::ColumnName(int Index) const {
  int J = InnerColumn(Index);
  return J == -1 ? std::string() : FInner->ColumnName(J);
}

std::string TPartColumnDataReader::Value(int Index) const {
  int J = InnerColumn(Index);
  return J == -1 ? std::string() : FInner->Value(J);
}

std::string TPartColumnDataReader::FilteredValue(int Index) const {
  int J = InnerColumn(Index);
  return J == -1 ? std::string() : FInner->FilteredValue(J);
}

void TPartColumnDataReader::ReadFilteredValue(int Index, std::string& Out) const {
  int J = InnerColumn(Index);
  if (J == -1) Out.clear();
  else FInner->ReadFilteredValue(J, Out);
}

TPartColumnDataReader* TPartColumnDataReaderAdapter::Wrap(TDataReader* Inner, const TStringList* Columns) {
  FReader.reset();
  FReader = std::make_unique<TPartColumnDataReader>(Inner, Columns);
  return FReader.get();
}

int TPartRowDataReader::RowCount() const {
  int64_t N = static_cast<int64_t>(FInner->RowCount()) + 1 - FFirstRow;
  N = std::min<int64_t>(N, FMaxRows);
  return static_cast<int>(std::max<int64_t>(N, 0));
}
