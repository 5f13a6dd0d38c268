#pragma once
// A table writer on a data-access connection: it empties the table for Replace, chooses a write
// strategy by load type and column types, and forwards every row to it.
#include <chrono>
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
  int ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) override;
  void WritePrepared(TPreparedRow& Row) override;
  bool IsBatchMode() const override;
  std::string GetErrorRowsText() const override;
  std::vector<std::vector<std::string>> GetErrorRows() const override;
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

  //! How long BeforeWork waits, by default, for another run of this machine that loads the same table.
  static constexpr std::chrono::seconds LOAD_LOCK_WAIT{30};
  //! How long BeforeWork of this writer waits for the table to come free.
  std::chrono::milliseconds LoadLockWait = LOAD_LOCK_WAIT;
  //! The lock file that serialises loads of this writer's table through this connection's logon
  //! (server, port, database, and the user when the table names no schema) in the per-user folder.
  std::string LoadLockFileName() const;

protected:
  //! Waits (bounded) until no other run of this machine loads the same table, then holds it until
  //! AfterWork; raises a message naming the table and the other run when it does not come free.
  void LockTable();
  void PrepareTable();
  void CreateExecutor();

  std::unique_ptr<TQuery> FQuery;
  std::unique_ptr<TDBWriteExecutor> FExecutor;
  std::string FWriteStrategy;
  int FRowNo = 0;
  //! Held from BeforeWork to AfterWork.
  std::unique_ptr<TFileLock> FLoadLock;
  bool FRefused = false;
  bool FJoinsLoad = false;
  bool FHolding = false;
  int FHeldRows = 0;  // rows handed over since HoldCommits
  std::string FResultNote;
  // Fields of the running load, handed to the strategy.
  std::vector<std::string> FLoadFieldNames;
};
