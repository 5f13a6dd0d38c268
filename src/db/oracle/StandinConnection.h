#pragma once
// Transport of the Oracle provider to the stand-in server: PostgreSQL 15 with the orafce extension
// and the project's compatibility objects (scripts/oracle-standin), reached through libpq.
// Statements are rewritten only where PostgreSQL cannot read Oracle's dialect (OracleRewrite.h).
// Inside a transaction every statement runs under a savepoint, so a failing one undoes only
// itself, as on Oracle. Array DML runs as one multi-row INSERT (or, for other statements, one
// pipeline of executions) in a single implicit transaction or savepoint: all rows or none.
#include <map>
#include <memory>
#include <string>
#include <utility>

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

private:
  friend class TStandinStatement;
  friend class TStandinResult;

  //! Runs a command without parameters outside the savepoint logic; raises on failure.
  TPgResult Exec(const std::string& Sql);
  //! Raises the error of a failed result (or of the connection when R is null).
  [[noreturn]] void RaiseError(pg_result* R);
  pg_conn* Conn();
  //! The declared type of a result column that comes from a table (domains show as their base).
  unsigned DeclaredType(unsigned Table, int Column);
  std::string NextStatementName();

  TPgConnPtr FConn;
  bool FInTransaction = false;
  bool FUseUnicode = false;
  TStandinTypes FTypes;
  std::map<std::pair<unsigned, int>, unsigned> FDeclaredTypes;
  unsigned FStatementCounter = 0;
  std::string FVersion;
};
