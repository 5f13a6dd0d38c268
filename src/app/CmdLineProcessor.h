#pragma once
// The headless run's front end: it holds the process arguments (key=value pairs), opens the run's
// log file (the "logfile" argument) on the "cmdline" logger and calls Process inside a guard.
//
// Grammar: each argument is split at its first "="; keys compare without regard to case; the first
// occurrence of a key counts; values are trimmed of blanks and control characters; an argument
// without "=" has no key and is ignored (it still made the run headless).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text/Object.h"
#include "text/StringList.h"
#include "textfile/MyIniFile.h"

class TFileLogAppender;
class TLogAppender;
class TLogger;
class TConvertSessionObjectFactory;

//! Process exit codes of a headless run.
enum class TRunExitCode : int {
  Success = 0,  //!< the action succeeded
  Failed = 1,   //!< the run could not start (logon, session or workspace file, log file) or an item failed
  Partly = 2,   //!< the run finished with rejected rows or was stopped
};

class TCmdLineProcessor : public TObject {
public:
  explicit TCmdLineProcessor(std::vector<std::string> Args);
  ~TCmdLineProcessor() override;
  TCmdLineProcessor(const TCmdLineProcessor&) = delete;
  TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

  //! Parses, attaches the log file and runs Process; true when Process ran and returned true. An
  //! exception escaping Process is logged at error level on "cmdline" and gives false. A log file
  //! that names one of the run's input files is refused before anything is written (LogFileRefusal
  //! tells why; the run is not done). While it runs, SIGINT, SIGTERM and SIGHUP ask the run to stop
  //! as the Stop button does (the exit code is then Partly); a second such signal ends the process at
  //! once. A signal that ends the process (that second one, SIGUSR1, a fault) is noted in the log
  //! file as "Run ended by <signal>." first.
  bool Execute();

  void SetSessionObjectFactory(TConvertSessionObjectFactory* Factory) { FSessionObjectFactory = Factory; }
  TConvertSessionObjectFactory* SessionObjectFactory() const { return FSessionObjectFactory; }

  //! Every argument as one entry, in order.
  const TStringList& Params() const { return FParams; }
  const std::vector<std::string>& Args() const { return FArgs; }
  //! The trimmed value of "logfile" (empty when absent).
  const std::string& LogFile() const { return FLogFile; }
  TLogger& Logger() const { return *FLogger; }

  //! The trimmed value of the first argument whose key is Key; empty when there is none.
  std::string ParamValue(const std::string& Key) const;
  //! Key part of an argument ("" when it has no "=").
  static std::string KeyOf(const std::string& Arg);

  //! The exit code of the run: Failed when Execute gave false, otherwise the worst outcome noted.
  TRunExitCode ExitCode() const;
  //! True when a line could not be written to the log file.
  bool LogFileFailed() const { return FLogFileFailed; }
  //! The first failure of the log file, naming the file and the system's reason.
  const std::string& LogFileError() const { return FLogFileError; }
  //! Why the log file was refused (it is one of the run's input files); empty when it was not.
  const std::string& LogFileRefusal() const { return FLogFileRefusal; }
  //! Without a log file: the run's error lines (of the "cmdline" and "Global" loggers, the first
  //! MAX_CAPTURED_ERRORS of them), so that a failed run can tell the user why; empty with a log file.
  std::string CapturedErrors() const;
  static constexpr int MAX_CAPTURED_ERRORS = 20;
  //! True when the run was asked to stop by SIGINT, SIGTERM or SIGHUP.
  bool StoppedBySignal() const { return FStoppedBySignal; }

  //! True when the files A and B are the same file: the same device and inode when both exist,
  //! otherwise the same normalised absolute name.
  static bool SameFile(const std::string& A, const std::string& B);

  //! The run's document of the session file FileName (as named): read and parsed at its first use in
  //! the run and shared from then on by all that read it (the log file's check, the logon, the
  //! session's load), so that they see one content however the file changes meanwhile. Valid until
  //! the next Execute or the end of the processor.
  const TMyIniFile& SessionDocument(const std::string& FileName) const;
  //! The lines of the list file FileName (a workspace: the session files it names), read at their
  //! first use in the run and shared in the same way.
  const std::vector<std::string>& ListFileLines(const std::string& FileName) const;

protected:
  //! The run's action; the base does nothing and returns false.
  virtual bool Process();
  //! The input file of the run that the log file LogFile would write into, described for the user
  //! (e.g. "the source data file of session ..."); empty when the log file is safe to write.
  virtual std::string LogFileConflict(const std::string& LogFile) const;
  //! Keeps the worst outcome of the run's steps (Failed over Partly over Success).
  void NoteOutcome(TRunExitCode Code);

private:
  std::vector<std::string> FArgs;
  TStringList FParams;
  std::string FLogFile;
  std::unique_ptr<TFileLogAppender> FLogAppender;
  std::unique_ptr<TLogAppender> FErrorCapture;
  TLogger* FLogger = nullptr;
  TConvertSessionObjectFactory* FSessionObjectFactory = nullptr;
  TRunExitCode FOutcome = TRunExitCode::Success;
  bool FExecuted = false;
  bool FResult = false;
  bool FLogFileFailed = false;
  std::string FLogFileError;
  bool FStoppedBySignal = false;
  std::string FLogFileRefusal;
  //! The session documents of the run, by file name as given.
  mutable std::map<std::string, TMyIniFile> FSessionDocuments;
  //! The list files' lines of the run, by file name as given.
  mutable std::map<std::string, std::vector<std::string>> FListFileLines;
};
