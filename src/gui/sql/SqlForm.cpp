/*
 * The query window: an SQL editor above a panel that shows either a result grid or an information
 * log, with a status line at the bottom. Run takes the selection or the whole text, substitutes
 * defined values and macros, and executes it through FRun. FRun's work is handed to OnConnection,
 * which passes it to the connection's worker. A statement that returns rows opens the grid;
 * otherwise the log shows the affected counts. A CSV export locks the grid's model and runs a
 * TCsvExport on the same worker, then adds the rows it read to the grid. While a statement or an
 * export runs, the run actions are disabled, Escape and closing the window cancel it, and the
 * elapsed or export progress timer updates the status panel.
 */
#include "gui/sql/SqlForm.h"

#include <algorithm>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/DefinedValuesParser.h"
#include "db/Query.h"
#include "db/Script.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/common/WaitCursor.h"
#include "gui/main/ConnectionWork.h"
#include "gui/main/MDIPager.h"
#include "gui/sql/CsvExport.h"
#include "gui/sql/PanDBGrid.h"
#include "gui/sql/SqlMruList.h"
#include "gui/sql/SqlResultModel.h"
#include "gui/sql/TextViewerForm.h"
#include "log/Log.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

// Texts shown in more than one place, translated where they are shown.
const char* const FILE_FILTER = QT_TRANSLATE_NOOP("TSqlForm", "Sql file (*.sql)");
const char* const CANCELLED_TEXT = QT_TRANSLATE_NOOP("TSqlForm", "Cancelled by user.");
const char* const CANCELLING_TEXT = QT_TRANSLATE_NOOP("TSqlForm", "Cancelling...");
const char* const BUSY_TEXT =
    QT_TRANSLATE_NOOP("TSqlForm", "The connection is busy with a statement of another window: wait for it or cancel it.");
//! How often the elapsed time of a running statement is shown anew.
constexpr int ELAPSED_INTERVAL_MS = 250;
// Log lines added with Error set are shown in this colour, both failures and the empty line that
// ends a failure.
const QColor ERROR_COLOUR(Qt::red);

//! The editor shows the wait cursor for the life of the object.
class TEditorWaitCursor {
public:
  // The cursor is set on the editor's viewport and unset in the destructor, so it is restored on
  // every exit from Run, an exception included.
  explicit TEditorWaitCursor(QsciScintilla* Editor) : FEditor(Editor) { FEditor->viewport()->setCursor(Qt::WaitCursor); }
  ~TEditorWaitCursor() { FEditor->viewport()->unsetCursor(); }
  TEditorWaitCursor(const TEditorWaitCursor&) = delete;
  TEditorWaitCursor& operator=(const TEditorWaitCursor&) = delete;

private:
  QsciScintilla* FEditor;
};

// Three decimals, for example 1.5 becomes "1.500".
QString Seconds(double S) { return QString::number(S, 'f', 3); }

}  // namespace

TSqlForm::TSqlForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("SqlForm");
  setWindowTitle(tr(CAPTION));
  // Work that FRun gives to its worker goes through OnConnection, which runs it on the
  // connection's worker, or on this thread when there is no connection.
  FRun.SetWorker([this](const std::function<void()>& Work) { OnConnection(Work); });
  // Cancel asks the connection worker to stop the query's connection; FRun.Cancel reports whether
  // that request was made.
  FRun.SetCanceller([this] { return TConnectionWork::Instance().Cancel(FRun.Query().Connection()); });
  // Called on the worker's thread: the running total reaches the window as a posted call.
  FRun.SetProgress([this](int64_t Total) {
    const QString Line = tr("Executing... %1 Affected").arg(Total);
    // The posted lambda holds its own copy of the text, so SetInfo runs later on the window's
    // thread with the total as it was when it was reported.
    QMetaObject::invokeMethod(this, [this, Line] { SetInfo(Line); }, Qt::QueuedConnection);
  });
  BuildActions();
  BuildLayout();
  FTextViewer = new TTextViewerForm(this);
  resize(900, 600);
}

TSqlForm::~TSqlForm() {
  FModel->Detach();
  FRun.CloseQuery("TSqlForm.Destroy");
}

void TSqlForm::BuildActions() {
  FactRunSql = new QAction(tr("Run"), this);
  FactRunSql->setObjectName("actRunSql");
  FactRunSql->setToolTip(tr("Execute"));
  FactRunSql->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  FactRunSql->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  // The shortcut works only while focus is inside this window, so F8 and F5 in one query window do
  // not run another.
  FactRunSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(FactRunSql, &QAction::triggered, this, &TSqlForm::Run);
  addAction(FactRunSql);
  FactRunStatement = new QAction(tr("Run Statement"), this);
  FactRunStatement->setObjectName("actRunStatement");
  FactRunStatement->setToolTip(tr("Execute the statement at the cursor"));
  FactRunStatement->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  FactRunStatement->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(FactRunStatement, &QAction::triggered, this, &TSqlForm::RunStatementAtCursor);
  addAction(FactRunStatement);

  FactCancelSql = new QAction(tr("Cancel"), this);
  FactCancelSql->setObjectName("actCancelSql");
  FactCancelSql->setToolTip(tr("Stop the running statement"));
  FactCancelSql->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  FactCancelSql->setShortcut(QKeySequence(Qt::Key_Escape));
  FactCancelSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Cancel is enabled only by SetExecuting(true) or by ExportCsv.
  FactCancelSql->setEnabled(false);
  connect(FactCancelSql, &QAction::triggered, this, &TSqlForm::CancelRun);
  addAction(FactCancelSql);
  // Not started here: SetExecuting starts it when a run begins and stops it when the run ends.
  FElapsedTimer = new QTimer(this);
  FElapsedTimer->setInterval(ELAPSED_INTERVAL_MS);
  connect(FElapsedTimer, &QTimer::timeout, this, &TSqlForm::ShowElapsed);

  FactClear = new QAction(tr("Clear"), this);
  FactClear->setObjectName("actClear");
  FactClear->setToolTip(tr("Clear Text"));
  FactClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  connect(FactClear, &QAction::triggered, this, [this] { FedtSql->clear(); });

  FactCopyGrid = new QAction(tr("Copy"), this);
  FactCopyGrid->setObjectName("actCopyGrid");
  FactCopyGrid->setToolTip(tr("Copy From Grid"));
  connect(FactCopyGrid, &QAction::triggered, this, [this] { FSqlGrid->Copy(); });

  FactExportCsv = new QAction(tr("Export to CSV..."), this);
  FactExportCsv->setObjectName("actExportCsv");
  FactExportCsv->setToolTip(tr("Write the whole result to a CSV file"));
  // ShowResult enables the export once a result with columns is shown, and ExportCsv disables it
  // again for the length of an export.
  FactExportCsv->setEnabled(false);
  connect(FactExportCsv, &QAction::triggered, this, &TSqlForm::ExportClick);
  FExportTimer = new QTimer(this);
  FExportTimer->setInterval(ELAPSED_INTERVAL_MS);
  connect(FExportTimer, &QTimer::timeout, this, &TSqlForm::ShowExportProgress);

  FactPasteGrid = new QAction(tr("Paste"), this);
  FactPasteGrid->setObjectName("actPasteGrid");
  FactPasteGrid->setToolTip(tr("Paste To Grid"));
  connect(FactPasteGrid, &QAction::triggered, this, [this] { FSqlGrid->Paste(); });
}

void TSqlForm::BuildLayout() {
  auto* Tools = new QToolBar(this);
  Tools->setObjectName("tlbSql");
  Tools->setIconSize(QSize(16, 16));
  auto Button = [Tools](const char* Name, const QString& Hint, QStyle::StandardPixmap Icon) {
    auto* B = new QToolButton(Tools);
    B->setObjectName(QString::fromLatin1(Name));
    B->setToolTip(Hint);
    B->setIcon(Tools->style()->standardIcon(Icon));
    Tools->addWidget(B);
    return B;
  };
  QToolButton* tbLoad = Button("tbLoad", tr("Open Sql File"), QStyle::SP_DialogOpenButton);
  connect(tbLoad, &QToolButton::clicked, this, &TSqlForm::LoadClick);
  QToolButton* tbSave = Button("tbSave", tr("Save Sql"), QStyle::SP_DialogSaveButton);
  connect(tbSave, &QToolButton::clicked, this, &TSqlForm::SaveClick);
  // setDefaultAction makes the button follow the action: its clicks, enabled state and icon come
  // from FactClear.
  Button("tbClear", FactClear->toolTip(), QStyle::SP_DialogResetButton)->setDefaultAction(FactClear);
  QToolButton* tbRun = Button("tbRun", FactRunSql->toolTip(), QStyle::SP_MediaPlay);
  tbRun->setDefaultAction(FactRunSql);
  tbRun->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QToolButton* tbCancel = Button("tbCancel", FactCancelSql->toolTip(), QStyle::SP_MediaStop);
  tbCancel->setDefaultAction(FactCancelSql);
  tbCancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Tools->addSeparator();
  FbtnWrap = Button("btnWrap", tr("Word Wrap"), QStyle::SP_ArrowRight);
  FbtnWrap->setText(tr("Wrap"));
  FbtnWrap->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FbtnWrap->setCheckable(true);
  connect(FbtnWrap, &QToolButton::toggled, this,
          [this](bool On) { FedtSql->setWrapMode(On ? QsciScintilla::WrapWord : QsciScintilla::WrapNone); });

  FedtSql = new QsciScintilla(this);
  FedtSql->setObjectName("edtSql");
  // The editor takes Escape for itself before any shortcut sees it; while a statement runs,
  // Escape cancels it.
  FedtSql->installEventFilter(this);
  auto* Lexer = new QsciLexerSQL(FedtSql);
  const QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Lexer->setDefaultFont(Fixed);
  Lexer->setFont(Fixed);
  FedtSql->setLexer(Lexer);
  FedtSql->setUtf8(true);
  FedtSql->setMarginType(0, QsciScintilla::NumberMargin);
  FedtSql->setMarginLineNumbers(0, true);
  FedtSql->setMarginsFont(Fixed);
  // The margin is sized to the width of the text "00000", enough for five-digit line numbers.
  FedtSql->setMarginWidth(0, "00000");
  FedtSql->setAutoIndent(true);
  FedtSql->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* pmEdit = new QMenu(FedtSql);
  pmEdit->setObjectName("pmEdit");
  connect(pmEdit->addAction(tr("Cu&t")), &QAction::triggered, FedtSql, &QsciScintilla::cut);
  connect(pmEdit->addAction(tr("&Copy")), &QAction::triggered, FedtSql, &QsciScintilla::copy);
  connect(pmEdit->addAction(tr("&Paste")), &QAction::triggered, FedtSql, &QsciScintilla::paste);
  connect(pmEdit->addAction(tr("&Undo")), &QAction::triggered, FedtSql, &QsciScintilla::undo);
  QAction* Redo = pmEdit->addAction(tr("&Redo"));
  Redo->setObjectName("actRedo");
  connect(Redo, &QAction::triggered, FedtSql, &QsciScintilla::redo);
  // Redo answers Ctrl+Shift+Z as well as the editor's own Ctrl+Y.
  if (QsciCommand* RedoKeys = FedtSql->standardCommands()->find(QsciCommand::Redo))
    RedoKeys->setAlternateKey(static_cast<int>(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  connect(pmEdit->addAction(tr("Select &All")), &QAction::triggered, FedtSql, [this] { FedtSql->selectAll(true); });
  connect(FedtSql, &QWidget::customContextMenuRequested, this,
          [this, pmEdit](const QPoint& P) { pmEdit->popup(FedtSql->mapToGlobal(P)); });

  FpnlGrid = BuildGridPanel();
  FpnlInfo = new QWidget(this);
  FpnlInfo->setObjectName("pnlInfo");
  FmemInfo = new QTextEdit(FpnlInfo);
  FmemInfo->setObjectName("memInfo");
  FmemInfo->setReadOnly(true);
  FmemInfo->setAcceptRichText(false);
  FmemInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* InfoLayout = new QVBoxLayout(FpnlInfo);
  InfoLayout->setContentsMargins(0, 0, 0, 0);
  InfoLayout->addWidget(FmemInfo);

  auto* Bottom = new QWidget(this);
  auto* BottomLayout = new QVBoxLayout(Bottom);
  BottomLayout->setContentsMargins(0, 0, 0, 0);
  BottomLayout->addWidget(FpnlGrid);
  BottomLayout->addWidget(FpnlInfo);
  // A new window shows the log panel; ShowGridPanel and ShowInfoPanel always show one of the two
  // and hide the other.
  FpnlGrid->hide();

  auto* Split = new QSplitter(Qt::Vertical, this);
  Split->addWidget(FedtSql);
  Split->addWidget(Bottom);
  // The bottom panel gets twice the editor's share of any extra height.
  Split->setStretchFactor(0, 1);
  Split->setStretchFactor(1, 2);

  FSqlStatusBar = new QStatusBar(this);
  FSqlStatusBar->setObjectName("SqlStatusBar");
  FSqlStatusBar->setSizeGripEnabled(false);
  FStatusPanel = new QLabel(FSqlStatusBar);
  FStatusPanel->setObjectName("SqlStatusPanel");
  FSqlStatusBar->addWidget(FStatusPanel, 1);

  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(0, 0, 0, 0);
  Main->setSpacing(0);
  Main->addWidget(Tools);
  Main->addWidget(Split, 1);
  Main->addWidget(FSqlStatusBar);
}

QWidget* TSqlForm::BuildGridPanel() {
  auto* Panel = new QWidget(this);
  Panel->setObjectName("pnlGrid");
  auto* dbnvgr1 = new QToolBar(Panel);
  dbnvgr1->setObjectName("dbnvgr1");
  dbnvgr1->setIconSize(QSize(14, 14));
  FSqlGrid = new TPanDBGrid(Panel);
  FSqlGrid->setObjectName("SqlGrid");
  FModel = new TSqlResultModel(this);
  FSqlGrid->SetResultModel(FModel);
  // The row is clamped to the rows read so far: for example, with 10 rows, -1 becomes 0 and 12
  // becomes 9. The current column is kept, or 0 when there is none; an empty grid does nothing.
  auto Move = [this](int Row) {
    if (FModel->rowCount() == 0) return;
    Row = std::clamp(Row, 0, FModel->rowCount() - 1);
    FSqlGrid->SelectCell(Row, std::max(0, FSqlGrid->currentIndex().column()));
  };
  auto Nav = [&](const char* Name, const char* Hint, QStyle::StandardPixmap Icon) {
    QAction* A = dbnvgr1->addAction(style()->standardIcon(Icon), Hint);
    A->setObjectName(QString::fromLatin1(Name));
    return A;
  };
  connect(Nav("navFirst", "First record", QStyle::SP_MediaSkipBackward), &QAction::triggered, this, [Move] { Move(0); });
  connect(Nav("navPrior", "Prior record", QStyle::SP_MediaSeekBackward), &QAction::triggered, this,
          [this, Move] { Move(FSqlGrid->currentIndex().row() - 1); });
  connect(Nav("navNext", "Next record", QStyle::SP_MediaSeekForward), &QAction::triggered, this, [this, Move] {
    // At the last row read, the next batch is fetched first when there is one, so Next moves on
    // instead of stopping at the rows read so far.
    if (FSqlGrid->currentIndex().row() + 1 >= FModel->rowCount() && FModel->canFetchMore({})) FModel->fetchMore({});
    Move(FSqlGrid->currentIndex().row() + 1);
  });
  connect(Nav("navLast", "Last record", QStyle::SP_MediaSkipForward), &QAction::triggered, this, [this, Move] {
    TWaitCursor Wait;
    // Last reads every remaining row before moving, under the wait cursor.
    FModel->FetchAll();
    Move(FModel->rowCount() - 1);
  });
  // Refresh runs the editor's text again through Run, the same as the Run action.
  connect(Nav("navRefresh", "Refresh data", QStyle::SP_BrowserReload), &QAction::triggered, this, &TSqlForm::Run);

  auto* pmGrid = new QMenu(FSqlGrid);
  pmGrid->setObjectName("pmGrid");
  connect(pmGrid->addAction(tr("Font")), &QAction::triggered, this, &TSqlForm::ChooseGridFont);
  pmGrid->addAction(FactCopyGrid);
  pmGrid->addAction(FactPasteGrid);
  pmGrid->addSeparator();
  pmGrid->addAction(FactExportCsv);
  dbnvgr1->addSeparator();
  dbnvgr1->addAction(FactExportCsv);
  FSqlGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FSqlGrid, &QWidget::customContextMenuRequested, this, [this, pmGrid](const QPoint& P) {
    // Paste is enabled or disabled each time the menu opens, by whether the current result can be
    // edited.
    FactPasteGrid->setEnabled(FModel->Editable());
    pmGrid->popup(FSqlGrid->viewport()->mapToGlobal(P));
  });
  connect(FSqlGrid, &TPanDBGrid::CellClicked, this, &TSqlForm::CellClicked);
  // A sort orders what is read: the status line says how much that is.
  connect(FSqlGrid, &TPanDBGrid::Sorted, this, [this](int Column, Qt::SortOrder Order, int Rows) {
    const QString Name = FModel->FieldNames().value(Column);
    const QString How = Order == Qt::AscendingOrder ? tr("ascending") : tr("descending");
    // The message tells whether the sort covered the whole result or only the rows read so far,
    // since rows read later are not put in its order.
    FSqlStatusBar->showMessage(FModel->AtEnd() ? tr("Sorted by %1, %2: all %3 row(s)").arg(Name, How).arg(Rows)
                                               : tr("Sorted by %1, %2: the %3 row(s) read so far; rows read later are "
                                                    "added unsorted")
                                                     .arg(Name, How)
                                                     .arg(Rows));
  });
  connect(FModel, &TSqlResultModel::RowsFetched, this, [this](int) {
    // The record count in the status line is updated as rows are read, but only while the run's
    // query is still open.
    if (FRun.Query().Active()) ShowStatus();
  });
  connect(FModel, &TSqlResultModel::ErrorRaised, this, [this](const QString& Message) {
    TMessageService::Error(this, Message);
  });

  auto* Layout = new QVBoxLayout(Panel);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(dbnvgr1);
  Layout->addWidget(FSqlGrid);
  return Panel;
}

void TSqlForm::SetDatabase(TDBObjectFactory* Factory) {
  FFactory = Factory;
  FDictionary = Factory ? Factory->GetDictionary() : nullptr;
  TConnection* Connection = Factory ? Factory->GetConnection() : nullptr;
  // The grid drops the old result before the run gets the new connection and dictionary.
  FModel->Detach();
  FRun.SetDatabase(Connection, FDictionary);
}

void TSqlForm::SetSqlText(const std::string& Text) {
  FedtSql->setText(Q(Text));
  // Text the program put there is no work of the user's.
  FedtSql->setModified(false);
}

// Text that is only whitespace is not treated as unsaved, so closing the window asks nothing for
// it.
bool TSqlForm::Unsaved() const { return FedtSql->isModified() && !FedtSql->text().trimmed().isEmpty(); }

QString TSqlForm::SqlText() const { return FedtSql->text(); }
QString TSqlForm::InfoText() const { return FmemInfo->toPlainText(); }
QString TSqlForm::StatusText() const { return FStatusPanel->text(); }

void TSqlForm::LoadFile(const std::string& FileName) {
  QFile F(Q(FileName));
  if (!F.open(QIODevice::ReadOnly)) {
    TMessageService::Error(this, tr("Can not open file \"%1\": %2").arg(Q(FileName), F.errorString()));
    return;
  }
  // The file's bytes are read as UTF-8, and the loaded text counts as unmodified.
  FedtSql->setText(QString::fromUtf8(F.readAll()));
  FedtSql->setModified(false);
  // A failure to update the recent-files list is only logged; the file stays loaded.
  try {
    TSqlMruList().Add(FileName);
  } catch (const std::exception& E) {
    LogException(E, "TSqlForm.LoadFile");
  }
}

bool TSqlForm::SaveFile(const std::string& FileName) {
  QFile F(Q(FileName));
  // Opening, writing and flushing are each checked; the first failure shows the file's error text
  // and leaves the editor marked as modified.
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(FedtSql->text().toUtf8()) < 0 || !F.flush()) {
    TMessageService::Error(this, tr("Can not save file \"%1\": %2").arg(Q(FileName), F.errorString()));
    return false;
  }
  F.close();
  FedtSql->setModified(false);
  try {
    TSqlMruList().Add(FileName);
  } catch (const std::exception& E) {
    LogException(E, "TSqlForm.SaveFile");
  }
  TMessageService::Information(this, tr("Sql File \"%1\" Saved").arg(Q(FileName)));
  return true;
}

void TSqlForm::LoadClick() {
  QFileDialog Dlg(this, tr("Open Sql File"));
  Dlg.setFileMode(QFileDialog::ExistingFile);
  Dlg.setDefaultSuffix("sql");
  Dlg.setNameFilter(tr(FILE_FILTER));
  if (Dlg.exec() == QDialog::Accepted && !Dlg.selectedFiles().isEmpty()) LoadFile(Dlg.selectedFiles().first().toStdString());
}

bool TSqlForm::SaveClick() {
  // An empty editor returns false without a dialog. A cancelled dialog or a failed save also
  // returns false, which makes closeEvent keep the window open.
  if (FedtSql->text().isEmpty()) return false;
  QFileDialog Dlg(this, tr("Save Sql"));
  Dlg.setObjectName("dlgSaveSql");
  Dlg.setAcceptMode(QFileDialog::AcceptSave);
  Dlg.setDefaultSuffix("sql");
  Dlg.setNameFilter(tr(FILE_FILTER));
  return Dlg.exec() == QDialog::Accepted && !Dlg.selectedFiles().isEmpty() && SaveFile(Dlg.selectedFiles().first().toStdString());
}

void TSqlForm::ChooseGridFont() {
  bool Ok = false;
  const QFont F = QFontDialog::getFont(&Ok, FSqlGrid->font(), this);
  if (Ok) FSqlGrid->setFont(F);
}

std::string TSqlForm::TextToRun() const {
  // The editor's selection flag can lag behind typed text that replaced a selection, so the
  // selection is taken only when it holds text.
  const QString Selected = FedtSql->selectedText();
  return (Selected.isEmpty() ? FedtSql->text() : Selected).toStdString();
}

int TSqlForm::FirstLineToRun() const {
  // The editor line where the selection starts, or 0 when the whole text runs; script line numbers
  // are counted from it.
  if (FedtSql->selectedText().isEmpty()) return 0;
  int LineFrom = 0, IndexFrom = 0, LineTo = 0, IndexTo = 0;
  FedtSql->getSelection(&LineFrom, &IndexFrom, &LineTo, &IndexTo);
  return LineFrom;
}

std::string TSqlForm::Substitute(const std::string& Text) {
  // Defined values are substituted first, and macros are then looked for in that result. The user
  // is asked for each macro in turn, and a cancelled prompt sets that macro to an empty string.
  std::string Result = TDefinedValuesParser::Substitute(Text);
  TStringList Macros;
  for (const std::string& Name : TScript::FindMacros(Result)) {
    bool Ok = false;
    const QString Value = QInputDialog::getText(this, tr("Set Value"), tr("Enter value for \"%1\"").arg(Q(Name)),
                                                QLineEdit::Normal, QString(), &Ok);
    Macros.SetValue(Name, Ok ? Value.toStdString() : std::string());
  }
  return TScript::ReplaceMacros(Result, Macros);
}

void TSqlForm::SetInfo(const QString& Line) {
  // The log is cleared, so the line becomes its only content.
  FmemInfo->clear();
  AddInfo(Line);
}

void TSqlForm::AddInfo(const QString& Line, bool Error) {
  QTextCharFormat Format;
  Format.setForeground(Error ? QBrush(ERROR_COLOUR) : FmemInfo->palette().text());
  QTextCursor C(FmemInfo->document());
  C.movePosition(QTextCursor::End);
  // A new block is started unless the log is a single empty block, so the first line takes the
  // document's first block instead of leaving a blank line above it.
  if (!FmemInfo->document()->isEmpty() || FmemInfo->document()->blockCount() > 1) C.insertBlock();
  C.insertText(Line, Format);
}

void TSqlForm::RemoveFirstInfoLine() {
  // The first block and its line break are removed, which drops the "Executing..." line from the
  // start of the run, or the progress line that replaced it, and keeps the lines added after it.
  QTextCursor C(FmemInfo->document()->firstBlock());
  C.select(QTextCursor::BlockUnderCursor);
  C.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  C.removeSelectedText();
}

void TSqlForm::ShowInfoPanel() {
  FpnlGrid->hide();
  FpnlInfo->show();
}

void TSqlForm::ShowGridPanel() {
  FpnlInfo->hide();
  FpnlGrid->show();
}

void TSqlForm::Run() {
  // A second Run while one is going does nothing; the run actions are disabled then as well.
  if (FRun.Running()) return;
  // The connection is running work for another window, so nothing is started and the log says why.
  if (TConnectionWork::Instance().Busy(FRun.Query().Connection())) {
    SetInfo(tr(BUSY_TEXT));
    ShowInfoPanel();
    return;
  }
  // The grid lets go of the last result before the run closes it.
  FModel->Detach();
  FRun.Begin();
  // Begin is always paired with End: the guard runs End on every return from here on, including an
  // exception.
  const auto Ended = qScopeGuard([this] { FRun.End(); });
  const auto Started = std::chrono::steady_clock::now();
  // FStarted is the start time from which ShowElapsed counts the running time.
  FStarted = Started;
  FStatusPanel->clear();
  SetInfo(tr("Executing..."));
  std::string Text = TextToRun();
  // Taken before Substitute changes the text, so error line numbers match the editor's lines.
  FRunFirstLine = FirstLineToRun();
  // The count comes from the rows the grid reads: a counting statement would run the query a
  // second time.
  FShowCount = FDictionary ? FDictionary->CanUseRecordCount(Text) : true;
  // The text is logged as typed, before defined values and macros are substituted.
  TLog::Global().Info(Text);
  ShowInfoPanel();
  Text = Substitute(Text);
  TEditorWaitCursor Wait(FedtSql);
  SetExecuting(true);
  // Guards are destroyed in reverse order, so on leaving Run SetExecuting(false) runs first, then
  // the editor cursor is restored, then FRun.End is called.
  const auto Idle = qScopeGuard([this] { SetExecuting(false); });

  const TSqlRunResult Result = FRun.Execute(Text);
  // A result that cannot be counted turns the record count off, even where the dictionary allowed
  // one.
  if (!Result.Countable) FShowCount = false;
  if (!Result.Succeeded()) ShowFailure(Result);
  // Failure lines were added after the first log line, so removing that line leaves them in place.
  RemoveFirstInfoLine();
  const double Secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
  // A result with rows opens the grid; otherwise the log shows the total affected, the time taken,
  // and, for a single statement, its own count.
  if (Result.Rows) {
    ShowResult(Secs);
    return;
  }
  ShowInfoPanel();
  AddInfo(tr("%1 Affected").arg(Result.Total));
  AddInfo(tr("%1 seconds. ").arg(Seconds(Secs)));
  if (Result.Single && Result.LastRows > 0) AddInfo(tr("%1 Affected").arg(Result.LastRows));
}

void TSqlForm::ShowFailure(const TSqlRunResult& Result) {
  AddInfo(Result.Cancelled ? tr(CANCELLED_TEXT) : QString::fromStdString(Result.Error), true);
  // Only a script run adds the failed statement's number, line and text.
  if (!Result.Script) return;
  if (Result.Failed) {
    const TScriptStatement& S = *Result.Failed;
    const std::string Trimmed = Trim(S.SQL);
    // Only the first line of the trimmed statement is shown in the message.
    const std::string FirstLine = Trimmed.substr(0, Trimmed.find('\n'));
    AddInfo(tr("Statement %1 (line %2): %3")
                .arg(Result.FailedNumber)
                .arg(FRunFirstLine + S.StartLine)
                .arg(Q(TrimRight(FirstLine))),
            true);
    // The statement's lines are selected in the editor, so the user sees at once what failed.
    SelectStatement(S, FRunFirstLine);
  }
  // An empty error line closes the failure block in the log.
  AddInfo(QString(), true);
}

void TSqlForm::OnConnection(const std::function<void()>& Work) {
  TConnection* Connection = FRun.Query().Connection();
  // With no connection, the work runs at once on the calling thread.
  if (!Connection) return Work();
  TConnectionWork::Instance().Run(Connection, Work);
}

void TSqlForm::SetExecuting(bool Executing) {
  FactRunSql->setEnabled(!Executing);
  FactRunStatement->setEnabled(!Executing);
  FactCancelSql->setEnabled(Executing);
  if (Executing) {
    ShowElapsed();
    FElapsedTimer->start();
  } else {
    FElapsedTimer->stop();
    // A statement that ended without rows to count leaves no running time behind.
    if (FStatusPanel->text().startsWith(tr("Executing...")) || FStatusPanel->text() == tr(CANCELLING_TEXT)) FStatusPanel->clear();
  }
}

void TSqlForm::ShowElapsed() {
  // For example, 3725 seconds gives 01:02:05. The hours are not wrapped, so 100 hours shows as
  // 100.
  const auto Secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - FStarted).count();
  FStatusPanel->setText(tr("Executing... %1:%2:%3")
                            .arg(Secs / 3600, 2, 10, QChar('0'))
                            .arg(Secs / 60 % 60, 2, 10, QChar('0'))
                            .arg(Secs % 60, 2, 10, QChar('0')));
}

void TSqlForm::CancelRun() {
  // While an export runs, Escape or Cancel stops the export only, not the statement.
  if (FExport) {
    FExport->Cancel();
    FStatusPanel->setText(tr(CANCELLING_TEXT));
    return;
  }
  // The status panel changes only when FRun reports that the cancel request was made.
  if (FRun.Cancel()) FStatusPanel->setText(tr(CANCELLING_TEXT));
}

void TSqlForm::ExportClick() {
  const QString File = QFileDialog::getSaveFileName(this, tr("Export to CSV"), QString(), tr("CSV file (*.csv)"));
  if (!File.isEmpty()) ExportCsv(S(File));
}

void TSqlForm::ShowExportProgress() {
  // Once cancelled, the progress text is no longer written, so the "Cancelling..." text stays
  // visible.
  if (!FExport || FExport->Cancelled()) return;
  FStatusPanel->setText(tr("Exporting to %1: %2 row(s) written... (Escape cancels)")
                            .arg(Q(FExport->FileName()))
                            .arg(FExport->RowsWritten()));
}

bool TSqlForm::ExportCsv(const std::string& FileName) {
  // An export needs an open result with columns, and no other export or run going on.
  if (FExport || FRun.Running() || !FRun.Query().Active() || FModel->columnCount() == 0) return false;
  if (TConnectionWork::Instance().Busy(FRun.Query().Connection())) {
    FStatusPanel->setText(tr(BUSY_TEXT));
    return false;
  }
  std::vector<std::string> Names;
  for (const QString& N : FModel->FieldNames()) Names.push_back(S(N));
  FExport = std::make_unique<TCsvExport>(FileName, std::move(Names), FModel->FieldTypes());
  // The lambda below uses this raw pointer; FExport stays set until after Write has returned.
  TCsvExport* const Export = FExport.get();
  // The grid's rows stay as they are while the worker writes them; the run's actions wait.
  FModel->Lock(true);
  FactRunSql->setEnabled(false);
  FactRunStatement->setEnabled(false);
  FactExportCsv->setEnabled(false);
  FactCancelSql->setEnabled(true);
  FSqlStatusBar->clearMessage();
  ShowExportProgress();
  FExportTimer->start();
  // A reference to the model's own rows; the lock above keeps them unchanged while the worker
  // writes them, as Write requires.
  const std::vector<TSqlResultRow>& Read = FModel->Rows();
  // When every row has been read, the export writes only the grid's rows; otherwise it reads the
  // rest from the run's query, which is positioned after the last row read.
  TQuery* const Query = FModel->AtEnd() ? nullptr : &FRun.Query();
  std::exception_ptr Error;
  try {
    OnConnection([Export, &Read, Query] { Export->Write(Read, Query); });
  } catch (...) {
    // The error is kept so the window's state is restored before the error is shown.
    Error = std::current_exception();
  }
  // The rows the export read are the grid's too; then the window is as before, and says how it went.
  FExportTimer->stop();
  FModel->Lock(false);
  // The rows read by the export are added to the grid. The second argument tells the model whether
  // the query has no more rows.
  FModel->AppendRows(Export->TakeRead(), !FRun.Query().Active() || FRun.Query().Eof());
  FactRunSql->setEnabled(true);
  FactRunStatement->setEnabled(true);
  FactExportCsv->setEnabled(true);
  FactCancelSql->setEnabled(false);
  const bool Done = Export->Done();
  // Both values are read before the reset, because destroying the export also removes an
  // unfinished part file.
  const int64_t Written = Export->RowsWritten();
  FExport.reset();
  if (Error) {
    FStatusPanel->setText(tr("Export to %1 failed").arg(Q(FileName)));
    try {
      std::rethrow_exception(Error);
    } catch (const std::exception& E) {
      ShowException(this, E, "TSqlForm.ExportCsv");
    }
    return false;
  }
  if (!Done) {
    FStatusPanel->setText(tr("Export cancelled: %1 was not written").arg(Q(FileName)));
    return false;
  }
  FStatusPanel->setText(tr("Exported %1 row(s) to %2").arg(Written).arg(Q(FileName)));
  return true;
}

void TSqlForm::SelectStatement(const TScriptStatement& Statement, int FirstLine) {
  const std::string Trimmed = Trim(Statement.SQL);
  const int Line = FirstLine + Statement.StartLine - 1;
  const int Last = Line + static_cast<int>(std::count(Trimmed.begin(), Trimmed.end(), '\n'));
  QString LastText = FedtSql->text(Last);
  while (LastText.endsWith('\n') || LastText.endsWith('\r')) LastText.chop(1);
  // Line endings are dropped so the selection ends at the last character of the line; the end
  // index is given as the line's length in UTF-8 bytes.
  FedtSql->setSelection(Line, 0, Last, static_cast<int>(LastText.toUtf8().size()));
}

void TSqlForm::RunStatementAtCursor() {
  if (FRun.Running()) return;
  int Line = 0, Index = 0;
  FedtSql->getCursorPosition(&Line, &Index);
  // The statement is looked up in the whole editor text at the cursor's 0-based line.
  const std::optional<TScriptStatement> At = TSqlRun::StatementAt(FedtSql->text().toStdString(), Line);
  if (!At) return;
  // Run takes the selected text and its first line, so only this statement runs and its line
  // numbers stay right.
  SelectStatement(*At, 0);
  Run();
}

void TSqlForm::ShowResult(double Secs) {
  ShowGridPanel();
  // The result editor is passed to the model only when it can edit, so Editable and Paste follow
  // it.
  FModel->Attach(&FRun.Query(), FRun.ResultEditor().Editable() ? &FRun.ResultEditor() : nullptr);
  FactPasteGrid->setEnabled(FModel->Editable());
  FactExportCsv->setEnabled(FModel->columnCount() > 0);
  FSqlGrid->resizeColumnsToContents();
  for (int C = 0; C < FModel->columnCount(); ++C)
    if (FSqlGrid->columnWidth(C) > MAX_COLUMN_WIDTH) FSqlGrid->setColumnWidth(C, MAX_COLUMN_WIDTH);
  // The time is kept for ShowStatus, which runs again on each batch of rows read.
  FElapsed = Secs;
  ShowStatus();
}

void TSqlForm::ShowStatus() {
  // The note of a sort stays while the rows are in its order.
  if (FModel->SortColumn() < 0) FSqlStatusBar->clearMessage();
  QString Status;
  // Rows not yet read are not counted: "N+" until the grid has read the last row.
  if (FShowCount)
    Status = tr("%1%2 record(s)  ").arg(FModel->FetchedRows()).arg(FModel->AtEnd() ? "" : "+");
  FStatusPanel->setText(Status + tr("%1 second(s)").arg(Seconds(FElapsed)));
}

void TSqlForm::CellClicked(int Record, int Column) {
  const TFieldType Type = FModel->FieldType(Column);
  // Only memo and binary columns open the text viewer; clicks on other cells do nothing here.
  if (!TSqlResultModel::IsMemoType(Type) && !TSqlResultModel::IsBinaryType(Type)) return;
  FTextViewer->SetText(FModel->Text(Record, Column));
  FTextViewer->show();
  FTextViewer->raise();
}

void TSqlForm::ShowModalAndRun() {
  // The form becomes its own application-modal top-level window, sized and centred on the primary
  // screen before it is shown.
  setParent(nullptr, Qt::Window);
  setWindowModality(Qt::ApplicationModal);
  showNormal();
  hide();
  resize(900, 600);
  if (QScreen* S = QApplication::primaryScreen()) move(S->availableGeometry().center() - rect().center());
  // Run is called while the window is hidden, and the window is shown after Run returns.
  Run();
  show();
  QEventLoop Loop;
  FModalLoop = &Loop;
  // The nested loop keeps the caller waiting until closeEvent quits it.
  Loop.exec();
  FModalLoop = nullptr;
}

bool TSqlForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Both ShortcutOverride and KeyPress are accepted and consumed, so the editor never gets Escape
  // while a run or an export is going on; cancelling on KeyPress alone makes one press cancel
  // once.
  if ((FRun.Running() || FExport) && (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress) &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    if (Event->type() == QEvent::KeyPress) CancelRun();
    Event->accept();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TSqlForm::closeEvent(QCloseEvent* Event) {
  // The window's statement still runs on its connection: it is asked to stop, and the window
  // closes when the user asks again after it has.
  if (FRun.Running() || FExport) {
    CancelRun();
    Event->ignore();
    return;
  }
  // Typed text is not dropped without a question (closing the tab, logging off, quitting).
  if (Unsaved()) {
    const TUnsavedAnswer Answer = TMessageService::AskUnsaved(
        this, tr("The query text of \"%1\" is not saved.").arg(windowTitle().isEmpty() ? tr(CAPTION) : windowTitle()));
    // Choosing Cancel, or choosing Save and then not saving, keeps the window open.
    if (Answer == TUnsavedAnswer::Cancel || (Answer == TUnsavedAnswer::Save && !SaveClick())) {
      Event->ignore();
      return;
    }
  }
  // The grid drops the result before the query is closed, in the same order as in the destructor.
  FModel->Detach();
  FRun.CloseQuery("TSqlForm.closeEvent");
  FTextViewer->close();
  QWidget::closeEvent(Event);
  // A window shown by ShowModalAndRun ends its nested loop here, so that call returns.
  if (FModalLoop) FModalLoop->quit();
}

void InstallQueryScreens(TMainFormScreens& Screens) {
  Screens.NewQueryForm = [](TDBObjectFactory& Factory) -> QWidget* {
    // Each call creates a new query window attached to the given factory's connection and
    // dictionary.
    auto* Form = new TSqlForm;
    Form->SetDatabase(&Factory);
    return Form;
  };
}

TSqlForm* OpenQueryTab(TMainForm& Main, const std::string& Sql, bool Run) {
  const int Before = Main.Pager()->Count();
  if (Run)
    Main.ViewData(Sql);
  else
    Main.NewQuery();
  // No new tab means nothing was opened, and the caller gets null.
  if (Main.Pager()->Count() == Before) return nullptr;
  // The new window is taken to be the last in the pager.
  QMdiSubWindow* W = Main.Pager()->WindowAt(Main.Pager()->Count() - 1);
  auto* Form = W ? qobject_cast<TSqlForm*>(W->widget()) : nullptr;
  // With Run set, ViewData has given the window its text; otherwise the text is placed with
  // SetSqlText, so it does not count as unsaved.
  if (Form && !Run) Form->SetSqlText(Sql);
  return Form;
}
