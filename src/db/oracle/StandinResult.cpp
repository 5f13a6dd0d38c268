/*
 * Turns a libpq result into the layer's field definitions and canonical value text, and reads a
 * server-side cursor one array of rows at a time. The constructor names each column, upper-casing
 * the names the server folded. Describe maps each column's type and modifier to a TFieldDef and a
 * TValueForm, which Value applies to every value read. Converted text lives in a per-field scratch
 * string and stays valid until that field is read again; AsIs text points into the result until
 * SetRows replaces it. TStandinCursor::Fetch swaps in the next FETCH FORWARD through SetRows, and
 * calls Release once a short array or an error ends the cursor.
 */
#include "db/oracle/StandinResult.h"

#include "db/DBError.h"
#include "text/TextUtil.h"

// QuotedNames are column names kept exactly as written, so they are not upper-cased.
TStandinResult::TStandinResult(TStandinConnection& Conn, TPgResult Result, const std::vector<std::string>& QuotedNames)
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
    // An upper-case letter shows the name was not folded by the server. For example, "total"
    // becomes "TOTAL", while "Total" is kept as it is.
    for (char C : D.Name)
      if (C >= 'A' && C <= 'Z') HasUpper = true;
    if (!HasUpper && std::find(QuotedNames.begin(), QuotedNames.end(), D.Name) == QuotedNames.end())
      D.Name = TextUtil::UpperCase(D.Name);
    Describe(Conn, PQftype(R, I), PQfmod(R, I), PQftable(R, I), PQftablecol(R, I), D, FForms[I]);
    FDefs.push_back(std::move(D));
  }
}

// Reads the current row (FRow); Next must have moved onto a row first.
std::string_view TStandinResult::Value(int Field) const {
  const char* V = PQgetvalue(FResult.Get(), FRow, Field);
  const size_t Len = static_cast<size_t>(PQgetlength(FResult.Get(), FRow, Field));
  std::string& S = FScratch[Field];
  switch (FForms[Field]) {
    case TValueForm::AsIs: return std::string_view(V, Len);
    case TValueForm::Number: {
      std::string_view T(V, Len);
      // Integers, exponent forms and text without a dot come back unchanged. Otherwise trailing
      // zeros go, and then a bare dot: "12.500" gives "12.5" and "3.000" gives "3".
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
      // "YYYY-MM-DD HH:MM:SS" is 19 characters, so a sign before position 19 is a hyphen of the
      // date, and such text is returned as it is.
      const size_t Sign = T.find_last_of("+-");
      if (Sign == std::string_view::npos || Sign < 19) return T;
      S.assign(T.substr(0, Sign));
      S += ' ';
      S += T.substr(Sign, 3);
      S += ':';
      // "+02" becomes "+02:00" and "+05:30" becomes "+05:30". Any seconds of the offset are
      // dropped.
      S += T.size() >= Sign + 6 ? T.substr(Sign + 4, 2) : std::string_view("00");
      return S;
    }
    case TValueForm::Bytes: {
      size_t Out = 0;
      unsigned char* Raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(V), &Out);
      // Text that cannot be unescaped reads as an empty value.
      if (!Raw) return {};
      S.assign(reinterpret_cast<const char*>(Raw), Out);
      PQfreemem(Raw);
      return S;
    }
  }
  return std::string_view(V, Len);
}

void TStandinResult::Describe(TStandinConnection& Conn, unsigned Type, int Mod, unsigned Table, int Column, TFieldDef& D,
                     TValueForm& Form) {
  const TStandinTypes& T = Conn.FTypes;
  Form = TValueForm::AsIs;
  // A text or bytea column of a table takes its declared type when the connection knows one, so a
  // domain over it, which results show as its base type, maps by the domain.
  if ((Type == OID_TEXT || Type == OID_BYTEA) && Table != 0 && Column > 0) {
    const unsigned Declared = Conn.DeclaredType(Table, Column);
    if (Declared != 0) Type = Declared;
  }
  // The length modifier of varchar and char is the length plus 4. For example, varchar(20) has Mod
  // 24, which gives 20; Mod -1 gives 0.
  const int Chars = Mod >= 4 ? Mod - 4 : 0;
  if (Type == OID_NUMERIC) {
    Form = TValueForm::Number;
    if (Mod >= 4) {
      // For numeric(10,2) the modifier is ((10 << 16) | 2) + 4, which yields precision 10 and
      // scale 2. An unconstrained numeric leaves both as D has them.
      D.Precision = ((Mod - 4) >> 16) & 0xffff;
      D.Scale = (Mod - 4) & 0x7ff;
    }
    // For example, numeric(9) maps to ftInteger and numeric(12) to ftLargeint. Any scale, or no
    // precision at all, maps to ftFloat.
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
    // NCLOB always maps to a wide memo, and CLOB does so only when the connection uses Unicode.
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
    // A timestamp without a modifier keeps six fractional digits.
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
    // Every other type reads as a plain string.
    D.DataType = TFieldType::ftString;
  }
}

// Closes the server cursor if it is still open.
TStandinCursor::~TStandinCursor() { Release(); }

void TStandinCursor::Fetch() {
  // The cursor was declared in the cursors' own transaction generation, and that generation failed
  // while settling, so the error recorded then is thrown and the cursor is closed.
  if (FGeneration != 0 && FConn.FFailedGeneration == FGeneration && FConn.FSettleError) {
    FDone = true;
    Release();
    throw EDatabaseError(*FConn.FSettleError);
  }
  pg_conn* C = FConn.Conn();
  // Inside a transaction a failing fetch must not abort it (nor the other cursors in it).
  const bool Savepoint = FConn.FInTransaction || FConn.FCursorTransaction;
  const std::string Fetch = "FETCH FORWARD " + std::to_string(FFetchRows) + " FROM " + FName;
  // The savepoint, the fetch and the release go as one multi-statement query, so they make a
  // single round trip.
  const std::string Sql = Savepoint ? "SAVEPOINT tav_fetch; " + Fetch + "; RELEASE SAVEPOINT tav_fetch" : Fetch;
  if (!PQsendQuery(C, Sql.c_str())) FConn.RaiseError(nullptr);
  TPgResult Rows, Error;
  // Every result is drained so the connection is idle afterwards. Only the first fatal error is
  // kept.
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
    // Rolling back the savepoint is tried only on a live connection.
    if (Savepoint && FConn.Connected())
      TPgResult Undo(PQexec(C, "ROLLBACK TO SAVEPOINT tav_fetch; RELEASE SAVEPOINT tav_fetch"));
    Release();
    FConn.RaiseError(Error.Get());
  }
  // Fewer rows than asked for means the cursor is exhausted. It is closed at once, though its last
  // rows stay readable.
  if (PQntuples(Rows.Get()) < FFetchRows) FDone = true;
  SetRows(std::move(Rows));
  if (FDone) Release();
}

// FOpen makes a second call do nothing. CursorClosed runs once, even when CLOSE fails.
void TStandinCursor::Release() noexcept {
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
