// Field typing of rows read through the data reader interface, as the source options sample
// them right after opening: the first ten rows decide, later rows do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/read/DataReader.h"
#include "typing/TableStruct.h"
#include "typing/TestLocales.h"

namespace {

// A reader over rows held in memory.
class TMemoryReader : public TDataReader {
public:
  // Takes the columns and rows by value and moves them in. The row index counts from 1 and is 0
  // while closed.
  TMemoryReader(std::vector<std::string> Columns, std::vector<std::vector<std::string>> Rows)
      : FColumns(std::move(Columns)), FRows(std::move(Rows)) {}
  std::string ClassName() const override { return "TMemoryReader"; }
  void Open() override { FRowIndexField = 1; }
  void Close() override { FRowIndexField = 0; }
  void GotoIndex(int Index) override { FRowIndexField = Index; }
  // True only while the index points at an existing row, so a closed reader or one past the last
  // row reports false.
  bool HasNext() const override { return FRowIndexField >= 1 && FRowIndexField <= RowCount(); }
  void Next() override { ++FRowIndexField; }
  std::string ColumnName(int Index) const override { return FColumns.at(Index); }
  // Reads the current row; at() throws if the index or column lies outside the rows held.
  std::string Value(int Index) const override { return FRows.at(FRowIndexField - 1).at(Index); }
  int RowCount() const override { return static_cast<int>(FRows.size()); }
  int ColumnCount() const override { return static_cast<int>(FColumns.size()); }
  std::string Description() const override { return "memory"; }
  std::string BadFileName() const override { return "memory_bad.txt"; }

private:
  std::vector<std::string> FColumns;
  std::vector<std::vector<std::string>> FRows;
};

// The sample takes at most this many rows, the first ten that decide the types.
constexpr int SAMPLE_ROWS = 10;

// Reads names and the first rows the way the source options build their sample.
TSampleRows ReadSample(TDataReader& Reader, TStringList& Names) {
  TSampleRows Rows;
  Reader.OpenFirst(SAMPLE_ROWS);
  for (int i = 0; i < Reader.ColumnCount(); ++i) Names.Add(Reader.ColumnName(i));
  // Capped at the rows the reader has; an empty reader gives an empty sample without moving the
  // index.
  const int Count = std::min(Reader.RowCount(), SAMPLE_ROWS);
  if (Count > 0) Reader.GotoIndex(1);
  for (int r = 0; r < Count; ++r) {
    TSampleRow Row;
    for (int i = 0; i < Reader.ColumnCount(); ++i) Row.push_back(Reader.Value(i));
    Rows.push_back(std::move(Row));
    // Advances only between sampled rows, so the reader never moves past the last row it reads.
    if (r + 1 < Count) Reader.Next();
  }
  Reader.Close();
  return Rows;
}

// Row 11 would turn Id, Stamp and Amount into strings and Name (300 characters) into a memo if it
// were read; the expected types show that it is not.
TEST(SampleTyping, FirstTenRowsOfTheReaderDecideTheFieldTypes) {
  REQUIRE_LOCALE("en_US.UTF-8");
  TestLocales::TScopedUserLocale Locale("en_US.UTF-8");
  std::vector<std::vector<std::string>> Rows;
  for (int i = 1; i <= 10; ++i)
    Rows.push_back({std::to_string(i), "2021-03-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " 10:11:12.125",
                    std::to_string(i) + ".25", i % 2 ? "N/A" : "", "name " + std::to_string(i)});
  Rows.push_back({"eleven", "later", "x", "2021-01-01", std::string(300, 'z')});
  TMemoryReader Reader({"Id", "Stamp", "Amount", "Sparse", "Name"}, Rows);

  TStringList Names;
  const TSampleRows Sample = ReadSample(Reader, Names);
  ASSERT_EQ(Sample.size(), 10u);
  TTableStruct Struct;
  Struct.SetFieldNames(Names);
  Struct.ReadSourceSampleForFieldTypes(Sample);
  EXPECT_EQ(Struct.FieldTypesText()->Text(),
            "Id=ftInteger\r\nStamp=ftTimeStamp\r\nAmount=ftFloat\r\nSparse=ftString\r\nName=ftString\r\n");
}

}  // namespace
