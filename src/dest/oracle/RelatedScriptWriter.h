#pragma once
// Writes a related-tables load as an SQL script: the statements the database writer would run, with
// the values as literals, handed to a sink one at a time; nothing is written to the database.
//
// The statements come in the order the database writer runs them: Replace's deletes children
// first; per batch the record table's rows, then each child table's in tree order. A generated key
// is the sequence's NEXTVAL in its own row and its CURRVAL in the rows that take it as their parent
// key, so where any table has a generated key the rows are written record by record, each row
// followed by its children (depth first), which makes every parent the last row drawn from its
// sequence; each generated key needs a sequence of its own. Update and Upsert write per record: the
// record's child rows deleted deepest first (by the record's key), the record's row updated, for
// Upsert inserted where it is not there, and its child rows inserted again (for Update only where
// the record's row is there). There a child takes a parent's generated key not by CURRVAL (refused
// before the session's first NEXTVAL, and an Update's first record may insert nothing) but by a
// subquery reading it back by the parent's parent key and position, which such a parent table must
// have. A record one of whose values cannot be written as a literal is rejected whole.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dest/oracle/RelatedTableSet.h"
#include "typing/LoadType.h"

class TRelatedScriptWriter {
public:
  //! Receives one statement of the script (without its ";").
  using TStatementSink = std::function<void(const std::string& Statement)>;
  //! Called once per rejected record of a batch, before any statement of the batch is written: the
  //! record's index in the batch, the table (its index in the set) and why.
  using TRejectHandler = std::function<void(size_t Record, size_t Table, const std::string& Message)>;

  //! Checks that the tables can be written as a script of a LoadType load (raises EConvertError)
  //! and prepares its statements. Tables is kept, not owned, and must outlive this.
  TRelatedScriptWriter(TRelatedTableSet& Tables, TLoadType LoadType, TStatementSink Sink);
  TRelatedScriptWriter(const TRelatedScriptWriter&) = delete;
  TRelatedScriptWriter& operator=(const TRelatedScriptWriter&) = delete;

  //! Replace: the deletes that empty every table, children before parents.
  void Start();
  //! Writes the statements of the batch's Records records (their rows composed in the tables, a
  //! generated key empty). Answers, per record, whether it was rejected (OnReject told).
  std::vector<bool> Write(size_t Records, const TRejectHandler& OnReject);

private:
  //! What the script keeps per table.
  struct TScriptTable {
    //! Per written column, the SQL written in place of a value ("" for the value as a literal): the
    //! generated key's NEXTVAL, a parent key's CURRVAL.
    std::vector<std::string> Raw;
    //! Update/Upsert, a table whose generated key is a parent key: the scalar subquery that reads a
    //! row's key back by its parent key and position, with their parameters.
    std::string KeySelect;
    //! The insert, and the insert ... select from dual a guard is added to.
    std::string InsertSql;
    std::string SelectSql;
    //! Update/Upsert: the record table's update; a child table's delete of one record's rows.
    std::string UpdateSql;
    std::string DeleteSql;
  };
  //! A statement of a record: the table it writes, its text.
  using TStatement = std::pair<size_t, std::string>;

  //! Table T's insert of row R of record B with the literals in place; Guard (a WHERE clause) makes
  //! it an insert ... select from dual that inserts only where the guard holds.
  std::string Insert(size_t T, size_t B, size_t R, const std::string& Guard);
  //! Update/Upsert: the SQL in place of column Column of row R of table T (record B), where the
  //! value is a generated key read back by the row's parent key and position (KeySelect), or a
  //! parent key that carries one; "" for a literal value.
  std::string KeySql(size_t T, size_t B, size_t R, size_t Column);
  //! The rows of record B below row ParentRow of table Parent, each followed by its own children.
  void Children(size_t B, size_t Parent, int ParentRow, const std::string& Guard, std::vector<TStatement>& Out);
  //! Text with the record table's key values of Row in place of their parameters.
  std::string WithRecordKey(std::string Text, const std::vector<std::string>& Row);
  //! Record B's statements in the order a record alone is written.
  void RecordStatements(size_t B, std::vector<TStatement>& Out);

  TRelatedTableSet& FTables;
  TStatementSink FSink;
  //! Per table of FTables.
  std::vector<TScriptTable> FPerTable;
  bool FKeyed = false;
  bool FUpsert = false;
  //! Some table has a generated key (records are then written depth first).
  bool FGenerated = false;
  //! The table of the statement being written (for a rejected record's report).
  size_t FTable = 0;
  //! Update/Upsert: the record table's key condition with the record's parameters.
  std::string FKeyCondition;
};
