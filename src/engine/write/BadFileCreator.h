#pragma once
// The bad-record file of an item: every rejected source record, with all its raw values, as one
// CSV record (RFC 4180: every field quoted, quotes doubled, line breaks kept inside the quotes, one
// field per column of the header) in UTF-8 with a byte-order mark under a header of column names,
// so the file can be corrected and loaded again. The
// file is created with the first rejected record (an earlier file of that name becomes ".bak"),
// moves to the documents folder when the source folder is not writable, and is deleted at the end
// of the item when nothing was written. It never stops a conversion: its own errors are logged at
// debug level and swallowed.
#include <memory>
#include <string>
#include <vector>

#include "engine/write/TxtWriter.h"

class TDataReader;

class TBadFileCreator {
public:
  TBadFileCreator();
  ~TBadFileCreator();

  //! Takes the reader's bad-file name, column names and header switch; the reader is not owned.
  void Init(TDataReader& Reader);
  //! Forgets the content of an earlier item.
  void StartCreate() { FHasContent = false; }
  //! Writes the reader's current record.
  void WriteRecord();
  //! Writes one record of the given source values: one field per column, missing ones empty,
  //! values beyond the column count left out.
  void WriteValues(const std::vector<std::string>& Values);
  //! Appends a block of text delivered by a batch writer (UTF-8), and a line break.
  void AppendText(const std::string& Text);
  //! Closes the file and deletes it when it received nothing.
  void Finish();

  const std::string& BadFileName() const { return FBadFileName; }
  bool HasContent() const { return FHasContent; }
  bool IsOpen() const { return FIsOpen; }
  TTxtWriter& Writer() { return *FWriter; }

private:
  void NewWriter();
  void Open();

  std::string FBadFileName;
  std::unique_ptr<TTxtWriter> FWriter;
  TDataReader* FReader = nullptr;
  int FColumnCount = 0;
  bool FHasHeader = false;
  bool FIsOpen = false;
  bool FHasContent = false;
  //! Set by AppendText: later records are appended after the block instead of replacing the file.
  bool FAppendAfterBlock = false;
  //! True once this item created the file; only such a file is removed when it stays empty.
  bool FCreatedThisItem = false;
};
