#pragma once
// The Oracle provider. It reaches the server through one of two transports:
// - the Oracle client library (OCI, loaded at run time), the default;
// - the stand-in: a PostgreSQL server with Oracle compatibility objects, reached through libpq,
//   chosen with the environment variable TAVROLIN_ORACLE_TRANSPORT=standin (tests, demo).
// Everything above db/ sees only TConnection/TQuery and the provider name "Oracle".
#include <memory>
#include <string>

#include "db/Backend.h"

inline constexpr const char* ORACLE_PROVIDER_NAME = "Oracle";
//! Environment variable that selects the transport: "standin" or "oci" (default).
inline constexpr const char* ORACLE_TRANSPORT_ENV = "TAVROLIN_ORACLE_TRANSPORT";
inline constexpr int ORACLE_DEFAULT_PORT = 1521;

//! Where a connection goes, read from the server text, port and database of a connection.
struct TOracleAddress {
  bool Direct = false;  // host:port:SID form (a "TCP/IP Connect" logon)
  std::string Alias;    // TNS alias or connect descriptor when not Direct
  std::string Host;
  int Port = ORACLE_DEFAULT_PORT;
  std::string Sid;      // SID or service name
  bool ServiceName = false;  // Sid came after "/" (host:port/service) rather than ":"
};

//! Reads "host:port:SID", "host:port/service", "host:SID" or an alias; a port greater than 0 in
//! Params overrides the text's port, and Params.Database supplies the SID when the text has none.
TOracleAddress ParseOracleAddress(const TConnectParams& Params);

//! Oracle folds unquoted names to upper case: a user name typed in lower case is the same user.
std::string OracleUserName(const std::string& Name);

//! A new connection backend for the transport the environment selects.
std::unique_ptr<TDBConnectionBackend> CreateOracleConnectionBackend();

//! Registers the provider under ORACLE_PROVIDER_NAME with the data-access layer; called once at
//! start-up (and again harmlessly).
void RegisterOracleProvider();
