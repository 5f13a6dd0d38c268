/*
 * Writes a query result to "<name>.part" through a string buffer that goes to the file in chunks,
 * then renames the part file over the target name. Write sends the header, then the rows the grid
 * already holds, then reads the rest of the query row by row, keeping those rows for TakeRead. The
 * cancel flag is checked before each row. FDone becomes true only after the rename succeeds; the
 * destructor removes the part file whenever it is still false.
 */
#include "gui/sql/CsvExport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "db/Query.h"
#include "gui/common/QtString.h"
#include "log/Log.h"
#include "text/DelimitedField.h"
#include "text/Exception.h"

namespace {

//! Bytes gathered before they go to the file.
constexpr size_t FLUSH_BYTES = 1 << 20;

}  // namespace

TCsvExport::TCsvExport(std::string FileName, std::vector<std::string> Names, std::vector<TFieldType> Types)
    : FFileName(std::move(FileName)), FNames(std::move(Names)), FTypes(std::move(Types)) {}

TCsvExport::~TCsvExport() {
  // An export that reached its rename keeps its file; any other path (cancelled, failed, or Write
  // never called) falls through to the removal below.
  if (FDone) return;
  if (FOut.is_open()) FOut.close();
  std::error_code Error;
  // The error_code overload does not throw, and a part file that was never created is not an
  // error, so a destructor without a file logs nothing.
  std::filesystem::remove(PartFileName(), Error);
  if (Error) TLog::Global().Error("TCsvExport: cannot remove " + PartFileName() + ": " + Error.message());
}

void TCsvExport::Flush() {
  FOut.write(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
  if (!FOut) throw EInOutError("Can not write file \"" + PartFileName() + "\": " + std::strerror(errno));
  FBuffer.clear();
}

void TCsvExport::WriteRow(const TSqlResultRow& Row) {
  for (size_t C = 0; C < Row.size(); ++C) {
    if (C) FBuffer += ',';
    // A null value (Row[C] false) writes nothing, which leaves an empty field between the commas.
    if (Row[C]) AppendDelimitedField(FBuffer, S(TSqlResultModel::ValueText(Row[C], FTypes[C])), ',');
  }
  FBuffer += "\r\n";
  ++FRowsWritten;
  // Data reaches the stream only about once per megabyte, so RowsWritten can run ahead of the
  // bytes actually on disk.
  if (FBuffer.size() >= FLUSH_BYTES) Flush();
}

void TCsvExport::Write(const std::vector<TSqlResultRow>& Read, TQuery* Query) {
  if (FCancelled) return;
  FOut.open(PartFileName(), std::ios::binary | std::ios::trunc);
  if (!FOut) throw EInOutError("Can not create file \"" + PartFileName() + "\": " + std::strerror(errno));
  for (size_t C = 0; C < FNames.size(); ++C) {
    if (C) FBuffer += ',';
    AppendDelimitedField(FBuffer, FNames[C], ',');
  }
  FBuffer += "\r\n";
  for (const TSqlResultRow& Row : Read) {
    if (FCancelled) return;
    WriteRow(Row);
  }
  while (Query && Query->Active() && !Query->Eof()) {
    if (FCancelled) return;
    // The row is read before it is written, and FRead keeps it so the window can add it to the
    // grid after Write returns.
    FRead.push_back(TSqlResultModel::ReadRow(*Query, FTypes.size()));
    WriteRow(FRead.back());
    Query->Next();
  }
  Flush();
  FOut.close();
  if (!FOut) throw EInOutError("Can not write file \"" + PartFileName() + "\": " + std::strerror(errno));
  // Reached when Cancel arrives during the last flush or close: the file is complete but stays as
  // the part file, which the destructor removes.
  if (FCancelled) return;
  std::error_code Error;
  std::filesystem::rename(PartFileName(), FFileName, Error);
  if (Error) throw EInOutError("Can not write file \"" + FFileName + "\": " + Error.message());
  FDone = true;
}
