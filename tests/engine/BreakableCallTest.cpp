// The record loop's breakable database calls on the real stand-in: the calls of one thread share
// one worker thread, and a Stop breaks the call that worker is running, also after it has served
// earlier calls, while the calls after it still run.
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
#include "support/Standin.h"

using namespace Standin;

namespace {

std::string SelectOne(TConnection& C, const std::string& Sql) {
  TQuery Q(&C);
  Q.SetSQL(Sql);
  Q.Open();
  return Q.Fields(0).AsString();
}

//! Runs Sql as a breakable call; the ORA code it failed with, 0 when it succeeded.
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

}  // namespace

// Several scopes after one another on one thread (the files of a folder), each with calls: all of
// them run on one worker, not on the caller's thread; a Stop in the third scope breaks the call
// the reused worker is running, and the next scope's calls run on that worker again.
TEST(BreakableCallTest, AStopBreaksTheCallOfAReusedWorkerAndTheWorkerGoesOn) {
  STANDIN_REQUIRED();
  std::unique_ptr<TConnection> C = Connect(), Watch = Connect();
  // Kernel thread ids (a std::thread::id is often reused by the next thread).
  std::set<pid_t> Workers;
  for (int File = 0; File < 2; ++File) {
    TBreakScope Scope([] { return false; }, false);
    for (int Call = 0; Call < 3; ++Call) {
      pid_t On = 0;
      EXPECT_EQ(BreakableSelect(*C, "select 1 from dual", &On), 0);
      Workers.insert(On);
    }
  }
  ASSERT_EQ(Workers.size(), 1u);
  EXPECT_NE(*Workers.begin(), ::gettid());

  std::atomic<bool> Stop{false};
  std::thread Stopper([&] {
    if (WaitUntilRunning(*Watch, "pg_sleep(60)")) Stop = true;
  });
  int Code = 0;
  const auto Start = std::chrono::steady_clock::now();
  {
    TBreakScope Scope([&] { return Stop.load(); }, false);
    pid_t On = 0;
    Code = BreakableSelect(*C, "select pg_sleep(60) from dual", &On);
    EXPECT_EQ(On, *Workers.begin());
  }
  Stopper.join();
  EXPECT_EQ(Code, ORA_CANCELLED);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30));
  {
    TBreakScope Scope([] { return false; }, false);
    pid_t On = 0;
    EXPECT_EQ(BreakableSelect(*C, "select 2 from dual", &On), 0);
    EXPECT_EQ(On, *Workers.begin());
  }
}

// A failing call raises its own error on the caller's thread, and so does an error of the wait
// itself (the stop test) - after the call has ended, so that it never outlives its caller's frame.
// A call made while another waits (from the window's events) gets a thread of its own.
TEST(BreakableCallTest, ErrorsComeBackAndACallMadeWhileAnotherWaitsRunsBesideIt) {
  STANDIN_REQUIRED();
  std::unique_ptr<TConnection> C = Connect(), Other = Connect();
  {
    TBreakScope Scope([] { return false; }, false);
    EXPECT_NE(BreakableSelect(*C, "select * from \"TAV_NO_SUCH_TABLE\""), 0);
    EXPECT_EQ(BreakableSelect(*C, "select 1 from dual"), 0);
  }
  {
    std::atomic<bool> Ended{false};
    int Tests = 0;
    TBreakScope Scope([&] {
      if (++Tests == 3) throw std::runtime_error("stop test failed");
      return false;
    }, false);
    EXPECT_THROW(RunBreakableCall(*C, [&] {
                   SelectOne(*C, "select pg_sleep(0.3) from dual");
                   Ended = true;
                 }),
                 std::runtime_error);
    EXPECT_TRUE(Ended.load());
  }
  {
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
    }, false);
    EXPECT_EQ(BreakableSelect(*C, "select pg_sleep(0.3) from dual", &Outer), 0);
    ASSERT_TRUE(Nested);
    EXPECT_NE(Inner, Outer);
    EXPECT_NE(Inner, 0);
  }
}
