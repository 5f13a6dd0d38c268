#include "db/oracle/OciConnection.h"

#include <dlfcn.h>

#include "db/DBError.h"

namespace {

[[noreturn]] void NotOpen() { throw EDatabaseError("Connection is not open"); }

}  // namespace

void TOciConnection::Open(const TConnectParams&) {
  void* Library = dlopen("libclntsh.so", RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    const char* Why = dlerror();
    throw EDatabaseError(std::string("Can not load the Oracle client library libclntsh.so: install Oracle Instant Client "
                                     "and add its folder to LD_LIBRARY_PATH") +
                         (Why ? std::string(" (") + Why + ")" : std::string()));
  }
  dlclose(Library);
  throw ENotSupported("Connecting through the Oracle client library is not supported by this build yet");
}

std::string TOciConnection::ServerVersion() { NotOpen(); }
std::string TOciConnection::ServerVersionFull() { NotOpen(); }
void TOciConnection::StartTransaction() { NotOpen(); }
void TOciConnection::Commit() { NotOpen(); }
void TOciConnection::Rollback() { NotOpen(); }
std::unique_ptr<TDBStatementBackend> TOciConnection::CreateStatement() { NotOpen(); }
