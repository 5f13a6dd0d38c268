#include "gui/sql/SqlResultModel.h"

#include <QBrush>
#include <QColor>

#include "db/Query.h"
#include "dest/oracle/QueryResultEditor.h"
#include "gui/common/QtString.h"

TSqlResultModel::TSqlResultModel(QObject* Parent) : QAbstractTableModel(Parent) {}

bool TSqlResultModel::IsMemoType(TFieldType Type) {
  return Type == TFieldType::ftMemo || Type == TFieldType::ftWideMemo || Type == TFieldType::ftFmtMemo ||
         Type == TFieldType::ftOraClob;
}

bool TSqlResultModel::IsBinaryType(TFieldType Type) {
  return Type == TFieldType::ftVarBytes || Type == TFieldType::ftBytes || Type == TFieldType::ftBlob ||
         Type == TFieldType::ftOraBlob || Type == TFieldType::ftGraphic || Type == TFieldType::ftTypedBinary;
}

QString TSqlResultModel::ToHex(const std::string& Bytes, int Limit) {
  const bool Cut = Limit >= 0 && static_cast<int>(Bytes.size()) > Limit;
  const QByteArray Raw = QByteArray::fromRawData(Bytes.data(), Cut ? Limit : static_cast<int>(Bytes.size()));
  QString Hex = QString::fromLatin1(Raw.toHex()).toUpper();
  if (Cut) Hex += "...";
  return Hex;
}

void TSqlResultModel::Attach(TQuery* Query, TQueryResultEditor* Editor) {
  beginResetModel();
  FQuery = Query;
  FEditor = Editor;
  FNames.clear();
  FTypes.clear();
  FRows.clear();
  FHighlighted.clear();
  FAtEnd = true;
  if (FQuery && FQuery->Active()) {
    for (int I = 0; I < FQuery->FieldCount(); ++I) {
      FNames << Q(FQuery->Fields(I).FieldName());
      FTypes.push_back(FQuery->Fields(I).DataType());
    }
    FAtEnd = FQuery->Eof();
  }
  endResetModel();
  if (!FAtEnd) fetchMore(QModelIndex());
}

void TSqlResultModel::Detach() {
  beginResetModel();
  FQuery = nullptr;
  FEditor = nullptr;
  FNames.clear();
  FTypes.clear();
  FRows.clear();
  FHighlighted.clear();
  FAtEnd = true;
  endResetModel();
}

void TSqlResultModel::ReadRows(int Count) {
  // The query is on the row after the last one read.
  std::vector<std::vector<std::optional<std::string>>> Batch;
  QString Error;
  try {
    while (Count-- > 0 && FQuery && FQuery->Active() && !FQuery->Eof()) {
      std::vector<std::optional<std::string>> Row(FTypes.size());
      for (size_t C = 0; C < FTypes.size(); ++C) {
        TField& F = FQuery->Fields(static_cast<int>(C));
        if (!F.IsNull()) Row[C] = F.AsString();
      }
      Batch.push_back(std::move(Row));
      FQuery->Next();
    }
  } catch (const std::exception& E) {
    Error = QString::fromUtf8(E.what());
  }
  const bool WasAtEnd = FAtEnd;
  FAtEnd = !FQuery || !FQuery->Active() || FQuery->Eof() || !Error.isEmpty();
  if (Batch.empty() && FAtEnd != WasAtEnd) emit RowsFetched(static_cast<int>(FRows.size()));
  if (!Batch.empty()) {
    const int First = static_cast<int>(FRows.size());
    beginInsertRows(QModelIndex(), First, First + static_cast<int>(Batch.size()) - 1);
    for (auto& R : Batch) FRows.push_back(std::move(R));
    endInsertRows();
    emit RowsFetched(static_cast<int>(FRows.size()));
  }
  if (!Error.isEmpty()) emit ErrorRaised(Error);
}

void TSqlResultModel::FetchAll() {
  while (!FAtEnd) ReadRows(BATCH_ROWS * 50);
}

int TSqlResultModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : static_cast<int>(FNames.size()); }

QString TSqlResultModel::Text(int Row, int Column) const {
  const std::optional<std::string>& V = RawValue(Row, Column);
  if (!V) return {};
  if (IsBinaryType(FTypes[Column])) return ToHex(*V);
  return Q(*V);
}

QVariant TSqlResultModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount() || Index.column() >= columnCount()) return {};
  const int Column = Index.column();
  switch (Role) {
    case Qt::DisplayRole: {
      const std::optional<std::string>& V = RawValue(Index.row(), Column);
      if (!V) return QString();
      if (IsBinaryType(FTypes[Column])) return ToHex(*V, CELL_BYTES_LIMIT);
      QString S = Q(V->size() > static_cast<size_t>(CELL_TEXT_LIMIT) * 4 ? V->substr(0, CELL_TEXT_LIMIT * 4) : *V);
      if (S.size() > CELL_TEXT_LIMIT) S = S.left(CELL_TEXT_LIMIT) + "...";
      return S;
    }
    case Qt::EditRole: return Text(Index.row(), Column);
    case Qt::TextAlignmentRole:
      return IsNumericFieldType(FTypes[Column]) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole:
      return FHighlighted.contains(Column) ? QVariant(QBrush(QColor(Qt::blue))) : QVariant();
    case Qt::ForegroundRole:
      return FHighlighted.contains(Column) ? QVariant(QBrush(QColor(Qt::white))) : QVariant();
    default: return {};
  }
}

QVariant TSqlResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return QAbstractTableModel::headerData(Section, Orientation, Role);
  if (Orientation == Qt::Horizontal) return Section >= 0 && Section < FNames.size() ? FNames[Section] : QVariant();
  return Section + 1;  // the record number
}

bool TSqlResultModel::Editable() const { return FEditor && FEditor->Editable(); }

Qt::ItemFlags TSqlResultModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags F = QAbstractTableModel::flags(Index);
  if (Index.isValid() && FEditor && FEditor->FieldEditable(Index.column())) F |= Qt::ItemIsEditable;
  return F;
}

bool TSqlResultModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole || !Index.isValid() || !FEditor || !FEditor->FieldEditable(Index.column())) return false;
  const int Row = Index.row();
  const std::optional<std::string>& Key = RawValue(Row, FEditor->KeyField());
  if (!Key) return false;
  const QString Text = Value.toString();
  std::optional<std::string> NewValue;
  if (!Text.isEmpty()) NewValue = Text.toStdString();
  try {
    FEditor->Update(Index.column(), *Key, NewValue);
  } catch (const std::exception& E) {
    emit ErrorRaised(QString::fromUtf8(E.what()));
    return false;
  }
  FRows[Row][Index.column()] = NewValue;
  emit dataChanged(Index, Index);
  return true;
}

bool TSqlResultModel::canFetchMore(const QModelIndex& Parent) const { return !Parent.isValid() && !FAtEnd; }

void TSqlResultModel::fetchMore(const QModelIndex& Parent) {
  if (Parent.isValid() || FAtEnd) return;
  ReadRows(BATCH_ROWS);
}

void TSqlResultModel::SetHighlighted(QSet<int> Columns) {
  FHighlighted = std::move(Columns);
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
