#include "db/Connection.h"

#include <algorithm>

#include "db/DBError.h"
#include "db/Query.h"

TConnection::TConnection() = default;

TConnection::~TConnection() {
  try {
    Close();
  } catch (...) {
    // A session that fails to close while the owner goes away has nothing left to report to, and
    // db/ sits below the logger (log/) in the layer graph, so the failure cannot be logged here.
  }
  for (TQuery* Q : FQueries) Q->FConnection = nullptr;
}

void TConnection::SetProviderName(std::string Name) {
  if (Name == FProviderName) return;
  Close();
  FBackend.reset();
  FProviderName = std::move(Name);
}

void TConnection::Open() {
  if (Connected()) return;
  // A session that was lost takes its prepared statements with it.
  for (TQuery* Q : FQueries) Q->ConnectionClosing();
  if (!FBackend) {
    FBackend = CreateConnectionBackend(FProviderName);
    if (!FBackend) throw EDatabaseError("Provider \"" + FProviderName + "\" is not available");
  }
  TConnectParams P;
  P.Server = FServer;
  P.Port = FPort;
  P.Username = FUsername;
  P.Password = FPassword;
  P.Database = FDatabase;
  P.Options = &FSpecificOptions;
  FBackend->Open(P);
}

void TConnection::Close() {
  for (TQuery* Q : FQueries) Q->ConnectionClosing();
  if (FBackend && FBackend->Connected()) FBackend->Close();
}

void TConnection::AssignSettings(const TConnection& Other) {
  SetProviderName(Other.FProviderName);
  FServer = Other.FServer;
  FPort = Other.FPort;
  FUsername = Other.FUsername;
  FPassword = Other.FPassword;
  FDatabase = Other.FDatabase;
  FLoginPrompt = Other.FLoginPrompt;
  FSpecificOptions = Other.FSpecificOptions;
  if (!FBackend) FBackend = CreateConnectionBackend(FProviderName);
}

void TConnection::TakeSession(TConnection& Other) {
  if (&Other == this) return;
  Close();
  for (TQuery* Q : Other.FQueries) Q->ConnectionClosing();
  AssignSettings(Other);
  FBackend = std::move(Other.FBackend);
}

bool TConnection::Connected() const { return FBackend && FBackend->Connected(); }

uint64_t TConnection::Break(uint64_t Only) {
  // Not through Connected(): asking the backend whether it is connected would wait for the call.
  return FBackend ? FBackend->Break(Only) : 0;
}

std::string TConnection::OpenNote() const { return Connected() ? FBackend->OpenNote() : std::string(); }

TDBConnectionBackend& TConnection::Backend() {
  if (!Connected()) throw EDatabaseError("Connection is not open");
  return *FBackend;
}

std::string TConnection::ServerVersion() { return Backend().ServerVersion(); }
std::string TConnection::ServerVersionFull() { return Backend().ServerVersionFull(); }
void TConnection::StartTransaction() { Backend().StartTransaction(); }
void TConnection::Commit() { Backend().Commit(); }
void TConnection::Rollback() { Backend().Rollback(); }
bool TConnection::InTransaction() const { return Connected() && FBackend->InTransaction(); }

int64_t TConnection::ExecSQL(const std::string& Sql) {
  TQuery Q(this);
  Q.SetParamCheck(false);
  Q.SetAutoPrepare(false);
  Q.SetSQL(Sql);
  Q.Execute();
  return Q.RowsAffected();
}

void TConnection::AttachQuery(TQuery* Query) {
  if (std::find(FQueries.begin(), FQueries.end(), Query) == FQueries.end()) FQueries.push_back(Query);
}

void TConnection::DetachQuery(TQuery* Query) { FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), Query), FQueries.end()); }
