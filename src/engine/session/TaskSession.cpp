#include "engine/session/TaskSession.h"

#include <filesystem>

#include "log/Log.h"
#include "platform/UserRegistry.h"
#include "text/Exception.h"

namespace fs = std::filesystem;

TTaskSession::TTaskSession(const TSessionFileSetting& Setting)
    : Filter(Setting.Filter), DefaultExt(Setting.DefaultExt), SectionName(Setting.SectionName),
      FRecentList(std::make_unique<TRecentList>(std::string(APP_REGISTRY_KEY) + "\\" + Setting.ListKey)) {}

TTaskSession::~TTaskSession() = default;

void TTaskSession::AddToRecent(const std::string& Name) {
  try {
    FRecentList->Add(Name);
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("Cannot add to the recent session list: ") + E.what());
  }
}

void TTaskSession::SaveToFile(const std::string& FileName) {
  FFileName = FileName;
  std::error_code Ec;
  if (fs::exists(FileName, Ec)) {
    const std::string Bak = FileName + ".bak";
    fs::copy_file(FileName, Bak, fs::copy_options::overwrite_existing, Ec);
    if (Ec) throw EInOutError("Cannot copy \"" + FileName + "\" to \"" + Bak + "\": " + Ec.message());
    // The copy is as private as the session (which may hold a logon), also over an older ".bak".
    fs::permissions(Bak, fs::status(FileName, Ec).permissions(), fs::perm_options::replace, Ec);
  }
  AddToRecent(FileName);
}

void TTaskSession::LoadFromFile(const std::string& FileName) {
  FFileName = FileName;
  AddToRecent(FileName);
}
