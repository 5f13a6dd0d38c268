/*
 * A Qt table model over the field map rows. data and setData translate between each row's fields
 * and the five columns, and flags make Include checkable, File Column read-only and the other
 * three editable. Every edit the user makes emits dataChanged and then RowsEdited, so the page can
 * react to it. Choosing a table field refills that row's format through the callback given to
 * SetFormatSuggester. SetRows replaces all rows inside a model reset and sends no RowsEdited.
 */
#include "gui/wizard/FieldMapGrid.h"

#include "gui/common/QtString.h"

namespace {

// The header texts are indexed by column number, so their order must follow TColumn.
// QT_TRANSLATE_NOOP only marks them for translation; tr in headerData translates them when they
// are shown.
const char* const HEADERS[] = {QT_TRANSLATE_NOOP("TFieldMapModel", "Include"), QT_TRANSLATE_NOOP("TFieldMapModel", "File Column"),
                                QT_TRANSLATE_NOOP("TFieldMapModel", "Table Field"),
                                QT_TRANSLATE_NOOP("TFieldMapModel", "Date/Number Format"), QT_TRANSLATE_NOOP("TFieldMapModel", "NULLIF")};

}  // namespace

// --- TFieldMapModel --------------------------------------------------------------------------------

TFieldMapModel::TFieldMapModel(QObject* Parent) : QAbstractTableModel(Parent) {}

int TFieldMapModel::rowCount(const QModelIndex& Parent) const {
  // The table is flat: only the invisible root has rows, so a valid parent has none.
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TFieldMapModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColumnCount; }

QVariant TFieldMapModel::data(const QModelIndex& Index, int Role) const {
  // The row check keeps a stale index from reading past FRows after SetRows has shrunk it.
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TFieldMapRow& Row = FRows[static_cast<size_t>(Index.row())];
  // The Include column answers only CheckStateRole, so it shows a checkbox and no text.
  if (Index.column() == clmInclude) {
    if (Role == Qt::CheckStateRole) return Row.Include ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (Role != Qt::DisplayRole && Role != Qt::EditRole) return {};
  switch (Index.column()) {
    case clmFileData:
      return Q(Row.SourceColumn);
    case clmFieldName:
      return Q(Row.FieldName);
    case clmDataFormat:
      return Q(Row.DataFormat);
    case clmNullIf:
      return Q(Row.NullIf);
    default:
      return {};
  }
}

bool TFieldMapModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Index.row() >= rowCount()) return false;
  const int R = Index.row();
  TFieldMapRow& Row = FRows[static_cast<size_t>(R)];
  // Include accepts only CheckStateRole; the text columns further down accept only EditRole, so
  // any other role returns false without changing the row.
  if (Index.column() == clmInclude) {
    if (Role != Qt::CheckStateRole) return false;
    Row.Include = Value.toInt() == Qt::Checked;
  } else if (Role != Qt::EditRole) {
    return false;
  } else if (Index.column() == clmFieldName) {
    Row.FieldName = Value.toString().toStdString();
    // A newly chosen field always replaces the format. For example, picking a field on row 3 asks
    // FSuggest(3, field), while clearing the field, or having no suggester, empties the format.
    Row.DataFormat = Row.FieldName.empty() || !FSuggest ? std::string() : FSuggest(R, Row.FieldName);
    // The range covers the Table Field and Format columns, which are adjacent, because both cells
    // changed.
    emit dataChanged(index(R, clmFieldName), index(R, clmDataFormat));
    emit RowsEdited();
    return true;
  } else if (Index.column() == clmDataFormat) {
    Row.DataFormat = Value.toString().toStdString();
  } else if (Index.column() == clmNullIf) {
    Row.NullIf = Value.toString().toStdString();
  } else {
    return false;
  }
  emit dataChanged(Index, Index);
  emit RowsEdited();
  return true;
}

// File Column gets no ItemIsEditable, so views never open an editor on it.
Qt::ItemFlags TFieldMapModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  const Qt::ItemFlags Base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Index.column() == clmInclude) return Base | Qt::ItemIsUserCheckable;
  if (Index.column() == clmFileData) return Base;
  return Base | Qt::ItemIsEditable;
}

QVariant TFieldMapModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  // Row headers number the rows from 1.
  if (Orientation == Qt::Vertical) return Section + 1;
  // A section outside 0..ColumnCount-1 gives an empty variant instead of indexing past HEADERS.
  return Section >= 0 && Section < ColumnCount ? tr(HEADERS[Section]) : QVariant();
}

void TFieldMapModel::SetRows(TFieldMapRows Rows) {
  // The reset makes attached views drop their indexes and open editors before the vector is
  // replaced.
  beginResetModel();
  FRows = std::move(Rows);
  endResetModel();
}

void TFieldMapModel::SetAllIncluded(bool Included) {
  for (TFieldMapRow& Row : FRows) Row.Include = Included;
  // Only the check column changes, and only CheckStateRole is reported. An empty model emits
  // nothing, because index(-1, ...) would be invalid. No RowsEdited is sent, so callers announce
  // the change themselves.
  if (!FRows.empty()) emit dataChanged(index(0, clmInclude), index(rowCount() - 1, clmInclude), {Qt::CheckStateRole});
}
