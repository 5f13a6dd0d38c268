#pragma once
// Counts and messages of the item the record loop is converting, and the five events through which
// the loop reaches the outputers. One per record loop, reset at the start of every item.
#include <functional>
#include <string>

#include "engine/write/WriteOutcome.h"

class TConvertStatus;

//! An event handler of the status; an unset handler is skipped.
using TConvertStatusEvent = std::function<void(TConvertStatus&)>;

class TConvertStatus {
public:
  //! Rows the reader announced; -1 when it cannot tell.
  int TotalRows = 0;
  //! Rows written so far (current index - failed rows, never below 0).
  int ConvertedRows = 0;
  int FailedRows = 0;
  //! Milliseconds of the steady clock, taken by Start and End.
  double StartTime = 0;
  double EndTime = 0;
  //! Why the loop stopped early (the error limit message).
  std::string StopMessage;
  //! The last error text.
  std::string ErrorMessage;
  //! The item's first error text and the record index it was met at (0: none yet); cleared when an
  //! item starts.
  std::string FirstErrorMessage;
  int FirstErrorIndex = 0;
  //! Descriptions of the reader and the writer, for the summary line.
  std::string SourceText;
  std::string DestText;
  //! The writer's note on what the load did beyond the counts (empty when none), for the summary.
  std::string ResultNote;
  //! What the rows written did (inserts, updates, ...), from the writer at the end of its load.
  TWriteOutcome Outcome;
  //! Rows the row window skipped before the first row loaded.
  int SkippedRows = 0;
  //! The bad-record file when rows went into it; empty otherwise.
  std::string BadFileName;

  TConvertStatusEvent OnStart;
  TConvertStatusEvent OnEnd;
  TConvertStatusEvent OnError;
  TConvertStatusEvent OnStop;
  TConvertStatusEvent OnProgress;

  //! Converted and failed counts and both messages cleared (TotalRows is set before, by the loop's
  //! CalcTotalRows), StartTime taken, OnStart.
  void Start();
  //! EndTime taken, OnEnd.
  void End();
  void Error() { Fire(OnError); }
  void StopNotice() { Fire(OnStop); }
  void Progress() { Fire(OnProgress); }
  //! Milliseconds since StartTime.
  double Elapsed() const;
  //! When ConvertedRows differs from TotalRows and no row failed, TotalRows := ConvertedRows.
  void FixTotal();

  //! Milliseconds of the steady clock now.
  static double TickCount();

private:
  void Fire(const TConvertStatusEvent& Event) {
    if (Event) Event(*this);
  }
};
