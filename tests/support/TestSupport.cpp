#include "support/TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/AppSettings.h"
#include "platform/Process.h"

namespace TestSupport {

TTempDir::TTempDir() {
  std::random_device Rd;
  auto Base = std::filesystem::temp_directory_path();
  for (;;) {
    FPath = Base / ("tavrolin-test-" + std::to_string(::getpid()) + "-" + std::to_string(Rd()));
    if (std::filesystem::create_directory(FPath)) break;
  }
}

TTempDir::~TTempDir() {
  std::error_code Ec;
  std::filesystem::remove_all(FPath, Ec);
}

std::string ReadFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + FileName);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& Text) {
  std::vector<std::vector<std::string>> Records;
  size_t I = Text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const size_t N = Text.size();
  while (I < N) {
    std::vector<std::string> Record;
    for (;;) {
      std::string Field;
      if (I < N && Text[I] == '"') {
        ++I;
        for (;;) {
          if (I >= N) throw std::runtime_error("CSV: unterminated quoted field");
          if (Text[I] == '"') {
            if (I + 1 < N && Text[I + 1] == '"') {
              Field += '"';
              I += 2;
              continue;
            }
            ++I;
            break;
          }
          Field += Text[I++];
        }
        if (I < N && Text[I] != ',' && Text[I] != '\r' && Text[I] != '\n')
          throw std::runtime_error("CSV: text after a closing quote at offset " + std::to_string(I));
      } else {
        while (I < N && Text[I] != ',' && Text[I] != '\r' && Text[I] != '\n') {
          if (Text[I] == '"') throw std::runtime_error("CSV: quote inside an unquoted field at offset " + std::to_string(I));
          Field += Text[I++];
        }
      }
      Record.push_back(std::move(Field));
      if (I < N && Text[I] == ',') {
        ++I;
        continue;
      }
      if (I < N && Text[I] == '\r') ++I;
      if (I < N && Text[I] == '\n') ++I;
      break;
    }
    Records.push_back(std::move(Record));
  }
  return Records;
}

void WriteFile(const std::string& FileName, const std::string& Content) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  if (!Out) throw std::runtime_error("cannot write " + FileName);
  Out << Content;
}

namespace {

//! The innermost TIsolatedHome alive.
TIsolatedHome* GCurrentHome = nullptr;

}  // namespace

TIsolatedHome::TIsolatedHome() : FOuter(GCurrentHome) {
  GCurrentHome = this;
  Apply();
}

TIsolatedHome::~TIsolatedHome() {
  GCurrentHome = FOuter;
  if (FOuter) FOuter->Apply();
}

void TIsolatedHome::Apply() const {
  const std::string Home = Path();
  ::setenv("HOME", Home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (Home + "/.local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
  for (const char* Name : {"TAVROLIN_ORACLE_PASSWORD", "TNS_ADMIN", "ORACLE_HOME"}) ::unsetenv(Name);
  TAppSettings::Reset();
}

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

std::string BinaryPath() {
  const char* P = std::getenv("TAVROLIN_BINARY");
  if (!P) throw std::runtime_error("TAVROLIN_BINARY is not set (run the tests through ctest)");
  return P;
}

std::string DataPath(const std::string& Name) {
  const char* P = std::getenv("TAVROLIN_TEST_DATA");
  if (!P) throw std::runtime_error("TAVROLIN_TEST_DATA is not set (run the tests through ctest)");
  return std::string(P) + "/" + Name;
}


TRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      const std::vector<std::string>& Env, const std::string& WorkDir, int TimeoutSeconds) {
  TProcessOptions Options;
  Options.Env = Env;
  Options.WorkDir = WorkDir;
  const TProcessResult P = RunProcess(Program, Args, "", Options, TimeoutSeconds * 1000);
  TRunResult R;
  if (P.Status.TimedOut) R.ExitCode = -2;
  else R.ExitCode = P.Status.Exited ? P.Status.ExitCode : 128 + P.Status.Signal;
  R.Stdout = P.Out;
  R.Stderr = P.Err;
  return R;
}

}  // namespace TestSupport
