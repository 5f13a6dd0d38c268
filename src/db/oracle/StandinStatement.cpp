/*
 * Runs one rewritten Oracle-dialect statement over the libpq connection. Rewrite and Bind cache
 * the rewrite and the mapping of its binds onto TParams, and they drop every prepared statement
 * when the SQL or the bound numeric types change. Execute, ExecuteArray, Open and OpenCursor fill
 * FBuffer and send through RunAtomic, which pipelines the commands inside a savepoint when a user
 * transaction is open and turns the first error into an exception. ExecuteArray chooses in order
 * among COPY, one INSERT from arrays, multi-row INSERTs and single-row executions. FPrepared maps
 * a key (0, a row count, ARRAY_KEY or DESCRIBE_KEY) to a server statement name.
 */
#include "db/oracle/StandinStatement.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "db/DBError.h"
#include "db/Params.h"
#include "db/oracle/OracleRewrite.h"
#include "db/oracle/StandinResult.h"
#include "db/oracle/StandinSupport.h"
#include "text/TextUtil.h"

using namespace TextUtil;

TStandinStatement::~TStandinStatement() {
  try {
    Unprepare();
  } catch (...) {
    // The session may already be gone; nothing is left to release then. db/ sits below the
    // logger (log/) in the layer graph, so the failure cannot be logged here.
  }
}

// FWantPrepared makes single-row sends use a named prepared statement.
void TStandinStatement::Prepare(const std::string& Sql, const TParams& Params) {
  Rewrite(Sql);
  Bind(Params);
  FWantPrepared = true;
}

// Clearing FArrayTried, FArraySql and FCopySql makes the next array execution describe the
// statement again.
void TStandinStatement::Unprepare() {
  FWantPrepared = false;
  FArrayTried = false;
  FArraySql.clear();
  FCopySql.clear();
  // Without a session the names are only forgotten.
  if (!FConn.Connected()) {
    FPrepared.clear();
    return;
  }
  if (!FPrepared.empty()) FConn.SettleCursors();
  for (auto& [Rows, Name] : FPrepared) {
    // The answer to DEALLOCATE is ignored.
    TPgResult R(PQexec(FConn.Conn(), ("DEALLOCATE " + Name).c_str()));
    (void)R;
  }
  FPrepared.clear();
}

int64_t TStandinStatement::Execute(const std::string& Sql, const TParams& Params) {
  Rewrite(Sql);
  Bind(Params);
  // Commit, rollback, DDL and transaction commands run directly and report no rows.
  switch (FRewrite.Kind) {
    case TOracleStatementKind::Commit:
      FConn.Commit();
      return 0;
    case TOracleStatementKind::Rollback:
      FConn.Rollback();
      return 0;
    case TOracleStatementKind::Ddl:
      return RunDdl();
    case TOracleStatementKind::Transaction: {
      TPgResult R = FConn.Exec(FRewrite.Sql);
      return 0;
    }
    default: break;
  }
  RequireCurrval();
  FBuffer.Reset(FParamIndex.size());
  // A single execution uses row 0 of each bound parameter.
  for (size_t I = 0; I < FParamIndex.size(); ++I) FBuffer.Set(I, FParams->Items(FParamIndex[I]).Item(0));
  int64_t Rows = 0;
  // There is no failed-row callback, so an error is raised as a plain database error.
  RunAtomic(1, [&](int) { SendOne(FBuffer, 1); }, nullptr, Rows, false);
  return Rows;
}

// Runs Iters rows of the parameter arrays, starting at row Offset.
int64_t TStandinStatement::ExecuteArray(const std::string& Sql, const TParams& Params, int Iters, int Offset) {
  Rewrite(Sql);
  Bind(Params);
  RequireCurrval();
  const size_t K = FParamIndex.size();
  if (FRewrite.Kind == TOracleStatementKind::Ddl || FRewrite.Kind == TOracleStatementKind::Commit ||
      FRewrite.Kind == TOracleStatementKind::Rollback)
    throw EDatabaseError("Array execution needs a DML statement");
  int64_t Rows = 0;
  // The array and COPY forms are worked out only once until Unprepare. A failure leaves FArraySql
  // empty, which selects the forms further down.
  if (FRewrite.CanInsertMultiRow() && K > 0 && !FArrayTried) PrepareArrayInsert();
  if (!FArraySql.empty()) {
    try {
      int Built = 0;
      bool Copy = !FCopySql.empty() && CopyTakesBatch(Iters, Offset);
      if (Copy) {
        FCopyData.Clear();
        AppendCopyRows(Built, Iters, Offset);
        // Narrow rows: this batch and the next ones (as narrow) take the INSERT from arrays.
        if (FCopyData.Size() < COPY_MIN_ROW_BYTES * static_cast<size_t>(Built)) {
          FCopySql.clear();
          Copy = false;
        }
      }
      if (Copy) {
        // COPY reads the values straight into the columns: for wide rows, as those of an import,
        // it costs the server the least per row of the forms measured (bench/db).
        Rows = RunCopy(Built, Iters, Offset);
      } else {
        // One INSERT ... SELECT FROM unnest(arrays) for the whole batch: the fewest bytes to parse
        // and the least server time per row of the INSERT forms measured (see bench/db).
        BuildArrays(Iters, Offset);
        // The failed-row callback answers -1, so the catch below looks for the row itself.
        RunAtomic(1,
                  [&](int) {
                    FBuffer.Reset(K);
                    for (size_t I = 0; I < K; ++I) {
                      FBuffer.Values[I] = FArrays[I].c_str();
                      FBuffer.Lengths[I] = static_cast<int>(FArrays[I].size());
                    }
                    SendCommand(ARRAY_KEY, FArraySql, FBuffer, nullptr, true);
                  },
                  [](pg_result*, int) { return -1; }, Rows, false);
      }
    } catch (const EArrayDMLError& E) {
      // Bad data or a broken constraint: find the row, as Oracle's batch errors name it.
      const std::string& State = E.SqlState();
      // The error is re-thrown as it is when it already names a row, when the batch has a single
      // row, or when its state is neither class 22, class 23 nor OR841.
      if (E.FailedRow() >= 0 || Iters < 2 || (State.rfind("22", 0) != 0 && State.rfind("23", 0) != 0 && State != "OR841"))
        throw;
      throw EArrayDMLError(E.Message(), E.ErrorCode(), E.SqlState(), FindFailingRow(Iters, Offset));
    }
    return Rows;
  }
  if (FRewrite.CanInsertMultiRow() && K > 0) {
    // One INSERT of many rows per command (as many commands as the parameter limit needs), all in
    // one round trip. Measured against COPY in batches of the same size and against pipelined
    // single-row executions, this costs the server the least time per row.
    const int PerCommand = std::max(1, std::min(Iters, MAX_BIND_COUNT / static_cast<int>(K)));
    const int Commands = (Iters + PerCommand - 1) / PerCommand;
    RunAtomic(Commands,
              [&](int C) {
                const int First = Offset + C * PerCommand;
                // The last command takes whatever rows remain.
                const int N = std::min(PerCommand, Offset + Iters - First);
                FBuffer.Reset(K * static_cast<size_t>(N));
                for (int R = 0; R < N; ++R)
                  for (size_t I = 0; I < K; ++I)
                    FBuffer.Set(static_cast<size_t>(R) * K + I, FParams->Items(FParamIndex[I]).Item(First + R));
                SendOne(FBuffer, N);
              },
              [&](pg_result* Error, int Command) { return Command * PerCommand + MultiRowFailedRow(Error); }, Rows,
              false);
  } else {
    // One command per row, so the failing command's index is the failing row.
    RunAtomic(Iters,
              [&](int R) {
                FBuffer.Reset(K);
                for (size_t I = 0; I < K; ++I) FBuffer.Set(I, FParams->Items(FParamIndex[I]).Item(Offset + R));
                SendOne(FBuffer, 1);
              },
              [](pg_result*, int Command) { return Command; }, Rows, false);
  }
  return Rows;
}

// KeepResult keeps the last result that holds rows; a statement that returns none is refused.
std::unique_ptr<TDBResultBackend> TStandinStatement::Open(const std::string& Sql, const TParams& Params) {
  Rewrite(Sql);
  Bind(Params);
  RequireCurrval();
  FBuffer.Reset(FParamIndex.size());
  for (size_t I = 0; I < FParamIndex.size(); ++I) FBuffer.Set(I, FParams->Items(FParamIndex[I]).Item(0));
  int64_t Rows = 0;
  TPgResult Result = RunAtomic(1, [&](int) { SendOne(FBuffer, 1); }, nullptr, Rows, true);
  if (!Result) throw EDatabaseError("The statement returned no rows to read: " + Sql);
  return std::make_unique<TStandinResult>(FConn, std::move(Result), FRewrite.QuotedNames);
}

// Statements that are not queries are run through Open, which reads all rows at once.
std::unique_ptr<TDBResultBackend> TStandinStatement::OpenCursor(const std::string& Sql, const TParams& Params, int FetchRows) {
  Rewrite(Sql);
  if (FRewrite.Kind != TOracleStatementKind::Query) return Open(Sql, Params);
  Bind(Params);
  RequireCurrval();
  const int K = static_cast<int>(FParamIndex.size());
  FBuffer.Reset(FParamIndex.size());
  for (size_t I = 0; I < FParamIndex.size(); ++I) FBuffer.Set(I, FParams->Items(FParamIndex[I]).Item(0));
  const Oid* Types = FTypes.empty() ? nullptr : reinterpret_cast<const Oid*>(FTypes.data());
  pg_conn* C = FConn.Conn();
  // CursorOpening is paired with CursorClosed, both on failure here and when the cursor is
  // released.
  FConn.CursorOpening();
  const std::string Name = "tav_cursor_" + std::to_string(++FConn.FCursorCounter);
  TPgResult Described, Failed;
  try {
    // A failed prepare or declare rolls back to this savepoint instead of aborting an open
    // transaction.
    FConn.ExecRaw("SAVEPOINT tav_cursor");
    // The described statement names each column's table, which a FETCH result does not.
    auto Succeeded = [&Failed](TPgResult R, ExecStatusType Expected) {
      if (R && PQresultStatus(R.Get()) == Expected) return true;
      Failed = std::move(R);
      return false;
    };
    // The unnamed statement is prepared only to get its description, which gives the cursor its
    // field definitions.
    bool Ok = Succeeded(TPgResult(PQprepare(C, "", FRewrite.Sql.c_str(), K, Types)), PGRES_COMMAND_OK);
    if (Ok) {
      Described = TPgResult(PQdescribePrepared(C, ""));
      Ok = Described && PQresultStatus(Described.Get()) == PGRES_COMMAND_OK;
      if (!Ok) Failed = std::move(Described);
    }
    if (Ok) {
      // WITH HOLD keeps the cursor open after the transaction that declared it commits.
      const std::string Declare = "DECLARE " + Name + " NO SCROLL CURSOR WITH HOLD FOR " + FRewrite.Sql;
      Ok = Succeeded(TPgResult(PQexecParams(C, Declare.c_str(), K, Types, FBuffer.Values.data(),
                                            FBuffer.Lengths.data(), FBuffer.Formats.data(), 0)),
                     PGRES_COMMAND_OK);
    }
    if (!Ok) {
      TPgResult Undo(PQexec(C, "ROLLBACK TO SAVEPOINT tav_cursor; RELEASE SAVEPOINT tav_cursor"));
      FConn.RaiseError(Failed.Get());
    }
    FConn.ExecRaw("RELEASE SAVEPOINT tav_cursor");
  } catch (...) {
    FConn.CursorClosed();
    throw;
  }
  auto Cursor = std::make_unique<TStandinCursor>(FConn, std::move(Described), FRewrite.QuotedNames, Name, FetchRows);
  // The first array is fetched right away, so the errors of the query surface here.
  Cursor->Fetch();
  return Cursor;
}

// The same SQL text keeps the rewrite and its prepared statements. Resetting FParams makes Bind
// rebuild the bind index.
void TStandinStatement::Rewrite(const std::string& Sql) {
  if (FHaveRewrite && Sql == FSql) return;
  Unprepare();
  FSql = Sql;
  FRewrite = RewriteOracleSql(Sql);
  FHaveRewrite = true;
  FParams = nullptr;
}

void TStandinStatement::RequireCurrval() {
  if (!FRewrite.CurrvalSequences.empty()) FConn.RequireCurrval(FRewrite.CurrvalSequences);
}

void TStandinStatement::Bind(const TParams& Params) {
  // Binds are matched to parameters by name, without regard to case, and the first match wins. A
  // missing name raises ORA-01008.
  if (FParams != &Params || FParamIndex.size() != FRewrite.Binds.size()) {
    FParamIndex.clear();
    for (const std::string& Name : FRewrite.Binds) {
      int Found = -1;
      for (int I = 0; I < Params.Count(); ++I)
        if (SameText(Params.Items(I).Name(), Name)) {
          Found = I;
          break;
        }
      if (Found < 0) throw EDatabaseError("ORA-01008: not all variables bound (parameter " + Name + ")", 1008);
      FParamIndex.push_back(Found);
    }
    FParams = &Params;
  }
  // Types are judged from row 0 only. A type left 0 lets the server infer it.
  std::vector<unsigned> Types(FParamIndex.size(), 0);
  for (size_t I = 0; I < FParamIndex.size(); ++I) {
    const TParam& P = Params.Items(FParamIndex[I]);
    const TParamValue::TKind K = P.Item(0).Kind;
    // Numbers go typed: an untyped "$1 + 1" would become integer and nvl($1, $2) ambiguous.
    if (IsNumericFieldType(P.DataType()) || (P.DataType() == TFieldType::ftUnknown &&
                                         (K == TParamValue::TKind::Integer || K == TParamValue::TKind::Float)))
      Types[I] = OID_NUMERIC;
  }
  // Prepared statements carry the old types, so they are dropped.
  if (Types != FTypes) {
    Unprepare();
    FTypes = std::move(Types);
  }
}

// A multi-row command repeats the bind types once per row. Single-row sends use key 0, and
// multi-row sends use their row count as key and are always prepared.
void TStandinStatement::SendOne(const TBindBuffer& B, int Rows) {
  std::vector<unsigned> Types;
  if (!FTypes.empty())
    for (int R = 0; R < Rows; ++R) Types.insert(Types.end(), FTypes.begin(), FTypes.end());
  const bool Multi = Rows > 1;
  SendCommand(Multi ? Rows : 0, Multi ? MultiRowSql(Rows) : FRewrite.Sql, B, Types.empty() ? nullptr : Types.data(),
              FWantPrepared || Multi);
}

// In a pipeline the prepare is queued just before its first execution. FPendingPrepares lets
// RunAtomic skip the prepare's own result, and FUnitPrepared lets a failed unit forget the names
// it added.
void TStandinStatement::SendCommand(int Key, const std::string& Text, const TBindBuffer& B, const unsigned* Types, bool Prepared) {
  pg_conn* C = FConn.Conn();
  const int N = static_cast<int>(B.Values.size());
  int Ok;
  if (Prepared) {
    auto It = FPrepared.find(Key);
    if (It == FPrepared.end()) {
      const std::string Name = FConn.NextStatementName();
      if (!PQsendPrepare(C, Name.c_str(), Text.c_str(), N, reinterpret_cast<const Oid*>(Types))) FConn.RaiseError(nullptr);
      ++FPendingPrepares;
      FUnitPrepared.push_back(Key);
      It = FPrepared.emplace(Key, Name).first;
    }
    Ok = PQsendQueryPrepared(C, It->second.c_str(), N, B.Values.data(), B.Lengths.data(), B.Formats.data(), 0);
  } else {
    Ok = PQsendQueryParams(C, Text.c_str(), N, reinterpret_cast<const Oid*>(Types), B.Values.data(), B.Lengths.data(),
                           B.Formats.data(), 0);
  }
  if (!Ok) FConn.RaiseError(nullptr);
}

// Prepares the INSERT to learn the parameter types the server resolved, then builds the array form
// and tries COPY. Inside a transaction a savepoint absorbs any failure.
void TStandinStatement::PrepareArrayInsert() {
  FArrayTried = true;
  FConn.SettleCursors();
  pg_conn* C = FConn.Conn();
  const bool InTransaction = FConn.FInTransaction;
  if (InTransaction) TPgResult Sp = FConn.Exec("SAVEPOINT tav_describe");
  const std::string Name = FConn.NextStatementName();
  const int K = static_cast<int>(FParamIndex.size());
  TPgResult Prep(PQprepare(C, Name.c_str(), FRewrite.Sql.c_str(), K,
                           FTypes.empty() ? nullptr : reinterpret_cast<const Oid*>(FTypes.data())));
  bool Ok = Prep && PQresultStatus(Prep.Get()) == PGRES_COMMAND_OK;
  TPgResult Described, Columns;
  if (Ok) {
    // Registered under DESCRIBE_KEY, so Unprepare deallocates it.
    FPrepared.emplace(DESCRIBE_KEY, Name);
    Described = TPgResult(PQdescribePrepared(C, Name.c_str()));
    // The server must see exactly one parameter per bind.
    Ok = Described && PQresultStatus(Described.Get()) == PGRES_COMMAND_OK && PQnparams(Described.Get()) == K;
  }
  if (Ok && !FRewrite.CopyTable.empty()) {
    // The target columns as the server resolves the INSERT's names: table and attribute numbers.
    const std::string Select = "SELECT " + FRewrite.CopyColumns + " FROM " + FRewrite.CopyTable;
    // The unnamed statement's description gives each target column's table and attribute number,
    // which PrepareCopy checks.
    TPgResult Prep2(PQprepare(C, "", Select.c_str(), 0, nullptr));
    if (Prep2 && PQresultStatus(Prep2.Get()) == PGRES_COMMAND_OK) {
      Columns = TPgResult(PQdescribePrepared(C, ""));
      if (!Columns || PQresultStatus(Columns.Get()) != PGRES_COMMAND_OK) Columns = TPgResult();
    } else if (InTransaction) {
      // A failed describe of the target columns only drops COPY; the array INSERT can still be
      // used.
      TPgResult Undo(PQexec(C, "ROLLBACK TO SAVEPOINT tav_describe"));
    }
  }
  if (InTransaction) {
    if (!Ok) TPgResult Undo(PQexec(C, "ROLLBACK TO SAVEPOINT tav_describe"));
    TPgResult Release(PQexec(C, "RELEASE SAVEPOINT tav_describe"));
  }
  if (!Ok) return;  // the multi-row form runs instead and reports the statement's own error
  std::string Oids;
  // Oids is the parameter type list in parameter order, for example "1700,25".
  for (int I = 0; I < K; ++I) Oids += (I ? "," : "") + std::to_string(PQparamtype(Described.Get(), I));
  // A CHAR column's parameter is named "bpchar", not by its type's name "character": an array of
  // "character" is one of char(1), which would cut every value to its first character.
  TPgResult Names = FConn.Exec("SELECT CASE WHEN t = 0 OR t = 'unknown'::regtype THEN 'text' WHEN t = 'bpchar'::regtype "
                               "THEN 'bpchar' ELSE t::regtype::text END "
                               "FROM unnest('{" + Oids + "}'::oid[]) WITH ORDINALITY AS x(t, n) ORDER BY n");
  std::vector<std::string> TypeNames;
  for (int I = 0; I < PQntuples(Names.Get()); ++I) TypeNames.emplace_back(PQgetvalue(Names.Get(), I, 0));
  // Any short answer leaves FArraySql empty.
  if (static_cast<int>(TypeNames.size()) != K) return;
  FArraySql = FRewrite.ArrayInsertSql(TypeNames);
  if (Columns) PrepareCopy(Described.Get(), Columns.Get());
}

// Writes each parameter's rows as an array literal, such as {1,NULL,"a\"b"}.
void TStandinStatement::BuildArrays(int Rows, int Offset) {
  const size_t K = FParamIndex.size();
  FArrays.resize(K);
  for (size_t I = 0; I < K; ++I) {
    std::string& A = FArrays[I];
    A.assign(1, '{');
    const TParam& P = FParams->Items(FParamIndex[I]);
    for (int R = 0; R < Rows; ++R) {
      if (R) A += ',';
      AppendArrayElement(A, P.Item(Offset + R), FScratch);
    }
    A += '}';
  }
}

// Binary search over row prefixes: each probe runs the array INSERT on the first Mid rows and then
// rolls it back. Good rows are known to succeed and Bad rows to fail. For example, with Iters 8
// and row 5 bad, the probes of 4, 6 and 5 rows leave Bad at 6, so the result is row 5.
int TStandinStatement::FindFailingRow(int Iters, int Offset) {
  pg_conn* C = FConn.Conn();
  const bool OwnTransaction = !FConn.FInTransaction;
  auto Run = [&](const char* Sql) { TPgResult R(PQexec(C, Sql)); return R && PQresultStatus(R.Get()) == PGRES_COMMAND_OK; };
  // Savepoints need a transaction, so one is opened here and rolled back at the end.
  if (OwnTransaction && !Run("BEGIN")) return -1;
  auto PrefixFails = [&](int Rows) {
    BuildArrays(Rows, Offset);
    std::vector<const char*> Values;
    for (const std::string& A : FArrays) Values.push_back(A.c_str());
    Run("SAVEPOINT tav_probe");
    // Parameters are sent untyped, as text; the array SQL's own casts type them.
    TPgResult R(PQexecParams(C, FArraySql.c_str(), static_cast<int>(Values.size()), nullptr, Values.data(), nullptr,
                             nullptr, 0));
    const bool Failed = !R || PQresultStatus(R.Get()) != PGRES_COMMAND_OK;
    Run("ROLLBACK TO SAVEPOINT tav_probe");
    Run("RELEASE SAVEPOINT tav_probe");
    return Failed;
  };
  int Good = 0, Bad = Iters;  // a prefix of Good rows succeeds, one of Bad rows fails
  while (Bad - Good > 1 && FConn.Connected()) {
    const int Mid = Good + (Bad - Good) / 2;
    if (PrefixFails(Mid))
      Bad = Mid;
    else
      Good = Mid;
  }
  if (OwnTransaction) Run("ROLLBACK");
  // A lost connection leaves the answer unknown, so -1 is returned.
  return FConn.Connected() ? Bad - 1 : -1;
}

// A null value becomes NULL, and integers and booleans are written bare. Every other value is
// quoted, with each quote or backslash preceded by a backslash: a"b becomes "a\"b".
void TStandinStatement::AppendArrayElement(std::string& Out, const TParamValue& V, std::string& Scratch) {
  std::string_view Text;
  if (!ElementText(V, Scratch, Text)) {
    Out += "NULL";
    return;
  }
  if (V.Kind == TParamValue::TKind::Integer || V.Kind == TParamValue::TKind::Boolean) {
    Out += Text;
    return;
  }
  Out += '"';
  for (size_t From = 0;;) {
    const size_t At = Text.find_first_of("\"\\", From);
    Out.append(Text.substr(From, At == std::string_view::npos ? std::string_view::npos : At - From));
    if (At == std::string_view::npos) break;
    Out += '\\';
    Out += Text[At];
    From = At + 1;
  }
  Out += '"';
}

// The multi-row SQL is built once for each row count and kept for reuse.
const std::string& TStandinStatement::MultiRowSql(int Rows) {
  auto It = FMultiRowSql.find(Rows);
  if (It == FMultiRowSql.end()) It = FMultiRowSql.emplace(Rows, FRewrite.MultiRowInsertSql(Rows)).first;
  return It->second;
}

// Turns a context naming "parameter $7" into row 2 of the command when K is 3, since (7 - 1) / 3 =
// 2. Without such a context the result is -1.
int TStandinStatement::MultiRowFailedRow(pg_result* Error) const {
  const char* Context = Error ? PQresultErrorField(Error, PG_DIAG_CONTEXT) : nullptr;
  if (!Context) return -1;
  const char* P = std::strstr(Context, "parameter $");
  if (!P) return -1;
  const int Bind = std::atoi(P + 11);
  const int K = static_cast<int>(FParamIndex.size());
  return Bind > 0 && K > 0 ? (Bind - 1) / K : -1;
}

int64_t TStandinStatement::RunDdl() {
  // Oracle commits before and after DDL; an open transaction goes on as a new one.
  const bool Was = FConn.FInTransaction;
  // The pending work is committed before the DDL. A new transaction is started afterwards, whether
  // the DDL succeeds or fails.
  if (Was) FConn.Commit();
  int64_t Rows = 0;
  try {
    TPgResult R = FConn.Exec(FRewrite.Sql);
    Rows = std::atoll(PQcmdTuples(R.Get()));
  } catch (...) {
    if (Was) FConn.StartTransaction();
    throw;
  }
  if (Was) FConn.StartTransaction();
  return Rows;
}

// Pipelines an optional savepoint, Count commands and the release, followed by one sync, then
// reads the results up to the sync. Rows sums the row counts of the statement commands only.
TPgResult TStandinStatement::RunAtomic(int Count, const std::function<void(int)>& Send, const TFailedRowFn& FailedRow,
                                       int64_t& Rows, bool KeepResult) {
  FConn.SettleCursors();
  pg_conn* C = FConn.Conn();
  const bool Savepoint = FConn.FInTransaction;
  const std::string SavepointSql = std::string("SAVEPOINT ") + STATEMENT_SAVEPOINT;
  const std::string ReleaseSql = std::string("RELEASE SAVEPOINT ") + STATEMENT_SAVEPOINT;
  if (!PQenterPipelineMode(C)) FConn.RaiseError(nullptr);
  FPendingPrepares = 0;
  FUnitPrepared.clear();
  bool SendFailed = false;
  std::string SendError;
  // Errors while sending are held back, so the pipeline is still synced and drained before
  // anything is thrown.
  try {
    if (Savepoint) {
      if (!PQsendQueryParams(C, SavepointSql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) FConn.RaiseError(nullptr);
    }
    for (int I = 0; I < Count; ++I) Send(I);
    if (Savepoint && !PQsendQueryParams(C, ReleaseSql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
      FConn.RaiseError(nullptr);
  } catch (const std::exception& E) {
    SendFailed = true;
    SendError = E.what();
  }
  PQpipelineSync(C);

  TPgResult Error, Kept;
  int ErrorCommand = -1;
  // With a savepoint, the savepoint's result is read as command -1, so the statements are numbered
  // 0 to Count - 1.
  int Command = Savepoint ? -1 : 0;  // index of the statement command being read (-1: the savepoint)
  bool Synced = false;
  int Prepares = FPendingPrepares;
  while (!Synced) {
    pg_result* Raw = PQgetResult(C);
    if (!Raw) {
      // A null result only ends one command's results. A broken connection ends the loop without a
      // sync.
      if (PQstatus(C) != CONNECTION_OK) break;
      continue;  // end of one command's results
    }
    TPgResult R(Raw);
    const ExecStatusType St = PQresultStatus(Raw);
    if (St == PGRES_PIPELINE_SYNC) {
      Synced = true;
      break;
    }
    // Only the first fatal error is kept, together with the index of its command.
    if (St == PGRES_FATAL_ERROR && !Error) {
      Error = std::move(R);
      ErrorCommand = Command;
    } else if (St == PGRES_COMMAND_OK || St == PGRES_TUPLES_OK) {
      // A prepare's result has no fields and an empty command status, and it does not advance
      // Command.
      const bool IsPrepare = St == PGRES_COMMAND_OK && Prepares > 0 && PQnfields(Raw) == 0 && *PQcmdStatus(Raw) == '\0';
      if (IsPrepare) {
        --Prepares;
        continue;
      }
      // The savepoint and release results are not counted.
      if (Command >= 0 && Command < Count) {
        Rows += std::atoll(PQcmdTuples(Raw));
        if (KeepResult && St == PGRES_TUPLES_OK) Kept = std::move(R);
      }
    }
    ++Command;  // each command yields one result (prepares were skipped above)
  }
  PQexitPipelineMode(C);
  // Without the sync the connection's state is unknown, so the client library's error is raised.
  if (!Synced) FConn.RaiseError(nullptr);
  if (SendFailed || Error) {
    if (Savepoint) {
      TPgResult Undo(PQexec(C, ("ROLLBACK TO SAVEPOINT " + std::string(STATEMENT_SAVEPOINT) + "; " + ReleaseSql).c_str()));
    }
    // A statement prepared in the failed unit may not exist on the server: prepare it anew.
    for (int Key : FUnitPrepared) FPrepared.erase(Key);
    if (SendFailed) throw EDatabaseError(SendError);
    if (FailedRow) {
      // The failed-row callback runs only when the error came from a statement command.
      const int Row = ErrorCommand >= 0 ? FailedRow(Error.Get(), ErrorCommand) : -1;
      try {
        FConn.RaiseError(Error.Get());
      } catch (const EDatabaseError& E) {
        throw EArrayDMLError(E.Message(), E.ErrorCode(), E.SqlState(), Row);
      }
    }
    // Without a failed-row callback the error is raised without a row.
    FConn.RaiseError(Error.Get());
  }
  return Kept;
}
