/*
 * Logs the script, runs it through a script runner scoped to a block on the held connection, then
 * reopens that connection.
 */
#include "dest/oracle/SqlExecutor.h"

#include "db/Connection.h"
#include "db/Script.h"
#include "dest/oracle/DBUtil.h"
#include "log/Log.h"
#include "text/Exception.h"

bool TUniSqlExecutor::Execute(const std::string& Script) {
  if (!FConnection) throw Exception("TUniSqlExecutor.Execute: no connection");
  TLog::Global().Info("TUniSqlExecutor.Execute: " + Script);
  {
    TScript Runner(FConnection);
    Runner.SetSQL(Script);
    Runner.Execute();
  }
  // Reached only when the run returns, and after the runner is destroyed.
  Reconnect(*FConnection);
  return true;
}
