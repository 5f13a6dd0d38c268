#pragma once
// The five-column grid of the target page's field map: "Include" (check), "File Column" (read-only),
// "Table Field" (a list of the table's fields), "Date/Number Format" (an editable list) and
// "NULLIF" (text), over the rows of the field map rules.
#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

#include "dest/oracle/FieldMapRules.h"

class TFieldMapModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { clmInclude = 0, clmFileData, clmFieldName, clmDataFormat, clmNullIf, ColumnCount };

  explicit TFieldMapModel(QObject* Parent = nullptr);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

  const TFieldMapRows& Rows() const { return FRows; }
  //! Replaces every row (a reset of the model).
  void SetRows(TFieldMapRows Rows);
  //! Ticks or unticks "Include" on every row.
  void SetAllIncluded(bool Included);

  //! Gives the format cell of a row whose table field was chosen; none leaves the cell empty.
  void SetFormatSuggester(TFieldFormatSuggester Suggester) { FSuggest = std::move(Suggester); }

signals:
  //! The user changed a cell (not sent for SetRows).
  void RowsEdited();

private:
  TFieldMapRows FRows;
  TFieldFormatSuggester FSuggest;
};
