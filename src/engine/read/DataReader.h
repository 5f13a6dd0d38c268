#pragma once
// The one way rows are read. The record loop, the source options, sampling and previews call these
// operations without knowing what is read. Column indexes run from 0 to ColumnCount() - 1; values
// are UTF-8 texts and a missing value is the empty text.
//
// Call order relied on by every reader: Open; ColumnCount; RowCount (unless RowCountUnknown);
// GotoIndex(1) when RowCount > 0; then while HasNext (and RowIndex <= RowCount): FilteredValue for
// every column, Next; Close at the end.
#include <cstdint>
#include <string>

#include "text/Exception.h"
#include "text/Object.h"
#include "text/StringList.h"

//! The source no longer reads as it did when it was opened (its file changed, or turned out
//! unreadable, while it was read): no later row of it can be trusted. Raised by Next; the record
//! loop ends the item on it instead of counting a read error and going on.
class ESourceChanged : public Exception {
public:
  using Exception::Exception;
};

class TDataReader : public TObject {
public:
  TDataReader() = default;
  TDataReader(const TDataReader&) = delete;
  TDataReader& operator=(const TDataReader&) = delete;
  ~TDataReader() override = default;

  // Virtual operations in their fixed order.
  //! Index of the current row; the default answers the row index field.
  virtual int RowIndex() const;
  //! Where the reader stands, for read-error messages: " Row " + the row index.
  virtual std::string PositionText() const;
  virtual bool HasColumnNames() const;
  //! "DataReader class " + class name + "\r\n" + " Desc: " + Description().
  virtual std::string Describe() const;
  virtual void Open() = 0;
  //! Releases what the reader holds for reading; the reader may be opened again.
  virtual void Close() = 0;
  virtual void Reopen();
  //! Opens for reading at least the first Count rows; the default opens completely.
  virtual void OpenFirst(int Count);
  //! Positions on row Index (1 is the first row).
  virtual void GotoIndex(int Index) = 0;
  virtual bool HasNext() const = 0;
  virtual void Next() = 0;
  virtual std::string ColumnName(int Index) const = 0;
  //! Value of column Index in the current row.
  virtual std::string Value(int Index) const = 0;
  //! The value the record loop writes; the default is Value(Index).
  virtual std::string FilteredValue(int Index) const;
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
  //! False: RowCount is exact and may bound the reading.
  virtual bool RowCountUnknown() const;
  //! One line naming the source, for logs and progress.
  virtual std::string Description() const = 0;
  //! Default name of the bad-record file of this source.
  virtual std::string BadFileName() const = 0;
  //! Deferred (true): the next Open may answer as soon as the rows can be counted and read, and
  //! finish checking the source (that it is readable to its end) behind the reading. Whoever reads
  //! then keeps what it does with the rows revocable until AwaitCheck has answered. Off (the
  //! default): Open checks the whole source before it answers.
  virtual void SetDeferredCheck(bool Value) { (void)Value; }
  //! True while the check of a deferred Open still runs.
  virtual bool CheckPending() const { return false; }
  //! Waits for the check of a deferred Open to end; raises what it found wrong (on every call).
  virtual void AwaitCheck() {}

  // Further virtual operations, after the fixed ones.
  //! FilteredValue(Index) into Out, whose buffer is reused: the record loop reads its rows this way
  //! without a new string per value. A reader that overrides FilteredValue overrides this as well.
  virtual void ReadFilteredValue(int Index, std::string& Out) const { Out = FilteredValue(Index); }
  //! After Open: why the source holds no row when it holds nothing of what its settings look for
  //! (an XML file without the record elements of its data item path); empty otherwise.
  virtual std::string NoRowsReason() const { return ""; }
  //! Names what OpenFirst would read now: the source as it stands and every setting that shapes its
  //! columns and first rows. Two equal texts give equal columns and first rows; empty when the reader
  //! cannot tell (the default).
  virtual std::string SampleKey() const { return ""; }
  //! After Open: the stamp (FileStamp) of the file the rows are read from, as it was when it was
  //! opened; empty when the reader keeps none. A file that bears another one when the load has read
  //! it changed under the load.
  virtual std::string SourceStamp() const { return ""; }
  //! The file the rows are read from (empty when the source is no file).
  virtual std::string SourceFileName() const { return ""; }
  //! Wanted: the next Open takes the SHA-256 of the source file's bytes in the pass that reads the
  //! whole file before the first row is handed out (SourceDigest); off by default. A reader that
  //! cannot does nothing.
  virtual void SetDigestWanted(bool Value) { (void)Value; }
  //! After an Open that wanted it: the SHA-256 of the file's bytes (64 lower-case hexadecimal
  //! digits) as that Open read them; empty when the reader took none.
  virtual std::string SourceDigest() const { return ""; }
  //! After Open: raises ESourceChanged when the source no longer is what was opened (a file that
  //! bears another stamp); nothing for a reader that cannot tell.
  virtual void CheckUnchanged() const {}

protected:
  bool FHasColumnNamesFlag = false;
  int FRowIndexField = 0;
};

//! The text that stands for a file in the log and the wizard's file view: its first 100000
//! characters when it has at most 2 lines and more than 100000 bytes, its first 80 and last 20 lines
//! when it has more than 100, otherwise its first 100 lines; the cut is marked by an ellipsis line.
//! LineCount -1 takes the line count from the line count cache. Raises EInOutError when the file
//! cannot be read.
std::string FileExcerpt(const std::string& FileName, int64_t LineCount = -1);

//! Base of readers of one local file: adds the optional "FileName" column, the file checks and the
//! once-per-file log of the file's facts.
class TFileReader : public TDataReader {
public:
  static constexpr const char* FILE_NAME_COLUMN = "FileName";

  std::string ColumnName(int Index) const override;
  std::string Value(int Index) const override;
  int ColumnCount() const override;
  //! "From File: " + FileName.
  std::string Description() const override;
  //! FileName without extension + "_bad" + ".csv" for .txt/.xls/.xlsx, else ".txt".
  std::string BadFileName() const override;
  std::string SourceFileName() const override { return FFileName; }

  // Further virtual operations, after the data reader's.
  //! True: LogFileInfo writes the head of the file.
  virtual bool LogsFileHead() const;
  //! True: the file's lines are counted (when LineCount is first asked).
  virtual bool CountsLines() const;
  //! Value of the file's own column Index (not the file-name column).
  virtual std::string FieldValue(int Index) const = 0;

  //! Checks and takes the file: "Can not find file: " / "The file is empty: " + Name. On failure the
  //! previous file stays (and its next look asks the system).
  void SetFileName(const std::string& Name);
  const std::string& FileName() const { return FFileName; }
  //! Logs the file's name, size, line count and head at debug level, once per file name until the
  //! debug log is cleared; nothing (and nothing is read) while no logger takes debug lines.
  void LogFileInfo();

  bool FileNameAsColumn() const { return FFileNameAsColumn; }
  void SetFileNameAsColumn(bool Value) { FFileNameAsColumn = Value; }
  bool WithoutExt() const { return FWithoutExt; }
  void SetWithoutExt(bool Value) { FWithoutExt = Value; }
  //! The file's line count (0 unless CountsLines), counted through the line count cache when first
  //! asked after SetFileName: a load that does not log the file's facts never counts them.
  int LineCount() const;
  //! The file's own column names, in order of discovery (without the file-name column).
  const TStringList& ColumnNames() const { return FColumnNames; }

protected:
  bool FFileNameAsColumn = false;
  bool FWithoutExt = false;
  static constexpr int LINES_NOT_COUNTED = -1;
  mutable int FLineCount = 0;

  std::string FFileName;
  TStringList FColumnNames;

  //! FileStamp(FileName()) as the reader looks at its file now, the size in Size when given. The
  //! first look after SetFileName answers from the status SetFileName took: the file is named just
  //! before it is looked at (its reader configured in between, nothing read), as a folder load names
  //! each file and at once surveys it or compares it with its survey. Every later look asks the
  //! system.
  std::string LookAtFile(uintmax_t* Size = nullptr) const;

private:
  //! The status SetFileName took, while no look has used it.
  mutable bool FNamedStatusUnused = false;
  std::string FNamedStamp;
  uintmax_t FNamedSize = 0;
};
