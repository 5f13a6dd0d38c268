#pragma once
// Loading the Oracle client library (libclntsh) at run time. The library is searched under its
// plain name and its versioned names, first through the dynamic loader (LD_LIBRARY_PATH, the
// system's folders), then in ORACLE_HOME/lib, ORACLE_HOME and the usual Instant Client folders.
// It is loaded once per process and stays loaded.
#include <string>
#include <vector>

#include "db/oracle/OciApi.h"

//! The client's functions; raises EDatabaseError naming Oracle Instant Client and LD_LIBRARY_PATH
//! when no library is found; for a library found in a folder that does not load (a library it
//! needs is missing), the loader's reason, the folder and what to add to LD_LIBRARY_PATH; or the
//! first missing function when the library lacks a symbol.
const TOciApi& LoadOciApi();

//! File names tried in each place, in order.
const std::vector<std::string>& OciLibraryNames();
