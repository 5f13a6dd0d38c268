#include "engine/run/BreakableCall.h"

#include <chrono>
#include <future>

#include "db/Connection.h"
#include "engine/run/IterativeConverter.h"

namespace {

thread_local TBreakScope* GScope = nullptr;

// How often the waiting thread looks at the stop test and the window's events.
constexpr std::chrono::milliseconds WAIT_SLICE{10};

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
  // A stop that came before the call (the loop's end after Stop) lets it run: only the call that is
  // running when the stop comes is broken.
  bool Broken = Scope->FStopTest();
  std::future<void> Done = std::async(std::launch::async, Call);
  while (Done.wait_for(WAIT_SLICE) != std::future_status::ready) {
    if (Scope->FPumps) ProcessPendingMessages();
    if (!Broken && Scope->FStopTest()) {
      Broken = true;
      Connection.Break();
    }
  }
  Done.get();
}
