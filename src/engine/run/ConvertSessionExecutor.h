#pragma once
// Runs a whole convert session: every item in turn through the record loop, each isolated from the
// others. Decides each item's outcome ("Success", "Partly", "Failed"), counts the converted records
// of the run, writes the opening and closing lines and, for runs of more than one item, a summary
// by item.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/run/BatchOutputer.h"
#include "engine/run/ConvertOutputer.h"
#include "engine/run/GridDataConverter.h"
#include "engine/run/ItemRun.h"
#include "engine/run/SessionExecutor.h"

class TConvertSession;
class TParallelFolderLoad;

//! The first line of the error report after a run.
inline constexpr const char* RUN_ERROR_REPORT = "Convert Has Exception.";
//! Called at the end of every Execute with the text RUN_ERROR_REPORT followed by the lines of the
//! error capture (each on a line of its own, with its time and place), which the run has also
//! written to its output: in interactive mode the application shows its error report with that text
//! when its error capture holds lines, and clears the capture. Unset on the command line (nothing
//! happens).
using TRunErrorReportHandler = std::function<void(const std::string& Text)>;
void SetRunErrorReportHandler(TRunErrorReportHandler Handler);
//! The lines of the error capture of interactive mode (ErrorCapture()), tabs as blanks; none
//! without a capture.
std::vector<std::string> CapturedErrorLines();

//! What a finished run amounts to, for the caller's exit status.
struct TRunSummary {
  int ItemCount = 0;
  //! Items attempted (the loop index at its end).
  int Attempted = 0;
  int SucceededItems = 0;
  //! Items that ended with rejected rows or a stop.
  int PartlyItems = 0;
  //! Items that failed as a whole.
  int FailedItems = 0;
  //! Succeeded items the load history skipped (counted in SucceededItems too).
  int SkippedItems = 0;
  //! Steps of the after-run handling that failed (a loaded file that could not be moved away).
  int AfterRunFailures = 0;
  int TotalConverted = 0;
  bool Stopped = false;
  //! The run could not start or ended by an exception outside the items.
  bool RunFailed = false;
  //! Why an item ended the whole run (the destination or the bad-record file could take no more);
  //! empty otherwise. Such a run is failed.
  std::string AbortMessage;

  //! 0 when every item succeeded; 1 when the run failed, an item failed or an after-run step
  //! failed; 2 when it finished with
  //! rejected rows or was stopped.
  int ExitCode() const;
};

class TConvertSessionExecutor : public TSessionExecutor {
public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  //! Called by every executor on the thread that runs an item, with the item's index, once the item
  //! is configured and before its record loop starts; for tests that must act at that moment (a
  //! Stop while a folder's next file is prepared). Null by default.
  using TItemConfiguredHook = std::function<void(TConvertSessionExecutor& Executor, int Index)>;
  static void SetItemConfiguredHook(TItemConfiguredHook Hook);

  //! Inherited, then the converter gets the session's convert item.
  void SetSession(TTaskSession* Session) override;
  bool Execute() override;
  //! Sets StopRequested, stops the converter, outputs "Stopped".
  void Stop() override;
  virtual void ConvertAll();

  //! Optional per-item outputer; not owned.
  void SetBatchOutputer(TBatchOutputer* Outputer) { FBatchOutputer = Outputer; }
  TGridDataConverter& Converter() { return *FConverter; }
  int ItemCount() const { return FItemCount; }
  int TotalConverted() const { return FTotalConverted; }
  bool StopRequested() const { return FStopRequested; }
  const TRunSummary& Summary() const { return FSummary; }

private:
  void Output(const std::string& Text);
  void ReportItemFailure(const std::string& Place, const std::string& Message);
  void ReportItemFailure(const std::string& Place, const std::string& Message,
                         const std::function<void(const std::string&)>& Out, TBatchOutputer* Batch);
  //! Converts item I of S through Converter, reporting lines through Out and to Convert and Batch
  //! (each may be null); Configured runs once the item is configured. RelatedLoadStarted: whether the
  //! run's related-tables load has started (see RelatedTablesRunner.h); an item may start it.
  TItemRun RunItem(TConvertSession& S, TGridDataConverter& Converter, int I,
                   const std::function<void(const std::string&)>& Out, TConvertOutputer* Convert, TBatchOutputer* Batch,
                   bool& RelatedLoadStarted, const std::function<void()>& Configured);
  //! Item R of S through the installed related-tables runner (in place of the record loop). When Pumps
  //! (the item runs on the interface's thread) its stop test lets pending window messages through, and
  //! its records' progress goes through Status's events to Convert as the record loop's does.
  TItemRun RunRelatedItem(TConvertSession& S, int I, const std::function<void(const std::string&)>& Out, TBatchOutputer* Batch,
                          bool Pumps, TConvertStatus& Status, TConvertOutputer* Convert, bool& LoadStarted, TItemRun R);
  //! Converts the items with Workers at once (TParallelFolderLoad); the items that ran, in item order.
  std::vector<TItemRun> ConvertAllParallel(TConvertSession& S, int Workers);
  void DumpRecentSession();
  TConvertSession* ConvertSession() const;

  std::unique_ptr<TGridDataConverter> FConverter;
  TConvertOutputer* FConvertOutputer = nullptr;  // the outputer, seen as a convert outputer
  TBatchOutputer* FBatchOutputer = nullptr;
  int FItemCount = 0;
  int FTotalConverted = 0;
  std::atomic<bool> FStopRequested = false;
  //! The parallel load running, for Stop.
  std::mutex FParallelLock;
  TParallelFolderLoad* FParallel = nullptr;
  TRunSummary FSummary;
};
