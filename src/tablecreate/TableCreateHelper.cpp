#include "tablecreate/TableCreateHelper.h"

#include <vector>

#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "log/Log.h"
#include "tablecreate/FieldTypeNameMap.h"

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
