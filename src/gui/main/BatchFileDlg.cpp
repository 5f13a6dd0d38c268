/*
 * Shows the source and target logons and takes a session, log and batch file name, handing them to
 * FLogic on OK or on "Create & Schedule Task". SetLogons, SetSessionKey and SetFileNames set it up
 * before Execute. Execute refreshes the logon rows, runs the dialog modally and returns whether
 * the creation went through. The dialog passes itself to FLogic's click handlers. Its ShowMessage,
 * OpenFile and ScheduleTask answer through a message box, the desktop's file opener and the
 * scheduler.
 */
#include "gui/main/BatchFileDlg.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/common/ExceptionBox.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/main/FileFilter.h"

namespace {

// Adds a labelled row with a line edit and a "..." button. The button opens a save or open file
// dialog starting at the edit's current text, and a cancelled file dialog leaves the text
// unchanged.
QLineEdit* FileEdit(QFormLayout* Form, QWidget* Parent, const QString& Label, const char* LabelName, const char* Name,
                    bool Save, const QString& Filter) {
  // The edit and the button share a margin-free cell, so they line up with the form's other
  // fields.
  auto* Cell = new QWidget(Parent);
  auto* Row = new QHBoxLayout(Cell);
  Row->setContentsMargins(0, 0, 0, 0);
  auto* Edit = new QLineEdit(Cell);
  Edit->setObjectName(Name);
  Edit->setMinimumWidth(360);
  auto* Browse = new QToolButton(Cell);
  Browse->setText(QObject::tr("..."));
  Row->addWidget(Edit);
  Row->addWidget(Browse);
  auto* L = new QLabel(Label, Parent);
  L->setObjectName(LabelName);
  Form->addRow(L, Cell);
  // Filter is captured by value and Edit by pointer; Parent as context ends the connection when
  // the dialog is destroyed.
  QObject::connect(Browse, &QToolButton::clicked, Parent, [Parent, Edit, Save, Filter] {
    const QString File = Save ? QFileDialog::getSaveFileName(Parent, QString(), Edit->text(), Filter)
                              : QFileDialog::getOpenFileName(Parent, QString(), Edit->text(), Filter);
    if (!File.isEmpty()) Edit->setText(File);
  });
  return Edit;
}

}  // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(TScheduler Scheduler, QWidget* Parent)
    : QDialog(Parent), FScheduler(std::move(Scheduler)) {
  setObjectName("LogonBatchFileCreateDlg");
  setWindowTitle(tr("Create Batch File"));
  auto* Form = new QFormLayout;
  auto Label = [this](const char* Name) {
    auto* L = new QLabel(this);
    L->setObjectName(Name);
    L->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return L;
  };
  // Each logon row pairs two selectable labels: the database type as the row's label and the
  // option string as its field.
  FlblSourceDBType = Label("lblSourceDBType");
  FlblSourceDBOptionString = Label("lblSourceDBOptionString");
  FlblDestDBType = Label("lblDestDBType");
  FlblDestDBOptionString = Label("lblDestDBOptionString");
  FlblSourceDBOptionString->setWordWrap(true);
  FlblDestDBOptionString->setWordWrap(true);
  Form->addRow(FlblSourceDBType, FlblSourceDBOptionString);
  Form->addRow(FlblDestDBType, FlblDestDBOptionString);
  // FForm is kept so ShowLogons can hide the row of a missing logon.
  FForm = Form;
  FedtSessionFile = FileEdit(Form, this, tr("Session File"), "lblSessionFile", "edtSessionFile", false,
                             tr("Xml Import Session (*.xif *.xin)"));
  FedtLogFile = FileEdit(Form, this, tr("Log File"), "lblLogFile", "edtLogFile", true, tr("Log files (*.log)"));
  FedtBatchFile = FileEdit(Form, this, tr("Batch File"), "lblBatchFile", "edtBatchFile", true, QtNameFilters(Q(BATCH_FILE_FILTER)));

  auto* btnOK = new QPushButton(tr("OK"), this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  // "&&" shows a single ampersand instead of marking a shortcut key.
  auto* btnScheduleTask = new QPushButton(tr("Create && Schedule Task"), this);
  btnScheduleTask->setObjectName("btnScheduleTask");
  // An empty TScheduler hides the scheduling button.
  btnScheduleTask->setVisible(static_cast<bool>(FScheduler));
  auto* btnCancel = new QPushButton(tr("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  connect(btnOK, &QPushButton::clicked, this, [this] { Click(false); });
  connect(btnScheduleTask, &QPushButton::clicked, this, [this] { Click(true); });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    // FCreated is cleared before rejecting, so Execute returns false.
    FCreated = false;
    reject();
  });
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(btnOK);
  Buttons->addWidget(btnScheduleTask);
  Buttons->addWidget(btnCancel);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Form);
  Main->addLayout(Buttons);
  // SetFixedSize holds the dialog at its layout's size hint, so it fits again when ShowLogons
  // hides rows.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TLogonBatchFileCreateDlg::SetLogons(TDBLogonOption* SourceLogon, TDBLogonOption* TargetLogon) {
  // Stored in FLogic's options; ShowLogons reads them when Execute runs, and a null logon hides
  // its row.
  FLogic.Options.SourceLogon = SourceLogon;
  FLogic.Options.TargetLogon = TargetLogon;
}

void TLogonBatchFileCreateDlg::SetSessionKey(const std::string& Key) { FLogic.Options.SessionKey = Key; }

void TLogonBatchFileCreateDlg::SetFileNames(const std::string& SessionFile, const std::string& LogFile,
                                            const std::string& BatchFile) {
  // These fill the edits; Click reads the texts back when a button is pressed.
  FedtSessionFile->setText(Q(SessionFile));
  FedtLogFile->setText(Q(LogFile));
  FedtBatchFile->setText(Q(BatchFile));
}

void TLogonBatchFileCreateDlg::ShowLogons() {
  FlblSourceDBType->setText(Q(FLogic.SourceDBTypeText()));
  FlblSourceDBOptionString->setText(Q(FLogic.SourceDBOptionText()));
  FlblDestDBType->setText(Q(FLogic.DestDBTypeText()));
  FlblDestDBOptionString->setText(Q(FLogic.DestDBOptionText()));
  // A side without a logon takes no room.
  FForm->setRowVisible(FlblSourceDBType, FLogic.Options.SourceLogon != nullptr);
  FForm->setRowVisible(FlblDestDBType, FLogic.Options.TargetLogon != nullptr);
}

bool TLogonBatchFileCreateDlg::Execute() {
  ShowLogons();
  // FCreated is reset so that a result from an earlier run is not reported again.
  FCreated = false;
  exec();
  return FCreated;
}

void TLogonBatchFileCreateDlg::Click(bool Schedule) {
  // The names are read as the edits show them, converted to UTF-8 strings.
  const std::string Session = FedtSessionFile->text().toStdString();
  const std::string Log = FedtLogFile->text().toStdString();
  const std::string Batch = FedtBatchFile->text().toStdString();
  try {
    const bool Done = Schedule ? FLogic.ScheduleTaskClick(Session, Log, Batch, *this)
                               : FLogic.OkClick(Session, Log, Batch, *this);
    // A false result from FLogic keeps the dialog open, so the names can be corrected.
    if (!Done) return;
  } catch (const std::exception& E) {
    // The error is shown over the dialog, which stays open.
    ShowException(this, E, "TLogonBatchFileCreateDlg.Click");
    return;
  }
  // Only a successful click closes the dialog with FCreated set.
  FCreated = true;
  accept();
}

void TLogonBatchFileCreateDlg::ShowMessage(const std::string& Text) { TMessageService::Information(this, Q(Text)); }

void TLogonBatchFileCreateDlg::OpenFile(const std::string& FileName) {
  // The file is opened by the desktop's handler for its type.
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(FileName)));
}

void TLogonBatchFileCreateDlg::ScheduleTask(const std::string& BatchFile) {
  // Without a scheduler the request is ignored.
  if (FScheduler) FScheduler(BatchFile);
}
