#pragma once
// Runs SQL scripts (DDL of the table creator, DROP statements, script files of the command line)
// on a connection.
#include <string>

#include "text/Object.h"

class TConnection;

class TSqlExecutor : public TObject {
public:
  //! Runs every statement of Script in turn; true on success. Errors raise with the server's message.
  virtual bool Execute(const std::string& Script) = 0;
};

//! Runs a script through the data-access layer's script component. After a successful run the
//! connection is closed and opened again, so that later catalog queries see the new objects.
class TUniSqlExecutor : public TSqlExecutor {
public:
  explicit TUniSqlExecutor(TConnection* Connection = nullptr) : FConnection(Connection) {}
  //! The connection is not owned.
  void SetConnection(TConnection* Connection) { FConnection = Connection; }
  TConnection* Connection() const { return FConnection; }

  bool Execute(const std::string& Script) override;

private:
  TConnection* FConnection;
};
