#include "tablecreate/SourceOptionsTableSource.h"

#include "source/SourceOptions.h"
#include "text/TextUtil.h"

std::string TSourceOptionsTableSource::GetSourceName() { return FSource ? FSource->RecordName() : std::string(); }

TStringList TSourceOptionsTableSource::GetSourceColumns() {
  if (!FSource) return {};
  if (FSource->OriginColumnCount() == 0) FSource->ReadColumnsAndSample();
  // Typing the structure selects every column; the user's selection on the field map must survive.
  const TStringList Columns = FSource->Columns();
  const TStringList Names = FSource->SelectedColumnNameList();
  FSource->PrepareTableStruct();
  TStringList Result = *FSource->TableStruct().FieldTypesText();
  FSource->Columns() = Columns;
  FSource->SelectedColumnNameList() = Names;
  return Result;
}

TSampledColumns TSourceOptionsTableSource::GetSampledColumns() {
  const TStringList Types = GetSourceColumns();
  if (!FSource) return {};
  const int Count = FSource->OriginColumnCount();
  std::vector<bool> Included = FIncluded ? FIncluded() : std::vector<bool>();
  if (static_cast<int>(Included.size()) != Count) {
    const TStringList& Selected = FSource->Columns();
    Included.assign(static_cast<size_t>(Count), Selected.Empty());
    for (const std::string& Index : Selected.Items()) {
      const int At = TextUtil::StrToIntDef(Index, -1);
      if (At >= 0 && At < Count) Included[static_cast<size_t>(At)] = true;
    }
  }
  TSampledColumns Result;
  for (int I = 0; I < Count && I < Types.Count(); ++I) {
    if (!Included[static_cast<size_t>(I)]) continue;
    TSampledColumn Column{Types.Names(I), Types.ValueFromIndex(I), {}};
    for (const TSampleRow& Row : FSource->GetSampleRows())
      if (I < static_cast<int>(Row.size())) Column.Values.push_back(Row[static_cast<size_t>(I)]);
    Result.push_back(std::move(Column));
  }
  return Result;
}
