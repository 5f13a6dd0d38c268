#pragma once
// Reading and converting ahead of the record loop: a thread of its own reads the rows of the data
// reader and converts them through the data writer (TDataWriter::ConvertAhead), while the loop's
// thread writes the rows before them and waits for the database. A small source (SMALL_ROWS) is
// read the same way on the loop's thread, a chunk whenever the loop has taken the one before.
//
// Rows come out in source order, each with what the loop needs to handle it as if it had read it
// itself: the reader's row index and position text, and for a row that failed, how it failed and
// (for a conversion failure) the record's raw values for the bad-record file. Nothing a row causes
// is visible before the loop takes it, so a loop that stops (Stop, the error limit, a lost
// destination) leaves the rows read ahead unwritten, uncounted and unreported, exactly as if they
// had not been read. The reader and the writer's ConvertAhead belong to the pipeline (its thread, or
// the loop's for a small source) from construction to destruction; the destructor stops and joins
// the thread.
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TDataReader;
class TDataWriter;
class TPreparedRow;
struct TPipelineRows;

class TRowPipeline {
public:
  //! Rows handed from the reading thread to the loop at a time.
  static constexpr size_t CHUNK_ROWS = 64;
  //! At most this many chunks wait, so at most 2048 rows are read ahead of the loop.
  static constexpr size_t MAX_CHUNKS_AHEAD = 32;
  //! A source of at most this many rows (a known count) is read on the loop's thread, a chunk when
  //! the loop needs the next row: for so few rows a thread of its own costs more than it overlaps.
  static constexpr int SMALL_ROWS = 256;

  struct TRow {
    enum class TKind {
      Row,           // read and converted: Prepared is ready for WritePrepared
      ReadError,     // FilteredValue(Column) failed with Message
      ConvertError,  // the writer refused field Column (Value) with Message; RawValues for the bad file
      Bound,         // the reader has a row beyond the known row count: the loop's stop test ends here
      End,           // HasNext answered false
      Fatal          // HasNext (or the pipeline itself) raised Error, or Next raised ESourceChanged
    };
    TKind Kind = TKind::Row;
    int RowIndex = 0;        // the reader's RowIndex on the row (End, Bound: where the reader stands)
    int IndexAfterNext = 0;  // the reader's RowIndex after its Next
    std::string Position;    // the reader's PositionText on the row
    int Column = -1;
    std::string Message;
    std::string Value;
    std::vector<std::string> RawValues;
    std::string RawValuesFailure;  // why the raw values could not be read back; empty when they were
    bool NextFailed = false;
    std::string NextMessage;
    std::string NextPosition;  // PositionText after the failed Next
    std::unique_ptr<TPreparedRow> Prepared;
    std::exception_ptr Error;
  };

  //! Starts reading at the reader's current row. TotalRows and RowCountUnknown are the loop's (its
  //! stop test on the row count is applied here too, so no row beyond it is read). Spare (optional,
  //! not owned, outliving the pipeline): the rows of pipelines before this one, taken over at the
  //! start and given back, with this one's, at the end.
  TRowPipeline(TDataReader& Reader, TDataWriter& Writer, int ColumnCount, int TotalRows, bool RowCountUnknown,
               TPipelineRows* Spare = nullptr);
  ~TRowPipeline();
  TRowPipeline(const TRowPipeline&) = delete;
  TRowPipeline& operator=(const TRowPipeline&) = delete;

  //! The row the loop is at, waiting for it when it has not been read yet. Stays the same until Pop.
  TRow& Current();
  //! The loop is done with the current row.
  void Pop();

private:
  using TChunk = std::vector<TRow>;

  void Produce();
  //! Reads and converts a chunk of rows into Chunk and hands it to the loop; false when the rows
  //! end with it or the pipeline stops.
  bool ProduceChunk(TChunk& Chunk, std::vector<std::string>& Values);
  //! Gives every chunk back to FSpare (the thread has ended).
  void GiveBack() noexcept;
  //! Reads and converts one row into R; false when R ends the rows (Bound, End, Fatal).
  bool ReadRow(TRow& R, std::vector<std::string>& Values);
  //! Hands Chunk (Count rows filled) to the loop and gets an empty one back; false when stopping.
  bool Hand(TChunk& Chunk, size_t Count);

  TDataReader& FReader;
  TDataWriter& FWriter;
  const int FColumnCount;
  const int FTotalRows;
  const bool FRowCountUnknown;
  std::exception_ptr FSourceChanged;  // the reader's Next raised ESourceChanged: the rows end there

  std::mutex FMutex;
  std::condition_variable FChanged;
  struct TFilled {
    TChunk Rows;
    size_t Count = 0;
  };
  std::deque<TFilled> FQueue;
  std::vector<TChunk> FFree;  // chunks the loop is done with, for reuse
  bool FStop = false;

  // The loop's side.
  TFilled FCurrent;
  size_t FTaken = 0;
  bool FHaveCurrent = false;

  TPipelineRows* const FSpare;

  // The reading side's chunk being filled and its values (on the pipeline's thread, or on the
  // loop's for a small source).
  TChunk FChunk;
  std::vector<std::string> FValues;

  // Reading on the loop's thread (a small source).
  const bool FOnLoopThread;
  bool FLoopEnded = false;

  std::thread FThread;  // last: started once every other member is ready (none for a small source)
};

//! The rows of ended pipelines, kept by their record loop for the next one: a folder's files each
//! read through a pipeline of their own, and one that starts with the chunks (their texts and the
//! writer's prepared rows) of the one before allocates none of them again. Prepared rows are kept
//! only for the writer that made them (TDataWriter::OwnsPreparedRow).
struct TPipelineRows {
  //! Chunks kept at most (what one pipeline holds at a time).
  static constexpr size_t MAX_CHUNKS = TRowPipeline::MAX_CHUNKS_AHEAD + 4;
  std::vector<std::vector<TRowPipeline::TRow>> Chunks;
};
