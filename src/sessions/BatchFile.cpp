#include "sessions/BatchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "logon/DBLogonOption.h"
#include "platform/AtomicFile.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

namespace fs = std::filesystem;

namespace {

constexpr mode_t SCRIPT_MODE = 0700;

std::mutex GProgramLock;
std::string GProgramPath;

std::string RunningExecutable() {
  char Buf[PATH_MAX];
  ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof(Buf) - 1);
  if (N <= 0) return "tavrolin";
  return std::string(Buf, static_cast<size_t>(N));
}

std::string LogonOptionText(const TDBLogonOption* Logon) { return Logon ? MaskPassword(Logon->CmdLineText()) : ""; }

}  // namespace

std::string BatchProgramPath() {
  std::lock_guard<std::mutex> L(GProgramLock);
  return GProgramPath.empty() ? RunningExecutable() : GProgramPath;
}

void SetBatchProgramPath(const std::string& Path) {
  std::lock_guard<std::mutex> L(GProgramLock);
  GProgramPath = Path;
}

TProposedBatchNames ProposeBatchNames(const std::string& SessionFile) {
  // The extension is replaced where it stands at the end of the name, never inside a folder name.
  fs::path P(SessionFile);
  std::string Ext = P.extension().string();
  std::string Stem = Ext.empty() ? SessionFile : SessionFile.substr(0, SessionFile.size() - Ext.size());
  return {Stem + ".log", Stem + "." + BATCH_FILE_EXT};
}

std::string MaskPassword(const std::string& OptionString) {
  static const std::string MARKER = "password=\"";
  size_t At = OptionString.find(MARKER);
  if (At == std::string::npos) return OptionString;
  // The value ends at the quote that is followed by the next ` key="` pair or by the end of the
  // text, so a password holding a double quote is hidden whole.
  size_t ValueStart = At + MARKER.size();
  size_t Close = std::string::npos;
  for (size_t Q = OptionString.find('"', ValueStart); Q != std::string::npos; Q = OptionString.find('"', Q + 1)) {
    size_t P = Q + 1;
    if (P == OptionString.size()) {
      Close = Q;
      break;
    }
    if (OptionString[P] != ' ') continue;
    size_t K = P + 1;
    while (K < OptionString.size() && (std::isalnum(static_cast<unsigned char>(OptionString[K])) || OptionString[K] == '_')) ++K;
    if (K > P + 1 && OptionString.compare(K, 2, "=\"") == 0) {
      Close = Q;
      break;
    }
  }
  if (Close == std::string::npos) Close = OptionString.find('"', ValueStart);
  std::string After = Close == std::string::npos ? std::string() : OptionString.substr(Close + 1);
  return OptionString.substr(0, At) + MARKER + "******\"" + After;
}

std::string ShellDoubleQuoted(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size() + 2);
  for (char C : Text) {
    if (C == '\\' || C == '"' || C == '$' || C == '`') Out += '\\';
    Out += C;
  }
  return Out;
}

bool TBatchOptions::Validate() {
  ErrorMessage.clear();
  if (SessionFile.empty()) ErrorMessage = "Please enter sessoin file name.";
  else if (LogFile.empty()) ErrorMessage = "Please enter log file name.";
  else if (BatchFile.empty()) ErrorMessage = "Please enter batch file name.";
  return ErrorMessage.empty();
}

std::string TBatchOptions::BatchFileText() const {
  // The script is one command line: a control character (a line break above all) could end it and
  // start a command of its own.
  const std::string Program = BatchProgramPath();
  for (const std::string* S : {&SessionFile, &LogFile, &Program, &SessionKey})
    if (TextUtil::HasControlChar(*S))
      throw EConvertError("A name with a line break or another control character can not be written into a batch "
                          "file: \"" + TextUtil::EscapeControlChars(*S) + "\"");
  return "#!/bin/sh\n\"" + ShellDoubleQuoted(Program) + "\"  " + SessionKey + "=\"" +
         ShellDoubleQuoted(SessionFile) + "\" logfile=\"" + ShellDoubleQuoted(LogFile) + "\"\n";
}

void TBatchOptions::CreateBatchFile() { WriteFileAtomically(BatchFile, BatchFileText(), SCRIPT_MODE); }

bool TLogonBatchOptions::Validate() {
  ErrorMessage.clear();
  if (SourceLogon && !SourceLogon->Validate()) {
    ErrorMessage = SourceLogon->ErrorMessage;
    return false;
  }
  if (TargetLogon && !TargetLogon->Validate()) {
    ErrorMessage = TargetLogon->ErrorMessage;
    return false;
  }
  return TBatchOptions::Validate();
}

void TLogonBatchOptions::CreateBatchFile() {
  const std::string Text = BatchFileText();  // refuses unusable names before anything is written
  if (SourceLogon || TargetLogon) {
    TMyIniFile Ini = TMyIniFile::Load(SessionFile);
    if (SourceLogon) SourceLogon->Save(Ini, "SourceDB");
    if (TargetLogon) TargetLogon->Save(Ini, "TargetDB");
    Ini.UpdateFile();
  }
  WriteFileAtomically(BatchFile, Text, SCRIPT_MODE);
}

bool TBatchFileCreator::CreateBatchFile() {
  std::unique_ptr<TBatchFileDialog> Dlg = CreateDialog();
  if (!Dlg) return false;
  return Dlg->Execute();
}

bool TBatchFileCreator::CreateBatchFileFor(const std::string& SessionFile) {
  std::unique_ptr<TBatchFileDialog> Dlg = CreateDialog();
  if (!Dlg) return false;
  TProposedBatchNames N = ProposeBatchNames(SessionFile);
  Dlg->SetFileNames(SessionFile, N.LogFile, N.BatchFile);
  return Dlg->Execute();
}

std::unique_ptr<TBatchFileDialog> TLogonBatchFileCreator::CreateDialog() {
  if (!DialogMaker) return nullptr;
  std::unique_ptr<TBatchFileDialog> Dlg = DialogMaker();
  if (!Dlg) return nullptr;
  Dlg->SetLogons(SourceLogon, TargetLogon);
  if (!KeyText.empty()) Dlg->SetSessionKey(KeyText);
  return Dlg;
}

std::string TLogonBatchFileCreateLogic::SourceDBTypeText() const {
  return Options.SourceLogon && !Options.SourceLogon->TypeName().empty() ? Options.SourceLogon->TypeName() + " (Source DB)" : "";
}

std::string TLogonBatchFileCreateLogic::DestDBTypeText() const {
  return Options.TargetLogon && !Options.TargetLogon->TypeName().empty() ? Options.TargetLogon->TypeName() + " (Target DB)" : "";
}

std::string TLogonBatchFileCreateLogic::SourceDBOptionText() const { return LogonOptionText(Options.SourceLogon); }
std::string TLogonBatchFileCreateLogic::DestDBOptionText() const { return LogonOptionText(Options.TargetLogon); }

bool TLogonBatchFileCreateLogic::ValidateAndWrite(const std::string& SessionFile, const std::string& LogFile,
                                                  const std::string& BatchFile, TBatchDialogActions& Actions) {
  Options.SessionFile = TextUtil::Trim(SessionFile);
  Options.LogFile = TextUtil::Trim(LogFile);
  Options.BatchFile = TextUtil::Trim(BatchFile);
  if (!Options.Validate()) {
    Actions.ShowMessage(Options.ErrorMessage);
    return false;
  }
  Options.CreateBatchFile();
  return true;
}

bool TLogonBatchFileCreateLogic::OkClick(const std::string& SessionFile, const std::string& LogFile,
                                         const std::string& BatchFile, TBatchDialogActions& Actions) {
  if (!ValidateAndWrite(SessionFile, LogFile, BatchFile, Actions)) return false;
  std::string Message = "File " + Options.BatchFile + " Created.";
  for (const TDBLogonOption* Logon : {Options.SourceLogon, Options.TargetLogon})
    if (Logon && !Logon->Password.empty() && !Logon->SavePassword) {
      Message += "\r\n" + std::string(PASSWORD_NOT_SAVED_NOTE);
      break;
    }
  Actions.ShowMessage(Message);
  Actions.OpenFile(Options.BatchFile);
  return true;
}

bool TLogonBatchFileCreateLogic::ScheduleTaskClick(const std::string& SessionFile, const std::string& LogFile,
                                                   const std::string& BatchFile, TBatchDialogActions& Actions) {
  if (!ValidateAndWrite(SessionFile, LogFile, BatchFile, Actions)) return false;
  Actions.ScheduleTask(Options.BatchFile);
  return true;
}
