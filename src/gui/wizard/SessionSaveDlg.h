#pragma once
// "Save Session": the session file to save into, checked before the dialog closes (a bare name goes
// to the documents folder, a default extension, the file must be creatable), what is said about the
// logon saved with it, and the choice of also making a batch file. TSessionSaveUI gives the core's session-saving flow this dialog and its
// Yes/No question.
#include <QDialog>

#include "sessions/SessionManager.h"

class QLabel;
class QLineEdit;
class TFileNameEdit;

class TSessionSaveDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSessionSaveDlg(QWidget* Parent = nullptr);

  //! Shows the dialog with Data; true when it closed by "OK" or "Save && Make Batch File" after a
  //! successful check, with Data's FileName and BatchRequested filled.
  bool Execute(TSessionSaveDialogData& Data);
  //! The check of both buttons; true when the dialog may close.
  bool CheckFile();

private:
  void Accept(bool Batch);

  QLabel* FlblSessionDesc;
  QLabel* FlblLogonNote;  // whether the logon is saved with the session
  TFileNameEdit* FedtSessionFile;
  std::string FDefaultExt;
  bool FBatchRequested = false;
};

class TSessionSaveUI : public TSessionUI {
public:
  TSaveChoice AskSave(const std::string& Question) override;
  bool ExecuteSaveDialog(TSessionSaveDialogData& Data) override;
};
