#pragma once
// The load history of one destination's items (see LoadHistory.h). Before an item's first write the
// recorder claims the item's file on a connection of its own and decides: skip a content loaded
// into the record table before (whatever the file's name now) or being loaded by another process,
// refuse a content an earlier run loaded in part, or load. While the item loads, the claim is held;
// what the item does goes to the history row through the data connection, in the transaction that
// writes the item's rows (RecordsDone, Finish), so that the history says what the table holds.
#include <functional>
#include <memory>
#include <string>

#include "dest/oracle/LoadHistory.h"
#include "engine/run/ItemHistory.h"

class TConnection;

struct TLoadHistorySettings {
  //! The history table (schema empty: the current schema of the destination's logon).
  std::string Schema;
  std::string Table = DEFAULT_HISTORY_TABLE;
  //! Load a file again even when the history says its content was loaded.
  bool Reload = false;
  //! The session file the run was started with, kept in the history's rows.
  std::string SessionFile;
};

class TLoadHistoryRecorder : public TItemHistory {
public:
  //! DataConnection answers the connection the item's rows are written through (asked per item,
  //! for a worker's own connection is set after the recorder is made); the claim connection is
  //! opened as it was. RecordSchema and RecordTable answer the destination record table (a schema
  //! left empty is the logon's current one).
  TLoadHistoryRecorder(TLoadHistorySettings Settings, std::function<TConnection*()> DataConnection,
                       std::function<std::string()> RecordSchema, std::function<std::string()> RecordTable);
  ~TLoadHistoryRecorder() override;
  TLoadHistoryRecorder(const TLoadHistoryRecorder&) = delete;
  TLoadHistoryRecorder& operator=(const TLoadHistoryRecorder&) = delete;

  TItemClaim Claim(const TDataReader& Reader) override;
  void Ended(const TItemEnd& End) override;

  //! Within Data's open transaction, not committed here: the counts of the item claimed so far.
  void RecordsDone(TConnection& Data, const THistoryCounts& Counts);
  //! Within Data's open transaction, not committed here: the claimed item's final status (one of
  //! HistoryStatus), counts, first error and end time.
  void Finish(TConnection& Data, const std::string& Status, const THistoryCounts& Counts,
              const THistoryError& FirstError);
  //! Lets the claim go (its transaction ends); nothing when none is held.
  void Release();
  bool Claimed() const { return FHeld; }

  //! This process's run as the history names it: the same for every item of the process.
  static const std::string& RunId();

private:
  //! The claim connection and both tables, made on the first claim.
  void Open(TConnection& Data);
  //! Locks the claim row of FFile; false when another process holds it. Inserts the row first when
  //! it is missing (a process that loses that race reads it again).
  bool Lock();
  //! The claimed item's row, as LOADING by this process, written in Data and committed.
  void Start(TConnection& Data, bool Exists);
  TConnection& DataConnection();

  TLoadHistorySettings FSettings;
  std::function<TConnection*()> FDataConnection;
  std::function<std::string()> FRecordSchema;
  std::function<std::string()> FRecordTable;
  std::unique_ptr<TConnection> FClaim;
  std::unique_ptr<TLoadHistory> FHistory;
  std::string FCurrentSchema;  // the logon's, for a record table named without a schema
  THistoryFile FFile;          // of the item claimed last
  bool FHeld = false;
};
