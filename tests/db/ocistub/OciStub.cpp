// The tests' client library: the functions of the Oracle Call Interface that the transport uses,
// declared here on their own (independently of the transport's declarations, so that a slip in
// either shows as a failing test), answering from the stand-in server or from a script. See
// OciStubControl.h for the modes and the control functions.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/Backend.h"
#include "db/DBError.h"
#include "db/Params.h"
#include "db/SqlLexer.h"
#include "db/oracle/OracleRewrite.h"
#include "db/oracle/StandinConnection.h"
#include "text/TextUtil.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using sword = int;
using sb1 = signed char;
using ub1 = unsigned char;
using sb2 = short;
using ub2 = unsigned short;
using sb4 = int;
using ub4 = unsigned int;
using sb8 = long long;
using ub8 = unsigned long long;
using otext = unsigned char;

enum : sword { OK = 0, OK_INFO = 1, NODATA = 100, FAIL = -1, BADHANDLE = -2 };
enum : ub4 { T_ENV = 1, T_ERROR = 2, T_SVC = 3, T_STMT = 4, T_BIND = 5, T_DEFINE = 6, T_SERVER = 8, T_SESSION = 9 };
enum : ub4 { D_LOB = 50, D_PARAM = 53, D_TIMESTAMP = 68 };
constexpr ub4 MODE_COMMIT_ON_SUCCESS = 0x20, MODE_BATCH_ERRORS = 0x80;
constexpr sb2 NULL_IND = -1;

// Object kinds of the library, each a "handle" the caller holds as void*.
struct TObj {
  explicit TObj(ub4 T, bool Descriptor = false) : Type(T), IsDescriptor(Descriptor) {}
  virtual ~TObj() = default;
  ub4 Type;
  bool IsDescriptor;
  bool Implicit = false;  // owned by another object (binds, defines, batch-error rows)
  bool FromCache = false; // a statement from OCIStmtPrepare2: released, never freed
};

struct TError : TObj {
  TError() : TObj(T_ERROR) {}
  int Code = 0;
  std::string Text;
  int Offset = -1;
  std::vector<std::unique_ptr<TError>> Rows;  // batch errors of the last array execution
};

struct TServer : TObj {
  TServer() : TObj(T_SERVER) {}
  std::string Address;  // host:port:sid for the stand-in
  bool Attached = false;
  bool Dead = false;
  bool NonBlocking = false;  // OCI_ATTR_NONBLOCKING_MODE was set: OCIReset belongs to that mode only
  // OCIBreak and OCIReset run beside a call in progress, without the stub's lock: these are theirs.
  std::atomic<unsigned> Breaks{0};        // OCIBreak calls so far: a running call notices a new one
  TDBConnectionBackend* Running = nullptr;  // the stand-in session to cancel (under BreakLock())
  pid_t CallThread = 0;                     // the thread whose call on this server runs (under BreakLock())
};

// The session's NLS settings, as far as the library converts text: numbers read and written as
// text use its decimal character, dates its date format. A session starts with what the client's
// environment says (NLS_LANG's territory, NLS_NUMERIC_CHARACTERS, NLS_DATE_FORMAT) and follows
// ALTER SESSION SET.
struct TNls {
  char Decimal = '.';
  std::string DateFormat = "DD-MON-RR";
};

struct TSession : TObj {
  TSession() : TObj(T_SESSION) {}
  std::string User, Password;
  std::unique_ptr<TDBConnectionBackend> Db;
  TNls Nls;
};

struct TStmt;

struct TSvc : TObj {
  TSvc() : TObj(T_SVC) {}
  ~TSvc() override;
  TServer* Server = nullptr;
  TSession* Session = nullptr;
  // The session's statement cache (OCI_STMT_CACHE): statements released without
  // OCI_STRLS_CACHE_DELETE, by their text, with the binds and defines they had.
  bool StmtCache = false;
  std::unordered_map<std::string, std::unique_ptr<TStmt>> Cache;
};

struct TBind : TObj {
  TBind() : TObj(T_BIND) { Implicit = true; }
  std::string Name;
  char* Value = nullptr;
  sb8 Size = 0;
  ub2 Dty = 0;
  sb2* Ind = nullptr;
  ub4* Alen = nullptr;
  ub1 Form = 1;  // OCI_ATTR_CHARSET_FORM: 1 database character set, 2 national
};

struct TDefine : TObj {
  TDefine() : TObj(T_DEFINE) { Implicit = true; }
  ub4 Position = 0;
  char* Value = nullptr;
  sb8 Size = 0;
  ub2 Dty = 0;
  sb2* Ind = nullptr;
  ub4* Rlen = nullptr;
  ub2* Rcode = nullptr;
  ub1 Form = 1;
};

struct TColumn {
  std::string Name;
  ub2 Type = 1, Size = 0, CharSize = 0;
  sb2 Precision = 0;
  sb1 Scale = 0;
  ub1 Form = 1;
};

struct TParamDesc : TObj {
  TParamDesc() : TObj(D_PARAM, true) {}
  TColumn Column;
};

struct TLob : TObj {
  TLob() : TObj(D_LOB, true) {}
  std::string Data;
  bool Clob = true;
  bool Temporary = false;
  ub1 Form = 1;
};

//! A TIMESTAMP descriptor: set by OCIDateTimeConstruct.
struct TDateTime : TObj {
  TDateTime() : TObj(D_TIMESTAMP, true) {}
  bool Set = false;
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  ub4 Nanoseconds = 0;
};

using TRow = std::vector<std::optional<std::string>>;

struct TStmt : TObj {
  TStmt() : TObj(T_STMT) { FromCache = true; }
  TSvc* Svc = nullptr;
  std::string Sql;
  std::vector<std::unique_ptr<TBind>> Binds;
  std::vector<std::unique_ptr<TDefine>> Defines;
  std::vector<TColumn> Columns;
  std::vector<TRow> Rows;
  size_t NextRow = 0;
  ub8 RowCount = 0;
  ub4 Fetched = 0;
  ub4 Prefetch = 0;
  ub4 BatchErrorCount = 0;
};

TSvc::~TSvc() = default;

struct TReaction {
  std::string Function;
  int Status = 0, Code = 0;
  std::string Text, BatchErrors;
  long long RowCount = -1;
};

struct TState {
  bool Scripted = false;
  std::vector<std::string> Journal;
  std::string JournalText, MisuseText;
  std::vector<std::string> Misuse;
  std::unordered_map<void*, std::unique_ptr<TObj>> Owned;  // explicitly allocated, alive
  std::unordered_map<void*, TObj*> Valid;                  // every object a caller may pass
  std::deque<TReaction> Reactions;
  std::optional<std::pair<std::string, std::string>> Result;  // scripted query: columns, rows
  std::optional<std::pair<std::string, int>> Drop;
  int DropCode = 0;      // the error the call that loses the session fails with
  std::string DropText;
};

TState& S() {
  static TState* State = new TState;  // never destroyed: the library may be called during exit
  return *State;
}

//! The client library is used by several threads at once (each with handles of its own, as the real
//! library allows in threaded mode); the stub's shared state is kept by one call at a time.
std::recursive_mutex& StubLock() {
  static std::recursive_mutex* Lock = new std::recursive_mutex;  // never destroyed, as the state
  return *Lock;
}

//! The thread of the last OCIBreak.
std::atomic<pid_t> GBreakThread{0};

//! Guards the journal, which OCIBreak writes beside a call in progress.
std::mutex& JournalLock() {
  static std::mutex* Lock = new std::mutex;
  return *Lock;
}

//! Guards what OCIBreak and OCIReset reach without the stub's lock: the servers by the handles
//! naming them (a server or a service context) and each server's stand-in session.
std::mutex& BreakLock() {
  static std::mutex* Lock = new std::mutex;
  return *Lock;
}
std::unordered_map<const void*, TServer*>& BreakTargets() {
  static auto* Targets = new std::unordered_map<const void*, TServer*>;
  return *Targets;
}

void Log(const std::string& Line) {
  const std::lock_guard<std::mutex> Guard(JournalLock());
  S().Journal.push_back(Line);
}
void Misuse(const std::string& Line) {
  {
    const std::lock_guard<std::mutex> Guard(JournalLock());  // OCIBreak may find misuse beside a call
    S().Misuse.push_back(Line);
  }
  Log("MISUSE " + Line);
}

std::string Hex(ub4 V) {
  char B[16];
  std::snprintf(B, sizeof B, "0x%x", V);
  return B;
}

template <typename T>
T* Add(std::unique_ptr<T> Obj) {  // an object the caller allocated and must free
  T* P = Obj.get();
  S().Valid[P] = P;
  S().Owned[P] = std::move(Obj);
  return P;
}

void Forget(TObj* P) {
  {
    const std::lock_guard<std::mutex> Guard(BreakLock());
    BreakTargets().erase(P);
  }
  S().Valid.erase(P);
  S().Owned.erase(P);
}

template <typename T>
T* As(const void* P, ub4 Type) {
  auto It = S().Valid.find(const_cast<void*>(P));
  if (It == S().Valid.end() || It->second->Type != Type) return nullptr;
  return static_cast<T*>(It->second);
}

void SetError(void* Err, int Code, const std::string& Text) {
  if (TError* E = As<TError>(Err, T_ERROR)) {
    E->Code = Code;
    E->Text = Text;
  }
}

// The first reaction queued for Function; "OCIStmtExecute insert" matches only executions of
// statements whose text starts with "insert" (without regard to case).
std::optional<TReaction> TakeReaction(const std::string& Function, const std::string& Sql = "") {
  auto& Q = S().Reactions;
  for (auto It = Q.begin(); It != Q.end(); ++It)
    if (It->Function == Function ||
        (It->Function.rfind(Function + " ", 0) == 0 &&
         TextUtil::SameText(TextUtil::Trim(Sql).substr(0, It->Function.size() - Function.size() - 1),
                            It->Function.substr(Function.size() + 1)))) {
      TReaction R = *It;
      Q.erase(It);
      return R;
    }
  return std::nullopt;
}

//! Applies a queued reaction of Function, if any; true when the call ends with it.
bool React(const std::string& Function, void* Err, sword& Status) {
  auto R = TakeReaction(Function);
  if (!R) return false;
  if (R->Code) SetError(Err, R->Code, R->Text);
  Status = R->Status;
  return true;
}

bool DropAt(const std::string& Function, int& AfterRows) {
  auto& D = S().Drop;
  if (!D || D->first != Function) return false;
  AfterRows = D->second;
  D.reset();
  return true;
}

const char* const LOST_TEXT = "ORA-03113: end-of-file on communication channel";

//! The error of the call at which a queued drop lost the session (ORA-03113 unless OciStub_Lose said).
void SetDropError(void* Err) {
  if (S().DropCode) SetError(Err, S().DropCode, S().DropText);
  else SetError(Err, 3113, LOST_TEXT);
}
const char* const NOT_CONNECTED_TEXT = "ORA-03114: not connected to ORACLE";

void Lose(TSvc* Svc) {
  if (Svc->Server) {
    Svc->Server->Dead = true;
    const std::lock_guard<std::mutex> Guard(BreakLock());
    Svc->Server->Running = nullptr;
  }
  // The server rolls back what the lost session had not committed; the connection object stays
  // until the session ends, as statements of it may still be alive.
  if (Svc->Session && Svc->Session->Db) Svc->Session->Db->Close();
}

bool Dead(TSvc* Svc) { return !Svc->Server || Svc->Server->Dead; }

const char* const CANCELLED_TEXT = "ORA-01013: user requested cancel of current operation";

//! A call that goes to the server, in progress on this thread for the object's lifetime: OCIBreak
//! in the meantime interrupts it (it fails with ORA-01013; the calls after it are not touched), and
//! OCIReset in the meantime from another thread is misuse.
class TServerCall {
public:
  explicit TServerCall(TSvc* Svc) : FServer(Svc ? Svc->Server : nullptr) {
    if (!FServer) return;
    const std::lock_guard<std::mutex> Guard(BreakLock());
    FServer->CallThread = ::gettid();
    FBreaks = FServer->Breaks;
  }
  ~TServerCall() {
    if (!FServer) return;
    const std::lock_guard<std::mutex> Guard(BreakLock());
    FServer->CallThread = 0;
  }
  TServerCall(const TServerCall&) = delete;
  TServerCall& operator=(const TServerCall&) = delete;
  //! OCIBreak reached this call; Err then holds ORA-01013.
  bool Interrupted(void* Err) const {
    if (!FServer || FServer->Breaks == FBreaks) return false;
    SetError(Err, 1013, CANCELLED_TEXT);
    return true;
  }

private:
  TServer* FServer;
  unsigned FBreaks = 0;
};

std::string Field(const std::string& Descriptor, const std::string& Key) {
  const std::string K = "(" + Key + "=";
  size_t At = TextUtil::PosText(K, Descriptor);
  if (At == std::string::npos) return "";
  At += K.size();
  const size_t End = Descriptor.find(')', At);
  return Descriptor.substr(At, End == std::string::npos ? std::string::npos : End - At);
}

// The stand-in address (host:port:database) of a connect string: a descriptor or Easy Connect.
std::string StandinAddress(const std::string& Connect) {
  if (!Connect.empty() && Connect[0] == '(') {
    std::string Db = Field(Connect, "SID");
    if (Db.empty()) Db = Field(Connect, "SERVICE_NAME");
    const std::string Host = Field(Connect, "HOST"), Port = Field(Connect, "PORT");
    return Host.empty() || Port.empty() || Db.empty() ? "" : Host + ":" + Port + ":" + Db;
  }
  const size_t Colon = Connect.find(':'), Slash = Connect.find('/');
  if (Colon == std::string::npos || Slash == std::string::npos || Slash < Colon) return "";
  return Connect.substr(0, Colon) + ":" + Connect.substr(Colon + 1, Slash - Colon - 1) + ":" + Connect.substr(Slash + 1);
}

// The id the server handle reports for the database character set (OCI_ATTR_CHARSET_ID), and how
// many bytes its widest character takes: how much the server's conversion of an AL32UTF8 bind may
// lengthen it (1 when nothing is converted or the set is single-byte).
struct TStubCharset {
  const char* Name;
  ub2 Id;
  size_t Growth;
};
constexpr TStubCharset STUB_CHARSETS[] = {
    {"AL32UTF8", 873, 1}, {"WE8MSWIN1252", 178, 1}, {"WE8ISO8859P1", 31, 1}, {"US7ASCII", 1, 1},
    {"UTF8", 871, 3},     {"JA16SJIS", 832, 2},     {"ZHS16GBK", 852, 2}};
const TStubCharset& DatabaseCharset() {
  const char* Name = std::getenv("OCISTUB_DB_CHARSET");
  for (const TStubCharset& C : STUB_CHARSETS)
    if (Name && TextUtil::SameText(Name, C.Name)) return C;
  return STUB_CHARSETS[0];
}

// The database character set the library pretends to have (OCISTUB_DB_CHARSET, e.g. WE8MSWIN1252);
// unset: AL32UTF8. A single-byte set keeps only the characters of Windows-1252 (below).
bool NonUnicodeDatabase() { return DatabaseCharset().Id < 800; }

// Text as the server keeps it after reading it in a single-byte (Windows-1252) database character
// set: every character outside it becomes an inverted question mark.
std::string InDatabaseCharset(const std::string& Text) {
  static const unsigned EXTRA[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                   0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                   0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  std::string Out;
  for (size_t I = 0; I < Text.size();) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    const size_t Len = C < 0x80 ? 1 : C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : 2;
    unsigned Cp = Len == 1 ? C : Len == 2 ? C & 0x1F : Len == 3 ? C & 0x0F : C & 0x07;
    for (size_t K = 1; K < Len && I + K < Text.size(); ++K) Cp = (Cp << 6) | (Text[I + K] & 0x3F);
    const bool Kept = Cp < 0x80 || (Cp >= 0xA0 && Cp <= 0xFF) || std::find(std::begin(EXTRA), std::end(EXTRA), Cp) != std::end(EXTRA);
    Out += Kept ? Text.substr(I, Len) : std::string("\xC2\xBF");
    I += Len;
  }
  return Out;
}

std::string EnvText(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

// The settings a new session gets from the client's environment. The client reads NLS_DATE_FORMAT
// and NLS_NUMERIC_CHARACTERS only when NLS_LANG is set.
TNls ClientNls() {
  TNls N;
  const std::string Lang = TextUtil::UpperCase(EnvText("NLS_LANG"));
  if (Lang.empty()) return N;
  const size_t Under = Lang.find('_'), Dot = Lang.find('.');
  const std::string Territory = Under == std::string::npos ? "" : Lang.substr(Under + 1, Dot == std::string::npos ? std::string::npos : Dot - Under - 1);
  static const char* const COMMA_TERRITORIES[] = {"GERMANY", "AUSTRIA", "FRANCE", "ITALY", "SPAIN", "THE NETHERLANDS",
                                                  "BELGIUM", "DENMARK", "NORWAY", "SWEDEN", "FINLAND", "POLAND",
                                                  "CZECH REPUBLIC", "RUSSIA", "BRAZIL", "PORTUGAL", "TURKEY"};
  for (const char* T : COMMA_TERRITORIES)
    if (Territory == T) N.Decimal = ',';
  if (Territory == "GERMANY" || Territory == "AUSTRIA") N.DateFormat = "DD.MM.RR";
  if (const std::string Chars = EnvText("NLS_NUMERIC_CHARACTERS"); Chars.size() == 2) N.Decimal = Chars[0];
  if (const std::string Format = EnvText("NLS_DATE_FORMAT"); !Format.empty()) N.DateFormat = TextUtil::UpperCase(Format);
  return N;
}

// Applies "ALTER SESSION SET NAME = 'value' ..." to the settings.
void AlterSession(const std::string& Sql, TNls& N) {
  static const std::regex SETTING(R"((NLS_\w+)\s*=\s*'([^']*)')", std::regex::icase);
  for (std::sregex_iterator It(Sql.begin(), Sql.end(), SETTING), End; It != End; ++It) {
    const std::string Name = TextUtil::UpperCase((*It)[1].str()), Value = (*It)[2].str();
    if (Name == "NLS_NUMERIC_CHARACTERS" && Value.size() == 2) N.Decimal = Value[0];
    else if (Name == "NLS_DATE_FORMAT") N.DateFormat = TextUtil::UpperCase(Value);
  }
}

const char* const MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// A date of the stand-in ("yyyy-mm-dd hh:nn:ss") in a date format of the elements YYYY, RRRR, RR,
// YY, MM, MON, DD, HH24, MI, SS and literal characters.
std::string FormatDate(const std::string& Iso, const std::string& Format) {
  if (Iso.size() < 19) return Iso;
  std::string Out;
  for (size_t I = 0; I < Format.size();) {
    auto Is = [&](const char* E) { return Format.compare(I, std::strlen(E), E) == 0 ? (I += std::strlen(E), true) : false; };
    if (Is("YYYY") || Is("RRRR")) Out += Iso.substr(0, 4);
    else if (Is("RR") || Is("YY")) Out += Iso.substr(2, 2);
    else if (Is("MON")) Out += MONTHS[std::stoi(Iso.substr(5, 2)) - 1];
    else if (Is("MM")) Out += Iso.substr(5, 2);
    else if (Is("DD")) Out += Iso.substr(8, 2);
    else if (Is("HH24")) Out += Iso.substr(11, 2);
    else if (Is("MI")) Out += Iso.substr(14, 2);
    else if (Is("SS")) Out += Iso.substr(17, 2);
    else Out += Format[I++];
  }
  return Out;
}

// Reads Text in the date format (the elements of FormatDate) as "yyyy-mm-dd hh:nn:ss"; empty when
// it does not match (the server's ORA-01861).
std::string ParseDate(const std::string& Text, const std::string& Format) {
  std::string Y = "2000", Mo = "01", D = "01", H = "00", Mi = "00", Se = "00";
  size_t At = 0;
  auto Digits = [&](size_t N, std::string& Into) {
    if (At + N > Text.size()) return false;
    for (size_t K = 0; K < N; ++K)
      if (!std::isdigit(static_cast<unsigned char>(Text[At + K]))) return false;
    Into = Text.substr(At, N);
    At += N;
    return true;
  };
  for (size_t I = 0; I < Format.size();) {
    auto Is = [&](const char* E) { return Format.compare(I, std::strlen(E), E) == 0 ? (I += std::strlen(E), true) : false; };
    bool Ok = true;
    if (Is("YYYY") || Is("RRRR")) Ok = Digits(4, Y);
    else if (Is("RR") || Is("YY")) {
      std::string Two;
      Ok = Digits(2, Two);
      if (Ok) Y = (std::stoi(Two) < 50 ? "20" : "19") + Two;
    } else if (Is("MON")) {
      Ok = false;
      for (int M = 0; M < 12 && !Ok; ++M)
        if (TextUtil::SameText(Text.substr(At, 3), MONTHS[M])) {
          Mo = (M < 9 ? "0" : "") + std::to_string(M + 1);
          At += 3;
          Ok = true;
        }
    } else if (Is("MM")) Ok = Digits(2, Mo);
    else if (Is("DD")) Ok = Digits(2, D);
    else if (Is("HH24")) Ok = Digits(2, H);
    else if (Is("MI")) Ok = Digits(2, Mi);
    else if (Is("SS")) Ok = Digits(2, Se);
    else Ok = At < Text.size() && Text[At++] == Format[I++];
    if (!Ok) return "";
  }
  if (At != Text.size()) return "";
  return Y + "-" + Mo + "-" + D + " " + H + ":" + Mi + ":" + Se;
}

// Element Row of a bind as a parameter value.
void LoadValue(const TBind& B, ub4 Row, TParam& P) {
  if (B.Ind && B.Ind[Row] == NULL_IND) {
    P.Clear();
    return;
  }
  const char* V = B.Value + static_cast<size_t>(B.Size) * Row;
  const size_t Len = B.Alen ? B.Alen[Row] : static_cast<size_t>(B.Size);
  switch (B.Dty) {
    case 3: {  // integer of Size bytes
      long long I = 0;
      if (B.Size == 8) { int64_t X; std::memcpy(&X, V, 8); I = X; }
      else if (B.Size == 4) { int32_t X; std::memcpy(&X, V, 4); I = X; }
      else if (B.Size == 2) { int16_t X; std::memcpy(&X, V, 2); I = X; }
      else I = static_cast<signed char>(*V);
      P.SetAsInteger(I);
      return;
    }
    case 22:
    case 101: {
      double D;
      std::memcpy(&D, V, sizeof D);
      P.SetAsFloat(D);
      return;
    }
    case 23:
    case 24: P.SetAsBytes(std::string_view(V, Len)); return;
    case 112:
    case 113: {  // a locator per row
      const TLob* L = As<TLob>(reinterpret_cast<void* const*>(B.Value)[Row], D_LOB);
      if (!L || !L->Temporary) {
        Misuse("a LOB bound without a temporary LOB in its locator");
        P.Clear();
      } else if (B.Dty == 112) {
        P.LoadFromString(L->Form != 2 && NonUnicodeDatabase() ? InDatabaseCharset(L->Data) : L->Data,
                         TFieldType::ftOraClob);
      } else {
        P.LoadFromString(L->Data, TFieldType::ftOraBlob);
      }
      return;
    }
    case 156: {  // OCIDate
      int16_t Year;
      std::memcpy(&Year, V, sizeof Year);
      char Text[32];
      std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d", Year, static_cast<unsigned char>(V[2]),
                    static_cast<unsigned char>(V[3]), static_cast<unsigned char>(V[4]), static_cast<unsigned char>(V[5]),
                    static_cast<unsigned char>(V[6]));
      P.SetAsString(Text);
      return;
    }
    case 187: {  // a TIMESTAMP descriptor per row
      const TDateTime* D = As<TDateTime>(reinterpret_cast<void* const*>(B.Value)[Row], D_TIMESTAMP);
      if (!D || !D->Set) {
        Misuse("a TIMESTAMP bound without a constructed descriptor");
        P.Clear();
        return;
      }
      char Text[48];
      std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d.%09u", D->Year, D->Month, D->Day, D->Hour,
                    D->Minute, D->Second, static_cast<unsigned>(D->Nanoseconds));
      P.SetAsString(Text);
      return;
    }
    case 5: P.SetAsString(std::string_view(V, strnlen(V, static_cast<size_t>(B.Size)))); return;
    default:
      if (B.Form != 2 && NonUnicodeDatabase())
        P.SetAsString(InDatabaseCharset(std::string(V, Len)));
      else
        P.SetAsString(std::string_view(V, Len));
      return;
  }
}

TParams RowParams(const TStmt& St, ub4 Row) {
  TParams Params;
  std::vector<std::string> Names;
  for (const auto& B : St.Binds) Names.push_back(B->Name.substr(B->Name[0] == ':' ? 1 : 0));
  Params.Rebuild(Names);
  for (size_t I = 0; I < St.Binds.size(); ++I) LoadValue(*St.Binds[I], Row, Params.Items(static_cast<int>(I)));
  return Params;
}

TColumn DescribeField(const TFieldDef& D) {
  TColumn C;
  C.Name = D.Name;
  switch (D.DataType) {
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
      C.Type = 2;
      C.Size = 22;
      C.Precision = static_cast<sb2>(D.Precision > 0 ? D.Precision : D.DataType == TFieldType::ftLargeint ? 18 : 9);
      C.Scale = 0;
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      C.Type = 2;
      C.Size = 22;
      C.Precision = static_cast<sb2>(D.Precision);
      C.Scale = static_cast<sb1>(D.Precision > 0 ? D.Scale : -127);
      break;
    case TFieldType::ftDateTime:
    case TFieldType::ftDate: C.Type = 12; C.Size = 7; break;
    case TFieldType::ftTimeStamp: C.Type = 187; C.Size = 11; C.Scale = static_cast<sb1>(D.Scale); break;
    case TFieldType::ftTimeStampOffset: C.Type = 188; C.Size = 13; C.Scale = static_cast<sb1>(D.Scale); break;
    case TFieldType::ftOraClob: C.Type = 112; C.Size = 4000; break;
    case TFieldType::ftWideMemo: C.Type = 112; C.Size = 4000; C.Form = 2; break;
    case TFieldType::ftMemo: C.Type = 8; break;
    case TFieldType::ftOraBlob: C.Type = 113; C.Size = 4000; break;
    case TFieldType::ftVarBytes: C.Type = 23; C.Size = static_cast<ub2>(D.Size > 0 ? D.Size : 2000); break;
    case TFieldType::ftBlob: C.Type = 24; break;
    case TFieldType::ftOraInterval: C.Type = 190; C.Size = 11; break;
    case TFieldType::ftFixedChar: C.Type = 96; C.CharSize = static_cast<ub2>(D.Size); C.Size = C.CharSize; break;
    default:
      C.Type = 1;
      if (D.DataType == TFieldType::ftWideString) C.Form = 2;  // the stand-in's NVARCHAR2
      C.CharSize = static_cast<ub2>(D.Size > 0 ? D.Size : 4000);
      C.Size = static_cast<ub2>(std::min(4000, C.CharSize * 4));
      break;
  }
  return C;
}

// Loads a scripted result: "NAME:type:size:precision:scale,..." and rows of "|"-separated values.
void LoadScriptedResult(TStmt& St, const std::string& Columns, const std::string& Rows) {
  St.Columns.clear();
  St.Rows.clear();
  for (const std::string& Column : TextUtil::Split(Columns, ",")) {
    const auto Parts = TextUtil::Split(Column, ":");
    TColumn C;
    C.Name = Parts.at(0);
    C.Type = static_cast<ub2>(std::stoi(Parts.at(1)));
    C.Size = static_cast<ub2>(Parts.size() > 2 ? std::stoi(Parts[2]) : 0);
    C.CharSize = C.Size;
    C.Precision = static_cast<sb2>(Parts.size() > 3 ? std::stoi(Parts[3]) : 0);
    C.Scale = static_cast<sb1>(Parts.size() > 4 ? std::stoi(Parts[4]) : 0);
    St.Columns.push_back(C);
  }
  if (Rows.empty()) return;
  for (const std::string& Line : TextUtil::Split(Rows, "\n")) {
    TRow R;
    for (const std::string& V : TextUtil::Split(Line, "|")) {
      if (V == "\\N") R.emplace_back(std::nullopt);
      else R.emplace_back(V);
    }
    St.Rows.push_back(std::move(R));
  }
}

// The columns of the table a statement writes or reads (the first after UPDATE, INTO or FROM);
// none when it names no table the server knows (the statement itself then reports what is wrong).
std::vector<TFieldDef> TableColumns(const std::string& Sql, TDBConnectionBackend& Db) {
  static const std::regex TABLE(R"(\b(?:UPDATE|INTO|FROM)\s+((?:"[^"]+"|[A-Za-z_][\w$#]*)(?:\.(?:"[^"]+"|[A-Za-z_][\w$#]*))?))",
                                std::regex::icase);
  std::smatch M;
  if (!std::regex_search(Sql, M, TABLE)) return {};
  try {
    return Db.CreateStatement()->Open("select * from " + M[1].str() + " where 1=0", TParams())->FieldDefs();
  } catch (const EDatabaseError&) {
    return {};
  }
}

// The column of a name as written in SQL (quoted, or folded to upper case), null when unknown.
const TFieldDef* ColumnNamed(const std::vector<TFieldDef>& Columns, std::string Name) {
  if (const size_t Dot = Name.rfind('.'); Dot != std::string::npos && Name.back() != '"') Name = Name.substr(Dot + 1);
  if (Name.size() > 1 && Name.front() == '"') Name = Name.substr(1, Name.size() - 2);
  else Name = TextUtil::UpperCase(TextUtil::Trim(Name));
  for (const TFieldDef& D : Columns)
    if (D.Name == Name) return &D;
  return nullptr;
}

// The column each bind gives its value to or is compared with: "<column> = :bind" anywhere, and an
// INSERT's column list against its VALUES list (by upper-case bind name without the colon).
std::unordered_map<std::string, const TFieldDef*> BindColumns(const std::string& Sql,
                                                              const std::vector<TFieldDef>& Columns) {
  std::unordered_map<std::string, const TFieldDef*> Out;
  if (Columns.empty()) return Out;
  static const std::regex COMPARISON(R"(((?:[A-Za-z_][\w$#]*\.)?(?:"[^"]+"|[A-Za-z_][\w$#]*))\s*=\s*:([A-Za-z_][\w$#]*))");
  for (std::sregex_iterator It(Sql.begin(), Sql.end(), COMPARISON), End; It != End; ++It)
    if (const TFieldDef* D = ColumnNamed(Columns, (*It)[1].str())) Out[TextUtil::UpperCase((*It)[2].str())] = D;
  static const std::regex INSERT(R"(\bINSERT\s*(?:INTO\s+\S+\s*)?\(([^)]*)\)\s*VALUES\s*\()", std::regex::icase);
  std::smatch M;
  if (!std::regex_search(Sql, M, INSERT)) return Out;
  const auto Names = TextUtil::Split(M[1].str(), ",");
  std::vector<std::string> Values(1);
  int Depth = 0;
  for (size_t I = static_cast<size_t>(M.position(0) + M.length(0)); I < Sql.size() && Depth >= 0; ++I) {
    const char C = Sql[I];
    if (C == '(') ++Depth;
    if (C == ')' && --Depth < 0) break;
    if (C == ',' && Depth == 0) Values.emplace_back();
    else Values.back() += C;
  }
  for (size_t I = 0; I < Names.size() && I < Values.size(); ++I) {
    const std::string V = TextUtil::Trim(Values[I]);
    if (V.size() > 1 && V[0] == ':')
      if (const TFieldDef* D = ColumnNamed(Columns, Names[I])) Out[TextUtil::UpperCase(V.substr(1))] = D;
  }
  return Out;
}

bool IsNumberColumn(TFieldType T) {
  return T == TFieldType::ftInteger || T == TFieldType::ftSmallint || T == TFieldType::ftLargeint ||
         T == TFieldType::ftFloat || T == TFieldType::ftBCD || T == TFieldType::ftFMTBcd;
}

// What the server makes of the text values of a row's parameters given to number and date columns:
// it reads them with the session's decimal character and date format. The stand-in reads the
// canonical forms, so they are rewritten to those; a text the session's settings cannot read
// fails as it would on the server (the error's code; 0 when every value is read).
int ReadAsSession(const TNls& Nls, const std::unordered_map<std::string, const TFieldDef*>& Targets, TParams& Params,
                  std::string& Error) {
  for (int I = 0; I < Params.Count(); ++I) {
    TParam& P = Params.Items(I);
    if (P.IsNull() || P.Item(0).Kind != TParamValue::TKind::String) continue;
    auto It = Targets.find(TextUtil::UpperCase(P.Name()));
    if (It == Targets.end()) continue;
    std::string V = P.AsString();
    if (IsNumberColumn(It->second->DataType)) {
      const char Other = Nls.Decimal == '.' ? ',' : '.';
      if (V.find(Other) != std::string::npos) {
        Error = "ORA-01722: invalid number";
        return 1722;
      }
      std::replace(V.begin(), V.end(), Nls.Decimal, '.');
      P.SetAsString(V);
    } else if (It->second->DataType == TFieldType::ftDateTime || It->second->DataType == TFieldType::ftDate) {
      const std::string Iso = ParseDate(V, Nls.DateFormat);
      if (Iso.empty()) {
        Error = "ORA-01861: literal does not match format string";
        return 1861;
      }
      P.SetAsString(Iso);
    }
  }
  return 0;
}

// Runs a query on the stand-in and keeps its rows for the fetches.
void RunQuery(TStmt& St, TDBConnectionBackend& Db, const TNls& Nls) {
  auto Statement = Db.CreateStatement();
  TParams Params = RowParams(St, 0);
  if (!St.Binds.empty()) {
    std::string Error;
    if (const int Code = ReadAsSession(Nls, BindColumns(St.Sql, TableColumns(St.Sql, Db)), Params, Error))
      throw EDatabaseError(Error, Code);
  }
  auto Result = Statement->Open(St.Sql, Params);
  St.Columns.clear();
  St.Rows.clear();
  for (const TFieldDef& D : Result->FieldDefs()) St.Columns.push_back(DescribeField(D));
  const int N = static_cast<int>(St.Columns.size());
  while (Result->Next()) {
    TRow R;
    for (int I = 0; I < N; ++I) {
      if (Result->IsNull(I)) {
        R.emplace_back(std::nullopt);
        continue;
      }
      // Numbers and dates reach a text define in the session's forms.
      std::string V(Result->Value(I));
      if (St.Columns[I].Type == 2) std::replace(V.begin(), V.end(), '.', Nls.Decimal);
      else if (St.Columns[I].Type == 12) V = FormatDate(V, Nls.DateFormat);
      R.emplace_back(std::move(V));
    }
    St.Rows.push_back(std::move(R));
  }
}

bool StartsWithText(const std::string& Sql, const char* Prefix) {
  return TextUtil::SameText(TextUtil::Trim(Sql).substr(0, std::strlen(Prefix)), Prefix);
}

size_t Utf8Chars(const std::string& T) {
  size_t N = 0;
  for (unsigned char C : T)
    if ((C & 0xC0) != 0x80) ++N;
  return N;
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string Out;
  for (const auto& L : Lines) Out += L + "\n";
  return Out;
}

// Writes the journal and the handles still alive to the file OCISTUB_REPORT names (for runs of
// the program, where the test cannot call into the library).
void Report(const char* When) {
  const char* Path = std::getenv("OCISTUB_REPORT");
  if (!Path || !*Path) return;
  if (FILE* F = std::fopen(Path, "w")) {
    std::fprintf(F, "%s live=%zu misuse=%zu\n%s", When, S().Owned.size(), S().Misuse.size(), Joined(S().Journal).c_str());
    std::fclose(F);
  }
}

struct TExitReport {
  ~TExitReport() { Report("exit"); }
} ExitReport;

std::string Preview(const sb2* Ind, const ub4* Len, ub4 Rows) {
  std::string Out = " ind=";
  const ub4 Shown = std::min<ub4>(Rows, 16);
  for (ub4 I = 0; I < Shown; ++I) Out += (I ? "," : "") + std::to_string(Ind ? Ind[I] : 0);
  Out += " alen=";
  for (ub4 I = 0; I < Shown; ++I) Out += (I ? "," : "") + std::to_string(Len ? Len[I] : 0);
  return Out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Control

STUB_EXPORT void OciStub_Reset(int Scripted) {
  S().Scripted = Scripted != 0;
  {
    const std::lock_guard<std::mutex> Guard(JournalLock());
    S().Journal.clear();
    S().Misuse.clear();
  }
  S().Reactions.clear();
  S().Result.reset();
  S().Drop.reset();
  GBreakThread = 0;
}

STUB_EXPORT const char* OciStub_Journal() {
  const std::lock_guard<std::mutex> Guard(JournalLock());
  S().JournalText = Joined(S().Journal);
  return S().JournalText.c_str();
}

STUB_EXPORT int OciStub_LiveHandles() { return static_cast<int>(S().Owned.size()); }

STUB_EXPORT const char* OciStub_Misuse() {
  const std::lock_guard<std::mutex> Guard(JournalLock());
  S().MisuseText = Joined(S().Misuse);
  return S().MisuseText.c_str();
}

STUB_EXPORT int OciStub_BreakThread() { return static_cast<int>(GBreakThread.load()); }

STUB_EXPORT void OciStub_Queue(const char* Function, int Status, int Code, const char* Text, const char* BatchErrors,
                               long long RowCount) {
  S().Reactions.push_back({Function, Status, Code, Text ? Text : "", BatchErrors ? BatchErrors : "", RowCount});
}

STUB_EXPORT void OciStub_Result(const char* Columns, const char* Rows) { S().Result.emplace(Columns, Rows ? Rows : ""); }

STUB_EXPORT void OciStub_Drop(const char* Function, int AfterRows) {
  S().Drop.emplace(Function, AfterRows);
  S().DropCode = 0;
}

STUB_EXPORT void OciStub_Lose(const char* Function, int Code, const char* Text) {
  S().Drop.emplace(Function, 0);
  S().DropCode = Code;
  S().DropText = Text ? Text : "";
}

// ---------------------------------------------------------------------------------------------
// Environment and handles

STUB_EXPORT sword OCIEnvNlsCreate(void** Env, ub4 Mode, void*, void*, void*, void*, size_t, void**, ub2 Charset,
                                  ub2 NCharset) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCIEnvNlsCreate mode=" + Hex(Mode) + " charset=" + std::to_string(Charset) + " ncharset=" +
      std::to_string(NCharset));
  *Env = Add(std::make_unique<TObj>(T_ENV));
  return OK;
}

STUB_EXPORT sword OCIHandleAlloc(const void* Parent, void** Handle, ub4 Type, size_t, void**) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCIHandleAlloc type=" + std::to_string(Type));
  if (!As<TObj>(Parent, T_ENV)) return BADHANDLE;
  switch (Type) {
    case T_ERROR: *Handle = Add(std::make_unique<TError>()); return OK;
    case T_SERVER: {
      TServer* Srv = Add(std::make_unique<TServer>());
      const std::lock_guard<std::mutex> Guard(BreakLock());
      BreakTargets()[Srv] = Srv;
      *Handle = Srv;
      return OK;
    }
    case T_SVC: *Handle = Add(std::make_unique<TSvc>()); return OK;
    case T_SESSION: *Handle = Add(std::make_unique<TSession>()); return OK;
    default: Misuse("OCIHandleAlloc of type " + std::to_string(Type)); return FAIL;
  }
}

STUB_EXPORT sword OCIHandleFree(void* Handle, ub4 Type) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCIHandleFree type=" + std::to_string(Type));
  auto It = S().Valid.find(Handle);
  if (It == S().Valid.end()) {
    Misuse("OCIHandleFree of an unknown or freed handle (type " + std::to_string(Type) + ")");
    return BADHANDLE;
  }
  TObj* O = It->second;
  if (O->IsDescriptor || O->Type != Type) Misuse("OCIHandleFree with type " + std::to_string(Type) + " of a handle of type " + std::to_string(O->Type));
  if (O->FromCache) Misuse("OCIHandleFree of a statement from the statement cache (OCIStmtRelease releases it)");
  if (O->Implicit) {
    Misuse("OCIHandleFree of a handle the library owns");
    return FAIL;
  }
  if (auto* Session = dynamic_cast<TSession*>(O); Session && Session->Db) Misuse("session handle freed before OCISessionEnd");
  const bool Env = O->Type == T_ENV;
  Forget(O);
  if (Env) Report("env-freed");
  return OK;
}

STUB_EXPORT sword OCIDescriptorAlloc(const void* Env, void** Descriptor, ub4 Type, size_t, void**) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCIDescriptorAlloc type=" + std::to_string(Type));
  if (!As<TObj>(Env, T_ENV)) return BADHANDLE;
  if (Type == D_TIMESTAMP) {
    *Descriptor = Add(std::make_unique<TDateTime>());
    return OK;
  }
  if (Type != D_LOB) {
    Misuse("OCIDescriptorAlloc of type " + std::to_string(Type));
    return FAIL;
  }
  *Descriptor = Add(std::make_unique<TLob>());
  return OK;
}

STUB_EXPORT sword OCIDateTimeConstruct(void* Env, void* Err, void* DateTime, sb2 Year, ub1 Month, ub1 Day, ub1 Hour,
                                       ub1 Minute, ub1 Second, ub4 Fraction, const otext* TimeZone, size_t TimeZoneLength) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCIDateTimeConstruct " + std::to_string(Year) + "-" + std::to_string(Month) + "-" + std::to_string(Day) + " " +
      std::to_string(Hour) + ":" + std::to_string(Minute) + ":" + std::to_string(Second) + " fsec=" +
      std::to_string(Fraction) + " tz_len=" + std::to_string(TimeZoneLength));
  if (!As<TObj>(Env, T_ENV) || !As<TObj>(Err, T_ERROR)) return BADHANDLE;
  TDateTime* D = As<TDateTime>(DateTime, D_TIMESTAMP);
  if (!D) return BADHANDLE;
  if (TimeZone || TimeZoneLength) Misuse("a time zone given for a TIMESTAMP");
  if (Month < 1 || Month > 12 || Day < 1 || Day > 31 || Hour > 23 || Minute > 59 || Second > 59 || Fraction > 999999999) {
    Misuse("OCIDateTimeConstruct of an impossible date or time");
    return FAIL;
  }
  D->Set = true;
  D->Year = Year;
  D->Month = Month;
  D->Day = Day;
  D->Hour = Hour;
  D->Minute = Minute;
  D->Second = Second;
  D->Nanoseconds = Fraction;
  return OK;
}

STUB_EXPORT sword OCIDescriptorFree(void* Descriptor, ub4 Type) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  auto It = S().Valid.find(Descriptor);
  if (It == S().Valid.end() || !It->second->IsDescriptor) {
    Misuse("OCIDescriptorFree of an unknown or freed descriptor (type " + std::to_string(Type) + ")");
    return BADHANDLE;
  }
  if (It->second->Type != Type) Misuse("OCIDescriptorFree with the wrong type " + std::to_string(Type));
  if (auto* L = dynamic_cast<TLob*>(It->second); L && L->Temporary)
    Misuse("a locator freed while it holds a temporary LOB (OCILobFreeTemporary first)");
  Forget(It->second);
  return OK;
}

// ---------------------------------------------------------------------------------------------
// Server, session, attributes

STUB_EXPORT sword OCIServerAttach(void* Server, void* Err, const otext* Link, sb4 LinkLength, ub4 Mode) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  const std::string Connect(reinterpret_cast<const char*>(Link), LinkLength > 0 ? LinkLength : 0);
  Log("OCIServerAttach dblink=" + Connect + " mode=" + Hex(Mode));
  TServer* Srv = As<TServer>(Server, T_SERVER);
  if (!Srv || !As<TError>(Err, T_ERROR)) return BADHANDLE;
  sword St = OK;
  if (React("OCIServerAttach", Err, St)) return St;
  if (!S().Scripted) {
    Srv->Address = StandinAddress(Connect);
    if (Srv->Address.empty()) {
      SetError(Err, 12154, "ORA-12154: TNS:could not resolve the connect identifier specified");
      return FAIL;
    }
  }
  Srv->Attached = true;
  return OK;
}

STUB_EXPORT sword OCIServerDetach(void* Server, void* Err, ub4) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCIServerDetach");
  TServer* Srv = As<TServer>(Server, T_SERVER);
  if (!Srv) return BADHANDLE;
  Srv->Attached = false;
  return OK;
}

STUB_EXPORT sword OCIAttrSet(void* Target, ub4 TargetType, void* Value, ub4 Size, ub4 Attr, void* Err) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  auto It = S().Valid.find(Target);
  if (It == S().Valid.end() || It->second->Type != TargetType) {
    Misuse("OCIAttrSet on a handle of another type than " + std::to_string(TargetType));
    return BADHANDLE;
  }
  std::string Line = "OCIAttrSet type=" + std::to_string(TargetType) + " attr=" + std::to_string(Attr);
  if (TargetType == T_SVC && Attr == 6) {
    TServer* Srv = As<TServer>(Value, T_SERVER);
    static_cast<TSvc*>(It->second)->Server = Srv;
    const std::lock_guard<std::mutex> Guard(BreakLock());
    if (Srv) BreakTargets()[It->second] = Srv;
  } else if (TargetType == T_SVC && Attr == 7) {
    static_cast<TSvc*>(It->second)->Session = As<TSession>(Value, T_SESSION);
  } else if (TargetType == T_SESSION && Attr == 22) {
    static_cast<TSession*>(It->second)->User.assign(static_cast<const char*>(Value), Size);
    Line += " value=" + static_cast<TSession*>(It->second)->User;
  } else if (TargetType == T_SESSION && Attr == 23) {
    static_cast<TSession*>(It->second)->Password.assign(static_cast<const char*>(Value), Size);
    Line += " size=" + std::to_string(Size);  // the password itself stays out of the journal
  } else if (Attr == 32) {
    const ub1 Form = *static_cast<ub1*>(Value);
    Line += " value=" + std::to_string(Form);
    if (Form != 1 && Form != 2) Misuse("OCI_ATTR_CHARSET_FORM " + std::to_string(Form) + " is neither 1 nor 2");
    if (TargetType == T_BIND) static_cast<TBind*>(It->second)->Form = Form;
    else if (TargetType == T_DEFINE) static_cast<TDefine*>(It->second)->Form = Form;
    else Misuse("OCI_ATTR_CHARSET_FORM set on a handle of type " + std::to_string(TargetType));
  } else if (TargetType == T_SERVER && Attr == 3) {
    static_cast<TServer*>(It->second)->NonBlocking = true;
  } else if (TargetType == T_STMT && Attr == 11) {
    static_cast<TStmt*>(It->second)->Prefetch = *static_cast<ub4*>(Value);
    Line += " value=" + std::to_string(*static_cast<ub4*>(Value));
  }
  Log(Line);
  return OK;
}

STUB_EXPORT sword OCISessionBegin(void* Svc, void* Err, void* Session, ub4 Credentials, ub4 Mode) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCISessionBegin credt=" + std::to_string(Credentials) + " mode=" + Hex(Mode));
  TSvc* Sv = As<TSvc>(Svc, T_SVC);
  TSession* Ses = As<TSession>(Session, T_SESSION);
  if (!Sv || !Ses || !As<TError>(Err, T_ERROR)) return BADHANDLE;
  if (Sv->Session != Ses || !Sv->Server || !Sv->Server->Attached) {
    Misuse("OCISessionBegin before the service context holds the attached server and the session");
    return FAIL;
  }
  Sv->StmtCache = (Mode & 0x40) != 0;
  Sv->Cache.clear();
  Ses->Nls = ClientNls();
  sword St = OK;
  if (React("OCISessionBegin", Err, St)) return St;
  if (S().Scripted) return OK;
  auto Db = std::make_unique<TStandinConnection>();
  TConnectParams P;
  P.Server = Sv->Server->Address;
  P.Username = Ses->User;
  P.Password = Ses->Password;
  try {
    Db->Open(P);
    Db->StartTransaction();  // a session is always inside a transaction
  } catch (const EDatabaseError& E) {
    SetError(Err, E.ErrorCode(), E.what());
    return FAIL;
  }
  Ses->Db = std::move(Db);
  const std::lock_guard<std::mutex> Guard(BreakLock());
  Sv->Server->Running = Ses->Db.get();
  return OK;
}

STUB_EXPORT sword OCISessionEnd(void* Svc, void* Err, void* Session, ub4) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCISessionEnd");
  TSession* Ses = As<TSession>(Session, T_SESSION);
  TSvc* Sv = As<TSvc>(Svc, T_SVC);
  if (!Sv || !Ses) return BADHANDLE;
  Sv->Cache.clear();
  if (Sv->Server) {
    const std::lock_guard<std::mutex> Guard(BreakLock());
    Sv->Server->Running = nullptr;
  }
  if (Ses->Db) {
    try {
      Ses->Db->Commit();  // ending a session commits its open transaction
    } catch (const EDatabaseError&) {
    }
    Ses->Db->Close();
    Ses->Db.reset();
  }
  return OK;
}

STUB_EXPORT sword OCIAttrGet(const void* Target, ub4 TargetType, void* Value, ub4* Size, ub4 Attr, void* Err) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  auto It = S().Valid.find(const_cast<void*>(Target));
  if (It == S().Valid.end() || It->second->Type != TargetType) {
    Misuse("OCIAttrGet on a handle of another type than " + std::to_string(TargetType) + " (attr " +
           std::to_string(Attr) + ")");
    return BADHANDLE;
  }
  TObj* O = It->second;
  // Every call that takes an error handle starts it afresh: what a failed call left there is gone
  // once another call has used the handle.
  if (TError* E = As<TError>(Err, T_ERROR); E && E != O) {
    E->Code = 0;
    E->Text.clear();
  }
  auto Put = [&](auto V) {
    std::memcpy(Value, &V, sizeof V);
    if (Size) *Size = sizeof V;
    return OK;
  };
  if (TargetType == T_SERVER && Attr == 31) return Put(DatabaseCharset().Id);
  if (TargetType == T_SERVER && Attr == 143) return Put(static_cast<ub4>(static_cast<TServer*>(O)->Dead ? 0 : 1));
  if (TargetType == T_STMT) {
    auto* St = static_cast<TStmt*>(O);
    switch (Attr) {
      case 24: {
        const TOracleStatementKind K = OracleStatementKind(St->Sql);
        return Put(static_cast<ub2>(K == TOracleStatementKind::Query ? 1 : K == TOracleStatementKind::Ddl ? 5 : 4));
      }
      case 18: return Put(static_cast<ub4>(St->Columns.size()));
      case 197: return Put(St->Fetched);
      case 457: return Put(static_cast<ub8>(St->RowCount));
      case 9: return Put(static_cast<ub4>(St->RowCount));
      case 73: return Put(St->BatchErrorCount);
      default: break;
    }
  }
  if (TargetType == D_PARAM) {
    const TColumn& C = static_cast<TParamDesc*>(O)->Column;
    switch (Attr) {
      case 2: return Put(C.Type);
      case 1: return Put(C.Size);
      case 4:
        *static_cast<const char**>(Value) = C.Name.c_str();
        if (Size) *Size = static_cast<ub4>(C.Name.size());
        return OK;
      case 5: return Put(C.Precision);
      case 6: return Put(C.Scale);
      case 32: return Put(C.Form);
      case 286: return Put(C.CharSize);
      default: break;
    }
  }
  if (TargetType == T_ERROR && Attr == 74) return Put(static_cast<sb4>(static_cast<TError*>(O)->Offset));
  Misuse("OCIAttrGet of attribute " + std::to_string(Attr) + " on type " + std::to_string(TargetType));
  return FAIL;
}

STUB_EXPORT sword OCIErrorGet(void* Handle, ub4 Record, otext*, sb4* Code, otext* Buf, ub4 Size, ub4 Type) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  TError* E = As<TError>(Handle, T_ERROR);
  if (!E || Type != T_ERROR) return BADHANDLE;
  if (Record != 1 || (E->Code == 0 && E->Text.empty())) return NODATA;
  *Code = E->Code;
  const size_t N = std::min<size_t>(E->Text.size(), Size ? Size - 1 : 0);
  std::memcpy(Buf, E->Text.data(), N);
  Buf[N] = 0;
  return OK;
}

STUB_EXPORT sword OCIServerVersion(void* Handle, void* Err, otext* Buf, ub4 Size, ub1 Type) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCIServerVersion type=" + std::to_string(Type));
  TSvc* Sv = As<TSvc>(Handle, T_SVC);
  if (!Sv) return BADHANDLE;
  std::string V = "Oracle Database (test client library)";
  if (Sv->Session && Sv->Session->Db) V += " on " + Sv->Session->Db->ServerVersion();
  V += "\nVersion 0.0";
  const size_t N = std::min<size_t>(V.size(), Size - 1);
  std::memcpy(Buf, V.data(), N);
  Buf[N] = 0;
  return OK;
}

STUB_EXPORT sword OCIPing(void* Svc, void* Err, ub4) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCIPing");
  TSvc* Sv = As<TSvc>(Svc, T_SVC);
  if (!Sv) return BADHANDLE;
  if (Dead(Sv)) {
    SetError(Err, 3114, NOT_CONNECTED_TEXT);
    return FAIL;
  }
  const TServerCall Call(Sv);
  if (Call.Interrupted(Err)) return FAIL;
  return OK;
}

// OCIBreak and OCIReset are called beside a call in progress (which holds the stub's lock), so they
// take only the locks of the journal and of the break targets. A break interrupts the call in
// progress on that server, which fails with ORA-01013 (on the stand-in its statement is cancelled);
// the calls after it work as usual, as in blocking mode. OCIReset belongs to non-blocking mode.
STUB_EXPORT sword OCIBreak(void* Handle, void*) {
  Log("OCIBreak");
  const std::lock_guard<std::mutex> Guard(BreakLock());
  GBreakThread = ::gettid();
  auto It = BreakTargets().find(Handle);
  if (It == BreakTargets().end()) {
    Misuse("OCIBreak on a freed or unknown handle");
    return BADHANDLE;
  }
  TServer* Srv = It->second;
  ++Srv->Breaks;
  if (Srv->Running) {
    try {
      Srv->Running->Break(0);
    } catch (const EDatabaseError&) {
      return FAIL;
    }
  }
  return OK;
}

STUB_EXPORT sword OCIReset(void* Handle, void*) {
  Log("OCIReset");
  const std::lock_guard<std::mutex> Guard(BreakLock());
  auto It = BreakTargets().find(Handle);
  if (It == BreakTargets().end()) {
    Misuse("OCIReset on a freed or unknown handle");
    return BADHANDLE;
  }
  TServer* Srv = It->second;
  if (!Srv->NonBlocking) Misuse("OCIReset on a server not in non-blocking mode");
  if (Srv->CallThread != 0 && Srv->CallThread != ::gettid())
    Misuse("OCIReset while another thread's call on that server runs");
  return OK;
}

// ---------------------------------------------------------------------------------------------
// Transactions

namespace {
sword EndTransaction(const char* Name, void* Svc, void* Err, bool Commit) {
  Log(Name);
  TSvc* Sv = As<TSvc>(Svc, T_SVC);
  if (!Sv || !As<TError>(Err, T_ERROR)) return BADHANDLE;
  if (Dead(Sv)) {
    SetError(Err, 3114, NOT_CONNECTED_TEXT);
    return FAIL;
  }
  const TServerCall Call(Sv);
  if (Call.Interrupted(Err)) return FAIL;
  sword St = OK;
  if (React(Name, Err, St)) return St;
  int After = 0;
  if (DropAt(Name, After)) {
    Lose(Sv);
    SetDropError(Err);
    return FAIL;
  }
  if (Sv->Session && Sv->Session->Db) {
    try {
      if (Commit) Sv->Session->Db->Commit();
      else Sv->Session->Db->Rollback();
      Sv->Session->Db->StartTransaction();
    } catch (const EDatabaseError& E) {
      SetError(Err, E.ErrorCode(), E.what());
      return FAIL;
    }
  }
  return OK;
}
}  // namespace

STUB_EXPORT sword OCITransCommit(void* Svc, void* Err, ub4) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  return EndTransaction("OCITransCommit", Svc, Err, true);
}
STUB_EXPORT sword OCITransRollback(void* Svc, void* Err, ub4) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  return EndTransaction("OCITransRollback", Svc, Err, false);
}

// ---------------------------------------------------------------------------------------------
// Statements

STUB_EXPORT sword OCIStmtPrepare2(void* Svc, void** Stmt, void* Err, const otext* Sql, ub4 SqlLength, const otext*, ub4,
                                  ub4 Language, ub4 Mode) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  const std::string Text(reinterpret_cast<const char*>(Sql), SqlLength);
  Log("OCIStmtPrepare2 language=" + std::to_string(Language) + " mode=" + Hex(Mode) + " sql=" + Text);
  TSvc* Sv = As<TSvc>(Svc, T_SVC);
  if (!Sv || !As<TError>(Err, T_ERROR)) return BADHANDLE;
  if (Dead(Sv)) {
    SetError(Err, 3114, NOT_CONNECTED_TEXT);
    return FAIL;
  }
  if (auto Cached = Sv->Cache.find(Text); Cached != Sv->Cache.end()) {
    // The cached statement comes back as it was released: its binds and defines still attached.
    TStmt* St = Add(std::move(Cached->second));
    Sv->Cache.erase(Cached);
    for (auto& B : St->Binds) S().Valid[B.get()] = B.get();
    for (auto& D : St->Defines) S().Valid[D.get()] = D.get();
    *Stmt = St;
    return OK;
  }
  auto St = std::make_unique<TStmt>();
  St->Svc = Sv;
  St->Sql = Text;
  *Stmt = Add(std::move(St));
  return OK;
}

STUB_EXPORT sword OCIStmtRelease(void* Stmt, void*, const otext*, ub4, ub4 Mode) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log(Mode ? "OCIStmtRelease mode=" + Hex(Mode) : std::string("OCIStmtRelease"));
  TStmt* St = As<TStmt>(Stmt, T_STMT);
  if (!St) {
    Misuse("OCIStmtRelease of an unknown or released statement");
    return BADHANDLE;
  }
  for (auto& B : St->Binds) S().Valid.erase(B.get());
  for (auto& D : St->Defines) S().Valid.erase(D.get());
  TSvc* Sv = As<TSvc>(St->Svc, T_SVC);
  constexpr ub4 CACHE_DELETE = 0x10;
  if (!Sv || !Sv->StmtCache || (Mode & CACHE_DELETE) || Dead(Sv)) {
    Forget(St);
    return OK;
  }
  auto Owned = S().Owned.find(St);
  std::unique_ptr<TStmt> Kept(static_cast<TStmt*>(Owned->second.release()));
  S().Owned.erase(Owned);
  S().Valid.erase(St);
  Sv->Cache[Kept->Sql] = std::move(Kept);
  return OK;
}

STUB_EXPORT sword OCIBindByName2(void* Stmt, void** Bind, void* Err, const otext* Name, sb4 NameLength, void* Value,
                                 sb8 ValueSize, ub2 Dty, void* Ind, ub4* Alen, ub2* Rcode, ub4 MaxArray, ub4* Current,
                                 ub4 Mode) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  const std::string N(reinterpret_cast<const char*>(Name), NameLength);
  TStmt* St = As<TStmt>(Stmt, T_STMT);
  if (!St) return BADHANDLE;
  Log("OCIBindByName2 name=" + N + " dty=" + std::to_string(Dty) + " value_sz=" + std::to_string(ValueSize) +
      " maxarr=" + std::to_string(MaxArray) + " mode=" + Hex(Mode) + (Current ? " curelep" : "") +
      (Rcode ? "" : " no-rcode"));
  auto It = std::find_if(St->Binds.begin(), St->Binds.end(),
                         [&](const auto& B) { return TextUtil::SameText(B->Name, N); });
  TBind* B;
  if (It != St->Binds.end()) {
    B = It->get();
  } else {
    auto Owned = std::make_unique<TBind>();
    B = Owned.get();
    St->Binds.push_back(std::move(Owned));
    S().Valid[B] = B;
  }
  B->Name = N;
  B->Value = static_cast<char*>(Value);
  B->Size = ValueSize;
  B->Dty = Dty;
  B->Ind = static_cast<sb2*>(Ind);
  B->Alen = Alen;
  B->Form = 1;  // a new bind starts in the database character set
  *Bind = B;
  return OK;
}

STUB_EXPORT sword OCIDefineByPos2(void* Stmt, void** Define, void* Err, ub4 Position, void* Value, sb8 ValueSize,
                                  ub2 Dty, void* Ind, ub4* Rlen, ub2* Rcode, ub4 Mode) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  TStmt* St = As<TStmt>(Stmt, T_STMT);
  if (!St) return BADHANDLE;
  Log("OCIDefineByPos2 pos=" + std::to_string(Position) + " dty=" + std::to_string(Dty) + " value_sz=" +
      std::to_string(ValueSize));
  if (Position == 0 || Position > St->Columns.size()) {
    SetError(Err, 1007, "ORA-01007: variable not in select list");
    return FAIL;
  }
  auto Owned = std::make_unique<TDefine>();
  TDefine* D = Owned.get();
  D->Position = Position;
  D->Value = static_cast<char*>(Value);
  D->Size = ValueSize;
  D->Dty = Dty;
  D->Ind = static_cast<sb2*>(Ind);
  D->Rlen = Rlen;
  D->Rcode = Rcode;
  for (auto& Old : St->Defines)
    if (Old->Position == Position) {
      S().Valid.erase(Old.get());
      Old = std::move(Owned);
      S().Valid[D] = D;
      *Define = D;
      return OK;
    }
  St->Defines.push_back(std::move(Owned));
  S().Valid[D] = D;
  *Define = D;
  return OK;
}

STUB_EXPORT sword OCIParamGet(const void* Handle, ub4 Type, void* Err, void** Param, ub4 Position) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  if (Type == T_ERROR) {
    TError* E = As<TError>(Handle, T_ERROR);
    if (!E || !As<TError>(Err, T_ERROR)) return BADHANDLE;
    Log("OCIParamGet error row=" + std::to_string(Position));
    if (Position >= E->Rows.size()) return NODATA;
    *Param = E->Rows[Position].get();
    return OK;
  }
  TStmt* St = As<TStmt>(Handle, T_STMT);
  if (!St || Type != T_STMT) return BADHANDLE;
  Log("OCIParamGet column=" + std::to_string(Position));
  if (Position == 0 || Position > St->Columns.size()) {
    SetError(Err, 24334, "ORA-24334: no descriptor for this position");
    return FAIL;
  }
  auto P = std::make_unique<TParamDesc>();
  P->Column = St->Columns[Position - 1];
  *Param = Add(std::move(P));
  return OK;
}

namespace {

// Fills the error handle's batch rows from "offset:code:text|..." in the order given.
void SetBatchErrors(TStmt& St, TError& E, const std::vector<std::tuple<int, int, std::string>>& Rows) {
  for (auto& R : E.Rows) S().Valid.erase(R.get());
  E.Rows.clear();
  for (const auto& [Offset, Code, Text] : Rows) {
    auto Row = std::make_unique<TError>();
    Row->Implicit = true;
    Row->Offset = Offset;
    Row->Code = Code;
    Row->Text = Text;
    S().Valid[Row.get()] = Row.get();
    E.Rows.push_back(std::move(Row));
  }
  St.BatchErrorCount = static_cast<ub4>(Rows.size());
}

std::vector<std::tuple<int, int, std::string>> ParseBatchErrors(const std::string& Text) {
  std::vector<std::tuple<int, int, std::string>> Out;
  if (Text.empty()) return Out;
  for (const std::string& Item : TextUtil::Split(Text, "|")) {
    const size_t A = Item.find(':'), B = Item.find(':', A + 1);
    Out.emplace_back(std::stoi(Item.substr(0, A)), std::stoi(Item.substr(A + 1, B - A - 1)), Item.substr(B + 1));
  }
  return Out;
}

// Oracle compares a value bound as ordinary text (SQLT_CHR) with a CHAR(n) column without
// blank-padding: 'A1' does not find the stored 'A1  '; only a value bound as fixed text (SQLT_AFC)
// is padded. The stand-in always pads, so each condition "<CHAR column> = :<text bind>" of the
// statement's WHERE (or MERGE's ON) gets the extra term that the value is n characters long.
std::string WithoutBlankPadding(const TStmt& St, TDBConnectionBackend& Db) {
  std::vector<std::string> TextBinds;
  for (const auto& B : St.Binds)
    if (B->Dty == 1) TextBinds.push_back(B->Name.substr(B->Name[0] == ':' ? 1 : 0));
  if (TextBinds.empty()) return St.Sql;
  const bool Merge = StartsWithText(St.Sql, "MERGE");
  std::smatch M;
  size_t From = std::string::npos, To = St.Sql.size();
  if (Merge) {
    if (std::regex_search(St.Sql, M, std::regex(R"(\bON\s*\()", std::regex::icase))) From = M.position(0);
    if (std::regex_search(St.Sql, M, std::regex(R"(\bWHEN\b)", std::regex::icase))) To = M.position(0);
  } else if (std::regex_search(St.Sql, M, std::regex(R"(\bWHERE\b)", std::regex::icase))) {
    From = M.position(0);
  }
  if (From == std::string::npos || From >= To) return St.Sql;
  const std::vector<TFieldDef> Columns = TableColumns(St.Sql, Db);
  if (Columns.empty()) return St.Sql;
  auto CharLength = [&](std::string Column) {
    if (Column.size() > 1 && Column.front() == '"') Column = Column.substr(1, Column.size() - 2);
    else Column = TextUtil::UpperCase(Column);
    for (const TFieldDef& D : Columns)
      if (D.Name == Column && D.DataType == TFieldType::ftFixedChar) return D.Size;
    return 0;
  };
  static const std::regex COMPARISON(R"(("[^"]+"|[A-Za-z_][\w$#]*)\s*=\s*:([A-Za-z_][\w$#]*))");
  const std::string Condition = St.Sql.substr(From, To - From);
  std::string Out;
  auto Last = Condition.cbegin();
  for (std::sregex_iterator It(Condition.begin(), Condition.end(), COMPARISON), End; It != End; ++It) {
    const std::smatch& C = *It;
    const std::string Bind = C[2].str();
    const int Length = CharLength(C[1].str());
    const bool Text = std::any_of(TextBinds.begin(), TextBinds.end(),
                                  [&](const std::string& N) { return TextUtil::SameText(N, Bind); });
    Out.append(Last, C[0].first);
    if (Length > 0 && Text)
      Out += "(" + C[0].str() + " AND char_length(CAST(:" + Bind + " AS text)) = " + std::to_string(Length) + ")";
    else
      Out += C[0].str();
    Last = C[0].second;
  }
  Out.append(Last, Condition.cend());
  return St.Sql.substr(0, From) + Out + St.Sql.substr(To);
}

// Where a bind's placeholder first appears in the statement (its position in Oracle's bind list).
size_t PlaceholderAt(const std::string& Sql, const std::string& Name) {
  const std::string Upper = TextUtil::UpperCase(Sql);
  std::string Key = TextUtil::UpperCase(Name);
  if (Key.empty() || Key[0] != ':') Key = ":" + Key;
  for (size_t At = Upper.find(Key); At != std::string::npos; At = Upper.find(Key, At + 1)) {
    const size_t End = At + Key.size();
    const char Next = End < Upper.size() ? Upper[End] : ' ';
    if (!std::isalnum(static_cast<unsigned char>(Next)) && Next != '_' && Next != '$' && Next != '#') return At;
  }
  return std::string::npos;
}

// Oracle reads a bind whose buffer may hold more than 4000 bytes as a LONG; such a bind may not
// come after a LOB or LONG bind in the statement (ORA-24816), whatever the values are. The server
// counts the buffer after converting it from the client's AL32UTF8: a national bind goes to
// AL16UTF16, where a one-byte character takes two, so its value_sz counts twice; any other bind
// counts as many times as the database character set's widest character has bytes (three for UTF8).
bool LongAfterLob(const TStmt& St) {
  std::vector<std::pair<size_t, const TBind*>> Ordered;
  for (const auto& B : St.Binds) Ordered.emplace_back(PlaceholderAt(St.Sql, B->Name), B.get());
  std::sort(Ordered.begin(), Ordered.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  bool LobOrLong = false;
  for (const auto& [At, B] : Ordered) {
    if (B->Dty == 8 || B->Dty == 24 || B->Dty == 112 || B->Dty == 113) LobOrLong = true;
    else if (LobOrLong && B->Size * (B->Form == 2 ? 2 : DatabaseCharset().Growth) > 4000) return true;
  }
  return false;
}

// A string literal is at most 4000 bytes long (ORA-01704); longer text must be bound.
bool LiteralTooLong(const std::string& Sql) {
  constexpr size_t MAX_LITERAL_BYTES = 4000;
  for (const TSqlToken& T : LexSql(Sql))
    if (T.Kind == TSqlTokenKind::String && T.Text.size() > MAX_LITERAL_BYTES + 2) return true;
  return false;
}

sword ExecuteOnStandin(TSvc& Sv, TStmt& St, TError& E, ub4 Iters, ub4 RowOffset, ub4 Mode, const TServerCall& Call) {
  TDBConnectionBackend& Db = *Sv.Session->Db;
  const TOracleStatementKind Kind = OracleStatementKind(St.Sql);
  TNls& Nls = Sv.Session->Nls;
  if (StartsWithText(St.Sql, "ALTER SESSION")) {
    AlterSession(St.Sql, Nls);
    return OK;
  }
  if (Call.Interrupted(&E)) return FAIL;
  try {
    if (Kind == TOracleStatementKind::Query) {
      RunQuery(St, Db, Nls);
      return OK;
    }
    if (Kind == TOracleStatementKind::Commit || Kind == TOracleStatementKind::Rollback) {
      if (Kind == TOracleStatementKind::Commit) Db.Commit();
      else Db.Rollback();
      Db.StartTransaction();
      return OK;
    }
  } catch (const EDatabaseError& X) {
    SetError(&E, X.ErrorCode(), X.what());
    if (!Db.Connected()) {
      Lose(&Sv);
      SetError(&E, 3113, LOST_TEXT);
    }
    return FAIL;
  }
  int DropAfter = -1;
  int After = 0;
  if (DropAt("OCIStmtExecute", After)) DropAfter = After;
  auto Statement = Db.CreateStatement();
  const std::string Sql = WithoutBlankPadding(St, Db);
  const auto Targets = St.Binds.empty() ? decltype(BindColumns("", {})){} : BindColumns(St.Sql, TableColumns(St.Sql, Db));
  std::vector<std::tuple<int, int, std::string>> Failed;
  for (ub4 Row = RowOffset; Row < Iters; ++Row) {
    if (Call.Interrupted(&E)) return FAIL;  // interrupted between rows: the rows done stay applied
    if (DropAfter >= 0 && static_cast<int>(Row - RowOffset) == DropAfter) {
      Lose(&Sv);
      SetDropError(&E);
      return FAIL;
    }
    try {
      TParams Params = RowParams(St, Row);
      std::string Error;
      if (const int Code = ReadAsSession(Nls, Targets, Params, Error)) throw EDatabaseError(Error, Code);
      St.RowCount += static_cast<ub8>(Statement->Execute(Sql, Params));
    } catch (const EDatabaseError& X) {
      if (!Db.Connected()) {
        Lose(&Sv);
        SetError(&E, 3113, LOST_TEXT);
        return FAIL;
      }
      if (!(Mode & MODE_BATCH_ERRORS) || X.ErrorCode() == 1013) {
        // The rows before this one stay applied in the open transaction.
        SetError(&E, X.ErrorCode(), X.what());
        return FAIL;
      }
      Failed.emplace_back(static_cast<int>(Row), X.ErrorCode(), X.what());
    }
  }
  if (!Failed.empty()) {
    // The server's order is not the rows' order: report the last failing row first.
    std::reverse(Failed.begin(), Failed.end());
    SetBatchErrors(St, E, Failed);
    SetError(&E, 24381, "ORA-24381: error(s) in array DML");
    return OK_INFO;
  }
  if (Mode & MODE_COMMIT_ON_SUCCESS) {
    Db.Commit();
    Db.StartTransaction();
  }
  return OK;
}

}  // namespace

STUB_EXPORT sword OCIStmtExecute(void* Svc, void* Stmt, void* Err, ub4 Iters, ub4 RowOffset, const void*, void*,
                                 ub4 Mode) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  TSvc* Sv = As<TSvc>(Svc, T_SVC);
  TStmt* St = As<TStmt>(Stmt, T_STMT);
  TError* E = As<TError>(Err, T_ERROR);
  if (!Sv || !St || !E) return BADHANDLE;
  std::string Line = "OCIStmtExecute iters=" + std::to_string(Iters) + " rowoff=" + std::to_string(RowOffset) +
                     " mode=" + Hex(Mode);
  for (const auto& B : St->Binds) Line += "\n  bind " + B->Name + Preview(B->Ind, B->Alen, std::max<ub4>(Iters, 1));
  Log(Line);
  if (Dead(Sv)) {
    SetError(E, 3114, NOT_CONNECTED_TEXT);
    return FAIL;
  }
  St->RowCount = 0;
  St->Fetched = 0;
  St->NextRow = 0;
  SetBatchErrors(*St, *E, {});
  E->Code = 0;
  E->Text.clear();
  const TServerCall Call(Sv);
  const bool Query = OracleStatementKind(St->Sql) == TOracleStatementKind::Query;
  if (!Query && Iters == 0) {
    SetError(E, 24333, "ORA-24333: zero iteration count");
    return FAIL;
  }
  if (LiteralTooLong(St->Sql)) {
    SetError(E, 1704, "ORA-01704: string literal too long");
    return FAIL;
  }
  if (LongAfterLob(*St)) {
    SetError(E, 24816, "ORA-24816: Expanded non LONG bind data supplied after actual LONG or LOB column");
    return FAIL;
  }
  if (auto R = TakeReaction("OCIStmtExecute", St->Sql)) {
    if (R->Code) SetError(E, R->Code, R->Text);
    SetBatchErrors(*St, *E, ParseBatchErrors(R->BatchErrors));
    St->RowCount = R->RowCount >= 0 ? static_cast<ub8>(R->RowCount) : Iters - St->BatchErrorCount;
    if (R->Code == 3113 || R->Code == 3135) Lose(Sv);
    return R->Status;
  }
  if (S().Scripted) {
    int After = 0;
    if (DropAt("OCIStmtExecute", After)) {
      Lose(Sv);
      SetDropError(E);
      return FAIL;
    }
    if (Query && S().Result) {
      LoadScriptedResult(*St, S().Result->first, S().Result->second);
      S().Result.reset();
    }
    St->RowCount = Query ? 0 : Iters;
    return OK;
  }
  if (!Sv->Session || !Sv->Session->Db) {
    SetError(E, 3114, NOT_CONNECTED_TEXT);
    return FAIL;
  }
  return ExecuteOnStandin(*Sv, *St, *E, std::max<ub4>(Iters, 1), RowOffset, Mode, Call);
}

STUB_EXPORT sword OCIStmtFetch2(void* Stmt, void* Err, ub4 Rows, ub2 Orientation, sb4, ub4) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  TStmt* St = As<TStmt>(Stmt, T_STMT);
  if (!St || !As<TError>(Err, T_ERROR)) return BADHANDLE;
  Log("OCIStmtFetch2 nrows=" + std::to_string(Rows) + " orientation=" + std::to_string(Orientation));
  sword Status = OK;
  if (React("OCIStmtFetch2", Err, Status)) return Status;
  if (Dead(St->Svc)) {
    SetError(Err, 3114, NOT_CONNECTED_TEXT);
    return FAIL;
  }
  const TServerCall Call(St->Svc);
  if (Call.Interrupted(Err)) return FAIL;
  // A define left on a cached statement for a column its query no longer has (the table lost a
  // column since): the server refuses the fetch.
  for (const auto& D : St->Defines)
    if (D->Position > St->Columns.size()) {
      SetError(Err, 1007, "ORA-01007: variable not in select list");
      return FAIL;
    }
  ub4 Copied = 0;
  for (; Copied < Rows && St->NextRow < St->Rows.size(); ++Copied, ++St->NextRow) {
    const TRow& Row = St->Rows[St->NextRow];
    for (auto& D : St->Defines) {
      const auto& V = Row.at(D->Position - 1);
      if (D->Ind) D->Ind[Copied] = V ? 0 : NULL_IND;
      if (D->Rcode) D->Rcode[Copied] = 0;
      if (D->Rlen) D->Rlen[Copied] = 0;
      if (!V) continue;
      if (D->Dty == 112 || D->Dty == 113) {
        TLob* L = As<TLob>(reinterpret_cast<void**>(D->Value)[Copied], D_LOB);
        if (!L) {
          Misuse("a LOB define without an allocated locator");
          return FAIL;
        }
        L->Data = *V;
        L->Clob = D->Dty == 112;
        continue;
      }
      char* Out = D->Value + static_cast<size_t>(D->Size) * Copied;
      const size_t N = std::min<size_t>(V->size(), static_cast<size_t>(D->Size));
      std::memcpy(Out, V->data(), N);
      if (D->Rlen) D->Rlen[Copied] = static_cast<ub4>(N);
      if (N < V->size()) {
        if (D->Rcode) D->Rcode[Copied] = 1406;
        Status = OK_INFO;
      }
    }
  }
  St->Fetched = Copied;
  return Copied < Rows ? NODATA : Status;  // the last rows come with NO_DATA
}

// ---------------------------------------------------------------------------------------------
// LOBs

STUB_EXPORT sword OCILobCreateTemporary(void* Svc, void* Err, void* Locator, ub2 Charset, ub1 Form, ub1 Type,
                                        int Cache, ub2 Duration) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCILobCreateTemporary csid=" + std::to_string(Charset) + " csfrm=" + std::to_string(Form) + " type=" +
      std::to_string(Type) + " duration=" + std::to_string(Duration));
  TLob* L = As<TLob>(Locator, D_LOB);
  if (!L || !As<TSvc>(Svc, T_SVC)) return BADHANDLE;
  if (L->Temporary) Misuse("OCILobCreateTemporary on a locator that holds one already");
  L->Temporary = true;
  L->Clob = Type == 2;
  L->Form = Form;
  L->Data.clear();
  return OK;
}

STUB_EXPORT sword OCILobFreeTemporary(void* Svc, void* Err, void* Locator) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCILobFreeTemporary");
  TLob* L = As<TLob>(Locator, D_LOB);
  if (!L || !As<TSvc>(Svc, T_SVC)) return BADHANDLE;
  if (!L->Temporary) Misuse("OCILobFreeTemporary of a locator without a temporary LOB");
  L->Temporary = false;
  return OK;
}

STUB_EXPORT sword OCILobWrite2(void* Svc, void* Err, void* Locator, ub8* ByteAmount, ub8* CharAmount, ub8 Offset,
                               void* Buf, ub8 BufLength, ub1 Piece, void*, void*, ub2 Charset, ub1 Form) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  Log("OCILobWrite2 bytes=" + std::to_string(*ByteAmount) + " offset=" + std::to_string(Offset) + " buflen=" +
      std::to_string(BufLength) + " piece=" + std::to_string(Piece) + " csid=" + std::to_string(Charset));
  TLob* L = As<TLob>(Locator, D_LOB);
  if (!L || !As<TSvc>(Svc, T_SVC)) return BADHANDLE;
  if (!L->Temporary || Offset != 1 || Piece != 0) {
    Misuse("OCILobWrite2 other than one piece from offset 1 into a temporary LOB");
    return FAIL;
  }
  L->Data.assign(static_cast<const char*>(Buf), BufLength);
  *ByteAmount = BufLength;
  if (CharAmount) *CharAmount = L->Clob ? Utf8Chars(L->Data) : 0;
  return OK;
}

STUB_EXPORT sword OCILobGetLength2(void* Svc, void* Err, void* Locator, ub8* Length) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  TLob* L = As<TLob>(Locator, D_LOB);
  if (!L || !As<TSvc>(Svc, T_SVC)) return BADHANDLE;
  Log("OCILobGetLength2");
  *Length = L->Clob ? Utf8Chars(L->Data) : L->Data.size();
  return OK;
}

STUB_EXPORT sword OCILobRead2(void* Svc, void* Err, void* Locator, ub8* ByteAmount, ub8* CharAmount, ub8 Offset,
                              void* Buf, ub8 BufLength, ub1 Piece, void*, void*, ub2 Charset, ub1 Form) {
  const std::lock_guard<std::recursive_mutex> Serial(StubLock());
  TLob* L = As<TLob>(Locator, D_LOB);
  if (!L || !As<TSvc>(Svc, T_SVC)) return BADHANDLE;
  Log("OCILobRead2 offset=" + std::to_string(Offset) + " buflen=" + std::to_string(BufLength) + " csid=" +
      std::to_string(Charset));
  if (Offset != 1) {
    Misuse("OCILobRead2 from an offset other than 1");
    return FAIL;
  }
  const size_t N = std::min<size_t>(L->Data.size(), BufLength);
  std::memcpy(Buf, L->Data.data(), N);
  *ByteAmount = N;
  if (CharAmount) *CharAmount = L->Clob ? Utf8Chars(L->Data.substr(0, N)) : 0;
  return OK;
}
