/*
 * Builds the tab for one related table: schema and table combos, a column-map grid over
 * TFieldMapModel, parent-key and position combos, and a TRelatedKeyBox for the table's own key.
 * The owner fills the tab through the Set methods and reads it back through the getters. Each
 * setter raises FFilling so that its own widget changes do not emit SchemaChosen, TableChosen or
 * Edited, which therefore fire only on user edits. While the column list is empty, the getters
 * return the values last given instead of the empty widgets, so settings survive a tab that has no
 * columns loaded; TRelatedKeyBox does the same through FGiven.
 */
#include "gui/wizard/RelatedTableTab.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "gui/common/ComboDelegate.h"
#include "gui/common/QtString.h"
#include "gui/wizard/FieldMapGrid.h"

namespace {

//! Rows of the key column list shown at once.
constexpr int KEY_LIST_ROWS = 4;

// Current is matched case-insensitively; with no match the index is -1, leaving nothing selected.
void FillCombo(QComboBox* Combo, const QStringList& Items, const QString& Current) {
  Combo->clear();
  Combo->addItems(Items);
  Combo->setCurrentIndex(Combo->findText(Current, Qt::MatchFixedString));
}

}  // namespace

// --- TRelatedKeyBox ----------------------------------------------------------------------------------

TRelatedKeyBox::TRelatedKeyBox(QWidget* Parent) : QGroupBox(tr("Key for related tables"), Parent) {
  auto* Layout = new QGridLayout(this);
  rbNaturalKey = new QRadioButton(tr("Natural key: the ticked columns"), this);
  rbNaturalKey->setObjectName("rbNaturalKey");
  rbGeneratedKey = new QRadioButton(tr("Generated key from sequence"), this);
  rbGeneratedKey->setObjectName("rbGeneratedKey");
  rbNaturalKey->setChecked(true);
  lstKeyColumns = new QListWidget(this);
  lstKeyColumns->setObjectName("lstKeyColumns");
  // Caps the list at KEY_LIST_ROWS + 1 font heights plus 8 pixels.
  lstKeyColumns->setMaximumHeight(lstKeyColumns->fontMetrics().height() * (KEY_LIST_ROWS + 1) + 8);
  edtSequence = new QLineEdit(this);
  edtSequence->setObjectName("edtSequence");
  edtSequence->setPlaceholderText(tr("sequence name"));
  cbbKeyColumn = new QComboBox(this);
  cbbKeyColumn->setObjectName("cbbKeyColumn");
  Layout->addWidget(rbNaturalKey, 0, 0);
  Layout->addWidget(lstKeyColumns, 1, 0, 2, 1);
  Layout->addWidget(rbGeneratedKey, 0, 1, 1, 2);
  Layout->addWidget(new QLabel(tr("Sequence"), this), 1, 1);
  Layout->addWidget(edtSequence, 1, 2);
  Layout->addWidget(new QLabel(tr("Key column"), this), 2, 1);
  Layout->addWidget(cbbKeyColumn, 2, 2);
  Layout->setColumnStretch(0, 1);
  Layout->setColumnStretch(2, 1);
  ShowKind();
  // Re-enables the widgets for the chosen kind on every change, and reports an edit only outside
  // programmatic filling.
  auto Edit = [this] {
    ShowKind();
    if (!FFilling) emit Edited();
  };
  // Only the natural button is connected, because choosing either of the two exclusive radio
  // buttons toggles it.
  connect(rbNaturalKey, &QRadioButton::toggled, this, Edit);
  connect(lstKeyColumns, &QListWidget::itemChanged, this, Edit);
  connect(edtSequence, &QLineEdit::textEdited, this, Edit);
  connect(cbbKeyColumn, &QComboBox::currentIndexChanged, this, Edit);
}

void TRelatedKeyBox::ShowKind() {
  const bool Natural = rbNaturalKey->isChecked();
  lstKeyColumns->setEnabled(Natural);
  edtSequence->setEnabled(!Natural);
  cbbKeyColumn->setEnabled(!Natural);
}

void TRelatedKeyBox::SetColumns(const QStringList& Columns) {
  // The key is read before the list is cleared and applied again afterwards, so ticks and the
  // chosen key column survive a refresh wherever the names still exist.
  const TRelatedKey Before = Key();
  FFilling = true;
  lstKeyColumns->clear();
  for (const QString& C : Columns) {
    auto* Item = new QListWidgetItem(C, lstKeyColumns);
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Unchecked);
  }
  cbbKeyColumn->clear();
  cbbKeyColumn->addItems(Columns);
  // FFilling is lowered before SetKey, which raises and lowers it itself.
  FFilling = false;
  SetKey(Before);
}

void TRelatedKeyBox::SetKey(const TRelatedKey& Key) {
  // Kept so that Key() can return it while no columns are loaded.
  FGiven = Key;
  FFilling = true;
  (Key.Generated() ? rbGeneratedKey : rbNaturalKey)->setChecked(true);
  edtSequence->setText(Q(Key.Sequence));
  // Cleared first so that a natural key or an unknown column leaves the combo empty.
  cbbKeyColumn->setCurrentIndex(-1);
  for (int I = 0; I < lstKeyColumns->count(); ++I) {
    QListWidgetItem* Item = lstKeyColumns->item(I);
    bool On = false;
    // Column names match case-insensitively, and ticks are set only for a natural key.
    for (const std::string& C : Key.Columns) On = On || Item->text().compare(Q(C), Qt::CaseInsensitive) == 0;
    Item->setCheckState(!Key.Generated() && On ? Qt::Checked : Qt::Unchecked);
  }
  // A generated key shows its first column in the combo.
  if (Key.Generated() && !Key.Columns.empty())
    cbbKeyColumn->setCurrentIndex(cbbKeyColumn->findText(Q(Key.Columns.front()), Qt::MatchFixedString));
  ShowKind();
  FFilling = false;
}

TRelatedKey TRelatedKeyBox::Key() const {
  // Without the table's columns (no connection, no table yet) the key stays as it was given.
  if (lstKeyColumns->count() == 0) return FGiven;
  TRelatedKey Key;
  if (rbGeneratedKey->isChecked()) {
    // A generated key is the trimmed sequence name plus the combo's column, if one is chosen.
    Key.Sequence = S(edtSequence->text().trimmed());
    if (cbbKeyColumn->currentIndex() >= 0) Key.Columns.push_back(S(cbbKeyColumn->currentText()));
    return Key;
  }
  // A natural key is the ticked columns in list order; with none ticked, its column list is empty.
  for (int I = 0; I < lstKeyColumns->count(); ++I)
    if (lstKeyColumns->item(I)->checkState() == Qt::Checked) Key.Columns.push_back(S(lstKeyColumns->item(I)->text()));
  return Key;
}

// --- TRelatedTableTab --------------------------------------------------------------------------------

TRelatedTableTab::TRelatedTableTab(int Index, QWidget* Parent) : QWidget(Parent), FIndex(Index) {
  setObjectName(QString("tabRelated%1").arg(Index));
  auto* Layout = new QVBoxLayout(this);
  FCaption = new QLabel(this);
  FCaption->setObjectName("lblRelatedElement");
  Layout->addWidget(FCaption);

  auto* Top = new QHBoxLayout;
  FSchemaLabel = new QLabel(tr("Schema"), this);
  Top->addWidget(FSchemaLabel);
  FSchema = new QComboBox(this);
  FSchema->setObjectName("cbbRelatedSchema");
  Top->addWidget(FSchema, 1);
  Top->addSpacing(12);
  Top->addWidget(new QLabel(tr("Table"), this));
  FTable = new QComboBox(this);
  FTable->setObjectName("cbbRelatedTable");
  FTable->setMinimumWidth(220);
  Top->addWidget(FTable, 2);
  Layout->addLayout(Top);

  Layout->addWidget(new QLabel(tr("Columns Map"), this));
  FGrid = new QTableView(this);
  FGrid->setObjectName("grdRelatedFields");
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  FGrid->setTabKeyNavigation(false);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  // Rows are one font height plus 8 pixels tall.
  FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 8);
  FModel = new TFieldMapModel(FGrid);
  FGrid->setModel(FModel);
  // Kept as a member so that SetColumns can refill its list with the table's column names.
  FFieldDelegate = new TComboDelegate(false, FGrid);
  FGrid->setItemDelegateForColumn(TFieldMapModel::clmFieldName, FFieldDelegate);
  FGrid->setItemDelegateForColumn(TFieldMapModel::clmDataFormat, new TComboDelegate(true, FGrid));
  FGrid->setColumnWidth(TFieldMapModel::clmInclude, 60);
  FGrid->setColumnWidth(TFieldMapModel::clmFileData, 160);
  FGrid->setColumnWidth(TFieldMapModel::clmFieldName, 160);
  FGrid->setColumnWidth(TFieldMapModel::clmDataFormat, 150);
  Layout->addWidget(FGrid, 1);

  auto* Keys = new QHBoxLayout;
  auto* ParentBox = new QGroupBox(tr("Parent key and position"), this);
  FParentKeyForm = new QFormLayout(ParentBox);
  FParentKeyNone = new QLabel(tr("The parent table has no key yet: choose it on the parent's tab."), ParentBox);
  FParentKeyNone->setWordWrap(true);
  FParentKeyForm->addRow(FParentKeyNone);
  FPosition = new QComboBox(ParentBox);
  FPosition->setObjectName("cbbPositionColumn");
  FParentKeyForm->addRow(tr("Position column"), FPosition);
  Keys->addWidget(ParentBox, 1);
  FKeyBox = new TRelatedKeyBox(this);
  FKeyBox->setObjectName("grpRelatedKey");
  FKeyBox->hide();
  Keys->addWidget(FKeyBox, 1);
  Layout->addLayout(Keys);

  // These signals go out only for user changes; the setters suppress them through FFilling.
  connect(FSchema, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling) emit SchemaChosen();
  });
  connect(FTable, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling) emit TableChosen();
  });
  connect(FModel, &TFieldMapModel::RowsEdited, this, [this] {
    if (!FFilling) emit Edited();
  });
  connect(FPosition, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling) emit Edited();
  });
  connect(FKeyBox, &TRelatedKeyBox::Edited, this, &TRelatedTableTab::Edited);
}

void TRelatedTableTab::SetCaption(const QString& Element, const QString& ParentTable) {
  // Both names are HTML-escaped because the label renders rich text; an empty parent table shows
  // "(none chosen)".
  FCaption->setText(tr("Element: <b>%1</b>, rows below table <b>%2</b>")
                        .arg(Element.toHtmlEscaped(), ParentTable.isEmpty() ? tr("(none chosen)") : ParentTable.toHtmlEscaped()));
}

void TRelatedTableTab::SetSchemas(const QStringList& Schemas, const QString& Current) {
  FFilling = true;
  FillCombo(FSchema, Schemas, Current);
  // When Current is not found, the first schema is chosen.
  if (FSchema->currentIndex() < 0 && FSchema->count() > 0) FSchema->setCurrentIndex(0);
  // With no schemas, the combo and its label are hidden.
  FSchema->setVisible(!Schemas.isEmpty());
  FSchemaLabel->setVisible(!Schemas.isEmpty());
  FFilling = false;
}

void TRelatedTableTab::SetTables(const QStringList& Tables, const QString& Current) {
  FFilling = true;
  FillCombo(FTable, Tables, Current);
  FFilling = false;
}

void TRelatedTableTab::SetColumns(const QStringList& Columns) {
  // Read before the refill, so it returns FGivenPosition while no columns were loaded yet, and is
  // then applied again.
  const std::string Position = PositionColumn();
  FColumns = Columns;
  FFilling = true;
  FFieldDelegate->SetItems(Columns);
  FPosition->clear();
  // The leading empty entry stands for no position column.
  FPosition->addItem(QString());
  FPosition->addItems(Columns);
  SetPositionColumn(Position);
  for (size_t I = 0; I < FParentKey.size(); ++I) {
    QComboBox* C = FParentKey[I];
    // Each parent-key combo keeps its current text or, when nothing is chosen, the name given by
    // SetParentKey at that index, and finds it again after the refill.
    const QString Was = C->currentIndex() >= 0 ? C->currentText()
                                               : (I < FGivenParentKey.size() ? Q(FGivenParentKey[I]) : QString());
    C->clear();
    C->addItems(Columns);
    C->setCurrentIndex(C->findText(Was, Qt::MatchFixedString));
  }
  FKeyBox->SetColumns(Columns);
  FFilling = false;
}

void TRelatedTableTab::SetRows(TFieldMapRows Rows) {
  FFilling = true;
  FModel->SetRows(std::move(Rows));
  FFilling = false;
}

const TFieldMapRows& TRelatedTableTab::Rows() const { return FModel->Rows(); }

// Rebuilds one combo per parent key column; the old rows are removed before the new ones are
// inserted from the top of the form.
void TRelatedTableTab::SetParentKey(const std::vector<std::string>& ParentKey, const std::vector<std::string>& Chosen) {
  FGivenParentKey = Chosen;
  FFilling = true;
  for (QComboBox* C : FParentKey) FParentKeyForm->removeRow(C);
  FParentKey.clear();
  for (size_t I = 0; I < ParentKey.size(); ++I) {
    auto* Combo = new QComboBox(this);
    Combo->setObjectName(QString("cbbParentKey%1").arg(I + 1));
    Combo->addItems(FColumns);
    // A parent key column with no chosen entry, or an unknown name, leaves its combo empty.
    Combo->setCurrentIndex(I < Chosen.size() ? Combo->findText(Q(Chosen[I]), Qt::MatchFixedString) : -1);
    connect(Combo, &QComboBox::currentIndexChanged, this, [this] {
      if (!FFilling) emit Edited();
    });
    FParentKeyForm->insertRow(static_cast<int>(I), tr("Takes parent's %1").arg(Q(ParentKey[I])), Combo);
    FParentKey.push_back(Combo);
  }
  // The note about a missing parent key shows only when the parent has no key columns.
  FParentKeyNone->setVisible(ParentKey.empty());
  FFilling = false;
}

std::vector<std::string> TRelatedTableTab::ParentKeyColumns() const {
  // Combos left unchosen are skipped, so the result can be shorter than the parent's key.
  if (FColumns.isEmpty()) return FGivenParentKey;
  std::vector<std::string> Out;
  for (const QComboBox* C : FParentKey)
    if (C->currentIndex() >= 0) Out.push_back(S(C->currentText()));
  return Out;
}

void TRelatedTableTab::SetPositionColumn(const std::string& Column) {
  FGivenPosition = Column;
  // FFilling is saved and restored rather than cleared, because SetColumns calls this while it is
  // already filling.
  const bool Was = FFilling;
  FFilling = true;
  // An unknown or empty name falls back to index 0, the empty entry.
  FPosition->setCurrentIndex(std::max(0, FPosition->findText(Q(Column), Qt::MatchFixedString)));
  FFilling = Was;
}

std::string TRelatedTableTab::PositionColumn() const {
  // Choosing the empty entry gives "".
  return FColumns.isEmpty() ? FGivenPosition : S(FPosition->currentText());
}

QString TRelatedTableTab::Schema() const { return FSchema->currentText(); }

QString TRelatedTableTab::Table() const { return FTable->currentText(); }
