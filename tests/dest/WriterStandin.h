#pragma once
// A destination on the Oracle stand-in for the table writer tests: the object factory's connection
// logged on as the stand-in's test user, tables made and dropped per test, row counts and reads.
// eval "$(scripts/oracle-standin env)" sets the variables; scripts/test does it for ctest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/OracleDestClasses.h"
#include "support/TestSupport.h"

namespace WriterStandin {

using TestSupport::Env;

inline bool Configured() { return !Env("STANDIN_DATABASE").empty(); }

//! The destination object factory with its connection open on the stand-in.
inline std::unique_ptr<TDBObjectFactory> OpenFactory() {
  RegisterOracleDestClasses();
  auto Factory = std::make_unique<TDBObjectFactory>("Oracle");
  TConnection& C = *Factory->GetConnection();
  C.SetServer(Env("STANDIN_DATABASE"));
  C.SetUsername(Env("STANDIN_USERNAME"));
  C.SetPassword(Env("STANDIN_PASSWORD"));
  C.Open();
  return Factory;
}

inline void TryExec(TConnection& C, const std::string& Sql) {
  try {
    C.ExecSQL(Sql);
  } catch (const std::exception&) {
  }
}

//! Every row of Sql, each value as text ("" for null).
inline std::vector<std::vector<std::string>> Rows(TConnection& C, const std::string& Sql) {
  TQuery Q(&C);
  Q.SetSQL(Sql);
  Q.Open();
  std::vector<std::vector<std::string>> Result;
  while (!Q.Eof()) {
    std::vector<std::string> Row;
    for (int i = 0; i < Q.FieldCount(); ++i) Row.push_back(Q.Fields(i).IsNull() ? "<null>" : Q.Fields(i).AsString());
    Result.push_back(Row);
    Q.Next();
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

}  // namespace WriterStandin

#define WRITER_REQUIRE_STANDIN()                                                           \
  if (!WriterStandin::Configured())                                                        \
  GTEST_SKIP() << "Oracle stand-in not configured: eval \"$(scripts/oracle-standin env)\""
