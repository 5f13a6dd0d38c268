#pragma once
// The result grid of the query window: record numbers in the row header (the indicator column,
// which widens to fit the numbers and never narrows), and four selection modes with their own
// copy rules. Clicking a cell selects the cell, a column title the column (painted blue), the row
// header the record's row, the top-left corner everything (every column blue).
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

signals:
  //! A cell was clicked (after the cell was selected).
  void CellClicked(int Record, int Column);

private:
  void UpdateIndicatorWidth();
  void Highlight();

  TSqlResultModel* FModel = nullptr;
  TDBGridSelectOptions FSelect;
};
