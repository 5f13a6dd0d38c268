#include "source/DataReader.h"

#include <filesystem>
#include <system_error>

#include "log/DebugHelper.h"
#include "log/Log.h"
#include "text/Exception.h"

namespace fs = std::filesystem;

int TDataReader::RowIndex() const { return FRowIndexField; }

std::string TDataReader::PositionText() const { return " Row " + std::to_string(FRowIndexField); }

bool TDataReader::HasColumnNames() const { return FHasColumnNamesFlag; }

std::string TDataReader::Describe() const {
  return "DataReader class " + ClassName() + "\r\n" + " Desc: " + Description();
}

void TDataReader::Reopen() { Open(); }

void TDataReader::OpenFirst(int Count) { Open(); }

std::string TDataReader::FilteredValue(int Index) const { return Value(Index); }

bool TDataReader::RowCountUnknown() const { return false; }

// ---------------------------------------------------------------------------------------------

std::string TFileReader::ColumnName(int Index) const {
  if (FFileNameAsColumn && Index == FColumnNames.Count()) return FILE_NAME_COLUMN;
  return FColumnNames.Strings(Index);
}

std::string TFileReader::Value(int Index) const {
  if (FFileNameAsColumn && Index == FColumnNames.Count()) {
    fs::path P(FFileName);
    return FWithoutExt ? P.stem().string() : P.filename().string();
  }
  return FieldValue(Index);
}

int TFileReader::ColumnCount() const { return FColumnNames.Count() + (FFileNameAsColumn ? 1 : 0); }

std::string TFileReader::Description() const { return "From File: " + FFileName; }

std::string TFileReader::BadFileName() const {
  fs::path P(FFileName);
  std::string Ext = P.extension().string();
  std::string Base = FFileName.substr(0, FFileName.size() - Ext.size());
  bool Csv = Ext == ".txt" || Ext == ".xls" || Ext == ".xlsx";
  return Base + "_bad" + (Csv ? ".csv" : ".txt");
}

bool TFileReader::LogsFileHead() const { return true; }

bool TFileReader::CountsLines() const { return true; }

void TFileReader::SetFileName(const std::string& Name) {
  std::error_code Ec;
  if (Name.empty() || !fs::is_regular_file(Name, Ec)) throw Exception("Can not find file: " + Name);
  auto Size = fs::file_size(Name, Ec);
  if (Ec || Size == 0) throw Exception("The file is empty: " + Name);
  FFileName = Name;
  FLineCount = 0;
}

void TFileReader::LogFileInfo() {
  if (TDebugHelper::IsDescribed(FFileName)) return;
  TLog::Global().Debug(FFileName);
  TDebugHelper::MarkDescribed(FFileName);
}
