/*
 * Builds the folder-source dialog and runs its page. TOpenFolderDlg lays out named controls,
 * TFolderChoiceUIPackage finds them again by object name, TFolderChoiceView reacts to edits and
 * scans the folder, and TFolderChoiceController copies between the controls and
 * TFolderChoiceOptions. Changing the folder, filter or recursion marks the last scan as stale and
 * shows a timed hint at Preview; Preview and Validate scan again through a scanner the view keeps.
 * The object names set in the constructor are what Bind looks up, so both sides must change
 * together.
 */
#include "gui/wizard/OpenFolderDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <filesystem>

#include "gui/common/MessageService.h"
#include "gui/common/WaitCursor.h"
#include "gui/wizard/FileNameEdit.h"
#include "source/FolderChoiceOptions.h"
#include "source/FolderScanner.h"

namespace fs = std::filesystem;

namespace {

// The object name is what FindControl in Bind looks up.
QLabel* NamedLabel(const char* Name, const QString& Text, QWidget* Parent) {
  auto* L = new QLabel(Text, Parent);
  L->setObjectName(Name);
  return L;
}

//! Texts of the folder page's view and controller, which are no widgets of their own.
QString Tr(const char* Text) { return QCoreApplication::translate("TFolderChoiceView", Text); }

QCheckBox* NamedCheck(const char* Name, const QString& Text, QWidget* Parent) {
  auto* C = new QCheckBox(Text, Parent);
  C->setObjectName(Name);
  return C;
}

}  // namespace

// Splits at semicolons outside double quotes and drops the quotes themselves: *.csv;"a;b" gives
// "*.csv" and "a;b". Empty pieces in the middle are kept ("a;;b" gives "a", "", "b"), but a
// trailing empty piece is not.
QStringList TOpenFolderDlg::SplitMasks(const QString& Masks) {
  QStringList Out;
  QString Current;
  bool Quoted = false;
  for (QChar C : Masks) {
    if (C == '"') {
      Quoted = !Quoted;
    } else if (C == ';' && !Quoted) {
      Out << Current;
      Current.clear();
    } else {
      Current += C;
    }
  }
  if (!Current.isEmpty()) Out << Current;
  return Out;
}

TOpenFolderDlg::TOpenFolderDlg(QWidget* Parent) : TWizardDlg("OpenFolderDlg", tr("Open Source Set"), Parent) {
  auto* Grid = new QGridLayout;
  Grid->addWidget(NamedLabel("lbl1", tr("Data Folder"), this), 0, 0);
  // TFileNameEdit gives its inner line edit the name "edtDataFolder", so Bind finds a QLineEdit
  // under that name.
  auto* Folder = new TFileNameEdit("edtDataFolder", TFileNameEdit::TKind::fkFolder, QString(), QString(), this);
  Grid->addWidget(Folder, 0, 1, 1, 3);
  Grid->addWidget(NamedLabel("lbl5", tr("Filter"), this), 1, 0);
  auto* Filter = new QComboBox(this);
  Filter->setObjectName("cbbFilter");
  Filter->setEditable(true);
  // The filter box is editable, and the first mask starts out selected.
  Filter->addItems(SplitMasks(FILE_MASKS));
  Filter->setCurrentIndex(0);
  Grid->addWidget(Filter, 1, 1);
  Grid->addWidget(NamedCheck("chkRecursive", tr("Recursive Folders"), this), 1, 2);
  auto* Preview = new QPushButton(tr("Preview"), this);
  Preview->setObjectName("btnPreview");
  // Without auto-default, Preview never becomes the default button when it has focus, so Enter
  // keeps going to Next.
  Preview->setAutoDefault(false);
  Grid->addWidget(Preview, 2, 0);
  Grid->addWidget(NamedLabel("lblFileCount", tr("Files:"), this), 2, 1);
  Grid->addWidget(NamedLabel("lblFirstFile", tr("First File: "), this), 3, 1, 1, 3);
  Grid->addWidget(NamedCheck("chkFileNameAsColumn", tr("FileName As Column"), this), 4, 0, 1, 2);
  auto* WithoutExt = NamedCheck("chkWithoutExt", tr("Without File Ext"), this);
  // Without File Ext starts disabled; EnableDependents enables it only while FileNameAsColumn is
  // ticked.
  WithoutExt->setEnabled(false);
  Grid->addWidget(WithoutExt, 4, 2);
  Grid->addWidget(NamedCheck("chkMoveFiles", tr("After Converting, move successful files to another folder"), this), 5, 0, 1, 4);
  auto* MoveLabel = NamedLabel("lblMoveToFolder", tr("Move To Folder"), this);
  MoveLabel->setEnabled(false);
  Grid->addWidget(MoveLabel, 6, 0);
  auto* MoveTo = new TFileNameEdit("edtMoveToFolder", TFileNameEdit::TKind::fkFolder, QString(), QString(), this);
  // The move-to edit and its browse button start disabled and are enabled only while chkMoveFiles
  // is ticked.
  MoveTo->Edit()->setEnabled(false);
  MoveTo->BrowseButton()->setEnabled(false);
  Grid->addWidget(MoveTo, 6, 1, 1, 3);
  Grid->addWidget(NamedLabel("lblParallel", tr("Files loaded at once"), this), 7, 0);
  auto* Parallel = new QSpinBox(this);
  Parallel->setObjectName("edtParallel");
  // The spin box restricts the value to 1..MAX_PARALLEL, so the options never receive zero.
  Parallel->setRange(1, TFolderChoiceOptions::MAX_PARALLEL);
  Parallel->setMinimumWidth(120);
  Parallel->setToolTip(tr("Each file over a connection of its own (Append and Replace); Update, Upsert and a SQL file "
                          "load one file after another"));
  Grid->addWidget(Parallel, 7, 1);
  Grid->setColumnStretch(3, 1);
  WorkLayout()->addLayout(Grid);
  WorkLayout()->addStretch(1);

  // The balloon hint: a small note that appears at the preview button.
  auto* Hint = new QLabel(tr("Click \"Preview\" button to see the chanage"), this);
  Hint->setObjectName("hintPreview");
  Hint->setStyleSheet("background: #ffffe1; border: 1px solid #808080; border-radius: 4px; padding: 4px");
  // The hint stays hidden until ShowHint positions and shows it.
  Hint->hide();

  QPushButton* Next = AddButton("btnNext", tr("Next"));
  // Next is the default button, so Enter in the other controls triggers it.
  Next->setDefault(true);
  connect(Next, &QPushButton::clicked, this, [this] { DoNext(); });
  connect(AddButton("btnCancel", tr("Cancel")), &QPushButton::clicked, this, [this] { DoClose(); });
}

// ---- package ----

void TFolderChoiceUIPackage::Bind(QWidget* F) {
  // Form is kept so the view can parent its messages, place the hint and find the browse button by
  // name.
  Form = F;
  edtDataFolder = FindControl<QLineEdit>(F, "edtDataFolder");
  cbbFilter = FindControl<QComboBox>(F, "cbbFilter");
  chkRecursive = FindControl<QCheckBox>(F, "chkRecursive");
  lblFileCount = FindControl<QLabel>(F, "lblFileCount");
  btnPreview = FindControl<QPushButton>(F, "btnPreview");
  hintPreview = FindControl<QLabel>(F, "hintPreview");
  chkMoveFiles = FindControl<QCheckBox>(F, "chkMoveFiles");
  edtMoveToFolder = FindControl<QLineEdit>(F, "edtMoveToFolder");
  lblMoveToFolder = FindControl<QLabel>(F, "lblMoveToFolder");
  // lblFirstFile is the only optional control; the view tests it for null before each use.
  lblFirstFile = FindOptional<QLabel>(F, "lblFirstFile");
  chkFileNameAsColumn = FindControl<QCheckBox>(F, "chkFileNameAsColumn");
  chkWithoutExt = FindControl<QCheckBox>(F, "chkWithoutExt");
  edtParallel = FindControl<QSpinBox>(F, "edtParallel");
}

// ---- view ----

TFolderChoiceView::TFolderChoiceView(TFolderChoiceUIPackage& Package)
    : FPackage(Package), FScanner(std::make_unique<TFolderScanner>()) {
  FHintTimer.setSingleShot(true);
  // The single-shot timer hides the hint once HINT_MILLISECONDS have passed since the last
  // ShowHint.
  QObject::connect(&FHintTimer, &QTimer::timeout, [this] { FPackage.hintPreview->hide(); });
  // The folder, filter and recursion only invalidate the scan. The change is announced later, by
  // Preview, and only when files were found.
  RegisterEvent(Package.edtDataFolder, &QLineEdit::textChanged, "OnChange", [this] { SettingsChanged(); });
  RegisterEvent(Package.cbbFilter, &QComboBox::editTextChanged, "OnChange", [this] { SettingsChanged(); });
  RegisterEvent(Package.chkRecursive, &QCheckBox::toggled, "OnClick", [this] { SettingsChanged(); });
  RegisterEvent(Package.btnPreview, &QPushButton::clicked, "OnClick", [this] {
    if (Preview()) DoChange(FPackage.btnPreview);
  });
  RegisterEvent(Package.chkFileNameAsColumn, &QCheckBox::toggled, "OnClick", [this] {
    EnableDependents();
    DoChange(FPackage.chkFileNameAsColumn);
  });
  RegisterEvent(Package.chkWithoutExt, &QCheckBox::toggled, "OnClick", [this] { DoChange(FPackage.chkWithoutExt); });
  RegisterEvent(Package.chkMoveFiles, &QCheckBox::toggled, "OnClick", [this] {
    EnableDependents();
    DoChange(FPackage.chkMoveFiles);
  });
  RegisterEvent(Package.edtMoveToFolder, &QLineEdit::textChanged, "OnChange", [this] { DoChange(FPackage.edtMoveToFolder); });
  RegisterEvent(Package.edtParallel, &QSpinBox::valueChanged, "OnChange", [this] { DoChange(FPackage.edtParallel); });
}

TFolderChoiceView::~TFolderChoiceView() = default;

// The text is trimmed, so a name of spaces counts as empty in Validate.
std::string TFolderChoiceView::Folder() const { return FPackage.edtDataFolder->text().trimmed().toStdString(); }
std::string TFolderChoiceView::Filter() const { return FPackage.cbbFilter->currentText().trimmed().toStdString(); }

void TFolderChoiceView::EnableDependents() {
  FPackage.chkWithoutExt->setEnabled(FPackage.chkFileNameAsColumn->isChecked());
  const bool Move = FPackage.chkMoveFiles->isChecked();
  FPackage.edtMoveToFolder->setEnabled(Move);
  FPackage.lblMoveToFolder->setEnabled(Move);
  if (QWidget* Browse = FPackage.Form->findChild<QWidget*>("edtMoveToFolderBrowse")) Browse->setEnabled(Move);
}

void TFolderChoiceView::ShowHint() {
  QLabel* Hint = FPackage.hintPreview;
  QPushButton* At = FPackage.btnPreview;
  Hint->adjustSize();
  // The hint sits 8 px to the right of the button and is centred on it vertically. For example, a
  // 30 px button and a 20 px hint give y = 5.
  Hint->move(At->mapTo(FPackage.Form, QPoint(At->width() + 8, (At->height() - Hint->height()) / 2)));
  Hint->show();
  Hint->raise();
  // Each call restarts the timer, so the hint stays up for the full time after the latest change.
  FHintTimer.start(TOpenFolderDlg::HINT_MILLISECONDS);
}

void TFolderChoiceView::SettingsChanged() {
  // Clearing FScanned forces Validate to scan again with the new settings.
  FScanned = false;
  FPackage.lblFileCount->setText(Tr("Files :"));
  if (FPackage.lblFirstFile) FPackage.lblFirstFile->setText(Tr("First File :"));
  ShowHint();
}

bool TFolderChoiceView::Scan() {
  TWaitCursor Wait;
  // Reset comes before the new settings so no result of the previous scan carries over.
  FScanner->Reset();
  FScanner->SetFolder(Folder());
  FScanner->SetFilter(Filter());
  FScanner->SetRecursive(FPackage.chkRecursive->isChecked());
  FScanner->Scan();
  FScanned = true;
  // The scan succeeds only when at least one file matched.
  return FScanner->FileCount() > 0;
}

bool TFolderChoiceView::Preview() {
  // Preview removes any pending hint before scanning.
  FHintTimer.stop();
  FPackage.hintPreview->hide();
  const bool Found = Scan();
  FPackage.lblFileCount->setText(Tr("Files : %1").arg(FScanner->FileCount()));
  if (FPackage.lblFirstFile)
    FPackage.lblFirstFile->setText(Tr("First File : %1").arg(QString::fromStdString(FScanner->FirstFile())));
  if (!Found)
    TMessageService::Information(FPackage.Form, Tr("No %1 file in this folder.").arg(QString::fromStdString(Filter())));
  return Found;
}

bool TFolderChoiceView::Validate() {
  if (Folder().empty()) {
    TMessageService::Information(FPackage.Form, Tr("Please select data folder."));
    FPackage.edtDataFolder->setFocus();
    return false;
  }
  if (FPackage.chkMoveFiles->isChecked()) {
    const std::string MoveTo = FPackage.edtMoveToFolder->text().trimmed().toStdString();
    QString Message;
    std::error_code Ec;
    // The checks run in order: empty name, not a directory, same as the data folder. The
    // error_code overload of is_directory reports failure through Ec instead of throwing.
    if (MoveTo.empty())
      Message = Tr("Please select Move To Folder.");
    else if (!fs::is_directory(MoveTo, Ec))
      Message = Tr("The Move To Folder \"%1\" not exists.").arg(QString::fromStdString(MoveTo));
    else if (MoveTo == Folder())
      Message = Tr("The Move To Folder can not same to Data Folder.");
    if (!Message.isEmpty()) {
      TMessageService::Information(FPackage.Form, Message);
      FPackage.edtMoveToFolder->setFocus();
      return false;
    }
  }
  // The last scan is reused when no setting changed since it ran. A folder with no matching files
  // fails here with focus on the data folder.
  if (!FScanned) Scan();
  if (FScanner->FileCount() == 0) {
    FPackage.edtDataFolder->setFocus();
    return false;
  }
  return true;
}

// ---- controller ----

void TFolderChoiceController::InitUI() {
  auto* P = TypedPackage();
  // A view is created only when the package has a data folder edit; otherwise TypedView stays null
  // and both copy methods return at once.
  if (P && P->edtDataFolder) SetView(std::make_unique<TFolderChoiceView>(*P));
}

void TFolderChoiceController::UIToOptions() {
  auto* V = TypedView();
  auto* FolderOptions = TypedOptions();
  if (!V || !FolderOptions) return;
  TFolderChoiceUIPackage& P = V->Package();
  FolderOptions->SetDataFolder(V->Folder());
  FolderOptions->SetFilter(V->Filter());
  FolderOptions->SetRecursive(P.chkRecursive->isChecked());
  FolderOptions->SetFileNameAsColumn(P.chkFileNameAsColumn->isChecked());
  FolderOptions->SetWithoutExt(P.chkWithoutExt->isChecked());
  FolderOptions->SetMoveFiles(P.chkMoveFiles->isChecked());
  FolderOptions->SetMoveToFolder(P.edtMoveToFolder->text().trimmed().toStdString());
  FolderOptions->SetParallel(P.edtParallel->value());
  // AfterLoad runs only when a data folder was given.
  if (!V->Folder().empty()) FolderOptions->AfterLoad();
}

void TFolderChoiceController::OptionsToUI() {
  auto* V = TypedView();
  auto* FolderOptions = TypedOptions();
  if (!V || !FolderOptions) return;
  // Events are off, so filling the controls neither calls SettingsChanged nor shows the hint.
  TEventsOff Off(V);
  TFolderChoiceUIPackage& P = V->Package();
  P.edtDataFolder->setText(QString::fromStdString(FolderOptions->DataFolder()));
  // An empty stored folder prompts the user but does not stop the remaining controls from being
  // filled.
  if (FolderOptions->DataFolder().empty()) {
    TMessageService::Information(P.Form, Tr("Please select a data folder."));
    P.edtDataFolder->setFocus();
  }
  P.cbbFilter->setEditText(QString::fromStdString(FolderOptions->Filter()));
  P.chkRecursive->setChecked(FolderOptions->Recursive());
  P.chkFileNameAsColumn->setChecked(FolderOptions->FileNameAsColumn());
  P.chkWithoutExt->setChecked(FolderOptions->WithoutExt());
  P.chkMoveFiles->setChecked(FolderOptions->MoveFiles());
  P.edtMoveToFolder->setText(QString::fromStdString(FolderOptions->MoveToFolder()));
  P.edtParallel->setValue(FolderOptions->Parallel());
  // The toggled handlers were off, so the enabled states are updated here from the checkboxes just
  // set.
  V->EnableDependents();
  // The file count and first file come from the stored options, not from a new scan.
  P.lblFileCount->setText(Tr("Files : %1").arg(FolderOptions->GetFileCount()));
  if (P.lblFirstFile) P.lblFirstFile->setText(Tr("First File : %1").arg(QString::fromStdString(FolderOptions->GetFirstFile())));
}
