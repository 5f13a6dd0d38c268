/*
 * Declares, with no client header, the fixed-width types, status codes, handle, descriptor and
 * attribute numbers, mode flags, data-type codes and function-pointer types the Oracle transport
 * needs. They are passed to the client library unchanged, so each must equal the number the
 * library expects. TOciApi holds one pointer per function, all null until filled. The connection
 * code then makes every client call through it: for example, EnvNlsCreate first, then HandleAlloc
 * under the environment, ServerAttach, SessionBegin, and then StmtPrepare2 and StmtExecute for
 * statements.
 */
#pragma once
// The part of the Oracle Call Interface this transport uses: scalar types, constants and the
// signatures of the client library's functions, declared here from the interface's published
// documentation (no client header is needed to build). The functions are reached through
// TOciApi, filled at run time by LoadOciApi (OciLibrary.h); nothing links the client library.
#include <cstddef>
#include <cstdint>

namespace Oci {

using sword = int32_t;
using sb1 = int8_t;
using ub1 = uint8_t;
using sb2 = int16_t;
using ub2 = uint16_t;
using sb4 = int32_t;
using ub4 = uint32_t;
using sb8 = int64_t;
using ub8 = uint64_t;
using text = unsigned char;
using boolean = int;

// Return codes.
inline constexpr sword SUCCESS = 0;
// Counted as success wherever the connection checks a status: only SUCCESS and this value pass
// Check.
inline constexpr sword SUCCESS_WITH_INFO = 1;
inline constexpr sword NEED_DATA = 99;
inline constexpr sword NO_DATA = 100;
inline constexpr sword ERROR = -1;
// Check reports this status without reading the error handle, and Attach makes no service-name
// retry after it.
inline constexpr sword INVALID_HANDLE = -2;
inline constexpr sword STILL_EXECUTING = -3123;

// Handle types.
inline constexpr ub4 HTYPE_ENV = 1;
// The connection keeps three handles of this type: one for ordinary calls, one for Break and one
// for server status reads.
inline constexpr ub4 HTYPE_ERROR = 2;
inline constexpr ub4 HTYPE_SVCCTX = 3;
inline constexpr ub4 HTYPE_STMT = 4;
inline constexpr ub4 HTYPE_BIND = 5;
inline constexpr ub4 HTYPE_DEFINE = 6;
inline constexpr ub4 HTYPE_SERVER = 8;
inline constexpr ub4 HTYPE_SESSION = 9;

// Descriptor types.
inline constexpr ub4 DTYPE_LOB = 50;
inline constexpr ub4 DTYPE_PARAM = 53;
inline constexpr ub4 DTYPE_TIMESTAMP = 68;

// Modes.
inline constexpr ub4 DEFAULT = 0;
// Combined with OBJECT as the mode of EnvNlsCreate.
inline constexpr ub4 THREADED = 0x1;
inline constexpr ub4 OBJECT = 0x2;
inline constexpr ub4 CRED_RDBMS = 1;
// Shares 0x2 with OBJECT: OBJECT is an environment mode, this one a session mode given to
// SessionBegin, so the two never meet in one call.
inline constexpr ub4 SYSDBA = 0x2;
inline constexpr ub4 SYSOPER = 0x4;
// OR-ed into the session mode at SessionBegin; the statement handles are then prepared and
// released through the session's statement cache.
inline constexpr ub4 STMT_CACHE = 0x40;
// The language argument of StmtPrepare2.
inline constexpr ub4 NTV_SYNTAX = 1;
inline constexpr ub4 COMMIT_ON_SUCCESS = 0x20;
inline constexpr ub4 BATCH_ERRORS = 0x80;
inline constexpr ub2 FETCH_NEXT = 0x2;
// StmtRelease mode used when a statement is released with DropFromCache, removing it from the
// cache rather than keeping it.
inline constexpr ub4 STRLS_CACHE_DELETE = 0x10;

// Attributes (the handle type decides the meaning of 5, 6 and 7).
inline constexpr ub4 ATTR_DATA_SIZE = 1;
inline constexpr ub4 ATTR_DATA_TYPE = 2;
inline constexpr ub4 ATTR_NAME = 4;
inline constexpr ub4 ATTR_PRECISION = 5;
inline constexpr ub4 ATTR_SCALE = 6;
// Same number as ATTR_SCALE: read from a parameter descriptor it is the scale; set on a service
// context it attaches the server handle.
inline constexpr ub4 ATTR_SERVER = 6;
inline constexpr ub4 ATTR_SESSION = 7;
inline constexpr ub4 ATTR_PREFETCH_ROWS = 11;
inline constexpr ub4 ATTR_PARAM_COUNT = 18;
// Username and password are set on the session handle before SessionBegin, with their byte length
// and no terminator.
inline constexpr ub4 ATTR_USERNAME = 22;
inline constexpr ub4 ATTR_PASSWORD = 23;
inline constexpr ub4 ATTR_STMT_TYPE = 24;
// Read from the server handle after logon as the database character set; a failed read leaves 0,
// which ImplicitExpansion treats as the widest set.
inline constexpr ub4 ATTR_CHARSET_ID = 31;
inline constexpr ub4 ATTR_CHARSET_FORM = 32;
inline constexpr ub4 ATTR_NUM_DML_ERRORS = 73;
inline constexpr ub4 ATTR_DML_ROW_OFFSET = 74;
// ServerNormal compares this attribute with SERVER_NORMAL; a read that fails counts as normal.
inline constexpr ub4 ATTR_SERVER_STATUS = 143;
inline constexpr ub4 ATTR_ROWS_FETCHED = 197;
inline constexpr ub4 ATTR_CHAR_SIZE = 286;
inline constexpr ub4 ATTR_UB8_ROW_COUNT = 457;

inline constexpr ub4 SERVER_NORMAL = 1;

// Statement types (ATTR_STMT_TYPE).
inline constexpr ub2 STMT_SELECT = 1;

// External data types.
inline constexpr ub2 SQLT_CHR = 1;
inline constexpr ub2 SQLT_NUM = 2;
inline constexpr ub2 SQLT_INT = 3;
inline constexpr ub2 SQLT_LNG = 8;
inline constexpr ub2 SQLT_DAT = 12;
inline constexpr ub2 SQLT_BIN = 23;
inline constexpr ub2 SQLT_LBI = 24;
inline constexpr ub2 SQLT_AFC = 96;
inline constexpr ub2 SQLT_ODT = 156;  // OCIDate: sb2 year, then month, day, hour, minute, second as ub1
inline constexpr ub2 SQLT_IBFLOAT = 100;
inline constexpr ub2 SQLT_IBDOUBLE = 101;
inline constexpr ub2 SQLT_RDD = 104;
inline constexpr ub2 SQLT_CLOB = 112;
inline constexpr ub2 SQLT_BLOB = 113;
inline constexpr ub2 SQLT_BFILE = 114;
inline constexpr ub2 SQLT_TIMESTAMP_OLD = 184;  // described code of TIMESTAMP on older servers
inline constexpr ub2 SQLT_TIMESTAMP = 187;
inline constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
inline constexpr ub2 SQLT_INTERVAL_YM = 189;
inline constexpr ub2 SQLT_INTERVAL_DS = 190;
inline constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;

inline constexpr sb2 IND_NULL = -1;
inline constexpr sb2 IND_NOTNULL = 0;
inline constexpr ub1 SQLCS_IMPLICIT = 1;
// ExpansionFactor counts 2 bytes per client byte for this form and uses the database set's factor
// for any other form.
inline constexpr ub1 SQLCS_NCHAR = 2;
inline constexpr ub1 ONE_PIECE = 0;
inline constexpr ub1 TEMP_BLOB = 1;
inline constexpr ub1 TEMP_CLOB = 2;
inline constexpr ub2 DURATION_SESSION = 10;

//! AL32UTF8, the character set of every text exchanged with the client.
inline constexpr ub2 CHARSET_AL32UTF8 = 873;
//! Room for one message of the error handle.
inline constexpr ub4 ERROR_TEXT_SIZE = 3072;

// Function signatures (every handle is opaque).
using FnEnvNlsCreate = sword (*)(void** envp, ub4 mode, void* ctxp, void* malloc_fn, void* realloc_fn, void* free_fn,
                                 size_t xtramem, void** usrmem, ub2 charset, ub2 ncharset);
using FnHandleAlloc = sword (*)(const void* parent, void** hndl, ub4 type, size_t xtramem, void** usrmem);
using FnHandleFree = sword (*)(void* hndl, ub4 type);
using FnDescriptorAlloc = sword (*)(const void* env, void** desc, ub4 type, size_t xtramem, void** usrmem);
using FnDescriptorFree = sword (*)(void* desc, ub4 type);
using FnServerAttach = sword (*)(void* srvhp, void* errhp, const text* dblink, sb4 dblink_len, ub4 mode);
using FnServerDetach = sword (*)(void* srvhp, void* errhp, ub4 mode);
using FnSessionBegin = sword (*)(void* svchp, void* errhp, void* usrhp, ub4 credt, ub4 mode);
using FnSessionEnd = sword (*)(void* svchp, void* errhp, void* usrhp, ub4 mode);
using FnAttrSet = sword (*)(void* target, ub4 target_type, void* value, ub4 size, ub4 attr, void* errhp);
using FnAttrGet = sword (*)(const void* target, ub4 target_type, void* value, ub4* size, ub4 attr, void* errhp);
using FnStmtPrepare2 = sword (*)(void* svchp, void** stmtp, void* errhp, const text* sql, ub4 sql_len, const text* key,
                                 ub4 key_len, ub4 language, ub4 mode);
using FnStmtRelease = sword (*)(void* stmtp, void* errhp, const text* key, ub4 key_len, ub4 mode);
using FnBindByName2 = sword (*)(void* stmtp, void** bindp, void* errhp, const text* name, sb4 name_len, void* value,
                                sb8 value_sz, ub2 dty, void* indp, ub4* alenp, ub2* rcodep, ub4 maxarr_len,
                                ub4* curelep, ub4 mode);
using FnDefineByPos2 = sword (*)(void* stmtp, void** defnp, void* errhp, ub4 position, void* value, sb8 value_sz,
                                 ub2 dty, void* indp, ub4* rlenp, ub2* rcodep, ub4 mode);
using FnStmtExecute = sword (*)(void* svchp, void* stmtp, void* errhp, ub4 iters, ub4 rowoff, const void* snap_in,
                                void* snap_out, ub4 mode);
using FnStmtFetch2 = sword (*)(void* stmtp, void* errhp, ub4 nrows, ub2 orientation, sb4 scroll_offset, ub4 mode);
using FnParamGet = sword (*)(const void* hndl, ub4 htype, void* errhp, void** param, ub4 pos);
using FnErrorGet = sword (*)(void* hndl, ub4 recordno, text* sqlstate, sb4* errcode, text* buf, ub4 bufsiz, ub4 htype);
using FnTransCommit = sword (*)(void* svchp, void* errhp, ub4 flags);
using FnTransRollback = sword (*)(void* svchp, void* errhp, ub4 flags);
using FnServerVersion = sword (*)(void* hndl, void* errhp, text* buf, ub4 bufsz, ub1 hndltype);
using FnPing = sword (*)(void* svchp, void* errhp, ub4 mode);
using FnBreak = sword (*)(void* hndl, void* errhp);
using FnLobCreateTemporary = sword (*)(void* svchp, void* errhp, void* loc, ub2 csid, ub1 csfrm, ub1 lobtype,
                                       boolean cache, ub2 duration);
using FnLobFreeTemporary = sword (*)(void* svchp, void* errhp, void* loc);
using FnLobWrite2 = sword (*)(void* svchp, void* errhp, void* loc, ub8* byte_amt, ub8* char_amt, ub8 offset, void* buf,
                              ub8 buflen, ub1 piece, void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);
using FnDateTimeConstruct = sword (*)(void* hndl, void* errhp, void* datetime, sb2 year, ub1 month, ub1 day, ub1 hour,
                                      ub1 min, ub1 sec, ub4 fsec, const text* timezone, size_t timezone_length);
using FnLobGetLength2 = sword (*)(void* svchp, void* errhp, void* loc, ub8* len);
using FnLobRead2 = sword (*)(void* svchp, void* errhp, void* loc, ub8* byte_amt, ub8* char_amt, ub8 offset, void* buf,
                             ub8 bufl, ub1 piece, void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);

}  // namespace Oci

//! The client library's functions this transport calls, resolved once per process.
struct TOciApi {
  // Called first in Open, with AL32UTF8 for both character sets; an environment it returns with a
  // failing status is still used to read the message.
  Oci::FnEnvNlsCreate EnvNlsCreate = nullptr;
  // Every other handle is allocated under the environment handle; a failed call or null result
  // throws.
  Oci::FnHandleAlloc HandleAlloc = nullptr;
  Oci::FnHandleFree HandleFree = nullptr;
  Oci::FnDescriptorAlloc DescriptorAlloc = nullptr;
  Oci::FnDescriptorFree DescriptorFree = nullptr;
  Oci::FnServerAttach ServerAttach = nullptr;
  Oci::FnServerDetach ServerDetach = nullptr;
  Oci::FnSessionBegin SessionBegin = nullptr;
  Oci::FnSessionEnd SessionEnd = nullptr;
  // The size is 0 when the value is a handle and the byte count when it is a string.
  Oci::FnAttrSet AttrSet = nullptr;
  // ServerNormal passes a size pointer; the charset read passes nullptr.
  Oci::FnAttrGet AttrGet = nullptr;
  // Called with no cache key, only the SQL text, its length and NTV_SYNTAX.
  Oci::FnStmtPrepare2 StmtPrepare2 = nullptr;
  // Also called after a failed prepare when a handle still came back.
  Oci::FnStmtRelease StmtRelease = nullptr;
  Oci::FnBindByName2 BindByName2 = nullptr;
  Oci::FnDefineByPos2 DefineByPos2 = nullptr;
  // ExecDirect runs it with one iteration and row offset 0.
  Oci::FnStmtExecute StmtExecute = nullptr;
  Oci::FnStmtFetch2 StmtFetch2 = nullptr;
  Oci::FnParamGet ParamGet = nullptr;
  // Only record 1 is read, into ERROR_TEXT_SIZE bytes; trailing blanks and line ends are trimmed.
  Oci::FnErrorGet ErrorGet = nullptr;
  Oci::FnTransCommit TransCommit = nullptr;
  // Also called before SessionEnd unless the session is dead, so that closing writes nothing.
  Oci::FnTransRollback TransRollback = nullptr;
  // Read once at logon; the first line of its text is the short version.
  Oci::FnServerVersion ServerVersion = nullptr;
  Oci::FnPing Ping = nullptr;
  // Called under FBreakLock with FBreakErr, its own error handle, and only while a call is in
  // flight.
  Oci::FnBreak Break = nullptr;
  Oci::FnLobCreateTemporary LobCreateTemporary = nullptr;
  Oci::FnLobFreeTemporary LobFreeTemporary = nullptr;
  Oci::FnLobWrite2 LobWrite2 = nullptr;
  Oci::FnLobGetLength2 LobGetLength2 = nullptr;
  Oci::FnLobRead2 LobRead2 = nullptr;
  Oci::FnDateTimeConstruct DateTimeConstruct = nullptr;
};
