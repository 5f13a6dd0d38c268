#pragma once
// "Create Batch File": the logons that go into the session file (passwords masked), the session,
// log and script names, and the buttons whose work is TLogonBatchFileCreateLogic's.
#include <QDialog>

#include <functional>

#include "sessions/BatchFile.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class TLogonBatchFileCreateDlg : public QDialog, public TBatchFileDialog, private TBatchDialogActions {
  Q_OBJECT
public:
  //! Hands the written script to the scheduled-task dialogs; without one the button is hidden.
  using TScheduler = std::function<void(const std::string& BatchFile)>;

  explicit TLogonBatchFileCreateDlg(TScheduler Scheduler = nullptr, QWidget* Parent = nullptr);

  void SetLogons(TDBLogonOption* SourceLogon, TDBLogonOption* TargetLogon) override;
  void SetSessionKey(const std::string& Key) override;
  void SetFileNames(const std::string& SessionFile, const std::string& LogFile, const std::string& BatchFile) override;
  bool Execute() override;

private:
  void ShowMessage(const std::string& Text) override;
  void OpenFile(const std::string& FileName) override;
  void ScheduleTask(const std::string& BatchFile) override;
  void Click(bool Schedule);
  void ShowLogons();

  TLogonBatchFileCreateLogic FLogic;
  TScheduler FScheduler;
  bool FCreated = false;
  QFormLayout* FForm;
  QLabel* FlblSourceDBType;
  QLabel* FlblSourceDBOptionString;
  QLabel* FlblDestDBType;
  QLabel* FlblDestDBOptionString;
  QLineEdit* FedtSessionFile;
  QLineEdit* FedtLogFile;
  QLineEdit* FedtBatchFile;
};
