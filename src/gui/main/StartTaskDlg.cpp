/*
 * Builds the start-up task chooser and manages the registry switch that decides whether it is
 * shown. Each link or session button closes the dialog through Run and then calls one of the
 * commands the caller passed in TCommands. The split buttons' menus list recent session files read
 * from two recent lists. Choosing one calls OpenSessionFile with that file and its kind. The "Do
 * not show on start" box writes the switch on each click, whichever way the dialog later closes.
 */
#include "gui/main/StartTaskDlg.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/session/RecentList.h"
#include "platform/UserRegistry.h"
#include "text/TextUtil.h"

bool TStartSwitch::ShowOnStart() {
  // The text is trimmed before it is compared, so surrounding spaces do not change the answer. "1"
  // also counts as do not show, so only these three values hide the dialog.
  const std::string Text = TextUtil::Trim(ReadRegString(APP_REGISTRY_KEY, VALUE_NAME));
  // "-1" or "True" says do not show; anything else, the empty text included, shows.
  return !(Text == "-1" || Text == "1" || TextUtil::SameText(Text, "True"));
}

// Only "-1" and "0" are written, and ShowOnStart reads both of them back as intended.
void TStartSwitch::SetNotShow(bool NotShow) { WriteRegString(APP_REGISTRY_KEY, VALUE_NAME, NotShow ? "-1" : "0"); }

namespace {

QFont HeadingFont(const QWidget* W) {
  QFont F = W->font();
  F.setBold(true);
  // Headings are bold and 15% larger than the widget's font. For example, a 9-point font becomes
  // 10.35 points.
  F.setPointSizeF(F.pointSizeF() * 1.15);
  return F;
}

QCommandLinkButton* Link(const char* Name, const char* Caption, QWidget* Parent) {
  auto* B = new QCommandLinkButton(QString::fromLatin1(Caption), Parent);
  B->setObjectName(QString::fromLatin1(Name));
  // Not auto-default, so Enter does not press whichever link has focus.
  B->setAutoDefault(false);
  return B;
}

}  // namespace

TStartTaskDlg::TStartTaskDlg(TCommands Commands, bool ShowOnStart, QWidget* Parent)
    : QDialog(Parent), FCommands(std::move(Commands)) {
  setObjectName("StartTaskDlg");
  setWindowTitle(tr("Start a task - Tavrolin"));

  auto* lbl1 = new QLabel(tr("Wizard Import"), this);
  lbl1->setObjectName("lbl1");
  lbl1->setFont(HeadingFont(this));
  auto* alblWizardImportFile = Link("alblWizardImportFile", "Wizard - 1 File To 1 Table", this);
  auto* alblWizardImportFolder = Link("alblWizardImportFolder", "Wizard - N Files To 1 Table ", this);
  auto* lbl3 = new QLabel(tr("Open Saved Session"), this);
  lbl3->setObjectName("lbl3");
  lbl3->setFont(HeadingFont(this));
  auto* alblOpenFileSession = Link("alblOpenFileSession", "Session - 1 File To 1 Table", this);
  auto* alblOpenFolderSession = Link("alblOpenFolderSession", "Session - N Files To 1 Table", this);

  auto SessionButton = [this](const char* Name, QMenu*& Menu, const char* MenuName) {
    auto* B = new QToolButton(this);
    B->setObjectName(QString::fromLatin1(Name));
    B->setText(tr("..."));
    // In MenuButtonPopup mode a click on the button itself emits clicked, which runs the generic
    // open-session command. The arrow shows the recent-file menu filled below.
    B->setPopupMode(QToolButton::MenuButtonPopup);
    Menu = new QMenu(B);
    Menu->setObjectName(QString::fromLatin1(MenuName));
    B->setMenu(Menu);
    return B;
  };
  QToolButton* btnFileSessions = SessionButton("btnFileSessions", FpmFileSessions, "pmFileSessions");
  QToolButton* btnFolderSessions = SessionButton("btnFolderSessions", FpmFolderSessions, "pmFolderSessions");
  FillSessionMenu(FpmFileSessions, SESSION_LIST_KEY, false);
  FillSessionMenu(FpmFolderSessions, NTO1_SESSION_LIST_KEY, true);

  auto* chkNotShow = new QCheckBox(tr("Do not show on start"), this);
  chkNotShow->setObjectName("chkNotShow");
  // The box shows the inverse of the switch as it was read at start-up; the registry is not read
  // again here.
  chkNotShow->setChecked(!ShowOnStart);
  connect(chkNotShow, &QCheckBox::clicked, this, [](bool Checked) { TStartSwitch::SetNotShow(Checked); });
  auto* btnClose = new QPushButton(tr("Close"), this);
  btnClose->setObjectName("btnClose");
  // Close rejects, while every command goes through Run, which accepts. The caller can therefore
  // tell a chosen task from a plain close by the dialog's result.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  connect(alblWizardImportFile, &QCommandLinkButton::clicked, this, [this] { Run(FCommands.Import1To1); });
  connect(alblWizardImportFolder, &QCommandLinkButton::clicked, this, [this] { Run(FCommands.ImportNTo1); });
  connect(alblOpenFileSession, &QCommandLinkButton::clicked, this, [this] { Run(FCommands.Open1To1Session); });
  connect(btnFileSessions, &QToolButton::clicked, this, [this] { Run(FCommands.Open1To1Session); });
  connect(alblOpenFolderSession, &QCommandLinkButton::clicked, this, [this] { Run(FCommands.OpenNTo1Session); });
  connect(btnFolderSessions, &QToolButton::clicked, this, [this] { Run(FCommands.OpenNTo1Session); });

  auto* Grid = new QGridLayout;
  Grid->addWidget(lbl1, 0, 0, 1, 2);
  Grid->addWidget(alblWizardImportFile, 1, 0);
  Grid->addWidget(alblWizardImportFolder, 2, 0);
  Grid->addWidget(lbl3, 3, 0, 1, 2);
  Grid->addWidget(alblOpenFileSession, 4, 0);
  Grid->addWidget(btnFileSessions, 4, 1);
  Grid->addWidget(alblOpenFolderSession, 5, 0);
  Grid->addWidget(btnFolderSessions, 5, 1);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(chkNotShow);
  Bottom->addStretch();
  Bottom->addWidget(btnClose);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Grid);
  Main->addSpacing(8);
  Main->addLayout(Bottom);
  setFixedSize(sizeHint());
}

void TStartTaskDlg::FillSessionMenu(QMenu* Menu, const char* Key, bool NTo1) {
  for (const std::string& File : TRecentList(Key).Items()) {
    // The caption is the full file name; "&" is doubled so no accelerator is made of it.
    QString Caption = QString::fromStdString(File);
    Caption.replace("&", "&&");
    QAction* A = Menu->addAction(Caption);
    // File and NTo1 are captured by value, so each action keeps its own file name after the loop
    // ends. OpenSessionFile is tested when the action fires because it may be empty.
    connect(A, &QAction::triggered, this, [this, File, NTo1] {
      Run([this, File, NTo1] {
        if (FCommands.OpenSessionFile) FCommands.OpenSessionFile(File, NTo1);
      });
    });
  }
}

void TStartTaskDlg::Run(const std::function<void()>& Command) {
  // Command is copied before accept(), so the call does not rely on the referenced function still
  // existing after the close. An empty command just closes the dialog.
  const std::function<void()> C = Command;
  accept();
  if (C) C();
}
