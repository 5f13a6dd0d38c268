#include "app/CmdLineProcessor.h"

#include "log/FileLogAppender.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

// The run's log file; remembers that a line could not be written before passing the error on.
class TCmdLineLogAppender : public TFileLogAppender {
public:
  TCmdLineLogAppender(std::string FileName, bool& Failed) : TFileLogAppender(std::move(FileName)), FFailed(Failed) {}
  void Append(const std::string& Text) override {
    try {
      TFileLogAppender::Append(Text);
    } catch (const EInOutError&) {
      FFailed = true;
      throw;
    }
  }

private:
  bool& FFailed;
};

}  // namespace

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> Args)
    : FArgs(std::move(Args)), FLogger(&TLog::GetLogger("cmdline")) {}

TCmdLineProcessor::~TCmdLineProcessor() {
  if (FLogAppender) FLogger->RemoveAppender(FLogAppender.get());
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
  if (FLogAppender) FLogger->RemoveAppender(FLogAppender.get());
  FLogAppender = std::make_unique<TCmdLineLogAppender>(FLogFile, FLogFileFailed);
  FLogAppender->Level = static_cast<uint8_t>(TLogLevel::Info);
  FLogger->AddAppender(FLogAppender.get());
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
