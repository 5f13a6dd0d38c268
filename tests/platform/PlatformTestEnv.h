#pragma once
// Points the per-user folders (data, config, home) of the process at a fresh temporary folder for
// one test, and restores the environment afterwards.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/AppSettings.h"
#include "support/TestSupport.h"

class TUserFoldersFixture {
public:
  TUserFoldersFixture() {
    Save("XDG_DATA_HOME", FData);
    Save("XDG_CONFIG_HOME", FConfig);
    Save("HOME", FHome);
    setenv("XDG_DATA_HOME", Dir.File("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Dir.File("config").c_str(), 1);
    setenv("HOME", Dir.File("home").c_str(), 1);
    TAppSettings::Reset();
  }
  ~TUserFoldersFixture() {
    Restore("XDG_DATA_HOME", FData);
    Restore("XDG_CONFIG_HOME", FConfig);
    Restore("HOME", FHome);
    TAppSettings::Reset();
  }
  TestSupport::TTempDir Dir;

private:
  static void Save(const char* Name, std::optional<std::string>& Slot) {
    if (const char* V = std::getenv(Name)) Slot = V;
  }
  static void Restore(const char* Name, const std::optional<std::string>& Slot) {
    if (Slot) setenv(Name, Slot->c_str(), 1);
    else unsetenv(Name);
  }
  std::optional<std::string> FData, FConfig, FHome;
};
