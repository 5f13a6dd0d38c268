#include "gui/common/ComboDelegate.h"

#include <QComboBox>

TComboDelegate::TComboDelegate(bool Editable, QObject* Parent, Qt::MatchFlags Match, TUnmatched Unmatched)
    : QStyledItemDelegate(Parent), FEditable(Editable), FMatch(Match), FUnmatched(Unmatched) {}

QWidget* TComboDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* Combo = new QComboBox(Parent);
  Combo->setEditable(FEditable);
  Combo->addItems(FItems);
  return Combo;
}

void TComboDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  auto* Combo = static_cast<QComboBox*>(Editor);
  const QString Text = Index.data(Qt::EditRole).toString();
  const int At = Combo->findText(Text, FMatch);
  if (At >= 0)
    Combo->setCurrentIndex(At);
  else if (FEditable)
    Combo->setEditText(Text);
  else if (FUnmatched == TUnmatched::Nothing)
    Combo->setCurrentIndex(-1);
}

void TComboDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  auto* Combo = static_cast<QComboBox*>(Editor);
  Model->setData(Index, Combo->currentText(), Qt::EditRole);
}
