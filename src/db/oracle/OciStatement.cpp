#include "db/oracle/OciStatement.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "db/DBError.h"
#include "db/Params.h"
#include "db/oracle/OciConnection.h"
#include "text/TextUtil.h"

using namespace Oci;

namespace {

//! Rows read per fetch call (and prefetched), fewer when a row is wide.
constexpr int FETCH_ROWS = 256;
//! Memory one fetch may use for its buffers.
constexpr size_t FETCH_BUFFER_BYTES = 4 << 20;
//! Buffer of a LONG column: longer values are cut, as the client reports them truncated.
constexpr sb8 LONG_BUFFER_SIZE = 1 << 16;
//! Bytes a character may take in AL32UTF8.
constexpr sb8 MAX_BYTES_PER_CHAR = 4;
constexpr const char* ARRAY_SAVEPOINT = "tav_array";
//! Longest CLOB and BLOB values bound directly as text and raw bytes; longer ones travel in
//! temporary LOBs (a bind longer than these would become a LONG bind, which may not precede
//! other binds of the statement).
constexpr size_t MAX_INLINE_CLOB_BYTES = 4000;
constexpr size_t MAX_INLINE_BLOB_BYTES = 2000;
//! Longest text or byte bind the server reads as itself; a longer one is read as a LONG, which may
//! not follow a LOB or LONG bind (ORA-24816 fails the whole execution).
constexpr size_t MAX_PLAIN_BIND_BYTES = 4000;

// Parameter types of LOB columns and of LONG / LONG RAW columns.
bool IsClobParam(TFieldType T) { return T == TFieldType::ftWideMemo || T == TFieldType::ftOraClob; }
bool IsBlobParam(TFieldType T) { return T == TFieldType::ftOraBlob; }
bool IsLongParam(TFieldType T) { return T == TFieldType::ftMemo || T == TFieldType::ftFmtMemo; }
bool IsLongRawParam(TFieldType T) {
  return T == TFieldType::ftBlob || T == TFieldType::ftGraphic || T == TFieldType::ftTypedBinary;
}
//! CHAR and NCHAR columns: compared with blank-padding only when the value is bound as fixed text.
bool IsFixedCharParam(TFieldType T) { return T == TFieldType::ftFixedChar || T == TFieldType::ftFixedWideChar; }

//! Length of the longest text or byte value among elements [Offset, Offset + Rows).
size_t LongestValue(const TParam& P, int Rows, int Offset) {
  size_t Longest = 0;
  for (int R = 0; R < Rows; ++R) {
    const TParamValue& V = P.Item(Offset + R);
    if (V.Kind == TParamValue::TKind::String || V.Kind == TParamValue::TKind::Bytes)
      Longest = std::max(Longest, V.Text.size());
  }
  return Longest;
}

//! True when a value among elements [Offset, Offset + Rows) is binary.
bool HasBytes(const TParam& P, int Rows, int Offset) {
  for (int R = 0; R < Rows; ++R)
    if (P.Item(Offset + R).Kind == TParamValue::TKind::Bytes) return true;
  return false;
}

// Packs the elements of one parameter into its buffer in the external type that fits them all:
// 8-byte integers when every value is an integer, raw bytes when every value is binary, text
// otherwise (numbers in their exact decimal form, read by the server with "." as the point).
void Pack(const TParam& P, int Rows, int Offset, TOciBindBuffer& B) {
  bool AllInt = true, AllBytes = true;
  sb8 Longest = 0;
  for (int R = 0; R < Rows; ++R) {
    const TParamValue& V = P.Item(Offset + R);
    switch (V.Kind) {
      case TParamValue::TKind::Null: break;
      case TParamValue::TKind::Integer:
      case TParamValue::TKind::Boolean:
        AllBytes = false;
        Longest = std::max<sb8>(Longest, 20);
        break;
      case TParamValue::TKind::Float:
        AllInt = AllBytes = false;
        Longest = std::max<sb8>(Longest, 32);
        break;
      case TParamValue::TKind::String:
        AllInt = AllBytes = false;
        Longest = std::max<sb8>(Longest, static_cast<sb8>(V.Text.size()));
        break;
      case TParamValue::TKind::Bytes:
        AllInt = false;
        Longest = std::max<sb8>(Longest, static_cast<sb8>(V.Text.size()));
        break;
    }
  }
  const TFieldType T = P.DataType();
  if (IsLongRawParam(T)) {
    B.Type = SQLT_LBI;
  } else if (IsLongParam(T)) {
    B.Type = SQLT_LNG;
  } else if (IsBlobParam(T)) {
    B.Type = SQLT_BIN;
  } else if (IsClobParam(T)) {
    B.Type = SQLT_CHR;
  } else if (IsFixedCharParam(T)) {
    B.Type = SQLT_AFC;
  } else if (AllInt && Longest > 0) {
    B.Type = SQLT_INT;
  } else if (AllBytes && Longest > 0) {
    B.Type = SQLT_BIN;
  } else {
    B.Type = SQLT_CHR;
  }
  B.Stride = B.Type == SQLT_INT ? static_cast<sb8>(sizeof(int64_t)) : std::max<sb8>(Longest, 1);
  B.Data.resize(static_cast<size_t>(B.Stride) * static_cast<size_t>(Rows));
  B.Indicators.resize(Rows);
  B.Lengths.resize(Rows);
  B.ReturnCodes.resize(Rows);
  char* Out = B.Data.data();
  for (int R = 0; R < Rows; ++R, Out += B.Stride) {
    const TParamValue& V = P.Item(Offset + R);
    B.ReturnCodes[R] = 0;
    if (V.IsNull() || ((V.Kind == TParamValue::TKind::String || V.Kind == TParamValue::TKind::Bytes) && V.Text.empty())) {
      // Oracle reads an empty text as null.
      B.Indicators[R] = IND_NULL;
      B.Lengths[R] = 0;
      continue;
    }
    B.Indicators[R] = IND_NOTNULL;
    if (B.Type == SQLT_INT) {
      const int64_t I = V.Int;
      std::memcpy(Out, &I, sizeof I);
      B.Lengths[R] = sizeof I;
    } else if (V.Kind == TParamValue::TKind::String || V.Kind == TParamValue::TKind::Bytes) {
      std::memcpy(Out, V.Text.data(), V.Text.size());
      B.Lengths[R] = static_cast<ub4>(V.Text.size());
    } else {
      const std::string Text = V.AsText();
      std::memcpy(Out, Text.data(), Text.size());
      B.Lengths[R] = static_cast<ub4>(Text.size());
    }
  }
}

// ---------------------------------------------------------------------------------------------

//! How a fetched column is read.
struct TOciColumn {
  ub2 External = SQLT_CHR;
  sb8 Size = 0;                    // bytes per row in Data
  bool Number = false;             // text of a number: ".5" is completed to "0.5"
  ub1 Form = SQLCS_IMPLICIT;
  std::vector<char> Data;
  std::vector<sb2> Indicators;
  std::vector<ub4> Lengths;
  std::vector<ub2> ReturnCodes;
  std::vector<TOciDescriptor> Lobs;  // one locator per row for CLOB and BLOB columns
  std::vector<void*> LobPointers;
};

class TOciResult : public TDBResultBackend {
public:
  //! FetchRows: the most rows one fetch call reads (fewer when a row is wide).
  TOciResult(TOciConnection& Conn, std::unique_ptr<TOciStatementHandle> Stmt, int FetchRows = FETCH_ROWS)
      : FConn(Conn), FStmt(std::move(Stmt)), FFetchLimit(std::max(1, FetchRows)) {
    FStmt->SetOnRelease([this] {
      FColumns.clear();
      FRowsInBuffer = 0;
      FDone = true;
    });
    Describe();
  }
  ~TOciResult() override { FStmt.reset(); }

  const std::vector<TFieldDef>& FieldDefs() const override { return FDefs; }

  bool Next() override {
    if (FRow + 1 < FRowsInBuffer) {
      ++FRow;
      return true;
    }
    if (FDone || !FStmt->Get()) {
      FRow = FRowsInBuffer;
      return false;
    }
    const TOciApi& Api = FConn.Api();
    const sword St = FConn.ServerCall(
        [&] { return Api.StmtFetch2(FStmt->Get(), FConn.Err(), static_cast<ub4>(FFetchRows), FETCH_NEXT, 0, DEFAULT); });
    // The last rows arrive together with NO_DATA.
    if (St == NO_DATA)
      FDone = true;
    else if (St != SUCCESS && St != SUCCESS_WITH_INFO)
      FConn.Check(St, "fetch");
    ub4 Fetched = 0;
    ub4 Size = sizeof Fetched;
    FConn.Check(Api.AttrGet(FStmt->Get(), HTYPE_STMT, &Fetched, &Size, ATTR_ROWS_FETCHED, FConn.Err()), "fetch");
    if (Fetched < static_cast<ub4>(FFetchRows)) FDone = true;
    FRowsInBuffer = static_cast<int>(Fetched);
    FRow = 0;
    if (FRowsInBuffer == 0) return false;
    return true;
  }

  bool IsNull(int Field) const override { return FColumns.at(Field).Indicators[FRow] == IND_NULL; }

  std::string_view Value(int Field) const override {
    const TOciColumn& C = FColumns.at(Field);
    if (C.Indicators[FRow] == IND_NULL) return {};
    if (C.External == SQLT_CLOB || C.External == SQLT_BLOB) return ReadLob(Field);
    std::string_view V(C.Data.data() + static_cast<size_t>(C.Size) * FRow, C.Lengths[FRow]);
    if (C.Number && (V.substr(0, 1) == "." || V.substr(0, 2) == "-.")) {
      std::string& S = FScratch[Field];
      S.assign(V);
      S.insert(S[0] == '-' ? 1 : 0, 1, '0');
      return S;
    }
    return V;
  }

  int64_t RecordCount() const override { return -1; }

private:
  void Describe() {
    const TOciApi& Api = FConn.Api();
    void* Stmt = FStmt->Get();
    void* Err = FConn.Err();
    ub4 Count = 0;
    FConn.Check(Api.AttrGet(Stmt, HTYPE_STMT, &Count, nullptr, ATTR_PARAM_COUNT, Err), "describe");
    if (Count == 0) throw EDatabaseError("The statement returned no rows to read");
    FColumns.resize(Count);
    size_t RowBytes = 0;
    for (ub4 I = 0; I < Count; ++I) {
      void* Param = nullptr;
      FConn.Check(Api.ParamGet(Stmt, HTYPE_STMT, Err, &Param, I + 1), "describe");
      TOciDescriptor Owned(&Api, Param, DTYPE_PARAM);
      ub2 Type = 0, Size = 0, CharSize = 0;
      sb2 Precision = 0;
      sb1 Scale = 0;
      ub1 Form = SQLCS_IMPLICIT;
      text* Name = nullptr;
      ub4 NameLength = 0;
      FConn.Check(Api.AttrGet(Param, DTYPE_PARAM, &Type, nullptr, ATTR_DATA_TYPE, Err), "describe");
      FConn.Check(Api.AttrGet(Param, DTYPE_PARAM, &Size, nullptr, ATTR_DATA_SIZE, Err), "describe");
      FConn.Check(Api.AttrGet(Param, DTYPE_PARAM, &Name, &NameLength, ATTR_NAME, Err), "describe");
      FConn.Check(Api.AttrGet(Param, DTYPE_PARAM, &Precision, nullptr, ATTR_PRECISION, Err), "describe");
      FConn.Check(Api.AttrGet(Param, DTYPE_PARAM, &Scale, nullptr, ATTR_SCALE, Err), "describe");
      FConn.Check(Api.AttrGet(Param, DTYPE_PARAM, &Form, nullptr, ATTR_CHARSET_FORM, Err), "describe");
      FConn.Check(Api.AttrGet(Param, DTYPE_PARAM, &CharSize, nullptr, ATTR_CHAR_SIZE, Err), "describe");
      TFieldDef D;
      D.Name.assign(reinterpret_cast<const char*>(Name), NameLength);
      TOciColumn& C = FColumns[I];
      C.Form = Form;
      const bool Wide = FConn.UseUnicode() || Form == SQLCS_NCHAR;
      const sb8 Chars = CharSize > 0 ? CharSize : Size;
      switch (Type) {
        case 1:  // VARCHAR2, NVARCHAR2
        case 9:
          D.DataType = Wide ? TFieldType::ftWideString : TFieldType::ftString;
          D.Size = static_cast<int>(Chars);
          C.Size = std::max<sb8>(Size, Chars * MAX_BYTES_PER_CHAR);
          break;
        case 96:  // CHAR, NCHAR
          D.DataType = Form == SQLCS_NCHAR ? TFieldType::ftFixedWideChar : TFieldType::ftFixedChar;
          D.Size = static_cast<int>(Chars);
          C.Size = std::max<sb8>(Size, Chars * MAX_BYTES_PER_CHAR);
          break;
        case 2:  // NUMBER, FLOAT
        case 3:
        case 4:
        case 6:
        case 7:
        case 21:
        case 22:
          C.Number = true;
          C.Size = 64;
          if (Scale != -127 && Precision > 0) {
            D.Precision = Precision;
            D.Scale = Scale;
          }
          if (Precision > 0 && Scale == 0 && Precision <= 9) D.DataType = TFieldType::ftInteger;
          else if (Precision > 0 && Scale == 0 && Precision <= 18) D.DataType = TFieldType::ftLargeint;
          else D.DataType = TFieldType::ftFloat;
          break;
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE:
          C.Number = true;
          C.Size = 64;
          D.DataType = TFieldType::ftFloat;
          break;
        case SQLT_DAT:
          D.DataType = TFieldType::ftDateTime;
          C.Size = 32;
          break;
        case SQLT_TIMESTAMP_OLD:
        case SQLT_TIMESTAMP:
          D.DataType = TFieldType::ftTimeStamp;
          D.Scale = Scale;
          C.Size = 64;
          break;
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ:
          D.DataType = TFieldType::ftTimeStampOffset;
          D.Scale = Scale;
          C.Size = 80;
          break;
        case SQLT_INTERVAL_YM:
        case SQLT_INTERVAL_DS:
          D.DataType = TFieldType::ftOraInterval;
          C.Size = 64;
          break;
        case SQLT_CLOB:
          D.DataType = Wide ? TFieldType::ftWideMemo : TFieldType::ftOraClob;
          C.External = SQLT_CLOB;
          C.Size = sizeof(void*);
          break;
        case SQLT_BLOB:
          D.DataType = TFieldType::ftOraBlob;
          C.External = SQLT_BLOB;
          C.Size = sizeof(void*);
          break;
        case SQLT_LNG:
          D.DataType = TFieldType::ftMemo;
          C.Size = LONG_BUFFER_SIZE;
          break;
        case SQLT_BIN:
          D.DataType = TFieldType::ftVarBytes;
          D.Size = Size;
          C.External = SQLT_BIN;
          C.Size = std::max<sb8>(Size, 1);
          break;
        case SQLT_LBI:
          D.DataType = TFieldType::ftBlob;
          C.External = SQLT_LBI;
          C.Size = LONG_BUFFER_SIZE;
          break;
        default:  // ROWID and the rest: their text form
          D.DataType = TFieldType::ftString;
          C.Size = std::max<sb8>(Size, 64) * MAX_BYTES_PER_CHAR;
          break;
      }
      RowBytes += static_cast<size_t>(C.Size);
      FDefs.push_back(std::move(D));
    }
    FFetchRows = static_cast<int>(
        std::clamp<size_t>(FETCH_BUFFER_BYTES / std::max<size_t>(RowBytes, 1), 1, static_cast<size_t>(FFetchLimit)));
    ub4 Prefetch = static_cast<ub4>(FFetchRows);
    FConn.Check(Api.AttrSet(Stmt, HTYPE_STMT, &Prefetch, sizeof Prefetch, ATTR_PREFETCH_ROWS, Err), "prefetch");
    for (ub4 I = 0; I < Count; ++I) {
      TOciColumn& C = FColumns[I];
      C.Indicators.assign(FFetchRows, IND_NULL);
      C.Lengths.assign(FFetchRows, 0);
      C.ReturnCodes.assign(FFetchRows, 0);
      void* Target;
      if (C.External == SQLT_CLOB || C.External == SQLT_BLOB) {
        C.Lobs.resize(FFetchRows);
        C.LobPointers.resize(FFetchRows);
        for (int R = 0; R < FFetchRows; ++R) {
          void* Loc = nullptr;
          if (Api.DescriptorAlloc(FConn.Env(), &Loc, DTYPE_LOB, 0, nullptr) != SUCCESS || !Loc)
            throw EDatabaseError("The Oracle client could not allocate a LOB locator");
          C.Lobs[R] = TOciDescriptor(&Api, Loc, DTYPE_LOB);
          C.LobPointers[R] = Loc;
        }
        Target = C.LobPointers.data();
      } else {
        C.Data.resize(static_cast<size_t>(C.Size) * FFetchRows);
        Target = C.Data.data();
      }
      void* Define = nullptr;
      FConn.Check(Api.DefineByPos2(Stmt, &Define, Err, I + 1, Target, C.Size, C.External, C.Indicators.data(),
                                   C.Lengths.data(), C.ReturnCodes.data(), DEFAULT),
                  "define");
      if (C.Form == SQLCS_NCHAR && C.External != SQLT_CLOB && C.External != SQLT_BLOB)
        FConn.Check(Api.AttrSet(Define, HTYPE_DEFINE, &C.Form, 0, ATTR_CHARSET_FORM, Err), "define");
      FStmt->NoteDefines(I + 1);
    }
    FScratch.resize(Count);
  }

  std::string_view ReadLob(int Field) const {
    const TOciColumn& C = FColumns[Field];
    const TOciApi& Api = FConn.Api();
    void* Loc = C.LobPointers[FRow];
    void* Svc = FConn.Svc();
    ub8 Length = 0;
    FConn.Check(FConn.ServerCall([&] { return Api.LobGetLength2(Svc, FConn.Err(), Loc, &Length); }), "read LOB");
    std::string& S = FScratch[Field];
    const bool Text = C.External == SQLT_CLOB;
    S.resize(static_cast<size_t>(Text ? Length * MAX_BYTES_PER_CHAR : Length));
    if (Length == 0) return {};
    ub8 Bytes = Text ? 0 : Length;
    ub8 Chars = Text ? Length : 0;
    FConn.Check(FConn.ServerCall([&] {
                  return Api.LobRead2(Svc, FConn.Err(), Loc, &Bytes, &Chars, 1, S.data(), S.size(), ONE_PIECE, nullptr,
                                      nullptr, Text ? CHARSET_AL32UTF8 : 0, C.Form);
                }),
                "read LOB");
    S.resize(static_cast<size_t>(std::min<ub8>(Bytes, S.size())));
    return S;
  }

  TOciConnection& FConn;
  std::unique_ptr<TOciStatementHandle> FStmt;
  std::vector<TFieldDef> FDefs;
  std::vector<TOciColumn> FColumns;
  mutable std::vector<std::string> FScratch;
  int FFetchLimit;
  int FFetchRows = 1;
  int FRowsInBuffer = 0;
  int FRow = -1;
  bool FDone = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

TOciStatement::TOciStatement(TOciConnection& Conn)
    : FConn(Conn), FStmt(std::make_unique<TOciStatementHandle>(Conn)) {}

TOciStatement::~TOciStatement() { FreeLobs(); }

void TOciStatement::Prepare(const std::string& Sql, const TParams&) { Use(Sql); }

void TOciStatement::Unprepare() {
  FStmt->Release();
  FSql.clear();
}

void TOciStatement::Use(const std::string& Sql) {
  if (FStmt->Get() && Sql == FSql) return;
  FSql.clear();
  // A new statement, or one from the client's cache with the binds of its earlier use: bind anew.
  for (TOciBindBuffer& B : FBuffers) B.Bound = false;
  FKind = OracleStatementKind(Sql);
  // Dates and timestamps the client has read already go as values of their own type: the server
  // neither reads them as text nor needs the session's formats for them.
  FStmt->Prepare(NativeDateBinds(Sql, FNativeBinds));
  FSql = Sql;
}

void TOciStatement::Bind(const TParams& Params, int Rows, int Offset) {
  const TOciApi& Api = FConn.Api();
  FreeLobs();
  FBuffers.resize(Params.Count());
  // Which parameters travel in temporary LOBs: large LOB values, and, when any bind is a LOB or a
  // LONG, every other text or byte value too long for a plain bind (it would be a LONG after them).
  // Lengths are counted as the server counts them, after its conversion of the text (the
  // connection's ExpansionFactor: the limits of a plain bind apply to the value's length times it).
  enum class TWay { Plain, Clob, Blob };
  std::vector<TWay> Ways(Params.Count(), TWay::Plain);
  bool LobOrLong = false;
  for (int I = 0; I < Params.Count(); ++I) {
    const TParam& P = Params.Items(I);
    const TFieldType T = P.DataType();
    const size_t Longest = LongestValue(P, Rows, Offset) * FConn.ExpansionFactor(IsNational(P) ? SQLCS_NCHAR : SQLCS_IMPLICIT);
    if (IsClobParam(T) && Longest > MAX_INLINE_CLOB_BYTES) Ways[I] = TWay::Clob;
    else if (IsBlobParam(T) && Longest > MAX_INLINE_BLOB_BYTES) Ways[I] = TWay::Blob;
    LobOrLong = LobOrLong || Ways[I] != TWay::Plain || IsLongParam(T) || IsLongRawParam(T);
  }
  if (LobOrLong)
    for (int I = 0; I < Params.Count(); ++I) {
      const TParam& P = Params.Items(I);
      const TFieldType T = P.DataType();
      if (Ways[I] != TWay::Plain || IsLongParam(T) || IsLongRawParam(T) ||
          LongestValue(P, Rows, Offset) * FConn.ExpansionFactor(IsNational(P) ? SQLCS_NCHAR : SQLCS_IMPLICIT) <=
              MAX_PLAIN_BIND_BYTES)
        continue;
      Ways[I] = HasBytes(P, Rows, Offset) ? TWay::Blob : TWay::Clob;
    }
  for (int I = 0; I < Params.Count(); ++I) {
    const TParam& P = Params.Items(I);
    TOciBindBuffer& B = FBuffers[I];
    B.Form = IsNational(P) ? SQLCS_NCHAR : SQLCS_IMPLICIT;
    const auto Native = std::find_if(FNativeBinds.begin(), FNativeBinds.end(),
                                     [&P](const TNativeDateBind& N) { return TextUtil::SameText(N.Name, P.Name()); });
    if (Native != FNativeBinds.end())
      BindDates(P, Rows, Offset, B, Native->Kind);
    else if (Ways[I] == TWay::Plain)
      Pack(P, Rows, Offset, B);
    else
      BindLobs(P, Rows, Offset, B, Ways[I] == TWay::Clob);
    void* Value = B.Locators.empty() ? static_cast<void*>(B.Data.data()) : static_cast<void*>(B.Locators.data());
    // Locators and descriptors are new for every execution: those are always bound again.
    if (B.Bound && B.Locators.empty() && B.BoundValue == Value && B.BoundStride == B.Stride && B.BoundType == B.Type &&
        B.BoundForm == B.Form && B.BoundIndicators == B.Indicators.data() && B.BoundLengths == B.Lengths.data() &&
        B.BoundReturnCodes == B.ReturnCodes.data() && B.BoundName == P.Name())
      continue;
    B.Bound = false;
    const std::string Name = ":" + P.Name();
    void* Handle = nullptr;
    FConn.Check(Api.BindByName2(FStmt->Get(), &Handle, FConn.Err(), reinterpret_cast<const text*>(Name.data()),
                                static_cast<sb4>(Name.size()), Value, B.Stride, B.Type, B.Indicators.data(),
                                B.Lengths.data(), B.ReturnCodes.data(), 0, nullptr, DEFAULT),
                "bind");
    // Without the form the server reads the value in the database character set, and characters
    // outside it are lost on a database that is not Unicode.
    if (B.Form == SQLCS_NCHAR)
      FConn.Check(Api.AttrSet(Handle, HTYPE_BIND, &B.Form, 0, ATTR_CHARSET_FORM, FConn.Err()), "bind");
    B.Bound = true;
    B.BoundName = P.Name();
    B.BoundValue = Value;
    B.BoundIndicators = B.Indicators.data();
    B.BoundLengths = B.Lengths.data();
    B.BoundReturnCodes = B.ReturnCodes.data();
    B.BoundStride = B.Stride;
    B.BoundType = B.Type;
    B.BoundForm = B.Form;
  }
}

bool TOciStatement::IsNational(const TParam& P) const {
  // The column's own form where the writer gave it: with UseUnicode every text column is described
  // wide, so the type alone does not tell an NVARCHAR2 from a VARCHAR2.
  switch (P.CharsetForm()) {
    case TCharsetForm::National: return true;
    case TCharsetForm::Implicit: return false;
    case TCharsetForm::Unknown: break;
  }
  switch (P.DataType()) {
    case TFieldType::ftFixedWideChar: return true;
    // With UseUnicode every text column is described wide; without it only the national ones are.
    case TFieldType::ftWideString:
    case TFieldType::ftWideMemo: return !FConn.UseUnicode();
    default: return false;
  }
}

void TOciStatement::BindLobs(const TParam& P, int Rows, int Offset, TOciBindBuffer& B, bool Clob) {
  const TOciApi& Api = FConn.Api();
  void* Svc = FConn.Svc();
  B.Type = Clob ? SQLT_CLOB : SQLT_BLOB;
  B.DescriptorType = DTYPE_LOB;
  B.Stride = sizeof(void*);
  B.Indicators.assign(Rows, IND_NULL);
  B.Lengths.assign(Rows, sizeof(void*));
  B.ReturnCodes.assign(Rows, 0);
  B.Locators.assign(Rows, nullptr);
  B.Temporary.assign(Rows, 0);
  for (int R = 0; R < Rows; ++R) {
    void* Loc = nullptr;
    if (Api.DescriptorAlloc(FConn.Env(), &Loc, DTYPE_LOB, 0, nullptr) != SUCCESS || !Loc)
      throw EDatabaseError("The Oracle client could not allocate a LOB locator");
    B.Locators[R] = Loc;
    const TParamValue& V = P.Item(Offset + R);
    if (V.IsNull() || V.Text.empty()) continue;  // Oracle reads an empty value as null
    FConn.Check(Api.LobCreateTemporary(Svc, FConn.Err(), Loc, 0, Clob ? B.Form : SQLCS_IMPLICIT, Clob ? TEMP_CLOB : TEMP_BLOB, 1,
                                       DURATION_SESSION),
                "temporary LOB");
    B.Temporary[R] = 1;
    ub8 Bytes = V.Text.size(), Chars = 0;
    FConn.Check(Api.LobWrite2(Svc, FConn.Err(), Loc, &Bytes, &Chars, 1, const_cast<char*>(V.Text.data()),
                              V.Text.size(), ONE_PIECE, nullptr, nullptr, Clob ? CHARSET_AL32UTF8 : 0,
                              Clob ? B.Form : SQLCS_IMPLICIT),
                "write LOB");
    B.Indicators[R] = IND_NOTNULL;
  }
}

namespace {

//! The parts of a date or timestamp in the client's canonical form; false for any other text.
bool ReadCanonicalDate(std::string_view T, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second,
                       ub4& Nanoseconds) {
  auto Digits = [&T](size_t At, size_t N, int& V) {
    V = 0;
    for (size_t K = At; K < At + N; ++K) {
      if (K >= T.size() || T[K] < '0' || T[K] > '9') return false;
      V = V * 10 + (T[K] - '0');
    }
    return true;
  };
  if (T.size() != 19 && T.size() != 29) return false;
  if (T[4] != '-' || T[7] != '-' || T[10] != ' ' || T[13] != ':' || T[16] != ':') return false;
  if (!Digits(0, 4, Year) || !Digits(5, 2, Month) || !Digits(8, 2, Day) || !Digits(11, 2, Hour) ||
      !Digits(14, 2, Minute) || !Digits(17, 2, Second))
    return false;
  Nanoseconds = 0;
  if (T.size() == 29) {
    int Fraction = 0;
    if (T[19] != '.' || !Digits(20, 9, Fraction)) return false;
    Nanoseconds = static_cast<ub4>(Fraction);
  }
  return true;
}

}  // namespace

void TOciStatement::BindDates(const TParam& P, int Rows, int Offset, TOciBindBuffer& B, TNativeDateKind Kind) {
  const TOciApi& Api = FConn.Api();
  const bool Timestamp = Kind == TNativeDateKind::Timestamp;
  // OCIDate: sb2 year at offset 0, then month, day, hour, minute, second; 8 bytes with its padding.
  constexpr sb8 OCI_DATE_SIZE = 8;
  B.Type = Timestamp ? SQLT_TIMESTAMP : SQLT_ODT;
  B.Stride = Timestamp ? static_cast<sb8>(sizeof(void*)) : OCI_DATE_SIZE;
  B.Indicators.assign(Rows, IND_NULL);
  B.Lengths.assign(Rows, static_cast<ub4>(B.Stride));
  B.ReturnCodes.assign(Rows, 0);
  if (Timestamp) {
    B.DescriptorType = DTYPE_TIMESTAMP;
    B.Locators.assign(Rows, nullptr);
    B.Temporary.assign(Rows, 0);
  } else {
    B.Data.assign(static_cast<size_t>(B.Stride) * static_cast<size_t>(Rows), 0);
  }
  for (int R = 0; R < Rows; ++R) {
    if (Timestamp) {
      void* Desc = nullptr;
      if (Api.DescriptorAlloc(FConn.Env(), &Desc, DTYPE_TIMESTAMP, 0, nullptr) != SUCCESS || !Desc)
        throw EDatabaseError("The Oracle client could not allocate a timestamp descriptor");
      B.Locators[R] = Desc;
    }
    const TParamValue& V = P.Item(Offset + R);
    if (V.IsNull() || (V.Kind == TParamValue::TKind::String && V.Text.empty())) continue;
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    ub4 Nanoseconds = 0;
    if (V.Kind != TParamValue::TKind::String ||
        !ReadCanonicalDate(V.Text, Year, Month, Day, Hour, Minute, Second, Nanoseconds) ||
        (!Timestamp && V.Text.size() != 19))
      throw EDatabaseError("The value \"" + V.AsText() + "\" of :" + P.Name() + " is no " +
                           (Timestamp ? "timestamp" : "date") + " in the client's own form");
    if (Timestamp) {
      FConn.Check(Api.DateTimeConstruct(FConn.Env(), FConn.Err(), B.Locators[R], static_cast<sb2>(Year),
                                        static_cast<ub1>(Month), static_cast<ub1>(Day), static_cast<ub1>(Hour),
                                        static_cast<ub1>(Minute), static_cast<ub1>(Second), Nanoseconds, nullptr, 0),
                  "timestamp");
    } else {
      char* Out = B.Data.data() + static_cast<size_t>(B.Stride) * static_cast<size_t>(R);
      const sb2 Y = static_cast<sb2>(Year);
      std::memcpy(Out, &Y, sizeof Y);
      Out[2] = static_cast<char>(Month);
      Out[3] = static_cast<char>(Day);
      Out[4] = static_cast<char>(Hour);
      Out[5] = static_cast<char>(Minute);
      Out[6] = static_cast<char>(Second);
    }
    B.Indicators[R] = IND_NOTNULL;
  }
}

void TOciStatement::FreeLobs() noexcept {
  bool Any = false;
  for (const TOciBindBuffer& B : FBuffers) Any = Any || !B.Locators.empty();
  if (!Any) return;  // the usual case; the connection may be gone when the statement is destroyed
  const bool Live = FConn.Connected();
  for (TOciBindBuffer& B : FBuffers) {
    for (size_t R = 0; R < B.Locators.size(); ++R) {
      if (!B.Locators[R]) continue;
      if (B.Temporary[R] && Live) FConn.Api().LobFreeTemporary(FConn.SvcHandle(), FConn.Err(), B.Locators[R]);
      FConn.Api().DescriptorFree(B.Locators[R], B.DescriptorType);
    }
    B.Locators.clear();
    B.Temporary.clear();
  }
}

int64_t TOciStatement::RowCount() {
  ub8 Rows = 0;
  FConn.Check(FConn.Api().AttrGet(FStmt->Get(), HTYPE_STMT, &Rows, nullptr, ATTR_UB8_ROW_COUNT, FConn.Err()),
              "row count");
  return static_cast<int64_t>(Rows);
}

int64_t TOciStatement::Execute(const std::string& Sql, const TParams& Params) {
  if (OracleStatementKind(Sql) == TOracleStatementKind::Commit) {
    FConn.Commit();
    return 0;
  }
  if (OracleStatementKind(Sql) == TOracleStatementKind::Rollback) {
    FConn.Rollback();
    return 0;
  }
  void* Svc = FConn.Svc();
  Use(Sql);
  TLobGuard Lobs{*this};
  Bind(Params, 1, 0);
  ub2 Type = 0;
  FConn.Check(FConn.Api().AttrGet(FStmt->Get(), HTYPE_STMT, &Type, nullptr, ATTR_STMT_TYPE, FConn.Err()), "execute");
  const bool Query = Type == STMT_SELECT;
  const bool Autocommit = !Query && !FConn.InTransaction() && FKind != TOracleStatementKind::Transaction;
  const sword St = FConn.ServerCall([&] {
    return FConn.Api().StmtExecute(Svc, FStmt->Get(), FConn.Err(), Query ? 0 : 1, 0, nullptr, nullptr,
                                   Autocommit ? COMMIT_ON_SUCCESS : DEFAULT);
  });
  if (St != NO_DATA) FConn.Check(St, "execute");
  return Query ? 0 : RowCount();
}

int64_t TOciStatement::ExecuteArray(const std::string& Sql, const TParams& Params, int Iters, int Offset) {
  const TOracleStatementKind Kind = OracleStatementKind(Sql);
  if (Kind == TOracleStatementKind::Ddl || Kind == TOracleStatementKind::Commit ||
      Kind == TOracleStatementKind::Rollback)
    throw EDatabaseError("Array execution needs a DML statement");
  if (Iters <= 0) return 0;
  void* Svc = FConn.Svc();
  Use(Sql);
  TLobGuard Lobs{*this};
  Bind(Params, Iters, Offset);
  if (FConn.InTransaction()) FConn.ExecDirect(std::string("SAVEPOINT ") + ARRAY_SAVEPOINT);
  // Never COMMIT_ON_SUCCESS: with batch errors a partly failed execution counts as a success.
  const sword St = FConn.ServerCall([&] {
    return FConn.Api().StmtExecute(Svc, FStmt->Get(), FConn.Err(), static_cast<ub4>(Iters), 0, nullptr, nullptr,
                                   BATCH_ERRORS);
  });
  if (St != SUCCESS && St != SUCCESS_WITH_INFO && St != NO_DATA && St != ERROR) FConn.Check(St, "execute");
  // The execution's own error, read before any later call can replace it on the error handle.
  std::pair<std::string, int> Failure;
  if (St == ERROR) {
    Failure = FConn.ErrorText(FConn.Err());
    FConn.NoteError(Failure.second);
    // A lost session: what the server did is unknown, so the rows are not replayed.
    if (!FConn.Connected()) throw EDatabaseError(Failure.first, Failure.second);
  }
  ub4 Errors = 0;
  if (FConn.Api().AttrGet(FStmt->Get(), HTYPE_STMT, &Errors, nullptr, ATTR_NUM_DML_ERRORS, FConn.Err()) != SUCCESS)
    Errors = 0;
  if (St == ERROR || Errors > 0) FailArray(St, Errors, Failure);
  const int64_t Rows = RowCount();
  if (!FConn.InTransaction())
    FConn.Check(FConn.ServerCall([&] { return FConn.Api().TransCommit(Svc, FConn.Err(), DEFAULT); }), "commit");
  return Rows;
}

void TOciStatement::FailArray(sword Status, ub4 Errors, const std::pair<std::string, int>& Failure) {
  const TOciApi& Api = FConn.Api();
  std::vector<std::tuple<int, int, std::string>> Failed;  // row, code, message
  if (Errors > 0) {
    void* Raw = nullptr;
    Api.HandleAlloc(FConn.Env(), &Raw, HTYPE_ERROR, 0, nullptr);
    TOciHandle RowError(&Api, Raw, HTYPE_ERROR);
    void* CallRaw = nullptr;
    Api.HandleAlloc(FConn.Env(), &CallRaw, HTYPE_ERROR, 0, nullptr);
    TOciHandle CallError(&Api, CallRaw, HTYPE_ERROR);
    for (ub4 I = 0; I < Errors; ++I) {
      void* Row = RowError.Get();
      if (Api.ParamGet(FConn.Err(), HTYPE_ERROR, CallError.Get(), &Row, I) != SUCCESS || !Row) continue;
      sb4 Offset = -1;
      Api.AttrGet(Row, HTYPE_ERROR, &Offset, nullptr, ATTR_DML_ROW_OFFSET, CallError.Get());
      auto [Text, Code] = FConn.ErrorText(Row);
      Failed.emplace_back(Offset, Code, Text);
    }
  }
  std::string Text;
  int Code = 0;
  int Row = -1;
  if (!Failed.empty()) {
    // The server reports the rows in no particular order; the first failing row is the one named.
    std::sort(Failed.begin(), Failed.end(), [](const auto& A, const auto& B) { return std::get<0>(A) < std::get<0>(B); });
    std::tie(Row, Code, Text) = Failed.front();
  } else {
    std::tie(Text, Code) = Failure;
    if (Text.empty()) Text = "The array execution failed (status " + std::to_string(Status) + ")";
  }
  FConn.NoteError(Code);
  if (!FConn.Connected()) throw EDatabaseError(Text, Code);
  UndoArray();
  throw EArrayDMLError(Text, Code, "", Row);
}

void TOciStatement::UndoArray() {
  if (FConn.InTransaction())
    FConn.ExecDirect(std::string("ROLLBACK TO SAVEPOINT ") + ARRAY_SAVEPOINT);
  else
    FConn.Rollback();
}

std::unique_ptr<TDBResultBackend> TOciStatement::Open(const std::string& Sql, const TParams& Params) {
  return OpenCursor(Sql, Params, FETCH_ROWS);
}

std::unique_ptr<TDBResultBackend> TOciStatement::OpenCursor(const std::string& Sql, const TParams& Params,
                                                            int FetchRows) {
  void* Svc = FConn.Svc();
  auto Run = [&] {
    Use(Sql);
    TLobGuard Lobs{*this};
    Bind(Params, 1, 0);
    FConn.Check(FConn.ServerCall(
                    [&] { return FConn.Api().StmtExecute(Svc, FStmt->Get(), FConn.Err(), 0, 0, nullptr, nullptr, DEFAULT); }),
                "execute");
  };
  Run();
  ub4 Columns = 0;
  FConn.Check(FConn.Api().AttrGet(FStmt->Get(), HTYPE_STMT, &Columns, nullptr, ATTR_PARAM_COUNT, FConn.Err()),
              "describe");
  if (FConn.StaleDefines(Sql, Columns)) {
    // Defines of the statement's earlier use would stay on positions the query no longer has: run
    // it again on a statement of its own.
    FStmt->Release(true);
    FSql.clear();
    Run();
  }
  // The result keeps the executed statement; the next use of this one prepares a new handle.
  auto Result =
      std::make_unique<TOciResult>(FConn, std::exchange(FStmt, std::make_unique<TOciStatementHandle>(FConn)), FetchRows);
  FSql.clear();
  return Result;
}
