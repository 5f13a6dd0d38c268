/*
 * Builds the URL download page and runs the download into the local file. The constructor hands
 * the TFileDownloader a TGUIProgressMonitor bound to the bar and three labels, so the download
 * reports through them. SaveFile drives one download, and StopSave and CanClose ask it to stop.
 * CheckDownload is the page's gate for moving on, and it judges completion by whether the bar
 * reached its maximum. Typing a URL rewrites the save-to name through ProposeFileName.
 */
#include "gui/wizard/OpenUrlDlg.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>

#include "gui/common/MessageService.h"
#include "gui/common/WaitCursor.h"
#include "gui/wizard/FileNameEdit.h"
#include "platform/AppFolders.h"
#include "source/FileDownloader.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

TOpenUrlDlg::TOpenUrlDlg(const std::string& SourceType, QWidget* Parent)
    : TWizardDlg("OpenUrlDlg", tr("Open Url"), Parent), FSourceType(SourceType),
      FDownloader(std::make_unique<TFileDownloader>()) {
  auto* Grid = new QGridLayout;
  auto* Label3 = new QLabel(tr("Url:"), this);
  Label3->setObjectName("Label3");
  FedtUrl = new QLineEdit(this);
  FedtUrl->setObjectName("edtUrl");
  auto* Label1 = new QLabel(tr("Save To: "), this);
  Label1->setObjectName("Label1");
  auto* SaveTo = new TFileNameEdit("edtSaveToFileName", TFileNameEdit::TKind::fkSaveFile, tr("All files (*.*)|*.*"), QString(), this);
  // Only the inner line edit is kept, and Check, LocalFileName, SetLocalFileName and the URL
  // handler all go through it.
  FedtSaveToFileName = SaveTo->Edit();
  Grid->addWidget(Label3, 0, 0);
  Grid->addWidget(FedtUrl, 0, 1);
  Grid->addWidget(Label1, 1, 0);
  Grid->addWidget(SaveTo, 1, 1);
  WorkLayout()->addLayout(Grid);

  auto* Buttons = new QHBoxLayout;
  FbtnSaveFile = new QPushButton(tr("Save File"), this);
  FbtnSaveFile->setObjectName("btnSaveFile");
  FbtnSaveFile->setAutoDefault(false);
  FbtnStopSave = new QPushButton(tr("Stop"), this);
  FbtnStopSave->setObjectName("btnStopSave");
  FbtnStopSave->setToolTip(tr("Stop Save"));
  FbtnStopSave->setAutoDefault(false);
  FbtnStopSave->setEnabled(false);
  Buttons->addStretch(1);
  Buttons->addWidget(FbtnSaveFile);
  Buttons->addWidget(FbtnStopSave);
  WorkLayout()->addLayout(Buttons);

  FpgSaveFile = new QProgressBar(this);
  FpgSaveFile->setObjectName("pgSaveFile");
  FpgSaveFile->setTextVisible(false);
  // BarShort measures completion against the bar's maximum at that moment, so the bar must end
  // full for CheckDownload to pass.
  FpgSaveFile->setRange(0, TFileDownloader::UNKNOWN_LENGTH_MAX);
  FpgSaveFile->setValue(0);
  WorkLayout()->addWidget(FpgSaveFile);
  auto* Texts = new QHBoxLayout;
  FlblMessage = new QLabel(this);
  FlblMessage->setObjectName("lblMessage");
  FlblPercent = new QLabel(this);
  FlblPercent->setObjectName("lblPercent");
  Texts->addWidget(FlblMessage, 1);
  Texts->addWidget(FlblPercent);
  WorkLayout()->addLayout(Texts);
  FlblNotify = new QLabel(this);
  FlblNotify->setObjectName("lblNotify");
  FlblNotify->setStyleSheet("color: blue");
  WorkLayout()->addWidget(FlblNotify);
  WorkLayout()->addStretch(1);
  AddNavigationButtons();

  FBarView.SetBar(FpgSaveFile);
  FMessageView.SetLabel(FlblMessage);
  FPercentView.SetLabel(FlblPercent);
  FNotifyView.SetLabel(FlblNotify);
  FMonitor.UnitWord = "bytes";
  FMonitor.Bind(&FBarView, &FMessageView, &FPercentView, &FNotifyView);
  FDownloader->SetMonitor(&FMonitor);
  // Download runs on this thread, and letting events through keeps the page drawn and the Stop
  // click reachable. That is also why SaveFile must guard against being entered again.
  FDownloader->SetProcessMessages([] { QCoreApplication::processEvents(); });

  connect(FedtUrl, &QLineEdit::textChanged, this, [this](const QString& Text) {
    // Every edit of the URL replaces the save-to name, including one typed by hand.
    FedtSaveToFileName->setText(QString::fromStdString(ProposeFileName(Text.toStdString(), FSourceType)));
  });
  connect(FbtnSaveFile, &QPushButton::clicked, this, [this] { SaveFile(); });
  connect(FbtnStopSave, &QPushButton::clicked, this, [this] { StopSave(); });
}

TOpenUrlDlg::~TOpenUrlDlg() = default;

std::string TOpenUrlDlg::ProposeFileName(const std::string& Url, const std::string& SourceType) {
  std::string Name = Url;
  const size_t Slash = Name.rfind('/');
  if (Slash != std::string::npos) Name = Name.substr(Slash + 1);
  const size_t Query = Name.find('?');
  if (Query != std::string::npos) Name = Name.substr(0, Query);
  // A URL ending in "/" leaves nothing after the slash, and "a" keeps the name from being only an
  // extension.
  if (Name.empty()) Name = "a";
  const size_t Dot = Name.rfind('.');
  // Dot > 0 leaves a name whose only dot is its first character, such as ".data", whole.
  if (Dot != std::string::npos && Dot > 0) Name = Name.substr(0, Dot);
  const std::string Ext = SourceType == "Excel" ? "xls" : TextUtil::LowerCase(SourceType);
  return AppFolder() + Name + "." + Ext;
}

std::string TOpenUrlDlg::Url() const { return FedtUrl->text().trimmed().toStdString(); }
std::string TOpenUrlDlg::LocalFileName() const { return FedtSaveToFileName->text().trimmed().toStdString(); }

void TOpenUrlDlg::SetUrl(const std::string& Url) { FedtUrl->setText(QString::fromStdString(Url)); }

void TOpenUrlDlg::SetLocalFileName(const std::string& FileName) {
  FedtSaveToFileName->setText(QString::fromStdString(FileName));
}

bool TOpenUrlDlg::Check() {
  if (FedtUrl->text().trimmed().isEmpty()) {
    TMessageService::Information(this, tr("Please enter URL."));
    FedtUrl->setFocus();
    return false;
  }
  if (FedtSaveToFileName->text().trimmed().isEmpty()) {
    TMessageService::Information(this, tr("Please enter \"Save To\" filename."));
    FedtSaveToFileName->setFocus();
    return false;
  }
  return true;
}

void TOpenUrlDlg::SaveFile() {
  // The download lets events through: a second click must not start another one inside it.
  if (FDownloading || !Check()) return;
  FDownloading = true;
  FbtnSaveFile->setEnabled(false);
  FbtnStopSave->setEnabled(true);
  try {
    TWaitCursor Wait;
    // LoadConfig runs before each download, not once in the constructor.
    FDownloader->LoadConfig();
    FDownloader->Download(Url(), LocalFileName());
  } catch (const EAbort&) {
    // Stopped by the user: the monitor already says so.
  } catch (const std::exception& E) {
    FDownloading = false;
    FbtnSaveFile->setEnabled(true);
    FbtnStopSave->setEnabled(false);
    TMessageService::Error(this, QString::fromUtf8(E.what()));
    return;
  }
  // A stop (EAbort) falls through to here as well, so the buttons come back as after a finished
  // download; only other errors leave early with their message.
  FDownloading = false;
  FbtnSaveFile->setEnabled(true);
  FbtnStopSave->setEnabled(false);
}

bool TOpenUrlDlg::CanClose() {
  // A running download is only asked to stop, and closing is never refused.
  if (FDownloading) FDownloader->Stop();
  return true;
}

void TOpenUrlDlg::StopSave() { FDownloader->Stop(); }

// Anything below the maximum counts as short, including a bar that never moved because no download
// ran.
bool TOpenUrlDlg::BarShort() const { return FpgSaveFile->value() < FpgSaveFile->maximum(); }

bool TOpenUrlDlg::CheckDownload() {
  if (FDownloading || !Check()) return false;
  std::error_code Ec;
  // The error_code overload does not throw, and an error reading the path also counts as a missing
  // file.
  if (!fs::exists(LocalFileName(), Ec)) {
    TMessageService::Information(this, tr("File %1 not exists.").arg(QString::fromStdString(LocalFileName())));
    return false;
  }
  if (BarShort()) {
    // There is one retry: SaveFile downloads into the same file again and the bar is checked once
    // more, and a second short result keeps the wizard on this page.
    SaveFile();
    if (BarShort()) {
      TMessageService::Information(this, tr("Download not complete, please try again."));
      return false;
    }
  }
  return true;
}
