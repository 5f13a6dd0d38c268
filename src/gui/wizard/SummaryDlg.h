#pragma once
// The summary page ("Summary") with its two concerns: which rows to convert (All, or Part with a
// count and rows to skip) and the error tolerance with the run's log file. The one page class is
// registered under both summary names the factory asks for ("SimpleSummaryDlg" and
// "PreviewSummaryDlg"); a table destination shows no preview, so its grdPreview stays hidden.
#include <string>

#include "gui/wizard/TypedController.h"
#include "gui/wizard/UIPackage.h"
#include "gui/wizard/WizardDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;

class TSimpleSummaryDlg : public TSummaryDlg {
  Q_OBJECT
public:
  explicit TSimpleSummaryDlg(QWidget* Parent = nullptr);
  //! The session's description into memSummary.
  void SetSession(TConvertSession* Session) override;

  //! The per-user folder + today as "yyyymmdd" + ".log".
  static std::string DefaultLogFile();
};

class TConvertRowsSelectUIPackage : public TPartUIPackage {
public:
  void Bind(QWidget* Form) override;
  QWidget* Form = nullptr;
  QComboBox* cbbConvertRows = nullptr;
  QSpinBox* edtConvertRows = nullptr;
  QSpinBox* edtSkipRows = nullptr;
  QLabel* lblSkipRows = nullptr;
};

class TConvertMiscUIPackage : public TPartUIPackage {
public:
  void Bind(QWidget* Form) override;
  QWidget* Form = nullptr;
  QSpinBox* edtErrorsToAllow = nullptr;
  QLineEdit* edtLogFile = nullptr;
};

class TConvertRowsSelectView : public TDataConvertView {
public:
  explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage& Package);
  //! "Part" shows the count and skip controls, "All" hides them.
  void ShowMode();
  TConvertRowsSelectUIPackage& Package() const { return FPackage; }

private:
  TConvertRowsSelectUIPackage& FPackage;
};

class TConvertMiscView : public TDataConvertView {
public:
  explicit TConvertMiscView(TConvertMiscUIPackage& Package);
  //! Whether FileName can be written; an existing file keeps its content, a new one is removed
  //! again. Error holds the system's text when not.
  static bool CanWriteLogFile(const std::string& FileName, std::string& Error);
  //! The writability check of a new log file name: the message and an emptied edit when it fails.
  void CheckLogFile();
  TConvertMiscUIPackage& Package() const { return FPackage; }

private:
  TConvertMiscUIPackage& FPackage;
};

class TConvertRowsSelectController
    : public TTypedController<TConvertRowsSelectOptions, TConvertRowsSelectUIPackage, TConvertRowsSelectView> {
public:
  void InitUI() override;
  void UIToOptions() override;
  void OptionsToUI() override;
};

class TConvertMiscController : public TTypedController<TConvertMiscOptions, TConvertMiscUIPackage, TConvertMiscView> {
public:
  void InitUI() override;
  void UIToOptions() override;
  void OptionsToUI() override;
};

//! The preview concern of a table destination: the page's hidden grdPreview, nothing to show.
class TGridPreviewUIPackage : public TPartUIPackage {
public:
  void Bind(QWidget* Form) override;
  QTableWidget* grdPreview = nullptr;
};
