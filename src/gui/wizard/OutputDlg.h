#pragma once
// The convert page ("Convert") and the execute concern: the run of the session through the engine's
// session executor, with the progress outputer driving the page's bar, labels and output memo
// (and, for a folder, the batch outputer driving the file-level bar). The run happens on the
// interface's thread; the record loop lets pending events through between records, which is how
// "Stop" reaches the executor.
#include <memory>

#include "engine/run/ProgressBatchOutputer.h"
#include "engine/run/ProgressConvertOutputer.h"
#include "gui/wizard/ConvertSessionViewConfiguration.h"
#include "gui/wizard/ProgressViews.h"
#include "gui/wizard/TypedController.h"
#include "gui/wizard/UIPackage.h"
#include "gui/wizard/WizardDlg.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TConvertSessionExecutor;

class TOutputDlg : public TConvertDlg {
  Q_OBJECT
public:
  explicit TOutputDlg(QWidget* Parent = nullptr);
  void SetRunning() override;
  void SetIdle() override;
  bool Running() const override { return FRunning; }
  bool CanClose() override { return !FRunning; }

protected:
  TOutputDlg(const QString& FormName, bool WithBatch, QWidget* Parent);

private:
  void Stop();

  bool FRunning = false;
};

//! The convert page of a folder: adds the file-level progress.
class TOutputAllDlg : public TOutputDlg {
  Q_OBJECT
public:
  explicit TOutputAllDlg(QWidget* Parent = nullptr);
};

class TOutputUIPackage : public TPartUIPackage {
public:
  void Bind(QWidget* Form) override;
  QWidget* Form = nullptr;
  QProgressBar* pbConvert = nullptr;
  QLabel* lblMessage = nullptr;
  QLabel* lblNotify = nullptr;
  QLabel* lblPercent = nullptr;
  QPlainTextEdit* memOutput = nullptr;
  //! Optional: the rows per table of a session with related tables.
  QTableWidget* grdTableCounts = nullptr;
};

class TConvertExecuteUIPackage : public TOutputUIPackage {
public:
  void Bind(QWidget* Form) override;
  QPushButton* btnView = nullptr;
  //! Optional: shows the log file of the last run.
  QPushButton* btnOpenLog = nullptr;
};

class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
public:
  void Bind(QWidget* Form) override;
  QProgressBar* pbBatch = nullptr;
  QLabel* lblBatchPercent = nullptr;
  QLabel* lblBatchMessage = nullptr;
  QLabel* lblBatchNotify = nullptr;
};

//! Given no option object: the run reads the whole session.
class TConvertSessionExecuteController
    : public TTypedController<TDataConvertModel, TOutputUIPackage, TDataConvertView, TExecuteController>,
      private TRunPageView {
public:
  TConvertSessionExecuteController();
  ~TConvertSessionExecuteController() override;

  void InitUI() override;
  //! Checks the destination connection, then runs the session into the page; false when it did
  //! not run or failed.
  bool Execute() override;
  void Stop() override;

  TConvertSessionExecutor& Executor() const { return *FExecutor; }
  TProgressConvertOutputer& Outputer() { return FOutputer; }

protected:
  //! Called before the run: the N-to-1 controller binds its batch outputer here.
  virtual void PrepareExecutor() {}

  std::unique_ptr<TConvertSessionExecutor> FExecutor;

private:
  void AddLine(const std::string& Text) override;
  void Refresh() override;
  //! A "Table <name>: <n> rows" line of the run becomes a row of grdTableCounts.
  void ShowTableCount(const std::string& Line);
  //! Shows the log file of the last run in the log viewer.
  void OpenRunLog();

  TProgressConvertOutputer FOutputer;
  TQtProgressBarView FBar;
  TQtLabelView FMessage, FPercent, FNotify;
  QPlainTextEdit* FMemo = nullptr;
  QTableWidget* FTableCounts = nullptr;
  QPushButton* FOpenLog = nullptr;
  //! The log file the last run wrote ("" before a run).
  std::string FRunLog;
  //! The related-tables runner's closing line of the current run ("" for a one-table run).
  std::string FRelatedResult;
};

class TNItemConvertSessionExecuteController
    : public TTypedController<TDataConvertModel, TNItemConvertExecuteUIPackage, TDataConvertView,
                              TConvertSessionExecuteController> {
public:
  void InitUI() override;

protected:
  void PrepareExecutor() override;

private:
  TProgressBatchOutputer FBatchOutputer;
  TQtProgressBarView FBatchBar;
  TQtLabelView FBatchMessage, FBatchPercent, FBatchNotify;
};
