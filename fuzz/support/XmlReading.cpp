#include "support/XmlReading.h"

#include "support/FuzzSupport.h"
#include "text/Exception.h"

namespace FuzzSupport {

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

}  // namespace

TXmlInput TakeXmlInput(std::string_view Data) {
  TXmlInput In;
  In.DataItem = std::string(TakeLine(Data));
  In.Depth = DepthOf(TakeLine(Data));
  In.RecordOn = std::string(TakeLine(Data));
  In.File = Data;
  return In;
}

void SetUpXmlReader(TXmlReader& R, const std::string& File, const TXmlInput& In) {
  R.SetFileName(File);  // refuses an empty file
  R.SetDataItem(In.DataItem);
  R.SetSublevel(In.Depth);
  R.SetRecordOn(In.RecordOn);
}

void ReadEveryRow(TXmlReader& R, std::vector<std::string>& Values, bool Checked) {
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

}  // namespace FuzzSupport
