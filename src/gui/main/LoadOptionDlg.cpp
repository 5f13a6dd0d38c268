/*
 * The options dialog builds its form in the constructor and writes the settings only when OK is
 * pressed. The base dialog offers the default column type from the destination's table creator.
 * The Oracle dialog adds a date language row at the top and an empty-export check box at the
 * bottom of the same form, reached through Form(). Ok calls the virtual SaveOptions, so the Oracle
 * dialog's values are saved together with the base one, and an exception there keeps the dialog
 * open.
 */
#include "gui/main/LoadOptionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dest/oracle/DBObjectFactory.h"
#include "engine/session/RttiUtil.h"
#include "gui/common/ExceptionBox.h"
#include "gui/common/QtString.h"
#include "platform/AppSettings.h"
#include "tablecreate/TableCreator.h"

TLoadOptionDlg::TLoadOptionDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName("LoadOptionDlg");
  setWindowTitle(tr("Options"));
  FForm = new QFormLayout;
  FcbbDefaultFieldType = new QComboBox(this);
  FcbbDefaultFieldType->setObjectName("cbbDefaultFieldType");
  FcbbDefaultFieldType->setMinimumContentsLength(24);
  // The destination's table creator offers the column types and knows the current default.
  const std::string DBType = DestDBObjectFactory() ? DestDBObjectFactory()->GetDBType() : std::string("Oracle");
  std::unique_ptr<TTableCreator> Creator = CreateTableCreator(DBType);
  const TStringList& Types = Creator->FieldTypes();
  for (int I = 0; I < Types.Count(); ++I) FcbbDefaultFieldType->addItem(Q(Types.Strings(I)));
  // MatchFixedString matches without regard to case, so the default is found even when its case
  // differs from the list's.
  const int Current = FcbbDefaultFieldType->findText(Q(Creator->DefaultType()), Qt::MatchFixedString);
  if (Current >= 0)
    FcbbDefaultFieldType->setCurrentIndex(Current);
  else {
    // A default the creator does not list is appended and selected, so the combo box always shows
    // the current default and OK saves it unchanged.
    FcbbDefaultFieldType->addItem(Q(Creator->DefaultType()));
    FcbbDefaultFieldType->setCurrentIndex(FcbbDefaultFieldType->count() - 1);
  }
  FForm->addRow(tr("Default Field Type"), FcbbDefaultFieldType);

  auto* Buttons = new QDialogButtonBox(this);
  Buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("OKBtn");
  Buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelBtn");
  connect(Buttons, &QDialogButtonBox::accepted, this, &TLoadOptionDlg::Ok);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(FForm);
  Main->addWidget(Buttons);
}

void TLoadOptionDlg::SaveOptions() {
  TAppSettings::SetDefaultFieldType(FcbbDefaultFieldType->currentText().toStdString());
  TAppSettings::SaveDefaultFieldType();
}

void TLoadOptionDlg::Ok() {
  // A failing save shows the error and leaves the dialog open; the values saved before the failure
  // stay saved.
  try {
    SaveOptions();
  } catch (const std::exception& E) {
    ShowException(this, E, "TLoadOptionDlg.Ok");
    return;
  }
  accept();
}

QStringList TOracleLoadOptionDlg::NlsDateLanguages() {
  return {"AMERICAN", "ENGLISH",  "FRENCH",  "GERMAN",  "JAPANESE", "KOREAN",
          "RUSSIAN",  "SPANISH", "SIMPLIFIED CHINESE", "TRADITIONAL CHINESE"};
}

TOracleLoadOptionDlg::TOracleLoadOptionDlg(QWidget* Parent) : TLoadOptionDlg(Parent) {
  setObjectName("OracleLoadOptionDlg");
  FcbbNlsDateLanguage = new QComboBox(this);
  FcbbNlsDateLanguage->setObjectName("cbbNlsDateLanguage");
  FcbbNlsDateLanguage->addItems(NlsDateLanguages());
  // When the stored language is none of the offered ones, findText gives -1 and no entry is
  // selected.
  FcbbNlsDateLanguage->setCurrentIndex(FcbbNlsDateLanguage->findText(Q(TAppSettings::NlsDateLanguage()),
                                                                     Qt::MatchFixedString));
  // Row 0 puts the date language above the default column type row that the base constructor
  // added.
  Form()->insertRow(0, "NLS_DATE_LANGUAGE", FcbbNlsDateLanguage);
  FchkNotCreateEmptyExportFile = new QCheckBox(tr("Do not create exported file when return results is empty"), this);
  FchkNotCreateEmptyExportFile->setObjectName("chkNotCreateEmptyExportFile");
  FchkNotCreateEmptyExportFile->setChecked(TAppSettings::NotCreateEmptyExportFile());
  // A row with an empty label: the check box carries its own caption.
  Form()->addRow(QString(), FchkNotCreateEmptyExportFile);
}

// Each setting is set and saved in turn; if one save raises, the ones after it are not written.
void TOracleLoadOptionDlg::SaveOptions() {
  TAppSettings::SetNlsDateLanguage(FcbbNlsDateLanguage->currentText().toStdString());
  TAppSettings::SaveNlsDateLanguage();
  TLoadOptionDlg::SaveOptions();
  TAppSettings::SetNotCreateEmptyExportFile(FchkNotCreateEmptyExportFile->isChecked());
  TAppSettings::SaveNotCreateEmptyExportFile();
}

void RegisterGuiClasses() {
  // Each class is registered under its qualified name so that the core can create the dialog from
  // that name.
  TRttiUtil::RegisterClass<TLoadOptionDlg>(TRttiUtil::QualifiedName("LoadOptionDlg"));
  TRttiUtil::RegisterClass<TOracleLoadOptionDlg>(TRttiUtil::QualifiedName("OracleLoadOptionDlg"));
}
