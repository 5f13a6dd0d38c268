// The XML reader on file bytes. The input's first three lines choose the data item path, the depth
// (a number; anything else gives 1) and the record-on path; the rest is the file. Every row and every
// value is read the way the record loop reads them, and the root-name helper reads the same file.
#include <string>
#include <string_view>
#include <vector>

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

//! Reads every row as the record loop does; every row counted by RowCount is visited exactly once
//! (Checked: a reader whose check has not answered yet may read anything from a file it will refuse).
//! Values is given every row's values, one row after another.
void ReadEverything(TXmlReader& R, std::vector<std::string>& Values, bool Checked = true) {
  R.Open();
  const int Rows = R.RowCount();
  const int Columns = R.ColumnCount();
  for (int I = 0; I < Columns; ++I) (void)R.ColumnName(I);
  // No record only where the path names record elements the file lacks, and then no row.
  if (Checked) FUZZ_CHECK(R.RecordCount() >= 1 || (Rows == 0 && !R.NoRowsReason().empty()));
  if (Rows > 0) R.GotoIndex(1);
  int Visited = 0;
  while (R.HasNext() && R.RowIndex() <= Rows) {
    ++Visited;
    if (Checked) FUZZ_CHECK(R.RowIndex() == Visited);
    for (int I = 0; I < Columns; ++I) Values.push_back(R.FilteredValue(I));
    try {
      R.Next();
    } catch (const Exception&) {
      // A record that lacks its record-on path fails only its own row.
      Values.push_back("<next failed>");
    }
  }
  if (Checked) FUZZ_CHECK(Visited == Rows);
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
  TXmlReader R, Deferred;
  try {
    for (TXmlReader* Each : {&R, &Deferred}) {
      Each->SetFileName(File);  // refuses an empty file
      Each->SetDataItem(DataItem);
      Each->SetSublevel(Depth);
      Each->SetRecordOn(RecordOn);
    }
  } catch (const Exception&) {
    return 0;
  }
  std::vector<std::string> Values;
  bool Read = false;
  try {
    ReadEverything(R, Values);
    Read = true;
  } catch (const Exception&) {
  }
  // With the check behind the reading the same file gives the same rows and the same verdict: what
  // the full pass refuses fails at Open, while reading or when the check is awaited.
  Deferred.SetDeferredCheck(true);
  std::vector<std::string> DeferredValues;
  bool DeferredRead = false;
  try {
    ReadEverything(Deferred, DeferredValues, false);
    Deferred.AwaitCheck();
    DeferredRead = true;
  } catch (const Exception&) {
  }
  FUZZ_CHECK(DeferredRead == Read);
  if (Read) FUZZ_CHECK(DeferredValues == Values);
  try {
    R.FetchChildNames();
  } catch (const Exception&) {
  }
  return 0;
}
