/*
 * Asks where to save a session and whether to also make a batch file, and TSessionSaveUI hands
 * this dialog and the unsaved-changes question to the session-saving flow. Execute copies the
 * caller's data into the controls, runs the dialog modally and writes the chosen name and batch
 * choice back. "OK" and the batch button both go through Accept, which runs CheckFile first, so
 * the dialog closes only once CheckSessionFileName accepts the name. Execute sets FDefaultExt
 * before any check can run, and it resets FBatchRequested so an earlier batch choice does not
 * carry over.
 */
#include "gui/wizard/SessionSaveDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/common/MessageService.h"
#include "gui/main/HelpBrowser.h"
#include "gui/wizard/FileNameEdit.h"

TSessionSaveDlg::TSessionSaveDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName("SessionSaveDlg");
  setWindowTitle(tr("Save Session"));
  auto* Layout = new QVBoxLayout(this);
  FlblSessionDesc = new QLabel(this);
  FlblSessionDesc->setObjectName("lblSessionDesc");
  FlblSessionDesc->setWordWrap(true);
  FlblSessionDesc->setMinimumWidth(460);
  Layout->addWidget(FlblSessionDesc);
  auto* FileLabel = new QLabel(tr("Session File"), this);
  FileLabel->setObjectName("lblSessionFile");
  Layout->addWidget(FileLabel);
  // The edit starts with no filter and no default extension; Execute sets both from the caller's
  // data.
  FedtSessionFile = new TFileNameEdit("edtSessionFile", TFileNameEdit::TKind::fkSaveFile, QString(), QString(), this);
  FedtSessionFile->setMinimumWidth(460);
  // The name is all this dialog asks: Enter in it saves, as the default button would.
  FedtSessionFile->SetEnterPassesOn(true);
  Layout->addWidget(FedtSessionFile);
  FlblLogonNote = new QLabel(this);
  FlblLogonNote->setObjectName("lblLogonNote");
  FlblLogonNote->setWordWrap(true);
  FlblLogonNote->setMinimumWidth(460);
  Layout->addWidget(FlblLogonNote);
  auto* Buttons = new QHBoxLayout;
  auto* Help = new QPushButton(tr("Help"), this);
  Help->setObjectName("btnHelp");
  Help->setAutoDefault(false);
  // F1 is the keyboard's way to help: the button takes no Tab stop, so the page's first field keeps
  // the first focus.
  Help->setFocusPolicy(Qt::ClickFocus);
  ConnectHelpButton(Help);
  Buttons->addWidget(Help);
  Buttons->addStretch(1);
  auto* Save = new QPushButton(tr("OK"), this);
  Save->setObjectName("btnSave");
  // Only "OK" is the default button; the others turn auto-default off, so taking focus does not
  // make them the default.
  Save->setDefault(true);
  auto* Batch = new QPushButton(tr("Save && Make Batch File"), this);
  Batch->setObjectName("btnBatch");
  Batch->setAutoDefault(false);
  auto* Cancel = new QPushButton(tr("Cancel"), this);
  Cancel->setObjectName("btnCancel");
  Cancel->setAutoDefault(false);
  Buttons->addWidget(Save);
  Buttons->addWidget(Batch);
  Buttons->addWidget(Cancel);
  Layout->addLayout(Buttons);
  // The dialog's size follows the layout, so hiding the logon note makes the dialog smaller.
  Layout->setSizeConstraint(QLayout::SetFixedSize);
  // Both save buttons run the same check and differ only in the flag; Cancel closes without any
  // check.
  connect(Save, &QPushButton::clicked, this, [this] { Accept(false); });
  connect(Batch, &QPushButton::clicked, this, [this] { Accept(true); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TSessionSaveDlg::CheckFile() {
  const TSessionFileCheck Check = CheckSessionFileName(FedtSessionFile->Text().toStdString(), FDefaultExt);
  // The check may return a completed name, which replaces the typed one even when the check fails,
  // so the user sees the name that was checked.
  if (!Check.FileName.empty()) FedtSessionFile->SetText(QString::fromStdString(Check.FileName));
  if (Check.Ok) return true;
  TMessageService::Information(this, QString::fromStdString(Check.Message));
  // Focus goes to the inner line edit so the rejected name can be corrected at once.
  FedtSessionFile->Edit()->setFocus();
  return false;
}

void TSessionSaveDlg::Accept(bool Batch) {
  if (!CheckFile()) return;
  // The flag is set only after the check has passed.
  FBatchRequested = Batch;
  accept();
}

bool TSessionSaveDlg::Execute(TSessionSaveDialogData& Data) {
  FDefaultExt = Data.DefaultExt;
  FedtSessionFile->SetFilter(QString::fromStdString(Data.Filter));
  FedtSessionFile->SetDefaultExt(QString::fromStdString(Data.DefaultExt));
  FedtSessionFile->SetText(QString::fromStdString(Data.FileName));
  FlblSessionDesc->setText(QString::fromStdString(Data.Description));
  FlblLogonNote->setText(QString::fromStdString(Data.LogonNote));
  // With no note the label is hidden and the fixed-size dialog shrinks.
  FlblLogonNote->setVisible(!Data.LogonNote.empty());
  FBatchRequested = false;
  const bool Ok = exec() == QDialog::Accepted;
  // On cancel Data.FileName keeps the caller's value; on success it takes the trimmed text.
  if (Ok) Data.FileName = FedtSessionFile->Text().trimmed().toStdString();
  // A cancelled dialog never reports a batch request, whichever button was pressed before.
  Data.BatchRequested = Ok && FBatchRequested;
  return Ok;
}

TSaveChoice TSessionSaveUI::AskSave(const std::string& Question) {
  // The question is parented on the active window, which may be none.
  switch (TMessageService::AskUnsaved(QApplication::activeWindow(), QString::fromStdString(Question))) {
    case TUnsavedAnswer::Save:
      return TSaveChoice::Save;
    case TUnsavedAnswer::Discard:
      return TSaveChoice::Discard;
    case TUnsavedAnswer::Cancel:
      break;
  }
  // Cancel, and any answer the switch does not list, both give Cancel.
  return TSaveChoice::Cancel;
}

bool TSessionSaveUI::ExecuteSaveDialog(TSessionSaveDialogData& Data) {
  // The dialog lives on the stack and is destroyed when Execute returns.
  TSessionSaveDlg Dialog(QApplication::activeWindow());
  return Dialog.Execute(Data);
}
