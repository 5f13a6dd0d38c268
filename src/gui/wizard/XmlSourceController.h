#pragma once
// The XML source concern of a wizard page: the package of its controls, the view that loads the
// element tree lazily and refreshes the preview, and the controller that copies the choice into the
// XML source options (data file, DataItem path, Sublevel, RecordOn) and back.
//
// A file of any size is browsed from its start: the element tree from the first HEAD_BYTES of the
// file, the preview from its first records (the streaming reader stops there), and no more is kept
// than those. When that start is not the whole file, the row count comes from a count of the whole
// file on a worker thread, shown as it progresses; a new choice, another file or the page's end
// stops it.
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "gui/wizard/TypedController.h"
#include "gui/wizard/UIPackage.h"
#include "gui/wizard/XmlRowCounter.h"

class QComboBox;
class QKeyEvent;
class QPushButton;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class TOwnTableMarker;
class TStringList;
class TXmlReader;
class TXmlSourceOptions;

class TXmlSourceUIPackage : public TSourceUIPackage {
public:
  //! Binds lblDataFile, edtDataFile, cbbShowAs, edtFileContent, tvNodes, cbbSublevel, cbbRecordOn,
  //! lblValueNode, lblRows, grdSheet; a set type other than "SetType1To1" disables edtDataFile.
  void Bind(QWidget* Form) override;

  QWidget* Form = nullptr;
  QLabel* lblDataFile = nullptr;
  QLineEdit* edtDataFile = nullptr;
  QComboBox* cbbShowAs = nullptr;
  QsciScintilla* edtFileContent = nullptr;
  QTreeWidget* tvNodes = nullptr;
  QComboBox* cbbSublevel = nullptr;
  QComboBox* cbbRecordOn = nullptr;
  QLabel* lblValueNode = nullptr;
  QLabel* lblRows = nullptr;
  QTableWidget* grdSheet = nullptr;
  //! Optional: the warning on child elements that repeat within records, and its Record On choice.
  QLabel* lblRepeatWarning = nullptr;
  //! Optional: names the attributes of the previewed records that are not loaded.
  QLabel* lblUnreadAttributes = nullptr;
  QPushButton* btnRecordOn = nullptr;
  //! Optional: says that the tree was read from the start of the file, with a link that lists the
  //! children of the selected node from the whole file.
  QLabel* lblTreeNote = nullptr;
};

class TXmlSourceView : public TDataConvertView {
public:
  //! Records shown in the preview.
  static constexpr int PREVIEW_ROWS = 20;
  //! Longest value shown in a preview cell, in characters.
  static constexpr int PREVIEW_VALUE_CHARS = 600;
  //! Widest preview column, in pixels.
  static constexpr int PREVIEW_COLUMN_CAP = 300;
  //! Levels offered in "To Sublevel".
  static constexpr int SUBLEVEL_CHOICES = 10;
  //! The start of the file that the tree and the preview read (the preview reads at least
  //! PREVIEW_ROWS records, the tree stops at the first element past it). A file that fits in it
  //! shows exactly what a whole read shows, its count included.
  static constexpr int64_t HEAD_BYTES = 2 << 20;
  //! Lines of a file's start that tell the file view's excerpt which form it takes (more than
  //! the 100 lines it shows at most).
  static constexpr int EXCERPT_LINES_TOLD = 101;
  //! How often the count's progress is shown, in milliseconds.
  static constexpr int COUNT_POLL_MS = 100;

  explicit TXmlSourceView(TXmlSourceUIPackage& Package);
  ~TXmlSourceView() override;

  //! "Please select data file." when the file edit is enabled and empty.
  bool Validate() override;

  //! Loads FileName: the file view, the element tree from its root (a single child of the root is
  //! selected when the root itself gives no column) and the preview. Notify tells the controller.
  void LoadFile(const std::string& FileName, bool Notify);
  //! Loads the children of Item once and opens it; the record element stays.
  void ExpandNode(QTreeWidgetItem* Item);
  //! Item becomes the current path; the record-on list and the preview are rebuilt.
  void SelectNode(QTreeWidgetItem* Item);
  //! The user chose Item as the record element (a click on its name, Enter or Space): it becomes
  //! the current path and the controller is told. The own-table marks belong to the record
  //! element, so while there are marks the user is asked first, the marks named; a refusal keeps
  //! the record element and puts the cursor back on it. False when nothing changed.
  bool ChooseRecord(QTreeWidgetItem* Item);
  //! The tree's item of the record element (the current path), or null.
  QTreeWidgetItem* RecordItem() const;
  //! Opens the tree along a stored path; "Node: "x" not exists." where it ends early.
  void OpenPath(const std::string& Path);
  //! Selects a stored depth ("Can not set SubLevel to "n"." when not offered), then rebuilds the
  //! record-on list.
  void SelectSublevel(int Sublevel);
  //! Selects a stored record-on path ("Can not set Record On "x"." when not offered), then refreshes.
  void SelectRecordOn(const std::string& RecordOn);
  void RebuildRecordOn();
  void RefreshPreview();
  //! Without a record-on element: names the child elements that repeat within the records (only
  //! one occurrence is loaded) and offers the first of them as the record-on element.
  void ShowRepeatWarning();
  void ShowAs(const QString& Mode);
  //! Lists the children of Item found in the whole file (the tree reads the start of the file).
  void ListAllChildren(QTreeWidgetItem* Item);

  //! A count of the whole file runs (its result is not shown yet).
  bool Counting() const { return FCounting; }
  //! Waits for the count under way and shows its result (tests; the page polls on its own).
  void AwaitCount();

  //! The path of Item: "<a>|<b>|<c>".
  static std::string NodePath(const QTreeWidgetItem* Item);
  const std::string& CurrentPath() const { return FNodePath; }
  std::string FileName() const;
  int Sublevel() const;
  std::string RecordOn() const;
  TXmlSourceUIPackage& Package() const { return FPackage; }
  //! The own-table marks of the element tree (a child of the tree).
  TOwnTableMarker& Marker() const { return *FMarker; }

private:
  void SetCurrentItem(QTreeWidgetItem* Item);
  //! Tints the record element's item, so that it shows wherever the cursor is.
  void ShowRecordElement();
  //! A key press in the tree: Enter and Space choose the node under the cursor; any other key runs
  //! as the tree has it, moving the cursor or opening a node without choosing. True when handled.
  bool TreeKey(QKeyEvent* Key);
  void FillFileView(const std::string& FileName);
  void FillSheet();
  //! Counts the rows of the whole file on the worker, for the current choice.
  void StartCount();
  void StopCount();
  //! Shows the count's progress, or its result once it has come.
  void ShowCount();
  //! Adds "<name>" children to Item for Names not among its children yet.
  void AddChildItems(QTreeWidgetItem* Item, const TStringList& Names);
  void ShowTreeNote();

  TXmlSourceUIPackage& FPackage;
  std::unique_ptr<TXmlReader> FReader;
  std::string FNodePath;
  std::string FLoadedFile;
  bool FRebuilding = false;
  //! The element btnRecordOn selects in cbbRecordOn.
  QString FRepeatedElement;
  //! Some level of the tree was read from the start of the file only.
  bool FTreeCut = false;
  TXmlRowCounter FCounter;
  std::unique_ptr<QTimer> FCountTimer;
  bool FCounting = false;
  TOwnTableMarker* FMarker = nullptr;
  //! Set while a key other than Enter and Space runs in the tree: the cursor moves, nothing is chosen.
  bool FKeyMoving = false;
  //! Hands the tree's key presses to TreeKey (a child of the tree).
  QPointer<QObject> FKeyFilter;
};

class TXmlSourceController
    : public TTypedController<TXmlSourceOptions, TXmlSourceUIPackage, TXmlSourceView, TSourceController> {
public:
  void InitUI() override;
  void UIToOptions() override;
  void OptionsToUI() override;
  void SetDataFile(const std::string& FileName) override;

  TXmlSourceView* XmlView() const;
  TXmlSourceOptions* XmlOptions() const;
};
