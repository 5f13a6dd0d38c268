/*
 * Builds the scheduled-task dialogs: a wizard that creates or edits one task, and a list that
 * shows all tasks and runs, deletes or edits them through each dialog's FScheduler. The wizard
 * maps the schedule combo index to a TTaskScheduleKind through the same five-entry order used in
 * ScheduleNames, EditTask and Schedule, so those three must stay in step. A wizard is in edit mode
 * once EditTask has stored the old name, and Ok then calls Change instead of Create. The list
 * keeps FTasks in the grid's row order, and SelectedName and Properties look tasks up through it.
 */
#include "gui/main/TaskDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/common/ExceptionBox.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "sessions/BatchFile.h"

namespace {

constexpr int MAX_DAY_OF_MONTH = 31;
// Indexed 0 to 6 starting from Sunday, and each box's index is the day number that Schedule stores
// and EditTask reads. The names are only marked here; tr translates them in the same context when
// the boxes are made.
const char* const DAY_NAMES[] = {QT_TRANSLATE_NOOP("TNewTaskWizard", "Sun"), QT_TRANSLATE_NOOP("TNewTaskWizard", "Mon"),
                                 QT_TRANSLATE_NOOP("TNewTaskWizard", "Tue"), QT_TRANSLATE_NOOP("TNewTaskWizard", "Wed"),
                                 QT_TRANSLATE_NOOP("TNewTaskWizard", "Thu"), QT_TRANSLATE_NOOP("TNewTaskWizard", "Fri"),
                                 QT_TRANSLATE_NOOP("TNewTaskWizard", "Sat")};

QPushButton* Button(const char* Name, const QString& Caption, QWidget* Parent) {
  auto* B = new QPushButton(Caption, Parent);
  B->setObjectName(QString::fromLatin1(Name));
  // Not auto-default, so Enter does not press whichever of these buttons has focus.
  B->setAutoDefault(false);
  return B;
}

}  // namespace

QStringList TNewTaskWizard::ScheduleNames() {
  // The order here is the combo's index order, and the Kinds arrays and the index tests in
  // KindChanged follow it: 0 Once, 1 Daily, 2 Weekly, 3 Monthly, 4 at start-up.
  return {tr("Once"), tr("Daily"), tr("Weekly"), tr("Monthly"), tr("At system start-up")};
}

TNewTaskWizard::TNewTaskWizard(const QString& Program, QWidget* Parent) : QDialog(Parent) {
  setObjectName("NewTaskWizard");
  setWindowTitle(tr("Scheduled task wizard"));
  auto* Form = new QFormLayout;
  FedtTaskName = new QLineEdit(this);
  FedtTaskName->setObjectName("edtTaskName");
  Form->addRow(tr("Task Name"), FedtTaskName);
  FcbbSchedule = new QComboBox(this);
  FcbbSchedule->setObjectName("cbbSchedule");
  FcbbSchedule->addItems(ScheduleNames());
  // The wizard starts on Daily, with the date set to tomorrow and the time to 02:00.
  FcbbSchedule->setCurrentIndex(1);
  Form->addRow(tr("Schedule"), FcbbSchedule);
  FdtpDate = new QDateEdit(QDate::currentDate().addDays(1), this);
  FdtpDate->setObjectName("dtpDate");
  FdtpDate->setCalendarPopup(true);
  FdtpDate->setDisplayFormat("yyyy-MM-dd");
  Form->addRow(tr("Date"), FdtpDate);
  FdtpTime = new QTimeEdit(QTime(2, 0), this);
  FdtpTime->setObjectName("dtpTime");
  FdtpTime->setDisplayFormat("HH:mm");
  Form->addRow(tr("Time"), FdtpTime);
  auto* DaysCell = new QWidget(this);
  auto* DaysRow = new QHBoxLayout(DaysCell);
  DaysRow->setContentsMargins(0, 0, 0, 0);
  for (int I = 0; I < 7; ++I) {
    auto* C = new QCheckBox(tr(DAY_NAMES[I]), DaysCell);
    C->setObjectName(tr("chkDay%1").arg(I));
    DaysRow->addWidget(C);
    FchkDays << C;
  }
  Form->addRow(tr("Days of Week"), DaysCell);
  FedtDaysOfMonth = new QLineEdit(this);
  FedtDaysOfMonth->setObjectName("edtDaysOfMonth");
  FedtDaysOfMonth->setPlaceholderText(tr("1, 15"));
  Form->addRow(tr("Days of Month"), FedtDaysOfMonth);
  auto* ProgramCell = new QWidget(this);
  auto* ProgramRow = new QHBoxLayout(ProgramCell);
  ProgramRow->setContentsMargins(0, 0, 0, 0);
  FedtProgram = new QLineEdit(Program, ProgramCell);
  FedtProgram->setObjectName("edtProgram");
  FedtProgram->setMinimumWidth(320);
  auto* Browse = new QToolButton(ProgramCell);
  Browse->setText(tr("..."));
  ProgramRow->addWidget(FedtProgram);
  ProgramRow->addWidget(Browse);
  Form->addRow(tr("Program"), ProgramCell);
  connect(Browse, &QToolButton::clicked, this, [this] {
    const QString File = QFileDialog::getOpenFileName(this, QString(), FedtProgram->text(),
                                                      QString::fromStdString(BATCH_FILE_FILTER).section('|', 0, 0));
    if (!File.isEmpty()) FedtProgram->setText(File);
  });

  auto* OK = Button("btnOK", tr("OK"), this);
  OK->setDefault(true);
  auto* Cancel = Button("btnCancel", tr("Cancel"), this);
  connect(OK, &QPushButton::clicked, this, &TNewTaskWizard::Ok);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FcbbSchedule, &QComboBox::currentIndexChanged, this, &TNewTaskWizard::KindChanged);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(OK);
  Buttons->addWidget(Cancel);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Form);
  Main->addLayout(Buttons);
  // Called once here so the enabled fields match the initial Daily choice before any signal fires.
  KindChanged();
}

void TNewTaskWizard::KindChanged() {
  const int Kind = FcbbSchedule->currentIndex();
  // The date is enabled only for Once and the time for every kind except start-up. The weekday
  // boxes are enabled only for Weekly and the month days only for Monthly. Schedule reads the
  // date, weekdays and month days only for their own kind.
  FdtpDate->setEnabled(Kind == 0);
  FdtpTime->setEnabled(Kind != 4);
  for (QCheckBox* C : FchkDays) C->setEnabled(Kind == 2);
  FedtDaysOfMonth->setEnabled(Kind == 3);
}

void TNewTaskWizard::EditTask(const TScheduledTask& Task) {
  // A non-empty FOldName is what puts the wizard in edit mode for Ok.
  FOldName = Q(Task.Name);
  FedtTaskName->setText(FOldName);
  // A command that UnquoteProgram cannot parse is shown as it stands.
  FedtProgram->setText(Q(TTaskScheduler::UnquoteProgram(Task.Command).value_or(Task.Command)));
  const TTaskSchedule& S = Task.Schedule;
  static const TTaskScheduleKind Kinds[] = {TTaskScheduleKind::Once, TTaskScheduleKind::Daily,
                                            TTaskScheduleKind::Weekly, TTaskScheduleKind::Monthly,
                                            TTaskScheduleKind::AtStartup};
  // If no entry matches the task's kind, the combo keeps its Daily default.
  for (int I = 0; I < 5; ++I)
    if (Kinds[I] == S.Kind) FcbbSchedule->setCurrentIndex(I);
  if (S.Kind == TTaskScheduleKind::Once) FdtpDate->setDate(QDate(S.Year, S.Month, S.Day));
  FdtpTime->setTime(QTime(S.Hour, S.Minute));
  for (int D : S.DaysOfWeek)
    if (D >= 0 && D < 7) FchkDays[D]->setChecked(true);
  QStringList Days;
  for (int D : S.DaysOfMonth) Days << QString::number(D);
  FedtDaysOfMonth->setText(Days.join(", "));
}

// Message comes back empty when the schedule is valid, or else holds the first problem found. S is
// returned either way, possibly only partly filled, so callers must check Message before using it.
TTaskSchedule TNewTaskWizard::Schedule(QString& Message) const {
  TTaskSchedule S;
  Message.clear();
  static const TTaskScheduleKind Kinds[] = {TTaskScheduleKind::Once, TTaskScheduleKind::Daily,
                                            TTaskScheduleKind::Weekly, TTaskScheduleKind::Monthly,
                                            TTaskScheduleKind::AtStartup};
  // The combo holds the five ScheduleNames entries, so its index selects one of the five kinds
  // here.
  S.Kind = Kinds[FcbbSchedule->currentIndex()];
  S.Hour = FdtpTime->time().hour();
  S.Minute = FdtpTime->time().minute();
  if (S.Kind == TTaskScheduleKind::Once) {
    S.Year = FdtpDate->date().year();
    S.Month = FdtpDate->date().month();
    S.Day = FdtpDate->date().day();
  }
  if (S.Kind == TTaskScheduleKind::Weekly) {
    for (int I = 0; I < 7; ++I)
      if (FchkDays[I]->isChecked()) S.DaysOfWeek.push_back(I);
    if (S.DaysOfWeek.empty()) Message = tr("Please select the days of the week.");
  }
  if (S.Kind == TTaskScheduleKind::Monthly) {
    // Empty pieces between commas are dropped, and each piece is trimmed before parsing. "1,,15"
    // gives {1, 15}. "1, ,15" fails, because its blank middle piece is not empty until it is
    // trimmed and then does not parse as a number.
    for (const QString& Part : FedtDaysOfMonth->text().split(',', Qt::SkipEmptyParts)) {
      bool Ok = false;
      const int Day = Part.trimmed().toInt(&Ok);
      if (!Ok || Day < 1 || Day > MAX_DAY_OF_MONTH) {
        Message = tr("Please enter days of the month from 1 to 31, separated by commas.");
        // The first bad piece ends parsing at once, leaving in S the days read before it.
        return S;
      }
      S.DaysOfMonth.push_back(Day);
    }
    // This is reached without a message only when every piece was valid, so it catches a field
    // that is blank or holds only commas.
    if (S.DaysOfMonth.empty()) Message = tr("Please enter days of the month from 1 to 31, separated by commas.");
  }
  return S;
}

void TNewTaskWizard::Ok() {
  // The checks run in the order name, schedule, program, and the first failure stops with a
  // message. Only the name and program failures move the focus.
  const QString Name = FedtTaskName->text().trimmed();
  if (Name.isEmpty()) {
    TMessageService::Information(this, tr("Please enter the task name."));
    FedtTaskName->setFocus();
    return;
  }
  QString Message;
  const TTaskSchedule S = Schedule(Message);
  if (!Message.isEmpty()) {
    TMessageService::Information(this, Message);
    return;
  }
  if (FedtProgram->text().trimmed().isEmpty()) {
    TMessageService::Information(this, tr("Please select the program to run."));
    FedtProgram->setFocus();
    return;
  }
  // A failing Create or Change shows the error and keeps the wizard open, so the user can correct
  // the input and retry.
  try {
    if (FOldName.isEmpty())
      FScheduler.Create(Name.toStdString(), S, FedtProgram->text().trimmed().toStdString());
    else
      FScheduler.Change(FOldName.toStdString(), Name.toStdString(), S, FedtProgram->text().trimmed().toStdString());
  } catch (const std::exception& E) {
    ShowException(this, E, "TNewTaskWizard.Ok");
    return;
  }
  accept();
}

TTaskListForm::TTaskListForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("TaskListForm");
  setWindowTitle(tr("Task Scheduler"));
  // Sorting is left off, so row N shows FTasks[N]; SelectedName and Properties rely on this.
  FgrdTasks = new QTableWidget(0, 4, this);
  FgrdTasks->setObjectName("grdTasks");
  FgrdTasks->setHorizontalHeaderLabels({tr("Name"), tr("Schedule"), tr("Next Run"), tr("Command")});
  FgrdTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  FgrdTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  FgrdTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FgrdTasks->horizontalHeader()->setStretchLastSection(true);
  FgrdTasks->verticalHeader()->hide();

  auto* Buttons = new QHBoxLayout;
  auto* New = Button("btnNewTask", tr("New Task"), this);
  auto* Properties = Button("btnProperties", tr("Properties"), this);
  auto* Run = Button("btnRun", tr("Run"), this);
  auto* Delete = Button("btnDelete", tr("Delete"), this);
  auto* RefreshButton = Button("btnRefresh", tr("Refresh"), this);
  auto* Close = Button("btnClose", tr("Close"), this);
  for (QPushButton* B : {New, Properties, Run, Delete, RefreshButton}) Buttons->addWidget(B);
  Buttons->addStretch();
  Buttons->addWidget(Close);

  connect(New, &QPushButton::clicked, this, [this] {
    // A temporary wizard with no program filled in; the list is reloaded only when it was
    // accepted.
    if (TNewTaskWizard(QString(), this).exec() == QDialog::Accepted) Refresh();
  });
  connect(Properties, &QPushButton::clicked, this, [this] {
    const QString Name = SelectedName();
    if (Name.isEmpty()) return;
    for (const TScheduledTask& T : FTasks)
      if (Q(T.Name) == Name) {
        // Editing is refused when UnquoteProgram cannot recover a program path from the task's
        // command.
        if (!TTaskScheduler::UnquoteProgram(T.Command)) {
          TMessageService::Information(this, tr("The command of this task was changed outside the program; "
                                             "change it in the crontab."));
          return;
        }
        TNewTaskWizard W(QString(), this);
        W.EditTask(T);
        if (W.exec() == QDialog::Accepted) Refresh();
        return;
      }
  });
  connect(Run, &QPushButton::clicked, this, [this] {
    const QString Name = SelectedName();
    if (Name.isEmpty()) return;
    try {
      // Running a task does not reload the list, so Next Run stays as it was until the next
      // Refresh.
      FScheduler.RunNow(Name.toStdString());
    } catch (const std::exception& E) {
      ShowException(this, E, "TTaskListForm.RunNow");
    }
  });
  connect(Delete, &QPushButton::clicked, this, [this] {
    const QString Name = SelectedName();
    if (Name.isEmpty() || !TMessageService::Confirm(this, tr("Delete task \"%1\"?").arg(Name))) return;
    try {
      FScheduler.Delete(Name.toStdString());
    } catch (const std::exception& E) {
      ShowException(this, E, "TTaskListForm.Delete");
    }
    // The list is reloaded even after a failed delete, so it shows what the scheduler holds.
    Refresh();
  });
  connect(RefreshButton, &QPushButton::clicked, this, &TTaskListForm::Refresh);
  connect(Close, &QPushButton::clicked, this, &QDialog::accept);

  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FgrdTasks);
  Main->addLayout(Buttons);
  resize(820, 360);
  Refresh();
}

void TTaskListForm::Refresh() {
  try {
    FTasks = FScheduler.List();
  } catch (const std::exception& E) {
    // On a failed listing the grid is emptied rather than left showing old rows.
    FTasks.clear();
    ShowException(this, E, "TTaskListForm.Refresh");
  }
  FgrdTasks->setRowCount(static_cast<int>(FTasks.size()));
  for (int Row = 0; Row < static_cast<int>(FTasks.size()); ++Row) {
    const TScheduledTask& T = FTasks[Row];
    // NextRun is in seconds since the epoch and is shown in local time. A task without one gets an
    // empty cell.
    const QString Next = T.NextRun ? QDateTime::fromSecsSinceEpoch(*T.NextRun).toString("yyyy-MM-dd HH:mm") : QString();
    const QStringList Cells = {Q(T.Name), Q(T.Schedule.Describe()), Next, Q(T.Command)};
    // setItem gives each new item to the table, which replaces the item previously in that cell.
    for (int Col = 0; Col < Cells.size(); ++Col) FgrdTasks->setItem(Row, Col, new QTableWidgetItem(Cells[Col]));
  }
  FgrdTasks->resizeColumnsToContents();
}

QString TTaskListForm::SelectedName() {
  const int Row = FgrdTasks->currentRow();
  if (Row < 0 || Row >= static_cast<int>(FTasks.size())) {
    // The no-selection message is shown here, so callers only need to return on an empty name.
    TMessageService::Information(this, tr("Please select a task."));
    return {};
  }
  return Q(FTasks[Row].Name);
}
