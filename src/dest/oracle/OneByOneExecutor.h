#pragma once
// One bound statement per row (insert, update or MERGE by load type), prepared once, inside one
// transaction committed every GetCommitCount rows and at Finish. A failed row does not end the
// transaction: the server rolls back only that statement.
#include <memory>
#include <string>
#include <vector>

#include "db/FieldType.h"
#include "db/Params.h"
#include "dest/oracle/DBWriteExecutor.h"

class TDBHelper;
class TParam;
class TValueBinder;

class TOneByOneExecutor : public TDBWriteExecutor {
public:
  TOneByOneExecutor();
  ~TOneByOneExecutor() override;
  std::string ClassName() const override { return "TOneByOneExecutor"; }

  void Prepare() override;
  void Finish() override;
  void Write(int RowNo) override;
  void SetValue(int RowNo, int Index, const std::string& Value) override;
  //! Keeps the query and creates the dialect of its connection's provider.
  void SetQuery(TQuery* Query) override;
  int PendingRows() const override { return FUncommitted; }
  void Checkpoint() override;

  int CommitCount() const { return FCommitCount; }
  //! For an Update: "Update: rows changed: N, records that matched no row: M."
  std::string ResultNote() const override;
  bool UpdateCounts(int64_t& Changed, int64_t& Unmatched) const override {
    Changed = FChangedRows;
    Unmatched = FUnmatchedRecords;
    return FCountUpdates;
  }

private:
  //! Puts FBinder's value of field Index onto its parameter (TValueBinder::Put).
  void BindValue(int Index, TParam& Param, const std::string& Value);
  //! Commits and starts the next transaction when the dialect uses transactions.
  void CommitAndContinue();
  //! True when the failure that just happened took the connection with it.
  bool ConnectionLost() const;

  std::unique_ptr<TDBHelper> FDBHelper;
  std::unique_ptr<TValueBinder> FBinder;
  TParamValue FValue;  // the value being bound, its buffer reused
  int FCommitCount = 1000;
  std::vector<TParam*> FParams;
  std::vector<TFieldType> FFieldTypes;
  //! Rows executed since the last commit.
  int FUncommitted = 0;
  //! Update loads count the rows their statements changed and the records that changed none.
  bool FCountUpdates = false;
  int64_t FChangedRows = 0;
  int64_t FUnmatchedRecords = 0;
  //! The current row's date values, logged when one of the first rows fails.
  std::string FDateValues;
};
