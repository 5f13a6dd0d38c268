#pragma once
// The "Url" page of a 1-to-1 import from a URL: the URL, the local file it is downloaded into (a
// name in the per-user folder is proposed from the URL), the download with its progress and Stop.
// The wizard moves on only when the local file holds the whole document.
#include <memory>
#include <string>

#include "engine/run/GUIProgressMonitor.h"
#include "gui/wizard/ProgressViews.h"
#include "gui/wizard/WizardDlg.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TFileDownloader;

class TOpenUrlDlg : public TWizardDlg {
  Q_OBJECT
public:
  //! SourceType names the proposed file's extension ("Xml" gives ".xml", "Excel" ".xls").
  explicit TOpenUrlDlg(const std::string& SourceType, QWidget* Parent = nullptr);
  ~TOpenUrlDlg() override;

  //! The per-user folder + the URL's last segment (cut before "?", "a" when empty) without its
  //! extension + "." + the source type's extension.
  static std::string ProposeFileName(const std::string& Url, const std::string& SourceType);

  //! The "Next" test: the input check, the local file exists and the download was complete (one
  //! more download when the bar stopped short). Shows its message and answers false otherwise.
  bool CheckDownload();
  //! "Save File": downloads the URL into the local file.
  void SaveFile();
  //! "Stop": asks the running download to stop.
  void StopSave();

  std::string Url() const;
  std::string LocalFileName() const;
  void SetUrl(const std::string& Url);
  void SetLocalFileName(const std::string& FileName);
  TFileDownloader& Downloader() const { return *FDownloader; }

private:
  //! Empty URL or local name: message and focus.
  bool Check();
  bool BarShort() const;

  std::string FSourceType;
  QLineEdit* FedtUrl;
  QLineEdit* FedtSaveToFileName;
  QPushButton* FbtnSaveFile;
  QPushButton* FbtnStopSave;
  QProgressBar* FpgSaveFile;
  QLabel* FlblPercent;
  QLabel* FlblMessage;
  QLabel* FlblNotify;
  std::unique_ptr<TFileDownloader> FDownloader;
  TGUIProgressMonitor FMonitor;
  TQtProgressBarView FBarView;
  TQtLabelView FMessageView, FPercentView, FNotifyView;
  bool FDownloaded = false;
};
