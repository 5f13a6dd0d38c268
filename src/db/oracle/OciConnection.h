#pragma once
// Transport of the Oracle provider through the Oracle client library (OCI, libclntsh loaded at run
// time by OciLibrary.h). One environment, server and session per connection, AL32UTF8 for both
// character sets. Outside a transaction a statement commits when it succeeds; inside one nothing
// is committed until Commit. Closing rolls back first: ending a session would commit otherwise.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/oracle/OciApi.h"
#include "db/oracle/OracleConnection.h"

//! Owns one handle of the client library; freed with OCIHandleFree on destruction.
class TOciHandle {
public:
  TOciHandle() = default;
  TOciHandle(const TOciApi* Api, void* Handle, Oci::ub4 Type) : FApi(Api), FHandle(Handle), FType(Type) {}
  ~TOciHandle() { Reset(); }
  TOciHandle(TOciHandle&& O) noexcept
      : FApi(O.FApi), FHandle(std::exchange(O.FHandle, nullptr)), FType(O.FType) {}
  TOciHandle& operator=(TOciHandle&& O) noexcept {
    if (this != &O) {
      Reset();
      FApi = O.FApi;
      FHandle = std::exchange(O.FHandle, nullptr);
      FType = O.FType;
    }
    return *this;
  }
  TOciHandle(const TOciHandle&) = delete;
  TOciHandle& operator=(const TOciHandle&) = delete;
  void* Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  void Reset() {
    if (FHandle) FApi->HandleFree(FHandle, FType);
    FHandle = nullptr;
  }

private:
  const TOciApi* FApi = nullptr;
  void* FHandle = nullptr;
  Oci::ub4 FType = 0;
};

//! Owns one descriptor; freed with OCIDescriptorFree on destruction.
class TOciDescriptor {
public:
  TOciDescriptor() = default;
  TOciDescriptor(const TOciApi* Api, void* Descriptor, Oci::ub4 Type) : FApi(Api), FDescriptor(Descriptor), FType(Type) {}
  ~TOciDescriptor() { Reset(); }
  TOciDescriptor(TOciDescriptor&& O) noexcept
      : FApi(O.FApi), FDescriptor(std::exchange(O.FDescriptor, nullptr)), FType(O.FType) {}
  TOciDescriptor& operator=(TOciDescriptor&& O) noexcept {
    if (this != &O) {
      Reset();
      FApi = O.FApi;
      FDescriptor = std::exchange(O.FDescriptor, nullptr);
      FType = O.FType;
    }
    return *this;
  }
  TOciDescriptor(const TOciDescriptor&) = delete;
  TOciDescriptor& operator=(const TOciDescriptor&) = delete;
  void* Get() const { return FDescriptor; }
  //! Where the descriptor is kept for the client to fill in (before any is owned).
  void** Slot() { return &FDescriptor; }
  void Reset() {
    if (FDescriptor) FApi->DescriptorFree(FDescriptor, FType);
    FDescriptor = nullptr;
  }

private:
  const TOciApi* FApi = nullptr;
  void* FDescriptor = nullptr;
  Oci::ub4 FType = 0;
};

class TOciConnection;

//! A prepared statement of a session (from the session's statement cache); released with
//! OCIStmtRelease when destroyed, or by the connection when the session ends first.
class TOciStatementHandle {
public:
  explicit TOciStatementHandle(TOciConnection& Conn);
  ~TOciStatementHandle();
  TOciStatementHandle(const TOciStatementHandle&) = delete;
  TOciStatementHandle& operator=(const TOciStatementHandle&) = delete;
  //! Prepares Sql, releasing the statement held before.
  void Prepare(const std::string& Sql);
  //! Gives the statement back to the session's cache; DropFromCache: removes it from the cache
  //! instead (its defines are of no use to a later prepare of the same text).
  void Release(bool DropFromCache = false);
  //! The statement now has defines for Columns positions; they stay on it in the cache.
  void NoteDefines(Oci::ub4 Columns) { FDefines = Columns; }
  void* Get() const { return FHandle; }
  TOciConnection* Connection() const { return FConn; }
  //! Called before the statement is released (to free what belongs to the session, such as the
  //! LOB locators of a result), also when the session ends first.
  void SetOnRelease(std::function<void()> Fn) { FOnRelease = std::move(Fn); }

private:
  friend class TOciConnection;
  TOciConnection* FConn;
  void* FHandle = nullptr;
  std::string FSql;
  Oci::ub4 FDefines = 0;
  std::function<void()> FOnRelease;
};

class TOciConnection : public TOracleConnectionBase {
public:
  TOciConnection();
  ~TOciConnection() override;
  TOciConnection(const TOciConnection&) = delete;
  TOciConnection& operator=(const TOciConnection&) = delete;

  void Open(const TConnectParams& Params) override;
  void Close() override;
  bool Connected() const override;
  std::string ServerVersion() override;
  std::string ServerVersionFull() override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override { return FInTransaction; }
  std::unique_ptr<TDBStatementBackend> CreateStatement() override;
  std::string OpenNote() const override { return FOpenNote; }
  //! OCIBreak on the service context, with an error handle of its own (the running call owns the
  //! connection's), and nothing else: the interrupted call returns ORA-01013 on its own thread and
  //! the connection is usable for the next call (no OCIReset, which belongs to non-blocking mode).
  //! Sent only while a server call (ServerCall) is in flight; answers the call's number (0: nothing
  //! was sent). With Only (a number answered before), nothing is sent once that call or a later one
  //! ended cancelled (ORA-01013: the break took effect, and what its caller does next, such as a
  //! rollback, is not to be broken); while it runs, it is sent again; when it ended otherwise, the
  //! break was lost and goes to the call in flight now. Holds the lock Close takes, so the handles
  //! cannot be freed between the check and OCIBreak. Raises when the client refuses it.
  uint64_t Break(uint64_t Only) override;

  // For the statements of this connection.
  const TOciApi& Api() const { return *FApi; }
  void* Env() const { return FEnv.Get(); }
  void* Err() const { return FErr.Get(); }
  //! The service context; raises ORA-03114 when the session is closed or lost.
  void* Svc();
  //! The service context as it is (null when closed), for clean-up that must not raise.
  void* SvcHandle() const { return FSvc.Get(); }
  bool UseUnicode() const { return FUseUnicode; }
  //! The most bytes the server may make of one byte of a text bind of the given charset form when it
  //! converts it from the client's AL32UTF8 (see ImplicitExpansion); the server judges a bind's
  //! length after that conversion.
  size_t ExpansionFactor(Oci::ub1 Form) const;
  //! Runs Call, a call that goes to the server (execute, fetch, commit, rollback, LOB reads), as
  //! the connection's numbered call in flight: what Break may interrupt. Answers Call's status.
  template <class F>
  Oci::sword ServerCall(F&& Call) {
    TCallInFlight InFlight(*this);
    return Call();
  }
  //! Raises EDatabaseError for a Status other than success, with the error handle's message;
  //! a lost session is marked so that Connected() answers false.
  void Check(Oci::sword Status, const char* What);
  //! The message and Oracle error code of the last failed call on an error handle.
  std::pair<std::string, int> ErrorText(void* ErrorHandle, Oci::ub4 HandleType = Oci::HTYPE_ERROR) const;
  //! After a failed call: marks the session lost when Code is one of the codes that end a session
  //! or the server handle's status (read after every error) is no longer normal.
  void NoteError(int Code);
  //! Runs a statement without binds (savepoints, session settings).
  void ExecDirect(const std::string& Sql);
  //! True when the cached statement of query Sql may carry defines for more than Columns columns:
  //! its table or view lost columns since it was last read (a "select *" after DDL), and a fetch
  //! would fill a define the query no longer has. Forgets what it knew of Sql.
  bool StaleDefines(const std::string& Sql, Oci::ub4 Columns);

private:
  friend class TOciStatementHandle;
  //! Marks a server call in flight for its lifetime (see ServerCall), under FBreakLock.
  class TCallInFlight {
  public:
    explicit TCallInFlight(TOciConnection& C) : FConn(C) {
      const std::lock_guard<std::mutex> Guard(C.FBreakLock);
      C.FRunningCall = ++C.FCallCount;
    }
    ~TCallInFlight() {
      const std::lock_guard<std::mutex> Guard(FConn.FBreakLock);
      FConn.FRunningCall = 0;
    }
    TCallInFlight(const TCallInFlight&) = delete;
    TCallInFlight& operator=(const TCallInFlight&) = delete;

  private:
    TOciConnection& FConn;
  };
  //! Whether the server handle still reports a normal status (true when it cannot be read).
  bool ServerNormal() const;
  void EndSession();
  //! Attaches to the server of Params; a SID the listener does not know is tried once more as a
  //! service name (a service name is often typed where the SID goes).
  void Attach(const TConnectParams& Params);

  const TOciApi* FApi = nullptr;
  TOciHandle FEnv, FErr, FServer, FSvc, FSession;
  TOciHandle FBreakErr;   // for Break, which runs while another thread's call uses FErr
  TOciHandle FStatusErr;  // for reading the server's status after an error, leaving FErr's error as it is
  //! Break (any thread) and Close are exclusive under it; it also guards the two numbers below.
  std::mutex FBreakLock;
  uint64_t FCallCount = 0;      // server calls begun on this connection
  uint64_t FRunningCall = 0;    // the number of the server call in flight, 0 when none is
  uint64_t FCancelledCall = 0;  // the number of the last server call that ended with ORA-01013
  bool FAttached = false;
  std::atomic<bool> FSessionBegun{false};  // read by Break from another thread
  std::atomic<bool> FDead{false};
  bool FInTransaction = false;
  bool FUseUnicode = false;
  //! The database character set's id, as the server handle reports it after logon (0: not known).
  Oci::ub2 FDatabaseCharset = 0;
  std::string FVersion;
  std::string FOpenNote;
  std::unordered_set<TOciStatementHandle*> FStatements;
  //! Queries whose statements went back to the cache with defines: the most columns defined.
  std::unordered_map<std::string, Oci::ub4> FCachedDefines;
};

//! The connect string handed to the client for an address: the alias unchanged, host:port/service
//! as Easy Connect, host:port:SID as a full connect descriptor (Easy Connect cannot name a SID).
std::string OciConnectString(const TConnectParams& Params);
//! For host:port:SID, the connect descriptor naming the SID as a service name; empty for other forms.
std::string OciServiceConnectString(const TConnectParams& Params);
//! Session mode bits for the "ConnectMode" option: cmSysDBA, cmSysOper or normal.
Oci::ub4 OciSessionMode(const std::string& ConnectMode);
