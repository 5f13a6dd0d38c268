/*
 * Builds a composite name editor: a stretching line edit with a browse button beside it. Browse
 * asks the Chooser hook when one is set, otherwise the file dialog that matches the kind, and
 * writes any non-empty answer into the edit. Enter is stopped at this widget unless passing it on
 * was enabled.
 */
#include "gui/wizard/FileNameEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

#include "gui/main/FileFilter.h"

TFileNameEdit::TFileNameEdit(const char* Name, TKind Kind, const QString& Filter, const QString& DefaultExt,
                             QWidget* Parent)
    : QWidget(Parent), FKind(Kind), FFilter(Filter), FDefaultExt(DefaultExt) {
  auto* Layout = new QHBoxLayout(this);
  // Zero margins let the composite line up with plain edits in a grid layout.
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(2);
  FEdit = new QLineEdit(this);
  FEdit->setObjectName(Name);
  Layout->addWidget(FEdit, 1);
  FBrowse = new QToolButton(this);
  FBrowse->setObjectName(QString::fromLatin1(Name) + "Browse");
  FBrowse->setText(tr("..."));
  Layout->addWidget(FBrowse);
  connect(FBrowse, &QToolButton::clicked, this, [this] { Browse(); });
}

void TFileNameEdit::keyPressEvent(QKeyEvent* Event) {
  // The line edit handles Return first, ending its editing, and then leaves the key to its parent.
  // Accepting it here stops it from reaching the dialog's default button.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && !FEnterPassesOn) {
    Event->accept();
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TFileNameEdit::Browse() {
  QString Name;
  if (Chooser) {
    Name = Chooser();
  } else {
    const QString Start = FEdit->text();
    switch (FKind) {
      case TKind::fkOpenFile:
        Name = QFileDialog::getOpenFileName(this, QString(), Start, QtNameFilters(FFilter));
        break;
      case TKind::fkSaveFile:
        Name = QFileDialog::getSaveFileName(this, QString(), Start, QtNameFilters(FFilter));
        // A save name without a suffix gets the default extension: "data" with DefaultExt "csv"
        // becomes "data.csv", while "data.txt" is kept as it is.
        if (!Name.isEmpty() && !FDefaultExt.isEmpty() && QFileInfo(Name).suffix().isEmpty())
          Name += "." + FDefaultExt;
        break;
      case TKind::fkFolder:
        Name = QFileDialog::getExistingDirectory(this, QString(), Start);
        break;
    }
  }
  // An empty answer means cancel, and the current text stays unchanged.
  if (Name.isEmpty()) return;
  FEdit->setText(Name);
  // A chosen name counts as an edit the user finished.
  emit FEdit->editingFinished();
}
