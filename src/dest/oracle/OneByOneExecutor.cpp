/*
 * Writes rows to the destination one statement at a time. SetQuery must come first, since it
 * creates the dialect helper that the other methods rely on. Prepare sets the write SQL once and
 * rebuilds the parameter and field-type tables. SetValue then binds each field of a row, and Write
 * executes it. Write, Checkpoint and Finish share the count of uncommitted rows, which becomes the
 * loss reported in EDestinationLost when the connection drops. Finish commits what is left and
 * unprepares the statement.
 */
#include "dest/oracle/OneByOneExecutor.h"

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"
#include "dest/oracle/ValueBinder.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

namespace {

// Rows up to this number log their date values when they fail (the usual cause is a date format).
constexpr int DATE_DIAGNOSTIC_ROWS = 20;

}  // namespace

TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(TQuery* Query) {
  TDBWriteExecutor::SetQuery(Query);
  // The helper is chosen by the connection's provider name, so Query must already have a
  // connection.
  FDBHelper = TDBObjectFactory::CreateDBHelperFor(Query->Connection()->ProviderName());
}

void TOneByOneExecutor::Prepare() {
  // Every counter is reset, so one executor can run several loads in turn.
  FDateValues.clear();
  FUncommitted = 0;
  FCountUpdates = FSqlCreator->TableStruct()->LoadType() == TLoadType::Update;
  FChangedRows = 0;
  FUnmatchedRecords = 0;
  TConnection& Connection = *FQuery->Connection();
  FCommitCount = FDBHelper->GetCommitCount();
  FBatchSize = FCommitCount;
  // An outer transaction left open from earlier work is rolled back, so this load starts its own
  // transaction, and its commit counts begin at zero.
  if (FDBHelper->UseTransaction() && Connection.TransactionCount() == 1 && Connection.InTransaction())
    Connection.Rollback();
  // The statement is unprepared before its SQL changes, because a prepared query keeps the plan of
  // its old text.
  if (FQuery->Prepared()) FQuery->Unprepare();
  FQuery->SetAutoPrepare(false);
  FQuery->SetSQL(FSqlCreator->GetWriteSql());
  try {
    // Statements with LOB fields are not prepared here, and Finish does not unprepare them either.
    if (!FSqlCreator->HasLobFields()) FQuery->Prepare();
    if (FDBHelper->UseTransaction()) Connection.StartTransaction();
    FBinder = std::make_unique<TValueBinder>(*FSqlCreator);
    FBinder->UseConnection(Connection);
    FParams.clear();
    FFieldTypes.clear();
    for (int i = 0; i < FSqlCreator->FieldCount(); ++i) {
      FParams.push_back(&FQuery->ParamByName(FSqlCreator->ParamName(i)));
      FFieldTypes.push_back(FSqlCreator->FieldType(i));
    }
  } catch (const std::exception&) {
    RethrowWithContext(FQuery->SQL() + "\r\n");
  }
}

void TOneByOneExecutor::BindValue(int Index, TParam& Param, const std::string& Value) {
  const TFieldType Type = FFieldTypes[Index];
  // Each date field adds a piece such as NAME=>"value" to the row's diagnostic text, and Write
  // clears it after every row.
  if (IsDateTimeType(Type)) FDateValues += FSqlCreator->FieldName(Index) + "=>\"" + Trim(Value) + "\"    ";
  // Bind converts the text into FValue, whose buffer is reused from row to row; Put then copies
  // FValue onto the statement parameter.
  FBinder->Bind(Index, Type, Value, FValue);
  FBinder->Put(Index, Type, FValue, Param);
}

void TOneByOneExecutor::SetValue(int, int Index, const std::string& Value) {
  try {
    // at() throws on an Index outside the field table, and that error is rethrown with the field
    // name added.
    BindValue(Index, *FParams.at(Index), Value);
  } catch (const std::exception&) {
    RethrowWithContext("TOneByOneExecutor.SetValue " + FSqlCreator->FieldName(Index) + "\r\n");
  }
}

bool TOneByOneExecutor::ConnectionLost() const { return !FQuery->Connection()->Connected(); }

void TOneByOneExecutor::CommitAndContinue() {
  if (!FDBHelper->UseTransaction()) return;
  FQuery->Connection()->Commit();
  FUncommitted = 0;
  FQuery->Connection()->StartTransaction();
}

void TOneByOneExecutor::Write(int RowNo) {
  FLastRowNo = RowNo;
  // The rows executed since the last commit, taken before this row runs, are the ones reported
  // lost if this row's failure drops the connection.
  const int Pending = FUncommitted;
  try {
    FQuery->Execute();
    // A row that changes nothing counts as one unmatched record; otherwise RowsAffected is added,
    // so one record can count several changed rows.
    if (FCountUpdates) (FQuery->RowsAffected() > 0 ? FChangedRows += FQuery->RowsAffected() : ++FUnmatchedRecords);
    if (FDBHelper->UseTransaction()) ++FUncommitted;
    // With FCommitCount 1000, RowNo 999 gives 1000 % 1000 == 0, so the commit follows every
    // thousandth row.
    if (FDBHelper->UseTransaction() && (RowNo + 1) % FCommitCount == 0) CommitAndContinue();
  } catch (const std::exception& E) {
    // Only failures among the first rows (RowNo up to 20) log the date values.
    if (RowNo <= DATE_DIAGNOSTIC_ROWS && !FDateValues.empty())
      TLog::GetLogger("Global").Error("In TUniDBWriter.Write, All Date: " + FDateValues);
    FDateValues.clear();
    if (ConnectionLost()) {
      // The server rolled the open transaction back with the session.
      FUncommitted = 0;
      throw EDestinationLost(E.what(), Pending);
    }
    RethrowWithContext(FQuery->SQL() + "\r\n");
  }
  FDateValues.clear();
}

std::string TOneByOneExecutor::ResultNote() const {
  if (!FCountUpdates) return "";
  return "Update: rows changed: " + std::to_string(FChangedRows) +
         ", records that matched no row: " + std::to_string(FUnmatchedRecords) + ".";
}

void TOneByOneExecutor::Checkpoint() {
  try {
    if (FDBHelper->UseTransaction() && FQuery->Connection()->InTransaction()) CommitAndContinue();
  } catch (const std::exception& E) {
    if (!ConnectionLost()) throw;
    // The count is taken before CommitAndContinue could reset it, and is zeroed because the server
    // discards those rows with the session.
    const int Lost = FUncommitted;
    FUncommitted = 0;
    throw EDestinationLost(E.what(), Lost);
  }
}

void TOneByOneExecutor::Finish() {
  FDateValues.clear();
  const int Pending = FUncommitted;
  FUncommitted = 0;
  // The transaction should be open here; when rows are pending and it is not, they were lost with
  // it.
  if (FDBHelper->UseTransaction() && Pending > 0 && !FQuery->Connection()->InTransaction())
    throw EDestinationLost("ORA-03114: not connected to ORACLE", Pending);
  try {
    if (FDBHelper->UseTransaction() && FQuery->Connection()->InTransaction()) FQuery->Connection()->Commit();
  } catch (const std::exception& E) {
    if (!ConnectionLost()) throw;
    // An empty transaction loses nothing with the connection.
    if (Pending > 0) throw EDestinationLost(E.what(), Pending);
    TLog::GetLogger("Global").Debug(std::string("TOneByOneExecutor.Finish: ") + E.what());
  }
  // LOB statements are skipped here, matching the skipped Prepare.
  if (!FSqlCreator->HasLobFields() && FQuery->Prepared()) FQuery->Unprepare();
}
