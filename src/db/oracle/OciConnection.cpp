#include "db/oracle/OciConnection.h"

#include <algorithm>
#include <cstring>

#include "db/DBError.h"
#include "db/oracle/OciLibrary.h"
#include "db/oracle/OciStatement.h"
#include "db/oracle/OracleProvider.h"
#include "text/StringList.h"
#include "text/TextUtil.h"

using namespace TextUtil;
using namespace Oci;

namespace {

// Oracle errors after which the session cannot be used any more (an error not listed here that
// leaves the server handle in another status than normal ends it as well).
constexpr int LOST_SESSION_CODES[] = {22,    28,    31,    45,    378,   602,   603,   609,   1012,  1033,
                                      1034,  1041,  1043,  1089,  1092,  2396,  3113,  3114,  3122,  3135,
                                      12152, 12153, 12537, 12547, 12570, 12571, 12583, 27146, 28511, 56600};

// Session settings that make the server's text forms of numbers and dates the layer's canonical
// forms, whatever the client's locale.
const char* const SESSION_SETTINGS =
    "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,' NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS' "
    "NLS_TIMESTAMP_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF6' NLS_TIMESTAMP_TZ_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM'";

constexpr ub4 VERSION_TEXT_SIZE = 512;

// Database character set ids (as the server handle reports them) whose text may grow when the
// server converts the client's AL32UTF8 into them. Ids below 800 are single-byte sets, which never
// grow; the client's own set is not converted.
constexpr ub2 AL32UTF8_ID = 873;
constexpr ub2 FIRST_MULTIBYTE_ID = 800;
struct TCharsetWidth {
  ub2 Id;
  size_t MaxBytes;
};
constexpr TCharsetWidth MULTIBYTE_WIDTHS[] = {
    {830, 3} /* JA16EUC */,     {832, 2} /* JA16SJIS */,     {838, 2} /* JA16SJISTILDE */,
    {840, 2} /* KO16KSC5601 */, {846, 2} /* KO16MSWIN949 */, {850, 2} /* ZHS16CGB231280 */,
    {852, 2} /* ZHS16GBK */,    {854, 4} /* ZHS32GB18030 */, {860, 4} /* ZHT32EUC */,
    {865, 2} /* ZHT16BIG5 */,   {867, 2} /* ZHT16MSWIN950 */, {868, 2} /* ZHT16HKSCS */,
    {871, 3} /* UTF8 */};
//! A multibyte set not in the table: as wide as a character may be anywhere.
constexpr size_t WIDEST_CHARACTER = 4;

//! The most bytes the server may make of one byte of the client's AL32UTF8 text in the database
//! character set Id: the set's widest character over the narrowest of the client's (one byte); a
//! set not known (0) counts as the widest.
size_t ImplicitExpansion(ub2 Id) {
  if (Id == AL32UTF8_ID || (Id != 0 && Id < FIRST_MULTIBYTE_ID)) return 1;
  for (const TCharsetWidth& W : MULTIBYTE_WIDTHS)
    if (W.Id == Id) return W.MaxBytes;
  return WIDEST_CHARACTER;
}

//! Month and day names of date values are read in this language unless the connection's option
//! "NLS_DATE_LANGUAGE" names another: the client's own language (from its locale) would make
//! "MON" read "MÄR" instead of "MAR".
constexpr const char* DEFAULT_DATE_LANGUAGE = "AMERICAN";

std::string DateLanguage(const TConnectParams& Params) {
  const std::string Value = Params.Options ? UpperCase(Trim(Params.Options->Values("NLS_DATE_LANGUAGE"))) : "";
  if (Value.empty()) return DEFAULT_DATE_LANGUAGE;
  for (char C : Value)
    if (!(C >= 'A' && C <= 'Z') && C != ' ' && C != '_')
      throw EDatabaseError("The connection option NLS_DATE_LANGUAGE \"" + Value +
                           "\" is not a language name (letters and blanks, such as AMERICAN or SIMPLIFIED CHINESE)");
  return Value;
}

//! TNS:listener does not currently know of SID given in connect descriptor.
constexpr int UNKNOWN_SID = 12505;
//! User requested cancel of current operation: the call a break reached.
constexpr int CANCELLED = 1013;

std::string Descriptor(const TOracleAddress& A, const char* Key) {
  return "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=" + A.Host + ")(PORT=" + std::to_string(A.Port) +
         "))(CONNECT_DATA=(" + Key + "=" + A.Sid + ")))";
}

}  // namespace

std::string OciConnectString(const TConnectParams& Params) {
  const TOracleAddress A = ParseOracleAddress(Params);
  if (!A.Direct) return A.Alias.empty() ? Trim(Params.Database) : A.Alias;
  if (A.ServiceName) return A.Host + ":" + std::to_string(A.Port) + "/" + A.Sid;
  return Descriptor(A, "SID");
}

std::string OciServiceConnectString(const TConnectParams& Params) {
  const TOracleAddress A = ParseOracleAddress(Params);
  if (!A.Direct || A.ServiceName || A.Sid.empty()) return "";
  return Descriptor(A, "SERVICE_NAME");
}

ub4 OciSessionMode(const std::string& ConnectMode) {
  const std::string M = Trim(ConnectMode);
  if (SameText(M, "cmSysDBA")) return SYSDBA;
  if (SameText(M, "cmSysOper")) return SYSOPER;
  return DEFAULT;
}

// ---------------------------------------------------------------------------------------------

TOciStatementHandle::TOciStatementHandle(TOciConnection& Conn) : FConn(&Conn) { Conn.FStatements.insert(this); }

TOciStatementHandle::~TOciStatementHandle() {
  Release();
  if (FConn) FConn->FStatements.erase(this);
}

void TOciStatementHandle::Prepare(const std::string& Sql) {
  Release();
  if (!FConn) throw EDatabaseError("ORA-03114: not connected to ORACLE", 3114);
  void* Svc = FConn->Svc();
  void* Stmt = nullptr;
  const sword St = FConn->Api().StmtPrepare2(Svc, &Stmt, FConn->Err(), reinterpret_cast<const text*>(Sql.data()),
                                             static_cast<ub4>(Sql.size()), nullptr, 0, NTV_SYNTAX, DEFAULT);
  if (St != SUCCESS && St != SUCCESS_WITH_INFO) {
    // A failed prepare may still hand out a handle; it goes back to the cache as well.
    if (Stmt) FConn->Api().StmtRelease(Stmt, FConn->Err(), nullptr, 0, DEFAULT);
    FConn->Check(St, "prepare");
  }
  FHandle = Stmt;
  FSql = Sql;
  FDefines = 0;
}

void TOciStatementHandle::Release(bool DropFromCache) {
  if (FOnRelease) std::exchange(FOnRelease, nullptr)();
  if (FHandle && FConn) {
    if (FDefines > 0 && !DropFromCache) {
      Oci::ub4& Most = FConn->FCachedDefines[FSql];
      Most = std::max(Most, FDefines);
    }
    FConn->Api().StmtRelease(FHandle, FConn->Err(), nullptr, 0, DropFromCache ? STRLS_CACHE_DELETE : DEFAULT);
  }
  FHandle = nullptr;
  FDefines = 0;
}

// ---------------------------------------------------------------------------------------------

TOciConnection::TOciConnection() = default;

TOciConnection::~TOciConnection() {
  Close();
  for (TOciStatementHandle* S : FStatements) S->FConn = nullptr;
}

void TOciConnection::Open(const TConnectParams& Params) {
  Close();
  FApi = &LoadOciApi();
  FDead = false;
  void* Env = nullptr;
  const sword EnvStatus = FApi->EnvNlsCreate(&Env, THREADED | OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                             CHARSET_AL32UTF8, CHARSET_AL32UTF8);
  if (Env) FEnv = TOciHandle(FApi, Env, HTYPE_ENV);
  if (EnvStatus != SUCCESS && EnvStatus != SUCCESS_WITH_INFO) {
    std::string Message = "The Oracle client could not create its environment";
    if (Env) {
      auto [Text, Code] = ErrorText(Env, HTYPE_ENV);
      if (!Text.empty()) Message = Text;
    }
    FEnv.Reset();
    throw EDatabaseError(Message);
  }
  auto Alloc = [&](TOciHandle& Target, ub4 Type) {
    void* H = nullptr;
    if (FApi->HandleAlloc(FEnv.Get(), &H, Type, 0, nullptr) != SUCCESS || !H)
      throw EDatabaseError("The Oracle client could not allocate a handle of type " + std::to_string(Type));
    Target = TOciHandle(FApi, H, Type);
  };
  try {
    Alloc(FErr, HTYPE_ERROR);
    Alloc(FBreakErr, HTYPE_ERROR);
    Alloc(FStatusErr, HTYPE_ERROR);
    Alloc(FServer, HTYPE_SERVER);
    Attach(Params);
    Alloc(FSvc, HTYPE_SVCCTX);
    Check(FApi->AttrSet(FSvc.Get(), HTYPE_SVCCTX, FServer.Get(), 0, ATTR_SERVER, FErr.Get()), "attach");
    Alloc(FSession, HTYPE_SESSION);
    std::string User = Trim(Params.Username);
    std::string Password = Params.Password;
    Check(FApi->AttrSet(FSession.Get(), HTYPE_SESSION, User.data(), static_cast<ub4>(User.size()), ATTR_USERNAME,
                        FErr.Get()),
          "logon");
    Check(FApi->AttrSet(FSession.Get(), HTYPE_SESSION, Password.data(), static_cast<ub4>(Password.size()),
                        ATTR_PASSWORD, FErr.Get()),
          "logon");
    Check(FApi->AttrSet(FSvc.Get(), HTYPE_SVCCTX, FSession.Get(), 0, ATTR_SESSION, FErr.Get()), "logon");
    const std::string Mode = Params.Options ? Params.Options->Values("ConnectMode") : std::string();
    Check(FApi->SessionBegin(FSvc.Get(), FErr.Get(), FSession.Get(), CRED_RDBMS, OciSessionMode(Mode) | STMT_CACHE),
          "logon");
    FSessionBegun = true;
    const std::string Unicode = Params.Options ? Trim(Params.Options->Values("UseUnicode")) : std::string();
    FUseUnicode = SameText(Unicode, "True") || SameText(Unicode, "Yes") || Unicode == "1" || Unicode == "-1";
    ExecDirect(std::string(SESSION_SETTINGS) + " NLS_DATE_LANGUAGE = '" + DateLanguage(Params) + "'");
    text Buf[VERSION_TEXT_SIZE] = {};
    Check(FApi->ServerVersion(FSvc.Get(), FErr.Get(), Buf, sizeof Buf, static_cast<ub1>(HTYPE_SVCCTX)), "version");
    FVersion = reinterpret_cast<const char*>(Buf);
    // The database character set decides how much the server's conversion may lengthen a bind; a
    // client that cannot tell counts with the widest (more long values then travel as LOBs).
    ub2 Charset = 0;
    if (FApi->AttrGet(FServer.Get(), HTYPE_SERVER, &Charset, nullptr, ATTR_CHARSET_ID, FErr.Get()) != SUCCESS)
      Charset = 0;
    FDatabaseCharset = Charset;
  } catch (...) {
    Close();
    throw;
  }
  FInTransaction = false;
}

void TOciConnection::Attach(const TConnectParams& Params) {
  FOpenNote.clear();
  auto Try = [&](const std::string& Connect) {
    return FApi->ServerAttach(FServer.Get(), FErr.Get(), reinterpret_cast<const text*>(Connect.data()),
                              static_cast<sb4>(Connect.size()), DEFAULT);
  };
  sword St = Try(OciConnectString(Params));
  const std::string Service = OciServiceConnectString(Params);
  if (St != SUCCESS && St != SUCCESS_WITH_INFO && St != INVALID_HANDLE && !Service.empty()) {
    auto [Text, Code] = ErrorText(FErr.Get());
    if (Code == UNKNOWN_SID) {
      const TOracleAddress A = ParseOracleAddress(Params);
      const std::string Place = A.Host + ":" + std::to_string(A.Port);
      St = Try(Service);
      if (St != SUCCESS && St != SUCCESS_WITH_INFO) {
        auto [ServiceText, ServiceCode] = ErrorText(FErr.Get());
        throw EDatabaseError(Text + " (and as a service name: " + (ServiceText.empty() ? "refused" : ServiceText) +
                                 "). The listener at " + Place + " knows no SID \"" + A.Sid +
                                 "\"; write a service name as host:port/service, e.g. " + Place + "/" + A.Sid,
                             Code);
      }
      FOpenNote = "The listener at " + Place + " knows no SID \"" + A.Sid + "\" (" + Text +
                  "); connected with it as the service name instead. Write it as " + Place + "/" + A.Sid +
                  " to connect directly.";
    }
  }
  Check(St, "attach");
  FAttached = true;
}

void TOciConnection::EndSession() {
  // Release every statement first: their handles belong to the session's statement cache.
  for (TOciStatementHandle* S : FStatements) S->Release();
  FCachedDefines.clear();  // the session's cache ends with it
  if (FSessionBegun) {
    // Ending a session commits what is open; the rollback keeps Close from writing anything.
    if (!FDead) FApi->TransRollback(FSvc.Get(), FErr.Get(), DEFAULT);
    FApi->SessionEnd(FSvc.Get(), FErr.Get(), FSession.Get(), DEFAULT);
    FSessionBegun = false;
  }
  if (FAttached) {
    FApi->ServerDetach(FServer.Get(), FErr.Get(), DEFAULT);
    FAttached = false;
  }
}

void TOciConnection::Close() {
  if (!FApi) return;
  // A Break that has found a call in flight sends its OCIBreak before the handles go.
  const std::lock_guard<std::mutex> Guard(FBreakLock);
  EndSession();
  FSession.Reset();
  FSvc.Reset();
  FServer.Reset();
  FStatusErr.Reset();
  FBreakErr.Reset();
  FErr.Reset();
  FEnv.Reset();
  FInTransaction = false;
  FDead = false;
}

size_t TOciConnection::ExpansionFactor(ub1 Form) const {
  // National text goes to AL16UTF16, where a one-byte character takes two.
  return Form == SQLCS_NCHAR ? 2 : ImplicitExpansion(FDatabaseCharset);
}

bool TOciConnection::Connected() const { return FSessionBegun && !FDead && ServerNormal(); }

bool TOciConnection::ServerNormal() const {
  if (!FServer) return false;
  ub4 Status = SERVER_NORMAL;
  ub4 Size = sizeof Status;
  if (FApi->AttrGet(FServer.Get(), HTYPE_SERVER, &Status, &Size, ATTR_SERVER_STATUS, FStatusErr.Get()) == SUCCESS)
    return Status == SERVER_NORMAL;
  return true;
}

void* TOciConnection::Svc() {
  if (!FSessionBegun || FDead) throw EDatabaseError("ORA-03114: not connected to ORACLE", 3114);
  return FSvc.Get();
}

std::string TOciConnection::ServerVersion() {
  Svc();
  const size_t Line = FVersion.find('\n');
  return Line == std::string::npos ? FVersion : FVersion.substr(0, Line);
}

std::string TOciConnection::ServerVersionFull() {
  Svc();
  return FVersion;
}

void TOciConnection::StartTransaction() {
  Svc();
  FInTransaction = true;  // the server opens a transaction with the first change
}

void TOciConnection::Commit() {
  void* S = Svc();
  FInTransaction = false;
  Check(ServerCall([&] { return FApi->TransCommit(S, FErr.Get(), DEFAULT); }), "commit");
}

void TOciConnection::Rollback() {
  void* S = Svc();
  FInTransaction = false;
  Check(ServerCall([&] { return FApi->TransRollback(S, FErr.Get(), DEFAULT); }), "rollback");
}

uint64_t TOciConnection::Break(uint64_t Only) {
  const std::lock_guard<std::mutex> Guard(FBreakLock);
  // Nothing in flight, or a repeat whose break took effect: a break now would reach no call, or
  // the call after the cancelled one.
  if (!FSessionBegun || FDead || FRunningCall == 0 || (Only != 0 && FCancelledCall >= Only)) return 0;
  const sword St = FApi->Break(FSvc.Get(), FBreakErr.Get());
  if (St != SUCCESS && St != SUCCESS_WITH_INFO) {
    auto [Text, Code] = ErrorText(FBreakErr.Get());
    throw EDatabaseError(Text.empty() ? std::string("The Oracle client could not stop the running call") : Text, Code);
  }
  return FRunningCall;
}

std::unique_ptr<TDBStatementBackend> TOciConnection::CreateStatement() {
  Svc();
  return std::make_unique<TOciStatement>(*this);
}

std::pair<std::string, int> TOciConnection::ErrorText(void* ErrorHandle, ub4 HandleType) const {
  text Buf[ERROR_TEXT_SIZE] = {};
  sb4 Code = 0;
  if (FApi->ErrorGet(ErrorHandle, 1, nullptr, &Code, Buf, sizeof Buf, HandleType) != SUCCESS) return {"", 0};
  std::string Text(reinterpret_cast<const char*>(Buf));
  while (!Text.empty() && std::strchr(" \t\r\n", Text.back())) Text.pop_back();
  return {Text, Code};
}

void TOciConnection::NoteError(int Code) {
  if (Code == CANCELLED) {
    // The calls of this connection run one after another: the one that just ended is the last begun.
    const std::lock_guard<std::mutex> Guard(FBreakLock);
    FCancelledCall = FCallCount;
  }
  if (std::find(std::begin(LOST_SESSION_CODES), std::end(LOST_SESSION_CODES), Code) != std::end(LOST_SESSION_CODES) ||
      !ServerNormal()) {
    FDead = true;
    FInTransaction = false;
  }
}

void TOciConnection::Check(sword Status, const char* What) {
  if (Status == SUCCESS || Status == SUCCESS_WITH_INFO) return;
  if (Status == INVALID_HANDLE)
    throw EDatabaseError(std::string("The Oracle client reported an invalid handle (") + What + ")");
  auto [Text, Code] = ErrorText(FErr.Get());
  if (Text.empty()) Text = std::string("The Oracle client failed (") + What + ", status " + std::to_string(Status) + ")";
  NoteError(Code);
  throw EDatabaseError(Text, Code);
}

bool TOciConnection::StaleDefines(const std::string& Sql, ub4 Columns) {
  auto It = FCachedDefines.find(Sql);
  if (It == FCachedDefines.end()) return false;
  const bool Stale = It->second > Columns;
  FCachedDefines.erase(It);
  return Stale;
}

void TOciConnection::ExecDirect(const std::string& Sql) {
  TOciStatementHandle Stmt(*this);
  Stmt.Prepare(Sql);
  void* S = Svc();
  Check(ServerCall([&] { return FApi->StmtExecute(S, Stmt.Get(), FErr.Get(), 1, 0, nullptr, nullptr, DEFAULT); }),
        "execute");
}
