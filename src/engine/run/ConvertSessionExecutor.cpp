#include "engine/run/ConvertSessionExecutor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/model/DestOptionsBase.h"
#include "engine/read/DataReader.h"
#include "engine/run/BreakableCall.h"
#include "engine/run/ItemOutputRecorder.h"
#include "engine/run/IterativeConverter.h"
#include "engine/run/ParallelFolderLoad.h"
#include "engine/run/RelatedTablesRunner.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionCmdHandler.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "log/MemoryLogAppender.h"
#include "platform/AppFolders.h"
#include "platform/ErrorReport.h"
#include "platform/GuiMode.h"
#include "textfile/TextFileInfo.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

TRunErrorReportHandler& RunErrorReportHandler() {
  static TRunErrorReportHandler H;
  return H;
}

}  // namespace

void SetRunErrorReportHandler(TRunErrorReportHandler Handler) { RunErrorReportHandler() = std::move(Handler); }

std::vector<std::string> CapturedErrorLines() {
  std::vector<std::string> Lines;
  if (const TMemoryLogAppender* Capture = ErrorCapture())
    for (const std::string& Line : Capture->Lines()) Lines.push_back(TextUtil::ReplaceAll(Line, "\t", " "));
  return Lines;
}

namespace {
TRelatedTablesRunner& InstalledRelatedTablesRunner() {
  static TRelatedTablesRunner R;
  return R;
}
}  // namespace

void SetRelatedTablesRunner(TRelatedTablesRunner Runner) { InstalledRelatedTablesRunner() = std::move(Runner); }
const TRelatedTablesRunner& RelatedTablesRunner() { return InstalledRelatedTablesRunner(); }

namespace {

//! Hands what an item of the record loop came to to the destination's load history when the item's
//! run ends, however it ends. The outcome is written on the data connection right after the item's
//! last commit, for now: it moves into the transaction of the item's last batch, with the commit
//! point of the pipeline.
class TItemHistoryEnd {
public:
  TItemHistoryEnd(TConvertItem& Item, const TGridDataConverter& Converter) : FItem(Item), FConverter(Converter) {}
  TItemHistoryEnd(const TItemHistoryEnd&) = delete;
  TItemHistoryEnd& operator=(const TItemHistoryEnd&) = delete;
  ~TItemHistoryEnd() {
    const TConvertStatus& St = FConverter.Status();
    TItemEnd End;
    if (!Failure.empty() || FConverter.IsAborted()) End.Status = TItemEndStatus::Failed;
    else if (FConverter.IsStopped()) End.Status = TItemEndStatus::Stopped;
    else if (St.FailedRows > 0) End.Status = TItemEndStatus::LoadedWithRejects;
    else End.Status = TItemEndStatus::Loaded;
    End.Unmatched = St.Outcome.Kind == TWriteOutcome::TKind::Updates ? St.Outcome.Unmatched : 0;
    End.Loaded = std::max<int64_t>(St.ConvertedRows - End.Unmatched, 0);
    End.Rejected = St.FailedRows;
    End.Read = static_cast<int64_t>(St.ConvertedRows) + St.FailedRows;
    End.FirstError = St.FirstErrorMessage.empty() ? Failure : St.FirstErrorMessage;
    End.FirstErrorRecord = St.FirstErrorMessage.empty() ? 0 : St.FirstErrorIndex;
    if (End.FirstError.empty() && FConverter.IsAborted()) End.FirstError = FConverter.AbortMessage();
    FItem.EndInHistory(End);
  }

  //! Why the item failed, when it failed by an error.
  std::string Failure;

private:
  TConvertItem& FItem;
  const TGridDataConverter& FConverter;
};

TConvertSessionExecutor::TItemConfiguredHook& ItemConfiguredHook() {
  static TConvertSessionExecutor::TItemConfiguredHook H;
  return H;
}

}  // namespace

void TConvertSessionExecutor::SetItemConfiguredHook(TItemConfiguredHook Hook) { ItemConfiguredHook() = std::move(Hook); }

int TRunSummary::ExitCode() const {
  if (RunFailed || FailedItems > 0 || AfterRunFailures > 0 || !AbortMessage.empty()) return 1;
  if (PartlyItems > 0 || Stopped) return 2;
  return 0;
}

TConvertSessionExecutor::TConvertSessionExecutor() : FConverter(std::make_unique<TGridDataConverter>()) {
  FConverter->SetRunStop(&FStopRequested);
}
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
  {
    std::lock_guard<std::mutex> Guard(FParallelLock);
    if (FParallel) FParallel->Stop();
  }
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
    // Checked before the first item: a run whose after-run step cannot work loads nothing.
    const std::string Refusal = S->SourceSetOptions().RunRefusal();
    if (!Refusal.empty()) throw Exception(Refusal);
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
    // The report says what went wrong and where (the logged lines name their place), and so does
    // the run's own log: an error logged beside the load is in neither otherwise.
    std::string Text = RUN_ERROR_REPORT;
    const std::vector<std::string> Errors = CapturedErrorLines();
    for (const std::string& Line : Errors) Text += "\r\n" + Line;
    try {
      if (FOutputer && !Errors.empty()) {
        FOutputer->Output(RUN_ERROR_REPORT);
        for (const std::string& Line : Errors) FOutputer->Output(Line);
      }
    } catch (const std::exception& E) {
      TLog::Global().Debug(std::string("In TConvertSessionExecutor.Execute, ") + E.what());
    }
    try {
      Report(Text);
    } catch (const std::exception& E) {
      TLog::Global().Error(std::string("In TConvertSessionExecutor.Execute, ") + E.what());
    }
  }
  return Result;
}

void TConvertSessionExecutor::ReportItemFailure(const std::string& Place, const std::string& Message) {
  ReportItemFailure(Place, Message, [this](const std::string& Line) { Output(Line); }, FBatchOutputer);
}

void TConvertSessionExecutor::ReportItemFailure(const std::string& Place, const std::string& Message,
                                                const std::function<void(const std::string&)>& Out,
                                                TBatchOutputer* Batch) {
  Out("Convert Failed");
  Out("ConvertSessionExecutor.Convert " + Place + " Exception");
  Out(Message);
  if (TextUtil::Trim(Message) == "I/O error 32") Out("Please close data file if it is opened in other application.");
  if (Batch) Batch->SetItemStatus("Failed");
  TLog::Global().Error("In " + Place + ", " + Message);
}

TItemRun TConvertSessionExecutor::RunItem(TConvertSession& S, TGridDataConverter& Converter, int I,
                                          const std::function<void(const std::string&)>& Out, TConvertOutputer* Convert,
                                          TBatchOutputer* Batch, bool& RelatedLoadStarted,
                                          const std::function<void()>& Configured) {
  TItemRun R;
  try {
    S.ConfigOne(I);
    if (TSourceOptionsBase* Source = S.SourceSetOptions().SourceOptions()) R.Name = Source->Description();
  } catch (const std::exception& E) {
    if (R.Name.empty()) R.Name = "Item on index: " + std::to_string(I);
    if (Batch) Batch->SetItem(R.Name);
    if (FStopRequested.load() || CmdLineStopRequested()) {
      // The stop ended the item's preparation (its source's survey ends on it): nothing of it was
      // written, and it ends as a stopped item, not a failed one.
      Out(E.what());
      Out("Stopped");
      if (Batch) Batch->SetItemStatus("Partly");
      R.Outcome = TItemOutcome::Partly;
      return R;
    }
    ReportItemFailure("ConvertSession.ConfigOne(" + std::to_string(I) + ")", E.what(), Out, Batch);
    R.Outcome = TItemOutcome::Failed;
    return R;
  }
  if (Configured) Configured();
  if (const auto& Hook = ItemConfiguredHook()) Hook(*this, I);
  if (Batch) Batch->SetItem(S.CurrentSourceName());
  if (Convert) Convert->ItemStarted(I, FItemCount, S.CurrentSourceName());
  if (S.RelatedTablesOptions().Active())
    return RunRelatedItem(S, I, Out, Batch, Converter.PumpsMessages, Converter.Status(), Convert, RelatedLoadStarted,
                          std::move(R));
  TItemHistoryEnd HistoryEnd(S.ConvertItem(), Converter);
  if (S.NeedConvert()) {
    try {
      Converter.Execute();
    } catch (const std::exception& E) {
      HistoryEnd.Failure = E.what();
      std::string Reason = Converter.Step();
      if (Reason.empty()) Reason = E.what();
      TLog::Global().Debug("MaybeExceptReason: " + Reason + " , DataIndex: " + std::to_string(Converter.ProcessedCount()) +
                           ". ");
      ReportItemFailure("GridDataConverter.Execute", E.what(), Out, Batch);
      R.Outcome = TItemOutcome::Failed;
      return R;
    }
  }
  if (Converter.StoppedUnchanged()) Out(Converter.Status().StopMessage);
  if (Converter.HistoryClaim().Action == TItemClaim::TAction::Skip) {
    Out(Converter.HistoryClaim().Message);
    R.Skipped = true;
  }
  if (TSourceOptionsBase* Source = S.SourceSetOptions().SourceOptions()) {
    const std::string Warning = Source->SourceWarning();
    if (!Warning.empty()) Out(Warning);
  }
  try {
    S.AfterConvertOne(I);
  } catch (const std::exception& E) {
    TLog::Global().Debug("ConvertSession.AfterConvertOne(" + std::to_string(I) + "): " + E.what());
  }
  const TConvertStatus& St = Converter.Status();
  R.Converted = St.ConvertedRows;
  if (Converter.IsAborted()) {
    // Its rows that were loaded stay counted; no further item starts.
    R.AbortMessage = Converter.AbortMessage();
    try {
      ReportItemFailure("GridDataConverter.Execute", R.AbortMessage, Out, Batch);
    } catch (const EInOutError& E) {
      // The reason reaches the user with the run's result; a log that failed before is named in it.
      if (Converter.OutputFailure().empty()) R.AbortMessage += " " + std::string(E.what()) + ".";
    }
    R.Outcome = TItemOutcome::Failed;
    return R;
  }
  R.Outcome = Converter.IsStopped() || St.FailedRows > 0 ? TItemOutcome::Partly : TItemOutcome::Success;
  if (const TDataReader* Reader = Converter.DataReader()) {
    R.SourceFile = Reader->SourceFileName();
    R.SourceStamp = Reader->SourceStamp();
  }
  if (Batch) {
    Batch->SetItemStatus(R.Outcome == TItemOutcome::Partly ? "Partly" : "Success");
    Batch->SetItemRows(St.ConvertedRows);
    Batch->SetItemDest(S.CurrentDestName());
  }
  return R;
}

TItemRun TConvertSessionExecutor::RunRelatedItem(TConvertSession& S, int I, const std::function<void(const std::string&)>& Out,
                                                 TBatchOutputer* Batch, bool Pumps, TConvertStatus& Status,
                                                 TConvertOutputer* Convert, bool& LoadStarted, TItemRun R) {
  TRelatedTablesRunResult Result;
  TRelatedItemRun Run;
  Run.Out = Out;
  // As the record loop: pending window messages on the interface's thread, then the run's stop.
  Run.StopRequested = [this, Pumps] {
    if (Pumps) ProcessPendingMessages();
    return FStopRequested.load();
  };
  // The records' progress through the status the outputer is attached to, as the record loop
  // reports it (its start, then after every record); its end without the loop's report lines, which
  // the runner writes itself.
  bool ProgressOpen = false;
  const auto Rows = [](int64_t N) { return static_cast<int>(std::clamp<int64_t>(N, 0, INT32_MAX)); };
  if (Pumps && Convert) {
    Run.ProgressStart = [&Status, &ProgressOpen, Rows](int64_t Total) {
      Status.TotalRows = Rows(Total);
      Status.Start();
      ProgressOpen = true;
    };
    Run.Progress = [&Status, Rows](int64_t Done) {
      Status.ConvertedRows = Rows(Done);
      Status.Progress();
    };
    Run.ProgressEnd = [&Status, &ProgressOpen, Convert, Rows](int64_t Done) {
      Status.ConvertedRows = Rows(Done);
      Status.EndTime = TConvertStatus::TickCount();
      ProgressOpen = false;
      Convert->ProgressEnded(Status);
    };
  }
  // A failed item's progress line ends where the item stopped.
  const auto EndOpenProgress = [&] {
    if (!ProgressOpen) return;
    ProgressOpen = false;
    Status.EndTime = TConvertStatus::TickCount();
    try {
      Convert->ProgressEnded(Status);
    } catch (const std::exception& E) {
      TLog::Global().Error(E.what());
    }
  };
  Run.LoadStarted = LoadStarted;
  try {
    const TRelatedTablesRunner& Runner = RelatedTablesRunner();
    if (!Runner) throw Exception("Related tables can not be loaded: no database destination is available");
    // As in the record loop, a Stop also breaks the database call running when it comes.
    TBreakScope Breakable = LoopBreakScope([this] { return FStopRequested.load(); }, Pumps);
    Result = Runner.RunItem(S.ConvertItem(), Run);
  } catch (const EStoppedUnchanged& E) {
    // Stopped while the tables were checked: nothing of the item was written.
    EndOpenProgress();
    LoadStarted = Run.LoadStarted;
    if (Pumps) ProcessPendingMessages();
    TLog::Global().Info(E.what());
    Out(E.what());
    R.Outcome = TItemOutcome::Partly;
    if (Batch) Batch->SetItemStatus("Partly");
    return R;
  } catch (const std::exception& E) {
    EndOpenProgress();
    // An item that failed after its checks (a lost connection) has started the load all the same.
    LoadStarted = Run.LoadStarted;
    ReportItemFailure("RelatedTables", E.what(), Out, Batch);
    R.Outcome = TItemOutcome::Failed;
    return R;
  }
  LoadStarted = Run.LoadStarted;
  try {
    S.AfterConvertOne(I);
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("ConvertSession.AfterConvertOne: ") + E.what());
  }
  R.Converted = static_cast<int>(std::min<int64_t>(Result.Converted, INT32_MAX));
  if (!Result.Failure.empty()) {
    ReportItemFailure("RelatedTables", Result.Failure, Out, Batch);
    R.Outcome = TItemOutcome::Failed;
    return R;
  }
  R.Outcome = Result.Stopped || Result.Rejected > 0 ? TItemOutcome::Partly : TItemOutcome::Success;
  if (const TDataReader* Reader = S.ConvertItem().DataReader()) {
    R.SourceFile = Reader->SourceFileName();
    R.SourceStamp = Reader->SourceStamp();
  }
  if (Batch) {
    Batch->SetItemStatus(R.Outcome == TItemOutcome::Partly ? "Partly" : "Success");
    Batch->SetItemRows(R.Converted);
    Batch->SetItemDest(S.CurrentDestName());
  }
  return R;
}

void TConvertSessionExecutor::ConvertAll() {
  TConvertSession& S = *ConvertSession();
  const std::string Word = TConvertSessionObjectFactory::ItemWord(S.ConvertTypeOptions().SourceType);
  FTotalConverted = 0;
  std::vector<std::string> FailedNames, SucceededNames;
  FSummary.ItemCount = FItemCount;
  Output("Start Convert");
  std::vector<TItemRun> Runs;
  const int Parallel = S.SourceSetOptions().Parallel();
  std::string Refusal;
  if (Parallel > 1 && FItemCount > 1) {
    TDestOptionsBase* Dest = S.DestSetOptions().CurrentDestOptions();
    Refusal = Dest ? Dest->ParallelRefusal() : std::string("the session has no destination");
    if (!Refusal.empty())
      Output("Parallel=" + std::to_string(Parallel) + " is ignored (" + Refusal + "): the " + Word +
             " load one after another.");
  }
  if (Parallel > 1 && FItemCount > 1 && Refusal.empty()) {
    Runs = ConvertAllParallel(S, std::min(Parallel, FItemCount));
  } else {
    const auto Out = [this](const std::string& Line) { Output(Line); };
    // A related-tables load is started by the first item that passes its own checks.
    bool RelatedLoadStarted = false;
    for (int I = 0; I < FItemCount && !FStopRequested; ++I) {
      Runs.push_back(RunItem(S, *FConverter, I, Out, FConvertOutputer, FBatchOutputer, RelatedLoadStarted, nullptr));
      if (!Runs.back().AbortMessage.empty()) break;
    }
  }
  const bool Moves = S.SourceSetOptions().MovesFiles();
  for (TItemRun& R : Runs) {
    FTotalConverted += R.Converted;
    if (Moves && R.Outcome == TItemOutcome::Success && !R.SourceStamp.empty() &&
        FileStamp(R.SourceFile) != R.SourceStamp) {
      // The file changed after its rows were read: it is not taken as loaded, nor moved away.
      const std::string Message = "File \"" + R.SourceFile + "\" changed while it was read: its " +
                                  std::to_string(R.Converted) + " rows were loaded from it as it was before; it is "
                                  "not moved.";
      ReportItemFailure("ConvertSession.AfterConvertAll", Message, [this](const std::string& Line) { Output(Line); },
                        nullptr);
      R.Outcome = TItemOutcome::Failed;
    }
    if (!R.AbortMessage.empty() && FSummary.AbortMessage.empty()) FSummary.AbortMessage = R.AbortMessage;
    switch (R.Outcome) {
      case TItemOutcome::Failed:
        FailedNames.push_back(R.Name);
        ++FSummary.FailedItems;
        break;
      case TItemOutcome::Partly:
        FailedNames.push_back(R.Name);
        ++FSummary.PartlyItems;
        break;
      case TItemOutcome::Success:
        // A skipped file may be another process's load still: it stays where it is.
        if (!R.Skipped) SucceededNames.push_back(R.Name);
        ++FSummary.SucceededItems;
        if (R.Skipped) ++FSummary.SkippedItems;
        break;
    }
  }
  const int I = static_cast<int>(Runs.size());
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
    if (FSummary.SkippedItems > 0)
      Output("Skipped (loaded, or being loaded by another process) " + std::to_string(FSummary.SkippedItems) + " " +
             Word);
    Output("Failed (partly) " + std::to_string(F) + " " + Word);
    if (F > 0) {
      Output("Failed (partly) " + Word + ":");
      for (const std::string& N : FailedNames) Output(TextUtil::EscapeControlChars(N));
    }
  }
  if (FBatchOutputer) FBatchOutputer->SetTotalRecords(FTotalConverted);
  for (const TAfterRunLine& Line : S.SourceSetOptions().AfterConvertAll(SucceededNames)) {
    Output(Line.Text);
    if (!Line.Failed) continue;
    ++FSummary.AfterRunFailures;
    TLog::Global().Error(Line.Text);
  }
}

std::vector<TItemRun> TConvertSessionExecutor::ConvertAllParallel(TConvertSession& S, int Workers) {
  TParallelFolderLoad Load(
      S, FItemCount, Workers, FStopRequested,
      [this](TConvertSession& WS, TGridDataConverter& Converter, int I, const TParallelFolderLoad::TOut& Out,
             TItemOutputRecorder& Recorder, const std::function<void()>& Configured) {
        // The run's session started the load before any worker began.
        bool RelatedLoadStarted = true;
        return RunItem(WS, Converter, I, Out, &Recorder, &Recorder, RelatedLoadStarted, Configured);
      },
      [] { ProcessPendingMessages(); });
  {
    std::lock_guard<std::mutex> Guard(FParallelLock);
    FParallel = &Load;
  }
  // Stop finds no load once this function is left, however it is left.
  struct TForget {
    TConvertSessionExecutor& E;
    ~TForget() {
      std::lock_guard<std::mutex> Guard(E.FParallelLock);
      E.FParallel = nullptr;
    }
  } Forget{*this};
  try {
    return Load.Run([this](const std::string& Line) { Output(Line); }, FConvertOutputer, FBatchOutputer);
  } catch (const EStoppedUnchanged& E) {
    // Stopped before the load started: no file was read, nothing was written.
    ProcessPendingMessages();
    if (!FStopRequested) Stop();
    TLog::Global().Info(E.what());
    Output(E.what());
    return {};
  }
}
