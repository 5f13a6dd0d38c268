#include "sessions/ConvertSessionSaveLoadAgent.h"

#include "engine/session/TaskSession.h"
#include "log/Log.h"
#include "sessions/SessionManager.h"
#include "text/Exception.h"

void TConvertSessionFormMapper::LoadSessionOptions() {
  for (TSessionController* C : FControllers) {
    try {
      C->LoadSessionOptions();
    } catch (const std::exception& E) {
      TLog::Global().Error("Class: " + C->ClassName() + ".LoadSessionOptions, " + E.what());
      throw Exception("Can not load session");
    }
  }
}

void TConvertSessionFormMapper::SaveSessionOptions() {
  for (TSessionController* C : FControllers) {
    try {
      C->SaveSessionOptions();
    } catch (const std::exception& E) {
      TLog::Global().Error("Class: " + C->ClassName() + ".SaveSessionOptions, " + E.what());
      throw Exception("Can not save session");
    }
  }
}

bool TConvertSessionFormMapper::Validate() {
  for (TSessionController* C : FControllers)
    if (!C->Validate()) return false;
  return true;
}

void TConvertSessionSaveLoadAgent::LoadSession(const std::string& FileName) {
  FSession.LoadFromFile(FileName);
  FMapper.LoadSessionOptions();
}

bool TConvertSessionSaveLoadAgent::SaveSession() {
  if (!FMapper.Validate()) return false;
  FMapper.SaveSessionOptions();
  return FManager.SaveAs(FSession);
}

bool TConvertSessionSaveLoadAgent::CloseQuery() {
  bool Result = true;
  try {
    FMapper.SaveSessionOptions();
    switch (FManager.ConfirmSave(FSession)) {
      case TSaveChoice::Discard:
        return true;
      case TSaveChoice::Cancel:
        return false;
      case TSaveChoice::Save:
        break;
    }
    if (!FMapper.Validate()) return false;
    // A save dialog left by "Cancel" saved nothing (the file of a loaded session still exists, so
    // the file is compared): the wizard stays, with the work in it.
    FManager.SaveAs(FSession);
    return !IsChanged(FSession);
  } catch (const std::exception& E) {
    // The wizard closes; the reason is in the log.
    TLog::Global().Error(std::string("TConvertSessionSaveLoadAgent.CloseQuery, ") + E.what());
  }
  return Result;
}
