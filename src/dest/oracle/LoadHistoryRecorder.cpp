/*
 * Decides, per item, whether a file's content may be loaded into a record table, and records the
 * outcome in a history table keyed by record table and SHA-256. Claim builds FFile from the
 * reader, opens a second connection on first use, and locks a claim row with SELECT ... FOR UPDATE
 * SKIP LOCKED. That lock's transaction stays open on the claim connection until Release rolls it
 * back. The history row itself goes through the data connection: Start writes it as LOADING and
 * commits, RecordsDone and Finish update it inside the writer's transaction, and Ended commits the
 * final state and releases. FHeld gates every write, so Claim must succeed before the others do
 * anything.
 */
#include "dest/oracle/LoadHistoryRecorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "engine/read/DataReader.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! Oracle's "unique constraint violated": another process inserted the same claim row first.
constexpr int ORA_UNIQUE_VIOLATED = 1;
//! How often a claim row is inserted and locked again before the claim gives up: only a row
//! inserted and deleted again by others, time after time, takes more than two.
constexpr int MAX_CLAIM_ATTEMPTS = 5;
//! The longest first error kept (the column's bytes).
constexpr size_t MAX_FIRST_ERROR_BYTES = 4000;

// Passing one byte less than the zero-filled buffer keeps the last byte zero, so the name stays
// terminated even when gethostname truncates it; a failing call gives an empty host.
std::string HostName() {
  char Name[256] = {};
  if (::gethostname(Name, sizeof Name - 1) != 0) return "";
  return Name;
}

//! The file's modification time, "YYYY-MM-DD HH24:MI:SS" in UTC, and its size.
void FileFacts(const std::string& FileName, THistoryFile& File) {
  struct stat St {};
  // On a failing stat or gmtime_r, Size and Modified keep whatever the freshly reset THistoryFile
  // from Claim holds.
  if (::stat(FileName.c_str(), &St) != 0) return;
  File.Size = static_cast<int64_t>(St.st_size);
  std::tm Utc{};
  if (!::gmtime_r(&St.st_mtim.tv_sec, &Utc)) return;
  char Text[32];
  if (std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S", &Utc) > 0) File.Modified = Text;
}

// Failed, and any value outside the listed enumerators, ends up as FAILED.
const char* StatusName(TItemEndStatus Status) {
  switch (Status) {
    case TItemEndStatus::Loaded: return HistoryStatus::LOADED;
    case TItemEndStatus::LoadedWithRejects: return HistoryStatus::LOADED_WITH_REJECTS;
    case TItemEndStatus::Stopped: return HistoryStatus::STOPPED;
    case TItemEndStatus::Failed: break;
  }
  return HistoryStatus::FAILED;
}

void BindKey(TQuery& Q, const THistoryFile& File) {
  Q.ParamByName("RECORD_TABLE").SetAsString(File.RecordTable);
  Q.ParamByName("SHA256").SetAsString(File.Sha256);
}

void BindCounts(TQuery& Q, const THistoryCounts& Counts) {
  Q.ParamByName("RECORDS_READ").SetAsInteger(Counts.Read);
  Q.ParamByName("RECORDS_LOADED").SetAsInteger(Counts.Loaded);
  Q.ParamByName("RECORDS_REJECTED").SetAsInteger(Counts.Rejected);
  Q.ParamByName("RECORDS_UNMATCHED").SetAsInteger(Counts.Unmatched);
  // An empty TableRows is bound as NULL rather than as an empty string.
  if (Counts.TableRows.empty())
    Q.ParamByName("TABLE_ROWS").Clear();
  else
    Q.ParamByName("TABLE_ROWS").SetAsString(Counts.TableRows);
}

//! Runs the statement of Q in Data inside a transaction: Data's open one (left open), else one of
//! its own, committed.
void ExecuteCommitted(TConnection& Data, TQuery& Q) {
  // Inside the caller's transaction the statement only joins it, and committing or rolling back is
  // left to the caller.
  if (Data.InTransaction()) {
    Q.Execute();
    return;
  }
  Data.StartTransaction();
  try {
    Q.Execute();
    Data.Commit();
  } catch (...) {
    // A failing rollback is only logged, so the rethrow still reports the statement's own error.
    try {
      Data.Rollback();
    } catch (const std::exception& E) {
      TLog::Global().Error(std::string("Load history: ") + E.what());
    }
    throw;
  }
}

}  // namespace

TLoadHistoryRecorder::TLoadHistoryRecorder(TLoadHistorySettings Settings, std::function<TConnection*()> DataConnection,
                                           std::function<std::string()> RecordSchema,
                                           std::function<std::string()> RecordTable)
    : FSettings(std::move(Settings)), FDataConnection(std::move(DataConnection)),
      FRecordSchema(std::move(RecordSchema)), FRecordTable(std::move(RecordTable)) {}

// Ends any held claim, so the claim row's lock is not kept past the recorder.
TLoadHistoryRecorder::~TLoadHistoryRecorder() { Release(); }

const std::string& TLoadHistoryRecorder::RunId() {
  // Built once per process on first use. For example, tick count 0x1a2b, random 0x5 and pid 0x4d2
  // give 000000000001a2b + 00000005 + 000004d2, 32 hex digits in all.
  static const std::string ID = [] {
    std::random_device Random;
    const auto Now = std::chrono::system_clock::now().time_since_epoch().count();
    return fmt::format("{:016x}{:08x}{:08x}", static_cast<uint64_t>(Now), Random(), static_cast<uint32_t>(::getpid()));
  }();
  return ID;
}

TConnection& TLoadHistoryRecorder::DataConnection() {
  // Asked on every call, because the callback may answer another connection, or none, by the time
  // of the next item.
  TConnection* Data = FDataConnection ? FDataConnection() : nullptr;
  if (!Data || !Data->Connected()) throw Exception("The load history needs the destination's connection, which is not open");
  return *Data;
}

void TLoadHistoryRecorder::Open(TConnection& Data) {
  // The claim connection copies the data connection's settings, so it logs on the same way. Its
  // transaction is separate from the writer's, which lets a lock be held while the writer commits.
  // If Open fails, FClaim stays null and the next claim tries again.
  if (!FClaim) {
    auto Claim = std::make_unique<TConnection>();
    Claim->AssignSettings(Data);
    Claim->SetLoginPrompt(false);
    Claim->Open();
    FClaim = std::move(Claim);
  }
  if (!FHistory) {
    auto History = std::make_unique<TLoadHistory>(FSettings.Schema, FSettings.Table);
    History->Prepare(*FClaim);
    TQuery Q(FClaim.get());
    Q.SetSQL("SELECT SYS_CONTEXT('USERENV','CURRENT_SCHEMA') FROM DUAL");
    Q.Open();
    // No row leaves FCurrentSchema empty, so a record table named without a schema is then quoted
    // with an empty schema.
    FCurrentSchema = Q.Eof() ? std::string() : Trim(Q.Fields(0).AsString());
    FHistory = std::move(History);
  }
}

bool TLoadHistoryRecorder::Lock() {
  TConnection& C = *FClaim;
  // A claim that failed half-way left its transaction open.
  if (C.InTransaction()) C.Rollback();
  for (int Attempt = 1;; ++Attempt) {
    C.StartTransaction();
    bool Locked = false;
    {
      TQuery Q(&C);
      Q.SetSQL("SELECT \"SHA256\" FROM " + FHistory->QualifiedClaimName() +
               " WHERE \"RECORD_TABLE\" = :RECORD_TABLE AND \"SHA256\" = :SHA256 FOR UPDATE SKIP LOCKED");
      BindKey(Q, FFile);
      Q.Open();
      // SKIP LOCKED returns nothing both for a row locked by another session and for a missing
      // row; the count below tells these two cases apart.
      Locked = !Q.Eof();
    }
    // The transaction is left open on purpose, because it holds the row lock until Release.
    if (Locked) return true;
    C.Rollback();
    // Skipped: the row is another process's claim, or there is none yet.
    TQuery Count(&C);
    Count.SetSQL("SELECT COUNT(*) FROM " + FHistory->QualifiedClaimName() +
                 " WHERE \"RECORD_TABLE\" = :RECORD_TABLE AND \"SHA256\" = :SHA256");
    BindKey(Count, FFile);
    Count.Open();
    // The row exists but was skipped, so another session holds it.
    if (Count.Fields(0).AsInteger() > 0) return false;
    Count.Close();
    // Trace: attempt 1 finds no row and inserts it, and attempt 2 locks it. Reaching 5 needs the
    // row to disappear again between attempts.
    if (Attempt >= MAX_CLAIM_ATTEMPTS)
      throw Exception("The load history could not claim \"" + FFile.FileName + "\" after " +
                      std::to_string(MAX_CLAIM_ATTEMPTS) + " attempts; nothing was loaded.");
    TQuery Insert(&C);
    Insert.SetSQL("INSERT INTO " + FHistory->QualifiedClaimName() +
                  " (\"RECORD_TABLE\", \"SHA256\") VALUES (:RECORD_TABLE, :SHA256)");
    BindKey(Insert, FFile);
    try {
      // C has just been rolled back, so the insert runs in its own committed transaction and the
      // row becomes visible to other sessions before the next locking attempt.
      ExecuteCommitted(C, Insert);
    } catch (const EDatabaseError& E) {
      // Another process inserted it first: it is locked (or not) as any other row.
      if (E.ErrorCode() != ORA_UNIQUE_VIOLATED) throw;
    }
  }
}

TItemClaim TLoadHistoryRecorder::Claim(const TDataReader& Reader) {
  // Drops the previous item's claim before FFile is overwritten.
  Release();
  const std::string Path = Reader.SourceFileName();
  FFile = THistoryFile();
  FFile.Sha256 = Reader.SourceDigest();
  // For example, "/in/./x/a.csv" gives FileName "a.csv" and Folder "/in/x".
  const std::filesystem::path P = std::filesystem::path(Path).lexically_normal();
  FFile.FileName = P.filename().string();
  FFile.Folder = P.parent_path().string();
  FFile.SessionFile = FSettings.SessionFile;
  if (FFile.Sha256.empty())
    throw Exception("The load history knows a file by the SHA-256 of its bytes, which the reading of \"" + Path +
                    "\" did not take; nothing was loaded.");
  FileFacts(Path, FFile);
  TConnection& Data = DataConnection();
  Open(Data);
  const std::string Schema = FRecordSchema ? Trim(FRecordSchema()) : std::string();
  // For example, an empty schema with current schema SCOTT and table T gives "SCOTT"."T", the text
  // compared with the history's RECORD_TABLE.
  FFile.RecordTable = "\"" + (Schema.empty() ? FCurrentSchema : Schema) + "\".\"" + FRecordTable() + "\"";

  if (!Lock()) {
    // The row is read only to name the holder in the message; without a host it says "another
    // process".
    const THistoryRow Row = FHistory->Read(*FClaim, FFile.RecordTable, FFile.Sha256);
    std::string Who = "another process";
    if (Row.Found && !Row.Host.empty())
      Who = "process " + std::to_string(Row.ProcessId) + " on host " + Row.Host + " (run " + Row.RunId + ")";
    return {TItemClaim::TAction::Skip, "File \"" + Path + "\" is being loaded into " + FFile.RecordTable + " by " + Who +
                                           ": skipped."};
  }
  // Set before the checks below, so that the catch's Release rolls back the claim's transaction.
  FHeld = true;
  try {
    const THistoryRow Row = FHistory->Read(*FClaim, FFile.RecordTable, FFile.Sha256);
    // With Reload, earlier rows of any status are overwritten by Start.
    if (Row.Found && !FSettings.Reload) {
      const std::string Before = (std::filesystem::path(Row.Folder) / Row.FileName).string();
      if (Row.Status == HistoryStatus::LOADED || Row.Status == HistoryStatus::LOADED_WITH_REJECTS) {
        Release();
        return {TItemClaim::TAction::Skip,
                "File \"" + Path + "\" was loaded into " + FFile.RecordTable + " on " + Row.Ended + " as \"" + Before +
                    "\" (" + Row.Status + ", " + std::to_string(Row.RecordsRead) +
                    " records; the same content): skipped. Reload=1 loads it again."};
      }
      // A FAILED row, or a LOADING or STOPPED row with no records read, falls through and starts
      // over.
      if ((Row.Status == HistoryStatus::LOADING || Row.Status == HistoryStatus::STOPPED) && Row.RecordsRead > 0)
        throw Exception("File \"" + Path + "\": " + std::to_string(Row.RecordsRead) + " records of its content (as \"" +
                        Before + "\") are in " + FFile.RecordTable + " from a load that did not end (" + Row.Status +
                        ", process " + std::to_string(Row.ProcessId) + " on host " + Row.Host +
                        "), and this load cannot go on after them: loading it whole would write them twice. "
                        "Nothing was loaded. Reload=1 loads the whole file again.");
    }
    // Row.Found selects UPDATE of the existing row over INSERT.
    Start(Data, Row.Found);
  } catch (...) {
    Release();
    throw;
  }
  // A value-initialized TItemClaim is the outcome that lets the item go on, with the claim still
  // held.
  return {};
}

void TLoadHistoryRecorder::Start(TConnection& Data, bool Exists) {
  // Each column of the row as a load starts it, with its value.
  static const std::pair<const char*, const char*> START[] = {
      {"FILE_NAME", ":FILE_NAME"},
      {"FOLDER", ":FOLDER"},
      {"FILE_SIZE", ":FILE_SIZE"},
      {"FILE_MODIFIED", "TO_TIMESTAMP(:FILE_MODIFIED, 'YYYY-MM-DD HH24:MI:SS')"},
      {"STATUS", ":STATUS"},
      {"RECORDS_READ", "0"},
      {"RECORDS_LOADED", "0"},
      {"RECORDS_REJECTED", "0"},
      {"RECORDS_UNMATCHED", "0"},
      {"TABLE_ROWS", "NULL"},
      {"FIRST_ERROR", "NULL"},
      {"FIRST_ERROR_RECORD", "NULL"},
      {"STARTED", "SYSTIMESTAMP"},
      {"ENDED", "NULL"},
      {"HOST", ":HOST"},
      {"PROCESS_ID", ":PROCESS_ID"},
      {"RUN_ID", ":RUN_ID"},
      {"SESSION_FILE", ":SESSION_FILE"},
  };
  // Names and Values start with ", " because they follow the two key columns; Set has no leading
  // comma. For example, the first pair adds "FILE_NAME" = :FILE_NAME to Set.
  std::string Names, Values, Set;
  for (const auto& [Name, Value] : START) {
    const std::string Column = std::string("\"") + Name + "\"";
    Names += ", " + Column;
    Values += std::string(", ") + Value;
    Set += (Set.empty() ? "" : ", ") + Column + " = " + Value;
  }
  TQuery Q(&Data);
  // A content loaded again (Reload=1), or whose earlier load failed or did not get far, starts over.
  if (Exists)
    Q.SetSQL("UPDATE " + FHistory->QualifiedName() + " SET " + Set +
             " WHERE \"RECORD_TABLE\" = :RECORD_TABLE AND \"SHA256\" = :SHA256");
  else
    Q.SetSQL("INSERT INTO " + FHistory->QualifiedName() + " (\"RECORD_TABLE\", \"SHA256\"" + Names +
             ") VALUES (:RECORD_TABLE, :SHA256" + Values + ")");
  BindKey(Q, FFile);
  Q.ParamByName("FILE_NAME").SetAsString(FFile.FileName);
  Q.ParamByName("FOLDER").SetAsString(FFile.Folder);
  Q.ParamByName("FILE_SIZE").SetAsInteger(FFile.Size);
  Q.ParamByName("FILE_MODIFIED").SetAsString(FFile.Modified);
  Q.ParamByName("STATUS").SetAsString(HistoryStatus::LOADING);
  Q.ParamByName("HOST").SetAsString(HostName());
  Q.ParamByName("PROCESS_ID").SetAsInteger(::getpid());
  Q.ParamByName("RUN_ID").SetAsString(RunId());
  Q.ParamByName("SESSION_FILE").SetAsString(FFile.SessionFile);
  // Commits at once unless the writer already has a transaction open, in which case the row waits
  // for that commit.
  ExecuteCommitted(Data, Q);
}

void TLoadHistoryRecorder::RecordsDone(TConnection& Data, const THistoryCounts& Counts) {
  // Without a held claim there is no row of this process to update, so nothing is written.
  if (!FHeld) return;
  TQuery Q(&Data);
  Q.SetSQL("UPDATE " + FHistory->QualifiedName() +
           " SET \"RECORDS_READ\" = :RECORDS_READ, \"RECORDS_LOADED\" = :RECORDS_LOADED, \"RECORDS_REJECTED\" = "
           ":RECORDS_REJECTED, \"RECORDS_UNMATCHED\" = :RECORDS_UNMATCHED, \"TABLE_ROWS\" = :TABLE_ROWS "
           "WHERE \"RECORD_TABLE\" = :RECORD_TABLE AND \"SHA256\" = :SHA256");
  BindKey(Q, FFile);
  BindCounts(Q, Counts);
  // Not committed here: the counts become visible with the writer's rows when the writer commits.
  Q.Execute();
}

void TLoadHistoryRecorder::Finish(TConnection& Data, const std::string& Status, const THistoryCounts& Counts,
                                  const THistoryError& FirstError) {
  // Like RecordsDone, this does nothing without a claim and leaves the commit to the caller.
  if (!FHeld) return;
  TQuery Q(&Data);
  Q.SetSQL("UPDATE " + FHistory->QualifiedName() +
           " SET \"STATUS\" = :STATUS, \"RECORDS_READ\" = :RECORDS_READ, \"RECORDS_LOADED\" = :RECORDS_LOADED, "
           "\"RECORDS_REJECTED\" = :RECORDS_REJECTED, \"RECORDS_UNMATCHED\" = :RECORDS_UNMATCHED, \"TABLE_ROWS\" = "
           ":TABLE_ROWS, \"FIRST_ERROR\" = :FIRST_ERROR, \"FIRST_ERROR_RECORD\" = :FIRST_ERROR_RECORD, \"ENDED\" = "
           "SYSTIMESTAMP WHERE \"RECORD_TABLE\" = :RECORD_TABLE AND \"SHA256\" = :SHA256");
  BindKey(Q, FFile);
  BindCounts(Q, Counts);
  Q.ParamByName("STATUS").SetAsString(Status);
  // The text goes through MessageValue with the column's 4000-byte limit; an empty text is stored
  // as NULL.
  if (FirstError.Text.empty())
    Q.ParamByName("FIRST_ERROR").Clear();
  else
    Q.ParamByName("FIRST_ERROR").SetAsString(MessageValue(FirstError.Text, MAX_FIRST_ERROR_BYTES));
  // A record number of 0 or less is stored as NULL.
  if (FirstError.Record > 0)
    Q.ParamByName("FIRST_ERROR_RECORD").SetAsInteger(FirstError.Record);
  else
    Q.ParamByName("FIRST_ERROR_RECORD").Clear();
  Q.Execute();
}

void TLoadHistoryRecorder::Ended(const TItemEnd& End) {
  if (!FHeld) return;
  try {
    TConnection& Data = DataConnection();
    const THistoryCounts Counts{End.Read, End.Loaded, End.Rejected, End.Unmatched, End.TableRows};
    // Inside the writer's open transaction, the commit below also commits the writer's pending
    // rows; a new transaction is then started for it.
    const bool WasOpen = Data.InTransaction();
    if (!WasOpen) Data.StartTransaction();
    try {
      Finish(Data, StatusName(End.Status), Counts, {End.FirstError, End.FirstErrorRecord});
    } catch (...) {
      // Only a transaction this method started is rolled back; the writer's own is left to the
      // writer.
      if (!WasOpen && Data.Connected() && Data.InTransaction()) Data.Rollback();
      throw;
    }
    Data.Commit();
    // The writer finds its connection as it left it.
    if (WasOpen) Data.StartTransaction();
  } catch (const std::exception& E) {
    // Failures are logged and not thrown, so Release below still runs and the claim is always let
    // go.
    TLog::Global().Error("The load history could not keep the end of the load of \"" + FFile.FileName + "\": " +
                         E.what());
  }
  Release();
}

void TLoadHistoryRecorder::Release() {
  if (!FHeld) return;
  // Cleared first, so a failing rollback still leaves no claim marked as held.
  FHeld = false;
  try {
    // The rollback ends the claim connection's transaction, which drops the row lock; the
    // committed claim row itself stays.
    if (FClaim && FClaim->Connected() && FClaim->InTransaction()) FClaim->Rollback();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("The load history could not let its claim go: ") + E.what());
  }
}
