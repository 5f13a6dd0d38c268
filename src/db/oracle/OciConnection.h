#pragma once
// Transport of the Oracle provider through the Oracle client library (libclntsh.so, loaded at run
// time). Not written yet: opening reports whether the library is there and that the transport is
// missing, so a user gets a clear message instead of a crash.
#include "db/oracle/OracleConnection.h"

class TOciConnection : public TOracleConnectionBase {
public:
  void Open(const TConnectParams& Params) override;
  void Close() override {}
  bool Connected() const override { return false; }
  std::string ServerVersion() override;
  std::string ServerVersionFull() override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override { return false; }
  std::unique_ptr<TDBStatementBackend> CreateStatement() override;
};
