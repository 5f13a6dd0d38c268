#pragma once
// Batch scripts: a saved session turned into a shell script that runs it unattended, with the
// current logon stored (password encrypted) in the session file's logon section so the script
// needs no logon arguments. The "Create Batch File" dialog belongs to the GUI; what its buttons do
// is TLogonBatchFileCreateLogic, and the dialog is reached through TBatchFileDialog.
//
// The script is "#!/bin/sh" and one command line:
//   "<program>"  session="<session file>" logfile="<log file>"
// owner-only and executable (0700), replacing an existing file.
#include <functional>
#include <memory>
#include <string>

#include "text/Object.h"

class TDBLogonOption;

//! Default extension and browse filter of batch scripts.
inline constexpr const char* BATCH_FILE_EXT = "sh";
inline constexpr const char* BATCH_FILE_FILTER = "Batch files (*.sh)|*.sh";
//! Added to the batch file's message when the logon's password was not saved ("Save Password" off).
inline constexpr const char* PASSWORD_NOT_SAVED_NOTE =
    "The password is not saved in the session (\"Save Password\" is off): set the environment variable "
    "TAVROLIN_ORACLE_PASSWORD for each run.";

//! Full path of the program the script starts: the one set by SetBatchProgramPath, else the running
//! executable.
std::string BatchProgramPath();
void SetBatchProgramPath(const std::string& Path);

//! Log and script names proposed for a session file: its extension replaced by ".log" and ".sh"
//! (/data/orders.xif gives /data/orders.log and /data/orders.sh).
struct TProposedBatchNames {
  std::string LogFile;
  std::string BatchFile;
};
TProposedBatchNames ProposeBatchNames(const std::string& SessionFile);

//! The option string with the first password value shown as six asterisks.
std::string MaskPassword(const std::string& OptionString);

//! Text inside double quotes of a POSIX shell line: "\", "\"", "$" and "`" escaped, so the shell
//! passes the name through unchanged.
std::string ShellDoubleQuoted(const std::string& Text);

class TBatchOptions : public TObject {
public:
  std::string SessionKey = "session";
  std::string SessionFile;
  std::string LogFile;
  std::string BatchFile;
  std::string ErrorMessage;

  //! False with ErrorMessage set when a file name is missing.
  virtual bool Validate();
  //! Writes the script (see the unit comment). Raises EInOutError when it cannot be written.
  virtual void CreateBatchFile();
  //! The script's exact text.
  std::string BatchFileText() const;
};

class TLogonBatchOptions : public TBatchOptions {
public:
  //! Borrowed; either may be null.
  TDBLogonOption* SourceLogon = nullptr;
  TDBLogonOption* TargetLogon = nullptr;

  //! The logons' own checks first, then the file names.
  bool Validate() override;
  //! The logons into the session file ("SourceDB", "TargetDB"), then the script.
  void CreateBatchFile() override;
};

//! The "Create Batch File" dialog as the core sees it; the GUI implements it.
class TBatchFileDialog {
public:
  virtual ~TBatchFileDialog() = default;
  virtual void SetLogons(TDBLogonOption* SourceLogon, TDBLogonOption* TargetLogon) = 0;
  virtual void SetSessionKey(const std::string& Key) = 0;
  virtual void SetFileNames(const std::string& SessionFile, const std::string& LogFile, const std::string& BatchFile) = 0;
  //! Shows the dialog modally; true when a batch file was created.
  virtual bool Execute() = 0;
};

class TBatchFileCreator : public TObject {
public:
  virtual std::unique_ptr<TBatchFileDialog> CreateDialog() = 0;
  //! The dialog with empty file fields; false when there is no dialog (headless).
  bool CreateBatchFile();
  //! The dialog with the names proposed for SessionFile.
  bool CreateBatchFileFor(const std::string& SessionFile);
};

class TLogonBatchFileCreator : public TBatchFileCreator {
public:
  std::string KeyText;  //!< the session key when not empty
  TDBLogonOption* SourceLogon = nullptr;
  TDBLogonOption* TargetLogon = nullptr;
  //! Makes the GUI's dialog; empty in headless runs.
  std::function<std::unique_ptr<TBatchFileDialog>()> DialogMaker;

  std::unique_ptr<TBatchFileDialog> CreateDialog() override;
};

//! What the dialog's buttons need from outside the dialog.
class TBatchDialogActions {
public:
  virtual ~TBatchDialogActions() = default;
  virtual void ShowMessage(const std::string& Text) = 0;
  //! Opens the written script in the user's editor.
  virtual void OpenFile(const std::string& FileName) = 0;
  //! Hands the script to the scheduled-task dialogs (new-task wizard, then the task list).
  virtual void ScheduleTask(const std::string& BatchFile) = 0;
};

//! The logic of the "Create Batch File" dialog.
class TLogonBatchFileCreateLogic : public TObject {
public:
  TLogonBatchOptions Options;

  //! Type name + " (Source DB)" / " (Target DB)", or empty without that logon.
  std::string SourceDBTypeText() const;
  std::string DestDBTypeText() const;
  //! The logon's option string with the password masked, or empty without that logon.
  std::string SourceDBOptionText() const;
  std::string DestDBOptionText() const;

  //! "OK": validate (showing the message and answering false), write, show "File <name> Created.",
  //! open the script. True when the dialog closes with its "created" flag set.
  bool OkClick(const std::string& SessionFile, const std::string& LogFile, const std::string& BatchFile,
               TBatchDialogActions& Actions);
  //! "Create && Schedule Task": validate, write, hand the script to the scheduler.
  bool ScheduleTaskClick(const std::string& SessionFile, const std::string& LogFile, const std::string& BatchFile,
                         TBatchDialogActions& Actions);

private:
  bool ValidateAndWrite(const std::string& SessionFile, const std::string& LogFile, const std::string& BatchFile,
                        TBatchDialogActions& Actions);
};
