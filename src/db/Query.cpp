#include "db/Query.h"

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/SqlLexer.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! A cursor whose row count was read by a counting statement.
class TCountedResult : public TDBResultBackend {
public:
  TCountedResult(std::unique_ptr<TDBResultBackend> Inner, int64_t Count) : FInner(std::move(Inner)), FCount(Count) {}
  const std::vector<TFieldDef>& FieldDefs() const override { return FInner->FieldDefs(); }
  bool Next() override { return FInner->Next(); }
  bool IsNull(int Field) const override { return FInner->IsNull(Field); }
  std::string_view Value(int Field) const override { return FInner->Value(Field); }
  int64_t RecordCount() const override { return FCount; }

private:
  std::unique_ptr<TDBResultBackend> FInner;
  int64_t FCount;
};

// The query without a trailing top-level ORDER BY clause, which cannot change how many rows it
// has (a clause followed by a row limit or a locking clause is kept).
std::string WithoutFinalOrderBy(const std::string& Sql) {
  const std::vector<TSqlToken> Tokens = LexSql(Sql);
  int Depth = 0;
  size_t Cut = std::string::npos;
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const TSqlToken& T = Tokens[I];
    if (T.Kind == TSqlTokenKind::Symbol && T.Text == "(") ++Depth;
    if (T.Kind == TSqlTokenKind::Symbol && T.Text == ")") --Depth;
    if (Depth != 0 || T.Kind != TSqlTokenKind::Word) continue;
    if (SameText(T.Text, "ORDER")) {
      size_t J = I + 1;
      while (J < Tokens.size() && IsTrivia(Tokens[J])) ++J;
      if (J < Tokens.size() && Tokens[J].Kind == TSqlTokenKind::Word && SameText(Tokens[J].Text, "BY")) Cut = T.Offset;
    } else if (Cut != std::string::npos) {
      for (const char* W : {"FETCH", "OFFSET", "LIMIT", "FOR", "ROWS", "UNION", "INTERSECT", "MINUS", "EXCEPT"})
        if (SameText(T.Text, W)) Cut = std::string::npos;
    }
  }
  return Cut == std::string::npos ? Sql : Sql.substr(0, Cut);
}

}  // namespace

TQuery::TQuery(TConnection* Connection) { SetConnection(Connection); }

TQuery::~TQuery() {
  try {
    Close();
    Unprepare();
  } catch (...) {
    // Dropping a statement of a broken session must not throw from a destructor. db/ sits below
    // the logger (log/) in the layer graph, so the failure cannot be logged here.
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
  if (FFetchAll) {
    Attach(Statement().Open(FSQL, FParams));
    return;
  }
  // Counted first: on the stand-in, another statement run while a cursor is open makes the server
  // keep the cursor's whole result.
  const int64_t Count = FQueryRecCount ? CountRecords() : -1;
  std::unique_ptr<TDBResultBackend> Result = Statement().OpenCursor(FSQL, FParams, FFetchRows);
  if (Count >= 0) Result = std::make_unique<TCountedResult>(std::move(Result), Count);
  Attach(std::move(Result));
}

int64_t TQuery::CountRecords() {
  TQuery Counter(FConnection);
  Counter.SetParamCheck(FParamCheck);
  Counter.SetAutoPrepare(false);
  // The line break ends a line comment at the end of the query.
  Counter.SetSQL("select count(*) from (" + WithoutFinalOrderBy(FSQL) + "\n) tav_count");
  for (int I = 0; I < FParams.Count(); ++I)
    if (TParam* P = Counter.FindParam(FParams.Items(I).Name())) *P = FParams.Items(I);
  try {
    Counter.Open();
    return Counter.Fields(0).AsInteger();
  } catch (const EDatabaseError& E) {
    throw ERecordCountError(E.Message(), E.ErrorCode(), E.SqlState());
  }
}

void TQuery::Close() { TDataSet::Close(); }

void TQuery::ConnectionClosing() {
  Close();
  FPrepared = false;
  FStatement.reset();
}
