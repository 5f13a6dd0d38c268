#pragma once
// Writes the records of a related-tables session: each record is its row in the record table plus
// its rows in the child tables. Records are gathered into batches; a batch is written as one
// transaction, table by table in tree order (the record table first, every child table after its
// parent), so that foreign keys hold at every statement; Append and Replace send each table's rows of
// the batch as array executions (the one-table array insert). A record whose row fails in any table
// is taken out of the batch, which is rolled back and written again without it: a record is loaded
// whole or rejected whole. Generated keys come from a sequence, one round trip per table and batch.
//
// Update and Upsert go by the record table's key (its KeyColumns): the record's row is updated where
// the key matches; a record whose row is there has its rows in every child table deleted (deepest
// tables first) and inserted again, in the same transaction, so a re-sent record replaces its
// children. An Update whose key matches no row writes nothing of that record ("matched no row");
// an Upsert inserts it. These loads are written record by record inside the batch's transaction, so
// a record sent twice in one batch ends as its last version.
//
// A batch's calls on the server are breakable (RunBreakableCall): a Stop that comes while one of them
// runs breaks it, the batch's transaction is rolled back whole and Add or Flush raise
// EWriteCancelled with the count of the batch's records, which are neither loaded nor rejected (no
// record of the batch is tried again on its own). A commit is never broken.
//
// Everything that can be checked (the model, every table and its columns, the keys, the sequences,
// date formats, the load type) is checked by Check before the first write.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dest/oracle/RelatedTableSet.h"
#include "engine/model/RelatedTablesOptions.h"
#include "source/XmlRecordShaper.h"

class TConnection;
class TDBObjectFactory;
class TDBTableStruct;
class TRelatedArrayWriter;
class TRelatedKeyedWriter;
class TRelatedScriptWriter;

class TRelatedTablesWriter {
public:
  //! Records per transaction.
  static constexpr int BATCH_RECORDS = 200;

  //! One record handed to the writer.
  struct TRecord {
    int RecordNo = 0;
    //! The record table's values, one per field of the record table's map.
    std::vector<std::string> Values;
    TShapedRecord Rows;
    //! The record element as XML text, for the bad-record file.
    std::string Source;
  };
  //! Called once per rejected record: the table its row failed on and why.
  using TRejectHandler = std::function<void(const TRecord& Record, const std::string& Table, const std::string& Message)>;

  //! RecordStruct is the session's destination table with its field map (read, not changed);
  //! Connection, Options and Factory are kept, not owned.
  TRelatedTablesWriter(TConnection& Connection, const TRelatedTablesOptions& Options, const TDBTableStruct& RecordStruct,
                       TDBObjectFactory* Factory);
  //! Rolls back a transaction a failure left open; a rollback that fails is logged.
  ~TRelatedTablesWriter();
  TRelatedTablesWriter(const TRelatedTablesWriter&) = delete;
  TRelatedTablesWriter& operator=(const TRelatedTablesWriter&) = delete;

  void SetRejectHandler(TRejectHandler Handler) { FOnReject = std::move(Handler); }

  //! Receives one statement of an SQL script (without its ";").
  using TStatementSink = std::function<void(const std::string& Statement)>;
  //! Script output (set before Check): the statements are handed to Sink with the values as
  //! literals instead of being run (see TRelatedScriptWriter for their order and form); nothing is
  //! written to the database (Check still reads the tables and sequences, as the one-table script
  //! does).
  void SetScriptSink(TStatementSink Sink) { FScript = std::move(Sink); }
  bool Scripted() const { return static_cast<bool>(FScript); }

  //! Every check for every table; raises EConvertError (or the server's error reading a table or a
  //! sequence) before anything is written.
  void Check();
  //! Replace: empties every table, children before parents, and commits; a Stop that breaks a
  //! delete, or has come before one starts, rolls them all back and raises EWriteCancelled (no
  //! records). Append: nothing.
  void Start();
  //! Start empties the tables (Replace, not to a script).
  bool Empties() const { return FReplace && !FScript; }
  //! Adds a record to the batch; a full batch is written. Raises EWriteCancelled (see above).
  void Add(TRecord Record);
  //! Writes the records gathered. Raises EWriteCancelled (see above).
  void Flush();

  int TableCount() const { return static_cast<int>(FTables.Count()); }
  //! Full name of table Index (0: the record table).
  std::string TableName(int Index) const;
  //! Rows committed into table Index.
  int64_t RowsWritten(int Index) const;
  //! Update/Upsert: of RowsWritten, those written for records that were there already (in the
  //! record table, its rows updated; in a child table, rows inserted in place of the deleted ones).
  int64_t RowsReplaced(int Index) const;
  //! Update/Upsert: the old rows of child table Index deleted for records that were there already.
  int64_t RowsDeleted(int Index) const;
  int64_t RecordsWritten() const { return FRecordsWritten; }
  int64_t RecordsRejected() const { return FRecordsRejected; }
  //! Update: records whose key matched no row of the record table (nothing of them written).
  int64_t RecordsUnmatched() const { return FRecordsUnmatched; }
  //! Update or Upsert: the record table's rows are found by its key.
  bool Keyed() const { return FKeyed; }

private:
  //! Draws the generated keys of the batch (a script leaves them empty) and composes every table's
  //! rows of its records.
  void ComposeRows(const std::vector<TRecord*>& Batch);
  //! Table T's generated keys for Needed rows, drawn from its sequence in one round trip.
  std::vector<std::string> DrawKeys(const TRelatedTableSet::TTable& T, size_t Needed);
  //! Writes the batch's rows in one transaction, committed when every row was written; otherwise
  //! rolled back, Failure naming the failing row's record and table.
  bool TryWrite(size_t Records, TBatchFailure& Failure);
  //! Script output of the batch (see SetScriptSink).
  void FlushScript(const std::vector<TRecord*>& Batch);

  //! The transaction ends of the database writer: a batch's, and Replace's emptying before the first.
  void StartBatch();
  void CommitBatch();
  void RollbackBatch();
  void CommitEmptying();

  TConnection& FConnection;
  const TRelatedTablesOptions& FOptions;
  const TDBTableStruct& FRecordStruct;
  TDBObjectFactory* FFactory;
  TRelatedTableSet FTables;
  //! The writer of the load, after Check: one of them.
  std::unique_ptr<TRelatedArrayWriter> FArrays;
  std::unique_ptr<TRelatedKeyedWriter> FKeyedWriter;
  std::unique_ptr<TRelatedScriptWriter> FScriptWriter;
  std::vector<TRecord> FBatch;
  TRejectHandler FOnReject;
  TStatementSink FScript;
  int64_t FRecordsWritten = 0;
  int64_t FRecordsRejected = 0;
  int64_t FRecordsUnmatched = 0;
  bool FReplace = false;
  bool FKeyed = false;
};
