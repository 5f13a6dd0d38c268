#include "db/oracle/StandinConnection.h"

#include "db/DBError.h"

TStandinConnection::TStandinConnection() = default;
TStandinConnection::~TStandinConnection() = default;

void TStandinConnection::Open(const TConnectParams&) { throw ENotSupported("stand-in transport is being written"); }
void TStandinConnection::Close() {}
bool TStandinConnection::Connected() const { return false; }
std::string TStandinConnection::ServerVersion() { return ""; }
std::string TStandinConnection::ServerVersionFull() { return ""; }
void TStandinConnection::StartTransaction() {}
void TStandinConnection::Commit() {}
void TStandinConnection::Rollback() {}
std::unique_ptr<TDBStatementBackend> TStandinConnection::CreateStatement() { return nullptr; }
