#pragma once
// The load history of a destination: a table in the destination database with one row per
// (destination record table, file content), which says whether a file's content has been loaded
// into that table, when, under which name and by which process, so that a rerun, a re-sent file or a
// second host loads nothing twice.
//
// Beside it a claim table holds one row per (record table, file content) as well; a process claims
// a file by locking that row (SELECT ... FOR UPDATE SKIP LOCKED) on a connection of its own for as
// long as it loads the file, so that the history's own row stays free for the data connection to
// update in the transaction of each batch. A claim ends with its transaction, or with the session
// of a process that died.
#include <cstdint>
#include <string>
#include <vector>

class TConnection;

//! The history table a session names when it names none.
inline constexpr const char* DEFAULT_HISTORY_TABLE = "TAVROLIN_LOAD_HISTORY";
//! What the claim table's name adds to the history table's.
inline constexpr const char* HISTORY_CLAIM_SUFFIX = "_CLAIM";
//! The longest identifier the destination takes (Oracle 12.2 and later).
inline constexpr size_t MAX_IDENTIFIER_BYTES = 128;

//! The statuses of a history row.
namespace HistoryStatus {
inline constexpr const char* LOADING = "LOADING";
inline constexpr const char* LOADED = "LOADED";
inline constexpr const char* LOADED_WITH_REJECTS = "LOADED WITH REJECTS";
inline constexpr const char* FAILED = "FAILED";
inline constexpr const char* STOPPED = "STOPPED";
}  // namespace HistoryStatus

//! Reads the value of the session key HistoryTable: "TABLE" or "SCHEMA.TABLE", each part a plain
//! identifier (a letter, then letters, digits, "_", "$" or "#"), as Oracle stores it (upper case);
//! the table's name leaves room for the claim table's suffix. False, with Why saying what is wrong,
//! for any other text.
bool ParseHistoryTableName(const std::string& Text, std::string& Schema, std::string& Table, std::string& Why);

//! One file content's row as the history holds it.
struct THistoryRow {
  bool Found = false;
  std::string Status;
  std::string FileName;
  std::string Folder;
  std::string Ended;  // "YYYY-MM-DD HH24:MI:SS", empty when the load has not ended
  std::string Host;
  int64_t ProcessId = 0;
  std::string RunId;
  int64_t RecordsRead = 0;
};

//! What the history keeps of the file an item loads.
struct THistoryFile {
  //! The destination record table, "SCHEMA"."TABLE" as the writer names it.
  std::string RecordTable;
  std::string Sha256;
  std::string FileName;  // without its folder
  std::string Folder;
  int64_t Size = 0;
  //! Modification time, "YYYY-MM-DD HH24:MI:SS" in UTC; empty when unknown.
  std::string Modified;
  std::string SessionFile;
};

//! The records an item has done, as the history counts them.
struct THistoryCounts {
  //! Records taken from the file (loaded, rejected, matching no row), in file order: a load that
  //! goes on goes on after them.
  int64_t Read = 0;
  int64_t Loaded = 0;
  int64_t Rejected = 0;
  int64_t Unmatched = 0;
  //! Rows per table of a related-tables load ("TABLE=rows" lines); empty for one table.
  std::string TableRows;
};

//! The first error an item met and the record it was met at (0: none).
struct THistoryError {
  std::string Text;
  int64_t Record = 0;
};

//! The history's tables and statements. Names are always quoted.
class TLoadHistory {
public:
  //! Schema empty: the connection's current schema.
  TLoadHistory(std::string Schema, std::string Table);

  //! Makes sure both tables exist with the history's columns, before anything of a load is
  //! written: a missing table is created (committed, and logged), a failure to create it raises
  //! naming the privilege that is missing; a table with other columns is refused, naming what
  //! differs. C must have no transaction open.
  void Prepare(TConnection& C);

  //! "SCHEMA"."TABLE" of the history and of its claim table.
  std::string QualifiedName() const;
  std::string QualifiedClaimName() const;
  const std::string& Table() const { return FTable; }

  //! The columns of the history table in order, with their types.
  struct TColumn {
    const char* Name;
    const char* Type;
  };
  static const std::vector<TColumn>& Columns();
  static const std::vector<TColumn>& ClaimColumns();

  //! The row of (RecordTable, Sha256), read without a lock.
  THistoryRow Read(TConnection& C, const std::string& RecordTable, const std::string& Sha256) const;

private:
  //! Creates Table (Claim: the claim table) unless it is there; checks its columns.
  void PrepareTable(TConnection& C, const std::string& Table, const std::vector<TColumn>& Columns);
  std::string CreateSql(const std::string& Table, const std::vector<TColumn>& Columns) const;
  //! The columns Table has (upper-case names), none when it does not exist.
  std::vector<std::string> ExistingColumns(TConnection& C, const std::string& Table) const;

  std::string FSchema;
  std::string FTable;
};
