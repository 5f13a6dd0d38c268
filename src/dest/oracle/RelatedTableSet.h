#pragma once
// The tables of a related-tables load as every one of its writers sees them: each table read from
// the server and checked, the columns it is written with (the mapped fields, then the parent-key
// columns, the position column and a generated key column, as far as the table has them), its
// statement builder and value binder, and the rows of the batch being written, composed from the
// records. What a writer keeps per table for itself (its prepared statements, its counts) is the
// writer's own.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/SqlCreator.h"
#include "dest/oracle/ValueBinder.h"

class TConnection;
class TDBObjectFactory;
class TRelatedTablesOptions;

//! Why a batch could not be written: the record (its index in the batch) whose row failed, the
//! table (its index in the set) and the message. Record -1: the failing row is not known.
struct TBatchFailure {
  int Record = -1;
  int Table = -1;
  std::string Message;
};

//! Runs Call, a call of a batch on Connection's server, so that a Stop can break it
//! (RunBreakableCall); a broken call raises EWriteCancelled.
void CallBreakable(TConnection& Connection, const std::function<void()>& Call);
//! Called in a handler of E: a call that a Stop broke (ORA-01013) is raised again as
//! EWriteCancelled, which no record's failure handling takes; any other error returns.
void RaiseIfCancelled(const std::exception& E);

class TRelatedTableSet {
public:
  //! One row of the batch: the written values, one per column of its table, and the index of its
  //! parent row among the parent table's rows of the same record (0 in the record table).
  struct TRow {
    std::vector<std::string> Values;
    int Parent = 0;
  };

  //! One table. Its builder and binder refer to its Struct: a table stays where it was made.
  struct TTable {
    //! "the record table" or "related table n", for messages.
    std::string Label;
    //! Index of the parent table in the set; -1 for the record table.
    int Parent = -1;
    TDBTableStruct Struct;
    TSqlCreator Creator;
    std::unique_ptr<TValueBinder> Binder;
    //! Per written column, its type.
    std::vector<TFieldType> Types;
    //! The written columns, in the table's own spelling.
    std::vector<std::string> Columns;
    int MappedCount = 0;
    int ParentKeyAt = -1;
    int PositionAt = -1;
    int GeneratedAt = -1;
    //! The sequence of a generated key as the session names it (for messages), and as SQL text
    //! ("SCHEMA"."SEQ").
    std::string Sequence;
    std::string SequenceSql;
    //! Index in Columns of each of this table's key columns.
    std::vector<int> KeyAt;
    //! Rows written into the table, by batches written whole.
    int64_t Written = 0;
    //! The batch's rows, per record.
    std::vector<std::vector<TRow>> Rows;
  };

  TRelatedTableSet() = default;
  TRelatedTableSet(const TRelatedTableSet&) = delete;
  TRelatedTableSet& operator=(const TRelatedTableSet&) = delete;

  //! Reads every table over Connection and checks its columns, keys, date formats and sequence:
  //! table 0 is the record table (RecordStruct's table and field map), then Options' tables in tree
  //! order. Raises EConvertError (or the server's error reading a table) before anything is written.
  //! Options and RecordStruct are read, not kept; Factory is kept, not owned.
  void Open(TConnection& Connection, const TRelatedTablesOptions& Options, const TDBTableStruct& RecordStruct,
            TDBObjectFactory* Factory);

  size_t Count() const { return FTables.size(); }
  TTable& operator[](size_t Index) { return *FTables[Index]; }
  const TTable& operator[](size_t Index) const { return *FTables[Index]; }
  //! Full name of table Index ("SCHEMA.TABLE", or the table alone without a schema).
  std::string TableName(size_t Index) const;
  //! Some table is a child of table Index.
  bool IsParent(size_t Index) const;
  //! Update/Upsert: the condition that finds child table Index's rows of one record by the record
  //! table's key, whose parameters are those of the record table's insert: by the key itself in a
  //! child of the record table, else by the parent key among the keys of the parent's rows.
  std::string RecordRowsCondition(size_t Index) const;

  //! Starts a batch of Records records: every table's rows emptied.
  void StartBatch(size_t Records);
  //! Adds to table Table the row of record Record with the values Mapped, below row Parent of the
  //! parent table's rows of that record, at Position; Key is its generated key where the table has
  //! one. Parents are added before their children.
  void AddRow(size_t Table, size_t Record, const std::vector<std::string>& Mapped, int Parent, int Position,
              const std::string& Key);
  //! Takes record Record out of the batch, in every table.
  void RemoveRecord(size_t Record);
  //! Record Record's rows counted as written into every table.
  void CountWritten(size_t Record);

private:
  std::vector<std::unique_ptr<TTable>> FTables;
};
