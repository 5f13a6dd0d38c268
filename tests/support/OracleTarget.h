#pragma once
// The logon of a test that runs on the Oracle stand-in and, under the label "oracle", against an
// Oracle database: TAVROLIN_TEST_ORACLE=user@connect-string, the password in
// TAVROLIN_TEST_ORACLE_PASSWORD. Each also chooses the transport of the test's own process (the
// client library for Oracle, the stand-in's own otherwise); the program a test runs is given its
// transport by the test.
#include <cstdlib>
#include <memory>
#include <string>

#include "db/Connection.h"
#include "support/TestSupport.h"

namespace OracleTarget {

//! What to set for the Oracle cases, for the message of a case that is skipped.
inline constexpr const char* NOT_SET =
    "did not run: set TAVROLIN_TEST_ORACLE=user@connect-string and TAVROLIN_TEST_ORACLE_PASSWORD";

struct TLogon {
  std::string Username, Password, Database;
};

//! The Oracle database's logon; false when TAVROLIN_TEST_ORACLE names none.
inline bool OracleLogon(TLogon& Out) {
  const std::string Logon = TestSupport::Env("TAVROLIN_TEST_ORACLE");
  const size_t At = Logon.find('@');
  if (At == std::string::npos) return false;
  Out = {Logon.substr(0, At), TestSupport::Env("TAVROLIN_TEST_ORACLE_PASSWORD"), Logon.substr(At + 1)};
  setenv("TAVROLIN_ORACLE_TRANSPORT", "oci", 1);
  return true;
}

//! The stand-in's logon (its facts in the environment: check Standin::Configured first).
inline TLogon StandinLogon() {
  setenv("TAVROLIN_ORACLE_TRANSPORT", "standin", 1);
  return {TestSupport::Env("STANDIN_USERNAME"), TestSupport::Env("STANDIN_PASSWORD"), TestSupport::Env("STANDIN_DATABASE")};
}

//! An open connection of the Oracle provider with Logon.
inline std::unique_ptr<TConnection> Open(const TLogon& Logon) {
  auto C = std::make_unique<TConnection>();
  C->SetProviderName("Oracle");
  C->SetServer(Logon.Database);
  C->SetUsername(Logon.Username);
  C->SetPassword(Logon.Password);
  C->Open();
  return C;
}

}  // namespace OracleTarget
