/*
 * Lays out the XML source page: the file choice and "Show As" on top, then a splitter with the
 * element tree on the left and the record facts, warnings and preview grid on the right, then the
 * navigation buttons. Nothing here reacts to input. Every widget gets an object name, the key by
 * which UI packages bind their fields, as TOutputUIPackage::Bind does. The tree note, the text
 * view, both warnings and the record-on button start hidden.
 */
#include "gui/wizard/OpenXmlDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include "gui/wizard/FileNameEdit.h"

namespace {

// Creates a label with its object name already set, so each of the page's many named labels takes
// one line.
QLabel* NamedLabel(const char* Name, const QString& Text, QWidget* Parent) {
  auto* L = new QLabel(Text, Parent);
  L->setObjectName(Name);
  return L;
}

}  // namespace

TOpenXmlDlg::TOpenXmlDlg(QWidget* Parent) : TWizardDlg("OpenXmlDlg", tr("Open an XML file"), Parent) {
  auto* Top = new QGridLayout;
  Top->addWidget(NamedLabel("lblDataFile", tr("Open an XML file"), this), 0, 0);
  auto* DataFile = new TFileNameEdit("edtDataFile", TFileNameEdit::TKind::fkOpenFile,
                                     tr("XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*"),
                                     QString(), this);
  DataFile->setObjectName("edtDataFileBox");
  // The file box spans columns 1 to 3, and since only column 3 stretches, the box widens with the
  // page while the combo in column 1 keeps its width.
  Top->addWidget(DataFile, 0, 1, 1, 3);
  Top->addWidget(NamedLabel("Label3", tr("Show As"), this), 1, 0);
  auto* ShowAs = new QComboBox(this);
  ShowAs->setObjectName("cbbShowAs");
  // "Struct" is item 0, so the combo starts on it, in step with the tree being shown and the text
  // view hidden.
  ShowAs->addItems({"Struct", "File"});
  Top->addWidget(ShowAs, 1, 1);
  Top->setColumnStretch(3, 1);
  WorkLayout()->addLayout(Top);

  auto* Split = new QSplitter(Qt::Horizontal, this);
  auto* Left = new QWidget(Split);
  auto* LeftLayout = new QVBoxLayout(Left);
  LeftLayout->setContentsMargins(0, 0, 0, 0);
  auto* Tree = new QTreeWidget(Left);
  Tree->setObjectName("tvNodes");
  Tree->setHeaderHidden(true);
  LeftLayout->addWidget(Tree);
  // Shown when a level of the tree was read from the start of a large file only.
  auto* TreeNote = NamedLabel("lblTreeNote", QString(), Left);
  TreeNote->setWordWrap(true);
  TreeNote->setTextFormat(Qt::RichText);
  TreeNote->hide();
  LeftLayout->addWidget(TreeNote);
  auto* Content = new QsciScintilla(Left);
  Content->setObjectName("edtFileContent");
  Content->setReadOnly(true);
  Content->setWrapMode(QsciScintilla::WrapWord);
  // The lexer is parented to the editor, which then owns and deletes it.
  Content->setLexer(new QsciLexerXML(Content));
  Content->setUtf8(true);
  Content->hide();
  LeftLayout->addWidget(Content);
  Split->addWidget(Left);

  auto* Right = new QWidget(Split);
  auto* RightLayout = new QVBoxLayout(Right);
  RightLayout->setContentsMargins(0, 0, 0, 0);
  auto* Facts = new QGridLayout;
  Facts->addWidget(NamedLabel("Label1", tr("Value Node:"), Right), 0, 0);
  Facts->addWidget(NamedLabel("lblValueNode", QString(), Right), 0, 1);
  Facts->addWidget(NamedLabel("Label2", tr("Records:"), Right), 0, 2);
  Facts->addWidget(NamedLabel("lblRows", QString(), Right), 0, 3);
  Facts->addWidget(NamedLabel("lblSublevel", tr("To Sublevel"), Right), 1, 0);
  auto* Sublevel = new QComboBox(Right);
  Sublevel->setObjectName("cbbSublevel");
  // The choices are depths 1 to 10, and item 0, "1", is selected at start.
  for (int I = 1; I <= 10; ++I) Sublevel->addItem(QString::number(I));
  Facts->addWidget(Sublevel, 1, 1);
  Facts->addWidget(NamedLabel("Label4", tr("Record On"), Right), 1, 2);
  auto* RecordOn = new QComboBox(Right);
  RecordOn->setObjectName("cbbRecordOn");
  RecordOn->setMinimumWidth(160);
  Facts->addWidget(RecordOn, 1, 3);
  // The empty column 4 takes the spare width, which keeps the four fact columns packed at the
  // left.
  Facts->setColumnStretch(4, 1);
  RightLayout->addLayout(Facts);
  // Shown when a child element repeats within records: only its last occurrence would be loaded.
  auto* Repeat = new QHBoxLayout;
  auto* RepeatWarning = NamedLabel("lblRepeatWarning", QString(), Right);
  RepeatWarning->setWordWrap(true);
  RepeatWarning->setStyleSheet("color: #a05a00;");
  RepeatWarning->hide();
  Repeat->addWidget(RepeatWarning, 1);
  auto* UseRecordOn = new QPushButton(Right);
  UseRecordOn->setObjectName("btnRecordOn");
  UseRecordOn->hide();
  Repeat->addWidget(UseRecordOn);
  RightLayout->addLayout(Repeat);
  // Shown when records have attributes the column rules leave out (those of elements with text).
  auto* Unread = NamedLabel("lblUnreadAttributes", QString(), Right);
  Unread->setWordWrap(true);
  Unread->setStyleSheet("color: #a05a00;");
  Unread->hide();
  RightLayout->addWidget(Unread);
  auto* Sheet = new QTableWidget(Right);
  Sheet->setObjectName("grdSheet");
  Sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the grid (arrow keys move between its cells): a grid that took Tab cell by cell
  // would hold the keyboard on the page.
  Sheet->setTabKeyNavigation(false);
  // Columns keep their own widths instead of the last one stretching over the free space, and with
  // word wrap off each cell stays on one line.
  Sheet->horizontalHeader()->setStretchLastSection(false);
  Sheet->setWordWrap(false);
  Sheet->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are fixed at one text line plus 6 pixels, so a 14-pixel font gives 20-pixel rows.
  Sheet->verticalHeader()->setDefaultSectionSize(Sheet->fontMetrics().height() + 6);
  RightLayout->addWidget(Sheet, 1);
  Split->addWidget(Right);
  Split->setStretchFactor(0, 1);
  // The right pane gets twice the left's share of extra width; for example, 300 spare pixels are
  // split 100 to 200.
  Split->setStretchFactor(1, 2);
  WorkLayout()->addWidget(Split, 1);

  // The buttons are added last, so they sit below the splitter.
  AddNavigationButtons();
}
