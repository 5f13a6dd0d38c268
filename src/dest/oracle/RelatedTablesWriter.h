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

#include "engine/model/RelatedTablesOptions.h"
#include "source/XmlRecordShaper.h"

class TConnection;
class TDBObjectFactory;
class TDBTableStruct;
class TParam;
class TQuery;
class TSqlCreator;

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
  ~TRelatedTablesWriter();
  TRelatedTablesWriter(const TRelatedTablesWriter&) = delete;
  TRelatedTablesWriter& operator=(const TRelatedTablesWriter&) = delete;

  void SetRejectHandler(TRejectHandler Handler) { FOnReject = std::move(Handler); }

  //! Receives one statement of an SQL script (without its ";").
  using TStatementSink = std::function<void(const std::string& Statement)>;
  //! Script output (set before Check): the statements are handed to Sink with the values as
  //! literals instead of being run; nothing is written to the database (Check still reads the
  //! tables and sequences, as the one-table script does). The statements come in the order the
  //! database writer runs them: Replace's deletes children first; per batch the record table's
  //! rows, then each child table's in tree order. A generated key is the sequence's NEXTVAL in its
  //! own row and its CURRVAL in the rows that take it as their parent key, so where any table has a
  //! generated key the rows are written record by record, each row followed by its children (depth
  //! first), which makes every parent the last row drawn from its sequence; each generated key
  //! needs a sequence of its own. Update and Upsert write per record: the record's child rows
  //! deleted deepest first (by the record's key), the record's row updated, for Upsert inserted
  //! where it is not there, and its child rows inserted again (for Update only where the record's
  //! row is there). There a child takes a parent's generated key not by CURRVAL (refused before the
  //! session's first NEXTVAL, and an Update's first record may insert nothing) but by a subquery
  //! reading it back by the parent's parent key and position, which such a parent table must have.
  //! A record one of whose values cannot be written as a literal is rejected whole.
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

  int TableCount() const { return static_cast<int>(FTables.size()); }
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
  struct TTable;
  //! Append and Replace: writes Batch in one transaction, each table's rows as array executions; on
  //! a failing row, answers its record's index in Batch, the table and the message, having rolled
  //! back. -1 when committed. An array the server refuses without naming the row goes to TryWriteRows.
  int TryWrite(const std::vector<TRecord*>& Batch, int& FailedTable, std::string& Message);
  //! The same, one statement per row: finds the failing record when the server does not name it.
  int TryWriteRows(const std::vector<TRecord*>& Batch, int& FailedTable, std::string& Message);
  //! Update/Upsert: record by record; Unmatched[B] tells the records whose key matched no row.
  int TryWriteKeyed(const std::vector<TRecord*>& Batch, std::vector<bool>& Unmatched, int& FailedTable,
                    std::string& Message);
  //! The statements that find the record table's row and delete a record's child rows by its key.
  void PrepareKeyed();
  void DrawKeys(const std::vector<TRecord*>& Batch);
  //! Runs Call, a call of the batch on the server, so that a Stop can break it; a broken call
  //! raises EWriteCancelled.
  void CallBreakable(const std::function<void()>& Call);
  //! Script output of the batch (see SetScriptSink).
  void FlushScript(std::vector<TRecord*>& Batch);
  //! The raw expressions of generated keys and the templates of script output (end of Check).
  void PrepareScript();
  //! Table T's insert of row R of record B (Record) with the literals in place; Guard (a WHERE
  //! clause) makes it an insert ... select from dual that inserts only where the guard holds.
  std::string ScriptInsert(size_t T, const TRecord& Record, size_t B, size_t R, const std::string& Guard);
  //! Update/Upsert script: the SQL in place of column Column of row R of table T (record B), where
  //! the value is a generated key read back by the row's parent key and position (KeySelect), or a
  //! parent key that carries one; "" for a literal value.
  std::string KeySql(size_t T, const TRecord& Record, size_t B, size_t R, size_t Column);
  //! The rows of record B below row ParentRow of table Parent, each followed by its own children.
  void ScriptChildren(const TRecord& Record, size_t B, size_t Parent, int ParentRow, const std::string& Guard,
                      std::vector<std::pair<size_t, std::string>>& Out);
  //! Text with the record table's key values of Row in place of their parameters.
  std::string WithRecordKey(std::string Text, const std::vector<std::string>& Row);
  void BindRow(TTable& T, const std::vector<std::string>& Values);
  //! Binds Values into element Slot of T's array insert.
  void BindArrayRow(TTable& T, int Slot, const std::vector<std::string>& Values);
  //! Binds the record table's key values of Row to Params (the key's parameters of a statement).
  void BindKey(const std::vector<std::string>& Row, const std::vector<TParam*>& Params);

  TConnection& FConnection;
  const TRelatedTablesOptions& FOptions;
  const TDBTableStruct& FRecordStruct;
  TDBObjectFactory* FFactory;
  std::vector<std::unique_ptr<TTable>> FTables;
  std::vector<TRecord> FBatch;
  TRejectHandler FOnReject;
  TStatementSink FScript;
  //! Script output: some table has a generated key (records are then written depth first).
  bool FScriptGenerated = false;
  //! Script output: the table of the statement being written (for a rejected record's report).
  size_t FScriptTable = 0;
  //! Update/Upsert: the record table's key condition with the record's parameters.
  std::string FKeyCondition;
  int64_t FRecordsWritten = 0;
  int64_t FRecordsRejected = 0;
  int64_t FRecordsUnmatched = 0;
  bool FReplace = false;
  bool FKeyed = false;
  bool FUpsert = false;
};
