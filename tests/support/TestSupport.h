#pragma once
// Helpers shared by the tests: a temporary folder per test, whole-file I/O, and running the built
// program as a user would.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace TestSupport {

//! A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }

private:
  std::filesystem::path FPath;
};

//! Points HOME and the XDG data and configuration folders (HOME/.local/share, HOME/.config) at a fresh
//! folder while it lives, so that no test reads or writes the real user's settings, documents, sessions
//! or crontab; the password variable and the Oracle client's variables of the user's environment are
//! dropped and the settings read before are forgotten. When it ends, an enclosing TIsolatedHome gets
//! its folders back; without one the variables keep naming the removed folder, so that the real home
//! is never handed back to a test program.
class TIsolatedHome {
public:
  TIsolatedHome();
  ~TIsolatedHome();
  TIsolatedHome(const TIsolatedHome&) = delete;
  TIsolatedHome& operator=(const TIsolatedHome&) = delete;
  std::string Path() const { return FDir.Path().string(); }
  std::string File(const std::string& Name) const { return FDir.File(Name); }

private:
  void Apply() const;

  TTempDir FDir;
  TIsolatedHome* FOuter = nullptr;
};

//! A TIsolatedHome for the whole test program: add it once per test file
//! (::testing::AddGlobalTestEnvironment).
class TIsolatedHomeEnvironment : public ::testing::Environment {
public:
  void SetUp() override { FHome = std::make_unique<TIsolatedHome>(); }
  void TearDown() override { FHome.reset(); }

private:
  std::unique_ptr<TIsolatedHome> FHome;
};

std::string ReadFile(const std::string& FileName);
void WriteFile(const std::string& FileName, const std::string& Content);

//! The records of a CSV text read strictly by RFC 4180 (a UTF-8 byte-order mark in front is
//! skipped; records end with CR LF or LF; a quoted field may hold commas, doubled quotes and line
//! breaks). Raises std::runtime_error on a quote inside an unquoted field, text after a closing
//! quote, or an unterminated quoted field.
std::vector<std::vector<std::string>> ParseCsv(const std::string& Text);

//! Value of environment variable Name, or "" when it is not set.
std::string Env(const char* Name);

//! Path of the built program (from the TAVROLIN_BINARY environment variable set by ctest).
std::string BinaryPath();
//! Folder of the tests' fixture files (TAVROLIN_TEST_DATA).
std::string DataPath(const std::string& Name);

struct TRunResult {
  int ExitCode = -1;
  std::string Stdout;
  std::string Stderr;
};
//! Runs Program with Args (no shell), optionally with extra environment entries "NAME=value", in
//! WorkDir when not empty; stdin is /dev/null. Waits at most TimeoutSeconds, then kills it.
TRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      const std::vector<std::string>& Env = {}, const std::string& WorkDir = "",
                      int TimeoutSeconds = 120);

//! A stand-in for the crontab program (point TAVROLIN_CRONTAB at it) that keeps the table in the
//! file "table" beside it.
inline constexpr const char* CRONTAB_STANDIN =
    "#!/bin/sh\n"
    "T=\"$(dirname \"$0\")/table\"\n"
    "case \"$1\" in\n"
    "  -l) if [ -f \"$T\" ]; then cat \"$T\"; else echo \"no crontab for $(id -un)\" >&2; exit 1; fi ;;\n"
    "  -) cat > \"$T\" ;;\n"
    "  *) echo \"usage\" >&2; exit 2 ;;\n"
    "esac\n";

}  // namespace TestSupport
