/*
 * A dialog that designs a new table or shows an existing table's structure read-only, with a small
 * window that reports the outcome of OK and the statements built. The Columns and Indexes grids
 * are where the user edits, and a TCreateTableForm is the model. GridsToForm copies the grids into
 * the form, the form applies its rules (field type modes, Not Null, checks, building a
 * TTableInfo), and FormToGrids writes the result back. SetTableCreator must come first, since it
 * creates the form around the creator; without it, loading, field types, the SQL view and OK give
 * nothing. On OK the creator runs its statements off the window's thread, and ShowModal reports
 * whether that succeeded.
 */
#include "gui/tablecreate/CreateTableDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <utility>

#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/SqlExecutor.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/ComboDelegate.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/common/WaitCursor.h"
#include "gui/main/ConnectionWork.h"
#include "log/Log.h"
#include "tablecreate/TableCreator.h"

namespace {

QStringList ToQStringList(const TStringList& List) {
  QStringList Result;
  for (int I = 0; I < List.Count(); ++I) Result << Q(List.Strings(I));
  return Result;
}

// These are the two index types the type column offers; GridsToForm stores any other text as
// NON_UNIQUE.
constexpr const char* UNIQUE = "UNIQUE";
constexpr const char* NON_UNIQUE = "NON_UNIQUE";
constexpr int DIALOG_WIDTH = 680, DIALOG_HEIGHT = 480;

// Single-cell selection means currentRow names one row for the insert and delete buttons. Rows are
// the font height plus 10 pixels tall.
QTableWidget* NewGrid(const char* Name, const QStringList& Headers, QWidget* Parent) {
  auto* Grid = new QTableWidget(0, static_cast<int>(Headers.size()), Parent);
  Grid->setObjectName(QString::fromLatin1(Name));
  Grid->setHorizontalHeaderLabels(Headers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 10);
  return Grid;
}

QToolButton* NewGridButton(const char* Name, const QString& Hint, QStyle::StandardPixmap Icon, QWidget* Parent) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(QString::fromLatin1(Name));
  B->setToolTip(Hint);
  B->setIcon(Parent->style()->standardIcon(Icon));
  B->setAutoRaise(true);
  return B;
}

// The check can be toggled only when Editable is set. The cell's text is never editable, because
// ItemIsEditable is not among the flags.
QTableWidgetItem* CheckItem(bool Checked, bool Editable) {
  auto* Item = new QTableWidgetItem;
  Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Editable) Flags |= Qt::ItemIsUserCheckable;
  Item->setFlags(Flags);
  Item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  return Item;
}

// Only the editable flag is cleared, so a read-only cell can still be selected and its text
// copied.
QTableWidgetItem* TextItem(const std::string& Text, bool Editable) {
  auto* Item = new QTableWidgetItem(Q(Text));
  if (!Editable) Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
  return Item;
}

// A cell without an item reads as empty text.
std::string CellText(const QTableWidget* Grid, int Row, int Column) {
  const QTableWidgetItem* Item = Grid->item(Row, Column);
  return Item ? S(Item->text()) : std::string();
}

// A cell without an item reads as unchecked.
bool CellChecked(const QTableWidget* Grid, int Row, int Column) {
  const QTableWidgetItem* Item = Grid->item(Row, Column);
  return Item && Item->checkState() == Qt::Checked;
}

// Builds a read-only viewer with SQL highlighting, word wrap and margin 1 hidden. The lexer is
// parented to the editor and goes with it.
QsciScintilla* NewSqlViewer(const char* Name, QWidget* Parent) {
  auto* Editor = new QsciScintilla(Parent);
  Editor->setObjectName(QString::fromLatin1(Name));
  auto* Lexer = new QsciLexerSQL(Editor);
  Editor->setLexer(Lexer);
  Editor->setReadOnly(true);
  Editor->setWrapMode(QsciScintilla::WrapWord);
  Editor->setMarginWidth(1, 0);
  return Editor;
}

}  // namespace

// --- TSqlMessageForm -----------------------------------------------------------------------------

TSqlMessageForm::TSqlMessageForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("SqlMessageForm");
  setWindowTitle(tr("Sql Message"));
  FtxtMessage = new QLabel(this);
  FtxtMessage->setObjectName("txtMessage");
  QFont Bold = FtxtMessage->font();
  Bold.setBold(true);
  FtxtMessage->setFont(Bold);
  FtxtDetail = new QLabel(this);
  FtxtDetail->setObjectName("txtDetail");
  FtxtDetail->setWordWrap(true);
  FtxtDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FedtSql = NewSqlViewer("edtSql", this);
  auto* Buttons = new QDialogButtonBox(this);
  QPushButton* Close = Buttons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
  Close->setObjectName("btnClose");
  // Enter closes the window: the statements can still be clicked into and copied.
  Close->setDefault(true);
  FedtSql->setFocusPolicy(Qt::ClickFocus);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FtxtMessage);
  Main->addWidget(FtxtDetail);
  Main->addWidget(FedtSql, 1);
  Main->addWidget(Buttons);
  resize(560, 320);
}

// The detail line is hidden when empty, so a success shows only the message and the SQL.
void TSqlMessageForm::SetContent(const QString& Message, const QString& Detail, const QString& Sql) {
  FtxtMessage->setText(Message);
  FtxtDetail->setText(Detail);
  FtxtDetail->setVisible(!Detail.isEmpty());
  FedtSql->setText(Sql);
}

// --- TCreateTableDlg: construction ---------------------------------------------------------------

TCreateTableDlg::TCreateTableDlg(bool ReadOnly, QWidget* Parent) : QDialog(Parent), FReadOnly(ReadOnly) {
  setObjectName("CreateTableDlg");
  // Showing a table's structure is not creating one: its own caption, and nothing to edit.
  setWindowTitle(ReadOnly ? tr("View Table Struct") : tr("Create Table"));
  // FReadOnly is already set by the initializer list, and the page builders read it to hide their
  // insert and delete buttons.
  BuildControls();
  // Only the name and schema are locked here. Grid cells are made read-only as their rows are
  // written.
  if (ReadOnly) {
    FedtTableName->setReadOnly(true);
    FcbbSchema->setEnabled(false);
  }
  // One message window is created here and reused for every OK.
  FSqlMessage = new TSqlMessageForm(this);
}

void TCreateTableDlg::BuildControls() {
  auto* Head = new QWidget(this);
  FlblSchema = new QLabel(tr("Schema"), Head);
  FlblSchema->setObjectName("lblSchema");
  FcbbSchema = new QComboBox(Head);
  FcbbSchema->setObjectName("cbbSchema");
  FcbbSchema->setMinimumContentsLength(16);
  auto* lbl1 = new QLabel(tr("Table Name"), Head);
  lbl1->setObjectName("lbl1");
  FedtTableName = new QLineEdit(Head);
  FedtTableName->setObjectName("edtTableName");
  auto* lblFieldTypeMode = new QLabel(tr("Field Type "), Head);
  lblFieldTypeMode->setObjectName("lblFieldTypeMode");
  FcbbFieldTypeMode = new QComboBox(Head);
  FcbbFieldTypeMode->setObjectName("cbbFieldTypeMode");
  // Until a creator is given, the mode list holds only the automatic entry; ApplyCreatorToControls
  // replaces it.
  FcbbFieldTypeMode->addItem(FIELD_TYPE_MODE_AUTO);
  auto* HeadLayout = new QFormLayout(Head);
  HeadLayout->setContentsMargins(0, 0, 0, 0);
  HeadLayout->addRow(FlblSchema, FcbbSchema);
  HeadLayout->addRow(lbl1, FedtTableName);
  HeadLayout->addRow(lblFieldTypeMode, FcbbFieldTypeMode);
  // activated fires only on a user's choice, so filling or resetting the combo in code does not
  // rebuild the grids.
  connect(FcbbFieldTypeMode, &QComboBox::activated, this, &TCreateTableDlg::FieldTypeModeChosen);

  FpcTable = new QTabWidget(this);
  FpcTable->setObjectName("pcTable");
  FtsColumns = BuildColumnsPage();
  FtsIndexes = BuildIndexesPage();
  FpcTable->addTab(FtsColumns, tr("Columns"));
  FpcTable->addTab(FtsIndexes, tr("Indexes"));

  // The design page and the SQL page share one space, and only one of them shows at a time.
  FViews = new QStackedWidget(this);
  FpnlDesign = new QWidget(FViews);
  FpnlDesign->setObjectName("pnlDesign");
  auto* Design = new QVBoxLayout(FpnlDesign);
  Design->setContentsMargins(0, 0, 0, 0);
  Design->addWidget(Head);
  Design->addWidget(FpcTable, 1);
  FpnlSql = new QWidget(FViews);
  FpnlSql->setObjectName("pnlSql");
  FsynSql = NewSqlViewer("synSql", FpnlSql);
  auto* SqlLayout = new QVBoxLayout(FpnlSql);
  SqlLayout->setContentsMargins(0, 0, 0, 0);
  SqlLayout->addWidget(FsynSql);
  FViews->addWidget(FpnlDesign);
  FViews->addWidget(FpnlSql);

  FbtnChangeView = new QToolButton(this);
  FbtnChangeView->setObjectName("btnChangeView");
  // The button's caption names the view being shown, and ShowSql keeps it in step.
  FbtnChangeView->setText(CAPTION_VIEW_FORM);
  FbtnChangeView->setPopupMode(QToolButton::MenuButtonPopup);
  auto* pmChangeView = new QMenu(FbtnChangeView);
  pmChangeView->setObjectName("pmChangeView");
  QAction* ViewSql = pmChangeView->addAction(CAPTION_VIEW_SQL);
  ViewSql->setObjectName("mniViewSql");
  QAction* ViewForm = pmChangeView->addAction(CAPTION_VIEW_FORM);
  ViewForm->setObjectName("mniViewForm");
  FbtnChangeView->setMenu(pmChangeView);
  connect(ViewSql, &QAction::triggered, this, [this] { ShowSql(true); });
  connect(ViewForm, &QAction::triggered, this, [this] { ShowSql(false); });
  // The button itself switches to the other view.
  connect(FbtnChangeView, &QToolButton::clicked, this, [this] { ShowSql(FViews->currentWidget() != FpnlSql); });

  auto* OKBtn = new QPushButton(tr("OK"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  auto* CancelBtn = new QPushButton(tr("Cancel"), this);
  CancelBtn->setObjectName("CancelBtn");
  connect(OKBtn, &QPushButton::clicked, this, &TCreateTableDlg::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &TCreateTableDlg::reject);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FbtnChangeView);
  Bottom->addStretch(1);
  Bottom->addWidget(OKBtn);
  Bottom->addWidget(CancelBtn);

  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FViews, 1);
  Main->addLayout(Bottom);
  // A starting size; the dialog grows with its window so more columns can be seen at once.
  resize(DIALOG_WIDTH, DIALOG_HEIGHT);
}

QWidget* TCreateTableDlg::BuildColumnsPage() {
  auto* Page = new QWidget;
  Page->setObjectName("tsColumns");
  FbtnInsertColumn = NewGridButton("btnInsertColumn", tr("Insert Column"), QStyle::SP_FileDialogNewFolder, Page);
  FbtnDeleteColumn = NewGridButton("btnDeleteColumn", tr("Delete Column"), QStyle::SP_TrashIcon, Page);
  FgrdColumns = NewGrid("grdColumns",
                        {tr("Field Name"), tr("Data Type"), tr("Default "), tr("Not Null"), tr("Primary Key"), tr("Auto Increament")}, Page);
  FgrdColumns->setColumnWidth(TCreateTableForm::COL_FIELD_NAME, 160);
  FgrdColumns->setColumnWidth(TCreateTableForm::COL_DATA_TYPE, 150);
  // Data type cells are edited with a combo whose items come from the creator in
  // ApplyCreatorToControls.
  FgrdColumns->setItemDelegateForColumn(TCreateTableForm::COL_DATA_TYPE, new TComboDelegate(true, FgrdColumns, Qt::MatchFixedString));
  // Changes in the grid are acted on only for the Not Null column; see ColumnCellChanged.
  connect(FgrdColumns, &QTableWidget::cellChanged, this, &TCreateTableDlg::ColumnCellChanged);
  connect(FbtnInsertColumn, &QToolButton::clicked, this, &TCreateTableDlg::InsertColumn);
  connect(FbtnDeleteColumn, &QToolButton::clicked, this, &TCreateTableDlg::DeleteColumn);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FbtnInsertColumn);
  Buttons->addWidget(FbtnDeleteColumn);
  Buttons->addStretch(1);
  auto* Layout = new QVBoxLayout(Page);
  Layout->addLayout(Buttons);
  Layout->addWidget(FgrdColumns, 1);
  FbtnInsertColumn->setVisible(!FReadOnly);
  FbtnDeleteColumn->setVisible(!FReadOnly);
  return Page;
}

QWidget* TCreateTableDlg::BuildIndexesPage() {
  auto* Page = new QWidget;
  Page->setObjectName("tsIndexes");
  FbtnInsertIndex = NewGridButton("btnInsertIndex", tr("Insert Column"), QStyle::SP_FileDialogNewFolder, Page);
  FbtnDeleteIndex = NewGridButton("btnDeleteIndex", tr("Delete Column"), QStyle::SP_TrashIcon, Page);
  FgrdIndexes = NewGrid("grdIndexes", {"Index Name", "Columns", "Index Type"}, Page);
  FgrdIndexes->setColumnWidth(TCreateTableForm::COL_INDEX_NAME, 180);
  FgrdIndexes->setColumnWidth(TCreateTableForm::COL_INDEX_COLUMNS, 260);
  auto* TypeDelegate = new TComboDelegate(false, FgrdIndexes, Qt::MatchFixedString,
                                          TComboDelegate::TUnmatched::FirstItem);
  // The index type cell offers just the two constants defined above.
  TypeDelegate->SetItems({UNIQUE, NON_UNIQUE});
  FgrdIndexes->setItemDelegateForColumn(TCreateTableForm::COL_INDEX_TYPE, TypeDelegate);
  connect(FbtnInsertIndex, &QToolButton::clicked, this, &TCreateTableDlg::InsertIndex);
  connect(FbtnDeleteIndex, &QToolButton::clicked, this, &TCreateTableDlg::DeleteIndex);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FbtnInsertIndex);
  Buttons->addWidget(FbtnDeleteIndex);
  Buttons->addStretch(1);
  auto* Layout = new QVBoxLayout(Page);
  Layout->addLayout(Buttons);
  Layout->addWidget(FgrdIndexes, 1);
  FbtnInsertIndex->setVisible(!FReadOnly);
  FbtnDeleteIndex->setVisible(!FReadOnly);
  return Page;
}

// --- TCreateTableDlgIntf -------------------------------------------------------------------------

void TCreateTableDlg::SetTableCreator(TTableCreator* Creator) {
  // A new form is made for each creator, and the schema and table name of the previous form carry
  // over to it.
  FCreator = Creator;
  auto Form = std::make_unique<TCreateTableForm>(Creator);
  if (FForm) {
    Form->Schema = FForm->Schema;
    Form->TableName = FForm->TableName;
  }
  FForm = std::move(Form);
  ApplyCreatorToControls();
}

// Hides the grid columns and the Indexes tab for features the creator lacks, and lists its data
// types and field-type modes. The static_cast relies on the delegate set in BuildColumnsPage.
void TCreateTableDlg::ApplyCreatorToControls() {
  if (!FCreator) return;
  static_cast<TComboDelegate*>(FgrdColumns->itemDelegateForColumn(TCreateTableForm::COL_DATA_TYPE))
      ->SetItems(ToQStringList(FCreator->FieldTypes()));
  FgrdColumns->setColumnHidden(TCreateTableForm::COL_AUTO_INC, !FCreator->SupportsAutoIncrement());
  FgrdColumns->setColumnHidden(TCreateTableForm::COL_DEFAULT, !FCreator->SupportsDefaultValue());
  FgrdColumns->setColumnHidden(TCreateTableForm::COL_NOT_NULL, !FCreator->SupportsNotNull());
  FpcTable->setTabVisible(FpcTable->indexOf(FtsIndexes), FCreator->SupportsIndexes());
  // No signal of the mode combo fires while it is cleared and refilled.
  const QSignalBlocker Block(FcbbFieldTypeMode);
  FcbbFieldTypeMode->clear();
  FcbbFieldTypeMode->addItems(ToQStringList(FForm->FieldTypeModes()));
}

// The combo is cleared first. With no dictionary it stays empty and the schema row keeps its
// visibility. The schema list and the schema to select are read off the window's thread on the
// dictionary's connection, then added here.
void TCreateTableDlg::FillSchemas(TDBDictionary* Dictionary) {
  FcbbSchema->clear();
  if (!Dictionary) return;
  const bool HasSchemas = Dictionary->SupportsSchema();
  FlblSchema->setVisible(HasSchemas);
  FcbbSchema->setVisible(HasSchemas);
  if (!HasSchemas) return;
  TStringList Schemas;
  std::string Schema;
  RunOffWindowThread(Dictionary->Connection(), [&] {
    Schemas = Dictionary->GetSchemas();
    Schema = Dictionary->SchemaToSelect();
  });
  FcbbSchema->addItems(ToQStringList(Schemas));
  SelectSchema(Schema);
}

// Matching ignores case, so "hr" selects an existing "HR". A schema not in the list is added at
// the end and selected, and an empty name changes nothing.
void TCreateTableDlg::SelectSchema(const std::string& Schema) {
  if (Schema.empty()) return;
  int I = FcbbSchema->findText(Q(Schema), Qt::MatchFixedString);
  if (I < 0) {
    FcbbSchema->addItem(Q(Schema));
    I = FcbbSchema->count() - 1;
  }
  FcbbSchema->setCurrentIndex(I);
}

// With a form, the field shows the name as the form holds it after SetTableName; without one, it
// shows Name as given.
void TCreateTableDlg::SetTableName(const std::string& Name) {
  if (FForm) {
    FForm->SetTableName(Name);
    FedtTableName->setText(Q(FForm->TableName));
  } else {
    FedtTableName->setText(Q(Name));
  }
}

// Grid edits are copied into the form first, so SetFieldTypes works on them rather than on stale
// values. The mode combo then returns to its first entry.
void TCreateTableDlg::SetFieldTypes(const TStringList& NameTypes) {
  if (!FForm) return;
  GridsToForm();
  FForm->SetFieldTypes(NameTypes);
  FormToGrids();
  FcbbFieldTypeMode->setCurrentIndex(0);
}

// Fills the schema, the name and both grids from Info through the form, then returns the mode
// combo to its first entry.
void TCreateTableDlg::LoadTableInfo(const TTableInfo& Info) {
  if (!FForm) return;
  FForm->LoadTableInfo(Info);
  SelectSchema(FForm->Schema);
  FedtTableName->setText(Q(FForm->TableName));
  FormToGrids();
  FcbbFieldTypeMode->setCurrentIndex(0);
}

// FCreated is reset so an earlier run does not count. The result is true only when OK created the
// table, never in read-only mode or after Cancel.
bool TCreateTableDlg::ShowModal() {
  FCreated = false;
  return exec() == QDialog::Accepted && FCreated;
}

// Blanks around the name are trimmed.
std::string TCreateTableDlg::GetTableName() const { return S(FedtTableName->text().trimmed()); }

// --- grids and the form model --------------------------------------------------------------------

void TCreateTableDlg::GridsToForm() {
  // Rebuilds the form's lists from scratch in grid order. The schema is taken when the combo is
  // visible or has entries, since isVisible is false before the dialog is shown; a hidden, empty
  // combo gives an empty schema.
  if (!FForm) return;
  FForm->Schema = FcbbSchema->isVisible() || FcbbSchema->count() > 0 ? S(FcbbSchema->currentText()) : "";
  FForm->TableName = S(FedtTableName->text());
  FForm->Columns.clear();
  for (int R = 0; R < FgrdColumns->rowCount(); ++R) {
    TCreateTableColumnRow Row;
    Row.FieldName = CellText(FgrdColumns, R, TCreateTableForm::COL_FIELD_NAME);
    Row.DataType = CellText(FgrdColumns, R, TCreateTableForm::COL_DATA_TYPE);
    Row.DefaultValue = CellText(FgrdColumns, R, TCreateTableForm::COL_DEFAULT);
    Row.NotNull = CellChecked(FgrdColumns, R, TCreateTableForm::COL_NOT_NULL);
    Row.PrimaryKey = CellChecked(FgrdColumns, R, TCreateTableForm::COL_PK);
    Row.AutoIncrement = CellChecked(FgrdColumns, R, TCreateTableForm::COL_AUTO_INC);
    FForm->Columns.push_back(Row);
  }
  FForm->Indexes.clear();
  for (int R = 0; R < FgrdIndexes->rowCount(); ++R) {
    TCreateTableIndexRow Row;
    Row.IndexName = CellText(FgrdIndexes, R, TCreateTableForm::COL_INDEX_NAME);
    Row.Columns = CellText(FgrdIndexes, R, TCreateTableForm::COL_INDEX_COLUMNS);
    // Only the exact text UNIQUE is kept; anything else, including an empty cell, is stored as
    // NON_UNIQUE.
    Row.IndexType = CellText(FgrdIndexes, R, TCreateTableForm::COL_INDEX_TYPE) == UNIQUE ? UNIQUE : NON_UNIQUE;
    FForm->Indexes.push_back(Row);
  }
}

void TCreateTableDlg::FormToGrids() {
  if (!FForm) return;
  // setRowCount adds or drops rows and every row is then rewritten, so the grids end with exactly
  // the form's rows.
  FgrdColumns->setRowCount(static_cast<int>(FForm->Columns.size()));
  for (int R = 0; R < FgrdColumns->rowCount(); ++R) WriteColumnRow(R, FForm->Columns[static_cast<size_t>(R)]);
  FgrdIndexes->setRowCount(static_cast<int>(FForm->Indexes.size()));
  for (int R = 0; R < FgrdIndexes->rowCount(); ++R) WriteIndexRow(R, FForm->Indexes[static_cast<size_t>(R)]);
}

void TCreateTableDlg::WriteColumnRow(int Row, const TCreateTableColumnRow& Values) {
  const bool Edit = !FReadOnly;
  // While FFillingGrid is set, ColumnCellChanged ignores the cellChanged signals these setItem
  // calls raise.
  FFillingGrid = true;
  FgrdColumns->setItem(Row, TCreateTableForm::COL_FIELD_NAME, TextItem(Values.FieldName, Edit));
  FgrdColumns->setItem(Row, TCreateTableForm::COL_DATA_TYPE, TextItem(Values.DataType, Edit));
  FgrdColumns->setItem(Row, TCreateTableForm::COL_DEFAULT, TextItem(Values.DefaultValue, Edit));
  FgrdColumns->setItem(Row, TCreateTableForm::COL_NOT_NULL, CheckItem(Values.NotNull, Edit));
  FgrdColumns->setItem(Row, TCreateTableForm::COL_PK, CheckItem(Values.PrimaryKey, Edit));
  FgrdColumns->setItem(Row, TCreateTableForm::COL_AUTO_INC, CheckItem(Values.AutoIncrement, Edit));
  FFillingGrid = false;
}

void TCreateTableDlg::WriteIndexRow(int Row, const TCreateTableIndexRow& Values) {
  const bool Edit = !FReadOnly;
  FgrdIndexes->setItem(Row, TCreateTableForm::COL_INDEX_NAME, TextItem(Values.IndexName, Edit));
  FgrdIndexes->setItem(Row, TCreateTableForm::COL_INDEX_COLUMNS, TextItem(Values.Columns, Edit));
  FgrdIndexes->setItem(Row, TCreateTableForm::COL_INDEX_TYPE, TextItem(Values.IndexType, Edit));
}

void TCreateTableDlg::FieldTypeModeChosen(int Index) {
  // A negative index is ignored. The grids go into the form, the form applies the chosen mode, and
  // the grids are rewritten from it.
  if (!FForm || Index < 0) return;
  GridsToForm();
  FForm->SetFieldTypeMode(S(FcbbFieldTypeMode->itemText(Index)));
  FormToGrids();
}

void TCreateTableDlg::ColumnCellChanged(int Row, int Column) {
  // Acts only on changes the user makes to the Not Null column. SetNotNull may change the row's
  // Primary Key and Auto Increment; those two cells are updated in place with FFillingGrid set, so
  // their own change signals are ignored.
  if (FFillingGrid || !FForm || Column != TCreateTableForm::COL_NOT_NULL) return;
  GridsToForm();
  FForm->SetNotNull(Row, CellChecked(FgrdColumns, Row, Column));
  const TCreateTableColumnRow& Values = FForm->Columns.at(static_cast<size_t>(Row));
  // Only the other cells change: the item being changed is still in use by the grid.
  FFillingGrid = true;
  for (const auto& [Cell, Checked] : {std::pair{TCreateTableForm::COL_PK, Values.PrimaryKey},
                                      std::pair{TCreateTableForm::COL_AUTO_INC, Values.AutoIncrement}})
    if (QTableWidgetItem* Item = FgrdColumns->item(Row, Cell))
      Item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  FFillingGrid = false;
}

// Inserts below the current row, or after the last row when there is none. With 3 rows and row 1
// current the new row is 2; with no current row it is 3; in an empty grid it is 0.
int TCreateTableDlg::InsertRowAfterCurrent(QTableWidget* Grid) {
  int Row = 0;
  if (Grid->rowCount() > 0) {
    const int Last = Grid->rowCount() - 1;
    const int Current = Grid->currentRow() < 0 ? Last : std::min(Grid->currentRow(), Last);
    Row = Current + 1;
  }
  Grid->insertRow(Row);
  return Row;
}

// The new row is written empty through WriteColumnRow, so every cell has an item, and the cursor
// moves to its name cell.
void TCreateTableDlg::InsertColumn() {
  const int Row = InsertRowAfterCurrent(FgrdColumns);
  WriteColumnRow(Row, TCreateTableColumnRow{});
  FgrdColumns->setCurrentCell(Row, TCreateTableForm::COL_FIELD_NAME);
}

// Removes the current row only; when there is none, a message asks for a selection.
void TCreateTableDlg::DeleteColumn() {
  const int Row = FgrdColumns->currentRow();
  if (Row < 0 || Row >= FgrdColumns->rowCount()) {
    TMessageService::Information(this, tr("Please select the COLUMN you want to delete."));
    return;
  }
  FgrdColumns->removeRow(Row);
}

void TCreateTableDlg::InsertIndex() {
  const int Row = InsertRowAfterCurrent(FgrdIndexes);
  WriteIndexRow(Row, TCreateTableIndexRow{});
  FgrdIndexes->setCurrentCell(Row, TCreateTableForm::COL_INDEX_NAME);
}

void TCreateTableDlg::DeleteIndex() {
  const int Row = FgrdIndexes->currentRow();
  if (Row < 0 || Row >= FgrdIndexes->rowCount()) {
    TMessageService::Information(this, tr("Please select the INDEX you want to delete."));
    return;
  }
  FgrdIndexes->removeRow(Row);
}

// --- views, checks and OK ------------------------------------------------------------------------

QString TCreateTableDlg::BuildSqlText() {
  // Built from the grids as they are now, so the SQL view shows edits not yet confirmed. Returns
  // empty text without a creator or form.
  if (!FCreator || !FForm) return {};
  GridsToForm();
  TTableInfo Info = FForm->BuildTableInfo();
  // The creator keeps a pointer to the description only while it works on it.
  FCreator->SetTableInfo(&Info);
  // The guard clears the pointer on every exit, including an exception from BuildSql, and it does
  // so before Info is destroyed.
  const auto Release = qScopeGuard([this] { FCreator->SetTableInfo(nullptr); });
  FCreator->BuildSql();
  return Q(FCreator->GetAllSql());
}

void TCreateTableDlg::ShowSql(bool Sql) {
  if (Sql) {
    // If the SQL cannot be built, the error is shown and the design view stays.
    try {
      FsynSql->setText(BuildSqlText());
    } catch (const std::exception& E) {
      ShowException(this, E, "TCreateTableDlg.ShowSql");
      return;
    }
    FViews->setCurrentWidget(FpnlSql);
    FbtnChangeView->setText(CAPTION_VIEW_SQL);
  } else {
    FViews->setCurrentWidget(FpnlDesign);
    FbtnChangeView->setText(CAPTION_VIEW_FORM);
  }
}

// Runs the form's checks on the grids' current content. On failure it returns to the design view,
// shows the message, and focuses the place the form names: the name field, or the page and cell
// given by Row and Column (a Row below zero focuses just the grid).
bool TCreateTableDlg::CheckForm() {
  if (!FForm) return false;
  GridsToForm();
  const TCreateTableCheck Result = FForm->Check();
  if (Result.Ok()) return true;
  ShowSql(false);
  TMessageService::Information(this, Q(Result.Message));
  switch (Result.Place) {
    case TCreateTableCheckPlace::cpTableName:
      FedtTableName->setFocus();
      FedtTableName->selectAll();
      break;
    case TCreateTableCheckPlace::cpColumns:
    case TCreateTableCheckPlace::cpIndexes: {
      const bool Columns = Result.Place == TCreateTableCheckPlace::cpColumns;
      QTableWidget* Grid = Columns ? FgrdColumns : FgrdIndexes;
      FpcTable->setCurrentWidget(Columns ? FtsColumns : FtsIndexes);
      if (Result.Row >= 0) Grid->setCurrentCell(Result.Row, Result.Column);
      Grid->setFocus();
      break;
    }
    case TCreateTableCheckPlace::cpNone:
      break;
  }
  return false;
}

// In read-only mode OK just closes. Without a creator OK does nothing, and a failed check keeps
// the dialog open.
void TCreateTableDlg::accept() {
  if (FReadOnly) {
    QDialog::accept();
    return;
  }
  if (!FCreator) return;
  if (!CheckForm()) return;
  QString Message;
  QString Detail;
  bool Created = false;
  {
    TWaitCursor Wait;
    // CheckForm has just copied the grids into the form, so Info matches what was typed.
    TTableInfo Info = FForm->BuildTableInfo();
    FCreator->SetTableInfo(&Info);
    const auto Release = qScopeGuard([this] { FCreator->SetTableInfo(nullptr); });
    try {
      // The CREATE statements run off the window's thread; the dialog waits, disabled.
      auto* Executor = dynamic_cast<TUniSqlExecutor*>(FCreator->Executor());
      TTableCreator* const Creator = FCreator;
      // The whole dialog is disabled during the run and re-enabled by the guard, even when Execute
      // throws.
      setEnabled(false);
      const auto Enable = qScopeGuard([this] { setEnabled(true); });
      // The connection is taken from the executor only when it is a TUniSqlExecutor. Creator is
      // copied so the work captures no dialog pointer.
      Created = RunOffWindowThread(Executor ? Executor->Connection() : nullptr, [Creator] { return Creator->Execute(); });
    } catch (const std::exception& E) {
      Detail = ExceptionBoxText(LogException(E, "TCreateTableDlg.accept"), "TCreateTableDlg.accept");
    }
  }
  // The message window opens on success and on failure, with the error as detail and every
  // statement built. After a failure the dialog stays open, so the design can be changed and OK
  // pressed again.
  Message = Created ? tr("Table created.") : tr("Table create failed.");
  FSqlMessage->SetContent(Message, Detail, Q(FCreator->GetAllSql()));
  FSqlMessage->exec();
  if (!Created) return;
  FCreated = true;
  QDialog::accept();
}

// Cancel always clears FCreated, so ShowModal returns false.
void TCreateTableDlg::reject() {
  FCreated = false;
  QDialog::reject();
}
