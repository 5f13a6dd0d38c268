#pragma once
// A database call of the record loop that a Stop can break: while the loop of this thread has a
// stop test in scope, the call runs on a worker thread (one per calling thread, kept for its later
// calls) and the loop's thread waits for it, handing the window its pending events (when the loop
// pumps them) and breaking the connection's running call once the test says stop; the call then
// fails with ORA-01013 (cancelled).
#include <functional>

class TConnection;

//! The Oracle error code of a call that was broken (cancelled by user).
inline constexpr int ORA_CANCELLED = 1013;

//! Puts StopTest in scope for the database calls made on this thread until it ends; Pumps tells
//! whether pending events are processed while such a call waits.
class TBreakScope {
public:
  TBreakScope(std::function<bool()> StopTest, bool Pumps);
  ~TBreakScope();
  TBreakScope(const TBreakScope&) = delete;
  TBreakScope& operator=(const TBreakScope&) = delete;

private:
  TBreakScope* FOuter;
  std::function<bool()> FStopTest;
  bool FPumps;
  friend void RunBreakableCall(TConnection& Connection, const std::function<void()>& Call);
};

//! Runs Call (a call on Connection) as described above; without a scope on this thread it runs in
//! place. Call's exception is raised here.
void RunBreakableCall(TConnection& Connection, const std::function<void()>& Call);
