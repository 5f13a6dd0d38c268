#include "engine/session/ConvertSessionCmdHandler.h"

#include <atomic>
#include <cstdio>

#include "engine/run/BreakableCall.h"
#include "engine/run/IterativeConverter.h"
#include "engine/run/LogConvertOutputer.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"

namespace {

// Written from a signal handler, read also by the thread that watches the record loop's database
// calls: lock-free atomics, nothing else.
std::atomic<bool> GStopRequested = false;
std::atomic<int> GStopSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Removes the record loop's hook when the run ends, also by an exception.
struct TProcessMessagesGuard {
  ~TProcessMessagesGuard() { SetProcessMessagesHandler(nullptr); }
};

}  // namespace

void RequestCmdLineStop(int Signal) noexcept {
  GStopSignal = Signal;
  GStopRequested = true;
}

bool CmdLineStopRequested() noexcept { return GStopRequested; }

const std::atomic<bool>& CmdLineStopFlag() noexcept { return GStopRequested; }

int CmdLineStopSignal() noexcept { return GStopSignal; }

void ClearCmdLineStop() noexcept {
  GStopRequested = false;
  GStopSignal = 0;
}

TRunSummary TConvertSessionCmdHandler::Run(const std::string& SessionFile, const std::string& LogFile) {
  return RunLoaded([&] { return FFactory.LoadConvertSession(SessionFile); }, LogFile);
}

TRunSummary TConvertSessionCmdHandler::Run(const TMyIniFile& Session, const std::string& LogFile) {
  return RunLoaded([&] { return FFactory.LoadConvertSession(Session); }, LogFile);
}

TRunSummary TConvertSessionCmdHandler::RunLoaded(const std::function<std::unique_ptr<TConvertSession>()>& Load,
                                                 const std::string& LogFile) {
  std::unique_ptr<TConvertSession> Session;
  try {
    // Loading the session reads its tables, which may wait on another session's lock: a stop
    // breaks that wait, and nothing has been written.
    TBreakScope Breakable([] { return CmdLineStopRequested(); }, false);
    Session = Load();
  } catch (const EStoppedUnchanged& E) {
    TLog::GetLogger("cmdline").Info(E.what());
    TRunSummary Stopped;
    Stopped.Stopped = true;
    return Stopped;
  }
  Session->RunLogFile = LogFile;
  std::unique_ptr<TLogConvertOutputer> Outputer = FFactory.NewLogOutputer(LogFile);
  const bool ShowProgress = FTerminalProgress < 0 ? TTerminalProgress::StderrIsTerminal() : FTerminalProgress == 1;
  if (ShowProgress) Outputer->SetTerminalProgress(std::make_unique<TTerminalProgress>(stderr));
  std::unique_ptr<TConvertSessionExecutor> Executor = FFactory.NewConvertExecutor();
  Executor->SetSession(Session.get());
  Executor->SetOutputer(Outputer.get());
  {
    // The record loop calls this after every record: a requested stop takes the Stop button's path
    // (the current item's writer ends as after a Stop, no further item starts).
    TConvertSessionExecutor* Running = Executor.get();
    SetProcessMessagesHandler(
        [Running] {
          if (CmdLineStopRequested() && !Running->StopRequested()) Running->Stop();
        },
        [] { return CmdLineStopRequested(); });
    TProcessMessagesGuard Guard;
    Executor->Execute();
  }
  TRunSummary Summary = Executor->Summary();
  Executor.reset();
  Outputer.reset();
  Session.reset();
  return Summary;
}
