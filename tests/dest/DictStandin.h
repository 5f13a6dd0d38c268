#pragma once
// A connection to the Oracle stand-in for the dictionary and table-creation tests
// (eval "$(scripts/oracle-standin env)" sets the variables; scripts/test does it for ctest).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "db/Connection.h"
#include "dest/oracle/OracleDestClasses.h"
#include "support/TestSupport.h"

namespace DictStandin {

using TestSupport::Env;

inline bool Configured() { return !Env("STANDIN_DATABASE").empty(); }

//! An open connection as the stand-in's test user, or nullptr when the stand-in is not configured.
inline std::unique_ptr<TConnection> Open() {
  if (!Configured()) return nullptr;
  RegisterOracleDestClasses();
  auto C = std::make_unique<TConnection>();
  C->SetProviderName("Oracle");
  C->SetServer(Env("STANDIN_DATABASE"));
  C->SetUsername(Env("STANDIN_USERNAME"));
  C->SetPassword(Env("STANDIN_PASSWORD"));
  C->Open();
  return C;
}

//! Base + "_" + the process id: ctest runs test cases in parallel processes, each with its own tables.
inline std::string Unique(const std::string& Base) { return Base + "_" + std::to_string(getpid()); }

//! Runs a statement and ignores its failure (dropping what may not exist).
inline void TryExec(TConnection& C, const std::string& Sql) {
  try {
    C.ExecSQL(Sql);
  } catch (const std::exception&) {
  }
}

}  // namespace DictStandin

#define DICT_REQUIRE_STANDIN()                                                             \
  if (!DictStandin::Configured())                                                          \
  GTEST_SKIP() << "Oracle stand-in not configured: eval \"$(scripts/oracle-standin env)\""
