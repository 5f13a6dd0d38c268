#pragma once
// The tabbed workspace: every child window of the main window's MDI area has one tab carrying the
// same tag (the child's sub-window). Selecting a tab brings its window to the front; right-clicking
// offers "Close" and "Rename"; closing a child removes its tab, activates the tab before it (the
// last one when the first was closed) and hides the tab bar when none is left.
#include <QDialog>
#include <QObject>
#include <QPointer>

class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
#include <QTabBar>
class QWidget;

//! "Rename Tab Name": the current name and an edit for the new one.
class TTabRenameDlg : public QDialog {
  Q_OBJECT
public:
  explicit TTabRenameDlg(QWidget* Parent = nullptr);
  //! Shows Name; true when "OK" closed the dialog.
  bool Execute(const QString& Name);
  QString NewName() const;

private:
  QLabel* FlblCurrentName;
  QLineEdit* FedtNewName;
};

class TMDIPager : public QObject {
  Q_OBJECT
public:
  //! Area and TabBar belong to the main window; the pager lives as long as they do.
  TMDIPager(QMdiArea* Area, QTabBar* TabBar, QObject* Parent = nullptr);

  //! Makes Form a maximised child window titled Title with its own tab, and shows the tab bar.
  //! The area takes ownership of Form; it is freed when its window closes.
  QMdiSubWindow* OpenChild(QWidget* Form, const QString& Title);
  //! Selects the tab and brings its child window to the front.
  void ActivateIndex(int Index);
  //! Closes every child window, from the last to the first, and stops at one that refuses (a
  //! query window whose unsaved text the user keeps); true when all closed.
  bool CloseAll();
  int Count() const;

  QTabBar* TabBar() const { return FTabBar; }
  QMenu* TabMenu() const { return FTabMenu; }
  TTabRenameDlg* RenameDialog() const { return FRenameDlg; }
  //! "Rename" of the tab at Index (as the popup does).
  void RenameTab(int Index);
  //! The child window of the tab at Index.
  QMdiSubWindow* WindowAt(int Index) const;

private:
  int IndexOf(QMdiSubWindow* Window) const;
  void ChildClosed(QMdiSubWindow* Window);
  void ShowTabMenu(const QPoint& Pos);

  QMdiArea* FArea;
  //! Guarded: the main window may free the tab bar before the child windows.
  QPointer<QTabBar> FTabBar;
  QMenu* FTabMenu;
  TTabRenameDlg* FRenameDlg;
  int FPopupIndex = -1;
};
