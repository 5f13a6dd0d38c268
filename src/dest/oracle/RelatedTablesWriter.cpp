#include "dest/oracle/RelatedTablesWriter.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/RelatedArrayWriter.h"
#include "dest/oracle/RelatedKeyedWriter.h"
#include "dest/oracle/RelatedScriptWriter.h"
#include "engine/run/BreakableCall.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

TRelatedTablesWriter::TRelatedTablesWriter(TConnection& Connection, const TRelatedTablesOptions& Options,
                                           const TDBTableStruct& RecordStruct, TDBObjectFactory* Factory)
    : FConnection(Connection), FOptions(Options), FRecordStruct(RecordStruct), FFactory(Factory) {}

TRelatedTablesWriter::~TRelatedTablesWriter() {
  if (!FConnection.Connected() || !FConnection.InTransaction()) return;
  try {
    RollbackBatch();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("TRelatedTablesWriter: the rollback of an unfinished transaction failed: ") + E.what());
  }
}

void TRelatedTablesWriter::StartBatch() { FConnection.StartTransaction(); }

void TRelatedTablesWriter::CommitBatch() { FConnection.Commit(); }

void TRelatedTablesWriter::RollbackBatch() { FConnection.Rollback(); }

void TRelatedTablesWriter::CommitEmptying() { FConnection.Commit(); }

std::string TRelatedTablesWriter::TableName(int Index) const { return FTables.TableName(static_cast<size_t>(Index)); }

int64_t TRelatedTablesWriter::RowsWritten(int Index) const { return FTables[static_cast<size_t>(Index)].Written; }

int64_t TRelatedTablesWriter::RowsReplaced(int Index) const {
  return FKeyedWriter ? FKeyedWriter->RowsReplaced(static_cast<size_t>(Index)) : 0;
}

int64_t TRelatedTablesWriter::RowsDeleted(int Index) const {
  return FKeyedWriter ? FKeyedWriter->RowsDeleted(static_cast<size_t>(Index)) : 0;
}

void TRelatedTablesWriter::Check() {
  const std::vector<std::string> Problems = FOptions.Problems();
  if (!Problems.empty()) throw EConvertError(Join(Problems, "\r\n"));
  const TLoadType LoadType = FRecordStruct.LoadType();
  FReplace = LoadType == TLoadType::Replace;
  FKeyed = IsKeyedLoad(LoadType);
  if (FKeyed) {
    // A re-sent record is found by the key it carries: a key drawn from a sequence is in no file.
    if (FOptions.RecordKey.Columns.empty())
      throw EConvertError(std::string("An ") + LoadTypeName(LoadType) +
                          " load of related tables needs the record table's key ([RelatedTables] KeyColumns)");
    if (FOptions.RecordKey.Generated())
      throw EConvertError(std::string("An ") + LoadTypeName(LoadType) + " load finds a record by its key, which must "
                          "be read from the file: the record table's key is drawn from sequence " +
                          FOptions.RecordKey.Sequence);
  }
  FArrays.reset();
  FKeyedWriter.reset();
  FScriptWriter.reset();
  FTables.Open(FConnection, FOptions, FRecordStruct, FFactory);
  // A parent key refers to the parent's key: as many columns, checked by the model.
  if (FScript) FScriptWriter = std::make_unique<TRelatedScriptWriter>(FTables, LoadType, FScript);
  else if (FKeyed) FKeyedWriter = std::make_unique<TRelatedKeyedWriter>(FConnection, FTables, LoadType == TLoadType::Upsert);
  else FArrays = std::make_unique<TRelatedArrayWriter>(FConnection, FTables);
}

void TRelatedTablesWriter::Start() {
  if (!FReplace) return;
  if (FScriptWriter) {
    FScriptWriter->Start();
    return;
  }
  // The deletes are breakable as a batch's calls are (a long delete held up by a lock); a broken one
  // raises EWriteCancelled with no records, and the transaction goes back whole: nothing is emptied.
  // The commit is never broken.
  StartBatch();
  try {
    for (size_t I = FTables.Count(); I-- > 0;) {
      // A Stop that has come starts no delete: those run already go back with the transaction.
      if (BreakScopeStopRequested()) throw EWriteCancelled(STOPPED_BEFORE_EMPTYING, 0);
      TQuery Q(&FConnection);
      Q.SetSQL(FTables[I].Creator.GetDeleteSql());
      CallBreakable(FConnection, [&Q] { Q.Execute(); });
    }
  } catch (const std::exception&) {
    if (FConnection.Connected() && FConnection.InTransaction()) RollbackBatch();
    throw;
  }
  CommitEmptying();
}

void TRelatedTablesWriter::Add(TRecord Record) {
  FBatch.push_back(std::move(Record));
  if (static_cast<int>(FBatch.size()) >= BATCH_RECORDS) Flush();
}

std::vector<std::string> TRelatedTablesWriter::DrawKeys(const TRelatedTableSet::TTable& T, size_t Needed) {
  std::vector<std::string> Keys;
  if (T.GeneratedAt < 0) return Keys;
  // The script draws its keys when it runs (the sequence's NEXTVAL); the rows keep an empty value.
  if (FScript) return std::vector<std::string>(Needed);
  if (Needed == 0) return Keys;
  TQuery Q(&FConnection);
  Q.SetSQL(TSqlCreator::GetSequenceValuesSql(T.SequenceSql));
  Q.ParamByName(TSqlCreator::SEQUENCE_COUNT_PARAM).SetAsInteger(static_cast<int64_t>(Needed));
  CallBreakable(FConnection, [&Q] { Q.Open(); });
  for (; !Q.Eof(); Q.Next()) Keys.push_back(Q.Fields(0).AsString());
  if (Keys.size() != Needed)
    throw Exception("Sequence " + T.Sequence + " gave " + std::to_string(Keys.size()) + " values for " +
                    std::to_string(Needed) + " rows");
  return Keys;
}

void TRelatedTablesWriter::ComposeRows(const std::vector<TRecord*>& Batch) {
  // Each record's written values: its mapped values, then parent keys, position and generated key.
  FTables.StartBatch(Batch.size());
  for (size_t T = 0; T < FTables.Count(); ++T) {
    size_t Needed = 0;
    for (const TRecord* R : Batch) Needed += T == 0 ? 1 : R->Rows.Tables[T - 1].size();
    const std::vector<std::string> Keys = DrawKeys(FTables[T], Needed);
    size_t NextKey = 0;
    auto Key = [&Keys, &NextKey] { return Keys.empty() ? std::string() : Keys[NextKey++]; };
    for (size_t B = 0; B < Batch.size(); ++B) {
      const TRecord& R = *Batch[B];
      if (T == 0) FTables.AddRow(T, B, R.Values, 0, 0, Key());
      else
        for (const TShapedRow& Row : R.Rows.Tables[T - 1]) FTables.AddRow(T, B, Row.Values, Row.Parent, Row.Position, Key());
    }
  }
}

bool TRelatedTablesWriter::TryWrite(size_t Records, TBatchFailure& Failure) {
  StartBatch();
  bool Written = FKeyedWriter ? FKeyedWriter->Write(Records, Failure) : FArrays->WriteArrays(Records, Failure);
  if (!Written && !FKeyedWriter && Failure.Record < 0) {
    // The server refused an array without naming the row: the rows one by one find it.
    RollbackBatch();
    StartBatch();
    Written = FArrays->WriteRows(Records, Failure);
  }
  if (Written) CommitBatch();
  else RollbackBatch();
  return Written;
}

void TRelatedTablesWriter::Flush() {
  if (FBatch.empty()) return;
  std::vector<TRecord*> Batch;
  for (TRecord& R : FBatch) Batch.push_back(&R);
  if (FScriptWriter) {
    FlushScript(Batch);
    FBatch.clear();
    return;
  }
  try {
    ComposeRows(Batch);
    for (;;) {
      TBatchFailure Failure;
      if (Batch.empty() || TryWrite(Batch.size(), Failure)) break;
      ++FRecordsRejected;
      if (FOnReject) FOnReject(*Batch[static_cast<size_t>(Failure.Record)], TableName(Failure.Table), Failure.Message);
      // The batch goes again without the record, its keys as drawn.
      Batch.erase(Batch.begin() + Failure.Record);
      FTables.RemoveRecord(static_cast<size_t>(Failure.Record));
    }
  } catch (const EWriteCancelled& E) {
    // A Stop broke a call of the batch: the transaction goes back whole, and the records not
    // rejected before are neither loaded nor rejected.
    const int Cancelled = static_cast<int>(Batch.size());
    if (FConnection.Connected() && FConnection.InTransaction()) RollbackBatch();
    FBatch.clear();
    throw EWriteCancelled(E.what(), Cancelled);
  }
  for (size_t B = 0; B < Batch.size(); ++B) {
    if (FKeyedWriter && FKeyedWriter->Unmatched(B)) {
      ++FRecordsUnmatched;
      continue;
    }
    ++FRecordsWritten;
    FTables.CountWritten(B);
    if (FKeyedWriter) FKeyedWriter->CountReplaced(B);
  }
  FBatch.clear();
}

void TRelatedTablesWriter::FlushScript(const std::vector<TRecord*>& Batch) {
  ComposeRows(Batch);
  const std::vector<bool> Rejected =
      FScriptWriter->Write(Batch.size(), [&](size_t Record, size_t Table, const std::string& Message) {
        ++FRecordsRejected;
        if (FOnReject) FOnReject(*Batch[Record], FTables.TableName(Table), Message);
      });
  for (size_t B = 0; B < Batch.size(); ++B) {
    if (Rejected[B]) continue;
    ++FRecordsWritten;
    FTables.CountWritten(B);
  }
}
