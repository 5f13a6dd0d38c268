#include "engine/run/ParallelFolderLoad.h"

#include <chrono>
#include <thread>

#include "engine/model/DestOptionsBase.h"
#include "engine/run/BreakableCall.h"
#include "engine/run/GridDataConverter.h"
#include "engine/run/ItemOutputRecorder.h"
#include "engine/run/RelatedTablesRunner.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

namespace {

// How often the thread of Run hands on the reports of the items that have ended, and lets pending
// messages through.
constexpr std::chrono::milliseconds WAIT_SLICE{50};

}  // namespace

struct TParallelFolderLoad::TWorker {
  std::unique_ptr<TTaskSession> Session;
  std::unique_ptr<TGridDataConverter> Converter;
  TItemOutputRecorder Recorder;
  std::thread Thread;

  TConvertSession& ConvertSession() { return static_cast<TConvertSession&>(*Session); }
};

TParallelFolderLoad::TParallelFolderLoad(TConvertSession& Session, int ItemCount, int Workers,
                                         const std::atomic<bool>& StopRequested, TRunItem RunItem, TWaiting Waiting)
    : FSession(Session),
      FItemCount(ItemCount),
      FWorkers(Workers),
      FStopRequested(StopRequested),
      FRunItem(std::move(RunItem)),
      FWaiting(std::move(Waiting)) {}

TParallelFolderLoad::~TParallelFolderLoad() { JoinAll(); }

void TParallelFolderLoad::Stop() {
  std::lock_guard<std::mutex> Guard(FPoolLock);
  for (auto& W : FPool) W->Converter->Stop();
}

std::unique_ptr<TParallelFolderLoad::TWorker> TParallelFolderLoad::NewWorker(const TMyIniFile& Copy) {
  auto W = std::make_unique<TWorker>();
  W->Session = FSession.NewSession();
  auto* WS = dynamic_cast<TConvertSession*>(W->Session.get());
  if (!WS) throw Exception("TParallelFolderLoad.NewWorker: no convert session");
  WS->LoadModels(Copy);
  WS->RunLogFile = FSession.RunLogFile;
  WS->SourceSetOptions().CopyMemorySettings(FSession.SourceSetOptions());
  if (!WS->SourceSetOptions().SameItems(FSession.SourceSetOptions()))
    throw Exception("The files of the folder changed while the run started; nothing was loaded. Run it again.");
  TDestOptionsBase* Dest = WS->DestSetOptions().CurrentDestOptions();
  if (!Dest) throw Exception("TParallelFolderLoad.NewWorker: the session has no destination");
  // Its own connection; its writer is checked and started as one more writer of the load that the
  // run's session starts.
  WS->ConfigOne(FFirstItem);
  Dest->UseOwnConnection();
  WS->ConvertItem().Prepare();
  // A related-tables worker's table writer joins too (its checks are a part of the related ones);
  // its items are written through the related-tables runner.
  TDataWriter* Writer = WS->ConvertItem().DataWriter();
  Writer->SetJoinsLoad(true);
  Writer->BeforeWork();
  WS->ConvertItem().WriterStarted = true;
  W->Converter = std::make_unique<TGridDataConverter>();
  W->Converter->PumpsMessages = false;
  W->Converter->SetRunStop(&FStopRequested);
  W->Converter->SetConvertItem(&WS->ConvertItem());
  W->Recorder.Attach(W->Converter->Status());
  return W;
}

void TParallelFolderLoad::Work(TWorker& W) {
  TConvertSession& WS = W.ConvertSession();
  const TOut Out = [&W](const std::string& Line) { W.Recorder.Output(Line); };
  try {
    for (;;) {
      if (FStopRequested || FAborted) break;
      const int I = FNextItem++;
      if (I >= FItemCount) break;
      TItemRun R = FRunItem(WS, *W.Converter, I, Out, W.Recorder, [&WS] {
        // Every item goes on with the load this worker's writer joined; none starts or ends it.
        if (TDestOptionsBase* Dest = WS.DestSetOptions().CurrentDestOptions()) {
          Dest->IsFirstItem = false;
          Dest->IsLastItem = false;
        }
        if (TDataWriter* Writer = WS.ConvertItem().DataWriter()) Writer->RestartRowNumbers();
      });
      if (!R.AbortMessage.empty()) FAborted = true;
      // The item's report goes to the thread of Run, which hands it on at its next look (at the
      // latest after its wait slice); this worker goes on with its next item meanwhile.
      auto Report = std::make_unique<TItemOutputRecorder>();
      Report->TakeOver(W.Recorder);
      std::lock_guard<std::mutex> Guard(FLock);
      FRuns[static_cast<size_t>(I)] = std::move(R);
      FRan[static_cast<size_t>(I)] = true;
      FDone.push_back(std::move(Report));
    }
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("In TParallelFolderLoad.Work, ") + E.what());
    FAborted = true;
  }
  W.Converter->EndStartedWriter();
  std::lock_guard<std::mutex> Guard(FLock);
  --FRunning;
  FChanged.notify_all();
}

void TParallelFolderLoad::JoinAll() {
  Stop();
  for (auto& W : FPool)
    if (W->Thread.joinable()) W->Thread.join();
}

std::vector<TItemRun> TParallelFolderLoad::Run(const TOut& Out, TConvertOutputer* Convert, TBatchOutputer* Batch) {
  Out("Parallel=" + std::to_string(FWorkers) + ": " + std::to_string(FWorkers) + " " +
      TConvertSessionObjectFactory::ItemWord(FSession.ConvertTypeOptions().SourceType) + " load at once.");
  // The load is prepared from the first file that can be selected (read); one that cannot fails on
  // its own when its turn comes, as it would one after another. What fails after that (the table)
  // fails the run.
  for (FFirstItem = 0;; ++FFirstItem) {
    try {
      FSession.ConfigOne(FFirstItem);
      break;
    } catch (const std::exception& E) {
      if (FFirstItem + 1 >= FItemCount) throw;
      TLog::Global().Debug("TParallelFolderLoad.Run: item " + std::to_string(FFirstItem) +
                           " can not prepare the load: " + E.what());
    }
  }
  FSession.ConvertItem().Prepare();
  TDataWriter* MainWriter = FSession.ConvertItem().DataWriter();
  // The session as it stands in memory, read back by each worker's session; named by the session's
  // extension, as a file of it would be.
  TMyIniFile Copy = TMyIniFile::Empty("session." + FSession.DefaultExt);
  try {
    // A Stop breaks the checks of the tables (which may wait on another session's lock) and the
    // emptying for Replace, and once it has come, no table is emptied.
    TBreakScope Breakable = LoopBreakScope([this] { return FStopRequested.load(); }, true);
    FSession.SaveModels(Copy);
    for (int K = 0; K < FWorkers; ++K) {
      auto W = NewWorker(Copy);
      std::lock_guard<std::mutex> Guard(FPoolLock);
      FPool.push_back(std::move(W));
    }
    // Every connection is open and every writer checked: now the load starts, once, through the
    // run's writer (the table's lock, the emptying for Replace), before any row is written. A
    // related-tables load starts through its runner: every table checked, emptied for Replace
    // (children before parents), before any worker reads a file.
    if (FWaiting) FWaiting();
    if (FSession.RelatedTablesOptions().Active()) {
      const TRelatedTablesRunner& Runner = RelatedTablesRunner();
      if (!Runner) throw Exception("Related tables can not be loaded: no database destination is available");
      Runner.StartLoad(FSession.ConvertItem());
    } else {
      if (MainWriter->EmptiesDestination() && BreakScopeStopRequested())
        throw EStoppedUnchanged(STOPPED_BEFORE_EMPTYING);
      MainWriter->BeforeWork();
      FSession.ConvertItem().WriterStarted = true;
    }
  } catch (...) {
    for (auto& W : FPool) W->Converter->EndStartedWriter();
    throw;
  }

  FRuns.assign(static_cast<size_t>(FItemCount), TItemRun());
  FRan.assign(static_cast<size_t>(FItemCount), false);
  FRunning = FWorkers;
  for (auto& W : FPool) {
    TWorker* P = W.get();
    W->Thread = std::thread([this, P] { Work(*P); });
  }
  try {
    for (;;) {
      std::unique_lock<std::mutex> Guard(FLock);
      // Woken only by the end of a worker: an ended item is handed on at the end of the slice.
      FChanged.wait_for(Guard, WAIT_SLICE, [&] { return FRunning == 0; });
      std::deque<std::unique_ptr<TItemOutputRecorder>> Done;
      Done.swap(FDone);
      const bool Finished = FRunning == 0;
      Guard.unlock();
      // Handed on outside the lock: the workers hand on their next reports meanwhile.
      for (const auto& Report : Done) Report->Replay(Out, Convert, Batch);
      if (Finished) break;
      if (FWaiting) FWaiting();
    }
  } catch (...) {
    // A failing outputer stops the run.
    FAborted = true;
    JoinAll();
    throw;
  }
  JoinAll();
  std::vector<TItemRun> Result;
  for (int I = 0; I < FItemCount; ++I)
    if (FRan[static_cast<size_t>(I)]) Result.push_back(std::move(FRuns[static_cast<size_t>(I)]));
  return Result;
}
