#pragma once
// The options dialog ("Options") of Settings: the default column type of new tables, and for
// Oracle also the date language and whether an empty export writes a file. OK saves each value to
// "config.ini" at once; Cancel changes nothing. Created by name through the application object.
#include <QDialog>

#include "text/Object.h"

class QCheckBox;
class QComboBox;
class QFormLayout;

class TLoadOptionDlg : public QDialog, public TObject {
  Q_OBJECT
public:
  explicit TLoadOptionDlg(QWidget* Parent = nullptr);
  std::string ClassName() const override { return "TLoadOptionDlg"; }

protected:
  //! Saves the values shown; raises what writing "config.ini" raises.
  virtual void SaveOptions();
  QFormLayout* Form() const { return FForm; }

private:
  void Ok();

  QFormLayout* FForm;
  QComboBox* FcbbDefaultFieldType;
};

class TOracleLoadOptionDlg : public TLoadOptionDlg {
  Q_OBJECT
public:
  //! The date languages offered, in order.
  static QStringList NlsDateLanguages();

  explicit TOracleLoadOptionDlg(QWidget* Parent = nullptr);
  std::string ClassName() const override { return "TOracleLoadOptionDlg"; }

protected:
  void SaveOptions() override;

private:
  QComboBox* FcbbNlsDateLanguage;
  QCheckBox* FchkNotCreateEmptyExportFile;
};

//! Registers the interface's classes that the core creates by name.
void RegisterGuiClasses();
