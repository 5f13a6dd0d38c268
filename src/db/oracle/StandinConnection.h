#pragma once
// Transport of the Oracle provider to the stand-in server: PostgreSQL 15 with the orafce extension
// and the project's compatibility objects (scripts/oracle-standin), reached through libpq.
// Statements are rewritten only where PostgreSQL cannot read Oracle's dialect (OracleRewrite.h).
// Inside a transaction every statement runs under a savepoint, so a failing one undoes only
// itself, as on Oracle. Array DML runs as one statement (or, for statements other than a one-row
// INSERT, one pipeline of executions) in a single implicit transaction or savepoint: all rows or
// none. A one-row INSERT's batch goes as COPY when each value reaches its column exactly as the
// INSERT would put it there, otherwise as an INSERT from arrays (or a multi-row INSERT).
// Cursors (OpenCursor) are server-side cursors declared WITH HOLD. Outside a transaction they are
// opened in a transaction of their own that reads rows lazily; before any other statement runs,
// that transaction commits and the server keeps the rest of each open cursor's result, so the
// connection stays usable and the client holds only one fetch array per cursor.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/DBError.h"
#include "db/oracle/OracleConnection.h"
#include "db/oracle/PgHandle.h"

class TStandinStatement;

//! Owns a PGresult; cleared on destruction.
class TPgResult {
public:
  TPgResult() = default;
  explicit TPgResult(pg_result* R) : FResult(R) {}
  pg_result* Get() const { return FResult.get(); }
  pg_result* Release() { return FResult.release(); }
  explicit operator bool() const { return FResult != nullptr; }

private:
  TPgResultPtr FResult;
};

//! Type ids of the compatibility types, read once per connection.
struct TStandinTypes {
  unsigned OracleDate = 0, Varchar2 = 0, Nvarchar2 = 0, Raw = 0, Blob = 0, Clob = 0, Nclob = 0, Long = 0;
};

class TStandinConnection : public TOracleConnectionBase {
public:
  TStandinConnection();
  ~TStandinConnection() override;
  TStandinConnection(const TStandinConnection&) = delete;
  TStandinConnection& operator=(const TStandinConnection&) = delete;

  void Open(const TConnectParams& Params) override;
  void Close() override;
  bool Connected() const override;
  std::string ServerVersion() override;
  std::string ServerVersionFull() override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override { return FInTransaction; }
  std::unique_ptr<TDBStatementBackend> CreateStatement() override;
  //! Asks the server to cancel the running statement (PQcancel); it fails with ORA-01013 and, inside
  //! a transaction, only that statement is undone. Before the session is open it makes a logon in
  //! progress (or the next one on this object) give up at once with ORA-01013. The calls are not
  //! numbered: Only is not looked at and the answer is 0.
  uint64_t Break(uint64_t Only) override;

private:
  friend class TStandinStatement;
  friend class TStandinResult;
  friend class TStandinCursor;

  //! Runs a command without parameters outside the savepoint logic; raises on failure.
  //! Ends the cursors' own transaction first (SettleCursors).
  TPgResult Exec(const std::string& Sql);
  //! Exec without SettleCursors: for the cursors' own commands.
  TPgResult ExecRaw(const std::string& Sql);
  //! Commits the transaction opened only for cursors, if there is one: the held cursors survive
  //! with their remaining rows kept by the server. Called before every other statement. When the
  //! server fails to compute the rest of a result, the cursors of that transaction are lost and
  //! report the server's error at their next fetch; the statement that called goes on.
  void SettleCursors();
  //! A cursor is being opened: outside the user's transaction, opens the cursors' own one.
  void CursorOpening();
  //! A cursor was closed; the cursors' own transaction ends with the last one.
  void CursorClosed() noexcept;
  //! Runs Sql ignoring its failure, without disturbing an open transaction (a savepoint around it).
  void ExecQuietly(const std::string& Sql) noexcept;
  //! Raises ORA-08002, as the server does for the whole statement whatever rows it reaches, when
  //! this session has drawn no value from one of Sequences (named as the rewritten text names them).
  void RequireCurrval(const std::vector<std::string>& Sequences);
  //! Raises the error of a failed result (or of the connection when R is null).
  [[noreturn]] void RaiseError(pg_result* R);
  pg_conn* Conn();
  //! Drives the connect started by Open until it has succeeded or failed (false when Break asked
  //! it to give up), in slices of CONNECT_POLL_MS so that Break is noticed at once; raises ORA-12170
  //! after CONNECT_TIMEOUT_SECONDS.
  bool WaitForConnect();
  static constexpr int CONNECT_TIMEOUT_SECONDS = 10;
  static constexpr int CONNECT_POLL_MS = 50;
  //! The declared type of a result column that comes from a table (domains show as their base).
  unsigned DeclaredType(unsigned Table, int Column);
  std::string NextStatementName();

  TPgConnPtr FConn;
  TPgCancelPtr FCancel;  // made when the connection opens: PQcancel may run beside a call, PQgetCancel not
  std::mutex FBreakLock;  // guards FCancel between Break (any thread) and Open/Close
  std::atomic<bool> FStopConnect{false};  // set by Break before the session is open; Open then gives up
  bool FInTransaction = false;
  bool FUseUnicode = false;
  TStandinTypes FTypes;
  std::map<std::pair<unsigned, int>, unsigned> FDeclaredTypes;
  std::set<std::string> FCurrvalDefined;  // sequences this session has drawn from, as RequireCurrval found
  unsigned FStatementCounter = 0;
  bool FCursorTransaction = false;  // a transaction begun only for open cursors
  unsigned FCursorGeneration = 0;    // counts the cursors' own transactions
  unsigned FFailedGeneration = 0;    // the last one whose commit failed, with its error
  std::optional<EDatabaseError> FSettleError;
  int FOpenCursors = 0;
  unsigned FCursorCounter = 0;
  std::string FVersion;
};
