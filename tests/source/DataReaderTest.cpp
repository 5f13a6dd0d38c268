// The reader framework: the file reader's checks, file-name column, bad-file names and file log; the
// column and row wrappers over a small in-memory reader.
#include <gtest/gtest.h>

#include "log/DebugHelper.h"
#include "source/FilterDataReader.h"
#include "source/XmlReader.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

//! Rows held in memory, positioned like the file readers: row 1 is the first row.
class TTableReader : public TDataReader {
public:
  TTableReader(std::vector<std::string> Names, std::vector<std::vector<std::string>> Rows)
      : FNames(std::move(Names)), FRows(std::move(Rows)) {}
  void Open() override { FRowIndexField = 0; }
  void Close() override {}
  void GotoIndex(int Index) override { FRowIndexField = Index; }
  bool HasNext() const override { return FRowIndexField <= static_cast<int>(FRows.size()); }
  void Next() override { ++FRowIndexField; }
  std::string ColumnName(int Index) const override { return FNames.at(Index); }
  std::string Value(int Index) const override {
    int R = FRowIndexField < 1 ? 0 : FRowIndexField - 1;
    return R < static_cast<int>(FRows.size()) ? FRows[R].at(Index) : "";
  }
  int RowCount() const override { return static_cast<int>(FRows.size()); }
  int ColumnCount() const override { return static_cast<int>(FNames.size()); }
  std::string Description() const override { return "table"; }
  std::string BadFileName() const override { return "table_bad.txt"; }

private:
  std::vector<std::string> FNames;
  std::vector<std::vector<std::string>> FRows;
};

TTableReader SixRows() {
  std::vector<std::vector<std::string>> Rows;
  for (int I = 1; I <= 6; ++I) Rows.push_back({"a" + std::to_string(I), "b" + std::to_string(I), "c" + std::to_string(I)});
  return TTableReader({"A", "B", "C"}, Rows);
}

TEST(FileReader, ChecksTheFileAndKeepsThePrevious) {
  TTempDir Dir;
  std::string Good = Dir.File("good.xml");
  WriteFile(Good, "<r/>");
  WriteFile(Dir.File("empty.xml"), "");
  TXmlReader R;
  R.SetFileName(Good);
  try {
    R.SetFileName(Dir.File("missing.xml"));
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Can not find file: " + Dir.File("missing.xml"));
  }
  try {
    R.SetFileName(Dir.File("empty.xml"));
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "The file is empty: " + Dir.File("empty.xml"));
  }
  EXPECT_EQ(R.FileName(), Good);
  EXPECT_EQ(R.Description(), "From File: " + Good);
}

TEST(FileReader, FileNameColumn) {
  TTempDir Dir;
  std::string F = Dir.File("2020-01.xml");
  WriteFile(F, "<r><o><a>1</a></o></r>");
  TXmlReader R;
  R.SetFileName(F);
  R.SetDataItem("|o");
  R.SetFileNameAsColumn(true);
  R.SetWithoutExt(true);
  R.Open();
  ASSERT_EQ(R.ColumnCount(), 2);
  EXPECT_EQ(R.ColumnName(1), "FileName");
  EXPECT_EQ(R.Value(1), "2020-01");
  EXPECT_EQ(R.Value(0), "1");
  R.SetWithoutExt(false);
  EXPECT_EQ(R.Value(1), "2020-01.xml");
}

TEST(FileReader, BadFileNames) {
  TTempDir Dir;
  struct TCase {
    const char* Name;
    const char* Bad;
  } Cases[] = {{"orders.xml", "orders_bad.txt"}, {"list.csv", "list_bad.txt"}, {"list.txt", "list_bad.csv"},
               {"book.xlsx", "book_bad.csv"},    {"book.XLS", "book_bad.txt"},  {"noext", "noext_bad.txt"}};
  for (const auto& C : Cases) {
    WriteFile(Dir.File(C.Name), "<r/>");
    TXmlReader R;
    R.SetFileName(Dir.File(C.Name));
    EXPECT_EQ(R.BadFileName(), Dir.File(C.Bad)) << C.Name;
  }
}

TEST(FileReader, LogsFileFactsOncePerFile) {
  TTempDir Dir;
  std::string F = Dir.File("facts.xml");
  std::string Xml = "<r>\n";
  for (int I = 0; I < 150; ++I) Xml += "<o><a>line" + std::to_string(I) + "</a></o>\n";
  Xml += "</r>\n";
  WriteFile(F, Xml);
  TDebugHelper::ClearLog();
  TXmlReader R;
  R.SetFileName(F);
  EXPECT_EQ(R.LineCount(), 152);
  R.SetDataItem("|o");
  R.Open();
  R.Open();
  std::string Log = TDebugHelper::GetLogText();
  size_t First = Log.find("152 lines");
  ASSERT_NE(First, std::string::npos) << Log;
  EXPECT_EQ(Log.find("152 lines", First + 1), std::string::npos);
  // Head of 80 lines, the gap, and the last 20 lines.
  EXPECT_NE(Log.find("line78"), std::string::npos);
  EXPECT_EQ(Log.find("line79<"), std::string::npos);
  EXPECT_NE(Log.find("...\r\n"), std::string::npos);
  EXPECT_NE(Log.find("line149"), std::string::npos);
  EXPECT_EQ(Log.find("line120<"), std::string::npos);
}

TEST(FileReader, LogsHeadOfOneLongLine) {
  TTempDir Dir;
  std::string F = Dir.File("long.xml");
  std::string Xml = "<r>";
  while (Xml.size() < 150000) Xml += "<o><a>value</a></o>";
  Xml += "<last/></r>";
  WriteFile(F, Xml);
  TDebugHelper::ClearLog();
  TXmlReader R;
  R.SetFileName(F);
  R.LogFileInfo();
  std::string Log = TDebugHelper::GetLogText();
  EXPECT_NE(Log.find(Xml.substr(0, 100000) + "\r\n\r\n...\r\n\r\n\r\n"), std::string::npos);
  EXPECT_EQ(Log.find("<last/>"), std::string::npos);
}

TEST(FilterReaders, ColumnSelection) {
  TTableReader Inner = SixRows();
  TStringList Columns;
  for (const char* C : {"2", "-1", "0"}) Columns.Add(C);
  TPartColumnDataReaderAdapter Adapter;
  TPartColumnDataReader* R = Adapter.Wrap(&Inner, &Columns);
  R->Open();
  R->GotoIndex(2);
  EXPECT_EQ(R->ColumnCount(), 3);
  EXPECT_EQ(R->ColumnName(0), "C");
  EXPECT_EQ(R->ColumnName(1), "");
  EXPECT_EQ(R->ColumnName(2), "A");
  EXPECT_EQ(R->FilteredValue(0), "c2");
  EXPECT_EQ(R->Value(1), "");
  EXPECT_EQ(R->Value(2), "a2");
  EXPECT_EQ(R->RowCount(), 6);
  EXPECT_EQ(R->Describe(), "FilterDataReader class TPartColumnDataReader\r\n DataReader class TTableReader\r\n Desc: table");
  Columns.Add("x");
  EXPECT_THROW(R->Value(3), EConvertError);
  EXPECT_NE(Adapter.Wrap(&Inner, &Columns), nullptr);
}

TEST(FilterReaders, RowWindow) {
  TTableReader Inner = SixRows();
  TPartRowDataReader R(&Inner, 5, 3);
  R.Open();
  EXPECT_EQ(R.RowCount(), 4);
  R.GotoIndex(1);
  EXPECT_EQ(Inner.RowIndex(), 3);
  EXPECT_EQ(R.RowIndex(), 1);
  EXPECT_EQ(R.Value(0), "a3");
  EXPECT_EQ(R.PositionText(), " Row 3");

  struct TCase {
    int MaxRows, FirstRow, Expected;
  } Cases[] = {{2, 1, 2}, {10, 1, 6}, {10, 7, 0}, {10, 9, 0}, {0, 1, 0}};
  for (const auto& C : Cases) EXPECT_EQ(TPartRowDataReader(&Inner, C.MaxRows, C.FirstRow).RowCount(), C.Expected);
}

}  // namespace
