#include "db/oracle/StandinConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <fmt/format.h>

#include "db/DBError.h"
#include "db/Params.h"
#include "db/oracle/OracleProvider.h"
#include "db/oracle/OracleRewrite.h"
#include "text/StringList.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

constexpr unsigned OID_BOOL = 16, OID_BYTEA = 17, OID_INT8 = 20, OID_INT2 = 21, OID_INT4 = 23, OID_TEXT = 25,
                   OID_OID = 26, OID_FLOAT4 = 700, OID_FLOAT8 = 701, OID_BPCHAR = 1042, OID_VARCHAR = 1043,
                   OID_DATE = 1082, OID_TIME = 1083, OID_TIMESTAMP = 1114, OID_TIMESTAMPTZ = 1184,
                   OID_INTERVAL = 1186, OID_NUMERIC = 1700, OID_NAME = 19, OID_CHAR = 18;
//! PostgreSQL refuses statements with more parameters than this.
constexpr int MAX_BIND_COUNT = 65535;
//! Bytes of COPY data handed to the client library at a time.
constexpr size_t COPY_CHUNK = 256 * 1024;
//! Narrower rows (bytes of COPY data per row) go as the INSERT from arrays. A COPY's fixed cost
//! grows with the rows the server buffers before its first flush (up to 1000, or 64 kB of rows),
//! so it pays off only for wide rows: measured in batches of 1000 (server CPU per row), 35 bytes
//! in 3 columns: COPY 1.75 us, INSERT from arrays 1.10 us; 74 bytes in 6 columns: 2.05 / 1.85 us;
//! 85 bytes in 8 columns: 1.95 / 2.2 us; 111 bytes in 10 columns: 2.05 / 2.7 us.
constexpr size_t COPY_MIN_ROW_BYTES = 80;
constexpr const char* STATEMENT_SAVEPOINT = "tav_statement";

// SQL states with an Oracle error of the same meaning; the code is put in front of the message.
struct TErrorMapping {
  const char* SqlState;
  int OraCode;
};
constexpr TErrorMapping ERROR_MAPPINGS[] = {
    {"23505", 1},     {"42P01", 942},   {"22001", 12899}, {"23502", 1400},  {"22003", 1438},
    {"42703", 904},   {"42P07", 955},   {"23503", 2291},  {"40P01", 60},    {"57014", 1013},
    {"42501", 1031},  {"28P01", 1017},  {"28000", 1017},  {"3D000", 12505}, {"42601", 900},
    {"22012", 1476},  {"42883", 904},   {"23514", 2290},  {"22008", 1847},  {"22007", 1858},
    {"OR841", 1841},  {"42704", 902},   {"2BP01", 2449},  {"08006", 3113},  {"08003", 3114},  {"55P03", 54},
};

int OracleCodeFor(const std::string& SqlState, const std::string& Message) {
  if (SqlState == "22023" && PosText("too long", Message) != std::string::npos) return 12899;
  if (SqlState == "22P02") return PosText("numeric", Message) != std::string::npos ? 1722 : 0;
  for (const TErrorMapping& M : ERROR_MAPPINGS)
    if (SqlState == M.SqlState) return M.OraCode;
  return 0;
}

std::string OraPrefix(int Code) { return fmt::format("ORA-{:05d}: ", Code); }

// Writes one parameter element as libpq wants it: text (or raw bytes in binary format), or null.
// Oracle reads an empty string as null, so an empty text is sent as null.
struct TBindBuffer {
  std::vector<const char*> Values;
  std::vector<int> Lengths;
  std::vector<int> Formats;
  std::vector<std::string> Scratch;  // converted numbers; reserved up front so pointers stay valid

  void Reset(size_t Count) {
    Values.assign(Count, nullptr);
    Lengths.assign(Count, 0);
    Formats.assign(Count, 0);
    Scratch.clear();
    Scratch.reserve(Count);
  }
  void Set(size_t I, const TParamValue& V) {
    switch (V.Kind) {
      case TParamValue::TKind::Null: Values[I] = nullptr; break;
      case TParamValue::TKind::String:
        Values[I] = V.Text.empty() ? nullptr : V.Text.c_str();
        Lengths[I] = static_cast<int>(V.Text.size());
        break;
      case TParamValue::TKind::Bytes:
        Values[I] = V.Text.empty() ? nullptr : V.Text.data();
        Lengths[I] = static_cast<int>(V.Text.size());
        Formats[I] = 1;
        break;
      default:
        Scratch.push_back(V.AsText());
        Values[I] = Scratch.back().c_str();
        Lengths[I] = static_cast<int>(Scratch.back().size());
        break;
    }
  }
};

// The text a parameter element is sent as; false for null and for the empty string (Oracle's
// null). Numbers and bytes are written into Scratch, which Text then points into.
bool ElementText(const TParamValue& V, std::string& Scratch, std::string_view& Text) {
  switch (V.Kind) {
    case TParamValue::TKind::Null: return false;
    case TParamValue::TKind::Integer:
    case TParamValue::TKind::Boolean: {
      char Buf[24];
      const auto Res = std::to_chars(Buf, Buf + sizeof Buf, V.Int);
      Scratch.assign(Buf, Res.ptr);
      break;
    }
    case TParamValue::TKind::Float: {
      char Buf[64];
      const auto Res = std::to_chars(Buf, Buf + sizeof Buf, V.Float);
      // The shortest exact form, as AsText writes it; the words for infinities and NaN as well.
      if (std::isfinite(V.Float) && Res.ec == std::errc())
        Scratch.assign(Buf, Res.ptr);
      else
        Scratch = V.AsText();
      break;
    }
    case TParamValue::TKind::String:
      if (V.Text.empty()) return false;
      Text = V.Text;
      return true;
    case TParamValue::TKind::Bytes: {
      if (V.Text.empty()) return false;
      static const char HEX[] = "0123456789abcdef";
      Scratch.assign("\\x");
      for (unsigned char Ch : V.Text) {
        Scratch += HEX[Ch >> 4];
        Scratch += HEX[Ch & 15];
      }
      break;
    }
  }
  Text = Scratch;
  return true;
}

// Appends Text to COPY data in text format: backslash, tab, line feed and carriage return are
// escaped, so one row stays one line.
void AppendCopyText(std::string& Out, std::string_view Text) {
  size_t From = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char Ch = Text[I];
    if (static_cast<unsigned char>(Ch) > '\r' && Ch != '\\') continue;
    const char* Escaped = Ch == '\\' ? "\\\\" : Ch == '\t' ? "\\t" : Ch == '\n' ? "\\n" : Ch == '\r' ? "\\r" : nullptr;
    if (!Escaped) continue;
    Out.append(Text.data() + From, I - From);
    Out.append(Escaped, 2);
    From = I + 1;
  }
  Out.append(Text.data() + From, Text.size() - From);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Result

//! How a column's text is turned into the layer's canonical form.
enum class TValueForm : uint8_t { AsIs, Number, Boolean, TimeStampTz, Bytes };

class TStandinResult : public TDBResultBackend {
public:
  TStandinResult(TStandinConnection& Conn, TPgResult Result, const std::vector<std::string>& QuotedNames)
      : FResult(std::move(Result)) {
    pg_result* R = FResult.Get();
    FRows = PQntuples(R);
    const int N = PQnfields(R);
    FForms.resize(N);
    FScratch.resize(N);
    for (int I = 0; I < N; ++I) {
      TFieldDef D;
      D.Name = PQfname(R, I);
      // Oracle folds unquoted names to upper case; the stand-in folds them to lower case.
      bool HasUpper = false;
      for (char C : D.Name)
        if (C >= 'A' && C <= 'Z') HasUpper = true;
      if (!HasUpper && std::find(QuotedNames.begin(), QuotedNames.end(), D.Name) == QuotedNames.end())
        D.Name = UpperCase(D.Name);
      Describe(Conn, PQftype(R, I), PQfmod(R, I), PQftable(R, I), PQftablecol(R, I), D, FForms[I]);
      FDefs.push_back(std::move(D));
    }
  }

  const std::vector<TFieldDef>& FieldDefs() const override { return FDefs; }
  bool Next() override {
    if (FRow + 1 >= FRows) {
      FRow = FRows;
      return false;
    }
    ++FRow;
    return true;
  }
  bool IsNull(int Field) const override { return PQgetisnull(FResult.Get(), FRow, Field) != 0; }
  std::string_view Value(int Field) const override {
    const char* V = PQgetvalue(FResult.Get(), FRow, Field);
    const size_t Len = static_cast<size_t>(PQgetlength(FResult.Get(), FRow, Field));
    std::string& S = FScratch[Field];
    switch (FForms[Field]) {
      case TValueForm::AsIs: return std::string_view(V, Len);
      case TValueForm::Number: {
        std::string_view T(V, Len);
        if (T.find('.') == std::string_view::npos || T.find_first_of("eE") != std::string_view::npos) return T;
        size_t E = T.size();
        while (E > 0 && T[E - 1] == '0') --E;
        if (E > 0 && T[E - 1] == '.') --E;
        return T.substr(0, E);
      }
      case TValueForm::Boolean: return (Len > 0 && V[0] == 't') ? "1" : "0";
      case TValueForm::TimeStampTz: {
        // "2024-01-02 03:04:05.5+02" -> "2024-01-02 03:04:05.5 +02:00"
        std::string_view T(V, Len);
        const size_t Sign = T.find_last_of("+-");
        if (Sign == std::string_view::npos || Sign < 19) return T;
        S.assign(T.substr(0, Sign));
        S += ' ';
        S += T.substr(Sign, 3);
        S += ':';
        S += T.size() >= Sign + 6 ? T.substr(Sign + 4, 2) : std::string_view("00");
        return S;
      }
      case TValueForm::Bytes: {
        size_t Out = 0;
        unsigned char* Raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(V), &Out);
        if (!Raw) return {};
        S.assign(reinterpret_cast<const char*>(Raw), Out);
        PQfreemem(Raw);
        return S;
      }
    }
    return std::string_view(V, Len);
  }
  int64_t RecordCount() const override { return FRows; }

protected:
  //! Replaces the rows by those of another result with the same columns (a cursor's next array).
  void SetRows(TPgResult Rows) {
    FResult = std::move(Rows);
    FRows = PQntuples(FResult.Get());
    FRow = -1;
  }

private:
  static void Describe(TStandinConnection& Conn, unsigned Type, int Mod, unsigned Table, int Column, TFieldDef& D,
                       TValueForm& Form) {
    const TStandinTypes& T = Conn.FTypes;
    Form = TValueForm::AsIs;
    if ((Type == OID_TEXT || Type == OID_BYTEA) && Table != 0 && Column > 0) {
      const unsigned Declared = Conn.DeclaredType(Table, Column);
      if (Declared != 0) Type = Declared;
    }
    const int Chars = Mod >= 4 ? Mod - 4 : 0;
    if (Type == OID_NUMERIC) {
      Form = TValueForm::Number;
      if (Mod >= 4) {
        D.Precision = ((Mod - 4) >> 16) & 0xffff;
        D.Scale = (Mod - 4) & 0x7ff;
      }
      if (D.Precision > 0 && D.Scale == 0 && D.Precision <= 9) D.DataType = TFieldType::ftInteger;
      else if (D.Precision > 0 && D.Scale == 0 && D.Precision <= 18) D.DataType = TFieldType::ftLargeint;
      else D.DataType = TFieldType::ftFloat;
    } else if (Type == OID_INT2 || Type == OID_INT4) {
      D.DataType = TFieldType::ftInteger;
    } else if (Type == OID_INT8 || Type == OID_OID) {
      D.DataType = TFieldType::ftLargeint;
    } else if (Type == OID_FLOAT4 || Type == OID_FLOAT8) {
      D.DataType = TFieldType::ftFloat;
      Form = TValueForm::Number;
    } else if (Type == OID_BOOL) {
      D.DataType = TFieldType::ftBoolean;
      Form = TValueForm::Boolean;
    } else if (Type == T.Varchar2 || Type == OID_VARCHAR) {
      D.DataType = Conn.FUseUnicode ? TFieldType::ftWideString : TFieldType::ftString;
      D.Size = Chars;
    } else if (Type == T.Nvarchar2) {
      D.DataType = TFieldType::ftWideString;
      D.Size = Chars;
    } else if (Type == OID_BPCHAR || Type == OID_CHAR) {
      D.DataType = TFieldType::ftFixedChar;
      D.Size = Chars;
    } else if (Type == OID_TEXT || Type == OID_NAME) {
      D.DataType = Conn.FUseUnicode ? TFieldType::ftWideString : TFieldType::ftString;
    } else if (Type == T.Clob || Type == T.Nclob) {
      D.DataType = Type == T.Nclob || Conn.FUseUnicode ? TFieldType::ftWideMemo : TFieldType::ftOraClob;
    } else if (Type == T.Long) {
      D.DataType = TFieldType::ftMemo;
    } else if (Type == T.OracleDate) {
      D.DataType = TFieldType::ftDateTime;
    } else if (Type == OID_DATE) {
      D.DataType = TFieldType::ftDate;
    } else if (Type == OID_TIME) {
      D.DataType = TFieldType::ftTime;
    } else if (Type == OID_TIMESTAMP && Mod == 0) {
      // Oracle's DATE is a domain over timestamp(0), and results show a domain as its base type.
      D.DataType = TFieldType::ftDateTime;
    } else if (Type == OID_TIMESTAMP) {
      D.DataType = TFieldType::ftTimeStamp;
      D.Scale = Mod >= 0 ? Mod : 6;
    } else if (Type == OID_TIMESTAMPTZ) {
      D.DataType = TFieldType::ftTimeStampOffset;
      D.Scale = Mod >= 0 ? Mod : 6;
      Form = TValueForm::TimeStampTz;
    } else if (Type == OID_INTERVAL) {
      D.DataType = TFieldType::ftOraInterval;
    } else if (Type == T.Blob) {
      D.DataType = TFieldType::ftOraBlob;
      Form = TValueForm::Bytes;
    } else if (Type == T.Raw) {
      D.DataType = TFieldType::ftVarBytes;
      D.Size = Chars;
      Form = TValueForm::Bytes;
    } else if (Type == OID_BYTEA) {
      D.DataType = TFieldType::ftBlob;
      Form = TValueForm::Bytes;
    } else {
      D.DataType = TFieldType::ftString;
    }
  }

  TPgResult FResult;
  std::vector<TFieldDef> FDefs;
  std::vector<TValueForm> FForms;
  mutable std::vector<std::string> FScratch;
  int FRows = 0;
  int FRow = -1;
};

//! A server-side cursor read one array of rows at a time (see the header). Closed on the server
//! as soon as its last row has arrived, or when it is destroyed.
class TStandinCursor : public TStandinResult {
public:
  TStandinCursor(TStandinConnection& Conn, TPgResult Described, const std::vector<std::string>& QuotedNames,
                 std::string Name, int FetchRows)
      : TStandinResult(Conn, std::move(Described), QuotedNames), FConn(Conn), FName(std::move(Name)),
        FFetchRows(std::max(1, FetchRows)), FGeneration(Conn.FCursorTransaction ? Conn.FCursorGeneration : 0) {}
  ~TStandinCursor() override { Release(); }

  bool Next() override {
    if (TStandinResult::Next()) return true;
    if (FDone) return false;
    Fetch();
    return TStandinResult::Next();
  }
  int64_t RecordCount() const override { return -1; }

  //! Reads the next array of rows in place of the current one.
  void Fetch() {
    if (FGeneration != 0 && FConn.FFailedGeneration == FGeneration && FConn.FSettleError) {
      FDone = true;
      Release();
      throw EDatabaseError(*FConn.FSettleError);
    }
    pg_conn* C = FConn.Conn();
    // Inside a transaction a failing fetch must not abort it (nor the other cursors in it).
    const bool Savepoint = FConn.FInTransaction || FConn.FCursorTransaction;
    const std::string Fetch = "FETCH FORWARD " + std::to_string(FFetchRows) + " FROM " + FName;
    const std::string Sql = Savepoint ? "SAVEPOINT tav_fetch; " + Fetch + "; RELEASE SAVEPOINT tav_fetch" : Fetch;
    if (!PQsendQuery(C, Sql.c_str())) FConn.RaiseError(nullptr);
    TPgResult Rows, Error;
    while (pg_result* Raw = PQgetResult(C)) {
      TPgResult R(Raw);
      const ExecStatusType St = PQresultStatus(Raw);
      if (St == PGRES_TUPLES_OK)
        Rows = std::move(R);
      else if (St == PGRES_FATAL_ERROR && !Error)
        Error = std::move(R);
    }
    if (Error || !Rows) {
      FDone = true;
      if (Savepoint && FConn.Connected())
        TPgResult Undo(PQexec(C, "ROLLBACK TO SAVEPOINT tav_fetch; RELEASE SAVEPOINT tav_fetch"));
      Release();
      FConn.RaiseError(Error.Get());
    }
    if (PQntuples(Rows.Get()) < FFetchRows) FDone = true;
    SetRows(std::move(Rows));
    if (FDone) Release();
  }

private:
  void Release() noexcept {
    if (!FOpen) return;
    FOpen = false;
    try {
      if (FConn.Connected()) FConn.ExecQuietly("CLOSE " + FName);
    } catch (...) {
      // The cursor goes with its session. db/ sits below the logger (log/) in the layer graph, so
      // a failed close cannot be logged here.
    }
    FConn.CursorClosed();
  }

  TStandinConnection& FConn;
  std::string FName;
  int FFetchRows;
  unsigned FGeneration;  // the cursors' own transaction it was declared in; 0 for the user's
  bool FDone = false;
  bool FOpen = true;
};

// ---------------------------------------------------------------------------------------------
// Statement

class TStandinStatement : public TDBStatementBackend {
public:
  explicit TStandinStatement(TStandinConnection& Conn) : FConn(Conn) {}
  ~TStandinStatement() override {
    try {
      Unprepare();
    } catch (...) {
      // The session may already be gone; nothing is left to release then. db/ sits below the
      // logger (log/) in the layer graph, so the failure cannot be logged here.
    }
  }

  void Prepare(const std::string& Sql, const TParams& Params) override {
    Rewrite(Sql);
    Bind(Params);
    FWantPrepared = true;
  }

  void Unprepare() override {
    FWantPrepared = false;
    FArrayTried = false;
    FArraySql.clear();
    FCopySql.clear();
    if (!FConn.Connected()) {
      FPrepared.clear();
      return;
    }
    if (!FPrepared.empty()) FConn.SettleCursors();
    for (auto& [Rows, Name] : FPrepared) {
      TPgResult R(PQexec(FConn.Conn(), ("DEALLOCATE " + Name).c_str()));
      (void)R;
    }
    FPrepared.clear();
  }

  int64_t Execute(const std::string& Sql, const TParams& Params) override {
    Rewrite(Sql);
    Bind(Params);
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
    FBuffer.Reset(FParamIndex.size());
    for (size_t I = 0; I < FParamIndex.size(); ++I) FBuffer.Set(I, FParams->Items(FParamIndex[I]).Item(0));
    int64_t Rows = 0;
    RunAtomic(1, [&](int) { SendOne(FBuffer, 1); }, nullptr, Rows, false);
    return Rows;
  }

  int64_t ExecuteArray(const std::string& Sql, const TParams& Params, int Iters, int Offset) override {
    Rewrite(Sql);
    Bind(Params);
    const size_t K = FParamIndex.size();
    if (FRewrite.Kind == TOracleStatementKind::Ddl || FRewrite.Kind == TOracleStatementKind::Commit ||
        FRewrite.Kind == TOracleStatementKind::Rollback)
      throw EDatabaseError("Array execution needs a DML statement");
    int64_t Rows = 0;
    if (FRewrite.CanInsertMultiRow() && K > 0 && !FArrayTried) PrepareArrayInsert();
    if (!FArraySql.empty()) {
      try {
        int Built = 0;
        bool Copy = !FCopySql.empty() && CopyTakesBatch(Iters, Offset);
        if (Copy) {
          FCopyData.clear();
          AppendCopyRows(Built, Iters, Offset);
          // Narrow rows: this batch and the next ones (as narrow) take the INSERT from arrays.
          if (FCopyData.size() < COPY_MIN_ROW_BYTES * static_cast<size_t>(Built)) {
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

  std::unique_ptr<TDBResultBackend> Open(const std::string& Sql, const TParams& Params) override {
    Rewrite(Sql);
    Bind(Params);
    FBuffer.Reset(FParamIndex.size());
    for (size_t I = 0; I < FParamIndex.size(); ++I) FBuffer.Set(I, FParams->Items(FParamIndex[I]).Item(0));
    int64_t Rows = 0;
    TPgResult Result = RunAtomic(1, [&](int) { SendOne(FBuffer, 1); }, nullptr, Rows, true);
    if (!Result) throw EDatabaseError("The statement returned no rows to read: " + Sql);
    return std::make_unique<TStandinResult>(FConn, std::move(Result), FRewrite.QuotedNames);
  }

  std::unique_ptr<TDBResultBackend> OpenCursor(const std::string& Sql, const TParams& Params, int FetchRows) override {
    Rewrite(Sql);
    if (FRewrite.Kind != TOracleStatementKind::Query) return Open(Sql, Params);
    Bind(Params);
    const int K = static_cast<int>(FParamIndex.size());
    FBuffer.Reset(FParamIndex.size());
    for (size_t I = 0; I < FParamIndex.size(); ++I) FBuffer.Set(I, FParams->Items(FParamIndex[I]).Item(0));
    const Oid* Types = FTypes.empty() ? nullptr : reinterpret_cast<const Oid*>(FTypes.data());
    pg_conn* C = FConn.Conn();
    FConn.CursorOpening();
    const std::string Name = "tav_cursor_" + std::to_string(++FConn.FCursorCounter);
    TPgResult Described, Failed;
    try {
      FConn.ExecRaw("SAVEPOINT tav_cursor");
      // The described statement names each column's table, which a FETCH result does not.
      auto Succeeded = [&Failed](TPgResult R, ExecStatusType Expected) {
        if (R && PQresultStatus(R.Get()) == Expected) return true;
        Failed = std::move(R);
        return false;
      };
      bool Ok = Succeeded(TPgResult(PQprepare(C, "", FRewrite.Sql.c_str(), K, Types)), PGRES_COMMAND_OK);
      if (Ok) {
        Described = TPgResult(PQdescribePrepared(C, ""));
        Ok = Described && PQresultStatus(Described.Get()) == PGRES_COMMAND_OK;
        if (!Ok) Failed = std::move(Described);
      }
      if (Ok) {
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
    Cursor->Fetch();
    return Cursor;
  }

private:
  using TFailedRowFn = std::function<int(pg_result*, int)>;

  void Rewrite(const std::string& Sql) {
    if (FHaveRewrite && Sql == FSql) return;
    Unprepare();
    FSql = Sql;
    FRewrite = RewriteOracleSql(Sql);
    FHaveRewrite = true;
    FParams = nullptr;
  }

  // Maps each bind of the rewritten text to its parameter and works out the parameter types.
  void Bind(const TParams& Params) {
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
    std::vector<unsigned> Types(FParamIndex.size(), 0);
    for (size_t I = 0; I < FParamIndex.size(); ++I) {
      const TParam& P = Params.Items(FParamIndex[I]);
      const TParamValue::TKind K = P.Item(0).Kind;
      // Numbers go typed: an untyped "$1 + 1" would become integer and nvl($1, $2) ambiguous.
      if (IsNumericFieldType(P.DataType()) || (P.DataType() == TFieldType::ftUnknown &&
                                           (K == TParamValue::TKind::Integer || K == TParamValue::TKind::Float)))
        Types[I] = OID_NUMERIC;
    }
    if (Types != FTypes) {
      Unprepare();
      FTypes = std::move(Types);
    }
  }

  // Queues one execution of the statement (Rows > 1: the multi-row INSERT of that many rows).
  void SendOne(const TBindBuffer& B, int Rows) {
    std::vector<unsigned> Types;
    if (!FTypes.empty())
      for (int R = 0; R < Rows; ++R) Types.insert(Types.end(), FTypes.begin(), FTypes.end());
    const bool Multi = Rows > 1;
    SendCommand(Multi ? Rows : 0, Multi ? MultiRowSql(Rows) : FRewrite.Sql, B, Types.empty() ? nullptr : Types.data(),
                FWantPrepared || Multi);
  }

  // Queues one command; a prepared one is parsed on the server the first time (Key names it).
  void SendCommand(int Key, const std::string& Text, const TBindBuffer& B, const unsigned* Types, bool Prepared) {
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

  // Works out, once per statement text and parameter types, the array form of a one-row INSERT:
  // the server tells the type of each bind, and the batch then travels as one array per bind.
  void PrepareArrayInsert() {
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
      FPrepared.emplace(DESCRIBE_KEY, Name);
      Described = TPgResult(PQdescribePrepared(C, Name.c_str()));
      Ok = Described && PQresultStatus(Described.Get()) == PGRES_COMMAND_OK && PQnparams(Described.Get()) == K;
    }
    if (Ok && !FRewrite.CopyTable.empty()) {
      // The target columns as the server resolves the INSERT's names: table and attribute numbers.
      const std::string Select = "SELECT " + FRewrite.CopyColumns + " FROM " + FRewrite.CopyTable;
      TPgResult Prep2(PQprepare(C, "", Select.c_str(), 0, nullptr));
      if (Prep2 && PQresultStatus(Prep2.Get()) == PGRES_COMMAND_OK) {
        Columns = TPgResult(PQdescribePrepared(C, ""));
        if (!Columns || PQresultStatus(Columns.Get()) != PGRES_COMMAND_OK) Columns = TPgResult();
      } else if (InTransaction) {
        TPgResult Undo(PQexec(C, "ROLLBACK TO SAVEPOINT tav_describe"));
      }
    }
    if (InTransaction) {
      if (!Ok) TPgResult Undo(PQexec(C, "ROLLBACK TO SAVEPOINT tav_describe"));
      TPgResult Release(PQexec(C, "RELEASE SAVEPOINT tav_describe"));
    }
    if (!Ok) return;  // the multi-row form runs instead and reports the statement's own error
    std::string Oids;
    for (int I = 0; I < K; ++I) Oids += (I ? "," : "") + std::to_string(PQparamtype(Described.Get(), I));
    TPgResult Names = FConn.Exec("SELECT CASE WHEN t = 0 OR t = 'unknown'::regtype THEN 'text' ELSE t::regtype::text END "
                                 "FROM unnest('{" + Oids + "}'::oid[]) WITH ORDINALITY AS x(t, n) ORDER BY n");
    std::vector<std::string> TypeNames;
    for (int I = 0; I < PQntuples(Names.Get()); ++I) TypeNames.emplace_back(PQgetvalue(Names.Get(), I, 0));
    if (static_cast<int>(TypeNames.size()) != K) return;
    FArraySql = FRewrite.ArrayInsertSql(TypeNames);
    if (Columns) PrepareCopy(Described.Get(), Columns.Get());
  }

  // Decides, once per statement text and parameter types, whether a batch may travel as COPY.
  // COPY reads each value with the column type's input and the column's modifier, where the INSERT
  // reads the bind in its own type and then assigns it to the column: the two agree when the bind
  // has the column's type (or is the base type of a domain without a modifier) and the modifier is
  // one whose input and assignment round and refuse alike (numbers, texts, timestamps), or when the
  // value is a canonical date going into a DATE column or a canonical timestamp into a TIMESTAMP one. The target must be a plain table without
  // rules or row security (COPY ignores rules and refuses row security), and no column may be
  // generated or an identity written ALWAYS. Row triggers, defaults of the other columns and
  // constraints act alike on both.
  void PrepareCopy(pg_result* Described, pg_result* Columns) {
    const std::vector<TCopyValue>& Values = FRewrite.CopyValues;
    const int N = static_cast<int>(Values.size());
    if (PQnfields(Columns) != N) return;
    const unsigned Table = PQftable(Columns, 0);
    std::string Numbers;
    for (int I = 0; I < N; ++I) {
      if (Table == 0 || PQftable(Columns, I) != Table || PQftablecol(Columns, I) <= 0) return;
      Numbers += (I ? "," : "") + std::to_string(PQftablecol(Columns, I));
    }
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
      TColumn& Col = ByNumber[std::atoi(PQgetvalue(R.Get(), Row, 0))];
      Col.Type = static_cast<unsigned>(std::strtoul(PQgetvalue(R.Get(), Row, 1), nullptr, 10));
      Col.Mod = std::atoi(PQgetvalue(R.Get(), Row, 2));
      Col.Plain = *PQgetvalue(R.Get(), Row, 3) == 't';
      Col.Base = static_cast<unsigned>(std::strtoul(PQgetvalue(R.Get(), Row, 4), nullptr, 10));
    }
    const TStandinTypes& T = FConn.FTypes;
    for (int I = 0; I < N; ++I) {
      const auto It = ByNumber.find(PQftablecol(Columns, I));
      if (It == ByNumber.end() || !It->second.Plain) return;
      const TColumn& Col = It->second;
      const unsigned BindType = PQparamtype(Described, Values[I].Bind);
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
      const bool ModifierAgrees = Col.Mod < 0 || Col.Type == OID_NUMERIC || Col.Type == OID_VARCHAR ||
                                Col.Type == OID_BPCHAR || Col.Type == OID_TIMESTAMP || Col.Type == OID_TIMESTAMPTZ ||
                                Col.Type == T.Varchar2 || Col.Type == T.Nvarchar2;
      // A bind of a domain's base type is read by the base type's input on both ways; the domain's
      // constraints are checked on both.
      if ((BindType != Col.Type && (Col.Base == 0 || BindType != Col.Base)) || !ModifierAgrees) return;
    }
    FCopySql = "COPY " + FRewrite.CopyTable + " (" + FRewrite.CopyColumns + ") FROM STDIN";
    FCopyParams.clear();
    for (const TCopyValue& V : Values) FCopyParams.push_back(FParamIndex[V.Bind]);
  }

  // True when rows [Offset, Offset + Rows) may go as COPY: every fallback bind (the text of a date
  // the client could not read) is null in them.
  bool CopyTakesBatch(int Rows, int Offset) const {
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

  // Appends rows [Offset + Next, Offset + Rows) to FCopyData until it holds COPY_CHUNK bytes;
  // Next is the row to append next.
  void AppendCopyRows(int& Next, int Rows, int Offset) {
    std::string& Data = FCopyData;
    std::string_view Text;
    for (; Next < Rows && Data.size() < COPY_CHUNK; ++Next) {
      for (size_t I = 0; I < FCopyParams.size(); ++I) {
        if (I) Data += '\t';
        if (ElementText(FParams->Items(FCopyParams[I]).Item(Offset + Next), FScratch, Text))
          AppendCopyText(Data, Text);
        else
          Data += "\\N";
      }
      Data += '\n';
    }
  }

  // Loads rows [Offset, Offset + Rows) with one COPY, the first Built of them already in
  // FCopyData: inside a transaction under a savepoint, otherwise as a statement of its own. On
  // failure none of the rows is written and EArrayDMLError names the failing row where the
  // server's report places it surely. Returns the rows written.
  int64_t RunCopy(int Built, int Rows, int Offset) {
    FConn.SettleCursors();
    pg_conn* C = FConn.Conn();
    const bool Savepoint = FConn.FInTransaction;
    if (Savepoint) FConn.ExecRaw(std::string("SAVEPOINT ") + STATEMENT_SAVEPOINT);
    TPgResult Error;
    int64_t Written = 0;
    bool Lost = false, Done = false;
    TPgResult Start(PQexec(C, FCopySql.c_str()));
    if (!Start) {
      Lost = true;
    } else if (PQresultStatus(Start.Get()) != PGRES_COPY_IN) {
      Error = std::move(Start);
    } else {
      // Rows [0, Built) are in FCopyData already.
      bool Sending = true;
      for (int Next = Built; Sending;) {
        Sending = PQputCopyData(C, FCopyData.data(), static_cast<int>(FCopyData.size())) == 1;
        FCopyData.clear();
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
          Written = std::atoll(PQcmdTuples(Raw));
          Done = true;
        } else if (St == PGRES_COPY_IN) {
          Lost = true;  // the end of the data never reached the server
        } else if (!Error) {
          Error = std::move(R);
        }
      }
    }
    if (Error || !Done) {
      if (Savepoint) {
        TPgResult Undo(PQexec(C, ("ROLLBACK TO SAVEPOINT " + std::string(STATEMENT_SAVEPOINT) + "; RELEASE SAVEPOINT " +
                                  STATEMENT_SAVEPOINT).c_str()));
      }
      // Without the server's answer the client library's own error is all there is.
      if (Lost || !Error) FConn.RaiseError(nullptr);
      const int Row = CopyFailedRow(Error.Get(), Rows);
      try {
        FConn.RaiseError(Error.Get());
      } catch (const EDatabaseError& E) {
        throw EArrayDMLError(E.Message(), E.ErrorCode(), E.SqlState(), Row);
      }
    }
    if (Savepoint) FConn.ExecRaw(std::string("RELEASE SAVEPOINT ") + STATEMENT_SAVEPOINT);
    return Written;
  }

  // The row a failed COPY names ("COPY <table>, line <n>..." at the start of the report's context),
  // where that is sure to be the row at fault: an error raised while the server read the row's
  // values (class 22), checked its not-null and check constraints or inserted its unique keys.
  // Other errors (foreign keys, triggers run at the end of the statement, an error inside a
  // function) may come with the line last read; they give -1.
  static int CopyFailedRow(pg_result* Error, int Rows) {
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
    if (Res.ec != std::errc() || Line < 1 || Line > Rows) return -1;
    return Line - 1;
  }

  // One array literal per bind holding the elements [Offset, Offset + Rows) of its parameter.
  void BuildArrays(int Rows, int Offset) {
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

  // The first row of a failed array INSERT that fails: the shortest failing prefix, found by
  // halving. Every probe is undone; outside a transaction the probes run in one that is rolled
  // back. Runs only after a failure, so its cost (about log2(rows) executions) is rarely paid.
  int FindFailingRow(int Iters, int Offset) {
    pg_conn* C = FConn.Conn();
    const bool OwnTransaction = !FConn.FInTransaction;
    auto Run = [&](const char* Sql) { TPgResult R(PQexec(C, Sql)); return R && PQresultStatus(R.Get()) == PGRES_COMMAND_OK; };
    if (OwnTransaction && !Run("BEGIN")) return -1;
    auto PrefixFails = [&](int Rows) {
      BuildArrays(Rows, Offset);
      std::vector<const char*> Values;
      for (const std::string& A : FArrays) Values.push_back(A.c_str());
      Run("SAVEPOINT tav_probe");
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
    return FConn.Connected() ? Bad - 1 : -1;
  }

  // One element of an array literal: NULL for null and for the empty string (Oracle's null).
  static void AppendArrayElement(std::string& Out, const TParamValue& V, std::string& Scratch) {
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

  const std::string& MultiRowSql(int Rows) {
    auto It = FMultiRowSql.find(Rows);
    if (It == FMultiRowSql.end()) It = FMultiRowSql.emplace(Rows, FRewrite.MultiRowInsertSql(Rows)).first;
    return It->second;
  }

  // A bad input value names its parameter ("... parameter $8 = ..."): that gives the row.
  int MultiRowFailedRow(pg_result* Error) const {
    const char* Context = Error ? PQresultErrorField(Error, PG_DIAG_CONTEXT) : nullptr;
    if (!Context) return -1;
    const char* P = std::strstr(Context, "parameter $");
    if (!P) return -1;
    const int Bind = std::atoi(P + 11);
    const int K = static_cast<int>(FParamIndex.size());
    return Bind > 0 && K > 0 ? (Bind - 1) / K : -1;
  }

  int64_t RunDdl() {
    // Oracle commits before and after DDL; an open transaction goes on as a new one.
    const bool Was = FConn.FInTransaction;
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

  // Runs Count queued commands as one unit: inside a transaction under a savepoint, otherwise in
  // the one implicit transaction of a pipeline. On failure everything of the unit is undone and
  // the server's error is raised (EArrayDMLError with the failing row when FailedRow is given).
  TPgResult RunAtomic(int Count, const std::function<void(int)>& Send, const TFailedRowFn& FailedRow, int64_t& Rows,
                      bool KeepResult) {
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
    int Command = Savepoint ? -1 : 0;  // index of the statement command being read (-1: the savepoint)
    bool Synced = false;
    int Prepares = FPendingPrepares;
    while (!Synced) {
      pg_result* Raw = PQgetResult(C);
      if (!Raw) {
        if (PQstatus(C) != CONNECTION_OK) break;
        continue;  // end of one command's results
      }
      TPgResult R(Raw);
      const ExecStatusType St = PQresultStatus(Raw);
      if (St == PGRES_PIPELINE_SYNC) {
        Synced = true;
        break;
      }
      if (St == PGRES_FATAL_ERROR && !Error) {
        Error = std::move(R);
        ErrorCommand = Command;
      } else if (St == PGRES_COMMAND_OK || St == PGRES_TUPLES_OK) {
        const bool IsPrepare = St == PGRES_COMMAND_OK && Prepares > 0 && PQnfields(Raw) == 0 && *PQcmdStatus(Raw) == '\0';
        if (IsPrepare) {
          --Prepares;
          continue;
        }
        if (Command >= 0 && Command < Count) {
          Rows += std::atoll(PQcmdTuples(Raw));
          if (KeepResult && St == PGRES_TUPLES_OK) Kept = std::move(R);
        }
      }
      ++Command;  // each command yields one result (prepares were skipped above)
    }
    PQexitPipelineMode(C);
    if (!Synced) FConn.RaiseError(nullptr);
    if (SendFailed || Error) {
      if (Savepoint) {
        TPgResult Undo(PQexec(C, ("ROLLBACK TO SAVEPOINT " + std::string(STATEMENT_SAVEPOINT) + "; " + ReleaseSql).c_str()));
      }
      // A statement prepared in the failed unit may not exist on the server: prepare it anew.
      for (int Key : FUnitPrepared) FPrepared.erase(Key);
      if (SendFailed) throw EDatabaseError(SendError);
      if (FailedRow) {
        const int Row = ErrorCommand >= 0 ? FailedRow(Error.Get(), ErrorCommand) : -1;
        try {
          FConn.RaiseError(Error.Get());
        } catch (const EDatabaseError& E) {
          throw EArrayDMLError(E.Message(), E.ErrorCode(), E.SqlState(), Row);
        }
      }
      FConn.RaiseError(Error.Get());
    }
    return Kept;
  }

  TStandinConnection& FConn;
  std::string FSql;
  TOracleRewrite FRewrite;
  bool FHaveRewrite = false;
  const TParams* FParams = nullptr;
  std::vector<int> FParamIndex;      // parameter index for $1, $2, ...
  std::vector<unsigned> FTypes;      // declared types of $1, $2, ... (0: the server decides)
  bool FWantPrepared = false;
  std::vector<int> FUnitPrepared;                // keys of FPrepared added by the running unit
  std::map<int, std::string> FPrepared;          // rows (0: the single statement) -> server-side name
  std::unordered_map<int, std::string> FMultiRowSql;
  int FPendingPrepares = 0;
  TBindBuffer FBuffer;
  bool FArrayTried = false;          // PrepareArrayInsert ran for the current text and types
  std::string FArraySql;             // the unnest form of the INSERT, when there is one
  std::vector<std::string> FArrays;  // one array literal per bind
  std::string FCopySql;              // the COPY of the INSERT's columns, when a batch may go so
  std::vector<int> FCopyParams;      // parameter index of each COPY column
  std::string FCopyData;             // COPY data being sent
  std::string FScratch;              // a number's or bytes' text being written
  //! Keys of FPrepared besides row counts: the described one-row statement, the unnest form.
  static constexpr int DESCRIBE_KEY = -1, ARRAY_KEY = -2;
};

// ---------------------------------------------------------------------------------------------
// Connection

TStandinConnection::TStandinConnection() = default;

TStandinConnection::~TStandinConnection() { Close(); }

pg_conn* TStandinConnection::Conn() {
  if (!FConn) throw EDatabaseError("ORA-03114: not connected to ORACLE", 3114);
  return FConn.get();
}

void TStandinConnection::Open(const TConnectParams& Params) {
  Close();
  const TOracleAddress A = ParseOracleAddress(Params);
  if (!A.Direct)
    throw EDatabaseError("ORA-12154: TNS:could not resolve the connect identifier specified (the stand-in server is "
                         "reached with host:port:SID, not with the alias \"" + A.Alias + "\")",
                         12154);
  const std::string Port = std::to_string(A.Port);
  const std::string Timeout = std::to_string(CONNECT_TIMEOUT_SECONDS);
  const std::string User = OracleUserName(Params.Username);
  const char* Keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", "application_name",
                        "client_encoding", nullptr};
  const char* Values[] = {A.Host.c_str(), Port.c_str(), A.Sid.c_str(), User.c_str(), Params.Password.c_str(), Timeout.c_str(),
                          "tavrolin", "UTF8", nullptr};
  FConn.reset(PQconnectStartParams(Keys, Values, 0));
  const bool Stopped = !WaitForConnect();
  FStopConnect = false;
  if (Stopped) {
    FConn.reset();
    throw EDatabaseError("ORA-01013: user requested cancel of current operation", 1013);
  }
  if (!FConn || PQstatus(FConn.get()) != CONNECTION_OK) {
    std::string Message = FConn ? Trim(PQerrorMessage(FConn.get())) : "out of memory";
    int Code = 12541;  // no listener
    if (PosText("password authentication failed", Message) != std::string::npos ||
        PosText("role", Message) != std::string::npos)
      Code = 1017;
    else if (PosText("database", Message) != std::string::npos && PosText("does not exist", Message) != std::string::npos)
      Code = 12505;
    FConn.reset();
    if (Code == 1017) Message = "invalid username/password; logon denied";
    throw EDatabaseError(OraPrefix(Code) + Message, Code);
  }
  {
    const std::lock_guard<std::mutex> Guard(FBreakLock);
    FCancel.reset(PQgetCancel(FConn.get()));
  }
  FInTransaction = false;
  FCursorTransaction = false;
  FOpenCursors = 0;
  const std::string Unicode = Params.Options ? Trim(Params.Options->Values("UseUnicode")) : std::string();
  FUseUnicode = SameText(Unicode, "True") || SameText(Unicode, "Yes") || Unicode == "1" || Unicode == "-1";
  FDeclaredTypes.clear();
  TPgResult R = Exec(
      "SELECT n.nspname || '.' || t.typname, t.oid FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
      "WHERE (n.nspname = 'oracle' AND t.typname IN ('date', 'varchar2', 'nvarchar2')) "
      "OR (n.nspname = 'sys' AND t.typname IN ('raw', 'blob', 'clob', 'nclob', 'long'))");
  for (int I = 0; I < PQntuples(R.Get()); ++I) {
    const std::string Name = PQgetvalue(R.Get(), I, 0);
    const unsigned Oid = static_cast<unsigned>(std::strtoul(PQgetvalue(R.Get(), I, 1), nullptr, 10));
    if (Name == "oracle.date") FTypes.OracleDate = Oid;
    else if (Name == "oracle.varchar2") FTypes.Varchar2 = Oid;
    else if (Name == "oracle.nvarchar2") FTypes.Nvarchar2 = Oid;
    else if (Name == "sys.raw") FTypes.Raw = Oid;
    else if (Name == "sys.blob") FTypes.Blob = Oid;
    else if (Name == "sys.clob") FTypes.Clob = Oid;
    else if (Name == "sys.nclob") FTypes.Nclob = Oid;
    else if (Name == "sys.long") FTypes.Long = Oid;
  }
  if (FTypes.OracleDate == 0)
    throw EDatabaseError("The stand-in database lacks its Oracle compatibility objects: run scripts/oracle-standin start");
  TPgResult V = Exec("SELECT current_setting('server_version'), (SELECT extversion FROM pg_extension WHERE extname = 'orafce')");
  FVersion = std::string("PostgreSQL ") + PQgetvalue(V.Get(), 0, 0) + " with orafce " + PQgetvalue(V.Get(), 0, 1) +
             " (Oracle stand-in)";
}

bool TStandinConnection::WaitForConnect() {
  if (!FConn || PQstatus(FConn.get()) == CONNECTION_BAD) return !FStopConnect;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CONNECT_TIMEOUT_SECONDS);
  PostgresPollingStatusType Poll = PGRES_POLLING_WRITING;
  while (Poll != PGRES_POLLING_OK && Poll != PGRES_POLLING_FAILED) {
    if (FStopConnect) return false;
    if (std::chrono::steady_clock::now() >= Deadline) {
      // What the blocking connect reports when connect_timeout runs out.
      FConn.reset();
      FStopConnect = false;
      throw EDatabaseError(OraPrefix(12170) + "timeout expired", 12170);
    }
    pollfd P{PQsocket(FConn.get()), static_cast<short>(Poll == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    const int Ready = P.fd < 0 ? 1 : poll(&P, 1, CONNECT_POLL_MS);
    if (Ready != 0) Poll = PQconnectPoll(FConn.get());
  }
  return !FStopConnect;
}

void TStandinConnection::Close() {
  const std::lock_guard<std::mutex> Guard(FBreakLock);
  FCancel.reset();
  FConn.reset();
  FInTransaction = false;
  FCursorTransaction = false;
}

void TStandinConnection::Break() {
  const std::lock_guard<std::mutex> Guard(FBreakLock);
  if (!FCancel) {
    FStopConnect = true;
    return;
  }
  char Why[256] = {};
  if (!PQcancel(FCancel.get(), Why, sizeof Why))
    throw EDatabaseError(std::string("The stand-in server could not be asked to stop the running call: ") + Why);
}

bool TStandinConnection::Connected() const { return FConn != nullptr && PQstatus(FConn.get()) == CONNECTION_OK; }

std::string TStandinConnection::ServerVersion() {
  Conn();
  return FVersion;
}

std::string TStandinConnection::ServerVersionFull() {
  TPgResult R = Exec("SELECT version()");
  return FVersion + "\n" + PQgetvalue(R.Get(), 0, 0);
}

void TStandinConnection::StartTransaction() {
  if (FInTransaction) return;
  TPgResult R = Exec("BEGIN");
  FInTransaction = true;
}

void TStandinConnection::Commit() {
  if (!FInTransaction) return;
  FInTransaction = false;
  TPgResult R = Exec("COMMIT");
}

void TStandinConnection::Rollback() {
  if (!FInTransaction) return;
  FInTransaction = false;
  TPgResult R = Exec("ROLLBACK");
}

std::unique_ptr<TDBStatementBackend> TStandinConnection::CreateStatement() {
  Conn();
  return std::make_unique<TStandinStatement>(*this);
}

TPgResult TStandinConnection::Exec(const std::string& Sql) {
  SettleCursors();
  return ExecRaw(Sql);
}

TPgResult TStandinConnection::ExecRaw(const std::string& Sql) {
  TPgResult R(PQexec(Conn(), Sql.c_str()));
  const ExecStatusType St = R ? PQresultStatus(R.Get()) : PGRES_FATAL_ERROR;
  if (St != PGRES_COMMAND_OK && St != PGRES_TUPLES_OK) RaiseError(R.Get());
  return R;
}

void TStandinConnection::RaiseError(pg_result* R) {
  std::string SqlState, Message, Detail;
  if (R) {
    const char* S = PQresultErrorField(R, PG_DIAG_SQLSTATE);
    const char* M = PQresultErrorField(R, PG_DIAG_MESSAGE_PRIMARY);
    const char* D = PQresultErrorField(R, PG_DIAG_MESSAGE_DETAIL);
    if (S) SqlState = S;
    if (M) Message = M;
    if (D) Detail = D;
  }
  if (Message.empty()) Message = FConn ? Trim(PQerrorMessage(FConn.get())) : std::string("not connected");
  if (FConn && PQstatus(FConn.get()) != CONNECTION_OK) {
    if (SqlState.empty()) SqlState = "08006";
    FInTransaction = false;
  }
  int Code = OracleCodeFor(SqlState, Message);
  std::string Text = (Code ? OraPrefix(Code) : std::string()) + Message;
  if (!Detail.empty()) Text += " (" + Detail + ")";
  throw EDatabaseError(Text, Code, SqlState);
}

unsigned TStandinConnection::DeclaredType(unsigned Table, int Column) {
  const auto Key = std::make_pair(Table, Column);
  auto It = FDeclaredTypes.find(Key);
  if (It != FDeclaredTypes.end()) return It->second;
  unsigned Type = 0;
  const std::string Sql = "SELECT atttypid FROM pg_attribute WHERE attrelid = " + std::to_string(Table) +
                          " AND attnum = " + std::to_string(Column);
  TPgResult R(PQexec(Conn(), Sql.c_str()));
  if (R && PQresultStatus(R.Get()) == PGRES_TUPLES_OK && PQntuples(R.Get()) == 1)
    Type = static_cast<unsigned>(std::strtoul(PQgetvalue(R.Get(), 0, 0), nullptr, 10));
  FDeclaredTypes.emplace(Key, Type);
  return Type;
}

void TStandinConnection::SettleCursors() {
  if (!FCursorTransaction) return;
  FCursorTransaction = false;
  try {
    TPgResult R = ExecRaw("COMMIT");
  } catch (const EDatabaseError& E) {
    if (!Connected()) throw;
    FFailedGeneration = FCursorGeneration;
    FSettleError = E;
  }
}

void TStandinConnection::CursorOpening() {
  if (!FInTransaction && !FCursorTransaction) {
    TPgResult R = ExecRaw("BEGIN");
    FCursorTransaction = true;
    ++FCursorGeneration;
  }
  ++FOpenCursors;
}

void TStandinConnection::CursorClosed() noexcept {
  if (FOpenCursors > 0) --FOpenCursors;
  if (FOpenCursors > 0 || !FCursorTransaction) return;
  FCursorTransaction = false;
  if (FConn) TPgResult R(PQexec(FConn.get(), "COMMIT"));
}

void TStandinConnection::ExecQuietly(const std::string& Sql) noexcept {
  if (!FConn) return;
  const bool Savepoint = FInTransaction || FCursorTransaction;
  TPgResult R(PQexec(FConn.get(), (Savepoint ? "SAVEPOINT tav_quiet; " + Sql + "; RELEASE SAVEPOINT tav_quiet" : Sql).c_str()));
  const ExecStatusType St = R ? PQresultStatus(R.Get()) : PGRES_FATAL_ERROR;
  if (Savepoint && St != PGRES_COMMAND_OK && St != PGRES_TUPLES_OK)
    TPgResult Undo(PQexec(FConn.get(), "ROLLBACK TO SAVEPOINT tav_quiet; RELEASE SAVEPOINT tav_quiet"));
}

std::string TStandinConnection::NextStatementName() { return "tav_" + std::to_string(++FStatementCounter); }
