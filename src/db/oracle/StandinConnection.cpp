#include "db/oracle/StandinConnection.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "db/DBError.h"
#include "db/oracle/OracleProvider.h"
#include "db/oracle/StandinResult.h"
#include "db/oracle/StandinStatement.h"
#include "db/oracle/StandinSupport.h"
#include "text/StringList.h"
#include "text/TextUtil.h"

using namespace TextUtil;

// ---------------------------------------------------------------------------------------------
// Connection

TStandinConnection::TStandinConnection() = default;

TStandinConnection::~TStandinConnection() { Close(); }

pg_conn* TStandinConnection::Conn() {
  if (!FConn) throw EDatabaseError("ORA-03114: not connected to ORACLE", 3114);
  return FConn.get();
}

void TStandinConnection::Open(const TConnectParams& Params) {
  Close();
  const TOracleAddress A = ParseOracleAddress(Params);
  if (!A.Direct)
    throw EDatabaseError("ORA-12154: TNS:could not resolve the connect identifier specified (the stand-in server is "
                         "reached with host:port:SID, not with the alias \"" + A.Alias + "\")",
                         12154);
  const std::string Port = std::to_string(A.Port);
  const std::string Timeout = std::to_string(CONNECT_TIMEOUT_SECONDS);
  const std::string User = OracleUserName(Params.Username);
  const char* Keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", "application_name",
                        "client_encoding", nullptr};
  const char* Values[] = {A.Host.c_str(), Port.c_str(), A.Sid.c_str(), User.c_str(), Params.Password.c_str(), Timeout.c_str(),
                          "tavrolin", "UTF8", nullptr};
  FConn.reset(PQconnectStartParams(Keys, Values, 0));
  const bool Stopped = !WaitForConnect();
  FStopConnect = false;
  if (Stopped) {
    FConn.reset();
    throw EDatabaseError("ORA-01013: user requested cancel of current operation", 1013);
  }
  if (!FConn || PQstatus(FConn.get()) != CONNECTION_OK) {
    std::string Message = FConn ? Trim(PQerrorMessage(FConn.get())) : "out of memory";
    int Code = 12541;  // no listener
    if (PosText("password authentication failed", Message) != std::string::npos ||
        PosText("role", Message) != std::string::npos)
      Code = 1017;
    else if (PosText("database", Message) != std::string::npos && PosText("does not exist", Message) != std::string::npos)
      Code = 12505;
    FConn.reset();
    if (Code == 1017) Message = "invalid username/password; logon denied";
    throw EDatabaseError(OraPrefix(Code) + Message, Code);
  }
  {
    const std::lock_guard<std::mutex> Guard(FBreakLock);
    FCancel.reset(PQgetCancel(FConn.get()));
  }
  FInTransaction = false;
  FCursorTransaction = false;
  FOpenCursors = 0;
  const std::string Unicode = Params.Options ? Trim(Params.Options->Values("UseUnicode")) : std::string();
  FUseUnicode = SameText(Unicode, "True") || SameText(Unicode, "Yes") || Unicode == "1" || Unicode == "-1";
  FDeclaredTypes.clear();
  FCurrvalDefined.clear();
  TPgResult R = Exec(
      "SELECT n.nspname || '.' || t.typname, t.oid FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
      "WHERE (n.nspname = 'oracle' AND t.typname IN ('date', 'varchar2', 'nvarchar2')) "
      "OR (n.nspname = 'sys' AND t.typname IN ('raw', 'blob', 'clob', 'nclob', 'long'))");
  for (int I = 0; I < PQntuples(R.Get()); ++I) {
    const std::string Name = PQgetvalue(R.Get(), I, 0);
    const unsigned Oid = static_cast<unsigned>(std::strtoul(PQgetvalue(R.Get(), I, 1), nullptr, 10));
    if (Name == "oracle.date") FTypes.OracleDate = Oid;
    else if (Name == "oracle.varchar2") FTypes.Varchar2 = Oid;
    else if (Name == "oracle.nvarchar2") FTypes.Nvarchar2 = Oid;
    else if (Name == "sys.raw") FTypes.Raw = Oid;
    else if (Name == "sys.blob") FTypes.Blob = Oid;
    else if (Name == "sys.clob") FTypes.Clob = Oid;
    else if (Name == "sys.nclob") FTypes.Nclob = Oid;
    else if (Name == "sys.long") FTypes.Long = Oid;
  }
  if (FTypes.OracleDate == 0)
    throw EDatabaseError("The stand-in database lacks its Oracle compatibility objects: run scripts/oracle-standin start");
  TPgResult V = Exec("SELECT current_setting('server_version'), (SELECT extversion FROM pg_extension WHERE extname = 'orafce')");
  FVersion = std::string("PostgreSQL ") + PQgetvalue(V.Get(), 0, 0) + " with orafce " + PQgetvalue(V.Get(), 0, 1) +
             " (Oracle stand-in)";
}

bool TStandinConnection::WaitForConnect() {
  if (!FConn || PQstatus(FConn.get()) == CONNECTION_BAD) return !FStopConnect;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CONNECT_TIMEOUT_SECONDS);
  PostgresPollingStatusType Poll = PGRES_POLLING_WRITING;
  while (Poll != PGRES_POLLING_OK && Poll != PGRES_POLLING_FAILED) {
    if (FStopConnect) return false;
    if (std::chrono::steady_clock::now() >= Deadline) {
      // What the blocking connect reports when connect_timeout runs out.
      FConn.reset();
      FStopConnect = false;
      throw EDatabaseError(OraPrefix(12170) + "timeout expired", 12170);
    }
    pollfd P{PQsocket(FConn.get()), static_cast<short>(Poll == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    const int Ready = P.fd < 0 ? 1 : poll(&P, 1, CONNECT_POLL_MS);
    if (Ready != 0) Poll = PQconnectPoll(FConn.get());
  }
  return !FStopConnect;
}

void TStandinConnection::Close() {
  const std::lock_guard<std::mutex> Guard(FBreakLock);
  FCancel.reset();
  FConn.reset();
  FInTransaction = false;
  FCursorTransaction = false;
}

uint64_t TStandinConnection::Break(uint64_t) {
  const std::lock_guard<std::mutex> Guard(FBreakLock);
  if (!FCancel) {
    FStopConnect = true;
    return 0;
  }
  char Why[256] = {};
  if (!PQcancel(FCancel.get(), Why, sizeof Why))
    throw EDatabaseError(std::string("The stand-in server could not be asked to stop the running call: ") + Why);
  return 0;
}

bool TStandinConnection::Connected() const { return FConn != nullptr && PQstatus(FConn.get()) == CONNECTION_OK; }

std::string TStandinConnection::ServerVersion() {
  Conn();
  return FVersion;
}

std::string TStandinConnection::ServerVersionFull() {
  TPgResult R = Exec("SELECT version()");
  return FVersion + "\n" + PQgetvalue(R.Get(), 0, 0);
}

void TStandinConnection::StartTransaction() {
  if (FInTransaction) return;
  TPgResult R = Exec("BEGIN");
  FInTransaction = true;
}

void TStandinConnection::Commit() {
  if (!FInTransaction) return;
  FInTransaction = false;
  TPgResult R = Exec("COMMIT");
}

void TStandinConnection::Rollback() {
  if (!FInTransaction) return;
  FInTransaction = false;
  TPgResult R = Exec("ROLLBACK");
}

std::unique_ptr<TDBStatementBackend> TStandinConnection::CreateStatement() {
  Conn();
  return std::make_unique<TStandinStatement>(*this);
}

TPgResult TStandinConnection::Exec(const std::string& Sql) {
  SettleCursors();
  return ExecRaw(Sql);
}

TPgResult TStandinConnection::ExecRaw(const std::string& Sql) {
  TPgResult R(PQexec(Conn(), Sql.c_str()));
  const ExecStatusType St = R ? PQresultStatus(R.Get()) : PGRES_FATAL_ERROR;
  if (St != PGRES_COMMAND_OK && St != PGRES_TUPLES_OK) RaiseError(R.Get());
  return R;
}

void TStandinConnection::RaiseError(pg_result* R) {
  std::string SqlState, Message, Detail;
  if (R) {
    const char* S = PQresultErrorField(R, PG_DIAG_SQLSTATE);
    const char* M = PQresultErrorField(R, PG_DIAG_MESSAGE_PRIMARY);
    const char* D = PQresultErrorField(R, PG_DIAG_MESSAGE_DETAIL);
    if (S) SqlState = S;
    if (M) Message = M;
    if (D) Detail = D;
  }
  if (Message.empty()) Message = FConn ? Trim(PQerrorMessage(FConn.get())) : std::string("not connected");
  if (FConn && PQstatus(FConn.get()) != CONNECTION_OK) {
    if (SqlState.empty()) SqlState = "08006";
    FInTransaction = false;
  }
  int Code = OracleCodeFor(SqlState, Message);
  std::string Text = (Code ? OraPrefix(Code) : std::string()) + Message;
  if (!Detail.empty()) Text += " (" + Detail + ")";
  throw EDatabaseError(Text, Code, SqlState);
}

unsigned TStandinConnection::DeclaredType(unsigned Table, int Column) {
  const auto Key = std::make_pair(Table, Column);
  auto It = FDeclaredTypes.find(Key);
  if (It != FDeclaredTypes.end()) return It->second;
  unsigned Type = 0;
  const std::string Sql = "SELECT atttypid FROM pg_attribute WHERE attrelid = " + std::to_string(Table) +
                          " AND attnum = " + std::to_string(Column);
  TPgResult R(PQexec(Conn(), Sql.c_str()));
  if (R && PQresultStatus(R.Get()) == PGRES_TUPLES_OK && PQntuples(R.Get()) == 1)
    Type = static_cast<unsigned>(std::strtoul(PQgetvalue(R.Get(), 0, 0), nullptr, 10));
  FDeclaredTypes.emplace(Key, Type);
  return Type;
}

void TStandinConnection::SettleCursors() {
  if (!FCursorTransaction) return;
  FCursorTransaction = false;
  try {
    TPgResult R = ExecRaw("COMMIT");
  } catch (const EDatabaseError& E) {
    if (!Connected()) throw;
    FFailedGeneration = FCursorGeneration;
    FSettleError = E;
  }
}

void TStandinConnection::CursorOpening() {
  if (!FInTransaction && !FCursorTransaction) {
    TPgResult R = ExecRaw("BEGIN");
    FCursorTransaction = true;
    ++FCursorGeneration;
  }
  ++FOpenCursors;
}

void TStandinConnection::CursorClosed() noexcept {
  if (FOpenCursors > 0) --FOpenCursors;
  if (FOpenCursors > 0 || !FCursorTransaction) return;
  FCursorTransaction = false;
  if (FConn) TPgResult R(PQexec(FConn.get(), "COMMIT"));
}

void TStandinConnection::ExecQuietly(const std::string& Sql) noexcept {
  if (!FConn) return;
  const bool Savepoint = FInTransaction || FCursorTransaction;
  TPgResult R(PQexec(FConn.get(), (Savepoint ? "SAVEPOINT tav_quiet; " + Sql + "; RELEASE SAVEPOINT tav_quiet" : Sql).c_str()));
  const ExecStatusType St = R ? PQresultStatus(R.Get()) : PGRES_FATAL_ERROR;
  if (Savepoint && St != PGRES_COMMAND_OK && St != PGRES_TUPLES_OK)
    TPgResult Undo(PQexec(FConn.get(), "ROLLBACK TO SAVEPOINT tav_quiet; RELEASE SAVEPOINT tav_quiet"));
}

void TStandinConnection::RequireCurrval(const std::vector<std::string>& Sequences) {
  // The server's CURRVAL is defined for the session once its first NEXTVAL is drawn; the stand-in's
  // is only read for the rows a statement reaches, so it is asked beforehand (inside a savepoint:
  // the failure must not end an open transaction).
  for (const std::string& Name : Sequences) {
    if (FCurrvalDefined.count(Name)) continue;
    const bool Savepoint = FInTransaction || FCursorTransaction;
    const std::string Probe = "select currval('" + ReplaceAll(Name, "'", "''") + "')";
    TPgResult R(PQexec(Conn(), (Savepoint ? "SAVEPOINT tav_currval; " + Probe + "; RELEASE SAVEPOINT tav_currval" : Probe).c_str()));
    const ExecStatusType St = R ? PQresultStatus(R.Get()) : PGRES_FATAL_ERROR;
    if (St == PGRES_COMMAND_OK || St == PGRES_TUPLES_OK) {
      FCurrvalDefined.insert(Name);
      continue;
    }
    const char* State = R ? PQresultErrorField(R.Get(), PG_DIAG_SQLSTATE) : nullptr;
    const bool Undefined = State && std::string(State) == "55000";
    if (Savepoint) TPgResult Undo(PQexec(Conn(), "ROLLBACK TO SAVEPOINT tav_currval; RELEASE SAVEPOINT tav_currval"));
    // Another failure (no such sequence) is the statement's own to report.
    if (Undefined)
      throw EDatabaseError("ORA-08002: sequence " + Name + ".CURRVAL is not yet defined in this session", 8002, "55000");
  }
}

std::string TStandinConnection::NextStatementName() { return "tav_" + std::to_string(++FStatementCounter); }
