#include "typing/TestLocales.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Process.h"

namespace fs = std::filesystem;

namespace TestLocales {

namespace {

fs::path LocaleRoot() {
  return fs::temp_directory_path() / ("tavrolin-test-locales-" + std::to_string(getuid()));
}

// Runs localedef for Name (language_TERRITORY.CHARSET) into Target; true on success.
bool Compile(const std::string& Name, const fs::path& Target) {
  const size_t Dot = Name.find('.');
  const std::string Input = Name.substr(0, Dot);
  const std::string Charset = Dot == std::string::npos ? "UTF-8" : Name.substr(Dot + 1);
  const TProcessStatus Status = RunProcess("localedef", {"-i", Input, "-f", Charset, Target.string()}).Status;
  // localedef answers 1 for warnings while still writing the locale.
  return Status.Exited && Status.ExitCode <= 1 && fs::exists(Target / "LC_TIME");
}

}  // namespace

bool Ensure(const std::string& Name) {
  const fs::path Root = LocaleRoot();
  std::error_code Ec;
  fs::create_directories(Root, Ec);
  setenv("LOCPATH", Root.c_str(), 1);
  const fs::path Final = Root / Name;
  if (fs::exists(Final / "LC_TIME")) return true;
  // Compile beside the final place and rename, so parallel test processes never see half a locale.
  const fs::path Work = Root / (Name + ".tmp" + std::to_string(getpid()));
  fs::remove_all(Work, Ec);
  if (!Compile(Name, Work)) {
    fs::remove_all(Work, Ec);
    return false;
  }
  fs::rename(Work, Final, Ec);
  if (Ec) fs::remove_all(Work, Ec);
  return fs::exists(Final / "LC_TIME");
}

TScopedUserLocale::TScopedUserLocale(const std::string& Name) {
  if (const char* Old = getenv("LC_ALL")) {
    FHadValue = true;
    FOldValue = Old;
  }
  setenv("LC_ALL", Name.c_str(), 1);
}

TScopedUserLocale::~TScopedUserLocale() {
  if (FHadValue)
    setenv("LC_ALL", FOldValue.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace TestLocales
