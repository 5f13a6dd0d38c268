#include "engine/run/ConvertSessionExecutor.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "log/Log.h"
#include "platform/AppFolders.h"
#include "platform/GuiMode.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

TRunErrorReportHandler& RunErrorReportHandler() {
  static TRunErrorReportHandler H;
  return H;
}

}  // namespace

void SetRunErrorReportHandler(TRunErrorReportHandler Handler) { RunErrorReportHandler() = std::move(Handler); }

int TRunSummary::ExitCode() const {
  if (RunFailed || FailedItems > 0 || !AbortMessage.empty()) return 1;
  if (PartlyItems > 0 || Stopped) return 2;
  return 0;
}

TConvertSessionExecutor::TConvertSessionExecutor() : FConverter(std::make_unique<TGridDataConverter>()) {}
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

TConvertSession* TConvertSessionExecutor::ConvertSession() const { return dynamic_cast<TConvertSession*>(FSession); }

void TConvertSessionExecutor::SetSession(TTaskSession* Session) {
  TSessionExecutor::SetSession(Session);
  TConvertSession* S = ConvertSession();
  FConverter->SetConvertItem(S ? &S->ConvertItem() : nullptr);
}

void TConvertSessionExecutor::Output(const std::string& Text) {
  if (FOutputer) FOutputer->Output(Text);
  TLog::Global().Debug(Text);
}

void TConvertSessionExecutor::Stop() {
  FStopRequested = true;
  FConverter->Stop();
  Output("Stopped");
}

void TConvertSessionExecutor::DumpRecentSession() {
  TConvertSession* S = ConvertSession();
  if (!S) return;
  std::string Path;
  try {
    Path = AppFolder() + "recent." + S->DefaultExt;
    std::ofstream Probe(Path, std::ios::binary | std::ios::trunc);
    if (!Probe) throw EInOutError(std::strerror(errno));
  } catch (const std::exception& E) {
    TLog::Global().Debug("Cannot create template session file \"" + Path + "\": " + E.what());
    return;
  }
  try {
    S->SaveModels(Path);
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    TLog::Global().Debug(Text.str());
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("Cannot dump session file: ") + E.what());
  }
}

bool TConvertSessionExecutor::Execute() {
  bool Result = true;
  FSummary = TRunSummary();
  if (IsGuiMode()) DumpRecentSession();
  try {
    TConvertSession* S = ConvertSession();
    if (!S) throw Exception("TConvertSessionExecutor.Execute: no convert session");
    FItemCount = S->ItemCount();
    if (FBatchOutputer) {
      FBatchOutputer->Start();
      FBatchOutputer->SetItemCount(FItemCount);
    }
    FConvertOutputer = dynamic_cast<TConvertOutputer*>(FOutputer);
    if (FConvertOutputer) FConvertOutputer->Attach(FConverter->Status());
    ConvertAll();
  } catch (const std::exception& E) {
    Result = false;
    FSummary.RunFailed = true;
    // The run's own output (its log) cannot be written: the load that was running keeps what it
    // wrote, and the reason must reach the user some other way.
    FConverter->EndStartedWriter();
    if (dynamic_cast<const EInOutError*>(&E) && FSummary.AbortMessage.empty())
      FSummary.AbortMessage = std::string(E.what()) + "; the run stops here.";
    try {
      if (FOutputer) FOutputer->Output(E.what());
    } catch (const std::exception& E2) {
      TLog::Global().Error(std::string("In TConvertSessionExecutor.Execute, ") + E2.what());
    }
    TLog::Global().Error(std::string("In TConvertSessionExecutor.Execute, ") + E.what());
  }
  if (const auto& Report = RunErrorReportHandler()) {
    try {
      Report("Convert Has Exception.");
    } catch (const std::exception& E) {
      TLog::Global().Error(std::string("In TConvertSessionExecutor.Execute, ") + E.what());
    }
  }
  return Result;
}

void TConvertSessionExecutor::ReportItemFailure(const std::string& Place, const std::string& Message) {
  Output("Convert Failed");
  Output("ConvertSessionExecutor.Convert " + Place + " Exception");
  Output(Message);
  if (TextUtil::Trim(Message) == "I/O error 32") Output("Please close data file if it is opened in other application.");
  if (FBatchOutputer) FBatchOutputer->SetItemStatus("Failed");
  TLog::Global().Error("In " + Place + ", " + Message);
}

void TConvertSessionExecutor::ConvertAll() {
  TConvertSession& S = *ConvertSession();
  const std::string Word = TConvertSessionObjectFactory::ItemWord(S.ConvertTypeOptions().SourceType);
  FTotalConverted = 0;
  std::vector<std::string> FailedNames, SucceededNames;
  FSummary.ItemCount = FItemCount;
  Output("Start Convert");
  int I = 0;
  for (; I < FItemCount && !FStopRequested; ++I) {
    std::string Name;
    try {
      S.ConfigOne(I);
      if (TSourceOptionsBase* Source = S.SourceSetOptions().SourceOptions()) Name = Source->Description();
    } catch (const std::exception& E) {
      if (Name.empty()) Name = "Item on index: " + std::to_string(I);
      if (FBatchOutputer) FBatchOutputer->SetItem(Name);
      ReportItemFailure("ConvertSession.ConfigOne(" + std::to_string(I) + ")", E.what());
      FailedNames.push_back(Name);
      ++FSummary.FailedItems;
      continue;
    }
    if (FBatchOutputer) FBatchOutputer->SetItem(S.CurrentSourceName());
    if (FConvertOutputer) FConvertOutputer->ItemStarted(I, FItemCount, S.CurrentSourceName());
    if (S.NeedConvert()) {
      try {
        FConverter->Execute();
      } catch (const std::exception& E) {
        std::string Reason = FConverter->Step();
        if (Reason.empty()) Reason = E.what();
        TLog::Global().Debug("MaybeExceptReason: " + Reason + " , DataIndex: " +
                             std::to_string(FConverter->ProcessedCount()) + ". ");
        ReportItemFailure("GridDataConverter.Execute", E.what());
        FailedNames.push_back(Name);
        ++FSummary.FailedItems;
        continue;
      }
    }
    try {
      S.AfterConvertOne(I);
    } catch (const std::exception& E) {
      TLog::Global().Debug("ConvertSession.AfterConvertOne(" + std::to_string(I) + "): " + E.what());
    }
    const TConvertStatus& St = FConverter->Status();
    FTotalConverted += St.ConvertedRows;
    if (FConverter->IsAborted()) {
      // Its rows that were loaded stay counted; no further item starts.
      FSummary.AbortMessage = FConverter->AbortMessage();
      ReportItemFailure("GridDataConverter.Execute", FSummary.AbortMessage);
      FailedNames.push_back(Name);
      ++FSummary.FailedItems;
      ++I;
      break;
    }
    std::string Outcome;
    if (FConverter->IsStopped() || St.FailedRows > 0) {
      Outcome = "Partly";
      FailedNames.push_back(Name);
      ++FSummary.PartlyItems;
    } else {
      Outcome = "Success";
      SucceededNames.push_back(Name);
      ++FSummary.SucceededItems;
    }
    if (FBatchOutputer) {
      FBatchOutputer->SetItemStatus(Outcome);
      FBatchOutputer->SetItemRows(St.ConvertedRows);
      FBatchOutputer->SetItemDest(S.CurrentDestName());
    }
  }
  // A load that no last item finished (it failed, or the run stopped) is ended here so the writer
  // releases what it holds and keeps what it wrote.
  FConverter->EndStartedWriter();
  FSummary.Stopped = FStopRequested;
  FStopRequested = false;
  FSummary.Attempted = I;
  FSummary.TotalConverted = FTotalConverted;

  Output("Total Convert Records: " + std::to_string(FTotalConverted));
  Output("End Convert");
  if (FItemCount > 1) {
    const int C = I;
    const int F = static_cast<int>(FailedNames.size());
    Output("Total " + std::to_string(FItemCount) + " " + Word);
    Output("Converted " + std::to_string(C) + " " + Word);
    Output("Succeeded " + std::to_string(C - F) + " " + Word);
    Output("Failed (partly) " + std::to_string(F) + " " + Word);
    if (F > 0) {
      Output("Failed (partly) " + Word + ":");
      for (const std::string& N : FailedNames) Output(N);
    }
  }
  if (FBatchOutputer) FBatchOutputer->SetTotalRecords(FTotalConverted);
  S.SourceSetOptions().AfterConvertAll(SucceededNames);
}
