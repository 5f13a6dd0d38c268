/*
 * In-memory doubles for the engine tests. TMemoryReader serves fixed rows and can be set to fail
 * on open, on leaving a given row, or on one value. TMemoryWriter keeps each record it writes and
 * rejects chosen rows. TBatchWriter queues rows, writes them in groups of BatchSize, reports
 * rejected rows as a batch error, and can hold its commits and then keep or drop them. The option
 * classes hold a reader, a table name and a set of source items. RegisterTestEngineClasses
 * registers them under the engine's class names.
 */
#include "EngineTestDoubles.h"

#include <cstdlib>
#include <filesystem>

#include "engine/session/ConvertItem.h"
#include "engine/session/EngineClasses.h"
#include "engine/session/RttiUtil.h"
#include "source/FilterDataReader.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

namespace fs = std::filesystem;

// Columns are named C0, C1 and so on, and values are "r<row>c<col>" with rows counted from 1.
// (3,2) gives {"r1c0","r1c1"} up to {"r3c0","r3c1"}. ConvertAhead reads the row number back from
// the first value.
TMemoryReader::TMemoryReader(int RowCount, int ColumnCount) {
  for (int C = 0; C < ColumnCount; ++C) Columns.push_back("C" + std::to_string(C));
  for (int R = 1; R <= RowCount; ++R) {
    std::vector<std::string> Row;
    for (int C = 0; C < ColumnCount; ++C) Row.push_back("r" + std::to_string(R) + "c" + std::to_string(C));
    Rows.push_back(std::move(Row));
  }
}

// Counts every open, a failing one too, and puts the reader back on the first row, so opening
// again restarts the rows.
void TMemoryReader::Open() {
  ++OpenCount;
  if (!FailOpen.empty()) throw EInOutError(FailOpen);
  FRowIndexField = 1;
}

// True while the 1-based index lies inside Rows; after Next leaves the last row it is false.
bool TMemoryReader::HasNext() const { return FRowIndexField >= 1 && FRowIndexField <= static_cast<int>(Rows.size()); }

// Pending only while a check is set up, has not been awaited, and fewer than CheckEndsAfterRow
// rows have been passed.
bool TMemoryReader::CheckPending() const {
  return CheckEndsAfterRow > 0 && !FCheckEnded.load() && FRowsPassed.load() < CheckEndsAfterRow;
}

void TMemoryReader::AwaitCheck() {
  if (CheckEndsAfterRow == 0) return;
  // The check is marked ended before CheckError is thrown, so CheckPending is false after a
  // failing await too.
  FCheckEnded = true;
  if (!CheckError.empty()) throw Exception(CheckError);
}

void TMemoryReader::Next() {
  // FRowsPassed records the row being left. The throw comes after the index has moved, so with
  // FailNextRow 2 the reader is already on row 3 when Next fails.
  const int Row = FRowIndexField++;
  FRowsPassed = Row;
  if (Row == FailNextRow) throw Exception("cannot read past row " + std::to_string(Row));
}

std::string TMemoryReader::Value(int Index) const {
  if (FRowIndexField == FailValueRow && Index == FailValueColumn) throw Exception("unreadable value");
  // Rows.at throws std::out_of_range once the index is past the last row.
  return Rows.at(FRowIndexField - 1).at(Index);
}

std::string TMemoryReader::FilteredValue(int Index) const {
  // Records, for each row, every column index asked for, repeats included; this is recorded before
  // Value may throw.
  if (static_cast<int>(ColumnsRead.size()) < FRowIndexField) ColumnsRead.resize(FRowIndexField);
  ColumnsRead[FRowIndexField - 1].push_back(Index);
  return Value(Index);
}

std::string TMemoryReader::BadFileName() const {
  fs::path P(FileName);
  // "/d/orders.xml" gives "/d/orders_bad.txt".
  return (P.parent_path() / (P.stem().string() + "_bad.txt")).string();
}

void TMemoryWriter::AfterWork() {
  // Counted before the failure, so a failing call still counts.
  ++AfterWorkCount;
  if (FailAfterWork) throw Exception("cannot finish the load");
}

void TMemoryWriter::BeginRecord() {
  ++FRowNumber;
  // Every record starts with one empty value per field.
  FCurrent.assign(Fields.size(), "");
}

void TMemoryWriter::SetValue(int Index, const std::string& Value) {
  // Fails only column FailSetColumn, and only for row numbers in FailSetRows.
  if (Index == FailSetColumn && FailSetRows.count(FRowNumber)) throw Exception("bad value");
  FCurrent.at(Index) = Value;
}

void TMemoryWriter::Write() {
  // OnWrite runs before the rejection check, so it also sees rows that are rejected and never
  // reach Written.
  if (OnWrite) OnWrite(FRowNumber);
  if (RejectRows.count(FRowNumber)) throw Exception("row rejected");
  Written.push_back(FCurrent);
}

namespace {

struct TTestPreparedRow : TPreparedRow {
  int Number = 0;
  std::vector<std::string> Values;
};

}  // namespace

std::unique_ptr<TPreparedRow> TBatchWriter::NewPreparedRow() const {
  ++PreparedRowsMade;
  return std::make_unique<TTestPreparedRow>();
}

// Tells the test rows apart by dynamic type; ConvertAhead and WritePrepared cast without checking.
bool TBatchWriter::OwnsPreparedRow(const TPreparedRow& Row) const {
  return dynamic_cast<const TTestPreparedRow*>(&Row) != nullptr;
}

// Returns the index of the first column that fails, with its message, or -1 when every value fits.
// Values beyond the field count are dropped and missing ones stay empty.
int TBatchWriter::ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) {
  auto& R = static_cast<TTestPreparedRow&>(Row);
  // The row number comes from the first value, skipping its first character: "r2c0" gives
  // atoi("2c0"), which is 2. No values gives 0.
  R.Number = Values.empty() ? 0 : std::atoi(Values[0].c_str() + 1);
  R.Values.assign(Fields.size(), "");
  for (size_t I = 0; I < Values.size() && I < Fields.size(); ++I) {
    if (static_cast<int>(I) == FailSetColumn && FailSetRows.count(R.Number)) {
      Message = "bad value";
      return static_cast<int>(I);
    }
    R.Values[I] = Values[I];
  }
  Message.clear();
  return -1;
}

// Replays the prepared values through Write, so prepared rows are queued and batched like direct
// ones.
void TBatchWriter::WritePrepared(TPreparedRow& Row) {
  auto& R = static_cast<TTestPreparedRow&>(Row);
  FRowNumber = R.Number;
  FCurrent = R.Values;
  Write();
}

void TBatchWriter::Write() {
  if (OnWrite) OnWrite(FRowNumber);
  FQueue.emplace_back(FRowNumber, FCurrent);
  // With BatchSize 3, the third queued row sends the whole group.
  if (static_cast<int>(FQueue.size()) >= BatchSize) WriteGroup();
}

void TBatchWriter::Flush() {
  // Every call is counted, including one with an empty queue.
  ++FlushCount;
  if (!FQueue.empty()) WriteGroup();
}

bool TBatchWriter::HoldCommits() {
  if (!Holds) return false;
  Events.push_back("hold");
  FHolding = true;
  // Remembers where the held rows start, so a take-back can drop them.
  FHeldFrom = Written.size();
  return true;
}

void TBatchWriter::ReleaseCommits(bool Keep) {
  if (!FHolding) return;
  FHolding = false;
  Events.push_back(Keep ? "commit" : "take back");
  // Keep false cuts Written back to its length when the hold began.
  if (!Keep) Written.resize(FHeldFrom);
}

void TBatchWriter::WriteGroup() {
  // The error state is reset for each group. With rows 2 and 4 rejected it ends as count 2, two
  // message lines and "\"r2c0\"\r\n\"r4c0\"". The group's good rows are already in Written when
  // the throw comes.
  FErrorRows.clear();
  FErrorMessages.clear();
  FErrorCount = 0;
  for (auto& [Number, Row] : FQueue) {
    if (RejectRows.count(Number)) {
      ++FErrorCount;
      FErrorMessages += "Write error at index: " + std::to_string(Number) + "\r\n";
      if (!FErrorRows.empty()) FErrorRows += "\r\n";
      FErrorRows += "\"" + Row.at(0) + "\"";
    } else {
      Written.push_back(Row);
    }
  }
  // The queue is cleared before the throw, so the next group does not send these rows again.
  FQueue.clear();
  if (FErrorCount > 0) throw Exception("batch had " + std::to_string(FErrorCount) + " failed rows");
}

// By default the source reads 3 rows of 2 columns.
TTestSourceOptions::TTestSourceOptions() : Reader(std::make_unique<TMemoryReader>(3, 2)) {}
TTestSourceOptions::~TTestSourceOptions() = default;

std::unique_ptr<TDataReader> TTestSourceOptions::NewRowWindowReader(TDataReader& Inner, int MaxRows,
                                                                    int FirstRow) const {
  return std::make_unique<TPartRowDataReader>(&Inner, MaxRows, FirstRow);
}

std::string TTestSourceOptions::DisplayFileName() const { return fs::path(Reader->FileName).filename().string(); }

void TTestDestOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  Ini.WriteString(Section, "DestTable", Table);
}

void TTestDestOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  // Reads the key that Save writes, with an empty table when the key is missing.
  Table = Ini.ReadString(Section, "DestTable", "");
}

bool TTestDestOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TTestDestOptions*>(&Other);
  // Equal only to another TTestDestOptions with the same table.
  return O && O->Table == Table;
}

void TTestSourceSetOptions::SelectItem(int Index) {
  if (Items.empty()) return;
  // A locked index throws before anything changes. A slot whose reader was already taken is null
  // and throws. The reader it replaces is moved into FUsed rather than destroyed.
  if (LockedItems.count(Index)) throw EInOutError("I/O error 32");
  TTestSourceOptions& S = Source();
  if (!Items.at(Index)) throw Exception("item " + std::to_string(Index) + " was already converted");
  FUsed.push_back(std::move(S.Reader));
  S.Reader = std::move(Items.at(Index));
}

int TTestSourceSetOptions::ItemCount() const {
  // With no items the set counts as one item, the source's own reader.
  return Items.empty() ? 1 : static_cast<int>(Items.size());
}

void RegisterTestEngineClasses() {
  // The engine's own classes are registered first. The test classes then take the engine class
  // names, and both source set names map to the same test class.
  RegisterEngineClasses();
  TRttiUtil::RegisterClass<TTestSourceOptions>("UXmlSourceOptions.TXmlSourceOptions");
  TRttiUtil::RegisterClass<TTestDestOptions>("UTableDestOptions.TTableDestOptions");
  TRttiUtil::RegisterClass<TTestSourceSetOptions>("U1ItemSourceSetOptions.T1ItemSourceSetOptions");
  TRttiUtil::RegisterClass<TTestSourceSetOptions>("UNItemSourceSetOptions.TNItemSourceSetOptions");
}
