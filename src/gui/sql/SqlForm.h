#pragma once
// The query window: an SQL editor, and below it either the rows of a SELECT in a lazily read grid
// or the messages of a script run (rows affected, errors in red), with the record count and the
// time in the status bar. It opens as a tab of the main window, or on its own and modal
// (ShowModalAndRun) to show a table's rows.
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "dest/oracle/QueryResultEditor.h"
#include "gui/main/MainForm.h"
#include "gui/sql/SqlRun.h"

class QAction;
class QEventLoop;
class QLabel;
class QStatusBar;
class QTextEdit;
class QToolButton;
class QsciScintilla;
class TDBDictionary;
class TDBObjectFactory;
class TPanDBGrid;
class TQuery;
class QTimer;
class TSqlResultModel;
class TTextViewerForm;
class TCsvExport;

class TSqlForm : public QWidget, public IQueryWindow {
  Q_OBJECT
public:
  static constexpr const char* CAPTION = "Query";
  //! Grid columns wider than this are narrowed to it after a run.
  static constexpr int MAX_COLUMN_WIDTH = 200;
  //! The running total of a script is shown each time it reaches a multiple of this.
  static constexpr int PROGRESS_ROWS = TSqlRun::PROGRESS_ROWS;

  explicit TSqlForm(QWidget* Parent = nullptr);
  ~TSqlForm() override;

  //! Binds the query and the script to the factory's connection (not owned).
  void SetDatabase(TDBObjectFactory* Factory);
  void SetSqlText(const std::string& Text) override;
  //! Loads a file into the editor and adds it to the recent SQL files; false (after a message)
  //! when it cannot be read.
  void LoadFile(const std::string& FileName) override;
  //! Writes the editor's text to FileName, reports it and adds it to the recent SQL files.
  bool SaveFile(const std::string& FileName);
  //! The editor holds text typed since it was loaded, saved or set by the program.
  bool Unsaved() const;
  //! Runs the selected text, or the whole text when nothing is selected.
  void Run() override;
  //! Selects the statement the cursor is in (or the last one before it) and runs it (Ctrl+Enter).
  void RunStatementAtCursor();
  //! Asks the server to stop the running statement (Cancel, Escape); the window then says
  //! "Cancelled by user." and the connection stays usable.
  void CancelRun();
  //! Shows the window on its own, centred and modal, after running its text.
  void ShowModalAndRun();
  //! Writes the result to FileName as CSV: the rows read, then the rest of the query, read off the
  //! window's thread (the grid gets them too). The status line counts the rows written; Cancel
  //! (Escape) stops it and leaves no file. True when the file was written.
  bool ExportCsv(const std::string& FileName);
  bool Exporting() const { return FExport != nullptr; }

  // What the window shows, for its owner and tests.
  QString SqlText() const;
  QString InfoText() const;
  QString StatusText() const;
  TPanDBGrid* Grid() const { return FSqlGrid; }
  TSqlResultModel* Model() const { return FModel; }
  TQuery* Query() const { return &FRun.Query(); }
  TTextViewerForm* TextViewer() const { return FTextViewer; }
  QsciScintilla* Editor() const { return FedtSql; }
  const TQueryResultEditor& ResultEditor() const { return FRun.ResultEditor(); }

protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildActions();
  void BuildLayout();
  QWidget* BuildGridPanel();
  //! The text to run: the selection, or the whole text.
  std::string TextToRun() const;
  //! DEFINE values and the script's macros (asked in "Set Value" prompts) put into Text.
  std::string Substitute(const std::string& Text);
  void ShowResult(double Seconds);
  //! Sets the status panel: the rows read (when counted) and the seconds of the last statement.
  void ShowStatus();
  //! Runs Work (which uses the window's connection) off the window's thread, the window staying
  //! responsive; returns when it has ended and raises its exception.
  void OnConnection(const std::function<void()>& Work);
  //! Switches the actions and the elapsed-time display for a statement that starts or ends.
  void SetExecuting(bool Executing);
  void ShowElapsed();
  //! What a run that failed or was cancelled says: the error (or "Cancelled by user.") in red and,
  //! for a script, the statement that failed (its number, line and first line), selected in the
  //! editor.
  void ShowFailure(const TSqlRunResult& Result);
  //! Selects the lines of Statement, a statement of a text that starts on editor line FirstLine.
  void SelectStatement(const TScriptStatement& Statement, int FirstLine);
  //! The editor line (0-based) on which the text to run starts.
  int FirstLineToRun() const;
  void SetInfo(const QString& Line);
  void AddInfo(const QString& Line, bool Error = false);
  void RemoveFirstInfoLine();
  void ShowInfoPanel();
  void ShowGridPanel();
  void CellClicked(int Record, int Column);
  void LoadClick();
  //! The save dialog, then SaveFile; true when the text was saved.
  bool SaveClick();
  void ChooseGridFont();
  //! The save dialog, then ExportCsv.
  void ExportClick();
  void ShowExportProgress();

  TDBObjectFactory* FFactory = nullptr;
  TDBDictionary* FDictionary = nullptr;
  //! The run logic; its database calls go through the connection worker.
  TSqlRun FRun;
  //! The last statement's result shows its record count (counted from the rows read).
  bool FShowCount = false;
  //! Editor line (0-based) of the first line of the text that runs.
  int FRunFirstLine = 0;
  //! Seconds the last statement took to execute and deliver its first rows.
  double FElapsed = 0;
  QEventLoop* FModalLoop = nullptr;

  QAction* FactRunSql = nullptr;
  QAction* FactRunStatement = nullptr;
  QAction* FactCancelSql = nullptr;
  QTimer* FElapsedTimer = nullptr;
  std::chrono::steady_clock::time_point FStarted;
  QAction* FactClear = nullptr;
  QAction* FactCopyGrid = nullptr;
  QAction* FactPasteGrid = nullptr;
  QAction* FactExportCsv = nullptr;
  //! The export running, null otherwise.
  std::unique_ptr<TCsvExport> FExport;
  QTimer* FExportTimer = nullptr;
  QToolButton* FbtnWrap = nullptr;
  QsciScintilla* FedtSql = nullptr;
  QWidget* FpnlGrid = nullptr;
  QWidget* FpnlInfo = nullptr;
  QTextEdit* FmemInfo = nullptr;
  TPanDBGrid* FSqlGrid = nullptr;
  TSqlResultModel* FModel = nullptr;
  QStatusBar* FSqlStatusBar = nullptr;
  QLabel* FStatusPanel = nullptr;
  TTextViewerForm* FTextViewer = nullptr;
};

//! Puts the query window into the main window's screens ("Sql Query", "Open Sql File", "View
//! Table Data").
void InstallQueryScreens(TMainFormScreens& Screens);
//! Opens a query tab in Main holding Sql, run at once when Run is true (the object tree's "View
//! Table Data" passes the table's SELECT). Returns the window, nullptr when none could be made.
TSqlForm* OpenQueryTab(TMainForm& Main, const std::string& Sql, bool Run = true);
