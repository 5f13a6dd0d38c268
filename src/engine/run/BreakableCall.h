#pragma once
// A database call of the record loop that a Stop can break. While the loop of a thread has a stop
// test in scope, its calls are watched, and once the test says stop the connection's running call
// is broken; the call then fails with ORA-01013 (cancelled).
//
// How a call is watched depends on whether the scope pumps events:
// - a scope that pumps (the interface's thread) runs the call on a worker thread (one per calling
//   thread, kept for its later calls) and waits for it, handing the window its pending events and
//   asking the stop test every 10 ms;
// - a scope that does not (a loop on a thread of its own, the command line) runs the call in place;
//   a watcher thread (one per calling thread, kept for its later calls, asleep while the thread makes
//   no calls) wakes every 10 ms on its own, asks the stop test of the call in flight and breaks it.
//   Starting and ending a call takes no system call, so a folder of small files pays no thread
//   switch per call. The stop test then runs on the watcher: it must be safe to call from another
//   thread while the call runs (read atomics) and must not wait.
// Either way: the call running when the stop comes is broken at once; a call that starts after the
// stop first gets 2 s to end and is broken then, and the break is sent again every 0.5 s while the
// call goes on (a break that reaches the connection before the call has reached the server is lost);
// once a break has reached a server call that then ended cancelled, no more are sent (what the
// call's caller does next is not broken; TConnection::Break).
#include <functional>

class TConnection;

//! The Oracle error code of a call that was broken (cancelled by user).
inline constexpr int ORA_CANCELLED = 1013;

//! Puts StopTest in scope for the database calls made on this thread until it ends; Pumps tells
//! whether pending events are processed while such a call waits (see above). AfterBreak, when
//! given to a scope that does not pump, runs on this thread after a call the watcher broke has
//! ended and before the call's error is raised (the command line hands on its stop there).
class TBreakScope {
public:
  TBreakScope(std::function<bool()> StopTest, bool Pumps, std::function<void()> AfterBreak = {});
  ~TBreakScope();
  TBreakScope(const TBreakScope&) = delete;
  TBreakScope& operator=(const TBreakScope&) = delete;

private:
  TBreakScope* FOuter;
  std::function<bool()> FStopTest;
  bool FPumps;
  std::function<void()> FAfterBreak;
  friend void RunBreakableCall(TConnection& Connection, const std::function<void()>& Call);
  friend bool BreakScopeStopRequested();
};

//! Runs Call (a call on Connection) as described above; without a scope on this thread it runs in
//! place, unwatched. Call's exception is raised here; so is an exception of the stop test or of the
//! break (after the call has ended), in place of the call's own.
void RunBreakableCall(TConnection& Connection, const std::function<void()>& Call);

//! The stop test of the scope in place on this thread (false without one): a call that must not
//! start once a Stop has come (Replace's emptying) asks it first, rather than being let run its
//! grace time.
bool BreakScopeStopRequested();
