#pragma once
// The scheduled-task dialogs over the crontab scheduler: the task list ("Task Scheduler") and the
// dialog that creates or changes one task ("Scheduled task wizard").
#include <QDialog>

#include "sessions/TaskScheduler.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;
class QTimeEdit;

class TNewTaskWizard : public QDialog {
  Q_OBJECT
public:
  //! Schedule choices in the order of the schedule list.
  static QStringList ScheduleNames();

  //! Creates a task running Program (prefilled when given).
  explicit TNewTaskWizard(const QString& Program = QString(), QWidget* Parent = nullptr);
  //! Changes the existing Task.
  void EditTask(const TScheduledTask& Task);

  //! The schedule as entered; an empty message when it is complete, else the reason.
  TTaskSchedule Schedule(QString& Message) const;

private:
  void Ok();
  void KindChanged();

  TTaskScheduler FScheduler;
  QString FOldName;  // empty when creating
  QLineEdit* FedtTaskName;
  QComboBox* FcbbSchedule;
  QDateEdit* FdtpDate;
  QTimeEdit* FdtpTime;
  QList<QCheckBox*> FchkDays;
  QLineEdit* FedtDaysOfMonth;
  QLineEdit* FedtProgram;
};

class TTaskListForm : public QDialog {
  Q_OBJECT
public:
  explicit TTaskListForm(QWidget* Parent = nullptr);
  //! Reads the tasks again.
  void Refresh();

private:
  //! The selected task's name; empty (after saying so) when none is selected.
  QString SelectedName();

  TTaskScheduler FScheduler;
  std::vector<TScheduledTask> FTasks;
  QTableWidget* FgrdTasks;
};
