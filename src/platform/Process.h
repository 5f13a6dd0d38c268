#pragma once
// Running other programs: one way to start a process (posix_spawn, no shell), to feed and capture
// its standard streams, to wait for it with a time limit and to read how it ended. The scheduler's
// crontab calls and the tests' helper servers go through it.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "text/Exception.h"

//! A process could not be started for a reason other than its program (no process, no pipe).
class EProcessError : public Exception {
public:
  using Exception::Exception;
};

//! How a process ended.
struct TProcessStatus {
  bool Exited = false;   // it returned or called exit: ExitCode holds the status
  int ExitCode = -1;
  int Signal = 0;        // the signal that ended it, when not Exited
  bool TimedOut = false; // it was still running at the time limit and was killed
};

//! What a process is started with.
struct TProcessOptions {
  //! Entries "NAME=value" added to (or replacing in) this process's environment.
  std::vector<std::string> Env;
  //! Working folder; empty: this process's.
  std::string WorkDir;
  //! Where standard output (and, with ErrToOut, standard error) goes when it is not captured:
  //! a file created owner-only; empty: /dev/null.
  std::string OutFile;
  bool ErrToOut = false;
  //! Start the process in a session of its own (it does not get the terminal's signals).
  bool NewSession = false;
};

//! A started process; it is killed (SIGKILL) and reaped when its owner ends while it still runs.
class TChildProcess {
public:
  //! What to connect to the child's standard output.
  enum class TOutput { File, Pipe };

  //! Starts Program (searched on PATH when it has no "/") with Args, stdin /dev/null. With Output
  //! Pipe, the child's standard output is readable through OutPipe(). A program that cannot be
  //! run ends at once with exit code 127, as the shell answers; EProcessError when no process could
  //! be made.
  TChildProcess(const std::string& Program, const std::vector<std::string>& Args, const TProcessOptions& Options = {},
                TOutput Output = TOutput::File);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  pid_t Pid() const { return FPid; }
  bool Running() const { return FPid > 0 && !FDone; }
  //! The read end of the child's standard output (Output Pipe), owned by this object.
  int OutPipe() const { return FOut.Get(); }
  //! Sends Signal while the child runs.
  void Kill(int Signal) const;
  //! True when the child has ended (its status is then in Status()), without waiting.
  bool TryWait();
  //! Waits until the child ends, at most TimeoutMs (0: without limit); after the limit it is
  //! killed and reaped, and the status says TimedOut.
  const TProcessStatus& Wait(int TimeoutMs = 0);
  const TProcessStatus& Status() const { return FStatus; }
  //! Lets the child run on its own: this object no longer waits for it or kills it, and it is
  //! reaped when it ends (by this process while it lives, by the system afterwards).
  void Detach();

private:
  void Finish(int WaitStatus);

  pid_t FPid = -1;
  bool FDone = false;
  TProcessStatus FStatus;
  TFileDescriptor FOut;
};

//! A finished run with its captured output.
struct TProcessResult {
  TProcessStatus Status;
  std::string Out;
  std::string Err;
};

//! Runs Program (searched on PATH when it has no "/") with Args, writing Input to its standard
//! input and capturing standard output and error, until it ends. After TimeoutMs (0: no limit) it
//! is killed and the status says TimedOut. A program that cannot be run answers exit code 127, as
//! the shell does; EProcessError when no process or pipe could be made. A child that exits without
//! reading its input does not end this process through SIGPIPE.
TProcessResult RunProcess(const std::string& Program, const std::vector<std::string>& Args, const std::string& Input = "",
                          const TProcessOptions& Options = {}, int TimeoutMs = 0);
