#include "dest/oracle/UniDBWriter.h"

#include <cctype>
#include <filesystem>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/DBWriteExecutor.h"
#include "dest/oracle/SqlCreator.h"
#include "platform/AppFolders.h"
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

void TUniDBWriter::ChooseWriteStrategy() { FWriteStrategy = STRATEGY_ONE_BY_ONE; }

void TUniDBWriter::BeforeWork() {
  FRowNo = 0;
  FRefused = false;
  FLoadLock.reset();
  FResultNote.clear();
  FLoadFieldNames = GetFieldNames();
  if (FLoadFieldNames.empty()) throw Exception("FieldNames is not init.");
  ValidateFields();
  if (FRefused) return;
  // Everything checkable is checked before Replace empties the table.
  FSqlCreator->CheckLoadable();
  if (!FJoinsLoad) {
    LockTable();
    PrepareTable();
  }
  AfterPrepareTable();
  CreateExecutor();
}

std::string TUniDBWriter::LoadLockFileName() const {
  const TConnection* C = Connection();
  const std::string Schema = FTableStruct ? FTableStruct->Schema() : "";
  const std::string Table = FTableStruct ? FTableStruct->Table() : "";
  std::string Key = LowerCase(C ? C->ProviderName() : "") + "\n" + (C ? C->Server() : "") + "\n" +
                    std::to_string(C ? C->Port() : 0) + "\n" + (C ? C->Database() : "") + "\n" +
                    (Schema.empty() ? UpperCase(C ? C->Username() : "") : Schema) + "\n" + Table;
  // A readable part of the name, then the key's hash: only letters, digits, "_" and "-".
  std::string Readable;
  for (char Ch : Table.substr(0, 40))
    Readable += (std::isalnum(static_cast<unsigned char>(Ch)) || Ch == '_' || Ch == '-') ? Ch : '_';
  return AppFolder() + "locks/" + Readable + "-" + fmt::format("{:016x}", Fnv1a(Key)) + ".lock";
}

void TUniDBWriter::LockTable() {
  const std::string Table = GetDescription().substr(std::string("To Table: ").size());
  const std::string FileName = LoadLockFileName();
  std::error_code Ec;
  std::filesystem::create_directories(std::filesystem::path(FileName).parent_path(), Ec);
  std::filesystem::permissions(std::filesystem::path(FileName).parent_path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, Ec);
  try {
    FLoadLock = std::make_unique<TFileLock>(FileName, LoadLockWait, "loading " + Table);
  } catch (const ELockBusy& E) {
    const long long Seconds = std::chrono::duration_cast<std::chrono::seconds>(LoadLockWait).count();
    throw Exception("The table " + Table + " is being loaded by another run on this machine (" + E.Message() +
                    "); after waiting " + std::to_string(Seconds) + " seconds this run stops without writing to it.");
  }
}

void TUniDBWriter::PrepareTable() {
  if (LowerCase(FTableStruct->LoadType()) != "replace") return;
  try {
    FQuery->SetSQL(FSqlCreator->GetTruncateSql());
    FQuery->Execute();
  } catch (const std::exception&) {
    const std::string Delete = FSqlCreator->GetDeleteSql();
    try {
      FQuery->SetSQL(Delete);
      FQuery->Execute();
    } catch (const std::exception&) {
      RethrowWithContext(Delete + "\r\n");
    }
  }
}

void TUniDBWriter::CreateExecutor() {
  FExecutor.reset();
  // The strategy choice reads the field classes of this load.
  FSqlCreator->Prepare();
  ChooseWriteStrategy();
  std::unique_ptr<TDBWriteExecutor> Executor = CreateWriteExecutor(FWriteStrategy);
  Executor->SetSqlCreator(FSqlCreator.get());
  Executor->SetFieldNames(&FLoadFieldNames);
  Executor->SetQuery(FQuery.get());
  Executor->Prepare();
  FExecutor = std::move(Executor);
}

void TUniDBWriter::AfterWork() {
  // The table is released however the strategy finishes.
  std::unique_ptr<TFileLock> Lock = std::move(FLoadLock);
  if (FExecutor) {
    std::unique_ptr<TDBWriteExecutor> Executor = std::move(FExecutor);
    Executor->Finish();
    FResultNote = Executor->ResultNote();
  }
  AfterFinish();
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
  if (FHolding) ++FHeldRows;
  FExecutor->Write(RowNo);
}

bool TUniDBWriter::CanConvertAhead() const { return FExecutor && FExecutor->CanConvertAhead(); }

std::unique_ptr<TPreparedRow> TUniDBWriter::NewPreparedRow() const {
  return FExecutor ? FExecutor->NewPreparedRow() : nullptr;
}

int TUniDBWriter::ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) {
  return FExecutor ? FExecutor->ConvertAhead(Values, Row, Message) : -1;
}

void TUniDBWriter::WritePrepared(TPreparedRow& Row) {
  if (!FExecutor) return;
  const int RowNo = FRowNo++;
  if (FHolding) ++FHeldRows;
  FExecutor->WritePrepared(RowNo, Row);
}

bool TUniDBWriter::IsBatchMode() const {
  return FWriteStrategy != STRATEGY_ONE_BY_ONE && FWriteStrategy != STRATEGY_SIMPLE_UPSERT;
}

std::string TUniDBWriter::GetErrorRowsText() const { return FExecutor ? FExecutor->ErrorRowsText() : ""; }

std::vector<std::vector<std::string>> TUniDBWriter::GetErrorRows() const {
  return FExecutor ? FExecutor->ErrorRows() : std::vector<std::vector<std::string>>();
}

std::string TUniDBWriter::GetErrorMessages() const { return FExecutor ? FExecutor->GetErrorMessages() : ""; }

int TUniDBWriter::GetErrorCount() const { return FExecutor ? FExecutor->ErrorCount() : 0; }

void TUniDBWriter::Flush() {
  if (FExecutor) FExecutor->Flush();
}

int TUniDBWriter::PendingRows() const {
  if (FHolding) return FHeldRows;
  return FExecutor ? FExecutor->PendingRows() : 0;
}

bool TUniDBWriter::CanHoldCommits() const {
  // Replace empties the table with a statement that commits; Update and Upsert commit as they go.
  return FTableStruct && LowerCase(FTableStruct->LoadType()) == "append";
}

bool TUniDBWriter::EmptiesDestination() const {
  return FTableStruct && LowerCase(FTableStruct->LoadType()) == "replace" && !FJoinsLoad;
}

bool TUniDBWriter::HoldCommits() {
  TConnection* C = Connection();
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
  if (Keep)
    C->Commit();
  else
    C->Rollback();
}

void TUniDBWriter::Checkpoint() {
  if (FExecutor) FExecutor->Checkpoint();
}
