#include "sessions/SessionManager.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/session/TaskSession.h"
#include "platform/AppFolders.h"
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
  std::ofstream Out(Name, std::ios::binary);
  if (!Out) {
    int Err = errno;
    R.Message = "Can not create Session file \"" + Name + "\": " + std::strerror(Err) + ", please select another file.";
    return R;
  }
  Out << "\n";
  R.Ok = true;
  return R;
}

bool TSessionSaver::AskUser() {
  return FUI.ConfirmYesNo("Save changed session now?\r\n" + SessionPromptText(FSession));
}

bool TSessionSaver::ConfirmSave() { return !FSession.IsEmpty() && IsChanged(FSession) && AskUser(); }

void TSessionSaver::ShowSaveDialog() {
  TSessionSaveDialogData Data;
  Data.FileName = FSession.FileName();
  Data.Filter = FSession.Filter;
  Data.DefaultExt = FSession.DefaultExt;
  Data.Description = SessionSaveCaption(FSession);
  bool Saved = FUI.ExecuteSaveDialog(Data);
  if (Saved) FSession.SaveToFile(Data.FileName);
  FBatchRequested = Data.BatchRequested;
}

bool TSessionManager::ConfirmSave(TTaskSession& Session) {
  if (!FUI) return false;
  TSessionSaver Saver(Session, *FUI);
  return Saver.ConfirmSave();
}

bool TSessionManager::SaveAs(TTaskSession& Session) {
  if (!FUI) return false;
  TSessionSaver Saver(Session, *FUI);
  Saver.ShowSaveDialog();
  std::error_code Ec;
  bool Exists = !Session.FileName().empty() && fs::exists(Session.FileName(), Ec);
  if (Exists && Saver.BatchRequested() && FBatchFileCreator) FBatchFileCreator->CreateBatchFileFor(Session.FileName());
  return Exists;
}
