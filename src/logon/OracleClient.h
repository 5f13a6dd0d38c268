#pragma once
// Finding the Oracle client on this machine: its home folder, its network configuration folder,
// the net service names of tnsnames.ora (for the logon dialog's alias list) and whether SQL*Loader
// is present. Nothing here raises: what cannot be found gives an empty answer.
//
// Places looked at, in order: ORACLE_HOME; Instant Client folders (/opt/oracle/instantclient*,
// /usr/lib/oracle/*/client64, and LD_LIBRARY_PATH entries that hold libclntsh.so). The network
// folder is TNS_ADMIN, else <home>/network/admin.
#include <string>

#include "text/StringList.h"

//! A value of the Oracle client installation: "ORACLE_HOME" (the client's home folder) or
//! "TNS_ADMIN" (its network configuration folder when the installation names one).
std::string OracleHomeValue(const std::string& Name);
//! OracleHomeValue("ORACLE_HOME").
std::string GetOracleHome();
//! OracleHomeValue("TNS_ADMIN"), else the environment variable TNS_ADMIN.
std::string GetTnsAdmin();
//! True when sqlldr is found under <home>/bin or on PATH.
bool SqlLoaderExists();
//! Fills List with the aliases of tnsnames.ora (TNS_ADMIN's, else <home>/network/admin's, else
//! <home>/net80/admin's). List is left as it was when no file is found.
void GetOCIAliases(TStringList& List);
//! The aliases defined by the text of a tnsnames.ora file.
void ParseTnsNames(const std::string& Text, TStringList& List);
//! Folder + "/" + Name, without doubling a "/" that Folder already ends with.
std::string JoinPath(const std::string& Folder, const std::string& Name);
//! Text trimmed, and its surrounding double quotes removed when it starts with one.
std::string Dequote(const std::string& Text);

//! The logon dialog's error text: Message, plus the hint to try "TCP/IP Connect" when Protocol is
//! "OCI Connect" and no Oracle client is installed.
std::string LogonErrorWithClientHint(const std::string& Message, const std::string& Protocol);
