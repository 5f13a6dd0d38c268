#include "tablecreate/SourceOptionsTableSource.h"

#include "source/SourceOptions.h"

std::string TSourceOptionsTableSource::GetSourceName() { return FSource ? FSource->SourceName() : std::string(); }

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
