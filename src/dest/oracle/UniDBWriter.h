#pragma once
// A table writer on a data-access connection: it empties the table for Replace, chooses a write
// strategy by load type and column types, and forwards every row to it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dest/oracle/DBWriter.h"

class TConnection;
class TFileLock;
class TQuery;
class TDBWriteExecutor;

class TUniDBWriter : public TDBWriter {
public:
  TUniDBWriter();
  ~TUniDBWriter() override;
  std::string ClassName() const override { return "TUniDBWriter"; }

  void BeforeWork() override;
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int Index, const std::string& Value) override;
  void Write() override;
  bool CanConvertAhead() const override;
  std::unique_ptr<TPreparedRow> NewPreparedRow() const override;
  bool OwnsPreparedRow(const TPreparedRow& Row) const override;
  int ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) override;
  void WritePrepared(TPreparedRow& Row) override;
  bool IsBatchMode() const override;
  std::string GetErrorRowsText() const override;
  const std::vector<std::vector<std::string>>& GetErrorRows() const override;
  std::string GetErrorMessages() const override;
  int GetErrorCount() const override;
  void Flush() override;
  int PendingRows() const override;
  void Checkpoint() override;
  bool CanHoldCommits() const override;
  bool EmptiesDestination() const override;
  bool HoldCommits() override;
  void ReleaseCommits(bool Keep) override;
  std::string GetResultNote() const override { return FResultNote; }
  //! Inserts for Append and Replace, merges for Upsert, updates with the executor's counts for Update.
  TWriteOutcome GetWriteOutcome() const override;
  void SetJoinsLoad(bool Joined) override { FJoinsLoad = Joined; }
  void RestartRowNumbers() override { FRowNo = 0; }

  virtual void ChooseWriteStrategy();
  virtual void ValidateFields() {}
  virtual void AfterPrepareTable() {}
  virtual void AfterFinish() {}

  //! The logged-on connection (not owned).
  void SetConnection(TConnection* Connection);
  TConnection* Connection() const;
  const std::string& WriteStrategy() const { return FWriteStrategy; }
  //! The strategy of the running load; null outside BeforeWork..AfterWork.
  TDBWriteExecutor* Executor() const { return FExecutor.get(); }
  int RowCount() const { return FRowNo; }

  //! How long BeforeWork waits, by default, for another run that loads the same table.
  static constexpr std::chrono::seconds LOAD_LOCK_WAIT{30};
  //! How long BeforeWork of this writer waits for the table to come free.
  std::chrono::milliseconds LoadLockWait = LOAD_LOCK_WAIT;
  //! What names this writer's table wherever it is loaded from: the provider, the database as its
  //! server reports it (so that two spellings of one server, or two logons of one database, meet),
  //! the schema (the session's default schema when the table names none) and the table. Falls back
  //! to the logon's server text, port, database and user when the dialect cannot ask the server.
  std::string LoadLockKey() const;
  //! The lock file that serialises this user's loads of LoadLockKey() on this machine, in the
  //! user's lock folder (UserLockFolder), which no other user can hold; loads of other users, as
  //! those of other machines, meet through the database's lock.
  std::string LoadLockFileName() const;
  //! The server's user lock number for the table (0 to TDBHelper::MAX_LOAD_LOCK_ID), the same
  //! for every client of the database.
  int64_t ServerLockId() const;

protected:
  //! Waits (bounded) until no other run loads the same table, then holds it until AfterWork:
  //! first the lock file of this machine, then, where the dialect has one and the logon may take
  //! it, the server's user lock, so that runs on other machines are kept out too. Raises a message
  //! naming the table and the other run when it does not come free.
  void LockTable();
  //! Releases the server's lock taken by LockTable (a failure is logged), then the lock file.
  void UnlockTable();
  //! The server refused its lock (Why): loads from other machines are not kept out. Logged as a
  //! warning naming the grant to ask for, once per process for each server and user.
  void WarnNoServerLock(const std::string& Table, const std::string& Why) const;
  std::string LockFileNameOf(const std::string& Key) const;
  static int64_t ServerLockIdOf(const std::string& Key);
  //! Replace: empties the table by Sql (TRUNCATE, else DELETE). A Stop that came before, or breaks
  //! the statement, raises EStoppedUnchanged with the table as it was.
  void EmptyTable(const std::string& Sql);
  void PrepareTable();
  void CreateExecutor();

  std::unique_ptr<TQuery> FQuery;
  std::unique_ptr<TDBWriteExecutor> FExecutor;
  std::string FWriteStrategy;
  int FRowNo = 0;
  //! Held from BeforeWork to AfterWork.
  std::unique_ptr<TFileLock> FLoadLock;
  //! The server's lock number this writer took, or -1.
  int64_t FServerLockId = -1;
  bool FRefused = false;
  bool FJoinsLoad = false;
  bool FHolding = false;
  int FHeldRows = 0;  // rows handed over since HoldCommits
  std::string FResultNote;
  //! The update counts of the last executor, kept when it ends.
  int64_t FUpdated = 0;
  int64_t FUnmatched = 0;
  // Fields of the running load, handed to the strategy.
  std::vector<std::string> FLoadFieldNames;
};
