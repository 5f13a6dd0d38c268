/*
 * Gives the default behaviour of the data reader base and of readers of one local file. The file
 * reader can add a file-name column after the file's own columns. It checks a file when the file
 * is named and keeps that status for one later look. It counts lines only when first asked, and
 * logs a file's size, line count and excerpt once at debug level. FileExcerpt builds the text
 * shown for a file from its first and last lines.
 */
#include "engine/read/DataReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "log/DebugHelper.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/FileLineCountCache.h"
#include "textfile/TextFileInfo.h"

namespace fs = std::filesystem;

int TDataReader::RowIndex() const { return FRowIndexField; }

std::string TDataReader::PositionText() const { return " Row " + std::to_string(FRowIndexField); }

bool TDataReader::HasColumnNames() const { return FHasColumnNamesFlag; }

std::string TDataReader::Describe() const {
  return "DataReader class " + ClassName() + "\r\n" + " Desc: " + Description();
}

void TDataReader::Reopen() { Open(); }

// Count is ignored here, because the base always opens completely; a reader that can stop after
// the first rows overrides this.
void TDataReader::OpenFirst(int Count) { Open(); }

std::string TDataReader::FilteredValue(int Index) const { return Value(Index); }

bool TDataReader::RowCountUnknown() const { return false; }

// ---------------------------------------------------------------------------------------------

std::string TFileReader::ColumnName(int Index) const {
  // The file-name column sits one past the file's own columns: with 3 named columns, index 3
  // answers FILE_NAME_COLUMN.
  if (FFileNameAsColumn && Index == FColumnNames.Count()) return FILE_NAME_COLUMN;
  return FColumnNames.Strings(Index);
}

std::string TFileReader::Value(int Index) const {
  if (FFileNameAsColumn && Index == FColumnNames.Count()) {
    fs::path P(FFileName);
    // For "/data/in/orders.xml", WithoutExt gives "orders", otherwise "orders.xml".
    return FWithoutExt ? P.stem().string() : P.filename().string();
  }
  return FieldValue(Index);
}

int TFileReader::ColumnCount() const { return FColumnNames.Count() + (FFileNameAsColumn ? 1 : 0); }

std::string TFileReader::Description() const { return "From File: " + TextUtil::EscapeControlChars(FFileName); }

std::string TFileReader::BadFileName() const {
  fs::path P(FFileName);
  std::string Ext = P.extension().string();
  // Base keeps the folder: "in/a.xlsx" gives "in/a_bad.csv", while "in/a.xml" gives
  // "in/a_bad.txt".
  std::string Base = FFileName.substr(0, FFileName.size() - Ext.size());
  bool Csv = Ext == ".txt" || Ext == ".xls" || Ext == ".xlsx";
  return Base + "_bad" + (Csv ? ".csv" : ".txt");
}

bool TFileReader::LogsFileHead() const { return true; }

bool TFileReader::CountsLines() const { return true; }

void TFileReader::SetFileName(const std::string& Name) {
  // One status call for both tests, and for the reader's first look at the file.
  FNamedStatusUnused = false;
  struct stat St {};
  if (Name.empty() || ::stat(Name.c_str(), &St) != 0 || !S_ISREG(St.st_mode))
    throw Exception("Can not find file: " + Name);
  if (St.st_size == 0) throw Exception("The file is empty: " + Name);
  FFileName = Name;
  // LINES_NOT_COUNTED puts the count off until LineCount is first called, so a load that never
  // asks never reads the file for it.
  FLineCount = CountsLines() ? LINES_NOT_COUNTED : 0;
  FNamedStamp = FileStamp(St);
  FNamedSize = static_cast<uintmax_t>(St.st_size);
  FNamedStatusUnused = true;
}

std::string TFileReader::LookAtFile(uintmax_t* Size) const {
  // The status SetFileName stored answers only the first look after it; this look uses it up, and
  // later looks go to the system.
  if (!FNamedStatusUnused) return FileStamp(FFileName, Size);
  FNamedStatusUnused = false;
  if (Size) *Size = FNamedSize;
  return FNamedStamp;
}

int TFileReader::LineCount() const {
  if (FLineCount == LINES_NOT_COUNTED)
    FLineCount = static_cast<int>(std::min<int64_t>(CachedLineCount(FFileName), INT32_MAX));
  return FLineCount;
}

namespace {

constexpr int HEAD_CHARS_OF_LONG_LINES = 100000;
constexpr int HEAD_LINES = 80;
constexpr int TAIL_LINES = 20;
constexpr int WHOLE_LINES = 100;
const char* const ELLIPSIS = "\r\n\r\n...\r\n\r\n\r\n";

std::string JoinLines(const std::vector<std::string>& Lines) {
  std::string Out;
  for (const auto& L : Lines) {
    Out += L;
    Out += "\r\n";
  }
  return Out;
}

}  // namespace

std::string FileExcerpt(const std::string& FileName, int64_t LineCount) {
  std::error_code Ec;
  auto Size = static_cast<int64_t>(fs::file_size(FileName, Ec));
  int64_t Lines = LineCount >= 0 ? LineCount : CachedLineCount(FileName);
  // One or two very long lines (say 1 line in 250000 bytes) show their first 100000 characters
  // rather than whole lines.
  if (Lines <= 2 && Size > HEAD_CHARS_OF_LONG_LINES) return FirstChars(FileName, HEAD_CHARS_OF_LONG_LINES) + ELLIPSIS;
  if (Lines > WHOLE_LINES)
    return JoinLines(FirstLines(FileName, HEAD_LINES)) + ELLIPSIS + JoinLines(LastLines(FileName, TAIL_LINES));
  return JoinLines(FirstLines(FileName, WHOLE_LINES));
}

void TFileReader::LogFileInfo() {
  TLogger& Log = TLog::Global();
  // Counting the lines and reading the head cost a pass over the file: not done for nobody.
  if (!Log.Wants(TLogLevel::Debug) || TDebugHelper::IsDescribed(FFileName)) return;
  Log.Debug(FFileName);
  try {
    Log.Debug(FileSizeText(FFileName));
    if (CountsLines()) Log.Debug(std::to_string(LineCount()) + " lines");
    if (LogsFileHead()) Log.Debug(FileExcerpt(FFileName, CountsLines() ? LineCount() : -1));
  } catch (const std::exception& E) {
    // Describing the file is a courtesy of the log; reading it reports its own errors.
    Log.Debug(std::string("TFileReader.LogFileInfo: ") + E.what());
  }
  // The file is marked even when describing it failed above, so this file name is not tried again
  // until the debug log is cleared.
  TDebugHelper::MarkDescribed(FFileName);
}
