/*
 * Decides whether a batch insert can go to the server as COPY FROM STDIN instead of the INSERT
 * from arrays, and runs it. PrepareCopy runs once, after the array INSERT has been described. It
 * sets FCopySql and FCopyParams only when every copied value's bind type matches its target
 * column, so COPY reads each value as the INSERT would. For each batch, CopyTakesBatch refuses
 * batches whose fallback values are set. AppendCopyRows then fills FCopyData one chunk at a time,
 * and RunCopy streams the chunks, reads the server's answer and, through CopyFailedRow, reports
 * the batch row a COPY error names.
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

// Described is the prepared INSERT and Columns the description of "SELECT columns FROM table".
// Every early return leaves FCopySql empty, so the INSERT from arrays runs instead.
void TStandinStatement::PrepareCopy(pg_result* Described, pg_result* Columns) {
  const std::vector<TCopyValue>& Values = FRewrite.CopyValues;
  const int N = static_cast<int>(Values.size());
  // The copied values and the described columns must pair up one to one, by position.
  if (PQnfields(Columns) != N) return;
  const unsigned Table = PQftable(Columns, 0);
  std::string Numbers;
  for (int I = 0; I < N; ++I) {
    // Each column must be a real attribute of the same table, such as the first column's. An
    // expression or a column of another relation stops COPY. Numbers collects the attribute
    // numbers, for example "3,1,5".
    if (Table == 0 || PQftable(Columns, I) != Table || PQftablecol(Columns, I) <= 0) return;
    Numbers += (I ? "," : "") + std::to_string(PQftablecol(Columns, I));
  }
  // The fourth column is true only for an ordinary or partitioned table without rules or row
  // security, and a column that is neither generated nor an always-identity. Any other column
  // refuses COPY further down.
  TPgResult R = FConn.Exec(
      "SELECT a.attnum, a.atttypid, a.atttypmod, c.relkind IN ('r', 'p') AND NOT c.relhasrules AND NOT "
      "c.relrowsecurity AND a.attgenerated = '' AND a.attidentity <> 'a', CASE WHEN t.typtype = 'd' AND "
      "t.typtypmod < 0 THEN t.typbasetype ELSE 0 END FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
      "JOIN pg_type t ON t.oid = a.atttypid WHERE c.oid = " + std::to_string(Table) + " AND a.attnum IN (" + Numbers + ")");
  struct TColumn {
    unsigned Type = 0;
    unsigned Base = 0;  // the base type of a domain without a modifier (Oracle's NUMBER, CLOB), else 0
    int Mod = -1;
    bool Plain = false;
  };
  std::map<int, TColumn> ByNumber;
  for (int Row = 0; Row < PQntuples(R.Get()); ++Row) {
    // The map is keyed by attribute number, so the second loop finds each column by PQftablecol.
    TColumn& Col = ByNumber[std::atoi(PQgetvalue(R.Get(), Row, 0))];
    Col.Type = static_cast<unsigned>(std::strtoul(PQgetvalue(R.Get(), Row, 1), nullptr, 10));
    Col.Mod = std::atoi(PQgetvalue(R.Get(), Row, 2));
    Col.Plain = *PQgetvalue(R.Get(), Row, 3) == 't';
    Col.Base = static_cast<unsigned>(std::strtoul(PQgetvalue(R.Get(), Row, 4), nullptr, 10));
  }
  const TStandinTypes& T = FConn.FTypes;
  for (int I = 0; I < N; ++I) {
    const auto It = ByNumber.find(PQftablecol(Columns, I));
    // A column missing from the catalog answer, or not plain, refuses COPY.
    if (It == ByNumber.end() || !It->second.Plain) return;
    const TColumn& Col = It->second;
    // Values[I].Bind is the position of this value's parameter in the prepared INSERT.
    const unsigned BindType = PQparamtype(Described, Values[I].Bind);
    // A value the INSERT casts to Oracle's DATE is accepted only for a column of that type bound
    // as timestamp.
    if (Values[I].DateCast) {
      if (Col.Type != T.OracleDate || BindType != OID_TIMESTAMP) return;
      continue;
    }
    // A canonical timestamp holds no digit below microseconds: read into the column's precision
    // by COPY, or cast exactly and then assigned by the INSERT, it rounds once, alike.
    if (Values[I].TimestampCast) {
      if (Col.Type != OID_TIMESTAMP || BindType != OID_TIMESTAMP) return;
      continue;
    }
    // A column with a type modifier (Mod >= 0) is accepted only for the listed types. Any other
    // type with a modifier refuses COPY.
    const bool ModifierAgrees = Col.Mod < 0 || Col.Type == OID_NUMERIC || Col.Type == OID_VARCHAR ||
                              Col.Type == OID_BPCHAR || Col.Type == OID_TIMESTAMP || Col.Type == OID_TIMESTAMPTZ ||
                              Col.Type == T.Varchar2 || Col.Type == T.Nvarchar2;
    // A bind of a domain's base type is read by the base type's input on both ways; the domain's
    // constraints are checked on both.
    if ((BindType != Col.Type && (Col.Base == 0 || BindType != Col.Base)) || !ModifierAgrees) return;
  }
  // FCopyParams keeps, in the order of CopyValues, each value's index into FParams, through
  // FParamIndex.
  FCopySql = "COPY " + FRewrite.CopyTable + " (" + FRewrite.CopyColumns + ") FROM STDIN";
  FCopyParams.clear();
  for (const TCopyValue& V : Values) FCopyParams.push_back(FParamIndex[V.Bind]);
}

// A value with a fallback bind (Fallback >= 0) can be copied only while that fallback is null or
// an empty string in every row of the batch. A single set fallback sends the whole batch to the
// INSERT.
bool TStandinStatement::CopyTakesBatch(int Rows, int Offset) const {
  for (const TCopyValue& V : FRewrite.CopyValues) {
    if (V.Fallback < 0) continue;
    const TParam& P = FParams->Items(FParamIndex[V.Fallback]);
    for (int R = 0; R < Rows; ++R) {
      const TParamValue& Item = P.Item(Offset + R);
      if (Item.Kind != TParamValue::TKind::Null && !(Item.Kind == TParamValue::TKind::String && Item.Text.empty()))
        return false;
    }
  }
  return true;
}

// Next is both input and output: the first batch row, counted from Offset, that is not yet in
// FCopyData. The loop stops once the buffer reaches COPY_CHUNK bytes, and a later call resumes
// there.
void TStandinStatement::AppendCopyRows(int& Next, int Rows, int Offset) {
  TCopyBuffer& Data = FCopyData;
  // The columns' elements, looked up (and their rows checked) once for the rows.
  FCopyColumns.clear();
  for (int Param : FCopyParams) {
    const TParam& P = FParams->Items(Param);
    // The whole range is checked for every column before any row is appended.
    if (Offset < 0 || Offset + Rows > P.ArraySize())
      throw EDatabaseError("Rows " + std::to_string(Offset) + " to " + std::to_string(Offset + Rows) +
                           " are beyond the array of parameter " + P.Name());
    FCopyColumns.push_back(P.Items());
  }
  // The size is tested before each row, so a chunk can pass COPY_CHUNK by the last row appended.
  for (; Next < Rows && Data.Size() < COPY_CHUNK; ++Next) AppendCopyRow(Data, FCopyColumns, Offset + Next, FScratch);
}

// Built rows are already in FCopyData. The savepoint exists only inside the user's transaction, so
// a failed COPY rolls back to it instead of aborting that transaction.
int64_t TStandinStatement::RunCopy(int Built, int Rows, int Offset) {
  FConn.SettleCursors();
  pg_conn* C = FConn.Conn();
  const bool Savepoint = FConn.FInTransaction;
  if (Savepoint) FConn.ExecRaw(std::string("SAVEPOINT ") + STATEMENT_SAVEPOINT);
  TPgResult Error;
  int64_t Written = 0;
  bool Lost = false, Done = false;
  // A null result from PQexec means the client library could not run the command at all.
  TPgResult Start(PQexec(C, FCopySql.c_str()));
  if (!Start) {
    Lost = true;
  } else if (PQresultStatus(Start.Get()) != PGRES_COPY_IN) {
    Error = std::move(Start);
  } else {
    // Rows [0, Built) are in FCopyData already.
    bool Sending = true;
    // Each pass sends the buffer, clears it and refills it from Next. For example, with Built 300
    // and Rows 1000, the first pass sends rows 0 to 299 and AppendCopyRows continues from 300. A
    // failed send ends the loop.
    for (int Next = Built; Sending;) {
      Sending = PQputCopyData(C, FCopyData.Data(), static_cast<int>(FCopyData.Size())) == 1;
      FCopyData.Clear();
      if (Next == Rows) break;
      AppendCopyRows(Next, Rows, Offset);
    }
    // The server answers a refused row at once; the rest of the data is then ignored.
    Lost = PQputCopyEnd(C, Sending ? nullptr : "sending the data failed") != 1;
    while (!Lost) {
      pg_result* Raw = PQgetResult(C);
      if (!Raw) break;
      TPgResult R(Raw);
      const ExecStatusType St = PQresultStatus(Raw);
      if (St == PGRES_COMMAND_OK) {
        // PQcmdTuples holds the COPY's row count as text.
        Written = std::atoll(PQcmdTuples(Raw));
        Done = true;
      } else if (St == PGRES_COPY_IN) {
        Lost = true;  // the end of the data never reached the server
      } else if (!Error) {
        Error = std::move(R);
      }
    }
  }
  // Any error, or no COMMAND_OK, undoes the rows copied so far.
  if (Error || !Done) {
    if (Savepoint) {
      TPgResult Undo(PQexec(C, ("ROLLBACK TO SAVEPOINT " + std::string(STATEMENT_SAVEPOINT) + "; RELEASE SAVEPOINT " +
                                STATEMENT_SAVEPOINT).c_str()));
    }
    // Without the server's answer the client library's own error is all there is.
    if (Lost || !Error) FConn.RaiseError(nullptr);
    // This is the failing row within the batch, or -1 when the error names none.
    const int Row = CopyFailedRow(Error.Get(), Rows);
    try {
      // The connection's error is re-thrown as an EArrayDMLError carrying that row.
      FConn.RaiseError(Error.Get());
    } catch (const EDatabaseError& E) {
      throw EArrayDMLError(E.Message(), E.ErrorCode(), E.SqlState(), Row);
    }
  }
  if (Savepoint) FConn.ExecRaw(std::string("RELEASE SAVEPOINT ") + STATEMENT_SAVEPOINT);
  return Written;
}

int TStandinStatement::CopyFailedRow(pg_result* Error, int Rows) {
  const char* State = PQresultErrorField(Error, PG_DIAG_SQLSTATE);
  const char* Context = PQresultErrorField(Error, PG_DIAG_CONTEXT);
  if (!State || !Context || std::strncmp(Context, "COPY ", 5) != 0) return -1;
  const std::string_view S(State);
  if (S.rfind("22", 0) != 0 && S != "23502" && S != "23514" && S != "23505") return -1;
  const char* At = std::strstr(Context, ", line ");
  if (!At) return -1;
  At += 7;
  int Line = 0;
  const auto Res = std::from_chars(At, At + std::strlen(At), Line);
  // A line number outside 1..Rows cannot be a row of this batch.
  if (Res.ec != std::errc() || Line < 1 || Line > Rows) return -1;
  return Line - 1;
}
