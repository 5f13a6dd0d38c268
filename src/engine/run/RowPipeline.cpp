#include "engine/run/RowPipeline.h"

#include "engine/write/DataWriter.h"
#include "engine/read/DataReader.h"
#include "text/Exception.h"

TRowPipeline::TRowPipeline(TDataReader& Reader, TDataWriter& Writer, int ColumnCount, int TotalRows,
                           bool RowCountUnknown, TPipelineRows* Spare)
    : FReader(Reader), FWriter(Writer), FColumnCount(ColumnCount), FTotalRows(TotalRows),
      FRowCountUnknown(RowCountUnknown), FSpare(Spare), FOnLoopThread(!RowCountUnknown && TotalRows <= SMALL_ROWS) {
  if (FSpare && !FSpare->Chunks.empty()) {
    // The kept rows all come from one writer: a prepared row of another one is made anew.
    const TPreparedRow* First = nullptr;
    for (const TChunk& Chunk : FSpare->Chunks) {
      for (const TRow& R : Chunk)
        if ((First = R.Prepared.get())) break;
      if (First) break;
    }
    const bool Owned = !First || FWriter.OwnsPreparedRow(*First);
    if (!Owned)
      for (TChunk& Chunk : FSpare->Chunks)
        for (TRow& R : Chunk) R.Prepared.reset();
    FChunk = std::move(FSpare->Chunks.back());
    FSpare->Chunks.pop_back();
    FFree.swap(FSpare->Chunks);
  }
  if (!FOnLoopThread) FThread = std::thread([this] { Produce(); });
}

TRowPipeline::~TRowPipeline() {
  if (FThread.joinable()) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  if (FSpare) GiveBack();
}

void TRowPipeline::GiveBack() noexcept {
  std::vector<TChunk>& Kept = FSpare->Chunks;
  auto Keep = [&](TChunk& Chunk) {
    if (Chunk.empty() || Kept.size() >= TPipelineRows::MAX_CHUNKS) return;
    // What ties a row to its source goes; its buffers stay.
    for (TRow& R : Chunk) R.Error = nullptr;
    try {
      Kept.push_back(std::move(Chunk));
    } catch (...) {
      // Not kept: freed with the pipeline.
    }
  };
  Keep(FChunk);
  Keep(FCurrent.Rows);
  for (TFilled& F : FQueue) Keep(F.Rows);
  for (TChunk& Chunk : FFree) Keep(Chunk);
}

bool TRowPipeline::ReadRow(TRow& R, std::vector<std::string>& Values) {
  if (FSourceChanged) {
    // The row before was read: the change ends the rows here.
    R.Kind = TRow::TKind::Fatal;
    R.Error = FSourceChanged;
    R.RowIndex = FReader.RowIndex();
    return false;
  }
  R.Kind = TRow::TKind::Row;
  R.NextFailed = false;
  R.Column = -1;
  R.RawValuesFailure.clear();
  bool Has = false;
  try {
    Has = FReader.HasNext();
  } catch (...) {
    R.Kind = TRow::TKind::Fatal;
    R.Error = std::current_exception();
    return false;
  }
  R.RowIndex = FReader.RowIndex();
  if (!Has) {
    R.Kind = TRow::TKind::End;
    return false;
  }
  if (!FRowCountUnknown && (FTotalRows < R.RowIndex || FTotalRows == 0)) {
    R.Kind = TRow::TKind::Bound;
    return false;
  }
  R.Position = FReader.PositionText();
  Values.resize(static_cast<size_t>(FColumnCount));
  for (int I = 0; I < FColumnCount && R.Kind == TRow::TKind::Row; ++I) {
    try {
      FReader.ReadFilteredValue(I, Values[static_cast<size_t>(I)]);
    } catch (const std::exception& E) {
      R.Kind = TRow::TKind::ReadError;
      R.Column = I;
      R.Message = E.what();
    }
  }
  if (R.Kind == TRow::TKind::Row) {
    if (!R.Prepared) R.Prepared = FWriter.NewPreparedRow();
    const int Failed = FWriter.ConvertAhead(Values, *R.Prepared, R.Message);
    if (Failed >= 0) {
      R.Kind = TRow::TKind::ConvertError;
      R.Column = Failed;
      R.Value = Failed < static_cast<int>(Values.size()) ? Values[static_cast<size_t>(Failed)] : std::string();
      // The record as the bad-record file keeps it: the reader's raw values, read while it is here.
      R.RawValues.clear();
      try {
        for (int I = 0; I < FColumnCount; ++I) R.RawValues.push_back(FReader.Value(I));
      } catch (const std::exception& E) {
        R.RawValuesFailure = E.what();
        if (R.RawValuesFailure.empty()) R.RawValuesFailure = "the record cannot be read back";
      }
    }
  }
  try {
    FReader.Next();
  } catch (const ESourceChanged&) {
    FSourceChanged = std::current_exception();
  } catch (const std::exception& E) {
    R.NextFailed = true;
    R.NextMessage = E.what();
    R.NextPosition = FReader.PositionText();
  }
  R.IndexAfterNext = FReader.RowIndex();
  return true;
}

bool TRowPipeline::Hand(TChunk& Chunk, size_t Count) {
  std::unique_lock<std::mutex> Lock(FMutex);
  FChanged.wait(Lock, [&] { return FQueue.size() < MAX_CHUNKS_AHEAD || FStop; });
  if (FStop) return false;
  FQueue.push_back(TFilled{std::move(Chunk), Count});
  if (!FFree.empty()) {
    Chunk = std::move(FFree.back());
    FFree.pop_back();
  } else {
    Chunk = TChunk();
  }
  Lock.unlock();
  FChanged.notify_all();
  return true;
}

void TRowPipeline::Produce() {
  for (;;) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      if (FStop) return;
    }
    if (!ProduceChunk(FChunk, FValues)) return;
  }
}

bool TRowPipeline::ProduceChunk(TChunk& Chunk, std::vector<std::string>& Values) {
  size_t Count = 0;
  try {
    if (Chunk.size() < CHUNK_ROWS) Chunk.resize(CHUNK_ROWS);
    bool More = true;
    for (Count = 0; Count < CHUNK_ROWS && More; ++Count) More = ReadRow(Chunk[Count], Values);
    return Hand(Chunk, Count) && More;
  } catch (...) {
    // Anything else that fails here ends the rows where it happened, as HasNext failing would; the
    // rows before it still come out first.
    try {
      if (Chunk.size() < CHUNK_ROWS) Chunk.resize(CHUNK_ROWS);
      if (Count >= Chunk.size()) Count = 0;
      TRow& R = Chunk[Count];
      R.Kind = TRow::TKind::Fatal;
      R.Error = std::current_exception();
      Hand(Chunk, Count + 1);
    } catch (...) {
      std::lock_guard<std::mutex> Lock(FMutex);
      FQueue.push_back(TFilled{});
    }
  }
  return false;
}

TRowPipeline::TRow& TRowPipeline::Current() {
  if (!FHaveCurrent) {
    if (FOnLoopThread) {
      // A small source is read here, a chunk at a time when the loop needs it: no thread to start.
      bool Empty;
      {
        std::lock_guard<std::mutex> Lock(FMutex);
        Empty = FQueue.empty();
      }
      if (Empty) {
        if (FLoopEnded) throw Exception("The rows of the source were read to their end");
        FLoopEnded = !ProduceChunk(FChunk, FValues);
      }
    }
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [&] { return !FQueue.empty(); });
    if (FCurrent.Rows.capacity() > 0) FFree.push_back(std::move(FCurrent.Rows));
    FCurrent = std::move(FQueue.front());
    FQueue.pop_front();
    FTaken = 0;
    Lock.unlock();
    FChanged.notify_all();
    if (FCurrent.Count == 0) throw Exception("The rows read ahead of the loop could not be handed over (out of memory)");
    FHaveCurrent = true;
  }
  return FCurrent.Rows[FTaken];
}

void TRowPipeline::Pop() {
  if (!FHaveCurrent) return;
  if (++FTaken >= FCurrent.Count) FHaveCurrent = false;
}
