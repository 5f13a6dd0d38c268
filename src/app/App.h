#pragma once
// The application object: exactly one per process. It tells a headless run (at least one argument)
// from an interactive one, runs in that mode, and in interactive mode attaches the error file
// "exception.log" and the error capture to the "Global" logger. The levels below add the session
// object factory (TConvertApp), the database factories (TDBConvertApp) and the product (TXmlToDB,
// TTavrolin).
#include <memory>
#include <string>
#include <vector>

#include "text/Object.h"

class TAppServices;
class TFileLogAppender;
class TMemoryLogAppender;

class TApp : public TObject {
public:
  static constexpr size_t ERROR_CAPTURE_CAPACITY = 1024;

  //! Records the process arguments (without the program) and the executable's path; called by the
  //! program entry before Instance.
  static void SetProcessArgs(int Argc, const char* const* Argv);
  static const std::vector<std::string>& ProcessArgs();
  //! The executable's file name with the first ".exe" removed (case-sensitive, so ".EXE" stays).
  static std::string AppNameOf(const std::string& ExecutablePath);

  ~TApp() override;
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  // Virtual operations in their fixed order.
  //! True when the process has at least one argument.
  virtual bool IsCommandLine() const;
  virtual void InitGlobals();
  //! The registered instance; raises "TApp not create." when there is none.
  static TApp& Instance();
  //! Runs in the mode the arguments select and answers the process exit code: in command-line
  //! mode the run's code (0, 1 or 2), in interactive mode 0.
  virtual int Run();
  //! Runs the command-line processor; the base does nothing and answers false.
  virtual bool RunCommandLine();
  //! Starts the graphical application and returns when its main window closes.
  virtual void RunGui() = 0;
  //! OS, language and decimal separator, separated by "\r\n".
  virtual void GetSystemInfo(std::string& Info) const;

  //! True once interactive mode has started.
  bool GuiMode() const { return FGuiMode; }
  const std::string& AppName() const { return FAppName; }
  //! The application-wide exception handler: logs Message at error level on "Global", shows the
  //! error report in interactive mode, and clears the error capture.
  void HandleException(const std::string& Message);
  //! True when an instance is registered.
  static bool Exists();
  //! Frees what the levels own, in their fixed order, before the object is deleted.
  virtual void Finalize() {}
  //! Takes the start-up services over: they end with the object, after everything it frees.
  void SetServices(std::unique_ptr<TAppServices> Services);

protected:
  //! Aborts silently (EAbort) when an instance exists already; computes AppName.
  TApp();
  static void RegisterInstance(TApp* App);
  //! Deletes the registered instance.
  static void FreeInstance();
  //! Exit code of a command-line run, set by RunCommandLine.
  int FCommandLineExitCode = 1;

private:
  bool FGuiMode = false;
  std::string FAppName;
  std::unique_ptr<TFileLogAppender> FErrorFileAppender;
  std::unique_ptr<TMemoryLogAppender> FErrorCaptureAppender;
  std::unique_ptr<TAppServices> FServices;
};

//! True when an application instance exists and its interactive mode has started.
bool AppIsGuiMode();
