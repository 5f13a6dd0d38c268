/*
 * Writes a load's rows into a database table through a write executor chosen for each load.
 * BeforeWork resets the per-run state and validates the fields. It then checks that the load can
 * run and, unless the load joins another, takes the table's load lock and, for Replace, empties
 * the table before the executor is created. Between BeforeWork and AfterWork every row call is
 * forwarded to the executor, with FRowNo numbering the rows. AfterWork finishes the executor,
 * keeps its note and counts, and releases the lock however it ends. The load lock is a file lock
 * on this machine plus, where the dialect has one, a server user lock, both derived from
 * LoadLockKey's hash.
 */
#include "dest/oracle/UniDBWriter.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/DBWriteExecutor.h"
#include "dest/oracle/SqlCreator.h"
#include "dest/oracle/DBHelper.h"
#include "engine/run/BreakableCall.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "platform/FileLock.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! 64-bit FNV-1a of Text: a short, stable file name for a long key.
uint64_t Fnv1a(const std::string& Text) {
  uint64_t H = 14695981039346656037ull;
  for (unsigned char C : Text) {
    H ^= C;
    H *= 1099511628211ull;
  }
  return H;
}

}  // namespace

TUniDBWriter::TUniDBWriter() : FQuery(std::make_unique<TQuery>()) {}

TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::SetConnection(TConnection* Connection) { FQuery->SetConnection(Connection); }

TConnection* TUniDBWriter::Connection() const { return FQuery->Connection(); }

// The base choice is row by row; CreateExecutor calls this only after FSqlCreator->Prepare, so an
// override can read the load's field classes.
void TUniDBWriter::ChooseWriteStrategy() { FWriteStrategy = STRATEGY_ONE_BY_ONE; }

void TUniDBWriter::BeforeWork() {
  FRowNo = 0;
  FRefused = false;
  // Drops any lock this writer still holds from an earlier run before a new one is taken.
  UnlockTable();
  FResultNote.clear();
  FUpdated = 0;
  FUnmatched = 0;
  FLoadFieldNames = GetFieldNames();
  if (FLoadFieldNames.empty()) throw Exception("FieldNames is not init.");
  ValidateFields();
  // ValidateFields may set FRefused; BeforeWork then returns with no lock taken, no emptying and
  // no executor created.
  if (FRefused) return;
  // Everything checkable is checked before Replace empties the table.
  FSqlCreator->CheckLoadable();
  // A load that joins another leaves locking and emptying to that load and only gets its own
  // executor.
  if (!FJoinsLoad) {
    LockTable();
    try {
      PrepareTable();
    } catch (...) {
      // The load does not start: the table is another run's again.
      UnlockTable();
      throw;
    }
  }
  AfterPrepareTable();
  CreateExecutor();
}

// Builds the key line by line. When the dialect has a session identity query whose first row has
// at least two columns, every column but the last names the database (lower-cased) and the last
// gives the schema when the table names none: provider "x", columns "DB1" and "APP", no schema and
// table "T" give "x\ndb1\nAPP\nT".
std::string TUniDBWriter::LoadLockKey() const {
  const TConnection* C = Connection();
  const std::string Provider = LowerCase(C ? C->ProviderName() : "");
  std::string Schema = FTableStruct ? FTableStruct->Schema() : "";
  const std::string Table = FTableStruct ? FTableStruct->Table() : "";
  const std::string IdentitySql = FSqlCreator->DBHelper().GetSessionIdentitySql();
  if (C && !IdentitySql.empty()) {
    try {
      TQuery Q(FQuery->Connection());
      Q.SetSQL(IdentitySql);
      Q.Open();
      if (!Q.Eof() && Q.FieldCount() >= 2) {
        std::string Database;
        for (int I = 0; I + 1 < Q.FieldCount(); ++I) Database += LowerCase(Q.Fields(I).AsString()) + "\n";
        if (Schema.empty()) Schema = Q.Fields(Q.FieldCount() - 1).AsString();
        return Provider + "\n" + Database + Schema + "\n" + Table;
      }
    } catch (const std::exception& E) {
      // A failing identity query is only logged at debug level, and the logon fallback below is
      // used instead.
      TLog::Global().Debug(std::string("TUniDBWriter.LoadLockKey: the server does not tell its identity: ") + E.what());
    }
    Schema = FTableStruct ? FTableStruct->Schema() : "";
  }
  // Fallback key: server text, port, database, then the schema or, without one, the upper-cased
  // user name. A missing connection gives empty parts and port 0.
  return Provider + "\n" + (C ? C->Server() : "") + "\n" + std::to_string(C ? C->Port() : 0) + "\n" +
         (C ? C->Database() : "") + "\n" + (Schema.empty() ? UpperCase(C ? C->Username() : "") : Schema) + "\n" +
         Table;
}

std::string TUniDBWriter::LoadLockFileName() const { return LockFileNameOf(LoadLockKey()); }

int64_t TUniDBWriter::ServerLockId() const { return ServerLockIdOf(LoadLockKey()); }

std::string TUniDBWriter::LockFileNameOf(const std::string& Key) const {
  const std::string Table = FTableStruct ? FTableStruct->Table() : "";
  // A readable part of the name, then the key's hash: only letters, digits, "_" and "-".
  std::string Readable;
  // Keeps at most 40 characters of the table name, and each one outside letters, digits, "_" and
  // "-" becomes "_". For example, "MY TABLE" gives "MY_TABLE-" followed by the 16 hex digits of
  // the key's hash and ".lock".
  for (char Ch : Table.substr(0, 40))
    Readable += (std::isalnum(static_cast<unsigned char>(Ch)) || Ch == '_' || Ch == '-') ? Ch : '_';
  return UserLockFolder() + Readable + "-" + fmt::format("{:016x}", Fnv1a(Key)) + ".lock";
}

int64_t TUniDBWriter::ServerLockIdOf(const std::string& Key) {
  // Hashes the key with a "load\n" prefix, so the text differs from the one the file name hashes;
  // the remainder keeps the id within 0..MAX_LOAD_LOCK_ID.
  return static_cast<int64_t>(Fnv1a("load\n" + Key) % static_cast<uint64_t>(TDBHelper::MAX_LOAD_LOCK_ID + 1));
}

void TUniDBWriter::LockTable() {
  // The part of the description after its "To Table: " prefix names the table in messages.
  const std::string Table = GetDescription().substr(std::string("To Table: ").size());
  const std::string Key = LoadLockKey();
  const long long Seconds = std::chrono::duration_cast<std::chrono::seconds>(LoadLockWait).count();
  // The deadline is fixed before the file lock is awaited, so the file and server waits share one
  // LoadLockWait budget.
  const auto Deadline = std::chrono::steady_clock::now() + LoadLockWait;
  try {
    // Waits up to LoadLockWait for the file lock; a lock still busy raises ELockBusy, which is
    // turned into a message carrying the lock's own text.
    FLoadLock = std::make_unique<TFileLock>(LockFileNameOf(Key), LoadLockWait, "loading " + Table,
                                            TFileLock::OWNER_MODE);
  } catch (const ELockBusy& E) {
    throw Exception("The table " + Table + " is being loaded by another run on this machine (" + E.Message() +
                    "); after waiting " + std::to_string(Seconds) + " seconds this run stops without writing to it.");
  }
  const std::string LockSql = FSqlCreator->DBHelper().GetLoadLockSql();
  // A dialect with no server lock relies on the file lock alone.
  if (LockSql.empty()) return;
  const int64_t Id = ServerLockIdOf(Key);
  std::string Result;
  try {
    TQuery Q(FQuery->Connection());
    Q.SetSQL(LockSql);
    Q.ParamByName("LOCK_ID").SetAsInteger(Id);
    // What is left of the wait, in whole seconds and at least one: the server counts in seconds.
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    // Rounded up: 1500 ms left gives 2 seconds, and a deadline already passed still gives 1.
    Q.ParamByName("LOCK_WAIT").SetAsInteger(std::max<long long>(1, (Left.count() + 999) / 1000));
    Q.Open();
    // The first column of the first row is the server's answer, compared as text below.
    if (!Q.Eof() && Q.FieldCount() > 0) Result = Q.Fields(0).AsString();
  } catch (const std::exception& E) {
    // Without the grant the local lock alone serialises the loads (those of this machine).
    WarnNoServerLock(Table, E.what());
    return;
  }
  // Only answer "0" records the id, so UnlockTable releases only a server lock this call took.
  if (Result == "0") {
    FServerLockId = Id;
    return;
  }
  if (Result == "4") return;  // this session holds it already, for a load it runs itself
  // Any other answer drops the file lock before raising, so a refused run holds nothing.
  FLoadLock.reset();
  if (Result == "1")
    throw Exception("The table " + Table + " is being loaded by another run (the database's lock " +
                    std::to_string(Id) + " is held by another session); after waiting " + std::to_string(Seconds) +
                    " seconds this run stops without writing to it.");
  throw Exception("The table " + Table + " cannot be locked for the load (the database's lock " + std::to_string(Id) +
                  " answered " + Result + "); this run stops without writing to it.");
}

void TUniDBWriter::WarnNoServerLock(const std::string& Table, const std::string& Why) const {
  const TConnection* C = Connection();
  const std::string User = UpperCase(Trim(C ? C->Username() : ""));
  // The static mutex guards the set, which every writer of the process shares.
  static std::mutex Lock;
  static std::set<std::string> Warned;  // server and user, once per process
  {
    const std::lock_guard<std::mutex> Guard(Lock);
    // The key is server, port, database and upper-cased user. The first insert for a key warns,
    // and each repeat only logs at debug level.
    if (!Warned.insert((C ? C->Server() + "\n" + std::to_string(C->Port()) + "\n" + C->Database() : "") + "\n" + User)
             .second) {
      TLog::Global().Debug("TUniDBWriter.LockTable: no server lock for " + Table + ": " + Why);
      return;
    }
  }
  // An empty user puts "<user>" in the grant text; an empty grant text leaves the request out of
  // the warning.
  const std::string Grant = FSqlCreator->DBHelper().GetLoadLockGrantSql(User.empty() ? "<user>" : User);
  TLog::Global().Warn("The database's lock for loads is not available to " + (User.empty() ? "this logon" : User) +
                      " (" + Why + "): only the runs of this machine are kept from loading " + Table +
                      " at the same time, not those of other machines." +
                      (Grant.empty() ? std::string() : " Ask the database administrator for: " + Grant));
}

void TUniDBWriter::UnlockTable() {
  // Moving the file lock into a local releases it when this method returns, after the server lock,
  // whichever path returns.
  std::unique_ptr<TFileLock> Lock = std::move(FLoadLock);
  if (FServerLockId < 0) return;
  const int64_t Id = FServerLockId;
  // Cleared before the release, so a failed release is not tried again by the next call.
  FServerLockId = -1;
  try {
    TQuery Q(FQuery->Connection());
    Q.SetSQL(FSqlCreator->DBHelper().GetLoadUnlockSql());
    Q.ParamByName("LOCK_ID").SetAsInteger(Id);
    Q.Open();
  } catch (const std::exception& E) {
    // The server drops the lock with the session at the latest.
    TLog::Global().Error("Releasing the database's lock " + std::to_string(Id) + " of the load: " + E.what());
  }
}

void TUniDBWriter::EmptyTable(const std::string& Sql) {
  // A Stop that has come leaves the table as it is; one that comes while the statement runs (waiting
  // on another session's lock) breaks it, and the server takes the statement back whole.
  if (BreakScopeStopRequested()) throw EStoppedUnchanged(STOPPED_BEFORE_EMPTYING);
  FQuery->SetSQL(Sql);
  try {
    // A Stop breaks the running statement. The break arrives as an EDatabaseError with code
    // ORA_CANCELLED, and any other error propagates as it is.
    RunBreakableCall(*FQuery->Connection(), [this] { FQuery->Execute(); });
  } catch (const EDatabaseError& E) {
    if (E.ErrorCode() != ORA_CANCELLED) throw;
    TConnection* C = Connection();
    try {
      // An open transaction is rolled back; a failing rollback is only logged, so
      // EStoppedUnchanged is still raised.
      if (C && C->Connected() && C->InTransaction()) C->Rollback();
    } catch (const std::exception& Rollback) {
      TLog::Global().Error(std::string("Taking back the broken emptying: ") + Rollback.what());
    }
    TLog::Global().Info(std::string("The emptying of the table was broken by a Stop: ") + E.what());
    throw EStoppedUnchanged(STOPPED_BEFORE_EMPTYING);
  }
}

// Only Replace empties. TRUNCATE is tried first, and any failure other than a Stop falls back to
// DELETE. A DELETE failure is rethrown with its SQL as context, while a Stop from either passes
// through unchanged.
void TUniDBWriter::PrepareTable() {
  if (FTableStruct->LoadType() != TLoadType::Replace) return;
  try {
    EmptyTable(FSqlCreator->GetTruncateSql());
  } catch (const EStoppedUnchanged&) {
    throw;
  } catch (const std::exception&) {
    const std::string Delete = FSqlCreator->GetDeleteSql();
    try {
      EmptyTable(Delete);
    } catch (const EStoppedUnchanged&) {
      throw;
    } catch (const std::exception&) {
      RethrowWithContext(Delete + "\r\n");
    }
  }
}

void TUniDBWriter::CreateExecutor() {
  // The previous executor is dropped first, so a failure below leaves none.
  FExecutor.reset();
  // The strategy choice reads the field classes of this load.
  FSqlCreator->Prepare();
  ChooseWriteStrategy();
  std::unique_ptr<TDBWriteExecutor> Executor = CreateWriteExecutor(FWriteStrategy);
  Executor->SetSqlCreator(FSqlCreator.get());
  Executor->SetFieldNames(&FLoadFieldNames);
  Executor->SetQuery(FQuery.get());
  Executor->Prepare();
  // The executor uses this writer's SQL creator, field names and query. It becomes FExecutor only
  // after its Prepare returned.
  FExecutor = std::move(Executor);
}

void TUniDBWriter::AfterWork() {
  // The table is released however the strategy finishes.
  struct TUnlock {
    TUniDBWriter* Writer;
    ~TUnlock() { Writer->UnlockTable(); }
  } Unlock{this};
  if (FExecutor) {
    // Moving the executor out leaves later row calls with none; its note and counts are copied
    // before it is destroyed.
    std::unique_ptr<TDBWriteExecutor> Executor = std::move(FExecutor);
    Executor->Finish();
    FResultNote = Executor->ResultNote();
    Executor->UpdateCounts(FUpdated, FUnmatched);
  }
  AfterFinish();
}

TWriteOutcome TUniDBWriter::GetWriteOutcome() const {
  TWriteOutcome Result;
  if (FTableStruct && FTableStruct->LoadType() == TLoadType::Update) {
    Result.Kind = TWriteOutcome::TKind::Updates;
    Result.Updated = FUpdated;
    Result.Unmatched = FUnmatched;
    // While an executor exists, its UpdateCounts is applied to the counts kept from the last one.
    if (FExecutor) FExecutor->UpdateCounts(Result.Updated, Result.Unmatched);
  } else if (FTableStruct && FTableStruct->LoadType() == TLoadType::Upsert) {
    Result.Kind = TWriteOutcome::TKind::Merges;
  } else {
    Result.Kind = TWriteOutcome::TKind::Inserts;
  }
  return Result;
}

void TUniDBWriter::BeginRecord() {
  if (FExecutor) FExecutor->BeginRecord();
}

void TUniDBWriter::SetValue(int Index, const std::string& Value) {
  if (FExecutor) FExecutor->SetValue(FRowNo, Index, Value);
}

void TUniDBWriter::Write() {
  if (!FExecutor) return;
  // The row counts as written or failed either way; the next row gets the next number.
  const int RowNo = FRowNo++;
  // While commits are held, rows are counted here, so PendingRows reports every row of the open
  // transaction.
  if (FHolding) ++FHeldRows;
  FExecutor->Write(RowNo);
}

bool TUniDBWriter::CanConvertAhead() const { return FExecutor && FExecutor->CanConvertAhead(); }

std::unique_ptr<TPreparedRow> TUniDBWriter::NewPreparedRow() const {
  return FExecutor ? FExecutor->NewPreparedRow() : nullptr;
}

bool TUniDBWriter::OwnsPreparedRow(const TPreparedRow& Row) const {
  return FExecutor && FExecutor->OwnsPreparedRow(Row);
}

int TUniDBWriter::ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) {
  // Answers -1 when no executor runs.
  return FExecutor ? FExecutor->ConvertAhead(Values, Row, Message) : -1;
}

void TUniDBWriter::WritePrepared(TPreparedRow& Row) {
  if (!FExecutor) return;
  const int RowNo = FRowNo++;
  if (FHolding) ++FHeldRows;
  FExecutor->WritePrepared(RowNo, Row);
}

bool TUniDBWriter::IsBatchMode() const {
  // Every strategy except one-by-one and simple upsert counts as batch mode, and HoldCommits
  // requires batch mode.
  return FWriteStrategy != STRATEGY_ONE_BY_ONE && FWriteStrategy != STRATEGY_SIMPLE_UPSERT;
}

std::string TUniDBWriter::GetErrorRowsText() const { return FExecutor ? FExecutor->ErrorRowsText() : ""; }

const std::vector<std::vector<std::string>>& TUniDBWriter::GetErrorRows() const {
  // Without an executor the base class's rows are returned.
  return FExecutor ? FExecutor->ErrorRows() : TDataWriter::GetErrorRows();
}

std::string TUniDBWriter::GetErrorMessages() const { return FExecutor ? FExecutor->GetErrorMessages() : ""; }

int TUniDBWriter::GetErrorCount() const { return FExecutor ? FExecutor->ErrorCount() : 0; }

void TUniDBWriter::Flush() {
  if (FExecutor) FExecutor->Flush();
}

int TUniDBWriter::PendingRows() const {
  // While holding, the rows of the open transaction are reported, not just the executor's unsent
  // ones.
  if (FHolding) return FHeldRows;
  return FExecutor ? FExecutor->PendingRows() : 0;
}

bool TUniDBWriter::CanHoldCommits() const {
  // Replace empties the table with a statement that commits; Update and Upsert commit as they go.
  return FTableStruct && FTableStruct->LoadType() == TLoadType::Append;
}

bool TUniDBWriter::EmptiesDestination() const {
  // A joining load does not empty the table itself.
  return FTableStruct && FTableStruct->LoadType() == TLoadType::Replace && !FJoinsLoad;
}

bool TUniDBWriter::HoldCommits() {
  TConnection* C = Connection();
  // Refuses when a transaction is already open, so it never takes over one it did not start.
  if (!CanHoldCommits() || !FExecutor || !IsBatchMode() || !C || C->InTransaction()) return false;
  C->StartTransaction();
  FHolding = true;
  FHeldRows = 0;
  return true;
}

void TUniDBWriter::ReleaseCommits(bool Keep) {
  if (!FHolding) return;
  FHolding = false;
  FHeldRows = 0;
  TConnection* C = Connection();
  // Keep commits the held rows, otherwise they are rolled back; either way the transaction
  // HoldCommits started ends.
  if (Keep)
    C->Commit();
  else
    C->Rollback();
}

void TUniDBWriter::Checkpoint() {
  if (FExecutor) FExecutor->Checkpoint();
}
