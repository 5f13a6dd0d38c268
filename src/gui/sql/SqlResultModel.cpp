/*
 * Holds the rows of an open TQuery as a Qt table model. Attach takes the column names and types
 * and reads a first batch. After that, the view's canFetchMore/fetchMore pull more batches through
 * ReadRows, which copies each row into FRows as optional strings before moving the cursor on.
 * FRows, FTypes and FNames are the shared state: data, sort, Text and setData read values from
 * FRows rather than from the query. sort reorders FRows in place and remaps persistent indexes,
 * and any later insertion resets FSortColumn to -1.
 */
#include "gui/sql/SqlResultModel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "db/Query.h"
#include "dest/oracle/QueryResultEditor.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/QtString.h"

TSqlResultModel::TSqlResultModel(QObject* Parent) : QAbstractTableModel(Parent) {}

bool TSqlResultModel::IsMemoType(TFieldType Type) {
  return Type == TFieldType::ftMemo || Type == TFieldType::ftWideMemo || Type == TFieldType::ftFmtMemo ||
         Type == TFieldType::ftOraClob;
}

// Values of these types are shown as hexadecimal by data, Text and ValueText instead of as their
// raw bytes.
bool TSqlResultModel::IsBinaryType(TFieldType Type) {
  return Type == TFieldType::ftVarBytes || Type == TFieldType::ftBytes || Type == TFieldType::ftBlob ||
         Type == TFieldType::ftOraBlob || Type == TFieldType::ftGraphic || Type == TFieldType::ftTypedBinary;
}

// A Limit below zero means no cut. With Limit 64 and a 100-byte value, the first 64 bytes become
// 128 upper-case hex digits followed by "..."; a value of exactly 64 bytes is not cut.
QString TSqlResultModel::ToHex(const std::string& Bytes, int Limit) {
  const bool Cut = Limit >= 0 && static_cast<int>(Bytes.size()) > Limit;
  // fromRawData wraps Bytes without copying, so Raw is used only while Bytes lives; toHex builds
  // its own array.
  const QByteArray Raw = QByteArray::fromRawData(Bytes.data(), Cut ? Limit : static_cast<int>(Bytes.size()));
  QString Hex = QString::fromLatin1(Raw.toHex()).toUpper();
  if (Cut) Hex += "...";
  return Hex;
}

// The reset brackets every field change, so attached views drop their old rows and headers
// together. With a null or closed query the model ends empty and at its end. An empty result has
// Eof true at once, so no fetch is made.
void TSqlResultModel::Attach(TQuery* Query, TQueryResultEditor* Editor) {
  beginResetModel();
  FQuery = Query;
  FEditor = Editor;
  FNames.clear();
  FTypes.clear();
  FRows.clear();
  FHighlighted.clear();
  FAtEnd = true;
  FSortColumn = -1;
  if (FQuery && FQuery->Active()) {
    for (int I = 0; I < FQuery->FieldCount(); ++I) {
      FNames << Q(FQuery->Fields(I).FieldName());
      FTypes.push_back(FQuery->Fields(I).DataType());
    }
    FAtEnd = FQuery->Eof();
  }
  // The first batch is read after the reset has ended, so it reaches the views as an ordinary row
  // insertion.
  endResetModel();
  if (!FAtEnd) fetchMore(QModelIndex());
}

// Leaves the model as Attach leaves it for a null query; the query itself is not closed here.
void TSqlResultModel::Detach() {
  beginResetModel();
  FQuery = nullptr;
  FEditor = nullptr;
  FNames.clear();
  FTypes.clear();
  FRows.clear();
  FHighlighted.clear();
  FAtEnd = true;
  FSortColumn = -1;
  endResetModel();
}

// Columns must not exceed the query's field count. Null fields stay nullopt, so null and an empty
// string remain distinct; every other value is the field's AsString text.
TSqlResultRow TSqlResultModel::ReadRow(TQuery& Query, size_t Columns) {
  TSqlResultRow Row(Columns);
  for (size_t C = 0; C < Columns; ++C) {
    TField& F = Query.Fields(static_cast<int>(C));
    if (!F.IsNull()) Row[C] = F.AsString();
  }
  return Row;
}

// Reads up to Count rows and appends them in one insertion, and does nothing while locked. FAtEnd
// becomes true when the query is closed, at Eof, or after an error, so canFetchMore stops asking
// after a failure instead of repeating it.
void TSqlResultModel::ReadRows(int Count) {
  if (FLocked) return;
  // The query is on the row after the last one read.
  std::vector<TSqlResultRow> Batch;
  QString Error;
  try {
    // A row is kept before the query moves on: a move that fails (the server meets an error in
    // the next rows) loses no row read.
    while (Count-- > 0 && FQuery && FQuery->Active() && !FQuery->Eof()) {
      Batch.push_back(ReadRow(*FQuery, FTypes.size()));
      FQuery->Next();
    }
  } catch (const std::exception& E) {
    Error = ExceptionBoxText(LogException(E, "TSqlResultModel.ReadRows"), "TSqlResultModel.ReadRows");
  }
  const bool WasAtEnd = FAtEnd;
  FAtEnd = !FQuery || !FQuery->Active() || FQuery->Eof() || !Error.isEmpty();
  // When no row came but the end was just found, RowsFetched still fires, so listeners can update
  // what they show for an unfinished result.
  if (Batch.empty() && FAtEnd != WasAtEnd) emit RowsFetched(static_cast<int>(FRows.size()));
  if (!Batch.empty()) {
    const int First = static_cast<int>(FRows.size());
    // Rows read after a sort come after the sorted ones: the rows are no longer in one order.
    FSortColumn = -1;
    // Rows are numbered on from the last one held: with 200 rows held, a batch of 50 is inserted
    // as rows 200 to 249.
    beginInsertRows(QModelIndex(), First, First + static_cast<int>(Batch.size()) - 1);
    for (auto& R : Batch) FRows.push_back(std::move(R));
    endInsertRows();
    emit RowsFetched(static_cast<int>(FRows.size()));
  }
  // The error is reported only after the rows read before it were inserted, so those rows stay in
  // the grid.
  if (!Error.isEmpty()) emit ErrorRaised(Error);
}

// Once at the end, the model stays there whatever AtEnd says. Unlike ReadRows it does not check
// the lock, and it emits RowsFetched even for an empty list.
void TSqlResultModel::AppendRows(std::vector<TSqlResultRow> Rows, bool AtEnd) {
  FAtEnd = FAtEnd || AtEnd;
  if (!Rows.empty()) {
    const int First = static_cast<int>(FRows.size());
    FSortColumn = -1;
    beginInsertRows(QModelIndex(), First, First + static_cast<int>(Rows.size()) - 1);
    for (auto& R : Rows) FRows.push_back(std::move(R));
    endInsertRows();
  }
  emit RowsFetched(static_cast<int>(FRows.size()));
}

void TSqlResultModel::Lock(bool Locked) { FLocked = Locked; }

// Ascending puts nulls first. Descending swaps the arguments to Less, so nulls come last.
void TSqlResultModel::sort(int Column, Qt::SortOrder Order) {
  if (FLocked || Column < 0 || Column >= columnCount()) return;
  // Numeric columns compare the strtod value of the text, so text that does not start with a
  // number counts as 0.
  const bool Numeric = IsNumericFieldType(FTypes[static_cast<size_t>(Column)]);
  const auto Less = [&](const TSqlResultRow& A, const TSqlResultRow& B) {
    const std::optional<std::string>& X = A[static_cast<size_t>(Column)];
    const std::optional<std::string>& Y = B[static_cast<size_t>(Column)];
    // Two nulls compare equal, and a null is less than any value.
    if (!X || !Y) return !X && Y;
    if (Numeric) {
      const double DX = std::strtod(X->c_str(), nullptr), DY = std::strtod(Y->c_str(), nullptr);
      if (DX != DY) return DX < DY;
      return false;
    }
    // The comparison ignores case first and uses the bytes only as a tie-break, so "a" and "A"
    // sort with "A" first and "b" after both.
    const int Folded = QString::compare(Q(*X), Q(*Y), Qt::CaseInsensitive);
    return Folded != 0 ? Folded < 0 : *X < *Y;
  };
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Row positions are sorted rather than rows, so the old-to-new mapping is known for the
  // persistent indexes. stable_sort keeps rows with equal keys in query order.
  std::vector<size_t> Positions(FRows.size());
  std::iota(Positions.begin(), Positions.end(), size_t(0));
  std::stable_sort(Positions.begin(), Positions.end(), [&](size_t I, size_t J) {
    return Order == Qt::AscendingOrder ? Less(FRows[I], FRows[J]) : Less(FRows[J], FRows[I]);
  });
  std::vector<TSqlResultRow> Sorted;
  Sorted.reserve(FRows.size());
  std::vector<int> NewRow(FRows.size());
  // Example: rows [b, a, c] ascending give Positions [1, 0, 2] and NewRow [1, 0, 2], so the old
  // row 0 (b) becomes row 1.
  for (size_t I = 0; I < Positions.size(); ++I) {
    Sorted.push_back(std::move(FRows[Positions[I]]));
    NewRow[Positions[I]] = static_cast<int>(I);
  }
  FRows.swap(Sorted);
  // The current cell and the selection are moved to their rows' new positions between the two
  // layout signals, which Qt requires for a layout change.
  const QModelIndexList From = persistentIndexList();
  QModelIndexList To;
  To.reserve(From.size());
  for (const QModelIndex& I : From) To << index(NewRow[static_cast<size_t>(I.row())], I.column());
  changePersistentIndexList(From, To);
  FSortColumn = Column;
  FSortOrder = Order;
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Reads in batches of 50 × BATCH_ROWS (10000 rows) until the end, an error (which sets FAtEnd) or
// a lock stops it.
void TSqlResultModel::FetchAll() {
  while (!FAtEnd && !FLocked) ReadRows(BATCH_ROWS * 50);
}

int TSqlResultModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : static_cast<int>(FNames.size()); }

// Null gives an empty QString, so null and empty text look the same here. Binary values are given
// in full hex with no cut.
QString TSqlResultModel::ValueText(const std::optional<std::string>& Value, TFieldType Type) {
  if (!Value) return {};
  if (IsBinaryType(Type)) return ToHex(*Value);
  return Q(*Value);
}

QString TSqlResultModel::Text(int Row, int Column) const { return ValueText(RawValue(Row, Column), FTypes[Column]); }

// An index beyond the rows or columns held gives no data.
QVariant TSqlResultModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount() || Index.column() >= columnCount()) return {};
  const int Column = Index.column();
  switch (Role) {
    case Qt::DisplayRole: {
      const std::optional<std::string>& V = RawValue(Index.row(), Column);
      if (!V) return QString();
      if (IsBinaryType(FTypes[Column])) return ToHex(*V, CELL_BYTES_LIMIT);
      // At most CELL_TEXT_LIMIT*4 bytes are converted, so a huge value costs little to display.
      // The text is then cut to CELL_TEXT_LIMIT characters with "..." added. EditRole returns the
      // whole value through Text.
      QString S = Q(V->size() > static_cast<size_t>(CELL_TEXT_LIMIT) * 4 ? V->substr(0, CELL_TEXT_LIMIT * 4) : *V);
      if (S.size() > CELL_TEXT_LIMIT) S = S.left(CELL_TEXT_LIMIT) + "...";
      return S;
    }
    case Qt::EditRole: return Text(Index.row(), Column);
    case Qt::TextAlignmentRole:
      // Numeric columns are right-aligned; every other column uses the view's default alignment.
      return IsNumericFieldType(FTypes[Column]) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole:
      // Highlighted columns are painted white on blue in every row.
      return FHighlighted.contains(Column) ? QVariant(QBrush(QColor(Qt::blue))) : QVariant();
    case Qt::ForegroundRole:
      return FHighlighted.contains(Column) ? QVariant(QBrush(QColor(Qt::white))) : QVariant();
    default: return {};
  }
}

QVariant TSqlResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::ToolTipRole && Orientation == Qt::Horizontal && Section >= 0 && Section < FNames.size()) {
    // A click sorts what is read: the tip says how much that is while the rest is unread.
    if (FAtEnd) return tr("Click to sort the rows by %1").arg(FNames[Section]);
    return tr("Click to sort the %1 rows read so far by %2 (the rest of the result is not read yet)")
        .arg(FRows.size())
        .arg(FNames[Section]);
  }
  // Roles other than display and the horizontal tooltip are left to the base class.
  if (Role != Qt::DisplayRole) return QAbstractTableModel::headerData(Section, Orientation, Role);
  if (Orientation == Qt::Horizontal) return Section >= 0 && Section < FNames.size() ? FNames[Section] : QVariant();
  return Section + 1;  // the record number
}

bool TSqlResultModel::Editable() const { return FEditor && FEditor->Editable(); }

// A cell becomes editable only while the model is unlocked and the editor accepts that column.
Qt::ItemFlags TSqlResultModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags F = QAbstractTableModel::flags(Index);
  if (Index.isValid() && !FLocked && FEditor && FEditor->FieldEditable(Index.column())) F |= Qt::ItemIsEditable;
  return F;
}

// The editor finds the row by the value in its key column of the same row, so a row whose key is
// null cannot be changed. Empty text is written as null. FRows changes only after Update
// succeeded, so a refused value leaves the cell as it was.
bool TSqlResultModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (FLocked || Role != Qt::EditRole || !Index.isValid() || !FEditor || !FEditor->FieldEditable(Index.column())) return false;
  const int Row = Index.row();
  const std::optional<std::string>& Key = RawValue(Row, FEditor->KeyField());
  if (!Key) return false;
  const QString Text = Value.toString();
  std::optional<std::string> NewValue;
  if (!Text.isEmpty()) NewValue = Text.toStdString();
  try {
    FEditor->Update(Index.column(), *Key, NewValue);
  } catch (const std::exception& E) {
    emit ErrorRaised(ExceptionBoxText(LogException(E, "TSqlResultModel.setData"), "TSqlResultModel.setData"));
    return false;
  }
  FRows[Row][Index.column()] = NewValue;
  emit dataChanged(Index, Index);
  return true;
}

// fetchMore does not check the lock itself; ReadRows returns at once while locked.
bool TSqlResultModel::canFetchMore(const QModelIndex& Parent) const { return !Parent.isValid() && !FAtEnd && !FLocked; }

void TSqlResultModel::fetchMore(const QModelIndex& Parent) {
  if (Parent.isValid() || FAtEnd) return;
  ReadRows(BATCH_ROWS);
}

// The colours of every cell may change, so dataChanged covers the whole table. With no rows or no
// columns nothing is emitted.
void TSqlResultModel::SetHighlighted(QSet<int> Columns) {
  FHighlighted = std::move(Columns);
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
