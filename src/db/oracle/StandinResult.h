#pragma once
// The result of a query and the server-side cursor read one array of rows at a time (private to
// db/oracle/).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "db/DBError.h"
#include "db/oracle/StandinConnection.h"
#include "db/oracle/StandinSupport.h"
#include "text/TextUtil.h"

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
        D.Name = TextUtil::UpperCase(D.Name);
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
