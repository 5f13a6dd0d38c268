#pragma once
// A table writer on a data-access connection: it empties the table for Replace, chooses a write
// strategy by load type and column types, and forwards every row to it.
#include <memory>
#include <string>
#include <vector>

#include "dest/oracle/DBWriter.h"

class TConnection;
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
  bool IsBatchMode() const override;
  std::string GetErrorRowsText() const override;
  std::string GetErrorMessages() const override;
  int GetErrorCount() const override;
  void Flush() override;
  std::string GetResultNote() const override { return FResultNote; }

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

protected:
  void PrepareTable();
  void CreateExecutor();

  std::unique_ptr<TQuery> FQuery;
  std::unique_ptr<TDBWriteExecutor> FExecutor;
  std::string FWriteStrategy;
  int FRowNo = 0;
  bool FRefused = false;
  std::string FResultNote;
  // Fields of the running load, handed to the strategy.
  std::vector<std::string> FLoadFieldNames;
};
