#pragma once
// The bad-record file of an item: every rejected source record, with all its raw values, as one
// CSV record (RFC 4180: every field quoted, quotes doubled, line breaks kept inside the quotes, one
// field per column of the header) in UTF-8 with a byte-order mark under a header of column names,
// so the file can be corrected and loaded again. The
// file is created with the first rejected record (an earlier file of that name becomes ".bak"),
// moves to the documents folder when the source folder is not writable, and is deleted at the end
// of the item when nothing was written. A rejected record that cannot be kept (no folder takes the
// file, the disk is full) raises EBadFileError naming the file and the system's reason: the caller
// must not count such a record as kept.
#include <memory>
#include <string>
#include <vector>

#include "engine/write/TxtWriter.h"
#include "text/Exception.h"

class TDataReader;

//! The bad-record file cannot be created or written; the message names the file and the reason.
class EBadFileError : public EInOutError {
public:
  using EInOutError::EInOutError;
};

class TBadFileCreator {
public:
  TBadFileCreator();
  ~TBadFileCreator();

  //! Takes the reader's bad-file name, column names and header switch; the reader is not owned.
  void Init(TDataReader& Reader);
  //! Forgets the content of an earlier item.
  void StartCreate() { FHasContent = false; }
  //! Writes the reader's current record; raises EBadFileError when it cannot be kept.
  void WriteRecord();
  //! The same for a record whose raw values were read earlier (Values, one per reader column), or
  //! could not be read (ReadFailure, non-empty, says why: then it raises EBadFileError).
  void WriteReadRecord(const std::vector<std::string>& Values, const std::string& ReadFailure);
  //! Writes one record of the given source values: one field per column, missing ones empty,
  //! values beyond the column count left out. Each record reaches the file before the call returns;
  //! raises EBadFileError when it cannot be kept.
  void WriteValues(const std::vector<std::string>& Values);
  //! Appends a block of text delivered by a batch writer (UTF-8), and a line break; raises
  //! EBadFileError when it cannot be kept.
  void AppendText(const std::string& Text);
  //! Closes the file and deletes it when it received nothing; raises EBadFileError when the file
  //! cannot be completed.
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
