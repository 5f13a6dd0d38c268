// Rows per second through the record loop (TGridDataConverter) from an in-memory reader of
// 1,000,000 rows x 10 columns into a writer that discards every value, beside the same reads and
// writes done by a bare loop: the difference is the loop's own overhead.
//
//   bench_engine_recordloop [rows] [value length]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/ConvertMiscOptions.h"
#include "engine/model/ConvertRowsSelectOptions.h"
#include "engine/model/ConvertTypeOptions.h"
#include "engine/read/DataReader.h"
#include "engine/run/GridDataConverter.h"
#include "engine/run/LogConvertOutputer.h"
#include "engine/session/ConvertItem.h"
#include "engine/write/DataWriter.h"
#include "typing/TableStruct.h"

namespace {

constexpr int COLUMNS = 10;
// With rows read as index % 1024, row 1025 shows the same values as row 1.
constexpr int DISTINCT_ROWS = 1024;  // values repeat with this period; keeps the table small in memory

// Rows run from 1 to `FRows`. Pool entry (R, C) is the decimal of R * 10 + C, padded with 'x' or
// cut to `ValueLength`: for R = 12 and C = 3 with length 8 it is "123xxxxx", and with length 2 it
// is "12".
class TBenchReader : public TDataReader {
public:
  TBenchReader(int Rows, int ValueLength) : FRows(Rows) {
    for (int C = 0; C < COLUMNS; ++C) FColumns.push_back("COL" + std::to_string(C));
    FPool.resize(DISTINCT_ROWS);
    for (int R = 0; R < DISTINCT_ROWS; ++R)
      for (int C = 0; C < COLUMNS; ++C) {
        std::string V = std::to_string(R * COLUMNS + C);
        V.resize(ValueLength, 'x');
        FPool[R].push_back(V);
      }
  }
  // Resets to the first row, so the record loop in `main` reads every row again after the bare
  // loop has used this same reader.
  void Open() override { FRowIndexField = 1; }
  void Close() override {}
  void GotoIndex(int Index) override { FRowIndexField = Index; }
  bool HasNext() const override { return FRowIndexField <= FRows; }
  void Next() override { ++FRowIndexField; }
  std::string ColumnName(int Index) const override { return FColumns[Index]; }
  std::string Value(int Index) const override { return FPool[FRowIndexField % DISTINCT_ROWS][Index]; }
  int RowCount() const override { return FRows; }
  int ColumnCount() const override { return COLUMNS; }
  std::string Description() const override { return "From Memory"; }
  std::string BadFileName() const override { return "/nonexistent/bench_bad.txt"; }

private:
  int FRows;
  std::vector<std::string> FColumns;
  std::vector<std::vector<std::string>> FPool;
};

// Keeps nothing but the summed size of the values it is given; the same instance serves both
// passes.
class TDiscardWriter : public TDataWriter {
public:
  std::vector<std::string> GetFieldNames() const override { return std::vector<std::string>(COLUMNS, "F"); }
  void SetValue(int, const std::string& Value) override { FBytes += Value.size(); }
  bool NeedInitBySourceTableStruct() const override { return false; }
  size_t FBytes = 0;
};

// Hands the converter the reader through a non-owning pointer that `main` sets. The table
// structure and sample rows are left empty.
class TBenchSource : public TSourceOptionsBase {
public:
  TBenchReader* Reader = nullptr;
  TTableStruct Struct;
  TSampleRows Samples;
  void Save(TMyIniFile&, const std::string&) override {}
  void Load(const TMyIniFile&, const std::string&) override {}
  bool SameAs(const TDataConvertModel&) const override { return false; }
  void PrepareConvert() override {}
  TDataReader* DataReader() override { return Reader; }
  const TTableStruct& GetTableStruct() const override { return Struct; }
  const TSampleRows& GetSampleRows() const override { return Samples; }
  int SelectedColumnCount() const override { return COLUMNS; }
  int OriginColumnCount() const override { return COLUMNS; }
  void SelectAllColumns() override {}
  std::vector<std::string> SelectedColumnNames() const override { return {}; }
  std::string Description() const override { return "memory"; }
  std::string DisplayFileName() const override { return "memory"; }
};

// Hands the converter the discarding writer through a non-owning pointer that `main` sets.
class TBenchDest : public TDestOptionsBase {
public:
  TDiscardWriter* Writer = nullptr;
  void Save(TMyIniFile&, const std::string&) override {}
  void Load(const TMyIniFile&, const std::string&) override {}
  bool SameAs(const TDataConvertModel&) const override { return false; }
  void PrepareConvert() override {}
  TDataWriter* DataWriter() override { return Writer; }
  std::string GetDestDescription() const override { return "discard"; }
  std::string GetDestName() const override { return "discard"; }
};

// The floor: the same reads and writes through the same interfaces, without the record loop.
[[gnu::noinline]] void BareLoop(TDataReader& Reader, TDataWriter& Writer) {
  // Opens the reader and goes to row 1, the starting point that `HasNext` counts from.
  Reader.Open();
  Reader.GotoIndex(1);
  const int Columns = Reader.ColumnCount();
  while (Reader.HasNext()) {
    Writer.BeginRecord();
    for (int C = 0; C < Columns; ++C) Writer.SetValue(C, Reader.FilteredValue(C));
    Writer.Write();
    Reader.Next();
  }
}

// Elapsed seconds on the steady clock since `Start`.
double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Rows = Argc > 1 ? std::atoi(Argv[1]) : 1000000;
  // Values are cut or padded to this many characters when the pool is built.
  const int ValueLength = Argc > 2 ? std::atoi(Argv[2]) : 8;

  // Both passes share this reader and writer, so their work differs only in the loop that drives
  // them.
  TBenchReader Reader(Rows, ValueLength);
  TDiscardWriter Writer;

  auto T0 = std::chrono::steady_clock::now();
  BareLoop(Reader, Writer);
  const double Bare = Seconds(T0);

  TBenchSource Source;
  Source.Reader = &Reader;
  TBenchDest Dest;
  Dest.Writer = &Writer;
  TConvertTypeOptions Type;
  Type.ConvertType = "XmlToTable";
  Type.SourceType = "Xml";
  Type.DestType = "Table";
  TConvertRowsSelectOptions RowsSelect;
  TConvertMiscOptions Misc;
  // `Item` holds pointers to these stack objects, so they must live until `Execute` returns.
  TConvertItem Item;
  Item.ConvertTypeOptions = &Type;
  Item.SourceOptions = &Source;
  Item.DestOptions = &Dest;
  Item.ConvertRowsSelectOptions = &RowsSelect;
  Item.ConvertMiscOptions = &Misc;
  TGridDataConverter Converter;
  Converter.SetConvertItem(&Item);
  TLogConvertOutputer Outputer("");  // the command line's outputer, without a log file
  Outputer.Attach(Converter.Status());

  T0 = std::chrono::steady_clock::now();
  Converter.Execute();
  const double Loop = Seconds(T0);

  // The converted count comes from the converter's status; the bare loop's rate uses `Rows`
  // instead.
  const int Converted = Converter.Status().ConvertedRows;
  std::printf("rows %d x %d columns, values of %d characters\n", Rows, COLUMNS, ValueLength);
  std::printf("bare reads and writes: %.3f s, %.0f rows/s\n", Bare, Rows / Bare);
  std::printf("record loop:           %.3f s, %.0f rows/s (%d rows converted)\n", Loop, Converted / Loop, Converted);
  // The difference is divided by the requested row count: 0.9 s against 0.4 s over 1,000,000 rows
  // gives 500 ns.
  std::printf("loop overhead:         %.0f ns per row\n", (Loop - Bare) * 1e9 / Rows);
  // The exit code is 1 when the record loop converted a different number of rows than the reader
  // holds.
  return Converted == Rows ? 0 : 1;
}
