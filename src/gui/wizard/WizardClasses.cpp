/*
 * Fills the class registry that the session object factory creates wizard objects from by name.
 * Register lets the registry construct T itself. RegisterPage hands it a factory lambda that makes
 * a T and returns it as a TObject pointer. A class may stand under several names. Destination page
 * classes are registered last, through RegisterDestPageClasses.
 */
#include "gui/wizard/WizardClasses.h"

#include "engine/session/RttiUtil.h"
#include "gui/wizard/DataConvertController.h"
#include "gui/wizard/DestPageClasses.h"
#include "gui/wizard/OpenFolderDlg.h"
#include "gui/wizard/OpenXmlDlg.h"
#include "gui/wizard/OutputDlg.h"
#include "gui/wizard/SourceSetControllers.h"
#include "gui/wizard/SummaryDlg.h"
#include "gui/wizard/UIPackage.h"
#include "gui/wizard/WizardDlg.h"
#include "gui/wizard/XmlSourceController.h"

namespace {

// Registers T under the qualified form of BaseName, leaving construction to
// TRttiUtil::RegisterClass<T>.
template <class T>
void Register(const char* BaseName) {
  TRttiUtil::RegisterClass<T>(TRttiUtil::QualifiedName(BaseName));
}

template <class T>
void RegisterPage(const char* BaseName) {
  // The explicit conversion gives every page's lambda the same return type,
  // std::unique_ptr<TObject>, whatever page class T is.
  TRttiUtil::RegisterClass(TRttiUtil::QualifiedName(BaseName), [] { return std::unique_ptr<TObject>(std::make_unique<T>()); });
}

}  // namespace

void RegisterWizardClasses() {
  Register<TConvertUIPackage>("ConvertUIPackage");
  Register<TPartUIPackage>("PartUIPackage");
  Register<TNItemSourceSetUIPackage>("NItemSourceSetUIPackage");
  Register<T1ItemSourceSetController>("1ItemSourceSetController");
  Register<TNItemSourceSetController>("NItemSourceSetController");
  // The plain part package doubles as the item-map package: it binds no control, and
  // TNullController is its controller.
  Register<TPartUIPackage>("NullItemMapUIPackage");
  Register<TNullController>("NullItemMapController");

  Register<TXmlSourceUIPackage>("XmlSourceUIPackage");
  Register<TXmlSourceController>("XmlSourceController");
  Register<TFolderChoiceUIPackage>("FolderChoiceUIPackage");
  Register<TFolderChoiceController>("FolderChoiceController");
  Register<TGridPreviewUIPackage>("GridPreviewUIPackage");
  Register<TPreviewController>("GridPreviewController");
  Register<TConvertRowsSelectUIPackage>("ConvertRowsSelectUIPackage");
  Register<TConvertRowsSelectController>("ConvertRowsSelectController");
  Register<TConvertMiscUIPackage>("ConvertMiscUIPackage");
  Register<TConvertMiscController>("ConvertMiscController");
  Register<TConvertExecuteUIPackage>("ConvertExecuteUIPackage");
  Register<TNItemConvertExecuteUIPackage>("NItemConvertExecuteUIPackage");
  Register<TConvertSessionExecuteController>("ConvertSessionExecuteController");
  Register<TNItemConvertSessionExecuteController>("NItemConvertSessionExecuteController");
  RegisterPage<TOpenXmlDlg>("OpenXmlDlg");
  RegisterPage<TOpenFolderDlg>("OpenFolderDlg");
  // One summary page serves both names the factory may ask for.
  RegisterPage<TSimpleSummaryDlg>("SimpleSummaryDlg");
  RegisterPage<TSimpleSummaryDlg>("PreviewSummaryDlg");
  RegisterPage<TOutputDlg>("OutputDlg");
  RegisterPage<TOutputAllDlg>("OutputAllDlg");

  RegisterDestPageClasses();
}
