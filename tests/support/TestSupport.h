#pragma once
// Helpers shared by the tests: a temporary folder per test, whole-file I/O, and running the built
// program as a user would.
#include <filesystem>
#include <string>
#include <vector>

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
