/*
 * The main window has a left panel with the schema list and object tree, and a right side with a
 * tab bar over an MDI area that TMDIPager drives. The constructor builds the actions first, then
 * the workspace, menus and tool bar that use them. Each command either opens a query child window
 * or calls one of the screen callbacks in FScreens, and reports FormCreateError when that callback
 * is unset. UpdateCommands sets what is enabled from two flags: FLoggedOn, set by Logon and
 * Logoff, and FBusy, set from TConnectionWork; it runs whenever either changes. The logon itself
 * starts after the first show.
 */
#include "gui/main/MainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/App.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/session/RecentList.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/LogViewDlg.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/dbtree/DBObjectView.h"
#include "gui/main/ConnectionWork.h"
#include "gui/main/GuiInfo.h"
#include "gui/main/HelpBrowser.h"
#include "gui/main/MDIPager.h"
#include "gui/main/SmallDialogs.h"
#include "gui/main/StartTaskDlg.h"
#include "log/DebugHelper.h"
#include "log/Log.h"
#include "platform/AppFolders.h"

namespace {
// The starting width of the left panel in the splitter; the right side takes all later growth.
constexpr int LEFT_PANEL_WIDTH = 300;
}  // namespace

TMainForm::TMainForm(TDBObjectFactory* Factory, TMainFormScreens Screens, QWidget* Parent)
    : QMainWindow(Parent), FFactory(Factory), FScreens(std::move(Screens)) {
  setObjectName("MainForm");
  // The lambda reads FFactory at each call, so the facade uses the current factory's logon.
  FFacade.SetFactory([this] { return FFactory ? FFactory->GetLogon() : nullptr; });
  // Read once here for the first show; ShowStartDialog reads the switch again when it builds the
  // dialog.
  FShowOnStart = TStartSwitch::ShowOnStart();
  BuildActions();
  BuildWorkspace();
  BuildMenus();
  BuildToolBar();
  // One source type dialog, reused by every 1-to-1 import.
  FSelectTypeDlg = new TSelectSourceFileTypeDlg(this);
  setWindowTitle(CAPTION);
  resize(1000, 640);
  // While a statement runs on the connection, nothing here may start another on it: the commands
  // that use the connection and the object tree wait (disabled, not queued); help, the windows,
  // the settings and the tabs stay usable.
  connect(&TConnectionWork::Instance(), &TConnectionWork::BusyChanged, this, [this](bool Busy) {
    FBusy = Busy;
    UpdateCommands();
    // The whole left panel: the schema list would reload the tree.
    if (auto* Left = findChild<QWidget*>("pnlBg")) Left->setEnabled(!Busy);
  });
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  // Checked before the tabs, so no child window is asked to close while a statement runs.
  if (TConnectionWork::Instance().AnyBusy()) {
    TMessageService::Information(this, tr("A statement is still running: cancel it or wait for it before closing."));
    Event->ignore();
    return;
  }
  // The tabs first: one whose work the user keeps keeps the program open.
  if (!FPager->CloseAll()) {
    Event->ignore();
    return;
  }
  QMainWindow::closeEvent(Event);
}

TMainForm::~TMainForm() = default;

// Caption and Hint arrive marked with QT_TR_NOOP and are translated here; a null Hint leaves no
// tool tip. Name becomes the object name by which other code finds the action.
QAction* TMainForm::NewAction(const char* Name, const char* Caption, const char* Hint, bool Enabled) {
  auto* A = new QAction(tr(Caption), this);
  A->setObjectName(QString::fromLatin1(Name));
  if (Hint) A->setToolTip(tr(Hint));
  A->setEnabled(Enabled);
  return A;
}

void TMainForm::BuildActions() {
  QStyle* S = style();
  // Every command except Logon and Exit starts disabled; UpdateCommands enables them after a
  // logon.
  FactLogon = NewAction("actLogon", QT_TR_NOOP("Logon"), QT_TR_NOOP("Logon"), true);
  FactLogon->setIcon(S->standardIcon(QStyle::SP_DialogYesButton));
  FactLogoff = NewAction("actLogoff", QT_TR_NOOP("Logoff"), QT_TR_NOOP("Logoff"), false);
  FactLogoff->setIcon(S->standardIcon(QStyle::SP_DialogNoButton));
  FactQuery = NewAction("actQuery", QT_TR_NOOP("Sql Query"), QT_TR_NOOP("Sql Query"), false);
  FactQuery->setIcon(S->standardIcon(QStyle::SP_FileDialogContentsView));
  FactOpenSql = NewAction("actOpenSql", QT_TR_NOOP("Open Sql File"), nullptr, false);
  Fact1To1 = NewAction("act1To1", QT_TR_NOOP("Import 1 File To 1 Table"), QT_TR_NOOP("Import 1 File To 1 Table"), false);
  FactNTo1 = NewAction("actNTo1", QT_TR_NOOP("Import N Files To 1 Table"), QT_TR_NOOP("Import N Files To 1 Table"), false);
  FactOpen1To1Session = NewAction("actOpen1To1Session", QT_TR_NOOP("Open 1 To 1 Session"), QT_TR_NOOP("Open 1 To 1 Session"), false);
  FactOpenNTo1Session = NewAction("actOpenNTo1Session", QT_TR_NOOP("Open N To 1 Session"), QT_TR_NOOP("Open N To 1 Session"), false);
  FactCreateBatchFile = NewAction("actCreateBatchFile", QT_TR_NOOP("Create Batch File"), nullptr, false);
  FactExit = NewAction("actExit", QT_TR_NOOP("Exit"), nullptr, true);
  // The keys desktop programs use for these commands; the menus show them beside the captions.
  Fact1To1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  FactOpen1To1Session->setShortcut(QKeySequence::Open);
  FactExit->setShortcut(QKeySequence::Quit);
  FactViewTableData = NewAction("actViewTableData", QT_TR_NOOP("View Table Data"), QT_TR_NOOP("View Table Data"), false);

  connect(FactLogon, &QAction::triggered, this, &TMainForm::Logon);
  connect(FactLogoff, &QAction::triggered, this, &TMainForm::Logoff);
  connect(FactQuery, &QAction::triggered, this, &TMainForm::NewQuery);
  connect(FactOpenSql, &QAction::triggered, this, &TMainForm::OpenSqlFileCommand);
  connect(Fact1To1, &QAction::triggered, this, &TMainForm::Import1To1);
  connect(FactNTo1, &QAction::triggered, this, &TMainForm::ImportNTo1);
  connect(FactOpen1To1Session, &QAction::triggered, this, [this] { OpenSession(false); });
  connect(FactOpenNTo1Session, &QAction::triggered, this, [this] { OpenSession(true); });
  connect(FactCreateBatchFile, &QAction::triggered, this, [this] {
    if (!FScreens.CreateBatchFile) return FormCreateError();
    FScreens.CreateBatchFile(this);
  });
  connect(FactExit, &QAction::triggered, this, &QMainWindow::close);
  connect(FactViewTableData, &QAction::triggered, this, &TMainForm::ViewTableData);

  // The order of this table fixes the indices used in BuildWorkspace: 0 Arrange, 1 Cascade, 2
  // Close, 3 Minimize All, 4 Tile Horizontally, 5 Tile Vertically. The captions carry their own
  // "&" mnemonics.
  const struct {
    const char* Name;
    const char* Caption;
  } Window[] = {{"WindowArrange1", QT_TR_NOOP("&Arrange")},
                {"WindowCascade1", QT_TR_NOOP("&Cascade")},
                {"WindowClose1", QT_TR_NOOP("C&lose")},
                {"WindowMinimizeAll1", QT_TR_NOOP("&Minimize All")},
                {"WindowTileHorizontal1", QT_TR_NOOP("Tile &Horizontally")},
                {"WindowTileVertical1", QT_TR_NOOP("&Tile Vertically")}};
  // Disabled until UpdateWindowActions finds a child window.
  for (const auto& W : Window) FWindowActions << NewAction(W.Name, W.Caption, nullptr, false);
}

void TMainForm::BuildWorkspace() {
  auto* pnlBg = new QWidget(this);
  pnlBg->setObjectName("pnlBg");
  auto* pnlSchema = new QWidget(pnlBg);
  pnlSchema->setObjectName("pnlSchema");
  FlblSchema = new QLabel(tr("Schema"), pnlSchema);
  FlblSchema->setObjectName("lblSchema");
  FcbbSchema = new QComboBox(pnlSchema);
  FcbbSchema->setObjectName("cbbSchema");
  auto* SchemaRow = new QHBoxLayout(pnlSchema);
  SchemaRow->setContentsMargins(4, 4, 4, 0);
  SchemaRow->addWidget(FlblSchema);
  SchemaRow->addWidget(FcbbSchema, 1);
  FtvDB = new QTreeWidget(pnlBg);
  FtvDB->setObjectName("tvDB");
  auto* Left = new QVBoxLayout(pnlBg);
  Left->setContentsMargins(0, 0, 0, 0);
  Left->addWidget(pnlSchema);
  Left->addWidget(FtvDB);

  // The tree's context menu offers the two import actions, so it shares their enabled state with
  // the menu bar.
  auto* pmTree = new QMenu(FtvDB);
  pmTree->setObjectName("pmTree");
  pmTree->addAction(Fact1To1);
  pmTree->addAction(FactNTo1);
  FtvDB->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FtvDB, &QTreeWidget::customContextMenuRequested, this,
          [this, pmTree](const QPoint& Pos) { pmTree->popup(FtvDB->viewport()->mapToGlobal(Pos)); });
  connect(FtvDB, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item) {
    // Only items that have a parent and a grandparent, at the third level of the tree or deeper,
    // open their data on double-click; top-level and second-level items do nothing.
    if (Item && Item->parent() && Item->parent()->parent()) ViewTableData();
  });

  auto* Right = new QWidget(this);
  FpgcChild = new QTabBar(Right);
  FpgcChild->setObjectName("pgcChild");
  FpgcChild->setDocumentMode(true);
  FpgcChild->setExpanding(false);
  FArea = new QMdiArea(Right);
  FArea->setObjectName("mdiArea");
  auto* RightLayout = new QVBoxLayout(Right);
  RightLayout->setContentsMargins(0, 0, 0, 0);
  RightLayout->setSpacing(0);
  RightLayout->addWidget(FpgcChild);
  RightLayout->addWidget(FArea);

  auto* Split = new QSplitter(this);
  Split->addWidget(pnlBg);
  Split->addWidget(Right);
  Split->setStretchFactor(1, 1);
  // 300 and 800 are starting sizes, which the splitter scales to its real width.
  Split->setSizes({LEFT_PANEL_WIDTH, 800});
  setCentralWidget(Split);

  // The pager keeps the tab bar hidden until the first child opens.
  FPager = new TMDIPager(FArea, FpgcChild, this);
  FObjectView = new TDBObjectView(FtvDB, FlblSchema, FcbbSchema, this);
  FObjectView->SetViewTableData([this] { ViewTableData(); });
  connect(FArea, &QMdiArea::subWindowActivated, this, &TMainForm::UpdateWindowActions);
  // tabBarClicked refreshes the window commands even when the clicked tab was already current.
  connect(FpgcChild, &QTabBar::tabBarClicked, this, [this] { UpdateWindowActions(); });

  connect(FWindowActions[0], &QAction::triggered, FArea, &QMdiArea::tileSubWindows);
  connect(FWindowActions[1], &QAction::triggered, FArea, &QMdiArea::cascadeSubWindows);
  connect(FWindowActions[2], &QAction::triggered, FArea, &QMdiArea::closeActiveSubWindow);
  connect(FWindowActions[3], &QAction::triggered, this, [this] {
    for (QMdiSubWindow* W : FArea->subWindowList()) W->showMinimized();
  });
  // Qt::Vertical stacks the windows as full-width rows, which is what "Tile Horizontally" shows;
  // Qt::Horizontal places them side by side.
  connect(FWindowActions[4], &QAction::triggered, this, [this] { TileWindows(Qt::Vertical); });
  connect(FWindowActions[5], &QAction::triggered, this, [this] { TileWindows(Qt::Horizontal); });
}

void TMainForm::BuildMenus() {
  QMenu* File = menuBar()->addMenu(tr("File"));
  File->setObjectName("mnuFile");
  File->addActions({Fact1To1, FactNTo1, FactQuery, FactOpenSql, FactOpen1To1Session, FactOpenNTo1Session});
  // Filled afresh from the recent-session lists each time it opens.
  FmnuRecentSessions = File->addMenu(tr("Recent Sessions"));
  FmnuRecentSessions->setObjectName("mnuRecentSessions");
  FmnuRecentSessions->menuAction()->setObjectName("actRecentSessions");
  connect(FmnuRecentSessions, &QMenu::aboutToShow, this, &TMainForm::FillRecentSessions);
  File->addSeparator();
  File->addAction(FactExit);

  QMenu* Database = menuBar()->addMenu(tr("Database"));
  Database->setObjectName("mnuDatabase");
  Database->addActions({FactLogon, FactLogoff});
  QAction* DBInfo = Database->addAction(tr("Database Information"));
  DBInfo->setObjectName("mnuDatabaseInformation");
  FmnuDatabaseInformation = DBInfo;
  connect(DBInfo, &QAction::triggered, this, [this] {
    if (!FScreens.ShowDatabaseInformation) return FormCreateError();
    FScreens.ShowDatabaseInformation(this);
  });

  QMenu* Tools = menuBar()->addMenu(tr("Tools"));
  Tools->setObjectName("mnuTools");
  Tools->addAction(FactCreateBatchFile);
  QAction* Tasks = Tools->addAction(tr("Scheduled Tasks"));
  Tasks->setObjectName("mnuScheduledTasks");
  connect(Tasks, &QAction::triggered, this, [this] {
    if (!FScreens.ShowScheduledTasks) return FormCreateError();
    FScreens.ShowScheduledTasks(this);
  });

  QMenu* Options = menuBar()->addMenu(tr("Options"));
  Options->setObjectName("mnuOptions");
  QAction* Settings = Options->addAction(tr("Settings"));
  Settings->setObjectName("mnuSettings");
  connect(Settings, &QAction::triggered, this, [this] {
    if (!FScreens.ShowSettings) return FormCreateError();
    FScreens.ShowSettings(this);
  });

  FWindowMenu = menuBar()->addMenu(tr("Window"));
  FWindowMenu->setObjectName("mnuWindow");
  connect(FWindowMenu, &QMenu::aboutToShow, this, &TMainForm::FillWindowMenu);
  // Filled once now so that the Window menu has its entries before it is first opened.
  FillWindowMenu();

  QMenu* Help = menuBar()->addMenu(tr("Help"));
  Help->setObjectName("mnuHelp");
  // Local files are checked first and reported when missing; other targets, a web page or a mail
  // address, go straight to the desktop's handler.
  auto Open = [this](const QString& Target, bool LocalFile) {
    if (LocalFile && !QFileInfo::exists(Target)) {
      TMessageService::Information(this, tr("The file \"%1\" does not exist.").arg(Target));
      return;
    }
    QDesktopServices::openUrl(LocalFile ? QUrl::fromLocalFile(Target) : QUrl(Target));
  };
  QAction* Content = Help->addAction(tr("Content"));
  Content->setObjectName("mnuHelpContent");
  // F1 is shown here; the application's F1 opens the topic of the window it is pressed in.
  Content->setShortcut(Qt::Key_F1);
  // Bound to the menu widget only, so outside the open menu F1 reaches the application's handler
  // rather than this action.
  Content->setShortcutContext(Qt::WidgetShortcut);
  connect(Content, &QAction::triggered, this, [] { THelpBrowser::ShowTopic(HELP_CONTENTS); });
  Help->addSeparator();
  connect(Help->addAction(tr("Show Log")), &QAction::triggered, this, &TMainForm::ShowLog);
  connect(Help->addAction(tr("Open Exception File")), &QAction::triggered, this, [Open] {
    // Without an application object the exception log is looked up under the name "tavrolin".
    const std::string Name = TApp::Exists() ? TApp::Instance().AppName() : std::string("tavrolin");
    Open(Q(ExceptionLogPath(Name)), true);
  });
  Help->addSeparator();
  connect(Help->addAction(tr("Homepage")), &QAction::triggered, this, [Open] { Open(HOMEPAGE_URL, false); });
  connect(Help->addAction(tr("Support Email")), &QAction::triggered, this,
          [Open] { Open(QString("mailto:") + SUPPORT_EMAIL, false); });
  Help->addSeparator();
  connect(Help->addAction(tr("Check Update")), &QAction::triggered, this, [this] {
    TMessageService::Information(this, tr("Tavrolin is updated through the system's package manager."));
  });
  QAction* About = Help->addAction(tr("About"));
  About->setObjectName("mnuAbout");
  // The caption set here replaces the one given to addAction.
  About->setText(tr("About Tavrolin"));
  connect(About, &QAction::triggered, this, [this] { TAboutBox(this).exec(); });
}

void TMainForm::BuildToolBar() {
  QToolBar* tlbMain = addToolBar("tlbMain");
  tlbMain->setObjectName("tlbMain");
  tlbMain->setMovable(false);
  tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A plain button for an action, which takes the action's text, icon, tool tip and enabled state.
  auto Button = [tlbMain](const char* Name, QAction* Action) {
    auto* B = new QToolButton(tlbMain);
    B->setObjectName(QString::fromLatin1(Name));
    B->setDefaultAction(Action);
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tlbMain->addWidget(B);
    return B;
  };
  // A drop-down button with no action of its own; its menu lists the given actions.
  auto MenuButton = [this, tlbMain](const char* Name, const QString& Caption, const QString& Hint, const char* MenuName,
                                    QList<QAction*> Entries, QStyle::StandardPixmap Icon) {
    auto* B = new QToolButton(tlbMain);
    B->setObjectName(QString::fromLatin1(Name));
    B->setText(Caption);
    B->setToolTip(Hint);
    B->setIcon(style()->standardIcon(Icon));
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own: a click anywhere on it opens the menu (with a separate
    // arrow, a click on the body did nothing).
    B->setPopupMode(QToolButton::InstantPopup);
    auto* Menu = new QMenu(B);
    Menu->setObjectName(QString::fromLatin1(MenuName));
    Menu->addActions(Entries);
    B->setMenu(Menu);
    tlbMain->addWidget(B);
    return B;
  };
  Button("btnLogon", FactLogon);
  Button("btnLogoff", FactLogoff);
  tlbMain->addSeparator();
  // UpdateCommands finds this button and the session button by their object names, so those names
  // must stay as they are.
  MenuButton("btnImport", tr("Import"), tr("Import 1 File To 1 Table"), "pmImport", {Fact1To1, FactNTo1},
             QStyle::SP_ArrowDown);
  Button("btnQuery", FactQuery);
  MenuButton("btnOpenSession", tr("Session"), tr("Open 1 To 1 Session"), "pmSession",
             {FactOpen1To1Session, FactOpenNTo1Session}, QStyle::SP_DirOpenIcon);
  tlbMain->addSeparator();
  FbtnTaskList = new QToolButton(tlbMain);
  FbtnTaskList->setObjectName("btnTaskList");
  FbtnTaskList->setText(tr("Select Task"));
  FbtnTaskList->setToolTip(tr("Select Task"));
  FbtnTaskList->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  FbtnTaskList->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Starts disabled like the actions; UpdateCommands enables it at logon.
  FbtnTaskList->setEnabled(false);
  for (const char* Name : {"btnImport", "btnOpenSession"}) findChild<QToolButton*>(Name)->setEnabled(false);
  connect(FbtnTaskList, &QToolButton::clicked, this, &TMainForm::ShowStartDialog);
  tlbMain->addWidget(FbtnTaskList);
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // showEvent runs on every show, a restore included; the flag limits FirstShow to the first one.
  if (FFirstShowDone) return;
  FFirstShowDone = true;
  // After the window is on screen, so the logon dialog opens above it.
  QTimer::singleShot(0, this, &TMainForm::FirstShow);
}

void TMainForm::FirstShow() {
  // A cancelled or failed logon leaves the window logged off, and the start dialog then does not
  // open.
  if (!IsConnected()) Logon();
  if (IsConnected() && FShowOnStart && !FStartDialogShown) {
    // Set first, so the start dialog opens at most once in the window's life.
    FStartDialogShown = true;
    ShowStartDialog();
  }
}

bool TMainForm::IsConnected() const { return FFacade.IsConnected(); }

void TMainForm::SetLoggedOn(bool LoggedOn) {
  FLoggedOn = LoggedOn;
  UpdateCommands();
}

void TMainForm::UpdateCommands() {
  // Logged on and idle makes Usable true. Logged on while a statement runs disables the connection
  // commands but keeps Create Batch File and the task list.
  const bool Usable = FLoggedOn && !FBusy;
  // Logon is offered only when logged off and idle.
  FactLogon->setEnabled(!FLoggedOn && !FBusy);
  for (QAction* A : {FactLogoff, FactQuery, FactOpen1To1Session, FactOpenNTo1Session, FactOpenSql, Fact1To1, FactNTo1,
                     FactViewTableData})
    A->setEnabled(Usable);
  if (FmnuRecentSessions) FmnuRecentSessions->menuAction()->setEnabled(Usable);
  // Database Information needs no logon; it is held back only while a statement runs.
  if (FmnuDatabaseInformation) FmnuDatabaseInformation->setEnabled(!FBusy);
  // Writing a batch file and the task list use the logon's settings, not the connection.
  FactCreateBatchFile->setEnabled(FLoggedOn);
  FbtnTaskList->setEnabled(FLoggedOn);
  // The drop-down buttons look usable only while their entries are.
  for (const char* Name : {"btnImport", "btnOpenSession"})
    if (auto* B = findChild<QToolButton*>(Name)) B->setEnabled(Usable);
}

void TMainForm::FillRecentSessions() {
  // Rebuilt at each opening, so session files that were added or removed since show up.
  FmnuRecentSessions->clear();
  bool Any = false;
  // The 1-to-1 list comes first, then the N-to-1 list; the flag tells each entry which kind of
  // session to open.
  for (const auto& [Key, NTo1] : {std::pair{TStartTaskDlg::SESSION_LIST_KEY, false}, {TStartTaskDlg::NTO1_SESSION_LIST_KEY, true}}) {
    std::vector<std::string> Files;
    try {
      Files = TRecentList(Key).Items();
    } catch (const std::exception& E) {
      // A list that cannot be read is logged and left out, and the menu still shows the other one.
      LogException(E, "TMainForm.FillRecentSessions");
    }
    // A separator goes only between two non-empty groups.
    if (Any && !Files.empty()) FmnuRecentSessions->addSeparator();
    for (const std::string& File : Files) {
      Any = true;
      // The caption is the full file name; "&" is doubled so no accelerator is made of it.
      QString Caption = Q(File);
      Caption.replace("&", "&&");
      const bool Missing = !QFileInfo::exists(Q(File));
      // Missing files stay listed, disabled and marked "(not found)".
      QAction* A = FmnuRecentSessions->addAction(Missing ? tr("%1 (not found)").arg(Caption) : Caption);
      A->setEnabled(!Missing);
      A->setToolTip(Missing ? tr("The session file no longer exists.") : Q(File));
      // A plain copy is captured, so each entry keeps its own list kind.
      const bool IsNTo1 = NTo1;
      connect(A, &QAction::triggered, this, [this, File, IsNTo1] { OpenRecentSession(File, IsNTo1); });
    }
  }
  // An empty menu gets one disabled entry so that it does not open blank.
  if (!Any) FmnuRecentSessions->addAction(tr("(no sessions yet)"))->setEnabled(false);
}

void TMainForm::OpenRecentSession(const std::string& File, bool NTo1) {
  // The file may have gone since the menu was filled.
  if (!QFileInfo::exists(Q(File))) {
    TMessageService::Information(this, tr("The session file \"%1\" no longer exists.").arg(Q(File)));
    return;
  }
  if (!FScreens.OpenSession) return FormCreateError();
  FScreens.OpenSession(File, NTo1);
  raise();
  activateWindow();
}

void TMainForm::Logon() {
  try {
    // false means the logon did not happen, and nothing changes.
    if (!FFacade.Logon()) return;
  } catch (const std::exception& E) {
    ShowException(this, E, "TMainForm.Logon");
    return;
  }
  SetLoggedOn(true);
  // The dictionary is kept for ViewTableData's SELECT text and is reset at logoff.
  FDictionary = FFactory->GetDictionary();
  try {
    // A tree that fails to fill is reported, but the logon stands.
    FObjectView->Fill(FFactory);
  } catch (const std::exception& E) {
    ShowException(this, E, "TMainForm.Logon");
  }
  setWindowTitle(CAPTION);
}

void TMainForm::Logoff() {
  // The tabs work on the connection: they close first, and one the user keeps keeps the logon.
  if (!FPager->CloseAll()) return;
  // A refused logoff leaves the logon as it was, with the tabs already closed.
  if (!FFacade.Logoff()) return;
  SetLoggedOn(false);
  FObjectView->Clear();
  FDictionary = nullptr;
  setWindowTitle(CAPTION_LOGGED_OFF);
}

void TMainForm::ShowStartDialog() {
  // The start dialog calls back into the window's own commands; opening a listed file goes
  // straight to the session screen, with no file dialog.
  TStartTaskDlg::TCommands C;
  C.Import1To1 = [this] { Import1To1(); };
  C.ImportNTo1 = [this] { ImportNTo1(); };
  C.Open1To1Session = [this] { OpenSession(false); };
  C.OpenNTo1Session = [this] { OpenSession(true); };
  C.OpenSessionFile = [this](const std::string& File, bool NTo1) {
    if (!FScreens.OpenSession) return FormCreateError();
    FScreens.OpenSession(File, NTo1);
    raise();
  };
  TStartTaskDlg Dlg(C, TStartSwitch::ShowOnStart(), this);
  Dlg.exec();
}

void TMainForm::Import1To1() {
  // Hidden for the 1-to-1 import, which asks only where the source comes from.
  FSelectTypeDlg->FormatGroup()->hide();
  if (FSelectTypeDlg->exec() != QDialog::Accepted) return;
  if (!FScreens.RunImportWizard) return FormCreateError();
  // The chosen source is passed as text; ImportNTo1 passes an empty one.
  FScreens.RunImportWizard(false, FSelectTypeDlg->SourceFrom().toStdString());
  raise();
  activateWindow();
}

void TMainForm::ImportNTo1() {
  if (!FScreens.RunImportWizard) return FormCreateError();
  FScreens.RunImportWizard(true, "");
  raise();
  activateWindow();
}

QString TMainForm::PickFile(const QString& Extension, const QString& Filter) {
  QFileDialog Dlg(this);
  Dlg.setObjectName("dlgOpenForm");
  Dlg.setFileMode(QFileDialog::ExistingFile);
  Dlg.setDefaultSuffix(Extension);
  Dlg.setNameFilter(Filter);
  // Cancel or no selection gives an empty text, which every caller treats as nothing to do.
  if (Dlg.exec() != QDialog::Accepted || Dlg.selectedFiles().isEmpty()) return {};
  return Dlg.selectedFiles().first();
}

void TMainForm::OpenSession(bool NTo1) {
  // The suffix and filter differ by kind: N-to-1 sessions are ".xin" files and 1-to-1 sessions are
  // ".xif" files.
  const QString File = NTo1 ? PickFile("xin", "N To 1 Xml Import Session (*.xin)")
                            : PickFile("xif", "1 To 1 Xml Import Session (*.xif)");
  if (File.isEmpty()) return;
  if (!FScreens.OpenSession) return FormCreateError();
  FScreens.OpenSession(File.toStdString(), NTo1);
  raise();
  activateWindow();
}

void TMainForm::OpenSqlFileCommand() {
  const QString File = PickFile("sql", "Sql File (*.sql)");
  if (!File.isEmpty()) OpenSqlFile(File.toStdString());
}

void TMainForm::ViewTableData() {
  const std::string Name = FObjectView->SelectedObjectName();
  // When nothing is selected, or there is no dictionary because no logon has been made, a message
  // is shown instead of a query window.
  if (Name.empty() || !FDictionary) {
    TMessageService::Information(this, tr("Please select a table or view."));
    return;
  }
  // The SELECT text is built for the selected schema and object and then run in a new query
  // window.
  ViewData(FDictionary->GetSelectAllSql(FObjectView->SelectedSchema(), Name));
}

void TMainForm::FormCreateError() {
  TMessageService::Error(this, tr("Form create error, please send mail to %1!").arg(SUPPORT_EMAIL),
                         tr("System Error"));
}

IQueryWindow* TMainForm::OpenQueryChild(const QString& Title) {
  QWidget* Form = nullptr;
  try {
    // The form is made only when both a factory and the callback exist; a callback that throws is
    // logged and counts as no form.
    if (FScreens.NewQueryForm && FFactory) Form = FScreens.NewQueryForm(*FFactory);
  } catch (const std::exception& E) {
    LogException(E, "TMainForm.OpenQueryChild");
    Form = nullptr;
  }
  // The form must be a query window; any other widget is freed and reported, and the caller gets
  // null.
  auto* Query = dynamic_cast<IQueryWindow*>(Form);
  if (!Query) {
    delete Form;
    FormCreateError();
    return nullptr;
  }
  // The pager puts the form into a maximised child window with its own tab.
  FPager->OpenChild(Form, Title);
  UpdateWindowActions();
  return Query;
}

// Titles begin with a space, which FillWindowMenu trims.
void TMainForm::NewQuery() { OpenQueryChild(tr(" Query")); }

void TMainForm::OpenSqlFile(const std::string& FileName) {
  if (IQueryWindow* Query = OpenQueryChild(" " + QFileInfo(Q(FileName)).fileName())) Query->LoadFile(FileName);
}

void TMainForm::ViewData(const std::string& Sql) {
  // The SQL text itself becomes the tab and window title.
  if (IQueryWindow* Query = OpenQueryChild(" " + Q(Sql))) {
    Query->SetSqlText(Sql);
    // The query runs at once, so the data shows without a further step.
    Query->Run();
  }
}

void TMainForm::ShowLog() {
  // %L1 prints the capacity with the locale's digit grouping; in English, a capacity of 100000
  // would show as "100,000".
  TLogViewDlg(tr("Log"), Q(TDebugHelper::GetLogText()), this,
              tr("This run of the program: its own messages since it started (kept in memory, the last %L1 characters, not saved). "
                 "An import's log is its log file: \"Open Run Log\" on the wizard's Convert page shows it.")
                  .arg(TDebugHelper::DEBUG_LOG_CAPACITY))
      .exec();
}

void TMainForm::UpdateWindowActions() {
  // The window commands need at least one child window; with none, all six are disabled.
  const bool HasChildren = !FArea->subWindowList().isEmpty();
  for (QAction* A : FWindowActions) A->setEnabled(HasChildren);
}

void TMainForm::FillWindowMenu() {
  UpdateWindowActions();
  FWindowMenu->clear();
  FWindowMenu->addActions(FWindowActions);
  const QList<QMdiSubWindow*> Windows = FArea->subWindowList();
  if (!Windows.isEmpty()) FWindowMenu->addSeparator();
  for (int I = 0; I < Windows.size(); ++I) {
    QMdiSubWindow* W = Windows[I];
    // Entries are numbered from 1, with the number as the mnemonic: the third window, titled "
    // Query", reads "3 Query" with the 3 underlined.
    QAction* A = FWindowMenu->addAction(tr("&%1 %2").arg(I + 1).arg(W->windowTitle().trimmed()));
    A->setCheckable(true);
    // The active window's entry is shown checked.
    A->setChecked(W == FArea->activeSubWindow());
    connect(A, &QAction::triggered, this, [this, W] { FArea->setActiveSubWindow(W); });
  }
}

void TMainForm::TileWindows(Qt::Orientation Orientation) {
  const QList<QMdiSubWindow*> Windows = FArea->subWindowList();
  if (Windows.isEmpty()) return;
  const QRect Area = FArea->viewport()->rect();
  const int N = static_cast<int>(Windows.size());
  for (int I = 0; I < N; ++I) {
    // showNormal first takes each window out of the maximised or minimised state before it is
    // placed.
    Windows[I]->showNormal();
    if (Orientation == Qt::Vertical) {
      // A 600-pixel-high area with 3 windows gives rows 200 high at y 0, 200 and 400; integer
      // division leaves any remainder unused.
      const int H = Area.height() / N;
      Windows[I]->setGeometry(0, I * H, Area.width(), H);
    } else {
      // Side by side in the same way: an 800-pixel-wide area with 3 windows gives columns 266 wide
      // at x 0, 266 and 532.
      const int W = Area.width() / N;
      Windows[I]->setGeometry(I * W, 0, W, Area.height());
    }
  }
}
