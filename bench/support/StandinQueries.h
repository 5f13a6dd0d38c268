#pragma once
// Small steps of the benchmarks on the stand-in: logging on, dropping what may not be there,
// counting a table, the server process of the bench's connection.
#include <cstdlib>
#include <string>

#include "db/Connection.h"
#include "db/Query.h"

//! Logs C on to the stand-in (its facts in the environment: eval "$(scripts/oracle-standin env)")
//! and opens it.
inline void OpenOnStandin(TConnection& C) {
  auto Env = [](const char* Name) {
    const char* V = std::getenv(Name);
    return std::string(V ? V : "");
  };
  C.SetServer(Env("STANDIN_DATABASE"));
  C.SetUsername(Env("STANDIN_USERNAME"));
  C.SetPassword(Env("STANDIN_PASSWORD"));
  C.Open();
}

//! Runs Sql and ignores its failure (dropping what may not exist).
inline void TryExec(TConnection& C, const std::string& Sql) {
  try {
    C.ExecSQL(Sql);
  } catch (const std::exception&) {
  }
}

//! The rows of Table.
inline long long Count(TConnection& C, const std::string& Table) {
  TQuery Q(&C);
  Q.SetSQL("select count(*) from \"" + Table + "\"");
  Q.Open();
  return std::stoll(Q.Fields(0).AsString());
}

//! The server process of C's session, whose server's CPU time support/ServerCpu.h reads.
inline int BackendPid(TConnection& C) {
  TQuery Q(&C);
  Q.SetSQL("select pg_backend_pid()");
  Q.Open();
  return std::stoi(Q.Fields(0).AsString());
}
