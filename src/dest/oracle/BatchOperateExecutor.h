#pragma once
// Array binding: rows are bound into parameter arrays and executed as one array statement per
// batch (up to 1000 rows, fewer as rows get wider). A failed batch writes nothing (array DML is
// atomic) and is replayed row by row with literal statements built from the kept raw values, so
// only the failing rows are reported and every other row of the batch is written exactly once.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/FieldType.h"
#include "dest/oracle/DBWriteExecutor.h"

class TParam;
class TValueBinder;
struct TParamValue;

class TBatchOperateExecutor : public TDBWriteExecutor {
public:
  TBatchOperateExecutor();
  ~TBatchOperateExecutor() override;
  std::string ClassName() const override { return "TBatchOperateExecutor"; }

  void Flush() override;
  void Prepare() override;
  void Finish() override {}
  void Write(int RowNo) override;
  void SetValue(int RowNo, int Index, const std::string& Value) override;
  void BeginRecord() override;
  //! Rows may be converted on another thread while earlier batches run.
  bool CanConvertAhead() const override { return true; }
  std::unique_ptr<TPreparedRow> NewPreparedRow() const override;
  bool OwnsPreparedRow(const TPreparedRow& Row) const override;
  int ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) override;
  void WritePrepared(int RowNo, TPreparedRow& Row) override;
  //! Rows queued for the next array execution.
  int PendingRows() const override { return static_cast<int>(FQueued); }

  //! Rows per execution for a row of the given field types: each field weighs 2 for a date-time
  //! type, 5 for a large object and 1 otherwise.
  static int GetBatchSize(const std::vector<TFieldType>& FieldTypes);
  //! Sets Query's statement to Creator's array insert (GetParamInsertSql) and types its parameters
  //! for array binding as Binder (Creator's, which fills their elements) types them: Params gets one
  //! per field in field order, then the second parameters of the dates the client reads itself
  //! (TextSlots: per field, its index in Params, or -1); Types the fields' types. The parameters'
  //! arrays are sized for GetBatchSize, which is answered.
  static int PrepareArrayInsert(TQuery& Query, TSqlCreator& Creator, TValueBinder& Binder, std::vector<TParam*>& Params,
                                std::vector<int>& TextSlots, std::vector<TFieldType>& Types);
  //! Number of array executions run so far (for tests and the log).
  int ExecutionCount() const { return FExecutionCount; }

  class TRowPool;

private:
  //! Runs the queued rows; InWrite tells that the last of them is the row of the running Write.
  void ExecureBatch(int Count, bool InWrite);
  //! Replays the queued rows one statement each after a failed array execution. When rows fail it
  //! raises "Write error at index: ..." listing them: an EDatabaseError with the code and SQL state
  //! of the first row the server refused, or an Exception when no failure came from the server.
  void WriteRowsOneByOne(bool InWrite);
  //! The connection is gone: raises EDestinationLost for the queued rows from queue position First
  //! on (the row of a running Write among them is not counted as pending).
  [[noreturn]] void RaiseLost(const std::string& Message, int First, bool InWrite);
  //! The bound form of Value for field Index (FBinder's).
  //! TextOut: the field's second parameter when its dates are read here (else null).
  void BindValue(int Index, const std::string& Value, TParamValue& Out, TParamValue* TextOut);
  //! The raw values' place of the next row to queue (FRows[FQueued]).
  std::vector<std::string>& NextRowValues() {
    if (FRows.size() <= FQueued) FRows.resize(FQueued + 1);
    return FRows[FQueued];
  }
  //! Queues the row just bound (its raw values in NextRowValues); runs the batch when it is full.
  void Queued(int RowNo);
  //! Empties the queue, keeping the value lists for the rows to come.
  void ClearRows() { FQueued = 0; }

  //! The row's literal, "\r\n (" ... ") " after the statement prefix, built from its raw values.
  std::string RowLiteral(const std::vector<std::string>& Values);

  //! The value lists of ended prepared rows, for NewPreparedRow.
  const std::shared_ptr<TRowPool> FRowPool;
  std::unique_ptr<TQuery> FFallbackQuery;
  std::unique_ptr<TValueBinder> FBinder;
  //! Raw values of the queued rows, the first FQueued of FRows (the others are kept for the rows to
  //! come); their literals are built only when a batch fails.
  std::vector<std::vector<std::string>> FRows;
  size_t FQueued = 0;
  //! Held while values are converted and while a failed batch builds its row literals: the binder's
  //! number formats and the builder's date parser serve both, from different threads when rows are
  //! converted ahead.
  std::mutex FConvertMutex;
  std::string FPrefix;
  std::string FRowTemplate;
  std::vector<std::string> FCurrentValues;
  //! The statement's parameters: one per field in field order, then the second parameters of the
  //! dates read here (FTextSlots).
  std::vector<TParam*> FParams;
  size_t FFieldCount = 0;
  std::vector<int> FTextSlots;  // per field: index into FParams of its second parameter, or -1
  std::vector<TFieldType> FFieldTypes;
  int FExecutionCount = 0;
};
