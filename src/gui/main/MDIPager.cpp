/*
 * Binds an MDI area to a tab bar: each child window opened through the pager gets a tab whose data
 * points at its sub-window, and the two are kept in step both ways. Selecting a tab activates its
 * window, and a window's destroyed signal removes its tab and selects a neighbour. A single rename
 * dialog and a context menu act on the tab under the cursor, which is remembered in FPopupIndex
 * between the popup and the chosen command.
 */
#include "gui/main/MDIPager.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The tab's data is its tag: the child window it stands for.
QMdiSubWindow* TagOf(const QTabBar* Bar, int Index) {
  // Reverses the cast made when OpenChild stored the window pointer as the tab's data.
  return static_cast<QMdiSubWindow*>(Bar->tabData(Index).value<void*>());
}
}  // namespace

TTabRenameDlg::TTabRenameDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName("TabRenameDlg");
  setWindowTitle(tr("Rename Tab Name"));
  auto* Form = new QFormLayout;
  FlblCurrentName = new QLabel(this);
  FlblCurrentName->setObjectName("lblCurrentName");
  FedtNewName = new QLineEdit(this);
  FedtNewName->setObjectName("edtNewName");
  FedtNewName->setMinimumWidth(240);
  Form->addRow(tr("Current Tab name: "), FlblCurrentName);
  Form->addRow(tr("New Tab name: "), FedtNewName);
  auto* Buttons = new QDialogButtonBox(this);
  auto* OK = Buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  OK->setObjectName("OKBtn");
  auto* Cancel = Buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  Cancel->setObjectName("CancelBtn");
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Form);
  Main->addWidget(Buttons);
}

// Both fields start with the old name, and the name is selected so that typing replaces it;
// NewName is read after an accepted run.
bool TTabRenameDlg::Execute(const QString& Name) {
  FlblCurrentName->setText(Name);
  FedtNewName->setText(Name);
  FedtNewName->selectAll();
  return exec() == QDialog::Accepted;
}

QString TTabRenameDlg::NewName() const { return FedtNewName->text(); }

TMDIPager::TMDIPager(QMdiArea* Area, QTabBar* TabBar, QObject* Parent)
    : QObject(Parent), FArea(Area), FTabBar(TabBar) {
  // The menu is parented to the tab bar and is freed with it.
  FTabMenu = new QMenu(TabBar);
  FTabMenu->setObjectName("pmTab");
  QAction* Close = FTabMenu->addAction(tr("Close"));
  QAction* Rename = FTabMenu->addAction(tr("Rename"));
  connect(Close, &QAction::triggered, this, [this] {
    // FPopupIndex is the tab right-clicked last: popup() returns at once, so the index has to be
    // kept until an entry is chosen.
    if (QMdiSubWindow* W = WindowAt(FPopupIndex)) W->close();
  });
  connect(Rename, &QAction::triggered, this, [this] { RenameTab(FPopupIndex); });
  // One rename dialog, parented to the tab bar's window, is reused for every rename.
  FRenameDlg = new TTabRenameDlg(TabBar->window());
  FTabBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTabBar, &QTabBar::customContextMenuRequested, this, &TMDIPager::ShowTabMenu);
  // An index with no tab (-1 once the bar is empty) gives null, and nothing is activated.
  connect(FTabBar, &QTabBar::currentChanged, this, [this](int Index) {
    if (QMdiSubWindow* W = WindowAt(Index)) FArea->setActiveSubWindow(W);
  });
  // The bar stays hidden until OpenChild adds the first tab.
  FTabBar->hide();
}

QMdiSubWindow* TMDIPager::OpenChild(QWidget* Form, const QString& Title) {
  QMdiSubWindow* Window = FArea->addSubWindow(Form);
  // A closed window is freed, which emits destroyed and so removes its tab.
  Window->setAttribute(Qt::WA_DeleteOnClose);
  Window->setWindowTitle(Title);
  // The tab goes when the window is freed, so a child that refuses to close keeps its tab.
  connect(Window, &QObject::destroyed, this, [this, Window] { ChildClosed(Window); });
  const int Index = FTabBar->addTab(Title);
  FTabBar->setTabData(Index, QVariant::fromValue(static_cast<void*>(Window)));
  Window->showMaximized();
  // Selecting the new tab emits currentChanged, and the handler above activates the new window.
  FTabBar->setCurrentIndex(Index);
  FTabBar->show();
  return Window;
}

QMdiSubWindow* TMDIPager::WindowAt(int Index) const {
  if (Index < 0 || Index >= FTabBar->count()) return nullptr;
  return TagOf(FTabBar, Index);
}

int TMDIPager::IndexOf(QMdiSubWindow* Window) const {
  for (int I = 0; I < FTabBar->count(); ++I)
    if (TagOf(FTabBar, I) == Window) return I;
  return -1;
}

void TMDIPager::ActivateIndex(int Index) {
  FTabBar->setCurrentIndex(Index);
  // setCurrentIndex emits nothing when Index is already current, so the window is also activated
  // here.
  if (QMdiSubWindow* W = WindowAt(Index)) FArea->setActiveSubWindow(W);
}

bool TMDIPager::CloseAll() {
  // Going from the last tab down keeps the indices still to visit valid if a tab is removed during
  // the loop.
  for (int I = FTabBar->count() - 1; I >= 0; --I)
    if (QMdiSubWindow* W = WindowAt(I); W && !W->close()) return false;
  return true;
}

int TMDIPager::Count() const { return FTabBar->count(); }

void TMDIPager::RenameTab(int Index) {
  QMdiSubWindow* W = WindowAt(Index);
  if (!W || !FRenameDlg->Execute(FTabBar->tabText(Index))) return;
  const QString Name = FRenameDlg->NewName();
  // A blank or all-space name is ignored; any other name is kept as typed, spaces included, in
  // both the tab and the window title.
  if (Name.trimmed().isEmpty()) return;
  FTabBar->setTabText(Index, Name);
  W->setWindowTitle(Name);
}

void TMDIPager::ShowTabMenu(const QPoint& Pos) {
  const int Index = FTabBar->tabAt(Pos);
  if (Index < 0) return;
  // Right-clicking also selects that tab and activates its window before the menu opens.
  FPopupIndex = Index;
  ActivateIndex(Index);
  FTabMenu->popup(FTabBar->mapToGlobal(Pos));
}

void TMDIPager::ChildClosed(QMdiSubWindow* Window) {
  // Called while Window is being destroyed: only the tab bar is touched here, the area activates
  // the next window once the deletion is over.
  if (!FTabBar) return;
  const int Index = IndexOf(Window);
  if (Index < 0) return;
  const int Count = FTabBar->count();
  // The tab before the closed one, or the last one when the first was closed.
  const int Next = Index > 0 ? Index - 1 : Count - 2;
  {
    // Blocked so that removeTab's currentChanged does not activate a window while one is being
    // destroyed.
    const QSignalBlocker Block(FTabBar);
    FTabBar->removeTab(Index);
  }
  if (FTabBar->count() == 0) {
    FTabBar->hide();
    return;
  }
  FTabBar->setCurrentIndex(Next);
  // Guarded because the next window may be freed before the deferred call runs.
  QPointer<QMdiSubWindow> NextWindow = WindowAt(Next);
  QTimer::singleShot(0, this, [this, NextWindow] {
    if (NextWindow) FArea->setActiveSubWindow(NextWindow);
  });
}
