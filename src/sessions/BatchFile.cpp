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
#include "text/Exception.h"
#include "text/TextUtil.h"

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

// Writes Text to FileName through a temporary file beside it, so an existing script is replaced
// whole or not at all.
void WriteFileAtomically(const std::string& FileName, const std::string& Text, mode_t Mode) {
  std::string Temp = FileName + ".tmp" + std::to_string(::getpid());
  int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, Mode);
  if (Fd < 0) throw EInOutError("Can not write file \"" + FileName + "\": " + std::strerror(errno));
  size_t Off = 0;
  bool Ok = true;
  while (Off < Text.size()) {
    ssize_t W = ::write(Fd, Text.data() + Off, Text.size() - Off);
    if (W < 0) {
      if (errno == EINTR) continue;
      Ok = false;
      break;
    }
    Off += static_cast<size_t>(W);
  }
  int Err = errno;
  if (::fchmod(Fd, Mode) != 0 || ::close(Fd) != 0) Ok = false;
  if (Ok && ::rename(Temp.c_str(), FileName.c_str()) != 0) {
    Err = errno;
    Ok = false;
  }
  if (!Ok) {
    ::unlink(Temp.c_str());
    throw EInOutError("Can not write file \"" + FileName + "\": " + std::strerror(Err));
  }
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
  for (const std::string* S : {&SessionFile, &LogFile})
    if (S->find_first_of("\r\n") != std::string::npos)
      throw EConvertError("A file name with a line break can not be written into a batch file: \"" + *S + "\"");
  return "#!/bin/sh\n\"" + ShellDoubleQuoted(BatchProgramPath()) + "\"  " + SessionKey + "=\"" +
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
  if (SourceLogon) SourceLogon->SaveToIni(SessionFile, "SourceDB");
  if (TargetLogon) TargetLogon->SaveToIni(SessionFile, "TargetDB");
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
  Actions.ShowMessage("File " + Options.BatchFile + " Created.");
  Actions.OpenFile(Options.BatchFile);
  return true;
}

bool TLogonBatchFileCreateLogic::ScheduleTaskClick(const std::string& SessionFile, const std::string& LogFile,
                                                   const std::string& BatchFile, TBatchDialogActions& Actions) {
  if (!ValidateAndWrite(SessionFile, LogFile, BatchFile, Actions)) return false;
  Actions.ScheduleTask(Options.BatchFile);
  return true;
}
