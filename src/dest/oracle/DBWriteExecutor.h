#pragma once
// A write strategy ("executor"): gets the rows of one load into the table once the statement is
// known — binding or formatting values, executing, batching, committing and collecting per-row
// errors. The table writer creates exactly one per load, by strategy name, and forwards every row.
#include <memory>
#include <string>
#include <vector>

#include "engine/write/DataWriter.h"
#include "text/Object.h"
#include "text/StringList.h"

class TQuery;
class TSqlCreator;

//! Strategy names.
inline constexpr const char* STRATEGY_ONE_BY_ONE = "one_by_one";
inline constexpr const char* STRATEGY_BATCH_OPERATE = "batch_operate";
inline constexpr const char* STRATEGY_VALUES_ARRAY = "values_array";
inline constexpr const char* STRATEGY_SIMPLE_UPSERT = "simple_upsert";
inline constexpr const char* STRATEGY_LOADER = "loader";

class TDBWriteExecutor : public TObject {
public:
  //! Error entries listed per load; later errors add one "Write Error Count>50" line and no more.
  static constexpr int MAX_LISTED_ERRORS = 50;
  //! How much of a failed row's statement an error entry (and so the log) takes: a value of any
  //! size is written to the bad-record file whole, never into the log.
  static constexpr size_t LISTED_STATEMENT_BYTES = 1024;

  std::string ClassName() const override { return "TDBWriteExecutor"; }

  virtual void Flush() {}
  virtual void Prepare() = 0;
  virtual void Finish() = 0;
  virtual void Write(int RowNo) = 0;
  virtual void SetValue(int RowNo, int Index, const std::string& Value) = 0;
  virtual void BeginRecord() {}
  //! Rows converted ahead of their Write (see TDataWriter::CanConvertAhead); off by default.
  virtual bool CanConvertAhead() const { return false; }
  virtual std::unique_ptr<TPreparedRow> NewPreparedRow() const { return nullptr; }
  //! See TDataWriter::OwnsPreparedRow.
  virtual bool OwnsPreparedRow(const TPreparedRow& Row) const {
    (void)Row;
    return false;
  }
  //! See TDataWriter::ConvertAhead; Values may be left with other contents.
  virtual int ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) {
    (void)Values;
    (void)Row;
    Message.clear();
    return -1;
  }
  //! See TDataWriter::WritePrepared; RowNo as for Write.
  virtual void WritePrepared(int RowNo, TPreparedRow& Row) {
    (void)RowNo;
    (void)Row;
  }
  //! Rows written that the table does not hold durably yet (see TDataWriter::PendingRows).
  virtual int PendingRows() const { return 0; }
  //! Commits what was written so far and goes on in a new transaction (see TDataWriter::Checkpoint).
  virtual void Checkpoint() {}
  //! The writer's query (not owned); its connection is the load's connection.
  virtual void SetQuery(TQuery* Query) { FQuery = Query; }

  //! The builder and the destination field list (neither owned).
  void SetSqlCreator(TSqlCreator* SqlCreator) { FSqlCreator = SqlCreator; }
  void SetFieldNames(const std::vector<std::string>* FieldNames) { FFieldNames = FieldNames; }

  //! After Finish: what the load did beyond the row counts (see TDataWriter::GetResultNote).
  virtual std::string ResultNote() const { return ""; }
  //! For an Update: the rows changed and the records that matched no row so far; false when this
  //! executor does not count them.
  virtual bool UpdateCounts(int64_t& Changed, int64_t& Unmatched) const {
    (void)Changed;
    (void)Unmatched;
    return false;
  }

  //! The error list of the last failed batch, as lines.
  std::string GetErrorMessages() const { return FErrors.Text(); }
  int ErrorCount() const { return FErrorCount; }
  int TotalErrorCount() const { return FTotalErrorCount; }
  const std::string& ErrorRowsText() const { return FErrorRowsText; }
  //! The values of the rows that failed in the last batch, as they were handed to SetValue.
  const std::vector<std::vector<std::string>>& ErrorRows() const { return FErrorRows; }
  int BatchSize() const { return FBatchSize; }

  //! Records one failed row: "At: <row>, <message>" and, unless the message is a value-too-large
  //! error (which names column and sizes itself), CR LF and the statement.
  void AddError(int RowNo, const std::string& Message, const std::string& Statement);
  static bool IsValueTooLargeError(const std::string& Message);

protected:
  int FLastRowNo = -1;
  int FBatchSize = 1;
  TQuery* FQuery = nullptr;
  TSqlCreator* FSqlCreator = nullptr;
  const std::vector<std::string>* FFieldNames = nullptr;
  TStringList FErrors;
  int FErrorCount = 0;
  int FTotalErrorCount = 0;
  std::string FErrorRowsText;
  std::vector<std::vector<std::string>> FErrorRows;
};

//! The strategy for Name: "batch_operate" gives the array strategy, any other name one row at a time.
std::unique_ptr<TDBWriteExecutor> CreateWriteExecutor(const std::string& Name);
