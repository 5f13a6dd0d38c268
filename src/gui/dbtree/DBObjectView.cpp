#include "gui/dbtree/DBObjectView.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "dest/oracle/DBDictionary.h"
#include "gui/main/WaitCursor.h"

namespace {
QString Q(const std::string& S) { return QString::fromStdString(S); }

void ReplaceChildren(QTreeWidgetItem* Parent, const TStringList& Names) {
  qDeleteAll(Parent->takeChildren());
  for (int I = 0; I < Names.Count(); ++I) new QTreeWidgetItem(Parent, QStringList(Q(Names.Strings(I))));
}
}  // namespace

TDBObjectView::TDBObjectView(QTreeWidget* Tree, QLabel* SchemaLabel, QComboBox* Schemas, QObject* Parent)
    : QObject(Parent), FTree(Tree), FSchemaLabel(SchemaLabel), FSchemas(Schemas) {
  FTree->setHeaderHidden(true);
  FSchemas->setEnabled(false);
  connect(FSchemas, &QComboBox::activated, this, &TDBObjectView::SchemaChosen);
}

void TDBObjectView::Fill(TDBDictionary* Dictionary) {
  Clear();
  FDictionary = Dictionary;
  if (!FDictionary) return;
  const bool HasSchemas = FDictionary->SupportsSchema();
  FSchemaLabel->setVisible(HasSchemas);
  FSchemas->setVisible(HasSchemas);
  std::string Schema;
  if (HasSchemas) {
    const QSignalBlocker Block(FSchemas);
    const TStringList Schemas = FDictionary->GetSchemas();
    for (int I = 0; I < Schemas.Count(); ++I) FSchemas->addItem(Q(Schemas.Strings(I)));
    Schema = FDictionary->SchemaToSelect();
    FSchemas->setCurrentIndex(FSchemas->findText(Q(Schema), Qt::MatchFixedString));
    FSchemas->setEnabled(true);
    FDictionary->SetCurrentSchemaName(Schema);
  }
  FRoot = new QTreeWidgetItem(FTree, QStringList(Q(FDictionary->GetConnectionDescription())));
  FTables = new QTreeWidgetItem(FRoot, QStringList("Tables"));
  FViews = new QTreeWidgetItem(FRoot, QStringList("Views"));
  Refresh();
}

void TDBObjectView::Clear() {
  FTree->clear();
  FRoot = FTables = FViews = nullptr;
  FDictionary = nullptr;
  const QSignalBlocker Block(FSchemas);
  FSchemas->clear();
  FSchemas->setEnabled(false);
}

void TDBObjectView::Refresh() {
  if (!FDictionary || !FRoot) return;
  TWaitCursor Wait;
  const std::string Schema = SelectedSchema();
  ReplaceChildren(FTables, FDictionary->GetTables(Schema));
  ReplaceChildren(FViews, FDictionary->GetViews(Schema));
  FRoot->setExpanded(true);
  FTree->scrollToTop();
}

void TDBObjectView::SchemaChosen(int Index) {
  if (!FDictionary || !FRoot || Index < 0) return;
  FRoot->setText(0, FSchemas->itemText(Index));
  FDictionary->SetCurrentSchemaName(SelectedSchema());
  Refresh();
}

std::string TDBObjectView::SelectedSchema() const {
  return FSchemas->isVisible() || FSchemas->count() > 0 ? FSchemas->currentText().toStdString() : std::string();
}

std::string TDBObjectView::SelectedObjectName() const {
  const QTreeWidgetItem* Item = FTree->currentItem();
  if (!Item || !Item->parent() || !Item->parent()->parent()) return "";
  return Item->text(0).toStdString();
}
