#pragma once
// Small statements of the benchmarks on the stand-in: dropping what may not be there, counting a
// table, the server process of the bench's connection.
#include <string>

#include "db/Connection.h"
#include "db/Query.h"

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
