#include "platform/AppFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

std::string EnvOr(const char* Name, const std::string& Fallback) {
  const char* V = std::getenv(Name);
  if (V && *V) return V;
  return Fallback;
}

std::string WithoutTrailingSlash(std::string S) {
  while (S.size() > 1 && S.back() == '/') S.pop_back();
  return S;
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string DocumentsFromUserDirs() {
  std::ifstream In(UserConfigFolder() + "/user-dirs.dirs");
  std::string Line;
  while (std::getline(In, Line)) {
    std::string T = TextUtil::Trim(Line);
    const std::string Key = "XDG_DOCUMENTS_DIR=";
    if (T.rfind(Key, 0) != 0) continue;
    std::string V = T.substr(Key.size());
    if (V.size() >= 2 && V.front() == '"' && V.back() == '"') V = V.substr(1, V.size() - 2);
    if (V.rfind("$HOME", 0) == 0) V = HomeFolder() + V.substr(5);
    if (V.empty() || V.front() != '/') return "";
    return WithoutTrailingSlash(V);
  }
  return "";
}

}  // namespace

std::string HomeFolder() {
  const char* H = std::getenv("HOME");
  if (H && *H) return WithoutTrailingSlash(H);
  if (passwd* Pw = getpwuid(getuid()); Pw && Pw->pw_dir) return WithoutTrailingSlash(Pw->pw_dir);
  return "/tmp";
}

std::string UserConfigFolder() { return WithoutTrailingSlash(EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config")); }

void ForceFolder(const std::string& Path) {
  std::error_code Ec;
  if (std::filesystem::is_directory(Path, Ec)) return;
  // Missing folders are made owner-only, as the per-user base folders should be: they hold the
  // settings file and logs.
  std::filesystem::path Made;
  int Error = 0;
  for (const auto& Part : std::filesystem::path(Path)) {
    Made /= Part;
    if (Part.empty() || std::filesystem::is_directory(Made, Ec)) continue;
    if (::mkdir(Made.c_str(), 0700) != 0 && errno != EEXIST) {
      Error = errno;
      break;
    }
  }
  if (!std::filesystem::is_directory(Path, Ec))
    throw EInOutError("Cannot create \"" + Path + "\"" + (Error ? std::string(": ") + std::strerror(Error) : ""));
}

std::string AppFolder(const std::string& Name) {
  std::string Base = WithoutTrailingSlash(EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"));
  std::string Folder = Base + "/" + Name + "/";
  ForceFolder(Folder);
  return Folder;
}

std::string ExceptionLogPath(const std::string& Name) {
  constexpr const char* FILE_NAME = "exception.log";
  // The executable's usual name differs from the application folder's only in case: one folder,
  // as where file names ignore case. A file an earlier version kept in the other folder moves in.
  if (Name == APP_FOLDER_NAME || !TextUtil::SameText(Name, APP_FOLDER_NAME)) return AppFolder(Name) + FILE_NAME;
  const std::string Path = AppFolder() + FILE_NAME;
  const std::string Base = WithoutTrailingSlash(EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"));
  const std::string Old = Base + "/" + Name + "/" + FILE_NAME;
  std::error_code Ec;
  if (std::filesystem::exists(Old, Ec) && !std::filesystem::exists(Path, Ec)) {
    std::filesystem::rename(Old, Path, Ec);
    if (Ec) TLog::Global().Error("Cannot move \"" + Old + "\" to \"" + Path + "\": " + Ec.message());
  }
  return Path;
}

std::string DocumentsFolder() {
  std::string D = DocumentsFromUserDirs();
  return D.empty() ? HomeFolder() + "/Documents" : D;
}

std::string DocumentsAppFolder() {
  std::string Folder = DocumentsFolder() + "/" + APP_FOLDER_NAME + "/";
  ForceFolder(Folder);
  return Folder;
}
