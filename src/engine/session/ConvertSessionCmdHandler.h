#pragma once
// Runs one session file for the command line: loads it through the session object factory, runs
// it with the factory's executor, the output lines going to the log file. When the process's error
// stream is a terminal a live progress line is shown there (never in the log file).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/run/ConvertSessionExecutor.h"

class TConvertSession;
class TConvertSessionObjectFactory;
class TMyIniFile;

//! Asks the command-line run to stop the way the Stop button does: the running session stops before
//! its next record, and no later session starts. Only sets a flag, so a signal handler may call it.
void RequestCmdLineStop(int Signal) noexcept;
//! True once RequestCmdLineStop was called (until ClearCmdLineStop); from any thread.
bool CmdLineStopRequested() noexcept;
//! The flag behind CmdLineStopRequested, for passes that look at a flag now and then (the survey of
//! an XML file before its load).
const std::atomic<bool>& CmdLineStopFlag() noexcept;
//! The signal number handed to RequestCmdLineStop (0 when none).
int CmdLineStopSignal() noexcept;
void ClearCmdLineStop() noexcept;

class TConvertSessionCmdHandler {
public:
  //! Factory is not owned.
  explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory& Factory) : FFactory(Factory) {}

  //! Loads and runs the session of the document Session (parsed once by the caller, who may have
  //! read it too); LogFile may be empty (then nothing is written). A session that cannot be loaded
  //! raises; failures inside the conversion are reported in the log and summed up in the result.
  //! While it runs, a stop asked for by RequestCmdLineStop stops the executor.
  TRunSummary Run(const TMyIniFile& Session, const std::string& LogFile);
  //! The same for the file SessionFile, read once here.
  TRunSummary Run(const std::string& SessionFile, const std::string& LogFile);

  //! Shows the live progress line on stderr; by default only when stderr is a terminal.
  void SetTerminalProgress(bool Show) { FTerminalProgress = Show ? 1 : 0; }

private:
  //! Loads the session through Load (a stop breaks a wait of the loading) and runs it.
  TRunSummary RunLoaded(const std::function<std::unique_ptr<TConvertSession>()>& Load, const std::string& LogFile);

  TConvertSessionObjectFactory& FFactory;
  int FTerminalProgress = -1;  // -1: decided by whether stderr is a terminal
};
