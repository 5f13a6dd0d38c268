#include "gui/wizard/OutputDlg.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>

#include "dest/oracle/DBObjectFactory.h"
#include "engine/run/ConvertSessionExecutor.h"
#include "engine/run/IterativeConverter.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "gui/common/LogViewDlg.h"
#include "gui/common/MessageService.h"
#include "gui/main/ConnectionWork.h"
#include "logon/DBLogon.h"

namespace {

//! Rows of the per-table result shown before it scrolls.
constexpr int TABLE_COUNT_ROWS_SHOWN = 6;
//! The most of a run's log file "Open Run Log" shows: its end, where the run's result is.
constexpr qint64 RUN_LOG_SHOWN_BYTES = 8 * 1024 * 1024;

QLabel* NamedLabel(const char* Name, const QString& Text, QWidget* Parent) {
  auto* L = new QLabel(Text, Parent);
  L->setObjectName(Name);
  return L;
}

QProgressBar* NamedBar(const char* Name, QWidget* Parent) {
  auto* B = new QProgressBar(Parent);
  B->setObjectName(Name);
  B->setRange(0, 100);
  B->setValue(0);
  // The percent label beside the bar is the page's one percentage; the bar's own text would round
  // differently and disagree with it.
  B->setTextVisible(false);
  return B;
}

//! Progress labels in the page's order: notify (in blue) over message and percent.
void AddProgressRows(QVBoxLayout* Layout, QWidget* Parent, const char* Notify, const char* Message, const char* Percent,
                     const char* Bar) {
  auto* NotifyLabel = NamedLabel(Notify, QString(), Parent);
  NotifyLabel->setStyleSheet("color: blue");
  Layout->addWidget(NotifyLabel);
  auto* Row = new QHBoxLayout;
  // A long status line is cut rather than pushing the percent aside.
  QLabel* MessageLabel = NamedLabel(Message, QString(), Parent);
  MessageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Row->addWidget(MessageLabel, 1);
  QLabel* PercentLabel = NamedLabel(Percent, QString(), Parent);
  PercentLabel->setMinimumWidth(60);
  PercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Row->addWidget(PercentLabel);
  Layout->addLayout(Row);
  Layout->addWidget(NamedBar(Bar, Parent));
}

}  // namespace

TOutputDlg::TOutputDlg(QWidget* Parent) : TOutputDlg("OutputDlg", false, Parent) {}

TOutputDlg::TOutputDlg(const QString& FormName, bool WithBatch, QWidget* Parent)
    : TConvertDlg(FormName, tr("Convert Data"), Parent) {
  if (WithBatch) AddProgressRows(WorkLayout(), this, "lblBatchNotify", "lblBatchMessage", "lblBatchPercent", "pbBatch");
  AddProgressRows(WorkLayout(), this, "lblNotify", "lblMessage", "lblPercent", "pbConvert");
  // The rows each table received, shown after a run of a session with related tables.
  auto* Counts = new QTableWidget(0, 2, this);
  Counts->setObjectName("grdTableCounts");
  Counts->setHorizontalHeaderLabels({tr("Table"), tr("Rows")});
  Counts->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  Counts->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  Counts->verticalHeader()->hide();
  Counts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Counts->setTabKeyNavigation(false);
  Counts->hide();
  WorkLayout()->addWidget(Counts);
  WorkLayout()->addWidget(NamedLabel("lbl1", tr("Output"), this));
  auto* Memo = new QPlainTextEdit(this);
  Memo->setObjectName("memOutput");
  Memo->setReadOnly(true);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  WorkLayout()->addWidget(Memo, 1);

  connect(AddButton("btnBack", tr("Back")), &QPushButton::clicked, this, [this] { DoBack(); });
  QPushButton* Stop = AddButton("btnStop", tr("Stop"));
  Stop->setEnabled(false);
  connect(Stop, &QPushButton::clicked, this, [this] { this->Stop(); });
  QPushButton* Save = AddButton("btnSaveConfig", tr("Save Session"));
  connect(Save, &QPushButton::clicked, this, [this] {
    if (OnSaveSession) OnSaveSession();
  });
  QPushButton* View = AddButton("btnView", tr("View"));
  View->setEnabled(false);
  connect(View, &QPushButton::clicked, this, [this] {
    if (OnView) OnView();
  });
  // The log file of the last run, once there is one.
  QPushButton* OpenLog = AddButton("btnOpenLog", tr("Open Run Log"));
  OpenLog->setEnabled(false);
  QPushButton* Close = AddButton("btnClose", tr("Close"));
  Close->setToolTip(tr("Close wizard and see import results"));
  connect(Close, &QPushButton::clicked, this, [this] { DoClose(); });
}

void TOutputDlg::SetRunning() {
  FRunning = true;
  for (const char* Name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) Button(Name)->setEnabled(false);
  Button("btnStop")->setEnabled(true);
}

void TOutputDlg::SetIdle() {
  FRunning = false;
  if (isVisible()) window()->setWindowTitle(windowTitle());
  for (const char* Name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) Button(Name)->setEnabled(true);
  Button("btnStop")->setEnabled(false);
}

void TOutputDlg::Stop() {
  if (OnStop) OnStop();
  // The wizard's title says the run is stopping until it has ended (SetIdle gives the page's
  // caption back); the application's own name stays as it is.
  window()->setWindowTitle(tr("%1 - Stopping…").arg(windowTitle()));
  // The run ends within its current batch; the wizard closes once it has.
  Button("btnClose")->setEnabled(true);
}

TOutputAllDlg::TOutputAllDlg(QWidget* Parent) : TOutputDlg("OutputAllDlg", true, Parent) {}

// ---- packages ----

void TOutputUIPackage::Bind(QWidget* F) {
  Form = F;
  pbConvert = FindControl<QProgressBar>(F, "pbConvert");
  lblMessage = FindControl<QLabel>(F, "lblMessage");
  lblNotify = FindControl<QLabel>(F, "lblNotify");
  lblPercent = FindControl<QLabel>(F, "lblPercent");
  memOutput = FindControl<QPlainTextEdit>(F, "memOutput");
  grdTableCounts = FindOptional<QTableWidget>(F, "grdTableCounts");
}

void TConvertExecuteUIPackage::Bind(QWidget* F) {
  TOutputUIPackage::Bind(F);
  btnView = FindControl<QPushButton>(F, "btnView");
  btnOpenLog = FindOptional<QPushButton>(F, "btnOpenLog");
}

void TNItemConvertExecuteUIPackage::Bind(QWidget* F) {
  TConvertExecuteUIPackage::Bind(F);
  pbBatch = FindControl<QProgressBar>(F, "pbBatch");
  lblBatchPercent = FindControl<QLabel>(F, "lblBatchPercent");
  lblBatchMessage = FindControl<QLabel>(F, "lblBatchMessage");
  lblBatchNotify = FindControl<QLabel>(F, "lblBatchNotify");
}

// ---- controllers ----

TConvertSessionExecuteController::TConvertSessionExecuteController() : FExecutor(std::make_unique<TConvertSessionExecutor>()) {}

TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

void TConvertSessionExecuteController::InitUI() {
  TOutputUIPackage* P = TypedPackage();
  if (!P || !P->pbConvert) return;
  FBar.SetBar(P->pbConvert);
  FMessage.SetLabel(P->lblMessage);
  FPercent.SetLabel(P->lblPercent);
  FNotify.SetLabel(P->lblNotify);
  FMemo = P->memOutput;
  FTableCounts = P->grdTableCounts;
  FOutputer.Monitor().Bind(&FBar, &FMessage, &FPercent, &FNotify);
  FOutputer.SetRunForm(this);
  if (auto* Execute = dynamic_cast<TConvertExecuteUIPackage*>(P); Execute && Execute->btnOpenLog) {
    FOpenLog = Execute->btnOpenLog;
    QObject::connect(FOpenLog, &QPushButton::clicked, FOpenLog, [this] { OpenRunLog(); });
  }
}

void TConvertSessionExecuteController::OpenRunLog() {
  QFile File(QString::fromStdString(FRunLog));
  QWidget* Parent = FOpenLog ? FOpenLog->window() : nullptr;
  if (!File.open(QIODevice::ReadOnly)) {
    TMessageService::Error(Parent, QApplication::translate("TConvertSessionExecuteController", "Can not open the run log \"%1\": %2")
                                       .arg(File.fileName(), File.errorString()));
    return;
  }
  QString Note = QApplication::translate("TConvertSessionExecuteController", "The log file of the last run: %1").arg(File.fileName());
  if (File.size() > RUN_LOG_SHOWN_BYTES) {
    File.seek(File.size() - RUN_LOG_SHOWN_BYTES);
    File.readLine();  // the first line shown is a whole one
    Note += QApplication::translate("TConvertSessionExecuteController", " (its last %L1 MB)").arg(RUN_LOG_SHOWN_BYTES / (1024 * 1024));
  }
  TLogViewDlg(QFileInfo(File.fileName()).fileName(), QString::fromUtf8(File.readAll()), Parent, Note).exec();
}

void TConvertSessionExecuteController::AddLine(const std::string& Text) {
  ShowTableCount(Text);
  if (!FMemo) return;
  FMemo->appendPlainText(QString::fromStdString(Text));
  FMemo->verticalScrollBar()->setValue(FMemo->verticalScrollBar()->maximum());
}

void TConvertSessionExecuteController::ShowTableCount(const std::string& Line) {
  // The related-tables runner ends its log with one line per table: "Table <name>: <n> rows".
  static const QRegularExpression Count("^Table (.+): (\\d+) rows$");
  const QRegularExpressionMatch M = Count.match(QString::fromStdString(Line));
  static const QRegularExpression Loaded("^\\d+ records loaded into \\d+ tables");
  if (Loaded.match(QString::fromStdString(Line)).hasMatch()) FRelatedResult = Line;
  if (!FTableCounts || !M.hasMatch()) return;
  const int Row = FTableCounts->rowCount();
  FTableCounts->insertRow(Row);
  FTableCounts->setItem(Row, 0, new QTableWidgetItem(M.captured(1)));
  auto* Rows = new QTableWidgetItem(M.captured(2));
  Rows->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FTableCounts->setItem(Row, 1, Rows);
  FTableCounts->resizeRowsToContents();
  int Height = FTableCounts->horizontalHeader()->height() + 2 * FTableCounts->frameWidth();
  for (int R = 0; R < FTableCounts->rowCount() && R < TABLE_COUNT_ROWS_SHOWN; ++R) Height += FTableCounts->rowHeight(R);
  FTableCounts->setFixedHeight(Height);
  FTableCounts->show();
}

void TConvertSessionExecuteController::Refresh() {
  if (FMemo) FMemo->window()->update();
}

bool TConvertSessionExecuteController::Execute() {
  if (!FSession) return false;
  if (TDBObjectFactory* Dest = DestDBObjectFactory())
    if (TDBLogon* Logon = Dest->GetLogon()) {
      // The check (and a reopen) waits off the window's thread; its error is shown here after.
      std::string Failure;
      Logon->SetMessageSink([&Failure](const std::string& Text) { Failure = Text; });
      bool Usable = false;
      try {
        Usable = RunOffWindowThread(&Logon->Connection(), [&] { return Logon->EnsureConnected(); });
      } catch (const std::exception& E) {
        Failure = E.what();
      }
      Logon->SetMessageSink(nullptr);
      if (!Failure.empty()) TMessageService::Error(FMemo ? FMemo->window() : nullptr, QString::fromStdString(Failure));
      if (!Usable) return false;
    }
  FOutputer.LogFileName = FSession->ConvertMiscOptions().LogFile;
  FOutputer.Reset();
  if (FTableCounts) {
    FTableCounts->setRowCount(0);
    FTableCounts->hide();
  }
  // The file is read and checked before the first record moves the bar: the page says so, and is
  // drawn with Stop usable before that starts (a Stop from now on ends the run before any item).
  FMessage.SetText(QApplication::translate("TConvertSessionExecuteController", "Checking the file…").toStdString());
  if (FOpenLog) FOpenLog->setEnabled(false);
  ProcessPendingMessages();
  FExecutor->SetSession(FSession);
  FExecutor->SetOutputer(&FOutputer);
  PrepareExecutor();
  FRelatedResult.clear();
  FRunLog = FOutputer.LogFileName;
  const auto LogWritten = [this] {
    if (FOpenLog) FOpenLog->setEnabled(!FRunLog.empty() && QFileInfo::exists(QString::fromStdString(FRunLog)));
  };
  bool Done = false;
  try {
    Done = FExecutor->Execute();
  } catch (...) {
    LogWritten();
    throw;
  }
  LogWritten();
  // A related-tables run ends with its own result line, the page's message. Its bar follows the
  // records as a one-table run's; one that moved no bar (items loaded at once report no records'
  // progress) is filled once the run went through.
  if (!FRelatedResult.empty()) {
    FMessage.SetText(FRelatedResult);
    if (Done && FBar.Position() == 0) {
      FBar.SetMax(1);
      FBar.SetPosition(1);
    }
  }
  return Done;
}

void TConvertSessionExecuteController::Stop() { FExecutor->Stop(); }

void TNItemConvertSessionExecuteController::InitUI() {
  TConvertSessionExecuteController::InitUI();
  TNItemConvertExecuteUIPackage* P = TypedPackage();
  if (!P || !P->pbBatch) return;
  FBatchBar.SetBar(P->pbBatch);
  FBatchMessage.SetLabel(P->lblBatchMessage);
  FBatchPercent.SetLabel(P->lblBatchPercent);
  FBatchNotify.SetLabel(P->lblBatchNotify);
  FBatchOutputer.Bind(&FBatchBar, &FBatchMessage, &FBatchPercent, &FBatchNotify,
                      TConvertSessionObjectFactory::ItemWord(FSession ? FSession->ConvertTypeOptions().SourceType : ""));
}

void TNItemConvertSessionExecuteController::PrepareExecutor() { FExecutor->SetBatchOutputer(&FBatchOutputer); }
