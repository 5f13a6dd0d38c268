#pragma once
// The record loop's frame: the sequence Init / StartConvert / loop / EndConvert / Finish, the three
// stop conditions, progress reports and the two forms of error reporting. Subclasses supply what a
// record is (TGridDataConverter: a row of a data reader written to a data writer).
#include <atomic>
#include <functional>
#include <string>

#include "engine/run/BreakableCall.h"
#include "engine/run/ConvertStatus.h"

class TConvertItem;

//! Lets the graphical application process pending window messages after every record, so that a
//! click on Stop reaches the converter; the command line hands on a stop asked for by a signal the
//! same way. StopPending, when given, answers from any thread whether Handler has a stop to hand on,
//! and says that Handler does nothing else: the loop's database calls then wait in place, their
//! stop test asking StopPending, instead of running Handler while they wait (see TBreakScope).
void SetProcessMessagesHandler(std::function<void()> Handler, std::function<bool()> StopPending = {});
//! Runs that handler once (nothing when unset); only on the thread that installed it.
void ProcessPendingMessages();
//! The scope of a record loop's breakable calls (see TBreakScope): Stopped is the loop's own stop
//! test, safe to call from any thread; PumpsMessages whether the loop runs the handler above. Such a
//! loop's calls pump while they wait only when the handler installed does more than hand on a stop.
TBreakScope LoopBreakScope(std::function<bool()> Stopped, bool PumpsMessages);

class TIterativeConverter {
public:
  static constexpr int MAX_LOGGED_ERRORS = 5;
  //! The most of an error's text and of the server's message that a report (and so the log) takes:
  //! a rejected value is kept whole in the bad-record file, a report names it by its first bytes.
  static constexpr size_t MAX_REPORTED_ERROR_BYTES = 64 * 1024;

  TIterativeConverter() = default;
  virtual ~TIterativeConverter() = default;
  TIterativeConverter(const TIterativeConverter&) = delete;
  TIterativeConverter& operator=(const TIterativeConverter&) = delete;

  //! Runs the whole item; true, or raises after Finish.
  bool Execute();
  //! The loop ends before the next record. May be called from another thread.
  void Stop() { FStopped = true; }
  //! The stop flag of the whole run (not owned; null for none): once set, the loop stops before
  //! its next record as after Stop, also when the stop came while the item was still being
  //! prepared (StartConvert clears only the item's own flag).
  void SetRunStop(const std::atomic<bool>* RunStop) { FRunStop = RunStop; }
  bool IsStopped() const { return FStopped; }
  //! Ends the item as failed because the run cannot go on (the destination or the bad-record file
  //! can take no more): the loop stops before the next record, the writer is still finished and
  //! the counts stay exact; the executor then starts no further item. Message says what happened
  //! and which rows it concerns; the first call wins.
  void Abort(const std::string& Message);
  //! Abort, or, when the item is aborted already, Message added to the reason.
  void AbortOrAdd(const std::string& Message);
  bool IsAborted() const { return !FAbortMessage.empty(); }
  //! The item was stopped before it changed anything; the status's StopMessage says so.
  bool StoppedUnchanged() const { return FUnchanged; }
  //! Why the outputers could not take the item's report (its log file is full), naming the file
  //! and the system's reason; empty while they can. Such a failure aborts the item instead of
  //! unwinding past the rows in hand, so that its rejected rows still reach the bad-record file.
  const std::string& OutputFailure() const { return FOutputFailure; }
  const std::string& AbortMessage() const { return FAbortMessage; }
  TConvertStatus& Status() { return FStatus; }
  const TConvertStatus& Status() const { return FStatus; }

  //! Limit of failed rows; 0 means no limit.
  int ErrorsToAllow = 0;
  //! False for a loop that runs on a thread of its own: it never processes window messages.
  bool PumpsMessages = true;
  int LoggedErrors() const { return FLoggedErrors; }
  //! Records passed through the loop in this item.
  int ProcessedCount() const { return FProcessedCount; }
  //! "HasNext", "ConvertOneRecord", "DoAfterConvertSome", "Next", or "" before the loop.
  std::string Step() const { return FStep; }

  void SetConvertItem(TConvertItem* Item) { FConvertItem = Item; }
  TConvertItem* ConvertItem() const { return FConvertItem; }

protected:
  // Virtual operations in their fixed order.
  virtual void Init() {}
  virtual void StartConvert();
  virtual void AfterAllRecords() {}
  virtual void EndConvert();
  virtual void Finish() {}
  virtual bool SkipConvert() { return false; }
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  virtual bool RowCountUnknown() { return FStatus.TotalRows == -1; }
  virtual void CalcTotalRows() = 0;
  virtual int CurrentIndex() = 0;

  //! First form: "On record index " + CurrentIndex + ", " + Message; error event; logged at error level.
  void ReportError(const std::string& Message);
  //! Second form: Text + "\r\n" + Message; error event; logged at error level for the first five.
  void ReportError(const std::string& Text, const std::string& Message);
  //! The error just put in the status is the item's first: it is kept with its record index.
  void NoteFirstError();
  //! Converted rows := CurrentIndex - failed and cancelled rows (one less after the loop), never below 0;
  //! progress event; pending window messages.
  void ReportProgress(bool AfterLoop);
  //! Ends the item as stopped before it changed anything (Text says so: EStoppedUnchanged): the
  //! text is logged and kept as the status's stop message (the executor reports it), the stop is
  //! handed on to the run, and the loop does not run.
  void StopUnchanged(const std::string& Text);
  //! Fires one event of the status. An outputer that cannot write its file (EInOutError) sets
  //! OutputFailure and aborts the item; later events still go to the outputers that can take them.
  void Notify(void (TConvertStatus::*Event)());

  TConvertStatus FStatus;
  std::atomic<bool> FStopped = false;
  //! The item was stopped before it changed anything (StopUnchanged).
  bool FUnchanged = false;
  //! Rows a Stop took out of the running write (see EWriteCancelled): neither loaded nor rejected.
  int FCancelledRows = 0;
  const std::atomic<bool>* FRunStop = nullptr;
  std::string FAbortMessage;
  std::string FOutputFailure;
  //! CurrentIndex when the outputers first failed.
  int FOutputFailureIndex = 0;
  int FLoggedErrors = 0;
  int FProcessedCount = 0;
  const char* FStep = "";
  TConvertItem* FConvertItem = nullptr;  // not owned

private:
  //! The stop conditions, tested before each record after HasNext.
  bool ShouldStop();
  void RunLoop();
};
