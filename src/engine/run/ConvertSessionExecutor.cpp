#include "engine/run/ConvertSessionExecutor.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/model/DestOptionsBase.h"
#include "engine/run/ItemOutputRecorder.h"
#include "engine/run/RelatedTablesRunner.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "platform/AppFolders.h"
#include "platform/GuiMode.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

namespace {

TRunErrorReportHandler& RunErrorReportHandler() {
  static TRunErrorReportHandler H;
  return H;
}

}  // namespace

void SetRunErrorReportHandler(TRunErrorReportHandler Handler) { RunErrorReportHandler() = std::move(Handler); }

namespace {
TRelatedTablesRunner& InstalledRelatedTablesRunner() {
  static TRelatedTablesRunner R;
  return R;
}
}  // namespace

void SetRelatedTablesRunner(TRelatedTablesRunner Runner) { InstalledRelatedTablesRunner() = std::move(Runner); }
const TRelatedTablesRunner& RelatedTablesRunner() { return InstalledRelatedTablesRunner(); }

namespace {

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
    std::lock_guard<std::mutex> Guard(FWorkersLock);
    for (TGridDataConverter* C : FWorkerConverters) C->Stop();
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
    try {
      Report("Convert Has Exception.");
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

TConvertSessionExecutor::TItemRun TConvertSessionExecutor::RunItem(TConvertSession& S, TGridDataConverter& Converter,
                                                                   int I, const std::function<void(const std::string&)>& Out,
                                                                   TConvertOutputer* Convert, TBatchOutputer* Batch,
                                                                   const std::function<void()>& Configured) {
  TItemRun R;
  try {
    S.ConfigOne(I);
    if (TSourceOptionsBase* Source = S.SourceSetOptions().SourceOptions()) R.Name = Source->Description();
  } catch (const std::exception& E) {
    if (R.Name.empty()) R.Name = "Item on index: " + std::to_string(I);
    if (Batch) Batch->SetItem(R.Name);
    ReportItemFailure("ConvertSession.ConfigOne(" + std::to_string(I) + ")", E.what(), Out, Batch);
    R.Outcome = TItemOutcome::Failed;
    return R;
  }
  if (Configured) Configured();
  if (const auto& Hook = ItemConfiguredHook()) Hook(*this, I);
  if (Batch) Batch->SetItem(S.CurrentSourceName());
  if (Convert) Convert->ItemStarted(I, FItemCount, S.CurrentSourceName());
  if (S.RelatedTablesOptions().Active()) return RunRelatedItem(S, I, Out, Batch, std::move(R));
  if (S.NeedConvert()) {
    try {
      Converter.Execute();
    } catch (const std::exception& E) {
      std::string Reason = Converter.Step();
      if (Reason.empty()) Reason = E.what();
      TLog::Global().Debug("MaybeExceptReason: " + Reason + " , DataIndex: " + std::to_string(Converter.ProcessedCount()) +
                           ". ");
      ReportItemFailure("GridDataConverter.Execute", E.what(), Out, Batch);
      R.Outcome = TItemOutcome::Failed;
      return R;
    }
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
  if (Batch) {
    Batch->SetItemStatus(R.Outcome == TItemOutcome::Partly ? "Partly" : "Success");
    Batch->SetItemRows(St.ConvertedRows);
    Batch->SetItemDest(S.CurrentDestName());
  }
  return R;
}

TConvertSessionExecutor::TItemRun TConvertSessionExecutor::RunRelatedItem(TConvertSession& S, int I,
                                                                          const std::function<void(const std::string&)>& Out,
                                                                          TBatchOutputer* Batch, TItemRun R) {
  TRelatedTablesRunResult Result;
  try {
    const TRelatedTablesRunner& Runner = RelatedTablesRunner();
    if (!Runner) throw Exception("Related tables can not be loaded: no database destination is available");
    Result = Runner(S.ConvertItem(), Out, FStopRequested);
  } catch (const std::exception& E) {
    ReportItemFailure("RelatedTables", E.what(), Out, Batch);
    R.Outcome = TItemOutcome::Failed;
    return R;
  }
  try {
    S.AfterConvertOne(I);
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("ConvertSession.AfterConvertOne: ") + E.what());
  }
  R.Converted = static_cast<int>(std::min<int64_t>(Result.Converted, INT32_MAX));
  R.Outcome = Result.Stopped || Result.Rejected > 0 ? TItemOutcome::Partly : TItemOutcome::Success;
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
    for (int I = 0; I < FItemCount && !FStopRequested; ++I) {
      Runs.push_back(RunItem(S, *FConverter, I, Out, FConvertOutputer, FBatchOutputer, nullptr));
      if (!Runs.back().AbortMessage.empty()) break;
    }
  }
  for (const TItemRun& R : Runs) {
    FTotalConverted += R.Converted;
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
        SucceededNames.push_back(R.Name);
        ++FSummary.SucceededItems;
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

// Items load on Workers threads at once, each thread with a session of its own (loaded from this
// one's definition), its own writer over its own connection, its own record loop and bad-record
// files. This session's writer starts the load once before any item (the destination's lock, the
// emptying for Replace, every check) and ends it after the last; the threads' writers join it.
// Everything an item reports is recorded on its thread and handed on here, on this thread, when
// the item has ended, so that one item's lines stay together and the outputers see one thread.
std::vector<TConvertSessionExecutor::TItemRun> TConvertSessionExecutor::ConvertAllParallel(TConvertSession& S,
                                                                                         int Workers) {
  Output("Parallel=" + std::to_string(Workers) + ": " + std::to_string(Workers) + " " +
         TConvertSessionObjectFactory::ItemWord(S.ConvertTypeOptions().SourceType) + " load at once.");
  S.ConfigOne(0);
  S.ConvertItem().Prepare();
  TDataWriter* MainWriter = S.ConvertItem().DataWriter();

  struct TWorker {
    std::unique_ptr<TTaskSession> Session;
    std::unique_ptr<TGridDataConverter> Converter;
    TItemOutputRecorder Recorder;
    std::thread Thread;
  };
  std::vector<std::unique_ptr<TWorker>> Pool;
  // The session as it stands in memory, read back by each thread's session; named by the session's
  // extension, as a file of it would be.
  TMyIniFile Copy = TMyIniFile::Empty("session." + S.DefaultExt);
  try {
    S.SaveModels(Copy);
    for (int K = 0; K < Workers; ++K) {
      auto W = std::make_unique<TWorker>();
      W->Session = S.NewSession();
      auto* WS = dynamic_cast<TConvertSession*>(W->Session.get());
      if (!WS) throw Exception("TConvertSessionExecutor.ConvertAllParallel: no convert session");
      WS->LoadModels(Copy);
      WS->RunLogFile = S.RunLogFile;
      WS->SourceSetOptions().CopyMemorySettings(S.SourceSetOptions());
      if (!WS->SourceSetOptions().SameItems(S.SourceSetOptions()))
        throw Exception("The files of the folder changed while the run started; nothing was loaded. Run it again.");
      TDestOptionsBase* Dest = WS->DestSetOptions().CurrentDestOptions();
      if (!Dest) throw Exception("TConvertSessionExecutor.ConvertAllParallel: the session has no destination");
      // Its own connection; its writer is checked and started as one more writer of the load that
      // this session's writer starts below.
      WS->ConfigOne(0);
      Dest->UseOwnConnection();
      WS->ConvertItem().Prepare();
      TDataWriter* Writer = WS->ConvertItem().DataWriter();
      Writer->SetJoinsLoad(true);
      Writer->BeforeWork();
      WS->ConvertItem().WriterStarted = true;
      W->Converter = std::make_unique<TGridDataConverter>();
      W->Converter->PumpsMessages = false;
      W->Converter->SetRunStop(&FStopRequested);
      W->Converter->SetConvertItem(&WS->ConvertItem());
      W->Recorder.Attach(W->Converter->Status());
      Pool.push_back(std::move(W));
    }
    // Every connection is open and every writer checked: now the load starts, once, through this
    // session's writer (the table's lock, the emptying for Replace), before any row is written.
    MainWriter->BeforeWork();
    S.ConvertItem().WriterStarted = true;
  } catch (...) {
    for (auto& W : Pool) W->Converter->EndStartedWriter();
    throw;
  }

  std::vector<TItemRun> Runs(static_cast<size_t>(FItemCount));
  std::vector<bool> Ran(static_cast<size_t>(FItemCount), false);
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::pair<int, TItemOutputRecorder*>> Done;  // items ended, not yet handed on
  std::atomic<int> NextItem = 0;
  std::atomic<bool> Aborted = false;
  int Running = Workers;
  {
    std::lock_guard<std::mutex> Guard(FWorkersLock);
    for (auto& W : Pool) FWorkerConverters.push_back(W->Converter.get());
  }
  // Ends the threads however this function is left: a failing outputer stops the run.
  auto JoinAll = [&] {
    for (auto& W : Pool) W->Converter->Stop();
    for (auto& W : Pool)
      if (W->Thread.joinable()) W->Thread.join();
    std::lock_guard<std::mutex> Guard(FWorkersLock);
    FWorkerConverters.clear();
  };
  for (auto& Worker : Pool) {
    TWorker* W = Worker.get();
    W->Thread = std::thread([&, W] {
      auto& WS = static_cast<TConvertSession&>(*W->Session);
      const auto Out = [W](const std::string& Line) { W->Recorder.Output(Line); };
      try {
        for (;;) {
          if (FStopRequested || Aborted) break;
          const int I = NextItem++;
          if (I >= FItemCount) break;
          TItemRun R = RunItem(WS, *W->Converter, I, Out, &W->Recorder, &W->Recorder, [&WS] {
            // Every item goes on with the load this thread's writer joined; none starts or ends it.
            if (TDestOptionsBase* Dest = WS.DestSetOptions().CurrentDestOptions()) {
              Dest->IsFirstItem = false;
              Dest->IsLastItem = false;
            }
            if (TDataWriter* Writer = WS.ConvertItem().DataWriter()) Writer->RestartRowNumbers();
          });
          if (!R.AbortMessage.empty()) Aborted = true;
          std::unique_lock<std::mutex> Guard(Lock);
          Runs[static_cast<size_t>(I)] = std::move(R);
          Ran[static_cast<size_t>(I)] = true;
          Done.emplace_back(I, &W->Recorder);
          Changed.notify_all();
          // The report is handed on before this thread's next item records anything.
          Changed.wait(Guard, [&] { return Done.empty() || Aborted; });
        }
      } catch (const std::exception& E) {
        TLog::Global().Error(std::string("In TConvertSessionExecutor.ConvertAllParallel, ") + E.what());
        Aborted = true;
      }
      W->Converter->EndStartedWriter();
      std::lock_guard<std::mutex> Guard(Lock);
      --Running;
      Changed.notify_all();
    });
  }
  const auto Out = [this](const std::string& Line) { Output(Line); };
  try {
    for (;;) {
      std::unique_lock<std::mutex> Guard(Lock);
      Changed.wait_for(Guard, std::chrono::milliseconds(50), [&] { return !Done.empty() || Running == 0; });
      while (!Done.empty()) {
        Done.front().second->Replay(Out, FConvertOutputer, FBatchOutputer);
        Done.pop_front();
      }
      Changed.notify_all();
      const bool Finished = Running == 0;
      Guard.unlock();
      if (Finished) break;
      ProcessPendingMessages();
    }
  } catch (...) {
    Aborted = true;
    Changed.notify_all();
    JoinAll();
    throw;
  }
  JoinAll();
  // The items that ran, in item order (a stop or an abort leaves later ones out).
  std::vector<TItemRun> Result;
  for (int I = 0; I < FItemCount; ++I)
    if (Ran[static_cast<size_t>(I)]) Result.push_back(std::move(Runs[static_cast<size_t>(I)]));
  return Result;
}
