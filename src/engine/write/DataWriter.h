#pragma once
// The one way rows are written: the record loop hands every row to a data writer a value at a time,
// without knowing whether it ends in a table, a script or a file.
//
// Call order on one writer during a load: NeedInitBySourceTableStruct / InitBySourceTableStruct,
// NeedReadSourceSample / ReadSourceSample; BeforeWork (for an N-to-1 set only before its first
// item); per row BeginRecord, SetValue for each field index in ascending order, Write; Flush at the
// end of each item's rows when IsBatchMode; AfterWork (for an N-to-1 set only after its last item).
// Failures are exceptions; after a failure in batch mode the caller reads GetErrorCount,
// GetErrorMessages and GetErrorRows (or, from a writer that keeps no values, GetErrorRowsText).
#include <memory>
#include <string>
#include <vector>

#include "engine/write/WriteOutcome.h"
#include "text/Exception.h"
#include "text/Object.h"

class TTableStruct;

//! The destination can take no more rows: the connection to the server is lost. Whatever it held
//! uncommitted is gone. LostRows counts the rows among the writer's pending ones (see PendingRows)
//! that did not reach the destination, counted back from the most recent one; when Write raises,
//! the row of that call is lost as well.
class EDestinationLost : public Exception {
public:
  EDestinationLost(const std::string& Message, int LostRows) : Exception(Message), FLostRows(LostRows) {}
  int LostRows() const { return FLostRows; }

private:
  int FLostRows;
};

//! A Stop broke the writer's running call: the rows it was writing are not in the table. Raised by
//! a writer; CancelledRows counts them (the row of a running Write not among them).
class EWriteCancelled : public Exception {
public:
  EWriteCancelled(const std::string& Message, int CancelledRows) : Exception(Message), FCancelledRows(CancelledRows) {}
  int CancelledRows() const { return FCancelledRows; }

private:
  int FCancelledRows;
};

//! A Stop came before the load changed anything: before Replace emptied the destination, or while
//! its table was checked or emptied (the statement broken and taken back by the server). The item
//! ends as stopped with nothing written; the message says so.
class EStoppedUnchanged : public Exception {
public:
  using Exception::Exception;
};

//! What a load that would have emptied its destination says when a Stop came first.
inline constexpr const char* STOPPED_BEFORE_EMPTYING = "Stopped before the table was emptied: nothing was changed";

//! Sample rows of a source: up to ten rows, one list of texts per row, one entry per source column.
using TSampleRows = std::vector<std::vector<std::string>>;

//! A row converted ahead of its Write by a writer that can do so (see TDataWriter::CanConvertAhead),
//! in the writer's own form; the record loop only holds it. Reused from row to row.
class TPreparedRow {
public:
  virtual ~TPreparedRow() = default;
};

class TDataWriter : public TObject {
public:
  TDataWriter() = default;
  TDataWriter(const TDataWriter&) = delete;
  TDataWriter& operator=(const TDataWriter&) = delete;
  ~TDataWriter() override = default;

  // Virtual operations in their fixed order.
  //! The destination field names, in SetValue index order.
  virtual std::vector<std::string> GetFieldNames() const = 0;
  //! Opens the load (creates files, empties tables, starts a strategy).
  virtual void BeforeWork() {}
  //! Finishes the load and releases what BeforeWork acquired.
  virtual void AfterWork() {}
  virtual void BeginRecord() {}
  //! Stores the value of field Index (0-based) of the current row.
  virtual void SetValue(int Index, const std::string& Value) {
    (void)Index;
    (void)Value;
  }
  //! Emits the current row.
  virtual void Write() {}
  //! True when rows are queued and written in groups.
  virtual bool IsBatchMode() const { return false; }
  //! Raw values of the rows that failed in the last group, as lines of the bad-record file.
  virtual std::string GetErrorRowsText() const { return ""; }
  //! The values handed to SetValue for each row that failed in the last group, in row order; empty
  //! when the writer keeps only the text form. The list lives in the writer until its next write, so
  //! that a reader of large values copies none of them.
  virtual const std::vector<std::vector<std::string>>& GetErrorRows() const {
    static const std::vector<std::vector<std::string>> NONE;
    return NONE;
  }
  //! Error messages of the last group, one per line.
  virtual std::string GetErrorMessages() const { return ""; }
  //! Number of rows that failed in the last group.
  virtual int GetErrorCount() const { return 0; }
  //! Writes rows still queued.
  virtual void Flush() {}
  //! Rows whose Write returned normally that the destination does not hold durably yet (written
  //! in a transaction not yet committed, or still queued); 0 for a writer that keeps each row at
  //! once. They are lost when EDestinationLost is raised.
  virtual int PendingRows() const { return 0; }
  //! Makes every row written so far durable, at the end of an item whose load goes on in the next
  //! item of the set. Raises EDestinationLost when they cannot be kept.
  virtual void Checkpoint() {}
  //! True when the load may keep what it writes uncommitted for a while: nothing before or during
  //! the writing commits on its own (no emptying of the destination, no commits of a strategy).
  //! Asked before BeforeWork, so it may answer true for a load that HoldCommits then declines.
  virtual bool CanHoldCommits() const { return false; }
  //! From now on the rows written stay uncommitted until ReleaseCommits (they count as pending);
  //! false when this load cannot hold them, and nothing changed.
  virtual bool HoldCommits() { return false; }
  //! Ends HoldCommits: Keep commits the rows held, otherwise they are taken back. Raises when the
  //! destination fails to do so.
  virtual void ReleaseCommits(bool Keep) { (void)Keep; }
  //! True when rows may be converted ahead of their Write: ConvertAhead runs on another thread than
  //! the rest of the load, row after row in order, while WritePrepared, Flush and the error getters
  //! run on the loop's thread. Rows converted ahead and never written are simply dropped.
  virtual bool CanConvertAhead() const { return false; }
  //! A new row for ConvertAhead.
  virtual std::unique_ptr<TPreparedRow> NewPreparedRow() const { return nullptr; }
  //! True when Row is one of this writer's NewPreparedRow (and may serve ConvertAhead again).
  virtual bool OwnsPreparedRow(const TPreparedRow& Row) const {
    (void)Row;
    return false;
  }
  //! Converts the values of one row (what SetValue does for each field, in field order) into Row.
  //! On the first failing field the result is its index and Message tells why (what SetValue would
  //! have raised); -1 when every field converted.
  //! Values may be left with other contents (the writer may keep its strings and hand back others).
  virtual int ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) {
    (void)Values;
    (void)Row;
    Message.clear();
    return -1;
  }
  //! Emits a row that ConvertAhead converted without failure, as Write emits the current row. Row may
  //! be left with other contents (it is reused).
  virtual void WritePrepared(TPreparedRow& Row) { (void)Row; }
  //! Joined (true): BeforeWork starts this writer as one more writer of a load that another writer
  //! of the same run has started and holds (it took the destination's lock and emptied it for
  //! Replace), so it neither locks nor empties; everything else is checked as usual.
  virtual void SetJoinsLoad(bool Joined) { (void)Joined; }
  //! The rows written from now on are numbered from 1 again in the writer's error messages (each
  //! file of a set that loads at once numbers its own rows; one after another they count on).
  virtual void RestartRowNumbers() {}
  //! True when BeforeWork empties the destination before the first row (Replace). Asked before
  //! BeforeWork.
  virtual bool EmptiesDestination() const { return false; }
  //! One line naming the destination, for logs and summaries.
  virtual std::string GetDescription() const { return ""; }
  //! True when the writer takes its columns from the source structure.
  virtual bool NeedInitBySourceTableStruct() const { return true; }
  virtual void InitBySourceTableStruct(const TTableStruct& SourceStruct) { (void)SourceStruct; }
  //! True when the writer must see sample rows before the load.
  virtual bool NeedReadSourceSample() const { return false; }
  virtual void ReadSourceSample(const TSampleRows& Samples) { (void)Samples; }
  //! After AfterWork: one line on what the load did that the row counts do not tell (an Update's
  //! changed rows and the records that matched no row); empty when there is nothing to add.
  virtual std::string GetResultNote() const { return ""; }
  //! After AfterWork: what the rows written did to the destination, for the run summary.
  virtual TWriteOutcome GetWriteOutcome() const { return {}; }
};

//! "DataWriter class " + class name + CR LF + " Desc: " + GetDescription(), for the log.
std::string DescribeWriter(const TDataWriter& Writer);
