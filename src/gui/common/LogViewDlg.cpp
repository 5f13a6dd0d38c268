/*
 * Builds a read-only, non-wrapping view of Text under an optional selectable note label, with a
 * single Close button that rejects the dialog.
 */
#include "gui/common/LogViewDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TLogViewDlg::TLogViewDlg(const QString& Caption, const QString& Text, QWidget* Parent, const QString& Note)
    : QDialog(Parent) {
  setObjectName("LogViewDlg");
  setWindowTitle(Caption);
  FmemLog = new QPlainTextEdit(this);
  FmemLog->setObjectName("memLog");
  FmemLog->setReadOnly(true);
  // With no wrapping each log line stays on one row, and long lines scroll sideways.
  FmemLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  FmemLog->setPlainText(Text);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so clicking it emits rejected and ends the dialog through reject,
  // as Escape does.
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* Main = new QVBoxLayout(this);
  // An empty Note adds no label, so the text starts at the top.
  if (!Note.isEmpty()) {
    auto* Label = new QLabel(Note, this);
    Label->setObjectName("lblLogNote");
    Label->setWordWrap(true);
    Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Main->addWidget(Label);
  }
  Main->addWidget(FmemLog);
  Main->addWidget(Buttons);
  resize(720, 480);
}
