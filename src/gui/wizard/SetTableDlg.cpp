/*
 * Builds the controls of the "Target" wizard page and nothing of its data: a tab widget whose
 * first tab holds the schema, table, load type, update key and the column-map grid, then a row for
 * related-table problems and proposals, then the SQL-file row. Other code finds the controls
 * through the object names set here, so renaming one breaks that lookup. The only behaviour wired
 * here is the SQL-file row, whose switch enables its three controls and whose browse button fills
 * the file name. Several controls start hidden, and nothing in this constructor shows them.
 */
#include "gui/wizard/SetTableDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/wizard/RelatedTableTab.h"
#include "typing/LoadType.h"

namespace {

// Creates a label that carries an object name, so it can be found by that name later.
QLabel* NamedLabel(const char* Name, const QString& Caption, QWidget* Parent) {
  auto* L = new QLabel(Caption, Parent);
  L->setObjectName(Name);
  return L;
}

// Creates a named combo box; Editable decides whether free text can be typed.
QComboBox* NamedCombo(const char* Name, bool Editable, QWidget* Parent) {
  auto* C = new QComboBox(Parent);
  C->setObjectName(Name);
  C->setEditable(Editable);
  return C;
}

// Creates a named tool button with a caption and a tooltip.
QToolButton* SpeedButton(const char* Name, const QString& Text, const QString& Hint, QWidget* Parent) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setText(Text);
  B->setToolTip(Hint);
  return B;
}

}  // namespace

TSetTableDlg::TSetTableDlg(QWidget* Parent) : TWizardDlg("SetTableDlg", tr("Target"), Parent) {
  // The record table's content is the first tab; a session with related tables adds one tab per
  // child table (the tab bar shows only then, so a one-table session looks as it always has).
  auto* Tabs = new QTabWidget(this);
  Tabs->setObjectName("tabTables");
  Tabs->setTabBarAutoHide(true);
  Tabs->setDocumentMode(true);
  auto* RecordTab = new QWidget(Tabs);
  RecordTab->setObjectName("tabRecordTable");
  auto* Record = new QVBoxLayout(RecordTab);
  Record->setContentsMargins(0, 0, 0, 0);
  Tabs->addTab(RecordTab, tr("Record table"));

  auto* Top = new QGridLayout;
  // Column 1 takes the extra width, so the combos grow and the buttons in columns 2 and 3 keep
  // their size.
  Top->setColumnStretch(1, 1);

  Top->addWidget(NamedLabel("lblDestSchema", tr("Schema"), this), 0, 0);
  // The schema combo spans columns 1 to 3, across the space the table row gives to its two
  // buttons.
  Top->addWidget(NamedCombo("cbbDestSchema", false, this), 0, 1, 1, 3);

  Top->addWidget(NamedLabel("lbl3", tr("Table"), this), 1, 0);
  auto* Table = NamedCombo("cbbDestTable", false, this);
  Table->setMinimumWidth(260);
  Top->addWidget(Table, 1, 1);
  Top->addWidget(SpeedButton("btnNewTable", tr("New Table"), tr("Create New Table"), this), 1, 2);
  Top->addWidget(SpeedButton("btnRefreshTables", tr("Refresh"), tr("Refresh Tables"), this), 1, 3);

  Top->addWidget(NamedLabel("lbl1", tr("Load Type "), this), 2, 0);
  auto* LoadType = NamedCombo("cbbLoadType", false, this);
  // Each entry carries its load type; the caption is only what is shown.
  for (TLoadType Type : {TLoadType::Append, TLoadType::Replace, TLoadType::Update, TLoadType::Upsert})
    LoadType->addItem(LoadTypeName(Type), static_cast<int>(Type));
  // Index 0 is Append, the first type added, so a new page starts with Append.
  LoadType->setCurrentIndex(0);
  auto* LoadRow = new QHBoxLayout;
  LoadRow->addWidget(LoadType);
  auto* KeyLabel = NamedLabel("lblUpdateKey", tr("Update Key"), this);
  auto* Key = NamedCombo("cbbUpdateKey", true, this);
  Key->setMinimumWidth(180);
  // The update key label and combo start hidden.
  KeyLabel->hide();
  Key->hide();
  LoadRow->addSpacing(12);
  LoadRow->addWidget(KeyLabel);
  LoadRow->addWidget(Key);
  LoadRow->addStretch(1);
  // The load row spans the same three columns as the schema combo.
  Top->addLayout(LoadRow, 2, 1, 1, 3);
  Record->addLayout(Top);

  auto* MapHeader = new QHBoxLayout;
  MapHeader->addWidget(NamedLabel("lbl4", tr("Columns Map"), this));
  MapHeader->addStretch(1);
  auto* All = new QPushButton(tr("Select All"), this);
  All->setObjectName("btnSelectAll");
  auto* None = new QPushButton(tr("Select None"), this);
  None->setObjectName("btnSelectNone");
  // Neither button becomes the default when it gets focus.
  for (QPushButton* B : {All, None}) B->setAutoDefault(false);
  MapHeader->addWidget(All);
  MapHeader->addWidget(None);
  Record->addLayout(MapHeader);

  auto* Grid = new QTableView(this);
  Grid->setObjectName("grdFields");
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Any edit trigger starts editing, so a cell can be edited without first double-clicking it.
  Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // Tab leaves the grid; the arrow keys move between cells and typing edits the current one.
  Grid->setTabKeyNavigation(false);
  Grid->horizontalHeader()->setStretchLastSection(true);
  // Rows are the font's height plus 8 pixels; for example, a 16-pixel font gives 24-pixel rows.
  Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 8);
  Record->addWidget(Grid, 1);
  // The record key box sits under the grid on the record tab and starts hidden.
  auto* RecordKey = new TRelatedKeyBox(RecordTab);
  RecordKey->setObjectName("grpRecordKey");
  RecordKey->hide();
  Record->addWidget(RecordKey);
  // The tabs take all the extra height of the work area.
  WorkLayout()->addWidget(Tabs, 1);

  auto* Related = new QHBoxLayout;
  auto* Problems = NamedLabel("lblRelatedProblems", QString(), this);
  Problems->setWordWrap(true);
  // Problems are shown as dark red, wrapped text; the label stays hidden until it is given text.
  Problems->setStyleSheet("color: #a00000;");
  Problems->hide();
  Related->addWidget(Problems, 1);
  auto* Propose = new QPushButton(tr("Propose Tables..."), this);
  Propose->setObjectName("btnProposeTables");
  Propose->setAutoDefault(false);
  Propose->hide();
  // The propose button keeps a fixed size and aligns to the top, next to problem text that may
  // wrap over several lines.
  Propose->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  Related->addStretch(0);
  Related->addWidget(Propose, 0, Qt::AlignTop);
  WorkLayout()->addLayout(Related);

  auto* Sql = new QHBoxLayout;
  auto* SaveToSql = new QCheckBox(tr("Save To SQL File"), this);
  SaveToSql->setObjectName("chkSaveToSql");
  Sql->addWidget(SaveToSql);
  auto* SqlFile = new QLineEdit(this);
  SqlFile->setObjectName("edtSqlFile");
  // The file edit starts disabled to match the unchecked switch; the browse button and encoding do
  // the same.
  SqlFile->setEnabled(false);
  Sql->addWidget(SqlFile, 1);
  auto* Browse = new QToolButton(this);
  Browse->setObjectName("btnSqlFile");
  Browse->setText(tr("..."));
  Browse->setEnabled(false);
  Sql->addWidget(Browse);
  Sql->addWidget(NamedLabel("lblEncoding", tr("Encoding"), this));
  auto* Encoding = NamedCombo("cbbEncoding", false, this);
  // The four encodings are listed by caption only, and their order gives their indexes.
  Encoding->addItems({"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode"});
  Encoding->setEnabled(false);
  Sql->addWidget(Encoding);
  WorkLayout()->addLayout(Sql);

  // The switch enables the file, its browse button and the encoding together, also while options
  // are being shown; a chosen file name gets the default extension.
  for (QWidget* W : std::initializer_list<QWidget*>{SqlFile, Browse, Encoding})
    connect(SaveToSql, &QCheckBox::toggled, W, &QWidget::setEnabled);
  connect(Browse, &QToolButton::clicked, this, [this, SqlFile] {
    // The file dialog opens at the current text, with only .sql files listed.
    QFileDialog Dialog(this, QString(), SqlFile->text(), tr("SQL files (*.sql)"));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets ".sql".
    Dialog.setDefaultSuffix("sql");
    // The file name changes only when a file was accepted; a cancelled dialog leaves the edit as
    // it was.
    if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
      SqlFile->setText(Dialog.selectedFiles().first());
  });

  // The navigation buttons go last, below all the page content.
  AddNavigationButtons();
}
