/*
 * Shows the source and target database descriptions as bracketed sections in one read-only text
 * page. A toolbar holds Close, which accepts the dialog, and Copy, which puts the page's text on
 * the clipboard. InfoText is static, so the same text can be built without a dialog.
 */
#include "gui/dbtree/DBInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

//! A description as lines ending with "\n" (the core writes "\r\n" between them).
QString Lines(const std::string& Text) {
  QString T = QString::fromStdString(Text);
  // Pairs are replaced before lone carriage returns; the other order would turn each "\r\n" into
  // two line breaks. "a\r\nb\rc" becomes "a\nb\nc\n".
  T.replace("\r\n", "\n");
  T.replace('\r', '\n');
  // An empty description stays empty, so its section has no body line.
  if (!T.isEmpty() && !T.endsWith('\n')) T += '\n';
  return T;
}

}  // namespace

TDBInfoDlg::TDBInfoDlg(const std::string& SourceInfo, const std::string& DestInfo, QWidget* Parent)
    : QDialog(Parent) {
  setObjectName("DBInfoDlg");
  setWindowTitle(tr("Database Information"));
  auto* Bar = new QToolBar(this);
  Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Each toolbar button gets its object name, caption and a standard style icon, with the text
  // beside the icon.
  auto Button = [this, Bar](const char* Name, const QString& Caption, QStyle::StandardPixmap Icon) {
    auto* B = new QToolButton(Bar);
    B->setObjectName(QString::fromLatin1(Name));
    B->setText(Caption);
    B->setIcon(style()->standardIcon(Icon));
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Bar->addWidget(B);
    return B;
  };
  QToolButton* btnClose = Button("btnClose", tr("Close"), QStyle::SP_DialogCloseButton);
  QToolButton* btnCopy = Button("btnCopy", tr("Copy"), QStyle::SP_FileDialogDetailedView);
  connect(btnClose, &QToolButton::clicked, this, &QDialog::accept);
  connect(btnCopy, &QToolButton::clicked, this, &TDBInfoDlg::Copy);

  auto* Pages = new QTabWidget(this);
  FmemInfo = new QPlainTextEdit(Pages);
  FmemInfo->setObjectName("memInfo");
  FmemInfo->setReadOnly(true);
  FmemInfo->setPlainText(InfoText(SourceInfo, DestInfo));
  Pages->addTab(FmemInfo, tr(" Info"));

  auto* Main = new QVBoxLayout(this);
  Main->addWidget(Bar);
  Main->addWidget(Pages, 1);
  resize(460, 300);
}

QString TDBInfoDlg::InfoText(const std::string& SourceInfo, const std::string& DestInfo) {
  QString Text;
  if (!SourceInfo.empty()) Text += "[Source DB]\n" + Lines(SourceInfo) + "\n";
  // The target section is always written; an empty DestInfo gives "[Target DB]\n\n".
  Text += "[Target DB]\n" + Lines(DestInfo) + "\n";
  return Text;
}

// Copies what the page shows, which is the InfoText built in the constructor.
void TDBInfoDlg::Copy() { QApplication::clipboard()->setText(FmemInfo->toPlainText()); }
