#pragma once
// Writes a batch of an Append or Replace load of related tables into the transaction its caller
// opened: table by table in tree order, each table's rows of the batch, record after record, as
// array executions of the one-table array insert. Where the server refuses an array without naming
// the failing row, the rows are written again one statement each to find it. The caller commits or
// rolls back.
#include <memory>
#include <vector>

#include "db/Query.h"
#include "dest/oracle/RelatedRowInsert.h"
#include "dest/oracle/RelatedTableSet.h"

class TRelatedArrayWriter {
public:
  //! Prepares every table's array insert and its one-row insert. Connection and Tables are kept,
  //! not owned, and must outlive this.
  TRelatedArrayWriter(TConnection& Connection, TRelatedTableSet& Tables);
  ~TRelatedArrayWriter();
  TRelatedArrayWriter(const TRelatedArrayWriter&) = delete;
  TRelatedArrayWriter& operator=(const TRelatedArrayWriter&) = delete;

  //! Writes the rows of the batch's Records records as arrays. False when a row failed: Failure
  //! names its record, or has Record -1 when the server did not name the row (WriteRows finds it).
  //! A Stop that breaks a call raises EWriteCancelled.
  bool WriteArrays(size_t Records, TBatchFailure& Failure);
  //! The same one statement per row: Failure names the failing row's record.
  bool WriteRows(size_t Records, TBatchFailure& Failure);

private:
  //! One table's array insert.
  struct TArrays {
    TQuery Insert;
    //! The insert's parameters: per column, then the second parameters of the dates the client reads
    //! itself; per column, its second parameter's index there or -1.
    std::vector<TParam*> Params;
    std::vector<int> TextSlots;
    //! Rows per execution.
    int Size = 0;
    //! Per element of the array being bound: the index in the batch of the record of its row.
    std::vector<int> SlotRecord;
    explicit TArrays(TConnection* Connection) : Insert(Connection) {}
  };
  //! Binds Values into element Slot of table T's array insert.
  void BindArrayRow(size_t T, int Slot, const std::vector<std::string>& Values);

  TConnection& FConnection;
  TRelatedTableSet& FTables;
  //! Per table of FTables.
  std::vector<std::unique_ptr<TArrays>> FArrays;
  std::vector<std::unique_ptr<TRelatedRowInsert>> FRows;
};
