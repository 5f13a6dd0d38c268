#include "engine/run/BreakableCall.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "db/Connection.h"
#include "engine/run/IterativeConverter.h"

namespace {

thread_local TBreakScope* GScope = nullptr;

// How often a waiting call's stop test (and, on the interface's thread, the window's events) is
// looked at.
constexpr std::chrono::milliseconds WAIT_SLICE{10};
// The call running when the stop comes is broken at once. A call that starts after the stop (the
// batch in hand written after a Stop between records, or the next call of a batch the stop reached
// between two calls) first gets GRACE to end; one that still waits on the server then is broken
// too, or a stalled server would hold a stopped run for ever. Its batch goes back whole, as for any
// broken call.
//
// A break that reaches the connection before the call has reached the server (the call still
// queued in the client library, or not yet sent) is lost: while the call goes on, the break is
// sent again every BREAK_REPEAT, until the server call it reached has ended cancelled
// (TConnection::Break with the call's number), so that a repeat never breaks what the broken call's
// caller does next (a rollback to its savepoint).
constexpr int GRACE = 200;        // slices: 2 s
constexpr int BREAK_REPEAT = 50;  // slices: 0.5 s
// Slices without a call after which a watcher sleeps until its thread's next call.
constexpr int IDLE_SLICES = 100;  // 1 s

//! The thread the breakable calls of one pumping thread run on, one call at a time: started with
//! that thread's first such call and ended with that thread, so that a record loop starts no thread
//! per array execution.
class TCallWorker {
public:
  TCallWorker() : FThread([this] { Run(); }) {}
  ~TCallWorker() {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FQuit = true;
    }
    FWake.notify_one();
    FThread.join();
  }
  TCallWorker(const TCallWorker&) = delete;
  TCallWorker& operator=(const TCallWorker&) = delete;

  //! Whether a call started here has not been finished yet (a call made while another waits, from
  //! the window's events, takes a thread of its own).
  bool Busy() const { return FBusy; }

  //! Starts Call, which must live until Finish returns.
  void Start(const std::function<void()>& Call) {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FCall = &Call;
      FDone = false;
      FError = nullptr;
    }
    FBusy = true;
    FWake.notify_one();
  }

  //! Waits up to Slice for the call to end; true when it has.
  bool WaitFor(std::chrono::milliseconds Slice) {
    std::unique_lock<std::mutex> L(FLock);
    return FEnded.wait_for(L, Slice, [this] { return FDone; });
  }

  //! Waits for the call to end and gives its exception (none when it succeeded).
  std::exception_ptr Finish() {
    std::unique_lock<std::mutex> L(FLock);
    FEnded.wait(L, [this] { return FDone; });
    FCall = nullptr;
    FBusy = false;
    return std::exchange(FError, nullptr);
  }

private:
  void Run() {
    std::unique_lock<std::mutex> L(FLock);
    for (;;) {
      FWake.wait(L, [this] { return FQuit || (FCall && !FDone && !FRunning); });
      if (FQuit) return;
      const std::function<void()>* Call = FCall;
      FRunning = true;
      L.unlock();
      std::exception_ptr Error;
      try {
        (*Call)();
      } catch (...) {
        Error = std::current_exception();
      }
      L.lock();
      FRunning = false;
      FError = Error;
      FDone = true;
      FEnded.notify_one();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake, FEnded;
  const std::function<void()>* FCall = nullptr;
  bool FRunning = false, FDone = true, FQuit = false;
  std::exception_ptr FError;
  bool FBusy = false;  // only the owning thread reads and writes it
  std::thread FThread;
};

TCallWorker& CallWorker() {
  thread_local std::unique_ptr<TCallWorker> Worker;
  if (!Worker) Worker = std::make_unique<TCallWorker>();
  return *Worker;
}

// Waits for the call to end while the window's events and the stop test are looked at, breaking
// the connection's call once the test says stop; Ended(Slice) waits up to Slice for the end.
template <class TEnded>
void WaitBreaking(TConnection& Connection, const std::function<bool()>& Test, TEnded Ended) {
  int Wait = Test() ? GRACE : -1;  // slices before the next break; -1 while no stop was seen
  uint64_t Target = 0;             // the server call the last break was sent to, once one was
  while (!Ended(WAIT_SLICE)) {
    ProcessPendingMessages();
    if (Wait < 0) {
      if (!Test()) continue;
      Wait = 0;
    }
    if (Wait > 0) {
      --Wait;
      continue;
    }
    if (const uint64_t Reached = Connection.Break(Target)) Target = Reached;
    Wait = BREAK_REPEAT;
  }
}

//! A call in flight on a thread of a scope that does not pump; it lives in RunBreakableCall's frame.
//! Its watcher reads and writes it under the watcher's lock, and only while it is the watcher's
//! current call: the frame, the connection and the scope's stop test outlive that.
struct TWatchedCall {
  TConnection* Connection = nullptr;
  const std::function<bool()>* StopTest = nullptr;
  int Wait = -1;        // slices before the next break; -1 while no stop was seen
  bool Watched = true;  // false once the stop test or a break failed: the call then runs to its end
  bool Broken = false;  // a break was sent
  uint64_t Target = 0;  // the server call the last break was sent to, once one was
  std::exception_ptr Error;
  TWatchedCall* Outer = nullptr;  // the call this one was made from, on the same thread
};

//! The thread that watches the breakable calls of one thread whose scope does not pump: it wakes
//! every slice on its own timer while that thread makes calls, looks at the call in flight, and
//! sleeps after IDLE_SLICES without one. The calling thread only takes the (uncontended) lock to
//! enter and leave a call; it wakes the watcher only when that sleeps. Ending the watcher takes up
//! to a slice.
class TCallWatcher {
public:
  TCallWatcher() : FThread([this] { Run(); }) {}
  ~TCallWatcher() {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FQuit = true;
    }
    FWake.notify_one();
    FThread.join();
  }
  TCallWatcher(const TCallWatcher&) = delete;
  TCallWatcher& operator=(const TCallWatcher&) = delete;

  //! Call is in flight (until Leave) on the owning thread.
  void Enter(TWatchedCall& Call) {
    bool Asleep;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      Call.Outer = FCurrent;
      FCurrent = &Call;
      ++FCalls;
      Asleep = FAsleep;
    }
    if (Asleep) FWake.notify_one();
  }

  //! Call has ended; once this returns the watcher no longer touches it.
  void Leave(TWatchedCall& Call) {
    std::lock_guard<std::mutex> Guard(FLock);
    FCurrent = Call.Outer;
  }

private:
  void Run() {
    std::unique_lock<std::mutex> L(FLock);
    unsigned long long Seen = FCalls;
    int Idle = 0;
    for (;;) {
      if (!FCurrent && Idle >= IDLE_SLICES) {
        FAsleep = true;
        FWake.wait(L, [this] { return FQuit || FCurrent; });
        FAsleep = false;
        Idle = 0;
      }
      if (FQuit) return;
      // A plain sleep, not a timed wait on FWake: one system call per slice, and the calling
      // thread never has to wake the watcher while it is awake.
      L.unlock();
      std::this_thread::sleep_for(WAIT_SLICE);
      L.lock();
      if (FQuit) return;
      if (FCurrent || FCalls != Seen) {
        Seen = FCalls;
        Idle = 0;
      } else {
        ++Idle;
      }
      if (FCurrent) Look(*FCurrent);
    }
  }

  // One slice of the rules above for the call in flight, under the lock.
  static void Look(TWatchedCall& Call) {
    if (!Call.Watched) return;
    try {
      if (Call.Wait < 0) {
        if (!(*Call.StopTest)()) return;
        Call.Wait = 0;
      }
      if (Call.Wait > 0) {
        --Call.Wait;
        return;
      }
      Call.Broken = true;
      if (const uint64_t Reached = Call.Connection->Break(Call.Target)) Call.Target = Reached;
      Call.Wait = BREAK_REPEAT;
    } catch (...) {
      Call.Error = std::current_exception();
      Call.Watched = false;
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  TWatchedCall* FCurrent = nullptr;
  unsigned long long FCalls = 0;
  bool FAsleep = false, FQuit = false;
  std::thread FThread;
};

TCallWatcher& CallWatcher() {
  thread_local std::unique_ptr<TCallWatcher> Watcher;
  if (!Watcher) Watcher = std::make_unique<TCallWatcher>();
  return *Watcher;
}

// A call of a pumping scope: on the thread's worker, while this thread processes events.
void RunPumping(TConnection& Connection, const std::function<bool()>& Test, const std::function<void()>& Call) {
  TCallWorker& Worker = CallWorker();
  if (Worker.Busy()) {
    // A call made from the events handed to the window while another call waits.
    std::future<void> Done = std::async(std::launch::async, Call);
    WaitBreaking(Connection, Test,
                 [&](std::chrono::milliseconds Slice) { return Done.wait_for(Slice) == std::future_status::ready; });
    Done.get();
    return;
  }
  Worker.Start(Call);
  try {
    WaitBreaking(Connection, Test, [&](std::chrono::milliseconds Slice) { return Worker.WaitFor(Slice); });
  } catch (...) {
    // The call must not outlive this frame (it refers to the caller's state): wait for its end.
    (void)Worker.Finish();
    throw;
  }
  if (std::exception_ptr Error = Worker.Finish()) std::rethrow_exception(Error);
}

}  // namespace

TBreakScope::TBreakScope(std::function<bool()> StopTest, bool Pumps, std::function<void()> AfterBreak)
    : FOuter(GScope), FStopTest(std::move(StopTest)), FPumps(Pumps), FAfterBreak(std::move(AfterBreak)) {
  GScope = this;
}

TBreakScope::~TBreakScope() { GScope = FOuter; }

void RunBreakableCall(TConnection& Connection, const std::function<void()>& Call) {
  TBreakScope* Scope = GScope;
  if (!Scope) {
    Call();
    return;
  }
  if (Scope->FPumps) {
    RunPumping(Connection, Scope->FStopTest, Call);
    return;
  }
  TWatchedCall Watched;
  Watched.Connection = &Connection;
  Watched.StopTest = &Scope->FStopTest;
  Watched.Wait = Scope->FStopTest() ? GRACE : -1;
  TCallWatcher& Watcher = CallWatcher();
  Watcher.Enter(Watched);
  std::exception_ptr CallError;
  try {
    Call();
  } catch (...) {
    CallError = std::current_exception();
  }
  Watcher.Leave(Watched);
  if (Watched.Broken && Scope->FAfterBreak) Scope->FAfterBreak();
  if (Watched.Error) std::rethrow_exception(Watched.Error);
  if (CallError) std::rethrow_exception(CallError);
}

bool BreakScopeStopRequested() {
  const TBreakScope* Scope = GScope;
  return Scope && Scope->FStopTest();
}
