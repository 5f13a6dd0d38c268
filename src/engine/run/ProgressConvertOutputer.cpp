/*
 * Feeds the wizard's run page. Each line goes to the page's memo when a page is set, then through
 * the base outputer to the log file. OnStart sets the monitor's total and a step scaled to it, and
 * progress events move the bar to the converted count. OnEnd finishes the bar, writes the count
 * line and the run summary, and shows any error or stop message. Stop messages are never written
 * as lines.
 */
#include "engine/run/ProgressConvertOutputer.h"

#include "engine/run/RunSummary.h"

int TProgressConvertOutputer::StepForTotal(int Total) {
  int Step;
  if (Total < 100)
    Step = 1;
  else if (Total < 1000)
    Step = 10;
  else if (Total < 10000)
    Step = 100;
  else
    Step = (Total + 99) / 100;
  // A cap of zero or less leaves the step uncapped. For example, 250000 rows give a step of 2500,
  // which the default cap cuts to 1000.
  const int Cap = ProgressStepCap();
  return (Cap > 0 && Step > Cap) ? Cap : Step;
}

void TProgressConvertOutputer::Reset() {
  if (FRunForm) FRunForm->Refresh();
  FMonitor.Reset();
}

void TProgressConvertOutputer::Output(const std::string& Text) {
  if (FRunForm) FRunForm->AddLine(Text);
  TConvertOutputer::Output(Text);
}

void TProgressConvertOutputer::OutputLines(const std::vector<std::string>& Texts) {
  if (FRunForm)
    for (const std::string& Text : Texts) FRunForm->AddLine(Text);
  TConvertOutputer::OutputLines(Texts);
}

void TProgressConvertOutputer::OnError(TConvertStatus& Status) { Output(Status.ErrorMessage); }
void TProgressConvertOutputer::OnStop(TConvertStatus&) {}

void TProgressConvertOutputer::OnStart(TConvertStatus& Status) {
  FMonitor.StartTick = TConvertStatus::TickCount();
  FMonitor.SetMax(Status.TotalRows);
  FMonitor.SetStep(StepForTotal(Status.TotalRows));
  FMonitor.Update(0);
}

void TProgressConvertOutputer::OnProgress(TConvertStatus& Status) { FMonitor.Update(Status.ConvertedRows); }

void TProgressConvertOutputer::ProgressEnded(TConvertStatus& Status) {
  FMonitor.SetMax(Status.TotalRows);
  FMonitor.Finish(Status.ConvertedRows);
}

void TProgressConvertOutputer::OnEnd(TConvertStatus& Status) {
  FMonitor.SetMax(Status.TotalRows);
  FMonitor.Finish(Status.ConvertedRows);
  std::string Line = std::to_string(Status.ConvertedRows) + " " + FMonitor.UnitWord + ",    Elapsed: " +
                     ElapsedText(Status.EndTime - Status.StartTime);
  if (!Status.SourceText.empty() && !Status.DestText.empty()) Line += ".    " + Status.SourceText + ",    " + Status.DestText;
  Line += ".    ";
  if (Status.FailedRows > 0) Line += std::to_string(Status.FailedRows) + " rows can not convert.";
  FMonitor.SetStatusText(Line);
  Output(Line);
  Output(RunSummaryText(Status));
  std::string ErrorLine;
  // The error text itself already went out through OnError; here the monitor only points to the
  // log, followed by any stop message.
  if (!Status.ErrorMessage.empty()) ErrorLine = "Error, please see log.    ";
  ErrorLine += Status.StopMessage;
  if (!ErrorLine.empty()) FMonitor.SetErrorText(ErrorLine);
}
