/*
 * Drives the XML source page. The package binds named controls, the view reacts to them, and the
 * controller moves options in and out. Loading a file fills the excerpt and a tree of element
 * names read lazily, level by level. Choosing a node makes it the record element (FNodePath, the
 * item texts joined by "|"), rebuilds the Record On candidates and refreshes the preview grid and
 * row label. When the preview reader stops short of the file's end, a TXmlRowCounter counts the
 * whole file while a timer polls it. UIToOptions writes the choice into TXmlSourceOptions;
 * OptionsToUI replays it through LoadFile, OpenPath, SelectSublevel and SelectRecordOn.
 */
#include "gui/wizard/XmlSourceController.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <filesystem>

#include "engine/model/RelatedTablesMarks.h"
#include "engine/read/DataReader.h"
#include "engine/session/ConvertSession.h"
#include "gui/common/MessageService.h"
#include "gui/common/QtString.h"
#include "gui/common/WaitCursor.h"
#include "gui/wizard/OwnTableMarker.h"
#include "source/SourceOptions.h"
#include "source/XmlReader.h"
#include "source/XmlRepeatSurvey.h"
#include "source/XmlSourceOptions.h"
#include "source/XmlUnreadAttributes.h"
#include "text/TextUtil.h"
#include "textfile/TextFileInfo.h"

namespace fs = std::filesystem;

namespace {

//! Room beside a preview cell's text, in pixels.
constexpr int CELL_PADDING = 12;
//! The options' columns and sample rows are read from the sample's records and no further.
constexpr int64_t SAMPLE_HEAD_BYTES = 1;


//! Texts of the source view, which is no widget of its own.
QString Tr(const char* Text) { return QCoreApplication::translate("TXmlSourceView", Text); }

void Inform(QWidget* Parent, const QString& Text) { TMessageService::Information(Parent, Text); }

//! The background of the record element's item in the tree.
const QColor RECORD_TINT(0xff, 0xe6, 0x9a);

//! Hands the key presses of a widget to Handle before the widget sees them; Handle answers whether
//! it dealt with the press.
class TKeyFilter : public QObject {
public:
  // Parented to the widget, the filter is deleted with it, and it installs itself at once.
  TKeyFilter(QWidget* Widget, std::function<bool(QKeyEvent*)> Handle) : QObject(Widget), FHandle(std::move(Handle)) {
    Widget->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // A true answer from Handle consumes the press; other events go on unchanged.
    if (Event->type() == QEvent::KeyPress && FHandle) return FHandle(static_cast<QKeyEvent*>(Event));
    return QObject::eventFilter(Watched, Event);
  }

private:
  std::function<bool(QKeyEvent*)> FHandle;
};

}  // namespace

// Required controls raise when the form lacks them; the optional ones may stay null, and every use
// checks them.
void TXmlSourceUIPackage::Bind(QWidget* F) {
  Form = F;
  lblDataFile = FindControl<QLabel>(F, "lblDataFile");
  edtDataFile = FindControl<QLineEdit>(F, "edtDataFile");
  cbbShowAs = FindControl<QComboBox>(F, "cbbShowAs");
  edtFileContent = FindControl<QsciScintilla>(F, "edtFileContent");
  tvNodes = FindControl<QTreeWidget>(F, "tvNodes");
  cbbSublevel = FindControl<QComboBox>(F, "cbbSublevel");
  cbbRecordOn = FindControl<QComboBox>(F, "cbbRecordOn");
  lblValueNode = FindControl<QLabel>(F, "lblValueNode");
  lblRows = FindControl<QLabel>(F, "lblRows");
  grdSheet = FindControl<QTableWidget>(F, "grdSheet");
  lblRepeatWarning = FindOptional<QLabel>(F, "lblRepeatWarning");
  lblUnreadAttributes = FindOptional<QLabel>(F, "lblUnreadAttributes");
  btnRecordOn = FindOptional<QPushButton>(F, "btnRecordOn");
  lblTreeNote = FindOptional<QLabel>(F, "lblTreeNote");
  // With a set type other than SetType1To1 the file is fixed, so the edit and its browse control
  // are disabled. Validate then skips its empty-file check, since it tests isEnabled.
  if (FSetType != "SetType1To1") {
    edtDataFile->setEnabled(false);
    if (QWidget* Browse = F->findChild<QWidget*>("edtDataFileBrowse")) Browse->setEnabled(false);
  }
}

// ---- view ----

TXmlSourceView::TXmlSourceView(TXmlSourceUIPackage& Package)
    : FPackage(Package), FReader(std::make_unique<TXmlReader>()), FCountTimer(std::make_unique<QTimer>()) {
  // The preview reader reads only the file's start, up to HEAD_BYTES and PREVIEW_ROWS rows.
  FReader->SetHeadLimit(HEAD_BYTES, PREVIEW_ROWS);
  FCountTimer->setInterval(COUNT_POLL_MS);
  // Each tick polls the counter through ShowCount, every COUNT_POLL_MS milliseconds.
  Track(QObject::connect(FCountTimer.get(), &QTimer::timeout, [this] { ShowCount(); }));
  TXmlSourceUIPackage& P = FPackage;
  // The marker works on the same tree and reads the view's Record On, record item and expansion
  // through these callbacks.
  FMarker = new TOwnTableMarker(P.tvNodes);
  FMarker->RecordOn = [this] { return RecordOn(); };
  FMarker->Expand = [this](QTreeWidgetItem* Item) { ExpandNode(Item); };
  FMarker->RecordElement = [this] { return RecordItem(); };
  // TreeKey sees the tree's key presses before the tree does.
  FKeyFilter = new TKeyFilter(P.tvNodes, [this](QKeyEvent* Key) { return TreeKey(Key); });
  RegisterEvent(P.edtDataFile, &QLineEdit::editingFinished, "OnChange", [this] {
    const std::string Name = FileName();
    // editingFinished also fires when focus leaves the edit; an unchanged or empty name loads
    // nothing.
    if (Name.empty() || Name == FLoadedFile) return;
    LoadFile(Name, true);
  });
  // The cursor moved by a click on a name (or by the program) chooses; moved by a key, it only moves.
  RegisterEvent(P.tvNodes, &QTreeWidget::currentItemChanged, "OnChange", [this] {
    // FKeyMoving is true only while TreeKey forwards a key to the tree.
    if (!FKeyMoving) ChooseRecord(FPackage.tvNodes->currentItem());
  });
  // A click on the name under the cursor chooses it as well (a click whose press was refused has
  // put the cursor back: it is not asked about twice).
  Track(QObject::connect(P.tvNodes, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* Item) {
    // ChooseRecord returns early for the current record element, so a click on it changes nothing.
    if (!EventsOff() && Item == FPackage.tvNodes->currentItem()) Guarded([&] { ChooseRecord(Item); });
  }));
  RegisterEvent(P.cbbSublevel, &QComboBox::currentIndexChanged, "OnChange", [this] {
    // The candidates and the preview are rebuilt before the change is reported.
    RebuildRecordOn();
    DoChange(FPackage.cbbSublevel);
  });
  RegisterEvent(P.cbbRecordOn, &QComboBox::currentIndexChanged, "OnChange", [this] {
    // Ignores the list being refilled by RebuildRecordOn.
    if (FRebuilding) return;
    const TRelatedTablesOptions* Related = FMarker->Options ? FMarker->Options() : nullptr;
    if (!RecordOn().empty() && Related && Related->Active()) {
      // Elements with own tables are read from the whole record element: no Record On with them.
      TMessageService::Information(FPackage.Form, QObject::tr("Record On must stay empty while elements have own tables."));
      // The blocker keeps the reset from re-entering this handler. findText(QString()) gives the
      // empty entry, or -1 when there is none, which leaves no current text.
      QSignalBlocker Block(FPackage.cbbRecordOn);
      FPackage.cbbRecordOn->setCurrentIndex(FPackage.cbbRecordOn->findText(QString()));
    }
    RefreshPreview();
    ShowRepeatWarning();
    DoChange(FPackage.cbbRecordOn);
  });
  // Expanding loads one level; it chooses nothing and changes no option.
  Track(QObject::connect(P.tvNodes, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* Item) {
    // Only an item with no children yet loads its level; a collapsed and re-expanded item reads
    // nothing.
    if (EventsOff() || Item->childCount() > 0) return;
    Guarded([&] { ExpandNode(Item); });
  }));
  if (P.btnRecordOn)
    RegisterEvent(P.btnRecordOn, &QPushButton::clicked, "OnClick", [this] {
      // FRepeatedElement comes from ShowRepeatWarning; a name missing from the list is ignored.
      const int At = FPackage.cbbRecordOn->findText(FRepeatedElement);
      if (At >= 0) FPackage.cbbRecordOn->setCurrentIndex(At);
    });
  RegisterEvent(P.cbbShowAs, &QComboBox::currentTextChanged, "OnChange", [this] { ShowAs(FPackage.cbbShowAs->currentText()); });
  if (P.lblTreeNote)
    Track(QObject::connect(P.lblTreeNote, &QLabel::linkActivated, [this] {
      Guarded([&] { ListAllChildren(FPackage.tvNodes->currentItem()); });
    }));
}

// The counter's member stops the count and waits for its thread. The key filter calls into the view:
// it goes first (unless the tree took it along already).
TXmlSourceView::~TXmlSourceView() { delete FKeyFilter.data(); }

// Surrounding spaces are trimmed, so " a.xml " and "a.xml" name the same file.
std::string TXmlSourceView::FileName() const { return FPackage.edtDataFile->text().trimmed().toStdString(); }

// Text that is not a number gives 0; callers raise the value to at least 1.
int TXmlSourceView::Sublevel() const { return FPackage.cbbSublevel->currentText().toInt(); }

std::string TXmlSourceView::RecordOn() const { return FPackage.cbbRecordOn->currentText().toStdString(); }

bool TXmlSourceView::Validate() {
  if (FPackage.edtDataFile->isEnabled() && FPackage.edtDataFile->text().trimmed().isEmpty()) {
    Inform(FPackage.Form, Tr("Please select data file."));
    FPackage.edtDataFile->setFocus();
    return false;
  }
  return true;
}

// Joins the item texts from the root down, e.g. "<root>|<items>|<item>"; the texts keep their
// angle brackets.
std::string TXmlSourceView::NodePath(const QTreeWidgetItem* Item) {
  std::string Path;
  for (const QTreeWidgetItem* I = Item; I; I = I->parent())
    Path = I->text(0).toStdString() + (Path.empty() ? "" : "|" + Path);
  return Path;
}

void TXmlSourceView::SetCurrentItem(QTreeWidgetItem* Item) {
  QSignalBlocker Block(FPackage.tvNodes);
  FPackage.tvNodes->setCurrentItem(Item);
}

// Follows FNodePath step by step from the first top-level item. It returns null when any step has
// no matching child in the tree as loaded now.
QTreeWidgetItem* TXmlSourceView::RecordItem() const {
  QTreeWidget* Tree = FPackage.tvNodes;
  if (FNodePath.empty() || Tree->topLevelItemCount() == 0) return nullptr;
  const std::vector<std::string> Steps = TextUtil::Split(FNodePath, "|");
  QTreeWidgetItem* Node = Tree->topLevelItem(0);
  if (Steps.empty() || Node->text(0) != Q(Steps.front())) return nullptr;
  for (size_t I = 1; I < Steps.size() && Node; ++I) {
    QTreeWidgetItem* Found = nullptr;
    for (int C = 0; C < Node->childCount() && !Found; ++C)
      if (Node->child(C)->text(0) == Q(Steps[I])) Found = Node->child(C);
    Node = Found;
  }
  return Node;
}

// Walks every loaded item, tinting the record item and clearing all others, with the tree's
// signals blocked.
void TXmlSourceView::ShowRecordElement() {
  const QTreeWidgetItem* Record = RecordItem();
  std::function<void(QTreeWidgetItem*)> Paint = [&](QTreeWidgetItem* Item) {
    Item->setBackground(0, Item == Record ? QBrush(RECORD_TINT) : QBrush());
    for (int I = 0; I < Item->childCount(); ++I) Paint(Item->child(I));
  };
  const QSignalBlocker Block(FPackage.tvNodes);
  for (int I = 0; I < FPackage.tvNodes->topLevelItemCount(); ++I) Paint(FPackage.tvNodes->topLevelItem(I));
}

bool TXmlSourceView::TreeKey(QKeyEvent* Key) {
  QTreeWidget* Tree = FPackage.tvNodes;
  // A press arriving while a key is already being forwarded passes unfiltered.
  if (FKeyMoving) return false;
  const int Code = Key->key();
  // Return, Enter and Space choose, with no modifier besides the keypad's.
  const bool Chooses = (Code == Qt::Key_Return || Code == Qt::Key_Enter || Code == Qt::Key_Space) &&
                       (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (Chooses) {
    QTreeWidgetItem* Item = Tree->currentItem();
    // Enter on the record element itself goes on to the page's default button ("Next").
    if (!Item || (Item == RecordItem() && Code != Qt::Key_Space)) return false;
    if (!EventsOff()) Guarded([&] { ChooseRecord(Item); });
    return true;
  }
  // The tree handles the key now, so that its moves of the cursor are known as such; a key it
  // does not take still goes on to the page (the event stays unaccepted).
  FKeyMoving = true;
  // Calling event directly bypasses the filter. Any currentItemChanged it emits meets FKeyMoving
  // set, so the cursor only moves.
  static_cast<QObject*>(Tree)->event(Key);
  FKeyMoving = false;
  return true;
}

bool TXmlSourceView::ChooseRecord(QTreeWidgetItem* Item) {
  // The current record element is not chosen again; true means a new record element was taken.
  if (!Item || NodePath(Item) == FNodePath) return false;
  const TRelatedTablesOptions* Related = FMarker->Options ? FMarker->Options() : nullptr;
  if (Related && Related->Active()) {
    QStringList Marks;
    for (const std::string& Path : RelatedTablesMarks::PathsFromRecord(*Related)) Marks << Q(Path);
    const QTreeWidgetItem* Record = RecordItem();
    const QString Text = Tr("\"Own Table\" is marked on %1 below the record element %2. With %3 as the record "
                            "element these marks are dropped.")
                             .arg(Marks.join(", "), Record ? Record->text(0) : Q(FNodePath), Item->text(0));
    // Answer 0 is "Drop Marks". Any other answer puts the cursor back on the present record item
    // and keeps the old choice. The marks themselves are cleared later, in UIToOptions.
    if (TMessageService::Ask(FPackage.Form, Text, {Tr("Drop Marks"), Tr("Cancel")}, 1, 1) != 0) {
      SetCurrentItem(RecordItem());
      return false;
    }
  }
  // Skips setting the cursor when it is already on Item.
  if (FPackage.tvNodes->currentItem() != Item) SetCurrentItem(Item);
  SelectNode(Item);
  DoChange(FPackage.tvNodes);
  return true;
}

void TXmlSourceView::FillFileView(const std::string& Name) {
  std::string Text;
  try {
    // The excerpt's form depends on whether the file has at most 2 lines, at most 100, or more:
    // the lines of a large file's start tell, without counting all of them.
    std::error_code Ec;
    const auto Size = fs::file_size(Name, Ec);
    int64_t Lines = -1;
    // Lines stays -1 when the size is unknown or the file is no larger than HEAD_BYTES, and
    // FileExcerpt decides from that.
    if (!Ec && Size > static_cast<uintmax_t>(HEAD_BYTES))
      Lines = static_cast<int64_t>(FirstLines(Name, EXCERPT_LINES_TOLD).size());
    Text = FileExcerpt(Name, Lines);
  } catch (const std::exception& E) {
    Text = E.what();
  }
  // setText does not change a read-only Scintilla editor, so the editor is made writable for the
  // call.
  FPackage.edtFileContent->setReadOnly(false);
  FPackage.edtFileContent->setText(Q(Text));
  FPackage.edtFileContent->setReadOnly(true);
}

void TXmlSourceView::LoadFile(const std::string& Name, bool Notify) {
  std::error_code Ec;
  // For a missing file nothing is reset, and FLoadedFile keeps the previous name.
  if (!fs::is_regular_file(Name, Ec)) {
    Inform(FPackage.Form, Tr("Xml File: \"%1\" not exists.").arg(Q(Name)));
    if (FPackage.edtDataFile->isEnabled()) FPackage.edtDataFile->setFocus();
    return;
  }
  {
    TWaitCursor Wait;
    // Stops the previous file's count before anything of the new file is shown.
    StopCount();
    FLoadedFile = Name;
    FTreeCut = false;
    ShowTreeNote();
    FillFileView(Name);
    QTreeWidget* Tree = FPackage.tvNodes;
    {
      // Clearing without signals keeps currentItemChanged from choosing items that are about to
      // vanish.
      QSignalBlocker Block(Tree);
      Tree->clear();
    }
    // With the path cleared, RecordItem finds nothing until SelectNode sets the root.
    FNodePath.clear();
    FReader->Close();
    FReader->SetFileName(Name);
    FReader->ReadRootName();
    // The indicator makes the root look expandable before any child is read.
    auto* Root = new QTreeWidgetItem(QStringList(Q("<" + FReader->RootName() + ">")));
    Root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    {
      QSignalBlocker Block(Tree);
      Tree->addTopLevelItem(Root);
    }
    // SetCurrentItem blocks the tree's signals, and SelectNode takes the path directly, so loading
    // asks no marks question.
    SetCurrentItem(Root);
    SelectNode(Root);
    ExpandNode(Root);
    // The root is always one record: with a single child element (an export wrapping its
    // records, attributes on the root or not) the child is the record a user means.
    if (Root->childCount() == 1) {
      SetCurrentItem(Root->child(0));
      SelectNode(Root->child(0));
    }
    Tree->scrollToTop();
  }
  // OptionsToUI passes false, so restoring options is not reported as a change.
  if (Notify) DoChange(FPackage.edtDataFile);
}

void TXmlSourceView::ExpandNode(QTreeWidgetItem* Item) {
  if (!Item) return;
  // A level is read once. The shared reader is reset to the file and this item's path each time,
  // since the preview uses it too.
  if (Item->childCount() == 0) {
    TWaitCursor Wait;
    FReader->Close();
    FReader->SetFileName(FLoadedFile);
    FReader->SetDataItem(NodePath(Item));
    FReader->FetchChildNames();
    const TStringList& Names = FReader->ChildNames();
    AddChildItems(Item, Names);
    // False means the reader stopped at its head limit, so the level may lack names; UserRole true
    // flags the item for ListAllChildren.
    if (!FReader->ReadToEnd()) {
      // The level was read from the start of the file: ListAllChildren reads the rest.
      Item->setData(0, Qt::UserRole, true);
      FTreeCut = true;
      ShowTreeNote();
    }
  } else if (!Item->isExpanded()) {
    // An already loaded item is only expanded, with signals off so the itemExpanded handler stays
    // out.
    QSignalBlocker Block(FPackage.tvNodes);
    Item->setExpanded(true);
  }
}

void TXmlSourceView::AddChildItems(QTreeWidgetItem* Item, const TStringList& Names) {
  QSignalBlocker Block(FPackage.tvNodes);
  for (int I = 0; I < Names.Count(); ++I) {
    const QString Text = Q("<" + Names.Strings(I) + ">");
    bool Present = false;
    // Names already listed are skipped. With <a> and <b> shown, a full list of a, b and c adds
    // only <c>.
    for (int C = 0; C < Item->childCount() && !Present; ++C) Present = Item->child(C)->text(0) == Text;
    if (Present) continue;
    auto* Child = new QTreeWidgetItem(Item, QStringList(Text));
    Child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  // A level without child elements loses its expand indicator.
  Item->setChildIndicatorPolicy(Item->childCount() == 0 ? QTreeWidgetItem::DontShowIndicator
                                                        : QTreeWidgetItem::ShowIndicator);
  if (Item->childCount() > 0) Item->setExpanded(true);
}

void TXmlSourceView::ListAllChildren(QTreeWidgetItem* Item) {
  // Only flagged items are read, and the flag is cleared afterwards, so a second call reads
  // nothing.
  if (!Item || !Item->data(0, Qt::UserRole).toBool()) return;
  TWaitCursor Wait;
  // A fresh reader, not the preview's head-limited FReader.
  TXmlReader Whole;
  Whole.SetFileName(FLoadedFile);
  Whole.SetDataItem(NodePath(Item));
  Whole.FetchChildNames();
  AddChildItems(Item, Whole.ChildNames());
  Item->setData(0, Qt::UserRole, QVariant());
}

void TXmlSourceView::ShowTreeNote() {
  QLabel* Note = FPackage.lblTreeNote;
  if (!Note) return;
  Note->setText(Tr("Elements found in the first %1 MB of the file. "
                   "<a href=\"all\">List all children of the selected element</a>")
                    .arg(HEAD_BYTES >> 20));
  // Once any level was cut, the note stays visible until the next LoadFile.
  Note->setVisible(FTreeCut);
}

void TXmlSourceView::SelectNode(QTreeWidgetItem* Item) {
  // Takes the path without ChooseRecord's marks question; used for choices the program makes.
  FNodePath = NodePath(Item);
  ShowRecordElement();
  RebuildRecordOn();
}

void TXmlSourceView::RebuildRecordOn() {
  if (FLoadedFile.empty() || FNodePath.empty()) return;
  // FRebuilding makes RefreshPreview read with an empty Record On, so the candidates come from the
  // record element itself, and keeps the Record On handler out. The catch clears the flag before
  // rethrowing.
  FRebuilding = true;
  try {
    RefreshPreview();
    QSignalBlocker Block(FPackage.cbbRecordOn);
    FPackage.cbbRecordOn->clear();
    // The candidates are read from FReader after RefreshPreview has closed it.
    const TStringList& Candidates = FReader->RecordOnCandidates();
    for (int I = 0; I < Candidates.Count(); ++I) FPackage.cbbRecordOn->addItem(Q(Candidates.Strings(I)));
  } catch (...) {
    FRebuilding = false;
    throw;
  }
  FRebuilding = false;
  ShowRepeatWarning();
}

void TXmlSourceView::ShowRepeatWarning() {
  QLabel* Label = FPackage.lblRepeatWarning;
  if (!Label) return;
  std::string Warning;
  FRepeatedElement.clear();
  // The survey runs only with an empty Record On, with a file loaded and a record element chosen.
  if (!FLoadedFile.empty() && !FNodePath.empty() && RecordOn().empty()) {
    try {
      TRepeatSurvey Survey = SurveyRepeatedChildren(FLoadedFile, FNodePath, std::max(1, Sublevel()));
      // An element with an own table (or below one) is loaded whole, in rows of its own.
      if (const TRelatedTablesOptions* Related = FMarker->Options ? FMarker->Options() : nullptr)
        std::erase_if(Survey.Repeated, [&](const TRepeatedChild& Child) {
          for (const std::string& Marked : RelatedTablesMarks::PathsFromRecord(*Related))
            if (Child.Path == Marked || Child.Path.rfind(Marked + "/", 0) == 0) return true;
          return false;
        });
      Warning = RepeatedChildWarning(Survey, TXmlSourceOptions::RecordElementName(FNodePath));
      // The first repeated child left is the one the button offers.
      if (!Survey.Empty()) FRepeatedElement = Q(Survey.Repeated.front().Path);
    } catch (const std::exception&) {
      // The preview has reported an unreadable file already.
    }
  }
  Label->setText(Q(Warning));
  Label->setVisible(!Warning.empty());
  if (QPushButton* Use = FPackage.btnRecordOn) {
    Use->setText(Tr("Record On %1").arg(FRepeatedElement));
    // The button shows only when the element is among the Record On candidates.
    Use->setVisible(!FRepeatedElement.isEmpty() && FPackage.cbbRecordOn->findText(FRepeatedElement) >= 0);
  }
}

void TXmlSourceView::RefreshPreview() {
  if (FLoadedFile.empty() || FNodePath.empty()) return;
  TWaitCursor Wait;
  TXmlReader& R = *FReader;
  R.Close();
  R.SetFileName(FLoadedFile);
  R.SetDataItem(FNodePath);
  R.SetSublevel(std::max(1, Sublevel()));
  // During a rebuild the reader ignores the Record On box, whose list is about to be replaced.
  R.SetRecordOn(FRebuilding ? std::string() : RecordOn());
  // Any count under way belongs to the old settings and is stopped before the new read.
  StopCount();
  try {
    R.Open();
    FPackage.lblValueNode->setText(Q(R.ValueNodeText()));
    FPackage.lblRows->setText(Tr("%1 Rows").arg(R.RowCount()));
    FillSheet();
    // The start of the file was not all of it: the whole file is counted on the worker.
    if (!R.ReadToEnd()) StartCount();
  } catch (...) {
    R.Close();
    throw;
  }
  // The candidates stay readable after Close.
  R.Close();
}

void TXmlSourceView::StartCount() {
  // The counter gets the preview's settings, so both count the same records.
  FCounter.Start(FLoadedFile, FNodePath, std::max(1, Sublevel()), FRebuilding ? std::string() : RecordOn());
  FCounting = true;
  FPackage.lblRows->setText(Tr("Counting... %1%").arg(0));
  FCountTimer->start();
}

void TXmlSourceView::StopCount() {
  FCountTimer->stop();
  FCounter.Cancel();
  FCounting = false;
  FPackage.lblRows->setToolTip(QString());
}

void TXmlSourceView::ShowCount() {
  // A tick arriving after StopCount does nothing.
  if (!FCounting) return;
  if (!FCounter.Finished()) {
    FPackage.lblRows->setText(Tr("Counting... %1%").arg(FCounter.Percent()));
    return;
  }
  FCountTimer->stop();
  FCounting = false;
  // A file that the count finds unreadable says why in place of the count (the run would fail
  // on it before writing anything).
  const std::optional<int64_t> Rows = FCounter.Rows();
  // Counts above INT32_MAX are shown as INT32_MAX.
  const QString Text = Rows ? Tr("%1 Rows").arg(std::min<int64_t>(*Rows, INT32_MAX)) : Q(FCounter.Error());
  FPackage.lblRows->setText(Text);
  // The tooltip repeats an error text that the label may cut off.
  FPackage.lblRows->setToolTip(Rows ? QString() : Text);
}

void TXmlSourceView::AwaitCount() {
  // After Await the counter is finished, so ShowCount writes the final text when a count was
  // running.
  FCounter.Await();
  ShowCount();
}

void TXmlSourceView::FillSheet() {
  TXmlReader& R = *FReader;
  QTableWidget* Sheet = FPackage.grdSheet;
  const int Columns = R.ColumnCount();
  // The grid holds at most PREVIEW_ROWS rows, however many the reader reports.
  const int Rows = std::min(R.RowCount(), PREVIEW_ROWS);
  Sheet->clear();
  Sheet->setColumnCount(Columns);
  Sheet->setRowCount(Rows);
  QStringList Numbers;
  for (int Row = 0; Row < Rows; ++Row) Numbers << QString::number(Row + 1);
  Sheet->setVerticalHeaderLabels(Numbers);
  const QFontMetrics Metrics(Sheet->font());
  std::vector<int> Widths(static_cast<size_t>(Columns), 0);
  auto Widen = [&](int Column, const QString& Text) {
    int& W = Widths[static_cast<size_t>(Column)];
    // A column stops growing at PREVIEW_COLUMN_CAP. A 100-pixel text gives 112, counting the
    // padding.
    if (W >= PREVIEW_COLUMN_CAP) return;
    W = std::min(PREVIEW_COLUMN_CAP, std::max(W, Metrics.horizontalAdvance(Text) + CELL_PADDING));
  };
  for (int C = 0; C < Columns; ++C) {
    const QString Name = Q(R.ColumnName(C));
    Sheet->setHorizontalHeaderItem(C, new QTableWidgetItem(Name));
    Widen(C, Name);
  }
  if (Rows > 0) R.GotoIndex(1);
  std::vector<std::string> Unread;
  // The loop also ends when the reader runs out of records before Rows.
  for (int Row = 0; Row < Rows && R.HasNext(); ++Row) {
    AddUnreadAttributes(R.CurrentRecordNode(), R.Sublevel(), Unread);
    for (int C = 0; C < Columns; ++C) {
      QString Value = Q(R.Value(C));
      // Long values are cut to PREVIEW_VALUE_CHARS characters before measuring.
      if (Value.size() > PREVIEW_VALUE_CHARS) Value.truncate(PREVIEW_VALUE_CHARS);
      Sheet->setItem(Row, C, new QTableWidgetItem(Value));
      Widen(C, Value);
    }
    R.Next();
  }
  // Every column is at least 40 pixels wide.
  for (int C = 0; C < Columns; ++C) Sheet->setColumnWidth(C, std::max(Widths[static_cast<size_t>(C)], 40));
  if (QLabel* Label = FPackage.lblUnreadAttributes) {
    const std::string Note = UnreadAttributesNote(Unread);
    Label->setText(Q(Note));
    Label->setVisible(!Note.empty());
  }
}

void TXmlSourceView::OpenPath(const std::string& Path) {
  QTreeWidget* Tree = FPackage.tvNodes;
  if (Tree->topLevelItemCount() == 0) return;
  QTreeWidgetItem* Node = Tree->topLevelItem(0);
  ExpandNode(Node);
  // The segment before the first "|" is taken as the root and not searched for.
  size_t Start = Path.find('|');
  while (Start != std::string::npos) {
    const size_t End = Path.find('|', Start + 1);
    std::string Element = Path.substr(Start + 1, End == std::string::npos ? std::string::npos : End - Start - 1);
    Start = End;
    // Empty segments, from "||" or a trailing "|", are skipped.
    if (Element.empty()) continue;
    // Bare names are wrapped to match the item texts, so "item" becomes "<item>".
    if (Element.front() != '<') Element = "<" + Element + ">";
    auto Find = [&] {
      for (int I = 0; I < Node->childCount(); ++I)
        if (Node->child(I)->text(0).toStdString() == Element) return Node->child(I);
      return static_cast<QTreeWidgetItem*>(nullptr);
    };
    QTreeWidgetItem* Found = Find();
    if (!Found && Node->data(0, Qt::UserRole).toBool()) {
      // The element may come later in the file than the start the level was read from.
      ListAllChildren(Node);
      Found = Find();
    }
    // An element that is not found stops the walk, and the deepest node found becomes the record
    // element.
    if (!Found) {
      Inform(FPackage.Form, Tr("Node: \"%1\" not exists.").arg(Q(Element)));
      break;
    }
    Node = Found;
    ExpandNode(Node);
  }
  SetCurrentItem(Node);
  // The path is set directly, with no marks question and no DoChange.
  FNodePath = NodePath(Node);
  ShowRecordElement();
  RefreshPreview();
}

void TXmlSourceView::SelectSublevel(int Value) {
  const int Index = FPackage.cbbSublevel->findText(QString::number(Value));
  // An unknown value is reported, but the candidates are still rebuilt with the sublevel shown.
  if (Index < 0) {
    Inform(FPackage.Form, Tr("Can not set SubLevel to \"%1\".").arg(Value));
  } else {
    QSignalBlocker Block(FPackage.cbbSublevel);
    FPackage.cbbSublevel->setCurrentIndex(Index);
  }
  RebuildRecordOn();
}

void TXmlSourceView::SelectRecordOn(const std::string& Value) {
  const int Index = FPackage.cbbRecordOn->findText(Q(Value));
  if (Index < 0) {
    Inform(FPackage.Form, Tr("Can not set Record On \"%1\".").arg(Q(Value)));
  } else {
    QSignalBlocker Block(FPackage.cbbRecordOn);
    FPackage.cbbRecordOn->setCurrentIndex(Index);
  }
  RefreshPreview();
  ShowRepeatWarning();
}

void TXmlSourceView::ShowAs(const QString& Mode) {
  // Any mode other than "File" shows the tree.
  const bool Struct = Mode != "File";
  FPackage.tvNodes->setVisible(Struct);
  FPackage.edtFileContent->setVisible(!Struct);
}

// ---- controller ----

void TXmlSourceController::InitUI() {
  TXmlSourceUIPackage* Package = TypedPackage();
  // Without a bound edtDataFile no view is made; XmlView is then null and every method returns
  // early.
  if (Package && Package->edtDataFile) SetView(std::make_unique<TXmlSourceView>(*Package));
  if (TXmlSourceView* V = XmlView()) {
    // The marker reads the session's related-tables options; null while there is no session.
    V->Marker().Options = [this]() -> TRelatedTablesOptions* { return FSession ? &FSession->RelatedTablesOptions() : nullptr; };
    V->Marker().Changed = [this, V] {
      V->ShowRepeatWarning();
      ViewChanged(V->Package().tvNodes);
    };
  }
}

TXmlSourceView* TXmlSourceController::XmlView() const { return TypedView(); }

TXmlSourceOptions* TXmlSourceController::XmlOptions() const { return TypedOptions(); }

void TXmlSourceController::UIToOptions() {
  TXmlSourceView* V = TypedView();
  TXmlSourceOptions* const Xml = TypedOptions();
  if (!V || !Xml) return;
  const std::string File = V->FileName();
  // Marks are paths below the record element: another record element (or file) has none of them.
  if (FSession && FSession->RelatedTablesOptions().Active() && !Xml->DataItem().empty() &&
      (V->CurrentPath() != Xml->DataItem() || File != Xml->GetFileName())) {
    FSession->RelatedTablesOptions().Tables.clear();
    V->Marker().ShowMarks();
  }
  // Same compares against the options before the setters below overwrite them.
  const bool Same = File == Xml->GetFileName() && V->CurrentPath() == Xml->DataItem() &&
                    V->Sublevel() == Xml->Sublevel() && V->RecordOn() == Xml->RecordOn();
  Xml->SetFileName(File);
  Xml->SetDataItem(V->CurrentPath());
  Xml->SetSublevel(std::max(1, V->Sublevel()));
  Xml->SetRecordOn(V->RecordOn());
  // The pages after this one map the source's columns: read them when the choice changed.
  if ((!Same || Xml->OriginColumnCount() == 0) && !File.empty() && !V->CurrentPath().empty()) {
    std::error_code Ec;
    if (fs::is_regular_file(File, Ec)) {
      // The columns and sample rows come from the first records; the run reads the whole file.
      TXmlReader& R = Xml->XmlReader();
      R.SetHeadLimit(SAMPLE_HEAD_BYTES, TSourceOptions::SAMPLE_ROW_COUNT);
      try {
        Xml->ReadColumnsAndSample();
      } catch (...) {
        // The limit is reset to (0, 0) on both paths, so the run reads the whole file.
        R.SetHeadLimit(0, 0);
        throw;
      }
      R.SetHeadLimit(0, 0);
    }
  }
}

void TXmlSourceController::OptionsToUI() {
  TXmlSourceView* V = TypedView();
  TXmlSourceOptions* const Xml = TypedOptions();
  if (!V || !Xml) return;
  // The view's handlers check EventsOff, so the replay below reports nothing while Off lives.
  TEventsOff Off(V);
  const std::string File = Xml->GetFileName();
  V->Package().edtDataFile->setText(Q(File));
  // An empty file name only clears the edit.
  if (File.empty()) return;
  V->LoadFile(File, false);
  if (!Xml->DataItem().empty()) V->OpenPath(Xml->DataItem());
  V->SelectSublevel(Xml->Sublevel());
  V->SelectRecordOn(Xml->RecordOn());
  V->Marker().ShowMarks();
}

void TXmlSourceController::SetDataFile(const std::string& FileName) {
  TXmlSourceView* V = TypedView();
  if (!V) return;
  {
    QSignalBlocker Block(V->Package().edtDataFile);
    V->Package().edtDataFile->setText(Q(FileName));
  }
  // Unlike OptionsToUI, loading here reports the change.
  V->LoadFile(FileName, true);
}
