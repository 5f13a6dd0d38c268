#pragma once
// The Oracle stand-in server for the tests that need one: whether it is configured, connections
// logged on as its test user, tables made per test and dropped again, named per process (ctest runs
// cases in parallel processes), and reads of what a table holds.
//
// scripts/test starts the server, exports its facts (eval "$(scripts/oracle-standin env)") and sets
// STANDIN_REQUIRED_ENV: then a server test without a configured stand-in fails. Run otherwise, such a
// test is skipped and says why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "support/TestSupport.h"

namespace Standin {

//! Set (to 1) by scripts/test: a missing stand-in is a failure, not a reason to skip.
inline constexpr const char* STANDIN_REQUIRED_ENV = "TAVROLIN_TEST_REQUIRE_STANDIN";

using TestSupport::Env;

//! The stand-in's facts (and the transport that reaches it) are in the environment.
inline bool Configured() {
  return !Env("STANDIN_DATABASE").empty() && !Env("STANDIN_USERNAME").empty() && !Env("STANDIN_PASSWORD").empty() &&
         !Env("TAVROLIN_ORACLE_TRANSPORT").empty();
}
inline bool Required() { return Env(STANDIN_REQUIRED_ENV) == "1"; }

inline constexpr const char* NOT_CONFIGURED =
    "the Oracle stand-in is not configured: run the tests through scripts/test, or run scripts/oracle-standin start "
    "and eval \"$(scripts/oracle-standin env)\" first";

//! A closed connection of the Oracle provider with the stand-in's server, user and password.
inline std::unique_ptr<TConnection> NewConnection() {
  auto C = std::make_unique<TConnection>();
  C->SetProviderName("Oracle");
  C->SetServer(Env("STANDIN_DATABASE"));
  C->SetUsername(Env("STANDIN_USERNAME"));
  C->SetPassword(Env("STANDIN_PASSWORD"));
  return C;
}

//! An open connection to the stand-in.
inline std::unique_ptr<TConnection> OpenConnection() {
  auto C = NewConnection();
  C->Open();
  return C;
}

//! An open connection to the stand-in with the provider option "Direct".
inline std::unique_ptr<TConnection> Connect() {
  auto C = NewConnection();
  C->SpecificOptions().SetValue("Direct", "True");
  C->Open();
  return C;
}

//! Base + "_" + this process's id.
inline std::string Unique(const std::string& Base) { return Base + "_" + std::to_string(::getpid()); }

//! Runs the built program on SessionFile logged on to the stand-in, its log in LogFile (a left-over
//! removed first); Env: extra environment entries ("NAME=value").
inline TestSupport::TRunResult RunSession(const std::string& SessionFile, const std::string& LogFile,
                                          const std::vector<std::string>& Env = {}) {
  std::filesystem::remove(LogFile);
  return TestSupport::RunProgram(TestSupport::BinaryPath(),
                                 {"session=" + SessionFile, "logfile=" + LogFile,
                                  "oracle_username=" + Standin::Env("STANDIN_USERNAME"),
                                  "oracle_password=" + Standin::Env("STANDIN_PASSWORD"),
                                  "oracle_database=" + Standin::Env("STANDIN_DATABASE")},
                                 Env);
}

//! RunSession, the log's text then in Log (empty when the run wrote none).
inline TestSupport::TRunResult RunSessionLogged(const std::string& SessionFile, const std::string& LogFile,
                                                std::string& Log) {
  TestSupport::TRunResult R = RunSession(SessionFile, LogFile);
  Log = std::filesystem::exists(LogFile) ? TestSupport::ReadFile(LogFile) : "";
  return R;
}

//! Runs a statement and ignores its failure (dropping what may not exist).
inline void TryExec(TConnection& C, const std::string& Sql) {
  try {
    C.ExecSQL(Sql);
  } catch (const std::exception&) {
  }
}

//! Every row of Sql, each value as text ("<null>" for null).
inline std::vector<std::vector<std::string>> Rows(TConnection& C, const std::string& Sql) {
  TQuery Q(&C);
  Q.SetSQL(Sql);
  Q.Open();
  std::vector<std::vector<std::string>> Result;
  for (; !Q.Eof(); Q.Next()) {
    std::vector<std::string> Row;
    for (int I = 0; I < Q.FieldCount(); ++I) Row.push_back(Q.Fields(I).IsNull() ? "<null>" : Q.Fields(I).AsString());
    Result.push_back(std::move(Row));
  }
  return Result;
}

inline int64_t Count(TConnection& C, const std::string& Table) {
  return std::stoll(Rows(C, "select count(*) from \"" + Table + "\"").at(0).at(0));
}

//! Ends C's server session from the connection Other, as a lost network or a killed session would.
inline void EndServerSession(TConnection& C, TConnection& Other) {
  const std::string Backend = Rows(C, "select pg_backend_pid() from dual").at(0).at(0);
  Other.ExecSQL("select pg_terminate_backend(" + Backend + ") from dual");
}

//! Waits up to Seconds until a statement whose text holds Fragment runs on the server, as seen from
//! the stand-in connection Watch; false when none started in time.
inline bool WaitUntilRunning(TConnection& Watch, const std::string& Fragment, int Seconds = 20) {
  const std::string Sql = "select count(*) from pg_stat_activity where state = 'active' and pid <> pg_backend_pid() "
                          "and query like '%" + Fragment + "%'";
  for (int Poll = 0; Poll < Seconds * 50; ++Poll) {
    if (Rows(Watch, Sql).at(0).at(0) != "0") return true;
    ::usleep(20000);
  }
  return false;
}

//! A table for one test: created (after dropping a left-over) with Columns, dropped again when the
//! object ends, also when the test fails. Name() is the name given; PerProcess appends the process id.
class TTable {
public:
  enum class TNaming { AsGiven, PerProcess };

  TTable(TConnection& C, const std::string& Name, const std::string& Columns, TNaming Naming = TNaming::PerProcess)
      : FC(C), FName(Naming == TNaming::PerProcess ? Unique(Name) : Name) {
    TryExec(FC, "drop table " + Quoted());
    FC.ExecSQL("create table " + Quoted() + " (" + Columns + ")");
  }
  ~TTable() { TryExec(FC, "drop table " + Quoted()); }
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  const std::string& Name() const { return FName; }
  std::string Quoted() const { return "\"" + FName + "\""; }
  int64_t Count() { return Standin::Count(FC, FName); }

private:
  TConnection& FC;
  std::string FName;
};

}  // namespace Standin

//! First statement of a test (or SetUp) that needs the stand-in: fails under scripts/test when it is
//! not configured, else skips the test with the reason.
#define STANDIN_REQUIRED()                                         \
  do {                                                             \
    if (!Standin::Configured()) {                                  \
      if (Standin::Required()) FAIL() << Standin::NOT_CONFIGURED;  \
      GTEST_SKIP() << Standin::NOT_CONFIGURED;                     \
    }                                                              \
  } while (0)
