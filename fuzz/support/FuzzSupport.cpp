#include "support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace FuzzSupport {

namespace {

void RemoveScratch() {
  std::error_code Ec;
  std::filesystem::remove_all(ScratchDir(), Ec);
}

}  // namespace

const std::string& ScratchDir() {
  static const std::string Dir = [] {
    const char* Tmp = std::getenv("TMPDIR");
    std::string Template = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/tavrolin-fuzz-XXXXXX";
    if (!::mkdtemp(Template.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    return Template;
  }();
  static const bool Registered = std::atexit(RemoveScratch) == 0;
  (void)Registered;
  return Dir;
}

std::string ScratchFile(const std::string& Name) { return ScratchDir() + "/" + Name; }

void WriteFile(const std::string& FileName, std::string_view Data) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out.write(Data.data(), static_cast<std::streamsize>(Data.size()));
  Out.close();
  if (!Out) {
    std::perror(FileName.c_str());
    std::abort();
  }
}

void IsolateUserFolders() {
  const std::string& Dir = ScratchDir();
  ::setenv("HOME", Dir.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (Dir + "/data").c_str(), 1);
  ::setenv("TZ", "UTC", 1);
}

void Fail(const char* What, const char* File, int Line) {
  std::fprintf(stderr, "%s:%d: %s\n", File, Line, What);
  std::abort();
}

std::string_view TakeLine(std::string_view& Data) {
  const size_t Nl = Data.find('\n');
  std::string_view Head = Data.substr(0, Nl);
  Data = Nl == std::string_view::npos ? std::string_view() : Data.substr(Nl + 1);
  return Head;
}

}  // namespace FuzzSupport
