#include "app/CmdLineProcessor.h"

#include <csignal>
#include <filesystem>

#include <sys/stat.h>

#include "engine/session/ConvertSessionCmdHandler.h"
#include "log/FileLogAppender.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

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

// Does nothing but note the request: the record loop polls it and takes the Stop path.
extern "C" void CmdLineStopSignalHandler(int Signal) { RequestCmdLineStop(Signal); }

// Installs the stop handler for SIGINT and SIGTERM for the lifetime of the object. The handler is
// reset to the default action by the first signal, so a second one ends the process at once.
class TStopSignalGuard {
public:
  TStopSignalGuard() {
    ClearCmdLineStop();
    struct sigaction Action {};
    Action.sa_handler = CmdLineStopSignalHandler;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &Action, &FOldInt);
    sigaction(SIGTERM, &Action, &FOldTerm);
  }
  ~TStopSignalGuard() {
    sigaction(SIGINT, &FOldInt, nullptr);
    sigaction(SIGTERM, &FOldTerm, nullptr);
  }
  TStopSignalGuard(const TStopSignalGuard&) = delete;
  TStopSignalGuard& operator=(const TStopSignalGuard&) = delete;

private:
  struct sigaction FOldInt {};
  struct sigaction FOldTerm {};
};

std::string SignalName(int Signal) {
  if (Signal == SIGINT) return "SIGINT";
  if (Signal == SIGTERM) return "SIGTERM";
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

bool TCmdLineProcessor::Execute() {
  FExecuted = true;
  FResult = false;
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
  TStopSignalGuard StopSignals;
  try {
    FResult = Process();
  } catch (const std::exception& E) {
    FResult = false;
    try {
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
