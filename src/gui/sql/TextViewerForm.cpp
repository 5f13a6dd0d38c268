/*
 * A read-only plain-text dialog in the system's fixed-width font: SetText replaces what it shows
 * and Text returns it.
 */
#include "gui/sql/TextViewerForm.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TTextViewerForm::TTextViewerForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("TextViewerForm");
  setWindowTitle(tr("Text"));
  FmemText = new QPlainTextEdit(this);
  FmemText->setObjectName("memText");
  // The text can be selected and copied but not changed.
  FmemText->setReadOnly(true);
  FmemText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->addWidget(FmemText);
  resize(560, 400);
}

void TTextViewerForm::SetText(const QString& Text) { FmemText->setPlainText(Text); }

QString TTextViewerForm::Text() const { return FmemText->toPlainText(); }
