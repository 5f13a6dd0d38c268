/*
 * Builds the summary page and the two option concerns shown on it. Each concern has a package, a
 * view and a controller. The package finds the page's controls by object name, and the view
 * connects their change events. The controller creates the view in InitUI only when a key control
 * was found, then copies between options and controls. Every controller method does nothing when
 * the view or options are missing. The row-count and skip controls are shown only in "Part" mode.
 * The log file name is tested for writability each time it changes.
 */
#include "gui/wizard/SummaryDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/model/ConvertMiscOptions.h"
#include "gui/wizard/RelatedTablesController.h"
#include "engine/model/ConvertRowsSelectOptions.h"
#include "engine/session/ConvertSession.h"
#include "gui/common/MessageService.h"
#include "gui/wizard/FileNameEdit.h"
#include "platform/AppFolders.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

namespace {

QLabel* NamedLabel(const char* Name, const QString& Text, QWidget* Parent) {
  auto* L = new QLabel(Text, Parent);
  L->setObjectName(Name);
  return L;
}

// The spin box allows 0 to Max and starts at 0.
QSpinBox* NamedSpin(const char* Name, int Max, QWidget* Parent) {
  auto* S = new QSpinBox(Parent);
  S->setObjectName(Name);
  S->setRange(0, Max);
  S->setMinimumWidth(120);
  return S;
}

}  // namespace

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* Parent) : TSummaryDlg("SimpleSummaryDlg", tr("Summary"), Parent) {
  WorkLayout()->addWidget(NamedLabel("lbl1", tr("Summary"), this));
  auto* Summary = new QPlainTextEdit(this);
  Summary->setObjectName("memSummary");
  Summary->setReadOnly(true);
  Summary->setMaximumHeight(140);
  WorkLayout()->addWidget(Summary);

  auto* Grid = new QGridLayout;
  Grid->addWidget(NamedLabel("lbl2", tr("Convert Rows "), this), 0, 0);
  auto* Mode = new QComboBox(this);
  Mode->setObjectName("cbbConvertRows");
  // Index 0 is "All" and index 1 is "Part"; OptionsToUI depends on this order.
  Mode->addItems({"All", "Part"});
  Grid->addWidget(Mode, 0, 1);
  // The count and skip controls start hidden, matching the "All" entry.
  auto* Rows = NamedSpin("edtConvertRows", TConvertRowsSelectOptions::MAX_LOAD_ROWS, this);
  Rows->hide();
  Grid->addWidget(Rows, 0, 2);
  auto* SkipLabel = NamedLabel("lblSkipRows", tr("Skip Rows"), this);
  SkipLabel->hide();
  Grid->addWidget(SkipLabel, 0, 3);
  auto* Skip = NamedSpin("edtSkipRows", TConvertRowsSelectOptions::MAX_SKIP_ROWS, this);
  Skip->hide();
  Grid->addWidget(Skip, 0, 4);
  Grid->addWidget(NamedLabel("lblErrorsToAllow", tr("Errors to allow"), this), 1, 0);
  auto* Errors = NamedSpin("edtErrorsToAllow", TConvertMiscOptions::MAX_ERRORS_TO_ALLOW, this);
  // The error tolerance starts at its default rather than 0.
  Errors->setValue(TConvertMiscOptions::DEFAULT_ERRORS_TO_ALLOW);
  Grid->addWidget(Errors, 1, 1);
  Grid->addWidget(NamedLabel("Label1", tr("Log File"), this), 2, 0);
  // The filter is written as caption|pattern pairs, and the default extension is "log".
  auto* Log = new TFileNameEdit("edtLogFile", TFileNameEdit::TKind::fkSaveFile, tr("Log files (*.log)|*.log|All files (*.*)|*.*"),
                                "log", this);
  Log->SetChooseOnly(true);
  Log->SetText(QString::fromStdString(DefaultLogFile()));
  Grid->addWidget(Log, 2, 1, 1, 5);
  // Column 5 stretches, so the log edit, which spans columns 1 to 5, takes the extra width.
  Grid->setColumnStretch(5, 1);
  WorkLayout()->addLayout(Grid);
  WorkLayout()->addStretch(1);

  auto* Preview = new QTableWidget(this);
  Preview->setObjectName("grdPreview");
  Preview->setTabKeyNavigation(false);
  // The preview grid is built but stays hidden.
  Preview->hide();
  WorkLayout()->addWidget(Preview);
  AddNavigationButtons();
}

std::string TSimpleSummaryDlg::DefaultLogFile() {
  // The folder text is joined to the file name with no separator added here.
  return AppFolder() + QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log";
}

void TSimpleSummaryDlg::SetSession(TConvertSession* Session) {
  // A session with related tables lists every table after the description.
  std::string Text = Session ? Session->GetDescription() : std::string();
  if (Session) {
    const std::string Tables = RelatedTablesSummary(*Session);
    // Lines are joined with "\r\n", which is turned into "\n" just before display.
    if (!Tables.empty()) Text += "\r\n" + Tables;
  }
  // If the page has no memSummary, the text is dropped.
  if (auto* Memo = findChild<QPlainTextEdit*>("memSummary"))
    Memo->setPlainText(QString::fromStdString(TextUtil::ReplaceAll(Text, "\r\n", "\n")));
}

// ---- packages ----

void TConvertRowsSelectUIPackage::Bind(QWidget* F) {
  // The form is kept so messages have a parent window.
  Form = F;
  cbbConvertRows = FindControl<QComboBox>(F, "cbbConvertRows");
  edtConvertRows = FindControl<QSpinBox>(F, "edtConvertRows");
  edtSkipRows = FindControl<QSpinBox>(F, "edtSkipRows");
  lblSkipRows = FindControl<QLabel>(F, "lblSkipRows");
}

void TConvertMiscUIPackage::Bind(QWidget* F) {
  Form = F;
  edtErrorsToAllow = FindControl<QSpinBox>(F, "edtErrorsToAllow");
  edtLogFile = FindControl<QLineEdit>(F, "edtLogFile");
}

void TGridPreviewUIPackage::Bind(QWidget* F) { grdPreview = FindOptional<QTableWidget>(F, "grdPreview"); }

// ---- views ----

TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage& Package) : FPackage(Package) {
  // A mode change first shows or hides the count controls, then reports the change.
  RegisterEvent(Package.cbbConvertRows, &QComboBox::currentIndexChanged, "OnChange", [this] {
    ShowMode();
    DoChange(FPackage.cbbConvertRows);
  });
  RegisterEvent(Package.edtConvertRows, &QSpinBox::valueChanged, "OnChange", [this] { DoChange(FPackage.edtConvertRows); });
  RegisterEvent(Package.edtSkipRows, &QSpinBox::valueChanged, "OnChange", [this] { DoChange(FPackage.edtSkipRows); });
}

void TConvertRowsSelectView::ShowMode() {
  // The mode is chosen by the combo's text, compared in lowercase with "part".
  const bool Part = FPackage.cbbConvertRows->currentText().toLower() == "part";
  FPackage.edtConvertRows->setVisible(Part);
  FPackage.lblSkipRows->setVisible(Part);
  FPackage.edtSkipRows->setVisible(Part);
}

TConvertMiscView::TConvertMiscView(TConvertMiscUIPackage& Package) : FPackage(Package) {
  RegisterEvent(Package.edtLogFile, &QLineEdit::textChanged, "OnChange", [this] {
    CheckLogFile();
    DoChange(FPackage.edtLogFile);
  });
  RegisterEvent(Package.edtErrorsToAllow, &QSpinBox::valueChanged, "OnChange",
                [this] { DoChange(FPackage.edtErrorsToAllow); });
}

bool TConvertMiscView::CanWriteLogFile(const std::string& FileName, std::string& Error) {
  std::error_code Ec;
  // Whether the file existed is read first, because opening it for append creates it.
  const bool Existed = fs::exists(FileName, Ec);
  // Appending never truncates: an existing log keeps its lines.
  std::FILE* F = std::fopen(FileName.c_str(), "ab");
  if (!F) {
    // The system's error text for the failed open is returned to the caller.
    Error = std::strerror(errno);
    return false;
  }
  std::fclose(F);
  // Only a file that this check created is removed again; removal errors are ignored.
  if (!Existed) fs::remove(FileName, Ec);
  return true;
}

void TConvertMiscView::CheckLogFile() {
  const std::string Name = FPackage.edtLogFile->text().trimmed().toStdString();
  // An empty name is not checked.
  if (Name.empty()) return;
  std::string Error;
  if (CanWriteLogFile(Name, Error)) return;
  TMessageService::Information(FPackage.Form, QCoreApplication::translate("TConvertMiscView", "Can not create log file \"%1\": %2, please select another file.")
                                                   .arg(QString::fromStdString(Name), QString::fromStdString(Error)));
  // The edit is cleared while Off is in scope, which switches off the view's events until Off is
  // destroyed.
  TEventsOff Off(this);
  FPackage.edtLogFile->clear();
}

// ---- controllers ----

void TConvertRowsSelectController::InitUI() {
  auto* P = TypedPackage();
  // Without the mode combo no view is made, so the other methods do nothing.
  if (P && P->cbbConvertRows) SetView(std::make_unique<TConvertRowsSelectView>(*P));
}

void TConvertRowsSelectController::UIToOptions() {
  auto* V = TypedView();
  auto* RowsOptions = TypedOptions();
  if (!V || !RowsOptions) return;
  TConvertRowsSelectUIPackage& P = V->Package();
  RowsOptions->LoadRowsType = P.cbbConvertRows->currentText().toStdString();
  // Outside "Part" the stored count is 0; for example, "All" with 500 in the spin box stores 0.
  // Skip rows are copied in either mode.
  RowsOptions->LoadRows = RowsOptions->IsPart() ? P.edtConvertRows->value() : 0;
  RowsOptions->SkipRows = P.edtSkipRows->value();
}

void TConvertRowsSelectController::OptionsToUI() {
  auto* V = TypedView();
  auto* RowsOptions = TypedOptions();
  if (!V || !RowsOptions) return;
  // Events stay off while the controls are set, so loading the options reports no change.
  TEventsOff Off(V);
  TConvertRowsSelectUIPackage& P = V->Package();
  P.cbbConvertRows->setCurrentIndex(RowsOptions->IsPart() ? 1 : 0);
  P.edtConvertRows->setValue(RowsOptions->LoadRows);
  P.edtSkipRows->setValue(RowsOptions->SkipRows);
  // Visibility is set by hand here, because the index-change handler that normally does it did not
  // run while events were off.
  V->ShowMode();
}

void TConvertMiscController::InitUI() {
  auto* P = TypedPackage();
  // Without the log edit no view is made.
  if (P && P->edtLogFile) SetView(std::make_unique<TConvertMiscView>(*P));
}

void TConvertMiscController::UIToOptions() {
  auto* V = TypedView();
  auto* MiscOptions = TypedOptions();
  if (!V || !MiscOptions) return;
  MiscOptions->ErrorsToAllow = V->Package().edtErrorsToAllow->value();
  // The log name is stored trimmed, the same way CheckLogFile tests it.
  MiscOptions->LogFile = V->Package().edtLogFile->text().trimmed().toStdString();
}

void TConvertMiscController::OptionsToUI() {
  auto* V = TypedView();
  auto* MiscOptions = TypedOptions();
  if (!V || !MiscOptions) return;
  TEventsOff Off(V);
  V->Package().edtErrorsToAllow->setValue(MiscOptions->ErrorsToAllow);
  // A session without a log file keeps the default one.
  if (!MiscOptions->LogFile.empty()) V->Package().edtLogFile->setText(QString::fromStdString(MiscOptions->LogFile));
}
