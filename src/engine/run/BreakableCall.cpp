#include "engine/run/BreakableCall.h"

#include <chrono>
#include <condition_variable>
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

// How often the waiting thread looks at the stop test and the window's events.
constexpr std::chrono::milliseconds WAIT_SLICE{10};

//! The thread the breakable calls of one thread run on, one call at a time: started with that
//! thread's first such call and ended with that thread, so that a record loop starts no thread per
//! array execution (a folder of small files made one or two per file).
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

// Waits for the call to end while the scope's stop test and window events are looked at, breaking
// the connection's call once the test says stop; Ended(Slice) waits up to Slice for the end.
template <class TEnded>
void WaitBreaking(TConnection& Connection, const std::function<bool()>& Test, bool Pumps, TEnded Ended) {
  // The call that is running when the stop comes is broken at once. A call that starts after the
  // stop (the batch in hand written after a Stop between records, or the next call of a batch the
  // stop reached between two calls) first gets GRACE to end; one that still waits on the server
  // then is broken too, or a stalled server would hold a stopped run for ever. Its batch goes back
  // whole, as for any broken call.
  //
  // A break that reaches the connection before the call has reached the server (the call still
  // queued in the client library, or not yet sent) is lost: while the call goes on, the break is
  // sent again every BREAK_REPEAT.
  constexpr int GRACE = 200;        // slices: 2 s
  constexpr int BREAK_REPEAT = 50;  // slices: 0.5 s
  int Wait = Test() ? GRACE : -1;   // slices before the next break; -1 while no stop was seen
  while (!Ended(WAIT_SLICE)) {
    if (Pumps) ProcessPendingMessages();
    if (Wait < 0) {
      if (!Test()) continue;
      Wait = 0;
    }
    if (Wait > 0) {
      --Wait;
      continue;
    }
    Connection.Break();
    Wait = BREAK_REPEAT;
  }
}

}  // namespace

TBreakScope::TBreakScope(std::function<bool()> StopTest, bool Pumps)
    : FOuter(GScope), FStopTest(std::move(StopTest)), FPumps(Pumps) {
  GScope = this;
}

TBreakScope::~TBreakScope() { GScope = FOuter; }

void RunBreakableCall(TConnection& Connection, const std::function<void()>& Call) {
  TBreakScope* Scope = GScope;
  if (!Scope) {
    Call();
    return;
  }
  TCallWorker& Worker = CallWorker();
  if (Worker.Busy()) {
    // A call made from the events handed to the window while another call waits.
    std::future<void> Done = std::async(std::launch::async, Call);
    WaitBreaking(Connection, Scope->FStopTest, Scope->FPumps,
                 [&](std::chrono::milliseconds Slice) { return Done.wait_for(Slice) == std::future_status::ready; });
    Done.get();
    return;
  }
  Worker.Start(Call);
  try {
    WaitBreaking(Connection, Scope->FStopTest, Scope->FPumps,
                 [&](std::chrono::milliseconds Slice) { return Worker.WaitFor(Slice); });
  } catch (...) {
    // The call must not outlive this frame (it refers to the caller's state): wait for its end.
    (void)Worker.Finish();
    throw;
  }
  if (std::exception_ptr Error = Worker.Finish()) std::rethrow_exception(Error);
}
