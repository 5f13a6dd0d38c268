#pragma once
// The "own table" marks in the source page's element tree: a repeated element below the record
// element is marked through the tree's context menu, which adds a child
// table for it to the session's related tables; unmarking removes that table and every table below
// it. Marked elements show bold, with an icon and "(own table)" beside them.
//
// A right click opens the menu without making the clicked element the record element (the current
// node stays). The context-menu key offers every element loaded below the record element. A mark needs an empty Record On: a record element whose repeated children are rows
// of their own is read whole.
#include <QObject>

#include <functional>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;
class TRelatedTablesOptions;

class TOwnTableMarker : public QObject {
  Q_OBJECT
public:
  //! Marks the items of Tree (not owned; the marker is its child and goes with it).
  explicit TOwnTableMarker(QTreeWidget* Tree);

  //! The related tables marked into (not owned); null offers no marks.
  std::function<TRelatedTablesOptions*()> Options;
  //! The Record On element chosen on the page ("" when none).
  std::function<std::string()> RecordOn;
  //! Opens one level of the tree below an item (the source view's lazy expansion).
  std::function<void(QTreeWidgetItem*)> Expand;
  //! The item of the record element (which the cursor need not be on); unset: the current item.
  std::function<QTreeWidgetItem*()> RecordElement;
  //! Called after a mark was added or removed.
  std::function<void()> Changed;

  //! The element of Item as a path from the record element ("line", "line/tax"); "" when Item is
  //! not below the record element.
  std::string PathFromRecord(const QTreeWidgetItem* Item) const;
  //! True when Item's element is marked.
  bool Marked(const QTreeWidgetItem* Item) const;
  //! Marks or unmarks Item's element; false (with the reason shown) when refused.
  bool SetMarked(QTreeWidgetItem* Item, bool On);
  //! Shows the marks on the tree as the options hold them, opening the tree along marked paths.
  void ShowMarks();
  //! The item of the element at Path from the record element, opening the tree to it; null when
  //! the tree has no such element.
  QTreeWidgetItem* ItemAt(const std::string& Path);

  //! Caption beside a marked element.
  static QString MarkText();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void ShowMenu(const QPoint& At);
  //! The context-menu key's menu: "Own Table" for every element below the record element that the
  //! tree has loaded.
  void ShowRecordMenu();
  void Decorate(QTreeWidgetItem* Item);
  QTreeWidgetItem* RecordItem() const;

  QTreeWidget* FTree;
};
