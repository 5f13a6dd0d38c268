#pragma once
// Small stand-ins for the readers, writers and option objects of the real sources and
// destinations, so that the engine runs end to end in memory.
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/model/DestOptionsBase.h"
#include "engine/model/SourceOptionsBase.h"
#include "engine/model/SourceSetOptions.h"
#include "engine/read/DataReader.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "engine/write/DataWriter.h"
#include "typing/TableStruct.h"

//! A table in memory. Values are "r<row>c<col>" unless given. Row indexes are 1-based.
class TMemoryReader : public TDataReader {
public:
  TMemoryReader() = default;
  TMemoryReader(int Rows, int Columns);

  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;
  std::string FileName = "memory.xml";
  bool UnknownCount = false;
  //! Value(col) of row FailValueRow raises (0: never).
  int FailValueRow = 0;
  int FailValueColumn = -1;
  //! Next() from this row raises (0: never).
  int FailNextRow = 0;
  int OpenCount = 0;
  int CloseCount = 0;
  //! Open raises this message when not empty.
  std::string FailOpen;
  //! RowCount answers this when not -1 (a reader that cannot count well).
  int ReportedRows = -1;
  //! Column indexes read through FilteredValue, per row (1-based rows).
  mutable std::vector<std::vector<int>> ColumnsRead;
  //! A check of the source behind the reading: pending until the reading has passed this row (0:
  //! none), then sound, or failing with CheckError. AwaitCheck ends it at once.
  int CheckEndsAfterRow = 0;
  std::string CheckError;
  bool DeferredCheckAsked = false;

  void Open() override;
  void Close() override { ++CloseCount; }
  void GotoIndex(int Index) override { FRowIndexField = Index; }
  bool HasNext() const override;
  void Next() override;
  std::string ColumnName(int Index) const override { return Columns.at(Index); }
  std::string Value(int Index) const override;
  int RowCount() const override { return ReportedRows >= 0 ? ReportedRows : static_cast<int>(Rows.size()); }
  std::string FilteredValue(int Index) const override;
  int ColumnCount() const override { return static_cast<int>(Columns.size()); }
  bool RowCountUnknown() const override { return UnknownCount; }
  std::string Description() const override { return "From File: " + FileName; }
  std::string BadFileName() const override;
  bool HasColumnNames() const override { return true; }
  void SetDeferredCheck(bool Value) override { DeferredCheckAsked = Value; }
  bool CheckPending() const override;
  void AwaitCheck() override;

private:
  std::atomic<int> FRowsPassed{0};  // the reading may run on another thread than the loop
  std::atomic<bool> FCheckEnded{false};
};

//! Records what it is asked to write; rejects chosen rows.
class TMemoryWriter : public TDataWriter {
public:
  std::vector<std::string> Fields{"C0", "C1"};
  std::vector<std::vector<std::string>> Written;
  //! Write() of these rows (counted from 1 over the rows begun) raises "row rejected".
  std::set<int> RejectRows;
  //! SetValue(FailSetColumn) of these rows raises "bad value".
  std::set<int> FailSetRows;
  int FailSetColumn = -1;
  bool FailAfterWork = false;
  int BeforeWorkCount = 0, AfterWorkCount = 0, FlushCount = 0, InitStructCount = 0;
  //! Called in Write with the number of the row, before it is kept (to stop a run from inside).
  std::function<void(int)> OnWrite;

  std::vector<std::string> GetFieldNames() const override { return Fields; }
  void BeforeWork() override { ++BeforeWorkCount; }
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int Index, const std::string& Value) override;
  void Write() override;
  void Flush() override { ++FlushCount; }
  std::string GetDescription() const override { return "To Memory"; }
  void InitBySourceTableStruct(const TTableStruct&) override { ++InitStructCount; }

protected:
  int FRowNumber = 0;
  std::vector<std::string> FCurrent;
};

//! Queues rows and writes them in groups of BatchSize; a group holding a rejected row fails as a
//! whole report (GetErrorCount rows, messages and raw rows text).
class TBatchWriter : public TMemoryWriter {
public:
  int BatchSize = 3;
  //! The writer may hold its rows uncommitted (HoldCommits); Events records "hold", "commit" and
  //! "take back", and taking back removes the rows written since the hold from Written.
  bool Holds = false;
  std::vector<std::string> Events;
  bool CanHoldCommits() const override { return Holds; }
  bool HoldCommits() override;
  void ReleaseCommits(bool Keep) override;
  //! Rows are converted ahead of their Write, on the loop's reading thread (the row's number is
  //! read from its first value "r<row>c0", so it matches the rows begun in the other mode).
  bool ConvertsAhead = false;
  bool IsBatchMode() const override { return true; }
  bool CanConvertAhead() const override { return ConvertsAhead; }
  std::unique_ptr<TPreparedRow> NewPreparedRow() const override;
  bool OwnsPreparedRow(const TPreparedRow& Row) const override;
  //! Rows made by NewPreparedRow so far.
  mutable int PreparedRowsMade = 0;
  int ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) override;
  void WritePrepared(TPreparedRow& Row) override;
  void Write() override;
  void Flush() override;
  std::string GetErrorRowsText() const override { return FErrorRows; }
  std::string GetErrorMessages() const override { return FErrorMessages; }
  int GetErrorCount() const override { return FErrorCount; }

private:
  void WriteGroup();
  std::vector<std::pair<int, std::vector<std::string>>> FQueue;
  bool FHolding = false;
  size_t FHeldFrom = 0;
  std::string FErrorRows, FErrorMessages;
  int FErrorCount = 0;
};

class TTestSourceOptions : public TSourceOptionsBase {
public:
  TTestSourceOptions();
  ~TTestSourceOptions() override;
  std::unique_ptr<TMemoryReader> Reader;
  TTableStruct Struct;
  TSampleRows Samples;
  bool FileSource = true;
  int PrepareCount = 0;

  void Save(TMyIniFile&, const std::string&) override {}
  void Load(const TMyIniFile&, const std::string&) override {}
  bool SameAs(const TDataConvertModel& Other) const override { return &Other == this; }
  void PrepareConvert() override { ++PrepareCount; }
  TDataReader* DataReader() override { return Reader.get(); }
  std::unique_ptr<TDataReader> NewRowWindowReader(TDataReader& Inner, int MaxRows, int FirstRow) const override;
  const TTableStruct& GetTableStruct() const override { return Struct; }
  const TSampleRows& GetSampleRows() const override { return Samples; }
  int SelectedColumnCount() const override { return Reader->ColumnCount(); }
  int OriginColumnCount() const override { return Reader->ColumnCount(); }
  void SelectAllColumns() override {}
  std::vector<std::string> SelectedColumnNames() const override { return Reader->Columns; }
  bool IsFileSource() const override { return FileSource; }
  std::string Description() const override { return Reader->FileName; }
  std::string DisplayFileName() const override;
};

class TTestDestOptions : public TDestOptionsBase {
public:
  std::unique_ptr<TMemoryWriter> Writer = std::make_unique<TMemoryWriter>();
  int PrepareCount = 0;
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;
  void PrepareConvert() override { ++PrepareCount; }
  TDataWriter* DataWriter() override { return Writer.get(); }
  std::string GetDestDescription() const override { return "Memory table " + Table; }
  std::string GetDestName() const override { return Table; }
  std::string Table;
};

//! The source set of the tests: one item, or one per reader in Items ("files" of a folder).
class TTestSourceSetOptions : public TSourceSetOptions {
public:
  void Save(TMyIniFile&, const std::string&) override {}
  void Load(const TMyIniFile&, const std::string&) override {}
  bool SameAs(const TDataConvertModel& Other) const override { return typeid(Other) == typeid(*this); }
  void SelectItem(int Index) override;
  int ItemCount() const override;
  std::string SourceDescription() const override { return "memory"; }
  std::vector<TAfterRunLine> AfterConvertAll(const std::vector<std::string>& Names) override {
    Succeeded = Names;
    return {};
  }

  TTestSourceOptions& Source() { return static_cast<TTestSourceOptions&>(*FSourceOptions); }
  //! Readers of a folder session, one per item; the item's reader moves into the source options.
  std::vector<std::unique_ptr<TMemoryReader>> Items;
  //! SelectItem of these indexes raises "I/O error 32".
  std::set<int> LockedItems;
  std::vector<std::string> Succeeded;

private:
  std::vector<std::unique_ptr<TMemoryReader>> FUsed;
};

//! The product's factory with the test classes registered in place of the XML source and the
//! database table ("UXmlSourceOptions.TXmlSourceOptions" and friends).
void RegisterTestEngineClasses();
