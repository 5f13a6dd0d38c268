#include "dest/oracle/UniDBWriter.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/DBWriteExecutor.h"
#include "dest/oracle/SqlCreator.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

TUniDBWriter::TUniDBWriter() : FQuery(std::make_unique<TQuery>()) {}

TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::SetConnection(TConnection* Connection) { FQuery->SetConnection(Connection); }

TConnection* TUniDBWriter::Connection() const { return FQuery->Connection(); }

void TUniDBWriter::ChooseWriteStrategy() { FWriteStrategy = STRATEGY_ONE_BY_ONE; }

void TUniDBWriter::BeforeWork() {
  FRowNo = 0;
  FRefused = false;
  FResultNote.clear();
  FLoadFieldNames = GetFieldNames();
  if (FLoadFieldNames.empty()) throw Exception("FieldNames is not init.");
  ValidateFields();
  if (FRefused) return;
  // Everything checkable is checked before Replace empties the table.
  FSqlCreator->CheckLoadable();
  PrepareTable();
  AfterPrepareTable();
  CreateExecutor();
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
    } catch (const std::exception& E) {
      throw Exception(Delete + "\r\n" + E.what());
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
  FExecutor->Write(RowNo);
}

bool TUniDBWriter::IsBatchMode() const {
  return FWriteStrategy != STRATEGY_ONE_BY_ONE && FWriteStrategy != STRATEGY_SIMPLE_UPSERT;
}

std::string TUniDBWriter::GetErrorRowsText() const { return FExecutor ? FExecutor->ErrorRowsText() : ""; }

std::string TUniDBWriter::GetErrorMessages() const { return FExecutor ? FExecutor->GetErrorMessages() : ""; }

int TUniDBWriter::GetErrorCount() const { return FExecutor ? FExecutor->ErrorCount() : 0; }

void TUniDBWriter::Flush() {
  if (FExecutor) FExecutor->Flush();
}
