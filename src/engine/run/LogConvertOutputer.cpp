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
  if (!Status.SourceText.empty() && !Status.DestText.empty()) {
    Output(Status.SourceText);
    Output(Status.DestText);
  }
  std::string Line = std::to_string(Status.ConvertedRows) + " records" + "    Elapsed: " +
                     ElapsedText(Status.EndTime - Status.StartTime);
  if (Status.FailedRows > 0) Line += ".  " + std::to_string(Status.FailedRows) + " rows can not convert.";
  Output(Line);
  if (!Status.ResultNote.empty()) Output(Status.ResultNote);
  const std::string Summary = RunSummaryText(Status);
  Output(Summary);
  if (FTerminal) FTerminal->Line(Summary);
}
