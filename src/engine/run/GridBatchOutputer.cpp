#include "engine/run/GridBatchOutputer.h"

#include "text/TextUtil.h"

TStatusColor StatusCellColor(const std::string& Word) {
  if (Word == "Failed") return TStatusColor::Red;
  if (Word == "Partly") return TStatusColor::Purple;
  if (Word == "Success") return TStatusColor::Green;
  return TStatusColor::Olive;
}

void TGridBatchOutputer::SetItem(const std::string& ItemName) {
  FCurrentRow = -1;
  const int N = FGrid.RowCount();
  for (int R = 0; R < N; ++R)
    if (FGrid.Cell(FNameColumn, R) == ItemName) {
      FCurrentRow = R;
      return;
    }
  for (int R = 0; R < N; ++R)
    if (TextUtil::SameText(FGrid.Cell(FNameColumn, R), ItemName)) {
      FCurrentRow = R;
      return;
    }
}

void TGridBatchOutputer::SetItemStatus(const std::string& Word) {
  if (FCurrentRow >= 0) FGrid.SetCell(FStatusColumn, FCurrentRow, Word);
}

void TGridBatchOutputer::SetItemRows(int Rows) {
  if (FCurrentRow >= 0) FGrid.SetCell(FRowsColumn, FCurrentRow, std::to_string(Rows));
}

void TGridBatchOutputer::SetItemDest(const std::string& Text) {
  if (FCurrentRow < 0) return;
  if (FGrid.IsListColumn(FDestColumn) && !FGrid.ListContains(FDestColumn, Text)) FGrid.AddListItem(FDestColumn, Text);
  FGrid.SetCell(FDestColumn, FCurrentRow, Text);
}

void TGridBatchOutputer::Start() {
  const int N = FGrid.RowCount();
  for (int R = 0; R < N; ++R) {
    FGrid.SetCell(FStatusColumn, R, "");
    FGrid.SetCell(FRowsColumn, R, "");
  }
}
