#pragma once
// A drop-down list as a grid cell's editor, shared by the grids that offer a list per column.
#include <QStringList>
#include <QStyledItemDelegate>

//! A drop-down list as cell editor; Editable lets the user type a text that is not in the list.
class TComboDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  //! What a list that cannot be typed in shows when the cell's text is not among its items.
  enum class TUnmatched { Nothing, FirstItem };

  //! Match: how the cell's text is looked up among the items (exact and case-sensitive by default).
  TComboDelegate(bool Editable, QObject* Parent, Qt::MatchFlags Match = Qt::MatchExactly | Qt::MatchCaseSensitive,
                 TUnmatched Unmatched = TUnmatched::Nothing);
  void SetItems(const QStringList& Items) { FItems = Items; }
  const QStringList& Items() const { return FItems; }

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;

private:
  bool FEditable;
  Qt::MatchFlags FMatch;
  TUnmatched FUnmatched;
  QStringList FItems;
};
