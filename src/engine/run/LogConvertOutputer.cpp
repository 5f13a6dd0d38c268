/*
 * Routes a command-line run's status events. Error and stop messages go to the log file through
 * Output. Start, progress and item events reach only the terminal progress line, and only when one
 * is set. OnEnd ends the terminal line, then builds the item's report and appends it in one write.
 */
#include "engine/run/LogConvertOutputer.h"

#include "engine/run/RunSummary.h"

void TLogConvertOutputer::OnError(TConvertStatus& Status) { Output(Status.ErrorMessage); }

void TLogConvertOutputer::OnStop(TConvertStatus& Status) { Output(Status.StopMessage); }

void TLogConvertOutputer::OnStart(TConvertStatus& Status) {
  if (FTerminal) FTerminal->Start(Status);
}

void TLogConvertOutputer::OnProgress(TConvertStatus& Status) {
  if (FTerminal) FTerminal->Progress(Status);
}

void TLogConvertOutputer::ProgressEnded(TConvertStatus& Status) {
  if (FTerminal) FTerminal->End(Status);
}

void TLogConvertOutputer::ItemStarted(int Index, int Count, const std::string& Name) {
  if (FTerminal) FTerminal->ItemStarted(Index, Count, Name);
}

void TLogConvertOutputer::OnEnd(TConvertStatus& Status) {
  if (FTerminal) FTerminal->End(Status);
  // One append for the item's lines: a folder load writes them for every file.
  std::vector<std::string> Lines;
  // Five is the most lines an item can add: source, destination, the count line, the writer's note
  // and the run summary.
  Lines.reserve(5);
  if (!Status.SourceText.empty() && !Status.DestText.empty()) {
    Lines.push_back(Status.SourceText);
    Lines.push_back(Status.DestText);
  }
  std::string Line = std::to_string(Status.ConvertedRows) + " records" + "    Elapsed: " +
                     ElapsedText(Status.EndTime - Status.StartTime);
  if (Status.FailedRows > 0) Line += ".  " + std::to_string(Status.FailedRows) + " rows can not convert.";
  Lines.push_back(std::move(Line));
  if (!Status.ResultNote.empty()) Lines.push_back(Status.ResultNote);
  Lines.push_back(RunSummaryText(Status));
  OutputLines(Lines);
  // Only the run summary, always the last line, is repeated on the terminal.
  if (FTerminal) FTerminal->Line(Lines.back());
}
