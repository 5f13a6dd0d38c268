/*
 * Implements the result grid's selection modes, sorting and clipboard copy and paste over a
 * TSqlResultModel. Each click handler first lets Qt update the item selection, then records the
 * mode, column and record in FSelect and calls Highlight, which tells the model which columns to
 * paint. CopyText reads FSelect: a multi-row or multi-column cell or row selection becomes a
 * titled block, otherwise the mode chooses a cell, row, column or whole-result copy. Column and
 * whole-result copies first read every remaining row with FetchAll. SetResultModel must be called
 * before the selection and copy methods do anything; each of them returns early while FModel is
 * null.
 */
#include "gui/sql/PanDBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>

#include <set>

#include "gui/common/QtString.h"
#include "gui/common/WaitCursor.h"
#include "gui/sql/SqlResultModel.h"
#include "text/DelimitedField.h"

namespace {
// CRLF separates the copied records and TAB separates the fields within each record.
const QString CRLF = "\r\n";
const QString TAB = "\t";

//! Text as a field of tab-separated text a spreadsheet reads.
QString Field(const QString& Text) { return Q(DelimitedField(S(Text), '\t')); }
}  // namespace

TPanDBGrid::TPanDBGrid(QWidget* Parent) : QTableView(Parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  // Tab leaves the grid for the window's next control; the arrow keys move between cells.
  setTabKeyNavigation(false);
  // The row header never gets narrower than INDICATOR_WIDTH; UpdateIndicatorWidth can only raise
  // this minimum.
  verticalHeader()->setMinimumWidth(INDICATOR_WIDTH);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setHighlightSections(false);
  setCornerButtonEnabled(true);
  // A title click does two things: it selects the column, then sorts by it, so a second click on
  // the same title reverses the order.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int Column) {
    SelectColumn(Column);
    SortBy(Column);
  });
  // The header has selected the row (or extended the rows selected) as it was pressed.
  connect(verticalHeader(), &QHeaderView::sectionClicked, this, [this](int Record) {
    // The column of the current cell is kept, or 0 when no cell is current, so a later copy or
    // paste in row mode still has a column.
    FSelect = {TGridSelectMode::gsmRow, currentIndex().isValid() ? currentIndex().column() : 0, Record};
    Highlight();
  });
  if (auto* Corner = findChild<QAbstractButton*>()) {
    // The corner's own connections are dropped so that its click runs SelectAll instead, which
    // sets the whole-result mode that CopyText reads.
    Corner->disconnect();
    connect(Corner, &QAbstractButton::clicked, this, &TPanDBGrid::SelectAll);
  }
  // The click has made the cell current and selected it (or extended the selection).
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& I) {
    if (!I.isValid()) return;
    // The click stores cell mode even when Shift or Ctrl extended the selection;
    // SelectionBlockText then finds the range from the selection model.
    FSelect = {TGridSelectMode::gsmCell, I.column(), I.row()};
    Highlight();
    emit CellClicked(I.row(), I.column());
  });
}

void TPanDBGrid::SetResultModel(TSqlResultModel* Model) {
  FModel = Model;
  setModel(Model);
  connect(Model, &TSqlResultModel::RowsFetched, this, [this] {
    UpdateIndicatorWidth();
    // Rows read after a sort are not in its order: the title no longer shows one.
    if (FModel->SortColumn() < 0) horizontalHeader()->setSortIndicatorShown(false);
  });
  connect(Model, &QAbstractItemModel::modelReset, this, [this] {
    // A new result starts again in cell mode with no column or record chosen.
    FSelect = TDBGridSelectOptions();
    horizontalHeader()->setSortIndicatorShown(false);
    UpdateIndicatorWidth();
  });
}

int TPanDBGrid::IndicatorWidth() const { return verticalHeader()->minimumWidth(); }

void TPanDBGrid::UpdateIndicatorWidth() {
  if (!FModel) return;
  // For example, 12345 rows read at a 9-point font gives 5 digits, so 5*9+11 = 56 pixels. At least
  // one digit and a point size of at least 1 are always used, even when the font reports no point
  // size.
  const int Digits = QString::number(std::max(1, FModel->FetchedRows())).size();
  const int Wanted = Digits * std::max(1, font().pointSize()) + INDICATOR_MARGIN;
  // The width only grows: a later result with fewer rows keeps the wider header.
  if (Wanted > verticalHeader()->minimumWidth()) verticalHeader()->setMinimumWidth(Wanted);
}

void TPanDBGrid::Highlight() {
  if (!FModel) return;
  QSet<int> Columns;
  // Only column and whole-result modes paint columns; in cell and row modes an empty set is
  // passed, which clears any earlier highlight.
  if (FSelect.Mode == TGridSelectMode::gsmColumn && FSelect.Column >= 0) Columns << FSelect.Column;
  if (FSelect.Mode == TGridSelectMode::gsmAll)
    for (int C = 0; C < FModel->columnCount(); ++C) Columns << C;
  FModel->SetHighlighted(Columns);
}

void TPanDBGrid::SelectCell(int Record, int Column) {
  FSelect = {TGridSelectMode::gsmCell, Column, Record};
  // FSelect is stored even when Record or Column is outside the model's range; the current index
  // moves only when both are in range.
  if (FModel && Record >= 0 && Column >= 0 && Record < FModel->rowCount() && Column < FModel->columnCount())
    setCurrentIndex(FModel->index(Record, Column));
  Highlight();
}

void TPanDBGrid::SelectColumn(int Column) {
  const int Record = currentIndex().isValid() ? currentIndex().row() : 0;
  FSelect = {TGridSelectMode::gsmColumn, Column, Record};
  // The item selection is cleared, so in column mode the highlight is the only visible mark of the
  // chosen column.
  clearSelection();
  Highlight();
}

void TPanDBGrid::SelectRow(int Record) {
  const int Column = currentIndex().isValid() ? currentIndex().column() : 0;
  FSelect = {TGridSelectMode::gsmRow, Column, Record};
  if (FModel && Record >= 0 && Record < FModel->rowCount()) {
    // A negative column stored in FSelect is raised to 0 for the current index.
    setCurrentIndex(FModel->index(Record, std::max(0, Column)));
    selectRow(Record);
  }
  Highlight();
}

void TPanDBGrid::SelectAll() {
  FSelect.Mode = TGridSelectMode::gsmAll;
  // The cells stay unselected here too; every column is marked through Highlight instead.
  clearSelection();
  Highlight();
}

void TPanDBGrid::SortBy(int Column) {
  // Nothing happens while the model is locked, which ExportCsv does while a file is being written
  // from its rows.
  if (!FModel || FModel->Locked() || Column < 0 || Column >= FModel->columnCount()) return;
  // For example, a column sorted ascending is sorted descending on the next click; any other
  // column, or the same column sorted descending, is sorted ascending.
  const Qt::SortOrder Order = FModel->SortColumn() == Column && FModel->SortOrder() == Qt::AscendingOrder
                                  ? Qt::DescendingOrder
                                  : Qt::AscendingOrder;
  FModel->sort(Column, Order);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setSortIndicator(Column, Order);
  // rowCount is the number of rows read when the sort ran, which the window reports as the number
  // of rows sorted.
  emit Sorted(Column, Order, FModel->rowCount());
}

QString TPanDBGrid::SelectionBlockText() const {
  if (!selectionModel()) return {};
  std::set<int> Rows, Columns;
  for (const QModelIndex& I : selectionModel()->selectedIndexes()) {
    Rows.insert(I.row());
    Columns.insert(I.column());
  }
  // A block needs at least two rows, or two columns in cell mode. A single selected row in row
  // mode returns empty here, so CopyText copies it without titles.
  if (Rows.size() < 2 && !(FSelect.Mode == TGridSelectMode::gsmCell && Columns.size() > 1)) return {};
  QString Out;
  // std::set sorts the rows and columns, so the block spans the selection's bounding rectangle in
  // grid order. The first column gets no leading tab.
  for (const int C : Columns) Out += (C == *Columns.begin() ? QString() : TAB) + Field(FModel->FieldNames().at(C));
  Out += CRLF;
  for (const int R : Rows) {
    for (const int C : Columns)
      Out += (C == *Columns.begin() ? QString() : TAB) + (selectionModel()->isSelected(FModel->index(R, C)) ? Field(FModel->Text(R, C)) : QString());
    Out += CRLF;
  }
  return Out;
}

QString TPanDBGrid::CopyText() {
  // An empty string means there is nothing to copy: no columns, or no rows when every row has
  // already been read.
  if (!FModel || FModel->columnCount() == 0 || (FModel->rowCount() == 0 && FModel->AtEnd())) return {};
  if (FSelect.Mode == TGridSelectMode::gsmCell || FSelect.Mode == TGridSelectMode::gsmRow)
    if (const QString Block = SelectionBlockText(); !Block.isEmpty()) return Block;
  const int Columns = FModel->columnCount();
  // When no record or column has been chosen (-1), the current cell is used, or 0 when there is
  // none.
  const int Record = FSelect.Record >= 0 ? FSelect.Record : std::max(0, currentIndex().row());
  const int Column = FSelect.Column >= 0 ? FSelect.Column : std::max(0, currentIndex().column());
  QString Out;
  switch (FSelect.Mode) {
    case TGridSelectMode::gsmCell:
      // A single cell is copied as its raw text, without quotes, even when it holds tabs or line
      // breaks.
      if (Record < FModel->rowCount() && Column < Columns) Out = FModel->Text(Record, Column);
      break;
    case TGridSelectMode::gsmRow:
      if (Record < FModel->rowCount())
        for (int C = 0; C < Columns; ++C) Out += (C ? TAB : QString()) + Field(FModel->Text(Record, C));
      break;
    case TGridSelectMode::gsmColumn:
      if (Column < Columns) {
        // The column copy covers the whole result, so every remaining row is read first; this can
        // take long on a big result, which is why Copy shows the wait cursor.
        FModel->FetchAll();
        Out = Field(FModel->FieldNames().at(Column)) + CRLF;
        for (int R = 0; R < FModel->rowCount(); ++R) Out += Field(FModel->Text(R, Column)) + CRLF;
      }
      break;
    case TGridSelectMode::gsmAll:
      FModel->FetchAll();
      for (int C = 0; C < Columns; ++C) Out += (C ? TAB : QString()) + Field(FModel->FieldNames().at(C));
      Out += CRLF;
      for (int R = 0; R < FModel->rowCount(); ++R) {
        for (int C = 0; C < Columns; ++C) Out += (C ? TAB : QString()) + Field(FModel->Text(R, C));
        Out += CRLF;
      }
      break;
  }
  return Out;
}

void TPanDBGrid::Copy() {
  TWaitCursor Wait;
  // Reading the remaining rows for a column or all moves nothing the user sees: the current cell stays.
  const QModelIndex Current = currentIndex();
  const QString Text = CopyText();
  // The current index saved before CopyText is set again after it.
  if (Current.isValid()) setCurrentIndex(Current);
  if (Text.isEmpty()) return;
  QApplication::clipboard()->setText(Text);
}

bool TPanDBGrid::Paste() {
  if (!FModel) return false;
  const QModelIndex Current = currentIndex();
  // The record comes from the current cell, and the column from FSelect when one is chosen. The
  // model's setData decides whether the edit is accepted, and its answer is returned.
  const int Record = Current.isValid() ? Current.row() : FSelect.Record;
  const int Column = FSelect.Column >= 0 ? FSelect.Column : Current.column();
  if (Record < 0 || Column < 0 || Record >= FModel->rowCount()) return false;
  return FModel->setData(FModel->index(Record, Column), QApplication::clipboard()->text(), Qt::EditRole);
}
