#pragma once
// The record loop over rows and columns: every row of the convert item's data reader goes, a value
// at a time, into its data writer; rejected rows are counted, reported and written to the
// bad-record file.
#include <deque>
#include <functional>
#include <memory>

#include "engine/run/ItemHistory.h"
#include "engine/run/IterativeConverter.h"

class TBadFileCreator;
class TDataReader;
class TDataWriter;
class EDestinationLost;
class ESourceChanged;
class EWriteCancelled;
class TRowPipeline;
struct TPipelineRows;

class TGridDataConverter : public TIterativeConverter {
public:
  TGridDataConverter();
  ~TGridDataConverter() override;

  //! Failed rows whose write error is logged in detail at debug level.
  static constexpr int MAX_DETAILED_WRITE_ERRORS = 20;

  TDataReader* DataReader() const { return FDataReader; }
  TDataWriter* DataWriter() const { return FDataWriter; }
  int ColumnCount() const { return FColumnCount; }

  //! Ends a writer that was started but not ended (AfterWork), for a run that ends without its last
  //! item finishing the load (a failed last item of an N-to-1 set, a stop). Errors are logged.
  void EndStartedWriter();
  //! What the destination's load history decided for the item (Load when it keeps none).
  const TItemClaim& HistoryClaim() const { return FHistoryClaim; }

protected:
  void Init() override;
  void StartConvert() override;
  void AfterAllRecords() override;
  void EndConvert() override;
  void Finish() override;
  bool SkipConvert() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool RowCountUnknown() override;
  void CalcTotalRows() override;
  int CurrentIndex() override;

private:
  //! Rows are read and converted ahead on a thread of their own when the writer can (batch writers
  //! that convert ahead): the reading and converting of the next rows overlaps the database's work
  //! on the earlier ones. Without it, the loop reads and converts each row itself.
  void StartPipeline();
  void StopPipeline();
  void ConvertPipelinedRecord();
  //! Where the loop stands: the reader's, or the pipeline's row when rows are read ahead.
  std::string PositionText() const;
  //! The reader's FilteredValue; a failure is handled as a read error and sets Failed.
  std::string ReadValue(int Index, bool& Failed);
  void HandleReadError(const std::string& Message);
  //! KeepRecord writes the rejected record to the bad-record file.
  void HandleSetValueError(int Index, const std::string& Value, const std::string& Message,
                           const std::function<void()>& KeepRecord);
  //! Runs Write (the writer's Write of the current row) and handles its failure as a write error.
  void WriteRecord(const std::function<void()>& Write);
  void HandleWriteError(const std::string& Message);
  //! Runs Write, which keeps Keeps rejected rows in the bad-record file; Rows is how many rejected
  //! rows are lost with it when it fails. When the file cannot take them the item is aborted with a
  //! message saying so, the file takes no more rows of the item, and the result is false.
  bool KeepRejected(const std::function<void()>& Write, int Rows, int Keeps = 1);
  //! Keeps the indexes of the rows the writer holds pending (Pending of them, the current row last).
  void NotePending(int Pending);
  //! The destination is gone: the rows it held pending (and the current row when InWrite) count as
  //! failed, and the item is aborted with the exact range of rows that are not in the table.
  void HandleDestinationLost(const EDestinationLost& E, bool InWrite);
  //! A Stop broke the write (E): its rows (and the current row when InWrite) are neither loaded nor
  //! rejected, and the loop ends as after a Stop.
  void HandleWriteCancelled(const EWriteCancelled& E, bool InWrite);
  bool EndsWriter() const;
  //! While the source is checked behind the reading (FHolding), what is written stays uncommitted.
  //! Waits for the check's verdict and ends the hold: a sound source commits the rows held; one
  //! found unreadable takes them back and raises the check's error.
  void SettleCheck();
  //! The source changed while it was read (E): the item ends at once. Rows held uncommitted are
  //! taken back and the item fails with E; otherwise the rows before the change stay loaded and the
  //! item is aborted.
  void SourceChanged(const ESourceChanged& E);
  //! Ends the hold by taking the rows back; a failure to do so is logged.
  void TakeBackHeld();

  TDataReader* FDataReader = nullptr;    // the convert item's
  TDataWriter* FDataWriter = nullptr;    // the destination options'
  TBadFileCreator* FBadFileCreator = nullptr;  // the convert item's
  int FColumnCount = 0;
  //! Indexes of the rows written but not yet durable in the destination, oldest first.
  std::deque<int> FPendingRows;
  //! The rows of this loop's ended pipelines, for the next item's (a folder's next file); before
  //! FPipeline, which gives its rows back to it when it ends.
  std::unique_ptr<TPipelineRows> FPipelineRows;
  std::unique_ptr<TRowPipeline> FPipeline;
  bool FPipelined = false;         // this item's rows come through FPipeline
  int FPipelineIndex = 0;          // CurrentIndex while rows are read ahead
  std::string FPipelinePosition;   // PositionText while rows are read ahead
  bool FHolding = false;           // the writer holds commits until the source's check ends
  bool FBadFileFailed = false;     // the bad-record file took no more rows in this item
  int FKeptRows = 0;               // rejected rows (a batch's text block: 1) kept in the bad-record file
  TItemClaim FHistoryClaim;
};
