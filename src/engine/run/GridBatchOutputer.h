#pragma once
// A batch outputer that writes into a grid whose rows are the items of the session: the outcome
// word, the converted rows and the destination of the current item's row.
#include <string>

#include "engine/run/BatchOutputer.h"

//! The item grid as the outputer sees it (columns and rows 0-based).
class TBatchGridView {
public:
  virtual ~TBatchGridView() = default;
  virtual int RowCount() const = 0;
  virtual std::string Cell(int Column, int Row) const = 0;
  virtual void SetCell(int Column, int Row, const std::string& Text) = 0;
  //! True when Column is a list (combo) column.
  virtual bool IsListColumn(int Column) const = 0;
  virtual bool ListContains(int Column, const std::string& Text) const = 0;
  virtual void AddListItem(int Column, const std::string& Text) = 0;
};

//! Colour of a status cell: "Failed" red, "Partly" purple, "Success" green, any other olive.
enum class TStatusColor { Red, Purple, Green, Olive };
TStatusColor StatusCellColor(const std::string& Word);

class TGridBatchOutputer : public TBatchOutputer {
public:
  TGridBatchOutputer(TBatchGridView& Grid, int NameColumn, int StatusColumn, int RowsColumn, int DestColumn)
      : FGrid(Grid), FNameColumn(NameColumn), FStatusColumn(StatusColumn), FRowsColumn(RowsColumn),
        FDestColumn(DestColumn) {}

  //! The current row: the first whose name cell equals ItemName exactly, else without regard to case.
  void SetItem(const std::string& ItemName) override;
  void SetItemStatus(const std::string& Word) override;
  void SetItemRows(int Rows) override;
  void SetItemDest(const std::string& Text) override;
  //! Empties the status and rows cells of every row.
  void Start() override;
  void SetItemCount(int) override {}
  void SetTotalRecords(int) override {}
  void ShowMessage(const std::string&) override {}

  int CurrentRow() const { return FCurrentRow; }

private:
  TBatchGridView& FGrid;
  int FNameColumn, FStatusColumn, FRowsColumn, FDestColumn;
  int FCurrentRow = -1;
};
