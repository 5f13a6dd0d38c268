#include "app/CmdLineProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "engine/session/ConvertSessionCmdHandler.h"
#include "log/FileLogAppender.h"
#include "log/Log.h"
#include "platform/FileDescriptor.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/BlockTextReader.h"
#include "textfile/TextEncoding.h"

namespace {

// The run's log file; remembers that a line could not be written before passing the error on.
class TCmdLineLogAppender : public TFileLogAppender {
public:
  TCmdLineLogAppender(std::string FileName, bool& Failed, std::string& Error)
      : TFileLogAppender(std::move(FileName)), FFailed(Failed), FError(Error) {}
  void Append(const std::string& Text) override {
    try {
      TFileLogAppender::Append(Text);
    } catch (const EInOutError& E) {
      if (!FFailed) FError = E.what();
      FFailed = true;
      throw;
    }
  }

private:
  bool& FFailed;
  std::string& FError;
};

// Keeps the first error lines of a run that has no log file; later ones are only counted.
class TErrorCaptureAppender : public TLogAppender {
public:
  explicit TErrorCaptureAppender(size_t Max) : FMax(Max) { Level = static_cast<uint8_t>(TLogLevel::Error); }
  void Append(const std::string& Text) override {
    if (FLines.size() >= FMax) {
      ++FMore;
      return;
    }
    const std::string Prefix = LogLevelPrefix(TLogLevel::Error);
    FLines.push_back(Text.rfind(Prefix, 0) == 0 ? Text.substr(Prefix.size()) : Text);
  }
  std::string Text() const {
    std::string T;
    for (const std::string& L : FLines) T += (T.empty() ? "" : "\n") + L;
    if (FMore > 0) T += "\n... and " + std::to_string(FMore) + " more error lines";
    return T;
  }

private:
  size_t FMax;
  std::vector<std::string> FLines;
  size_t FMore = 0;
};

//! The signals that ask the run to stop as the Stop button does: an interrupt, a termination, and a
//! hang-up (the terminal or the ssh session the run was started from went away).
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

//! Signals whose default action ends the process, which the run notes in its log before it ends:
//! those sent from outside (a stop signal sent a second time ends the run this way too) and those
//! of a fault.
constexpr int FATAL_SIGNALS[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                                 SIGSYS,  SIGTRAP, SIGABRT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL, SIGPIPE};

//! A descriptor of the run's log file for the fatal-signal handler (-1: none), and the local time's
//! offset from UTC in seconds when the run started; read in the handler, so plain lock-free atomics.
std::atomic<int> GFatalLogFd = -1;
std::atomic<long> GFatalUtcOffset = 0;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free);

//! The short name of a signal the handlers know ("SIGUSR1"), else nullptr; async-signal-safe.
const char* KnownSignalName(int Signal) {
  switch (Signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    case SIGSYS: return "SIGSYS";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGPIPE: return "SIGPIPE";
    default: return nullptr;
  }
}

//! Appends Text to a line being built in Buf (of Size bytes) at Pos; async-signal-safe.
void PutText(char* Buf, size_t Size, size_t& Pos, const char* Text) {
  for (; *Text && Pos < Size; ++Text) Buf[Pos++] = *Text;
}

//! Appends Value in Digits decimal digits (zero-padded); async-signal-safe.
void PutNumber(char* Buf, size_t Size, size_t& Pos, long long Value, int Digits) {
  char Tmp[24];
  int N = 0;
  do {
    Tmp[N++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while ((Value > 0 || N < Digits) && N < static_cast<int>(sizeof Tmp));
  while (N > 0 && Pos < Size) Buf[Pos++] = Tmp[--N];
}

//! Writes the log line "Run ended by <signal>." with the log's time stamp to the log file (when the
//! run has one), then gives the signal its default action and raises it again: the process ends as
//! it would have without a handler (at once, or as the handler returns, the signal being blocked in
//! it). Only async-signal-safe calls: the time is the clock's, turned into the local date by
//! arithmetic with the offset taken when the run started.
void EndBySignal(int Signal) {
  const int Fd = GFatalLogFd.load();
  if (Fd >= 0) {
    struct timespec Now {};
    ::clock_gettime(CLOCK_REALTIME, &Now);
    const long long Local = static_cast<long long>(Now.tv_sec) + GFatalUtcOffset.load();
    const long long Days = Local >= 0 ? Local / 86400 : (Local - 86399) / 86400;
    const long long Seconds = Local - Days * 86400;
    // The civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
    const long long Z = Days + 719468;
    const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const long long DayOfEra = Z - Era * 146097;
    const long long YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const long long DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const long long MonthIndex = (5 * DayOfYear + 2) / 153;
    const long long Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
    const long long Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
    const long long Year = YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0);
    char Line[128];
    size_t Pos = 0;
    PutText(Line, sizeof Line, Pos, "[");
    PutNumber(Line, sizeof Line, Pos, Year, 4);
    PutText(Line, sizeof Line, Pos, "-");
    PutNumber(Line, sizeof Line, Pos, Month, 2);
    PutText(Line, sizeof Line, Pos, "-");
    PutNumber(Line, sizeof Line, Pos, Day, 2);
    PutText(Line, sizeof Line, Pos, " ");
    PutNumber(Line, sizeof Line, Pos, Seconds / 3600, 2);
    PutText(Line, sizeof Line, Pos, ":");
    PutNumber(Line, sizeof Line, Pos, Seconds / 60 % 60, 2);
    PutText(Line, sizeof Line, Pos, ":");
    PutNumber(Line, sizeof Line, Pos, Seconds % 60, 2);
    PutText(Line, sizeof Line, Pos, ":");
    PutNumber(Line, sizeof Line, Pos, Now.tv_nsec / 1000000, 3);
    PutText(Line, sizeof Line, Pos, "] Run ended by ");
    if (const char* Name = KnownSignalName(Signal)) {
      PutText(Line, sizeof Line, Pos, Name);
    } else {
      PutText(Line, sizeof Line, Pos, "signal ");
      PutNumber(Line, sizeof Line, Pos, Signal, 1);
    }
    PutText(Line, sizeof Line, Pos, ".\r\n");
    (void)!::write(Fd, Line, Pos);
  }
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  ::sigaction(Signal, &Default, nullptr);
  ::raise(Signal);
}

// The first stop signal only notes the request: the record loop polls it and takes the Stop path.
// A second one ends the process at once.
extern "C" void CmdLineStopSignalHandler(int Signal) {
  if (CmdLineStopRequested()) {
    EndBySignal(Signal);
    return;
  }
  RequestCmdLineStop(Signal);
}

extern "C" void CmdLineFatalSignalHandler(int Signal) {
  const int SavedErrno = errno;
  EndBySignal(Signal);
  errno = SavedErrno;
}

// Installs the stop handler for SIGINT, SIGTERM and SIGHUP for the lifetime of the object: the first
// of them asks the run to stop, a second one ends the process at once. The signals that end the
// process by default and are not handled otherwise get the fatal-signal handler. Both note a signal
// that ends the process in the log file LogFile (when given) before it ends.
class TStopSignalGuard {
public:
  explicit TStopSignalGuard(const std::string& LogFile) {
    ClearCmdLineStop();
    struct sigaction Action {};
    Action.sa_handler = CmdLineStopSignalHandler;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (size_t I = 0; I < std::size(STOP_SIGNALS); ++I) sigaction(STOP_SIGNALS[I], &Action, &FOldStop[I]);
    if (!LogFile.empty()) {
      // A descriptor of its own (the log's open files may be closed and reopened while the run goes
      // on), for a regular file only: the log's own opening refuses anything else.
      FLogFd.Reset(::open(LogFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
      struct stat St {};
      if (FLogFd && (::fstat(FLogFd.Get(), &St) != 0 || !S_ISREG(St.st_mode))) FLogFd.Reset();
    }
    const std::time_t Now = std::time(nullptr);
    std::tm Tm{};
    localtime_r(&Now, &Tm);
    GFatalUtcOffset = Tm.tm_gmtoff;
    GFatalLogFd = FLogFd ? FLogFd.Get() : -1;
    struct sigaction Fatal {};
    Fatal.sa_handler = CmdLineFatalSignalHandler;
    sigemptyset(&Fatal.sa_mask);
    Fatal.sa_flags = 0;
    for (size_t I = 0; I < std::size(FATAL_SIGNALS); ++I) {
      struct sigaction Old {};
      // A signal ignored or handled by someone else keeps its handling.
      if (sigaction(FATAL_SIGNALS[I], nullptr, &Old) != 0 || Old.sa_handler != SIG_DFL ||
          (Old.sa_flags & SA_SIGINFO) != 0)
        continue;
      if (sigaction(FATAL_SIGNALS[I], &Fatal, nullptr) == 0) FFatalInstalled[I] = true;
    }
  }
  ~TStopSignalGuard() {
    for (size_t I = 0; I < std::size(STOP_SIGNALS); ++I) sigaction(STOP_SIGNALS[I], &FOldStop[I], nullptr);
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    for (size_t I = 0; I < std::size(FATAL_SIGNALS); ++I)
      if (FFatalInstalled[I]) sigaction(FATAL_SIGNALS[I], &Default, nullptr);
    GFatalLogFd = -1;
  }
  TStopSignalGuard(const TStopSignalGuard&) = delete;
  TStopSignalGuard& operator=(const TStopSignalGuard&) = delete;

private:
  struct sigaction FOldStop[std::size(STOP_SIGNALS)] {};
  bool FFatalInstalled[std::size(FATAL_SIGNALS)] {};
  TFileDescriptor FLogFd;
};

std::string SignalName(int Signal) {
  if (const char* Name = KnownSignalName(Signal)) return Name;
  return "signal " + std::to_string(Signal);
}

std::string NormalisedPath(const std::string& Name) {
  std::error_code Ec;
  std::filesystem::path P = std::filesystem::weakly_canonical(std::filesystem::absolute(Name, Ec), Ec);
  if (Ec) P = std::filesystem::absolute(Name, Ec).lexically_normal();
  return P.string();
}

}  // namespace

bool TCmdLineProcessor::SameFile(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  struct stat SA {}, SB {};
  const bool HasA = ::stat(A.c_str(), &SA) == 0, HasB = ::stat(B.c_str(), &SB) == 0;
  if (HasA && HasB) return SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino;
  if (HasA != HasB) return false;
  return NormalisedPath(A) == NormalisedPath(B);
}

std::string TCmdLineProcessor::LogFileConflict(const std::string&) const { return ""; }

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> Args)
    : FArgs(std::move(Args)), FLogger(&TLog::GetLogger("cmdline")) {}

TCmdLineProcessor::~TCmdLineProcessor() {
  if (FLogAppender) FLogger->RemoveAppender(FLogAppender.get());
  if (FErrorCapture) {
    FLogger->RemoveAppender(FErrorCapture.get());
    TLog::Global().RemoveAppender(FErrorCapture.get());
  }
}

std::string TCmdLineProcessor::CapturedErrors() const {
  return FErrorCapture ? static_cast<const TErrorCaptureAppender&>(*FErrorCapture).Text() : std::string();
}

std::string TCmdLineProcessor::KeyOf(const std::string& Arg) {
  size_t Eq = Arg.find('=');
  return Eq == std::string::npos ? "" : TextUtil::Trim(Arg.substr(0, Eq));
}

std::string TCmdLineProcessor::ParamValue(const std::string& Key) const {
  for (const std::string& Arg : FArgs) {
    size_t Eq = Arg.find('=');
    if (Eq == std::string::npos) continue;
    if (TextUtil::SameText(TextUtil::Trim(Arg.substr(0, Eq)), Key)) return TextUtil::Trim(Arg.substr(Eq + 1));
  }
  return "";
}

const TMyIniFile& TCmdLineProcessor::SessionDocument(const std::string& FileName) const {
  auto It = FSessionDocuments.find(FileName);
  if (It == FSessionDocuments.end()) It = FSessionDocuments.emplace(FileName, TMyIniFile::Load(FileName)).first;
  return It->second;
}

const std::vector<std::string>& TCmdLineProcessor::ListFileLines(const std::string& FileName) const {
  auto It = FListFileLines.find(FileName);
  if (It != FListFileLines.end()) return It->second;
  std::vector<std::string> Lines;
  TBlockTextReader Reader(FileName);
  Reader.SetEncoding(DetectFileEncoding(FileName));
  while (Reader.HasMore()) Lines.push_back(Reader.ReadLine());
  return FListFileLines.emplace(FileName, std::move(Lines)).first->second;
}

bool TCmdLineProcessor::Execute() {
  FExecuted = true;
  FResult = false;
  FSessionDocuments.clear();
  FListFileLines.clear();
  if (FArgs.empty()) return false;
  FParams.Clear();
  for (const std::string& Arg : FArgs) FParams.Add(Arg);
  FLogFile = ParamValue("logfile");
  FLogFileRefusal.clear();
  FStoppedBySignal = false;
  if (!FLogFile.empty()) {
    // Refused before the appender exists: not one line may go into the user's input.
    try {
      std::string Conflict = LogFileConflict(FLogFile);
      if (!Conflict.empty())
        FLogFileRefusal = "The log file \"" + FLogFile + "\" can not be used: it is " + Conflict + ".";
    } catch (const std::exception& E) {
      FLogFileRefusal = "The log file \"" + FLogFile + "\" can not be checked against the run's input files: " +
                        E.what();
    }
    if (!FLogFileRefusal.empty()) return false;
  }
  if (FLogAppender) FLogger->RemoveAppender(FLogAppender.get());
  FLogFileError.clear();
  FLogAppender = std::make_unique<TCmdLineLogAppender>(FLogFile, FLogFileFailed, FLogFileError);
  FLogAppender->Level = static_cast<uint8_t>(TLogLevel::Info);
  FLogger->AddAppender(FLogAppender.get());
  if (FErrorCapture) {
    FLogger->RemoveAppender(FErrorCapture.get());
    TLog::Global().RemoveAppender(FErrorCapture.get());
    FErrorCapture.reset();
  }
  if (FLogFile.empty()) {
    // Without a log file a failed run would otherwise end in silence.
    FErrorCapture = std::make_unique<TErrorCaptureAppender>(MAX_CAPTURED_ERRORS);
    FLogger->AddAppender(FErrorCapture.get());
    TLog::Global().AddAppender(FErrorCapture.get());
  }
  TStopSignalGuard StopSignals(FLogFile);
  try {
    FResult = Process();
  } catch (const std::exception& E) {
    // What a stop ended where it was (a download, which has said so; a check of the file or a wait
    // it broke, before anything was written) makes a stopped run, not a failed one.
    FResult = CmdLineStopRequested();
    const bool Quiet = FResult && dynamic_cast<const EAbort*>(&E);
    try {
      if (FResult && !Quiet)
        FLogger->Info(E.what());
      else if (!FResult)
        FLogger->Error(E.what());
    } catch (const std::exception&) {
      // The log file cannot be written: the run ends here; LogFileFailed tells the caller.
    }
  }
  if (CmdLineStopRequested()) {
    FStoppedBySignal = true;
    NoteOutcome(TRunExitCode::Partly);
    try {
      FLogger->Info("Run stopped by " + SignalName(CmdLineStopSignal()) + ".");
    } catch (const std::exception&) {
      // As above: LogFileFailed tells the caller.
    }
  }
  return FResult;
}

bool TCmdLineProcessor::Process() { return false; }

void TCmdLineProcessor::NoteOutcome(TRunExitCode Code) {
  if (static_cast<int>(Code) == 1 || (Code == TRunExitCode::Partly && FOutcome == TRunExitCode::Success))
    FOutcome = Code;
}

TRunExitCode TCmdLineProcessor::ExitCode() const {
  if (!FExecuted || !FResult) return TRunExitCode::Failed;
  return FOutcome;
}
