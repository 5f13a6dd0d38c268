#pragma once
// The main window: menus, the toolbar, the object tree on the left and the tabbed child windows on
// the right. It starts logged off, shows the logon dialog when first shown, and enables the import,
// session and query commands only while a logon is open.
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

#include "logon/DBLogon.h"

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QTabBar;
class QToolButton;
class QTreeWidget;
class TDBDictionary;
class TDBObjectFactory;
class TDBObjectView;
class TMDIPager;
class TSelectSourceFileTypeDlg;

//! What a query window offers the main window (the query window implements it).
class IQueryWindow {
public:
  virtual ~IQueryWindow() = default;
  virtual void LoadFile(const std::string& FileName) = 0;
  virtual void SetSqlText(const std::string& Sql) = 0;
  virtual void Run() = 0;
};

//! The screens the main window opens but other parts of the interface build. A missing one makes
//! its command report that the form could not be created.
struct TMainFormScreens {
  //! A new query window bound to the logon's connection; it must also be an IQueryWindow.
  std::function<QWidget*(TDBObjectFactory& Factory)> NewQueryForm;
  //! Runs an import wizard: SourceFrom is "File" or "Url" for 1-to-1, empty for N-to-1.
  std::function<void(bool NTo1, const std::string& SourceFrom)> RunImportWizard;
  //! Opens a saved session file.
  std::function<void(const std::string& FileName, bool NTo1)> OpenSession;
  std::function<void(QWidget* Parent)> ShowDatabaseInformation;
  std::function<void(QWidget* Parent)> ShowScheduledTasks;
  std::function<void(QWidget* Parent)> ShowSettings;
  std::function<void(QWidget* Parent)> CreateBatchFile;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  static constexpr const char* CAPTION = "Tavrolin";
  static constexpr const char* CAPTION_LOGGED_OFF = "Tavrolin -- Not Logged On";

  //! Factory is the destination side's database object factory (not owned).
  explicit TMainForm(TDBObjectFactory* Factory, TMainFormScreens Screens = {}, QWidget* Parent = nullptr);
  ~TMainForm() override;

  // Commands (the actions' work).
  void Logon();
  void Logoff();
  void Import1To1();
  void ImportNTo1();
  void OpenSession(bool NTo1);
  void OpenSqlFileCommand();
  void ViewTableData();
  void ShowStartDialog();
  void NewQuery();
  void OpenSqlFile(const std::string& FileName);
  void ViewData(const std::string& Sql);
  void ShowLog();

  bool IsConnected() const;
  TMDIPager* Pager() const { return FPager; }
  TDBObjectView* ObjectView() const { return FObjectView; }
  //! Whether the start dialog was shown in this run.
  bool StartDialogShown() const { return FStartDialogShown; }

protected:
  void showEvent(QShowEvent* Event) override;
  //! Refused while a statement runs (its connection would close under it).
  void closeEvent(QCloseEvent* Event) override;

private:
  QAction* NewAction(const char* Name, const char* Caption, const char* Hint, bool Enabled);
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildWorkspace();
  void FirstShow();
  //! Enables or disables the commands that need a logon.
  void SetLoggedOn(bool LoggedOn);
  //! Enables the commands as the logon and a running statement allow: a command that uses the
  //! connection waits while a statement runs; the others (help, windows, settings) stay usable.
  void UpdateCommands();
  //! File > Recent Sessions: the sessions opened last, 1 To 1 then N To 1; a file that is gone is
  //! listed greyed.
  void FillRecentSessions();
  void OpenRecentSession(const std::string& File, bool NTo1);
  void UpdateWindowActions();
  void FillWindowMenu();
  //! Opens a query window titled Title; null (after the error box) when it cannot be made.
  IQueryWindow* OpenQueryChild(const QString& Title);
  void FormCreateError();
  void TileWindows(Qt::Orientation Orientation);
  QString PickFile(const QString& Extension, const QString& Filter);

  TDBObjectFactory* FFactory;
  TMainFormScreens FScreens;
  TDBFacade FFacade;
  TDBDictionary* FDictionary = nullptr;
  bool FFirstShowDone = false;
  bool FStartDialogShown = false;
  bool FShowOnStart = true;
  bool FLoggedOn = false;
  //! A statement runs on a connection (TConnectionWork::BusyChanged).
  bool FBusy = false;

  QAction* FactLogon = nullptr;
  QAction* FactLogoff = nullptr;
  QAction* FactQuery = nullptr;
  QAction* FactOpenSql = nullptr;
  QAction* Fact1To1 = nullptr;
  QAction* FactNTo1 = nullptr;
  QAction* FactOpen1To1Session = nullptr;
  QAction* FactOpenNTo1Session = nullptr;
  QAction* FactCreateBatchFile = nullptr;
  QAction* FactExit = nullptr;
  QAction* FactViewTableData = nullptr;
  QList<QAction*> FWindowActions;
  QMenu* FWindowMenu = nullptr;
  QMenu* FmnuRecentSessions = nullptr;
  QAction* FmnuDatabaseInformation = nullptr;
  QToolButton* FbtnTaskList = nullptr;
  QTreeWidget* FtvDB = nullptr;
  QLabel* FlblSchema = nullptr;
  QComboBox* FcbbSchema = nullptr;
  QTabBar* FpgcChild = nullptr;
  QMdiArea* FArea = nullptr;
  TMDIPager* FPager = nullptr;
  TDBObjectView* FObjectView = nullptr;
  TSelectSourceFileTypeDlg* FSelectTypeDlg = nullptr;
};
