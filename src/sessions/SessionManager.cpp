#include "sessions/SessionManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/session/TaskSession.h"
#include "logon/DBLogonOption.h"
#include "platform/AppFolders.h"
#include "platform/FileDescriptor.h"
#include "sessions/BatchFile.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

bool IsChanged(const TTaskSession& Session) {
  if (Session.FileName().empty()) return true;
  std::unique_ptr<TTaskSession> Fresh = Session.NewSession();
  Fresh->LoadFromFile(Session.FileName());
  return !Fresh->SameAs(Session);
}

std::string SessionPromptText(const TTaskSession& Session) {
  return Session.FileName().empty() ? Session.GetDescription() : Session.FileName();
}

std::string SessionSaveCaption(const TTaskSession& Session) {
  return "Save Session (" + TextUtil::ReplaceAll(SessionPromptText(Session), "\r\n", "  ") + ")";
}

TSessionFileCheck CheckSessionFileName(const std::string& FileName, const std::string& DefaultExt) {
  TSessionFileCheck R;
  std::string Name = TextUtil::Trim(FileName);
  if (Name.empty()) {
    R.Message = "Please choose/enter Sessoin file.";
    return R;
  }
  if (Name.find('/') == std::string::npos) {
    Name = DocumentsAppFolder() + TextUtil::ReplaceAll(Name, " ", "_");
  }
  if (fs::path(Name).extension().empty()) Name += "." + DefaultExt;
  R.FileName = Name;
  std::error_code Ec;
  if (fs::exists(Name, Ec)) {
    R.Ok = true;
    return R;
  }
  // The test leaves nothing behind: a file made here would pass for an earlier session when the
  // session is saved over it (and be kept as its ".bak"), or stay empty when the user cancels.
  const TFileDescriptor Probe(::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!Probe) {
    int Err = errno;
    R.Message = "Can not create Session file \"" + Name + "\": " + std::strerror(Err) + ", please select another file.";
    return R;
  }
  ::unlink(Name.c_str());
  R.Ok = true;
  return R;
}

std::string ProposeSessionFileName(const TTaskSession& Session) {
  std::string Source = TextUtil::Trim(Session.SourceName());
  // A URL's query and a folder's closing "/" are no part of the name.
  if (const size_t Query = Source.find_first_of("?#"); Query != std::string::npos && Source.find("://") != std::string::npos)
    Source.erase(Query);
  while (!Source.empty() && Source.back() == '/') Source.pop_back();
  std::string Stem = fs::path(Source).stem().string();
  for (char& C : Stem)
    if (!(std::isalnum(static_cast<unsigned char>(C)) || C == '.' || C == '-' || C == '_' || static_cast<unsigned char>(C) >= 0x80))
      C = '_';
  if (Stem.empty()) return {};
  const std::string Folder = DocumentsAppFolder();
  std::string Name = Folder + Stem + "." + Session.DefaultExt;
  std::error_code Ec;
  for (int N = 2; fs::exists(Name, Ec); ++N) Name = Folder + Stem + "_" + std::to_string(N) + "." + Session.DefaultExt;
  return Name;
}

TDBLogonOption* LogonToSave(TDBLogonOption* Logon) { return Logon && Logon->Validate() ? Logon : nullptr; }

std::string SessionLogonNote(const TDBLogonOption* Logon) {
  if (!Logon)
    return "No logon is saved with the session (not logged on): a headless run needs oracle_username, "
           "oracle_password and oracle_database on its command line.";
  if (Logon->SavePassword)
    return "The logon " + Logon->Title() + " is saved with the session, its password encrypted (\"Save Password\" "
           "is ticked): a headless run logs on with it.";
  return "The logon " + Logon->Title() + " is saved with the session without its password (\"Save Password\" is "
         "off): a headless run takes the password from the environment variable " + PASSWORD_ENV_VAR + ".";
}

TSaveChoice TSessionSaver::AskUser() { return FUI.AskSave("Save changed session now?\r\n" + SessionPromptText(FSession)); }

TSaveChoice TSessionSaver::ConfirmSave() {
  // A new session whose source is chosen holds work too, though its destination is not described yet.
  const bool Work = !FSession.IsEmpty() || !TextUtil::Trim(FSession.SourceName()).empty();
  return Work && IsChanged(FSession) ? AskUser() : TSaveChoice::Discard;
}

void TSessionSaver::ShowSaveDialog() {
  TSessionSaveDialogData Data;
  Data.FileName = FSession.FileName().empty() ? ProposeSessionFileName(FSession) : FSession.FileName();
  Data.Filter = FSession.Filter;
  Data.DefaultExt = FSession.DefaultExt;
  Data.Description = SessionSaveCaption(FSession);
  Data.LogonNote = SessionLogonNote(FLogon);
  bool Saved = FUI.ExecuteSaveDialog(Data);
  if (Saved) {
    FSession.SaveToFile(Data.FileName);
    // Without a logon section the saved session could not run headless; the logon's own rules
    // decide whether its password goes with it.
    if (FLogon) FLogon->SaveToIni(Data.FileName, TARGET_LOGON_SECTION);
  }
  FBatchRequested = Data.BatchRequested;
}

TSaveChoice TSessionManager::ConfirmSave(TTaskSession& Session) {
  if (!FUI) return TSaveChoice::Discard;
  TSessionSaver Saver(Session, *FUI);
  return Saver.ConfirmSave();
}

bool TSessionManager::SaveAs(TTaskSession& Session) {
  if (!FUI) return false;
  TSessionSaver Saver(Session, *FUI, FTargetLogon);
  Saver.ShowSaveDialog();
  std::error_code Ec;
  bool Exists = !Session.FileName().empty() && fs::exists(Session.FileName(), Ec);
  if (Exists && Saver.BatchRequested() && FBatchFileCreator) FBatchFileCreator->CreateBatchFileFor(Session.FileName());
  return Exists;
}
