#include "gui/wizard/DestPageClasses.h"

#include "engine/session/RttiUtil.h"
#include "gui/wizard/DataConvertController.h"
#include "gui/wizard/UIPackage.h"
#include "gui/wizard/WizardDlg.h"

// Until the destination page is built, its step shows a placeholder page and its concerns do
// nothing: the destination options keep what a loaded session (or a caller) put in them.
void RegisterDestPageClasses() {
  TRttiUtil::RegisterClass(TRttiUtil::QualifiedName("SetTableDlg"), [] {
    return std::unique_ptr<TObject>(std::make_unique<TPlaceholderDlg>("SetTableDlg", "Set Target"));
  });
  TRttiUtil::RegisterClass<TPartUIPackage>(TRttiUtil::QualifiedName("TableDestUIPackage"));
  TRttiUtil::RegisterClass<TPartUIPackage>(TRttiUtil::QualifiedName("FieldMapUIPackage"));
  TRttiUtil::RegisterClass<TDestController>(TRttiUtil::QualifiedName("1ItemDestSetController"));
  TRttiUtil::RegisterClass<TDestController>(TRttiUtil::QualifiedName("TableDestController"));
  TRttiUtil::RegisterClass<TNullController>(TRttiUtil::QualifiedName("TableFieldMapController"));
}
