#pragma once
// Transport of the Oracle provider to the stand-in server: PostgreSQL 15 with the orafce extension
// and the project's compatibility objects (scripts/oracle-standin), reached through libpq.
// Statements are rewritten only where PostgreSQL cannot read Oracle's dialect (OracleRewrite.h);
// each statement inside a transaction runs under a savepoint so a failure undoes only itself, as
// on Oracle; array DML runs as one statement of all rows, so it writes all of them or none.
#include <memory>
#include <string>

#include "db/oracle/OracleConnection.h"

struct pg_conn;

class TStandinConnection : public TOracleConnectionBase {
public:
  TStandinConnection();
  ~TStandinConnection() override;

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
  pg_conn* FConn = nullptr;
  bool FInTransaction = false;
};
