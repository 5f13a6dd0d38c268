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
  bool Direct = false;  // host and port in the text itself: host:port:SID, host:port/service, host/service
  std::string Alias;    // TNS alias or connect descriptor when not Direct
  std::string Host;     // for a connect descriptor: its one HOST (empty when it has none or several)
  int Port = ORACLE_DEFAULT_PORT;
  std::string Sid;      // SID or service name
  bool ServiceName = false;  // Sid is a service name (after "/", or SERVICE_NAME of a descriptor)
};

//! Reads "host:port:SID", "host:port/service", "host:port", "host:SID", "host/service", a connect
//! descriptor "(DESCRIPTION=...)" or an alias; a port greater than 0 in Params overrides the text's
//! port, and Params.Database supplies the SID when a direct text has none. A descriptor stays whole
//! in Alias; its host, port and SID or service name are read into the other fields as well.
TOracleAddress ParseOracleAddress(const TConnectParams& Params);

//! The server text of Address pointed at Host and Port instead, in the same form and keeping its
//! SID or service name (and everything else of a connect descriptor). Empty when Address names no
//! single host to replace (an alias, a descriptor with no or several addresses).
std::string OracleServerTextAt(const TOracleAddress& Address, const std::string& Host, int Port);

//! Oracle folds unquoted names to upper case: a user name typed in lower case is the same user.
std::string OracleUserName(const std::string& Name);

//! A new connection backend for the transport the environment selects.
std::unique_ptr<TDBConnectionBackend> CreateOracleConnectionBackend();

//! Registers the provider under ORACLE_PROVIDER_NAME with the data-access layer; called once at
//! start-up (and again harmlessly).
void RegisterOracleProvider();
