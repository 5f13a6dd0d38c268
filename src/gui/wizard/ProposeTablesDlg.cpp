/*
 * Shows one fixed-font editor per proposed statement, each captioned with what the statement
 * creates, and passes the edited, non-empty statements to the TCreate callback when "Create
 * Tables" is pressed. If the callback throws, its message appears in the red error label and the
 * dialog stays open for another try; if it returns, the dialog is accepted. FEditors holds the
 * editors in statement order, which Statements() reads back.
 */
#include "gui/wizard/ProposeTablesDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "gui/common/QtString.h"
#include "gui/common/WaitCursor.h"
#include "tablecreate/ModelCreator.h"

namespace {

//! Text lines an editor shows before it scrolls.
constexpr int EDITOR_LINES = 7;

}  // namespace

TProposeTablesDlg::TProposeTablesDlg(const std::vector<std::string>& Statements, TCreate Create, QWidget* Parent)
    : QDialog(Parent), FCreate(std::move(Create)) {
  setObjectName("ProposeTablesDlg");
  setWindowTitle(tr("Propose Tables"));
  resize(760, 560);
  auto* Layout = new QVBoxLayout(this);
  auto* Intro = new QLabel(tr("The tables of the record element and of every element with an own table, in the "
                              "order they are created. Edit the statements as needed; if one fails, the "
                              "ones created before it are dropped again."),
                           this);
  Intro->setWordWrap(true);
  Layout->addWidget(Intro);

  auto* Scroll = new QScrollArea(this);
  Scroll->setWidgetResizable(true);
  auto* List = new QWidget(Scroll);
  auto* ListLayout = new QVBoxLayout(List);
  const QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (size_t I = 0; I < Statements.size(); ++I) {
    QString Caption = tr("Statement %1").arg(I + 1);
    try {
      // For index 1, Kind "TABLE" and Name "ORDERS" give "2. table ORDERS"; if CreatedBy throws,
      // the caption stays "Statement 2".
      const TCreatedObject Object = TModelCreator::CreatedBy(Statements[I]);
      Caption = tr("%1. %2 %3").arg(I + 1).arg(Q(Object.Kind).toLower(), Q(Object.Name));
    } catch (const std::exception&) {
      // The creator names the fault when the statement runs.
    }
    ListLayout->addWidget(new QLabel(Caption, List));
    auto* Editor = new QPlainTextEdit(Q(Statements[I]), List);
    Editor->setObjectName(QString("memStatement%1").arg(I + 1));
    Editor->setFont(Fixed);
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab goes on to the next statement and the buttons: a keyboard user is never held in an editor.
    Editor->setTabChangesFocus(true);
    // The height is the statement's newline count plus two lines, capped at EDITOR_LINES: a
    // statement with 2 newlines gets 4 lines, one with 20 gets 7, plus 12 pixels.
    const int Lines = std::min(EDITOR_LINES, static_cast<int>(Q(Statements[I]).count('\n')) + 2);
    Editor->setFixedHeight(Editor->fontMetrics().lineSpacing() * Lines + 12);
    ListLayout->addWidget(Editor);
    FEditors.push_back(Editor);
  }
  ListLayout->addStretch(1);
  Scroll->setWidget(List);
  Layout->addWidget(Scroll, 1);

  FError = new QLabel(this);
  FError->setObjectName("lblError");
  FError->setWordWrap(true);
  FError->setStyleSheet("color: #a00000;");
  FError->hide();
  Layout->addWidget(FError);

  auto* Buttons = new QDialogButtonBox(this);
  auto* CreateButton = Buttons->addButton(tr("Create Tables"), QDialogButtonBox::AcceptRole);
  CreateButton->setObjectName("btnCreate");
  auto* Cancel = Buttons->addButton(QDialogButtonBox::Cancel);
  Cancel->setObjectName("btnCancel");
  connect(CreateButton, &QPushButton::clicked, this, &TProposeTablesDlg::CreateTables);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Layout->addWidget(Buttons);
}

std::vector<std::string> TProposeTablesDlg::Statements() const {
  std::vector<std::string> Out;
  for (const QPlainTextEdit* E : FEditors) {
    // Each text is trimmed, and a blank editor is dropped, so the result can hold fewer statements
    // than were proposed.
    const QString Text = E->toPlainText().trimmed();
    if (!Text.isEmpty()) Out.push_back(S(Text));
  }
  return Out;
}

void TProposeTablesDlg::CreateTables() {
  try {
    // The wait cursor is held only while the callback runs and is released even when it throws.
    TWaitCursor Wait;
    FCreate(Statements());
  } catch (const std::exception& E) {
    // Replaces any earlier error text; the dialog is accepted only when the callback returned
    // normally.
    FError->setText(Q(E.what()));
    FError->show();
    return;
  }
  accept();
}
