#include "engine/session/EngineClasses.h"

#include "engine/model/ConvertMiscOptions.h"
#include "engine/model/ConvertRowsSelectOptions.h"
#include "engine/model/ConvertTypeOptions.h"
#include "engine/model/ItemMapOptions.h"
#include "engine/session/RttiUtil.h"

void RegisterEngineClasses() {
  TRttiUtil::RegisterClass<TConvertTypeOptions>("UConvertTypeOptions.TConvertTypeOptions");
  TRttiUtil::RegisterClass<TConvertRowsSelectOptions>("UConvertRowsSelectOptions.TConvertRowsSelectOptions");
  TRttiUtil::RegisterClass<TConvertMiscOptions>("UConvertMiscOptions.TConvertMiscOptions");
  TRttiUtil::RegisterClass<T1To1ItemMapOptions>("U1To1ItemMapOptions.T1To1ItemMapOptions");
  TRttiUtil::RegisterClass<TNTo1ItemMapOptions>("UNTo1ItemMapOptions.TNTo1ItemMapOptions");
}
