#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

//! How often a waiting parent looks at a child that it does not read from.
constexpr std::chrono::milliseconds POLL_INTERVAL{5};
//! How often a run whose output stays open looks whether its child has ended: a child may leave a
//! process of its own behind that holds the output open.
constexpr int CHILD_CHECK_MS = 50;
//! Exit code of a program that cannot be run, as the shell answers.
constexpr int EXIT_CANNOT_RUN = 127;

//! The environment of this process with Extra ("NAME=value") added or replacing, for a child.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& Extra) {
  std::vector<std::string> Env;
  for (char** E = environ; E && *E; ++E) Env.emplace_back(*E);
  for (const std::string& X : Extra) {
    const std::string Name = X.substr(0, X.find('=') + 1);
    bool Replaced = false;
    for (std::string& E : Env)
      if (E.compare(0, Name.size(), Name) == 0) {
        E = X;
        Replaced = true;
      }
    if (!Replaced) Env.push_back(X);
  }
  return Env;
}

std::vector<char*> Pointers(std::vector<std::string>& Texts) {
  std::vector<char*> P;
  P.reserve(Texts.size() + 1);
  for (std::string& T : Texts) P.push_back(T.data());
  P.push_back(nullptr);
  return P;
}

//! File actions and attributes of posix_spawn, released on every path.
class TSpawnSetup {
public:
  TSpawnSetup() {
    if (posix_spawn_file_actions_init(&FActions) != 0) throw EProcessError("Can not prepare a process");
    if (posix_spawnattr_init(&FAttr) != 0) {
      posix_spawn_file_actions_destroy(&FActions);
      throw EProcessError("Can not prepare a process");
    }
  }
  ~TSpawnSetup() {
    posix_spawnattr_destroy(&FAttr);
    posix_spawn_file_actions_destroy(&FActions);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  void Dup(int Fd, int Target) { posix_spawn_file_actions_adddup2(&FActions, Fd, Target); }
  void Open(int Target, const std::string& Path, int Flags) {
    posix_spawn_file_actions_addopen(&FActions, Target, Path.c_str(), Flags, 0600);
  }
  void ChDir(const std::string& Dir) { posix_spawn_file_actions_addchdir_np(&FActions, Dir.c_str()); }
  //! The child starts with Mask blocked, in a new session when asked.
  void Attributes(const sigset_t& Mask, bool NewSession) {
    posix_spawnattr_setsigmask(&FAttr, &Mask);
    short Flags = POSIX_SPAWN_SETSIGMASK;
    if (NewSession) Flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&FAttr, Flags);
  }

  //! The child's process id; -1 when the program cannot be run; EProcessError when no process was made.
  pid_t Spawn(const std::string& Program, const std::vector<std::string>& Args, const std::vector<std::string>& Env) {
    std::vector<std::string> ArgTexts{Program};
    ArgTexts.insert(ArgTexts.end(), Args.begin(), Args.end());
    std::vector<std::string> EnvTexts = ChildEnvironment(Env);
    std::vector<char*> Argv = Pointers(ArgTexts), Envp = Pointers(EnvTexts);
    pid_t Pid = -1;
    const int Rc = posix_spawnp(&Pid, Program.c_str(), &FActions, &FAttr, Argv.data(), Envp.data());
    if (Rc == 0) return Pid;
    if (Rc == EAGAIN || Rc == ENOMEM) throw EProcessError("Can not start " + Program + ": " + std::strerror(Rc));
    return -1;  // the program (or its working folder) is missing or not executable
  }

private:
  posix_spawn_file_actions_t FActions;
  posix_spawnattr_t FAttr;
};

//! SIGPIPE held back on this thread while a child's input is written; discarded and unblocked after.
class TPipeSignalBlock {
public:
  TPipeSignalBlock() {
    sigemptyset(&FSet);
    sigaddset(&FSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &FSet, &FOld);
  }
  ~TPipeSignalBlock() {
    timespec NoWait{0, 0};
    while (sigtimedwait(&FSet, nullptr, &NoWait) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }
  TPipeSignalBlock(const TPipeSignalBlock&) = delete;
  TPipeSignalBlock& operator=(const TPipeSignalBlock&) = delete;
  //! The mask the thread had before: the one a child starts with.
  const sigset_t& OldMask() const { return FOld; }

private:
  sigset_t FSet;
  sigset_t FOld;
};

TProcessStatus CannotRun() {
  TProcessStatus S;
  S.Exited = true;
  S.ExitCode = EXIT_CANNOT_RUN;
  return S;
}

}  // namespace

TChildProcess::TChildProcess(const std::string& Program, const std::vector<std::string>& Args,
                             const TProcessOptions& Options, TOutput Output) {
  TSpawnSetup Setup;
  TPipe Out;
  Setup.Open(0, "/dev/null", O_RDONLY);
  if (Output == TOutput::Pipe) {
    Out = TPipe::Create();
    Setup.Dup(Out.Write.Get(), 1);
  } else {
    Setup.Open(1, Options.OutFile.empty() ? "/dev/null" : Options.OutFile, O_WRONLY | O_CREAT | O_TRUNC);
  }
  if (Options.ErrToOut) Setup.Dup(1, 2);
  else Setup.Open(2, "/dev/null", O_WRONLY);
  if (!Options.WorkDir.empty()) Setup.ChDir(Options.WorkDir);
  sigset_t Mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &Mask);
  Setup.Attributes(Mask, Options.NewSession);
  FPid = Setup.Spawn(Program, Args, Options.Env);
  if (FPid < 0) {
    FDone = true;
    FStatus = CannotRun();
  }
  FOut = std::move(Out.Read);
}

TChildProcess::~TChildProcess() {
  if (Running()) {
    ::kill(FPid, SIGKILL);
    int S = 0;
    while (::waitpid(FPid, &S, 0) < 0 && errno == EINTR) {
    }
  }
}

void TChildProcess::Kill(int Signal) const {
  if (Running()) ::kill(FPid, Signal);
}

void TChildProcess::Finish(int WaitStatus) {
  FDone = true;
  FStatus.Exited = WIFEXITED(WaitStatus);
  FStatus.ExitCode = FStatus.Exited ? WEXITSTATUS(WaitStatus) : -1;
  FStatus.Signal = WIFSIGNALED(WaitStatus) ? WTERMSIG(WaitStatus) : 0;
}

void TChildProcess::Detach() {
  if (!Running()) return;
  const pid_t Pid = FPid;
  std::thread([Pid] {
    int S = 0;
    while (::waitpid(Pid, &S, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  FDone = true;
}

bool TChildProcess::TryWait() {
  if (!Running()) return true;
  int S = 0;
  if (::waitpid(FPid, &S, WNOHANG) != FPid) return false;
  Finish(S);
  return true;
}

const TProcessStatus& TChildProcess::Wait(int TimeoutMs) {
  if (!Running()) return FStatus;
  if (TimeoutMs <= 0) {
    int S = 0;
    while (::waitpid(FPid, &S, 0) < 0 && errno == EINTR) {
    }
    Finish(S);
    return FStatus;
  }
  const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!TryWait()) {
    if (Clock::now() > Deadline) {
      ::kill(FPid, SIGKILL);
      int S = 0;
      while (::waitpid(FPid, &S, 0) < 0 && errno == EINTR) {
      }
      Finish(S);
      FStatus.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return FStatus;
}

TProcessResult RunProcess(const std::string& Program, const std::vector<std::string>& Args, const std::string& Input,
                          const TProcessOptions& Options, int TimeoutMs) {
  TPipe In = TPipe::Create(), Out = TPipe::Create(), Err = TPipe::Create();
  TPipeSignalBlock Block;
  TSpawnSetup Setup;
  Setup.Dup(In.Read.Get(), 0);
  Setup.Dup(Out.Write.Get(), 1);
  Setup.Dup(Err.Write.Get(), 2);
  if (!Options.WorkDir.empty()) Setup.ChDir(Options.WorkDir);
  Setup.Attributes(Block.OldMask(), Options.NewSession);
  TProcessResult R;
  const pid_t Pid = Setup.Spawn(Program, Args, Options.Env);
  if (Pid < 0) {
    R.Status = CannotRun();
    return R;
  }
  In.Read.Reset();
  Out.Write.Reset();
  Err.Write.Reset();
  if (Input.empty()) In.Write.Reset();
  else fcntl(In.Write.Get(), F_SETFL, O_NONBLOCK);

  const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  bool TimedOut = false, Ended = false;
  int S = 0;
  size_t Written = 0;
  char Buf[8192];
  // Reads what one output holds; false at its end.
  auto Drain = [&Buf](TFileDescriptor& Fd, std::string& To) {
    const ssize_t N = ::read(Fd.Get(), Buf, sizeof Buf);
    if (N > 0) To.append(Buf, static_cast<size_t>(N));
    else if (N == 0 || (errno != EINTR && errno != EAGAIN)) Fd.Reset();
    return N > 0;
  };
  while (Out.Read || Err.Read || In.Write) {
    int WaitMs = CHILD_CHECK_MS;
    if (TimeoutMs > 0) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
      WaitMs = static_cast<int>(std::clamp<long long>(Left, 0, CHILD_CHECK_MS));
    }
    std::array<pollfd, 3> P{{{Out.Read.Get(), POLLIN, 0}, {Err.Read.Get(), POLLIN, 0}, {In.Write.Get(), POLLOUT, 0}}};
    const int Ready = poll(P.data(), P.size(), WaitMs);
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready == 0 && ::waitpid(Pid, &S, WNOHANG) == Pid) {
      // Ended; what it wrote is in the pipes, a process it left behind may keep them open.
      Ended = true;
      for (TFileDescriptor* Fd : {&Out.Read, &Err.Read})
        if (*Fd) fcntl(Fd->Get(), F_SETFL, O_NONBLOCK);
      while (Out.Read && Drain(Out.Read, R.Out)) {
      }
      while (Err.Read && Drain(Err.Read, R.Err)) {
      }
      break;
    }
    if (Ready < 0 || (Ready == 0 && TimeoutMs > 0 && Clock::now() >= Deadline)) {
      ::kill(Pid, SIGKILL);
      TimedOut = true;
      break;
    }
    if (P[0].revents) Drain(Out.Read, R.Out);
    if (P[1].revents) Drain(Err.Read, R.Err);
    if (In.Write && P[2].revents) {
      const ssize_t N = ::write(In.Write.Get(), Input.data() + Written, Input.size() - Written);
      if (N > 0) Written += static_cast<size_t>(N);
      if (N < 0 && errno != EAGAIN && errno != EINTR) Written = Input.size();  // the child closed its input
      if (Written >= Input.size()) In.Write.Reset();
    }
  }
  In.Write.Reset();
  Out.Read.Reset();
  Err.Read.Reset();
  if (!Ended)
    while (::waitpid(Pid, &S, 0) < 0 && errno == EINTR) {
    }
  R.Status.Exited = WIFEXITED(S);
  R.Status.ExitCode = R.Status.Exited ? WEXITSTATUS(S) : -1;
  R.Status.Signal = WIFSIGNALED(S) ? WTERMSIG(S) : 0;
  R.Status.TimedOut = TimedOut;
  return R;
}
