/*
 * Registers the destination page's dialog class, its table destination UI package and its three
 * controllers with TRttiUtil under qualified names, so each can be looked up by that name.
 */
#include "gui/wizard/DestPageClasses.h"

#include "engine/session/RttiUtil.h"
#include "gui/wizard/DestSetController.h"
#include "gui/wizard/DestTablePage.h"
#include "gui/wizard/FieldMapPage.h"
#include "gui/wizard/SetTableDlg.h"

void RegisterDestPageClasses() {
  // Unlike the other registrations, this name is built by TRttiUtil::QualifiedName instead of
  // being taken from a QUALIFIED_NAME constant.
  TRttiUtil::RegisterClass<TSetTableDlg>(TRttiUtil::QualifiedName("SetTableDlg"));
  TRttiUtil::RegisterClass<TTableDestUIPackage>(TTableDestUIPackage::QUALIFIED_NAME);
  TRttiUtil::RegisterClass<TFieldMapUIPackage>(TFieldMapUIPackage::QUALIFIED_NAME);
  TRttiUtil::RegisterClass<T1ItemDestSetController>(T1ItemDestSetController::QUALIFIED_NAME);
  TRttiUtil::RegisterClass<TTableDestController>(TTableDestController::QUALIFIED_NAME);
  TRttiUtil::RegisterClass<TTableFieldMapController>(TTableFieldMapController::QUALIFIED_NAME);
}
