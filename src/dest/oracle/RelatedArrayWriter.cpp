/*
 * Each table gets two prepared statements, kept in FArrays and FRows at the same index as the
 * table: an array insert from TBatchOperateExecutor::PrepareArrayInsert and a one-row insert.
 * WriteArrays walks each table's rows of the batch in order and binds them into array slots with
 * BindArrayRow. SlotRecord remembers each slot's record, so a row the server names can be traced
 * back to it. WriteRows walks the same rows through the one-row inserts. Both stop at the first
 * failure and leave its details in Failure.
 */
#include "dest/oracle/RelatedArrayWriter.h"

#include "db/DBError.h"
#include "dest/oracle/BatchOperateExecutor.h"

TRelatedArrayWriter::TRelatedArrayWriter(TConnection& Connection, TRelatedTableSet& Tables)
    : FConnection(Connection), FTables(Tables) {
  for (size_t T = 0; T < Tables.Count(); ++T) {
    TRelatedTableSet::TTable& Tab = Tables[T];
    FRows.push_back(std::make_unique<TRelatedRowInsert>(Connection, Tab));
    auto A = std::make_unique<TArrays>(&Connection);
    std::vector<TFieldType> ArrayTypes;
    // Size receives the rows per execution. ArrayTypes is filled but not kept.
    A->Size = TBatchOperateExecutor::PrepareArrayInsert(A->Insert, Tab.Creator, *Tab.Binder, A->Params, A->TextSlots,
                                                        ArrayTypes);
    A->Insert.Prepare();
    FArrays.push_back(std::move(A));
  }
}

TRelatedArrayWriter::~TRelatedArrayWriter() = default;

bool TRelatedArrayWriter::WriteArrays(size_t Records, TBatchFailure& Failure) {
  for (size_t T = 0; T < FTables.Count(); ++T) {
    TRelatedTableSet::TTable& Tab = FTables[T];
    TArrays& A = *FArrays[T];
    // The table's rows of the whole batch, record after record, in arrays of up to Size rows.
    size_t B = 0, R = 0;
    // B (record) and R (row within it) carry over from one array to the next. With Size 2 and
    // records of 1, 0 and 3 rows, the first array holds B0R0 and B2R0 and the second B2R1 and
    // B2R2. The third finds nothing and breaks.
    for (;;) {
      int Filled = 0;
      // Cleared per array so that slot N's record sits at SlotRecord[N].
      A.SlotRecord.clear();
      for (; Filled < A.Size && B < Records;) {
        if (R >= Tab.Rows[B].size()) {
          ++B;
          R = 0;
          continue;
        }
        try {
          BindArrayRow(T, Filled, Tab.Rows[B][R].Values);
        } catch (const std::exception& E) {
          // A value that cannot be read: its record is known without asking the server.
          Failure = {static_cast<int>(B), static_cast<int>(T), E.what()};
          return false;
        }
        A.SlotRecord.push_back(static_cast<int>(B));
        ++Filled;
        ++R;
      }
      // Also reached at once for a table with no rows in the batch.
      if (Filled == 0) break;
      try {
        CallBreakable(FConnection, [&A, Filled] { A.Insert.Execute(Filled, 0); });
      } catch (const std::exception& E) {
        // A cancellation leaves as EWriteCancelled instead of being reported as a row failure.
        RaiseIfCancelled(E);
        // The server named the failing row: its record goes. Otherwise the rows are written one by
        // one to find it.
        const auto* Array = dynamic_cast<const EArrayDMLError*>(&E);
        // A row index outside the slots just filled counts as unnamed.
        const bool Named = Array && Array->FailedRow() >= 0 && Array->FailedRow() < Filled;
        // In the example above, FailedRow 1 of the first array gives record 2.
        Failure = {Named ? A.SlotRecord[static_cast<size_t>(Array->FailedRow())] : -1, static_cast<int>(T), E.what()};
        return false;
      }
    }
  }
  return true;
}

void TRelatedArrayWriter::BindArrayRow(size_t T, int Slot, const std::vector<std::string>& Values) {
  TRelatedTableSet::TTable& Tab = FTables[T];
  TArrays& A = *FArrays[T];
  for (size_t I = 0; I < Tab.Types.size(); ++I) {
    // Index of the second parameter this column also binds into, or -1 when it has none.
    const int Text = A.TextSlots[I];
    Tab.Binder->Bind(static_cast<int>(I), Tab.Types[I], Values[I], A.Params[I]->Item(Slot),
                     Text >= 0 ? &A.Params[static_cast<size_t>(Text)]->Item(Slot) : nullptr);
  }
}

// Table by table, then record by record, in the same row order as WriteArrays.
bool TRelatedArrayWriter::WriteRows(size_t Records, TBatchFailure& Failure) {
  for (size_t T = 0; T < FTables.Count(); ++T) {
    for (size_t B = 0; B < Records; ++B) {
      for (const TRelatedTableSet::TRow& Row : FTables[T].Rows[B]) {
        try {
          FRows[T]->Execute(Row.Values);
        } catch (const std::exception& E) {
          RaiseIfCancelled(E);
          Failure = {static_cast<int>(B), static_cast<int>(T), E.what()};
          return false;
        }
      }
    }
  }
  return true;
}
