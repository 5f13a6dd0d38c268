#pragma once
// Points HOME and the XDG folders of the process at a fresh temporary folder for the whole test
// program, so that no test reads or writes the real user's settings, documents or crontab.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/AppSettings.h"
#include "support/TestSupport.h"

class TUserFoldersEnv : public ::testing::Environment {
public:
  void SetUp() override {
    FDir = std::make_unique<TestSupport::TTempDir>();
    const std::string Home = FDir->Path().string();
    setenv("HOME", Home.c_str(), 1);
    setenv("XDG_DATA_HOME", (Home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
    unsetenv("TAVROLIN_ORACLE_PASSWORD");
    unsetenv("TNS_ADMIN");
    unsetenv("ORACLE_HOME");
    TAppSettings::Reset();
  }
  void TearDown() override { FDir.reset(); }
  static std::string Home() { return std::getenv("HOME"); }

private:
  std::unique_ptr<TestSupport::TTempDir> FDir;
};

inline ::testing::Environment* const GUserFoldersEnv = ::testing::AddGlobalTestEnvironment(new TUserFoldersEnv);
