// The record loop's breakable database calls on the real stand-in, for both ways of waiting: a
// scope that pumps events runs its calls on one worker thread kept for the calling thread; one that
// does not runs them in place under a watcher thread kept likewise. Either way a Stop breaks the
// running call, also after earlier calls and after the thread was idle, a call that starts after
// the stop gets its grace first, and the calls after a broken one still run.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "db/DBError.h"
#include "db/Query.h"
#include "engine/run/BreakableCall.h"
#include "engine/run/IterativeConverter.h"
#include "support/Standin.h"

using namespace Standin;

namespace {

std::string SelectOne(TConnection& C, const std::string& Sql) {
  TQuery Q(&C);
  Q.SetSQL(Sql);
  Q.Open();
  return Q.Fields(0).AsString();
}

//! Runs Sql as a breakable call; the ORA code it failed with, 0 when it succeeded. On: the kernel
//! id of the thread the call ran on (a std::thread::id is often reused by the next thread).
int BreakableSelect(TConnection& C, const std::string& Sql, pid_t* On = nullptr) {
  try {
    RunBreakableCall(C, [&] {
      if (On) *On = ::gettid();
      SelectOne(C, Sql);
    });
  } catch (const EDatabaseError& E) {
    return E.ErrorCode();
  }
  return 0;
}

//! The threads of this process.
int ThreadCount() {
  int N = 0;
  if (DIR* D = ::opendir("/proc/self/task")) {
    while (const dirent* E = ::readdir(D))
      if (E->d_name[0] != '.') ++N;
    ::closedir(D);
  }
  return N;
}

//! Runs Sql as a breakable call on C in a scope of Pumps whose stop is set once Watch sees the
//! statement running; the ORA code the call ended with.
int StoppedWhileRunning(TConnection& C, TConnection& Watch, bool Pumps, const std::string& Sql, pid_t* On) {
  std::atomic<bool> Stop{false};
  std::thread Stopper([&] {
    if (WaitUntilRunning(Watch, Sql.substr(7, Sql.find(" from") - 7))) Stop = true;
  });
  int Code = 0;
  {
    TBreakScope Scope([&] { return Stop.load(); }, Pumps);
    Code = BreakableSelect(C, Sql, On);
  }
  Stopper.join();
  return Code;
}

struct TMode {
  const char* Name;
  bool Pumps;
};
const TMode MODES[] = {{"pumping", true}, {"in place", false}};

}  // namespace

// Several scopes after one another on one thread (the files of a folder), each with calls: with
// pumping they all run on one worker, without on the calling thread itself; neither starts a thread
// per call or per scope. A Stop in a later scope (after the thread was idle for longer than the
// watcher stays awake) breaks the running call at once, and the next scope's calls run as before.
TEST(BreakableCallTest, AStopBreaksTheRunningCallOfEitherWayAndTheCallsAfterItRun) {
  STANDIN_REQUIRED();
  std::unique_ptr<TConnection> C = Connect(), Watch = Connect();
  for (const TMode& Mode : MODES) {
    SCOPED_TRACE(Mode.Name);
    std::set<pid_t> Threads;
    int ThreadsAfterFirst = 0;
    for (int File = 0; File < 3; ++File) {
      TBreakScope Scope([] { return false; }, Mode.Pumps);
      for (int Call = 0; Call < 3; ++Call) {
        pid_t On = 0;
        EXPECT_EQ(BreakableSelect(*C, "select 1 from dual", &On), 0);
        Threads.insert(On);
      }
      if (File == 0) ThreadsAfterFirst = ThreadCount();
    }
    ASSERT_EQ(Threads.size(), 1u);
    if (Mode.Pumps)
      EXPECT_NE(*Threads.begin(), ::gettid());
    else
      EXPECT_EQ(*Threads.begin(), ::gettid());
    EXPECT_EQ(ThreadCount(), ThreadsAfterFirst);

    // Idle for longer than a watcher stays awake: the next call wakes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    pid_t On = 0;
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(StoppedWhileRunning(*C, *Watch, Mode.Pumps, "select pg_sleep(60) from dual", &On), ORA_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30));
    EXPECT_EQ(On, *Threads.begin());
    {
      TBreakScope Scope([] { return false; }, Mode.Pumps);
      EXPECT_EQ(BreakableSelect(*C, "select 2 from dual", &On), 0);
      EXPECT_EQ(On, *Threads.begin());
    }
  }
}

// A call that starts when the stop is already set (the batch in hand written after a Stop between
// records) is given its grace: a short one ends as usual, one that goes on waiting on the server is
// broken after all.
TEST(BreakableCallTest, ACallStartedAfterTheStopEndsInItsGraceOrIsBrokenAfterIt) {
  STANDIN_REQUIRED();
  std::unique_ptr<TConnection> C = Connect();
  for (const TMode& Mode : MODES) {
    SCOPED_TRACE(Mode.Name);
    TBreakScope Scope([] { return true; }, Mode.Pumps);
    EXPECT_EQ(BreakableSelect(*C, "select pg_sleep(0.3) from dual"), 0);
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(BreakableSelect(*C, "select pg_sleep(60) from dual"), ORA_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30));
    EXPECT_EQ(BreakableSelect(*C, "select 1 from dual"), 0);
  }
}

// A failing call raises its own error on the caller's thread, and so does an error of the stop
// test (asked while the call waits) - after the call has ended, so that the call never outlives its
// caller's frame.
TEST(BreakableCallTest, ErrorsOfTheCallAndOfTheStopTestComeBackAfterTheCall) {
  STANDIN_REQUIRED();
  std::unique_ptr<TConnection> C = Connect();
  for (const TMode& Mode : MODES) {
    SCOPED_TRACE(Mode.Name);
    {
      TBreakScope Scope([] { return false; }, Mode.Pumps);
      EXPECT_NE(BreakableSelect(*C, "select * from \"TAV_NO_SUCH_TABLE\""), 0);
      EXPECT_EQ(BreakableSelect(*C, "select 1 from dual"), 0);
    }
    std::atomic<bool> Ended{false};
    std::atomic<int> Tests{0};
    TBreakScope Scope([&] {
      if (++Tests == 3) throw std::runtime_error("stop test failed");
      return false;
    }, Mode.Pumps);
    EXPECT_THROW(RunBreakableCall(*C, [&] {
                   SelectOne(*C, "select pg_sleep(0.3) from dual");
                   Ended = true;
                 }),
                 std::runtime_error);
    EXPECT_TRUE(Ended.load());
  }
}

// With pumping, a call made from the events handed on while another call waits gets a thread of
// its own.
TEST(BreakableCallTest, ACallMadeWhileAnotherWaitsRunsBesideIt) {
  STANDIN_REQUIRED();
  std::unique_ptr<TConnection> C = Connect(), Other = Connect();
  pid_t Outer = 0, Inner = 0;
  bool Nested = false;
  int Tests = 0;
  TBreakScope Scope([&] {
    // The first test comes before the call starts, the second while it runs.
    if (++Tests == 2) {
      Nested = true;
      EXPECT_EQ(BreakableSelect(*Other, "select 3 from dual", &Inner), 0);
    }
    return false;
  }, true);
  EXPECT_EQ(BreakableSelect(*C, "select pg_sleep(0.3) from dual", &Outer), 0);
  ASSERT_TRUE(Nested);
  EXPECT_NE(Inner, Outer);
  EXPECT_NE(Inner, 0);
}

// The record loop's scope follows the installed message handler: without one, or with one that only
// hands on a stop (the command line's), its calls run in place, and a stop that is only pending in
// the handler breaks the call, the handler then running once on the loop's thread before the
// call's error comes back; with a window's handler the calls run on the worker while the handler
// runs on the loop's thread.
TEST(BreakableCallTest, TheLoopsScopeWaitsInPlaceUnlessTheHandlerProcessesWindowEvents) {
  STANDIN_REQUIRED();
  std::unique_ptr<TConnection> C = Connect(), Watch = Connect();
  struct TCase {
    const char* Name;
    bool Handler, StopOnly, InPlace;
  };
  const TCase Cases[] = {
      {"no handler", false, false, true},
      {"a handler that hands on a stop", true, true, true},
      {"a window's handler", true, false, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::atomic<bool> Pending{false}, Stopped{false};
    std::atomic<int> Handled{0};
    std::atomic<pid_t> HandledOn{0};
    // Whether the handler ran only after the call had come back to the loop.
    std::atomic<bool> HandledAfterReturn{false}, Returned{false};
    if (Case.Handler) {
      auto Handler = [&] {
        ++Handled;
        HandledOn = ::gettid();
        HandledAfterReturn = Returned.load();
        if (Pending) Stopped = true;
      };
      if (Case.StopOnly)
        SetProcessMessagesHandler(Handler, [&] { return Pending.load(); });
      else
        SetProcessMessagesHandler(Handler);
    }
    std::thread Stopper([&] {
      if (!WaitUntilRunning(*Watch, "pg_sleep(60)")) return;
      // As a signal does on the command line; a window's Stop button sets the stop flag itself.
      Pending = true;
      if (!Case.StopOnly) Stopped = true;
    });
    pid_t On = 0;
    int Code = 0;
    {
      TBreakScope Scope = LoopBreakScope([&] { return Stopped.load(); }, true);
      Code = BreakableSelect(*C, "select pg_sleep(60) from dual", &On);
      Returned = true;
    }
    Stopper.join();
    SetProcessMessagesHandler(nullptr);
    EXPECT_EQ(Code, ORA_CANCELLED);
    EXPECT_EQ(On == ::gettid(), Case.InPlace);
    if (!Case.Handler) continue;
    EXPECT_EQ(HandledOn.load(), ::gettid());
    if (Case.StopOnly) {
      EXPECT_EQ(Handled.load(), 1);
      EXPECT_TRUE(Stopped.load()) << "the stop was not handed on";
      EXPECT_FALSE(HandledAfterReturn.load()) << "the error came back before the stop was handed on";
    } else {
      EXPECT_GE(Handled.load(), 1);
    }
  }
}
