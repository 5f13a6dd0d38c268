#include "gui/wizard/WizardClasses.h"

#include "engine/session/RttiUtil.h"
#include "gui/wizard/DataConvertController.h"
#include "gui/wizard/DestPageClasses.h"
#include "gui/wizard/OpenXmlDlg.h"
#include "gui/wizard/SourceSetControllers.h"
#include "gui/wizard/UIPackage.h"
#include "gui/wizard/WizardDlg.h"
#include "gui/wizard/XmlSourceController.h"

namespace {

template <class T>
void Register(const char* BaseName) {
  TRttiUtil::RegisterClass<T>(TRttiUtil::QualifiedName(BaseName));
}

void RegisterPlaceholderPage(const char* BaseName, const char* Caption) {
  const QString Name = QString::fromLatin1(BaseName);
  const QString Text = QString::fromLatin1(Caption);
  TRttiUtil::RegisterClass(TRttiUtil::QualifiedName(BaseName), [Name, Text] {
    return std::unique_ptr<TObject>(std::make_unique<TPlaceholderDlg>(Name, Text));
  });
}

}  // namespace

void RegisterWizardClasses() {
  Register<TConvertUIPackage>("ConvertUIPackage");
  Register<TPartUIPackage>("PartUIPackage");
  Register<TNItemSourceSetUIPackage>("NItemSourceSetUIPackage");
  Register<T1ItemSourceSetController>("1ItemSourceSetController");
  Register<TNItemSourceSetController>("NItemSourceSetController");
  Register<TPartUIPackage>("NullItemMapUIPackage");
  Register<TNullController>("NullItemMapController");

  Register<TXmlSourceUIPackage>("XmlSourceUIPackage");
  Register<TXmlSourceController>("XmlSourceController");
  Register<TPartUIPackage>("FolderChoiceUIPackage");
  Register<TNullController>("FolderChoiceController");
  Register<TPartUIPackage>("GridPreviewUIPackage");
  Register<TPreviewController>("GridPreviewController");
  Register<TPartUIPackage>("ConvertRowsSelectUIPackage");
  Register<TNullController>("ConvertRowsSelectController");
  Register<TPartUIPackage>("ConvertMiscUIPackage");
  Register<TNullController>("ConvertMiscController");
  Register<TPartUIPackage>("ConvertExecuteUIPackage");
  Register<TPartUIPackage>("NItemConvertExecuteUIPackage");
  Register<TNullController>("ConvertSessionExecuteController");
  Register<TNullController>("NItemConvertSessionExecuteController");
  TRttiUtil::RegisterClass(TRttiUtil::QualifiedName("OpenXmlDlg"),
                           [] { return std::unique_ptr<TObject>(std::make_unique<TOpenXmlDlg>()); });
  RegisterPlaceholderPage("OpenFolderDlg", "Open Source Set");
  RegisterPlaceholderPage("PreviewSummaryDlg", "Summary");
  RegisterPlaceholderPage("SimpleSummaryDlg", "Summary");
  RegisterPlaceholderPage("OutputDlg", "Convert Data");
  RegisterPlaceholderPage("OutputAllDlg", "Convert Data");

  RegisterDestPageClasses();
}
