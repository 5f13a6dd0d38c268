#include "gui/common/LogViewDlg.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TLogViewDlg::TLogViewDlg(const QString& Caption, const QString& Text, QWidget* Parent) : QDialog(Parent) {
  setObjectName("LogViewDlg");
  setWindowTitle(Caption);
  FmemLog = new QPlainTextEdit(this);
  FmemLog->setObjectName("memLog");
  FmemLog->setReadOnly(true);
  FmemLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  FmemLog->setPlainText(Text);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FmemLog);
  Main->addWidget(Buttons);
  resize(720, 480);
}
