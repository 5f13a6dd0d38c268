#pragma once
// The items of a folder session loaded several at once. Each worker thread has a session of its own
// (loaded from the run's session as it stands in memory), its own writer over its own connection,
// its own record loop and bad-record files. The run's session starts the load once before any item
// (the destination's lock, the emptying for Replace, every check) and ends it after the last; the
// workers' writers join it. Everything an item reports is recorded on its worker and handed on, on
// the thread that called Run, once the item has ended (within that thread's wait slice), so that
// one item's lines stay together and the outputers see one thread; the worker goes on with its next
// item meanwhile.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/run/ItemRun.h"

class TBatchOutputer;
class TConvertOutputer;
class TConvertSession;
class TGridDataConverter;
class TItemOutputRecorder;
class TMyIniFile;

class TParallelFolderLoad {
public:
  using TOut = std::function<void(const std::string&)>;
  //! Runs item Index of a worker's Session through its record loop Converter, reporting lines
  //! through Out and events and table updates to Recorder; Configured runs once the item is
  //! configured (the session executor's RunItem).
  using TRunItem = std::function<TItemRun(TConvertSession& Session, TGridDataConverter& Converter, int Index,
                                          const TOut& Out, TItemOutputRecorder& Recorder,
                                          const std::function<void()>& Configured)>;
  //! Called on the thread of Run while it waits for the workers (the executor lets pending window
  //! messages through, which is how a Stop reaches it).
  using TWaiting = std::function<void()>;

  //! Session: the run's session (its writer starts and ends the load); ItemCount items on Workers
  //! threads; StopRequested: the run's stop flag (read, not owned), looked at before every item and
  //! by every record loop.
  TParallelFolderLoad(TConvertSession& Session, int ItemCount, int Workers, const std::atomic<bool>& StopRequested,
                      TRunItem RunItem, TWaiting Waiting);
  ~TParallelFolderLoad();
  TParallelFolderLoad(const TParallelFolderLoad&) = delete;
  TParallelFolderLoad& operator=(const TParallelFolderLoad&) = delete;

  //! Prepares every worker, starts the load, runs the items and hands each ended item's report to
  //! Out, Convert and Batch (each may be null but Out). The items that ran, in item order (a stop or
  //! an abort leaves later ones out). Raises when the load cannot start; nothing is written then.
  std::vector<TItemRun> Run(const TOut& Out, TConvertOutputer* Convert, TBatchOutputer* Batch);
  //! Ends every worker's record loop before its next record; from any thread.
  void Stop();

private:
  struct TWorker;
  //! A worker with its session, writer and connection, joined to the load (not yet started).
  std::unique_ptr<TWorker> NewWorker(const TMyIniFile& Copy);
  //! The worker threads' loop: items taken in turn until none is left, a stop or an abort.
  void Work(TWorker& W);
  //! Stops and joins every worker thread.
  void JoinAll();

  TConvertSession& FSession;
  const int FItemCount;
  const int FWorkers;
  const std::atomic<bool>& FStopRequested;
  TRunItem FRunItem;
  TWaiting FWaiting;
  std::vector<std::unique_ptr<TWorker>> FPool;
  //! Guards FPool's record loops against Stop while they are set up and joined.
  std::mutex FPoolLock;
  //! The item the load was prepared from: the first one that could be configured.
  int FFirstItem = 0;
  std::atomic<int> FNextItem = 0;
  std::atomic<bool> FAborted = false;
  //! Guards what follows: the items' results and the reports not yet handed on.
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TItemRun> FRuns;
  std::vector<bool> FRan;
  std::deque<std::unique_ptr<TItemOutputRecorder>> FDone;  // reports of items ended, not yet handed on
  int FRunning = 0;
};
