#pragma once
// Writing a query window's result to a CSV file (RFC 4180: fields separated by commas, records by
// CR LF, a field in double quotes with its quotes doubled where it holds a comma, a quote or a line
// break; the column names first; null as an empty field, binary values in hexadecimal). The rows
// the grid has read come first, in the grid's order, then the rest of the query, read on the
// connection's worker thread while the window goes on.
//
// The file is written beside its name as "<name>.part" and takes the name's place only once it is
// whole: a cancelled or failed export leaves no file and an earlier file of that name as it was.
// No widgets here: the window runs Write through the connection worker and shows RowsWritten.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "gui/sql/SqlResultModel.h"

class TQuery;

class TCsvExport {
public:
  TCsvExport(std::string FileName, std::vector<std::string> Names, std::vector<TFieldType> Types);
  //! Removes the part file of an export that did not end.
  ~TCsvExport();
  TCsvExport(const TCsvExport&) = delete;
  TCsvExport& operator=(const TCsvExport&) = delete;

  //! Writes the names, Read (the rows read so far: they must not change meanwhile), then the rest
  //! of Query (open, on the row after the last one read; null when there is none), keeping the rows
  //! it reads for TakeRead; then puts the file in place. Runs on the worker thread. Ends early, with
  //! no file made, once Cancel was called. Raises EInOutError when the file cannot be written, or
  //! the query's error.
  void Write(const std::vector<TSqlResultRow>& Read, TQuery* Query);
  //! Asks Write to stop before its next row (any thread).
  void Cancel() { FCancelled = true; }
  bool Cancelled() const { return FCancelled; }
  //! Rows written so far (any thread).
  int64_t RowsWritten() const { return FRowsWritten; }
  //! The file was put in place.
  bool Done() const { return FDone; }
  const std::string& FileName() const { return FFileName; }
  std::string PartFileName() const { return FFileName + ".part"; }
  //! The rows Write read from the query (after Write has returned).
  std::vector<TSqlResultRow> TakeRead() { return std::move(FRead); }

private:
  void WriteRow(const TSqlResultRow& Row);
  void Flush();

  std::string FFileName;
  std::vector<std::string> FNames;
  std::vector<TFieldType> FTypes;
  std::ofstream FOut;
  std::string FBuffer;
  std::vector<TSqlResultRow> FRead;
  std::atomic<bool> FCancelled{false};
  std::atomic<int64_t> FRowsWritten{0};
  bool FDone = false;
};
