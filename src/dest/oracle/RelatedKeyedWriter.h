#pragma once
// Writes a batch of an Update or Upsert load of related tables into the transaction its caller
// opened, record by record: the record's row is updated by the record table's key; where it is
// there, the record's rows in every child table are deleted (deepest tables first) and inserted
// again; where it is not, an Upsert inserts the record whole and an Update writes nothing of it
// ("matched no row"). The caller commits or rolls back.
#include <cstdint>
#include <memory>
#include <vector>

#include "db/Query.h"
#include "dest/oracle/RelatedRowInsert.h"
#include "dest/oracle/RelatedTableSet.h"

class TRelatedKeyedWriter {
public:
  //! Prepares the record table's update by its key, each child table's delete of one record's rows
  //! and every table's insert. Connection and Tables are kept, not owned, and must outlive this.
  TRelatedKeyedWriter(TConnection& Connection, TRelatedTableSet& Tables, bool Upsert);
  ~TRelatedKeyedWriter();
  TRelatedKeyedWriter(const TRelatedKeyedWriter&) = delete;
  TRelatedKeyedWriter& operator=(const TRelatedKeyedWriter&) = delete;

  //! Writes the batch's Records records. False when a row failed: Failure names its record and
  //! table. A Stop that breaks a call raises EWriteCancelled.
  bool Write(size_t Records, TBatchFailure& Failure);
  //! After the last Write: record Record's key matched no row (an Update wrote nothing of it).
  bool Unmatched(size_t Record) const { return Record < FUnmatched.size() && FUnmatched[Record]; }
  //! After the last Write, its batch committed: record Record's rows counted as replaced where the
  //! record was there.
  void CountReplaced(size_t Record);

  //! Of the rows written into table Index, those written for records that were there already (in
  //! the record table, its rows updated; in a child table, rows inserted in place of the deleted).
  int64_t RowsReplaced(size_t Index) const { return FPerTable[Index].Replaced; }
  //! The old rows of child table Index deleted for records that were there already.
  int64_t RowsDeleted(size_t Index) const { return FPerTable[Index].Deleted; }

private:
  //! What this writer keeps per table.
  struct TKeyedTable {
    //! A child table: deletes the rows of one record (by the record table's key), with its
    //! parameters per key column of the record table.
    std::unique_ptr<TQuery> DeleteByKey;
    std::vector<TParam*> DeleteKeyParams;
    std::unique_ptr<TRelatedRowInsert> Insert;
    int64_t Replaced = 0;
    int64_t Deleted = 0;
    //! Per record of the batch last written: -1 when the record's row was not there, else the rows
    //! of this table deleted for it (0 for the record table, whose row is updated).
    std::vector<int64_t> DeletedFor;
  };
  //! Binds the record table's key values of Row to Params (the key's parameters of a statement).
  void BindKey(const std::vector<std::string>& Row, const std::vector<TParam*>& Params);

  TConnection& FConnection;
  TRelatedTableSet& FTables;
  bool FUpsert;
  std::vector<TKeyedTable> FPerTable;
  //! The record table's update by the key, its parameters per field.
  TQuery FUpdate;
  std::vector<TParam*> FUpdateParams;
  TParamValue FValue;
  std::vector<bool> FUnmatched;
};
