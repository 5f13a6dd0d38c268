#pragma once
// The folder page ("Open Source") of the N-to-1 wizard and its concern: the data folder, the file
// filter, subfolders, the file-name column, the move of converted files and how many files load at
// once; "Preview" scans the folder and the first file found becomes the source of the next page.
#include <QTimer>

#include <memory>
#include <string>

#include "gui/wizard/TypedController.h"
#include "gui/wizard/UIPackage.h"
#include "gui/wizard/WizardDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TFolderChoiceOptions;
class TFolderScanner;

class TOpenFolderDlg : public TWizardDlg {
  Q_OBJECT
public:
  //! The file masks offered, split at ";" (a quoted mask may hold ";"); the first is selected.
  static constexpr const char* FILE_MASKS = "*.xml;*.*";
  //! How long the preview hint stays, in milliseconds.
  static constexpr int HINT_MILLISECONDS = 5000;

  explicit TOpenFolderDlg(QWidget* Parent = nullptr);
  //! FILE_MASKS split, honouring double quotes.
  static QStringList SplitMasks(const QString& Masks);
};

class TFolderChoiceUIPackage : public TPartUIPackage {
public:
  void Bind(QWidget* Form) override;
  QWidget* Form = nullptr;
  QLineEdit* edtDataFolder = nullptr;
  QComboBox* cbbFilter = nullptr;
  QCheckBox* chkRecursive = nullptr;
  QLabel* lblFileCount = nullptr;
  QPushButton* btnPreview = nullptr;
  QLabel* hintPreview = nullptr;
  QCheckBox* chkMoveFiles = nullptr;
  QLineEdit* edtMoveToFolder = nullptr;
  QLabel* lblMoveToFolder = nullptr;
  QLabel* lblFirstFile = nullptr;  //!< optional
  QCheckBox* chkFileNameAsColumn = nullptr;
  QCheckBox* chkWithoutExt = nullptr;
  QSpinBox* edtParallel = nullptr;  //!< "Parallel": 1..TFolderChoiceOptions::MAX_PARALLEL
};

class TFolderChoiceView : public TDataConvertView {
public:
  explicit TFolderChoiceView(TFolderChoiceUIPackage& Package);
  ~TFolderChoiceView() override;

  //! The checks of "Next": folder, move-to folder, a scan when none since the last change, a file.
  bool Validate() override;
  //! Scans the folder and shows the count and the first file; true when a file was found.
  bool Preview();
  //! A change of the folder, the filter or the subfolder switch: the last scan is forgotten.
  void SettingsChanged();
  void ShowHint();
  void EnableDependents();

  std::string Folder() const;
  std::string Filter() const;
  bool Scanned() const { return FScanned; }
  const TFolderScanner& Scanner() const { return *FScanner; }
  TFolderChoiceUIPackage& Package() const { return FPackage; }

private:
  bool Scan();

  TFolderChoiceUIPackage& FPackage;
  std::unique_ptr<TFolderScanner> FScanner;
  QTimer FHintTimer;
  bool FScanned = false;
};

class TFolderChoiceController : public TTypedController<TFolderChoiceOptions, TFolderChoiceUIPackage, TFolderChoiceView> {
public:
  void InitUI() override;
  void UIToOptions() override;
  void OptionsToUI() override;
};
