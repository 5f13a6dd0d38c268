#pragma once
// The outputer of a command-line run: error and stop messages and the summary line of each item go
// to the log file. Optionally it also drives a live progress line on the terminal (never the file).
#include <memory>

#include "engine/run/ConvertOutputer.h"
#include "engine/run/TerminalProgress.h"

class TLogConvertOutputer : public TConvertOutputer {
public:
  using TConvertOutputer::TConvertOutputer;

  void OnError(TConvertStatus& Status) override;
  void OnStop(TConvertStatus& Status) override;
  void OnStart(TConvertStatus& Status) override;
  //! Source and destination texts (when both are set), then ConvertedRows + " records" +
  //! "    Elapsed: " + elapsed, and ".  " + FailedRows + " rows can not convert." when rows failed;
  //! then the writer's note and the run summary (RunSummaryText), which the terminal shows too.
  void OnEnd(TConvertStatus& Status) override;
  void OnProgress(TConvertStatus& Status) override;
  //! The terminal's line drawn at the final figures and ended.
  void ProgressEnded(TConvertStatus& Status) override;
  void ItemStarted(int Index, int Count, const std::string& Name) override;

  //! Shows the live progress line through Progress (owned); none by default.
  void SetTerminalProgress(std::unique_ptr<TTerminalProgress> Progress) { FTerminal = std::move(Progress); }

private:
  std::unique_ptr<TTerminalProgress> FTerminal;
};
