#include "app/App.h"

#include "app/AppServices.h"
#include "engine/run/ConvertSessionExecutor.h"
#include "log/DebugHelper.h"
#include "log/FileLogAppender.h"
#include "log/Log.h"
#include "log/MemoryLogAppender.h"
#include "platform/AppFolders.h"
#include "platform/ErrorReport.h"
#include "platform/GuiMode.h"
#include "platform/LocaleInfo.h"
#include "text/Exception.h"

namespace {

TApp* GApp = nullptr;

struct TProcessArgs {
  std::string ExecutablePath;
  std::vector<std::string> Args;
};

TProcessArgs& Process() {
  static TProcessArgs P;
  return P;
}

}  // namespace

void TApp::SetProcessArgs(int Argc, const char* const* Argv) {
  TProcessArgs& P = Process();
  P.ExecutablePath = Argc > 0 && Argv[0] ? Argv[0] : "tavrolin";
  P.Args.clear();
  for (int I = 1; I < Argc; ++I) P.Args.emplace_back(Argv[I] ? Argv[I] : "");
}

const std::vector<std::string>& TApp::ProcessArgs() { return Process().Args; }

std::string TApp::AppNameOf(const std::string& ExecutablePath) {
  size_t Slash = ExecutablePath.find_last_of('/');
  std::string Name = Slash == std::string::npos ? ExecutablePath : ExecutablePath.substr(Slash + 1);
  size_t Ext = Name.find(".exe");
  if (Ext != std::string::npos) Name.erase(Ext, 4);
  return Name;
}

TApp::TApp() {
  if (GApp) throw EAbort();
  FAppName = AppNameOf(Process().ExecutablePath.empty() ? "tavrolin" : Process().ExecutablePath);
}

TApp::~TApp() {
  if (GApp == this) {
    GApp = nullptr;
    SetGuiMode(false);
  }
}

void TApp::SetServices(std::unique_ptr<TAppServices> Services) { FServices = std::move(Services); }

void TApp::RegisterInstance(TApp* App) { GApp = App; }

void TApp::FreeInstance() {
  TApp* App = GApp;
  if (!App) return;
  App->Finalize();
  GApp = nullptr;
  SetGuiMode(false);
  delete App;
}

bool TApp::Exists() { return GApp != nullptr; }

TApp& TApp::Instance() {
  if (!GApp) throw Exception("TApp not create.");
  return *GApp;
}

bool TApp::IsCommandLine() const { return !ProcessArgs().empty(); }

void TApp::InitGlobals() {}

bool TApp::RunCommandLine() { return false; }

int TApp::Run() {
  TLog::Global().Debug("Start " + FAppName);
  InitGlobals();
  if (IsCommandLine()) {
    FCommandLineExitCode = 1;
    // Only the interface reads the debug log (its log viewer and error report): a headless run
    // leaves it aside, so that nothing is built for it, such as each source file's description.
    TLog::Global().RemoveAppender(&TDebugHelper::DebugLog());
    struct TReattach {
      ~TReattach() { TLog::Global().AddAppender(&TDebugHelper::DebugLog()); }
    } Reattach;
    try {
      RunCommandLine();
    } catch (const std::exception& E) {
      TLog::Global().Debug(E.what());
    }
    return FCommandLineExitCode;
  }
  FGuiMode = true;
  SetGuiMode(true);
  FErrorFileAppender = std::make_unique<TFileLogAppender>(ExceptionLogPath(FAppName));
  FErrorFileAppender->Level = static_cast<uint8_t>(TLogLevel::Error);
  FErrorCaptureAppender = std::make_unique<TMemoryLogAppender>(ERROR_CAPTURE_CAPACITY);
  FErrorCaptureAppender->Level = static_cast<uint8_t>(TLogLevel::Error);
  TLog::Global().AddAppender(FErrorFileAppender.get());
  TLog::Global().AddAppender(FErrorCaptureAppender.get());
  SetErrorCapture(FErrorCaptureAppender.get());
  // After a run, the error report is shown when the capture caught error lines during it.
  SetRunErrorReportHandler([this](const std::string& Text) {
    if (!FErrorCaptureAppender || FErrorCaptureAppender->Lines().empty()) return;
    ShowErrorReport(Text);
    FErrorCaptureAppender->Clear();
  });
  try {
    RunGui();
  } catch (const std::exception& E) {
    HandleException(E.what());
  }
  SetRunErrorReportHandler(nullptr);
  SetErrorCapture(nullptr);
  TLog::Global().RemoveAppender(FErrorFileAppender.get());
  TLog::Global().RemoveAppender(FErrorCaptureAppender.get());
  FErrorFileAppender.reset();
  FErrorCaptureAppender.reset();
  return 0;
}

void TApp::GetSystemInfo(std::string& Info) const {
  Info = TLocaleInfo::OSDescription() + "\r\n" + "System Language: " + TLocaleInfo::LanguageName() + "\r\n" +
         "System Decimal Separator: " + TLocaleInfo::DecimalSeparator();
}

void TApp::HandleException(const std::string& Message) {
  try {
    TLog::Global().Error(Message);
  } catch (const std::exception&) {
    // the error file itself cannot be written; the report below still shows the message
  }
  if (FGuiMode) ShowErrorReport(Message);
  if (FErrorCaptureAppender) FErrorCaptureAppender->Clear();
}

bool AppIsGuiMode() { return GApp && GApp->GuiMode(); }
