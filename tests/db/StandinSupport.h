#pragma once
// Connection to the Oracle stand-in server for the data-access tests. scripts/test starts the
// server and exports its facts; without them the tests fail with a message that says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "db/Connection.h"
#include "db/Query.h"

namespace StandinSupport {

inline const char* Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V && *V ? V : nullptr;
}

//! A connection to the stand-in, opened; nullptr (with a test failure) when the facts are missing.
inline std::unique_ptr<TConnection> Connect() {
  if (!Env("STANDIN_DATABASE") || !Env("STANDIN_USERNAME") || !Env("STANDIN_PASSWORD") ||
      !Env("TAVROLIN_ORACLE_TRANSPORT")) {
    ADD_FAILURE() << "The Oracle stand-in is not configured: run the tests through scripts/test, or run "
                     "scripts/oracle-standin start and eval \"$(scripts/oracle-standin env)\" first";
    return nullptr;
  }
  auto C = std::make_unique<TConnection>();
  C->SetProviderName("Oracle");
  C->SetServer(Env("STANDIN_DATABASE"));
  C->SetUsername(Env("STANDIN_USERNAME"));
  C->SetPassword(Env("STANDIN_PASSWORD"));
  C->SpecificOptions().SetValue("Direct", "True");
  C->Open();
  return C;
}

//! Creates a table for one test and drops it again (also when the test fails).
class TTableFixture {
public:
  TTableFixture(TConnection& C, std::string Name, const std::string& Columns) : FC(C), FName(std::move(Name)) {
    Drop();
    FC.ExecSQL("create table \"" + FName + "\" (" + Columns + ")");
  }
  ~TTableFixture() {
    try {
      Drop();
    } catch (...) {
    }
  }
  const std::string& Name() const { return FName; }
  std::string Quoted() const { return "\"" + FName + "\""; }
  int64_t Count() {
    TQuery Q(&FC);
    Q.SetSQL("select count(*) from " + Quoted());
    Q.Open();
    return Q.Fields(0).AsInteger();
  }

private:
  void Drop() {
    try {
      FC.ExecSQL("drop table \"" + FName + "\"");
    } catch (const std::exception&) {
    }
  }
  TConnection& FC;
  std::string FName;
};

}  // namespace StandinSupport
