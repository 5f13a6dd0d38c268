/*
 * Lets the user toggle "own table" marks on elements below the record element through a
 * QTreeWidget's context menu, and redraws the tree to match. Each item is named by a slash-joined
 * path of element names from the record item: PathFromRecord builds it by walking up parents, and
 * ItemAt walks it down, expanding levels through Expand. Marked reads and SetMarked writes marks
 * through RelatedTablesMarks on the options returned by Options. After a successful change,
 * ShowMarks redecorates the whole tree and Changed is called. The owner sets the callbacks; with
 * Options unset or returning null, nothing is marked and no menu opens.
 */
#include "gui/wizard/OwnTableMarker.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>

#include <functional>
#include <vector>

#include "engine/model/RelatedTablesMarks.h"
#include "engine/model/RelatedTablesOptions.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "text/TextUtil.h"

namespace {

// Strips one pair of angle brackets from an item caption, so "<line>" gives "line"; a caption
// without both brackets is returned unchanged.
std::string ElementName(const QString& Text) {
  QString T = Text;
  if (T.startsWith('<') && T.endsWith('>')) T = T.mid(1, T.size() - 2);
  return S(T);
}

}  // namespace

// The filter goes on both the viewport, which receives mouse presses, and the tree itself, which
// receives the keyboard context-menu event; CustomContextMenu routes mouse requests to ShowMenu
// through customContextMenuRequested.
TOwnTableMarker::TOwnTableMarker(QTreeWidget* Tree) : QObject(Tree), FTree(Tree) {
  Tree->setContextMenuPolicy(Qt::CustomContextMenu);
  Tree->viewport()->installEventFilter(this);
  Tree->installEventFilter(this);
  connect(Tree, &QTreeWidget::customContextMenuRequested, this, &TOwnTableMarker::ShowMenu);
}

QString TOwnTableMarker::MarkText() { return tr("(own table)"); }

bool TOwnTableMarker::eventFilter(QObject* Watched, QEvent* Event) {
  // A right click keeps the record element: the press that would make the clicked item current is
  // taken here; the context menu still comes.
  // From the keyboard the menu is the record element's: every element below it loaded in the tree.
  if (Watched == FTree && Event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(Event)->reason() == QContextMenuEvent::Keyboard) {
    // The keyboard request is consumed here, so ShowRecordMenu replaces the tree's own handling of
    // it.
    ShowRecordMenu();
    return true;
  }
  // Right-button presses, releases and double clicks on the viewport are swallowed, so the tree
  // never moves its current item or selection on them.
  if (Watched == FTree->viewport() &&
      (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonRelease ||
       Event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton)
    return true;
  return QObject::eventFilter(Watched, Event);
}

// Uses the RecordElement callback when set, otherwise the tree's current item; either may be null.
QTreeWidgetItem* TOwnTableMarker::RecordItem() const { return RecordElement ? RecordElement() : FTree->currentItem(); }

std::string TOwnTableMarker::PathFromRecord(const QTreeWidgetItem* Item) const {
  const QTreeWidgetItem* Record = RecordItem();
  // The record item itself has no path, and neither does a null item.
  if (!Item || !Record || Item == Record) return "";
  std::vector<std::string> Steps;
  const QTreeWidgetItem* I = Item;
  // Walks upward and prepends each element name; for record "<invoice>" with child "<line>" and
  // grandchild "<tax>", the grandchild gives "line/tax".
  for (; I && I != Record; I = I->parent()) Steps.insert(Steps.begin(), ElementName(I->text(0)));
  // Reaching the top without meeting the record item means Item is outside it.
  if (I != Record) return "";
  std::string Path;
  for (const std::string& Step : Steps) Path += (Path.empty() ? "" : "/") + Step;
  return Path;
}

bool TOwnTableMarker::Marked(const QTreeWidgetItem* Item) const {
  TRelatedTablesOptions* O = Options ? Options() : nullptr;
  const std::string Path = PathFromRecord(Item);
  // Counts as marked only when FindByPath returns a value above zero; an empty path is never
  // marked.
  return O && !Path.empty() && RelatedTablesMarks::FindByPath(*O, Path) > 0;
}

bool TOwnTableMarker::SetMarked(QTreeWidgetItem* Item, bool On) {
  TRelatedTablesOptions* O = Options ? Options() : nullptr;
  const std::string Path = PathFromRecord(Item);
  if (!O || Path.empty()) return false;
  // Asking for the state already held succeeds without touching the options or the tree.
  if (On == Marked(Item)) return true;
  // Only adding a mark is refused while a Record On element is chosen; unmarking passes this
  // check.
  if (On && RecordOn && !RecordOn().empty()) {
    TMessageService::Information(FTree->window(),
                                 tr("An element with an own table is read from the whole record: "
                                    "set Record On to empty first."));
    return false;
  }
  // An exception from Mark or Unmark is shown as its message and reported as a refusal; the tree
  // is not redecorated and Changed is not called.
  try {
    if (On)
      RelatedTablesMarks::Mark(*O, Path);
    else
      RelatedTablesMarks::Unmark(*O, Path);
  } catch (const std::exception& E) {
    TMessageService::Information(FTree->window(), Q(E.what()));
    return false;
  }
  ShowMarks();
  if (Changed) Changed();
  return true;
}

void TOwnTableMarker::ShowRecordMenu() {
  QTreeWidgetItem* Record = RecordItem();
  if (!Record || !Options || !Options()) return;
  QMenu Menu(FTree);
  Menu.setObjectName("mnuOwnTables");
  std::vector<QTreeWidgetItem*> Below;
  // Collects every loaded descendant depth-first, each item before its own children; levels not
  // yet loaded by lazy expansion are absent.
  std::function<void(QTreeWidgetItem*)> Walk = [&](QTreeWidgetItem* Item) {
    for (int I = 0; I < Item->childCount(); ++I) {
      Below.push_back(Item->child(I));
      Walk(Item->child(I));
    }
  };
  Walk(Record);
  for (QTreeWidgetItem* Item : Below) {
    QAction* Own = Menu.addAction(tr("Own Table: %1").arg(Q(PathFromRecord(Item))));
    Own->setCheckable(true);
    Own->setChecked(Marked(Item));
    connect(Own, &QAction::triggered, this, [this, Item](bool On) { SetMarked(Item, On); });
  }
  // With nothing below the record item, no menu is shown.
  if (Below.empty()) return;
  // The menu opens at the bottom-left of the record item's row, because a keyboard request has no
  // mouse position.
  Menu.exec(FTree->viewport()->mapToGlobal(FTree->visualItemRect(Record).bottomLeft()));
  // From the keyboard the work goes on in the tree.
  FTree->setFocus(Qt::PopupFocusReason);
}

void TOwnTableMarker::ShowMenu(const QPoint& At) {
  QTreeWidgetItem* Item = FTree->itemAt(At);
  // Only items below the record element get a menu; the record item and items outside it get none.
  if (!Item || PathFromRecord(Item).empty() || !Options || !Options()) return;
  QMenu Menu(FTree);
  QAction* Own = Menu.addAction(tr("Own Table"));
  Own->setObjectName("actOwnTable");
  Own->setCheckable(true);
  Own->setChecked(Marked(Item));
  connect(Own, &QAction::triggered, this, [this, Item](bool On) { SetMarked(Item, On); });
  Menu.exec(FTree->viewport()->mapToGlobal(At));
}

QTreeWidgetItem* TOwnTableMarker::ItemAt(const std::string& Path) {
  QTreeWidgetItem* Node = RecordItem();
  for (const std::string& Step : TextUtil::Split(Path, "/")) {
    if (!Node) return nullptr;
    // A childless node is expanded first so that lazily loaded levels are filled before matching;
    // the first child whose element name matches is taken.
    if (Node->childCount() == 0 && Expand) Expand(Node);
    QTreeWidgetItem* Found = nullptr;
    for (int I = 0; I < Node->childCount() && !Found; ++I)
      if (ElementName(Node->child(I)->text(0)) == Step) Found = Node->child(I);
    Node = Found;
  }
  return Node;
}

void TOwnTableMarker::ShowMarks() {
  TRelatedTablesOptions* O = Options ? Options() : nullptr;
  // Opens every ancestor of each marked item that can be found, so the marks are visible.
  if (O && RecordItem())
    for (const std::string& Path : RelatedTablesMarks::PathsFromRecord(*O))
      if (QTreeWidgetItem* Item = ItemAt(Path)) {
        // The path to a mark stays open.
        for (QTreeWidgetItem* P = Item->parent(); P; P = P->parent()) P->setExpanded(true);
      }
  // Blocks the tree's signals while columns and decorations change.
  const QSignalBlocker Block(FTree);
  // The mark's caption has a column of its own while there are marks; a tree without marks is the
  // one-column tree it always was.
  const bool Any = O && O->Active();
  // A second column for the caption is added only while the options report Active.
  if (Any && FTree->columnCount() < 2) {
    FTree->setColumnCount(2);
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  }
  // Decoration runs while any second column still exists, so its captions are rewritten before it
  // is dropped below.
  for (int I = 0; I < FTree->topLevelItemCount(); ++I) Decorate(FTree->topLevelItem(I));
  if (!Any && FTree->columnCount() > 1) {
    FTree->setColumnCount(1);
    FTree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  }
}

void TOwnTableMarker::Decorate(QTreeWidgetItem* Item) {
  const bool On = Marked(Item);
  QFont Font = Item->font(0);
  // The font is replaced only when its boldness actually changes.
  if (Font.bold() != On) {
    Font.setBold(On);
    Item->setFont(0, Font);
  }
  Item->setIcon(0, On ? FTree->style()->standardIcon(QStyle::SP_FileDialogDetailedView) : QIcon());
  if (FTree->columnCount() > 1) Item->setText(1, On ? MarkText() : QString());
  Item->setToolTip(0, On ? tr("Rows of their own in a related table") : QString());
  // Recurses into every child, so one call on each top-level item covers the whole tree.
  for (int I = 0; I < Item->childCount(); ++I) Decorate(Item->child(I));
}
