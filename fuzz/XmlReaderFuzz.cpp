// The XML reader on file bytes. The input's first three lines choose the data item path, the depth
// (a number; anything else gives 1) and the record-on path; the rest is the file. Every row and every
// value is read the way the record loop reads them, and the root-name helper reads the same file.
#include <string>
#include <string_view>

#include "source/XmlReader.h"
#include "support/FuzzSupport.h"
#include "text/Exception.h"

namespace {

//! A depth from "-9" to "99"; anything else is 1.
int DepthOf(std::string_view Text) {
  bool Negative = !Text.empty() && Text[0] == '-';
  if (Negative) Text.remove_prefix(1);
  if (Text.empty() || Text.size() > 2) return 1;
  int V = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return 1;
    V = V * 10 + (C - '0');
  }
  return Negative ? -V : V;
}

//! Reads every row as the record loop does; every row counted by RowCount is visited exactly once.
void ReadEverything(TXmlReader& R) {
  R.Open();
  const int Rows = R.RowCount();
  const int Columns = R.ColumnCount();
  for (int I = 0; I < Columns; ++I) (void)R.ColumnName(I);
  FUZZ_CHECK(R.RecordCount() >= 1);
  if (Rows > 0) R.GotoIndex(1);
  int Visited = 0;
  while (R.HasNext() && R.RowIndex() <= Rows) {
    ++Visited;
    FUZZ_CHECK(R.RowIndex() == Visited);
    for (int I = 0; I < Columns; ++I) (void)R.FilteredValue(I);
    try {
      R.Next();
    } catch (const Exception&) {
      // A record that lacks its record-on path fails only its own row.
    }
  }
  FUZZ_CHECK(Visited == Rows);
  R.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view In(reinterpret_cast<const char*>(Data), Size);
  const std::string DataItem(FuzzSupport::TakeLine(In));
  const int Depth = DepthOf(FuzzSupport::TakeLine(In));
  const std::string RecordOn(FuzzSupport::TakeLine(In));
  static const std::string File = FuzzSupport::ScratchFile("input.xml");
  FuzzSupport::WriteFile(File, In);
  // The cache knows a file by its time stamp and size; each input is a new document.
  TXmlDocCache::Clear();

  try {
    (void)GetXmlRootName(File);
  } catch (const Exception&) {
  }
  TXmlReader R;
  try {
    R.SetFileName(File);  // refuses an empty file
    R.SetDataItem(DataItem);
    R.SetSublevel(Depth);
    R.SetRecordOn(RecordOn);
  } catch (const Exception&) {
    return 0;
  }
  try {
    ReadEverything(R);
  } catch (const Exception&) {
  }
  try {
    R.FetchChildNames();
  } catch (const Exception&) {
  }
  return 0;
}
