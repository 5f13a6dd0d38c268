#include "db/Query.h"

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/SqlLexer.h"
#include "text/TextUtil.h"

using namespace TextUtil;

TQuery::TQuery(TConnection* Connection) { SetConnection(Connection); }

TQuery::~TQuery() {
  try {
    Close();
    Unprepare();
  } catch (...) {
    // Dropping a statement of a broken session must not throw from a destructor.
  }
  if (FConnection) FConnection->DetachQuery(this);
}

void TQuery::SetConnection(TConnection* Connection) {
  if (Connection == FConnection) return;
  Close();
  Unprepare();
  FStatement.reset();
  if (FConnection) FConnection->DetachQuery(this);
  FConnection = Connection;
  if (FConnection) FConnection->AttachQuery(this);
}

std::vector<std::string> TQuery::FindParamNames(std::string_view Sql) {
  std::vector<std::string> Names;
  for (const TSqlToken& T : LexSql(Sql)) {
    if (T.Kind != TSqlTokenKind::Bind) continue;
    const std::string_view Name = T.Text.substr(1);
    bool Seen = false;
    for (const std::string& N : Names)
      if (SameText(N, Name)) {
        Seen = true;
        break;
      }
    if (!Seen) Names.emplace_back(Name);
  }
  return Names;
}

void TQuery::SetSQL(std::string Sql) {
  Close();
  Unprepare();
  FSQL = std::move(Sql);
  FParams.Rebuild(FParamCheck ? FindParamNames(FSQL) : std::vector<std::string>{});
}

void TQuery::SetParamCheck(bool Value) {
  if (Value == FParamCheck) return;
  FParamCheck = Value;
  SetSQL(FSQL);
}

TDBStatementBackend& TQuery::Statement() {
  if (!FConnection) throw EDatabaseError("Query has no connection");
  if (!FStatement) FStatement = FConnection->Backend().CreateStatement();
  return *FStatement;
}

void TQuery::Prepare() {
  if (FPrepared) return;
  Statement().Prepare(FSQL, FParams);
  FPrepared = true;
}

void TQuery::Unprepare() {
  if (!FPrepared) return;
  FPrepared = false;
  if (FStatement) FStatement->Unprepare();
}

void TQuery::Execute() {
  Close();
  if (FAutoPrepare && !FPrepared) Prepare();
  FRowsAffected = 0;
  FRowsAffected = Statement().Execute(FSQL, FParams);
}

void TQuery::Execute(int Iters, int Offset) {
  Close();
  if (Iters <= 0) {
    FRowsAffected = 0;
    return;
  }
  if (Offset < 0 || Offset + Iters > FParams.ArraySize())
    throw EDatabaseError("Array execution of " + std::to_string(Iters) + " rows from offset " + std::to_string(Offset) +
                         " exceeds the parameter array size " + std::to_string(FParams.ArraySize()));
  if (FAutoPrepare && !FPrepared) Prepare();
  FRowsAffected = 0;
  FRowsAffected = Statement().ExecuteArray(FSQL, FParams, Iters, Offset);
}

void TQuery::Open() {
  Close();
  FRowsAffected = 0;
  Attach(Statement().Open(FSQL, FParams));
}

void TQuery::Close() { TDataSet::Close(); }

void TQuery::ConnectionClosing() {
  Close();
  FPrepared = false;
  FStatement.reset();
}
