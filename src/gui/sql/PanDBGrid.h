#pragma once
// The result grid of the query window: record numbers in the row header (the indicator column,
// which widens to fit the numbers and never narrows), and four selection modes with their own
// copy rules. Clicking a cell selects the cell, a column title the column (painted blue) and sorts
// the rows read so far by it (again: the other way), the row header the record's row, the top-left
// corner everything (every column blue). Shift and Ctrl with a click, or a drag, select ranges of
// cells or rows; a copy of such a selection is a block with the columns' titles above it.
//
// Copies are tab-separated text as spreadsheets read it: a value holding a tab, a line break or a
// quote is put in quotes (quotes doubled). A single cell is copied as it is.
#include <QString>
#include <QTableView>

class TSqlResultModel;

enum class TGridSelectMode { gsmCell, gsmColumn, gsmRow, gsmAll };

//! The grid's selection: the mode, the selected column and the selected record (0-based).
struct TDBGridSelectOptions {
  TGridSelectMode Mode = TGridSelectMode::gsmCell;
  int Column = -1;
  int Record = -1;
};

class TPanDBGrid : public QTableView {
  Q_OBJECT
public:
  static constexpr int INDICATOR_WIDTH = 30;
  //! Pixels added to the numbers' width (characters times the font's point size).
  static constexpr int INDICATOR_MARGIN = 11;

  explicit TPanDBGrid(QWidget* Parent = nullptr);

  void SetResultModel(TSqlResultModel* Model);
  TSqlResultModel* ResultModel() const { return FModel; }
  const TDBGridSelectOptions& SelectOptions() const { return FSelect; }

  void SelectCell(int Record, int Column);
  void SelectColumn(int Column);
  void SelectRow(int Record);
  void SelectAll();

  //! The text "Copy" puts on the clipboard in the current mode; empty for an empty result.
  QString CopyText();
  //! Copies CopyText to the clipboard; an empty result leaves the clipboard unchanged.
  void Copy();
  //! The clipboard's text becomes the value of the selected field in the current record.
  bool Paste();
  //! The indicator column's width now.
  int IndicatorWidth() const;
  //! Sorts the rows read so far by Column: ascending, or descending when they are sorted by it
  //! ascending already. The title shows the order.
  void SortBy(int Column);

signals:
  //! The rows were sorted by Column (Rows: how many were read and sorted).
  void Sorted(int Column, Qt::SortOrder Order, int Rows);
  //! A cell was clicked (after the cell was selected).
  void CellClicked(int Record, int Column);

private:
  void UpdateIndicatorWidth();
  //! The selected cells as a block with the columns' titles when they span several rows (or, for
  //! cells, several columns); empty otherwise.
  QString SelectionBlockText() const;
  void Highlight();

  TSqlResultModel* FModel = nullptr;
  TDBGridSelectOptions FSelect;
};
