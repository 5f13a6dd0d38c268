/*
 * Runs each record as a series of statements. The record table is updated by its key. For a
 * matched record, each child table's rows are deleted through a query keyed on the record table's
 * key. Each table then re-inserts its rows through its TRelatedRowInsert. Write resets FUnmatched
 * and every table's DeletedFor for the batch. CountReplaced reads them after the batch commits, so
 * it must follow the Write whose batch was committed.
 */
#include "dest/oracle/RelatedKeyedWriter.h"

#include <algorithm>

TRelatedKeyedWriter::TRelatedKeyedWriter(TConnection& Connection, TRelatedTableSet& Tables, bool Upsert)
    : FConnection(Connection), FTables(Tables), FUpsert(Upsert), FUpdate(&Connection) {
  TRelatedTableSet::TTable& Record = Tables[0];
  // The update's parameters are taken per field in creator order and bound by the same index in
  // Write.
  FUpdate.SetSQL(Record.Creator.GetUpdateByKeySql(Record.KeyAt));
  FUpdate.Prepare();
  for (int F = 0; F < Record.Creator.FieldCount(); ++F)
    FUpdateParams.push_back(&FUpdate.ParamByName(Record.Creator.ParamName(F)));
  FPerTable.resize(Tables.Count());
  for (size_t I = 0; I < Tables.Count(); ++I) {
    TKeyedTable& Own = FPerTable[I];
    Own.Insert = std::make_unique<TRelatedRowInsert>(Connection, Tables[I]);
    // The record table has no delete; its row is updated in place.
    if (I == 0) continue;
    Own.DeleteByKey = std::make_unique<TQuery>(&Connection);
    Own.DeleteByKey->SetSQL(Tables[I].Creator.GetDeleteWhereSql(Tables.RecordRowsCondition(I)));
    Own.DeleteByKey->Prepare();
    // RecordRowsCondition names the record table's key parameters, so the delete binds those
    // names.
    for (const int K : Record.KeyAt) Own.DeleteKeyParams.push_back(&Own.DeleteByKey->ParamByName(Record.Creator.ParamName(K)));
  }
}

TRelatedKeyedWriter::~TRelatedKeyedWriter() = default;

// Params[K] pairs with KeyAt[K]; FValue is reused as scratch for each value.
void TRelatedKeyedWriter::BindKey(const std::vector<std::string>& Row, const std::vector<TParam*>& Params) {
  TRelatedTableSet::TTable& Record = FTables[0];
  for (size_t K = 0; K < Params.size(); ++K) {
    const int At = Record.KeyAt[K];
    const TFieldType Type = Record.Types[static_cast<size_t>(At)];
    Record.Binder->Bind(At, Type, Row[static_cast<size_t>(At)], FValue);
    Record.Binder->Put(At, Type, FValue, *Params[K]);
  }
}

bool TRelatedKeyedWriter::Write(size_t Records, TBatchFailure& Failure) {
  // Sized to this batch only, so Unmatched and CountReplaced refer to the last Write.
  FUnmatched.assign(Records, false);
  for (TKeyedTable& Own : FPerTable) Own.DeletedFor.assign(Records, -1);
  TRelatedTableSet::TTable& Record = FTables[0];
  for (size_t B = 0; B < Records; ++B) {
    // Table being written, for the failure report; stays 0 through the update and the record's own
    // insert.
    size_t T = 0;
    try {
      // at(0) throws for a record without a row, which is reported as a failure of record B in
      // table 0.
      const std::vector<std::string>& Row = Record.Rows[B].at(0).Values;
      for (size_t I = 0; I < FUpdateParams.size(); ++I) {
        Record.Binder->Bind(static_cast<int>(I), Record.Types[I], Row[I], FValue);
        Record.Binder->Put(static_cast<int>(I), Record.Types[I], FValue, *FUpdateParams[I]);
      }
      CallBreakable(FConnection, [this] { FUpdate.Execute(); });
      if (FUpdate.RowsAffected() == 0) {
        if (!FUpsert) {
          FUnmatched[B] = true;
          // An unmatched Update skips the record's child inserts as well.
          continue;
        }
        FPerTable[0].Insert->Execute(Row);
      } else {
        // The record was there: its children go, deepest tables first, and come again below.
        FPerTable[0].DeletedFor[B] = 0;
        // Runs T from Count-1 down to 1 and ends with T at 0.
        for (T = FTables.Count(); T-- > 1;) {
          TKeyedTable& Own = FPerTable[T];
          BindKey(Row, Own.DeleteKeyParams);
          CallBreakable(FConnection, [&Own] { Own.DeleteByKey->Execute(); });
          Own.DeletedFor[B] = Own.DeleteByKey->RowsAffected();
        }
      }
      // Runs both for a matched record and for one an Upsert just inserted.
      for (T = 1; T < FTables.Count(); ++T)
        for (const TRelatedTableSet::TRow& Child : FTables[T].Rows[B]) FPerTable[T].Insert->Execute(Child.Values);
    } catch (const std::exception& E) {
      RaiseIfCancelled(E);
      // min keeps the reported table index inside the set.
      Failure = {static_cast<int>(B), static_cast<int>(std::min(T, FTables.Count() - 1)), E.what()};
      return false;
    }
  }
  return true;
}

void TRelatedKeyedWriter::CountReplaced(size_t Record) {
  for (size_t T = 0; T < FPerTable.size(); ++T) {
    TKeyedTable& Own = FPerTable[T];
    // Records an Upsert inserted, or an Update missed, keep -1 and add nothing.
    if (Record >= Own.DeletedFor.size() || Own.DeletedFor[Record] < 0) continue;
    // For the record table this adds its one updated row; DeletedFor is 0 there, so Deleted is
    // unchanged.
    Own.Replaced += static_cast<int64_t>(FTables[T].Rows[Record].size());
    Own.Deleted += Own.DeletedFor[Record];
  }
}
