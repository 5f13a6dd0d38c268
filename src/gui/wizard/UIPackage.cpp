/*
 * Builds the composite UI package of one convert type. Setup asks the session object factory, or
 * the class registry for row selection and miscellaneous, for each of eight concern packages and
 * keeps them. Bind then hands one form to each in turn, so Setup must run before Bind.
 */
#include "gui/wizard/UIPackage.h"

#include "engine/session/ConvertSessionObjectFactory.h"
#include "engine/session/RttiUtil.h"

namespace {

// A null object, from a concern the factory leaves empty, becomes an empty TPartUIPackage, so
// every slot holds a package after Setup. An object of another class raises through ObjectAs. Each
// package gets Setup as well, so packages made of packages fill themselves.
std::unique_ptr<TUIPackage> AsPackage(std::unique_ptr<TObject> Obj, TConvertSessionObjectFactory& Factory,
                                      const TConvertTypeOptions& Options) {
  std::unique_ptr<TUIPackage> Package =
      Obj ? ObjectAs<TUIPackage>(std::move(Obj), "TUIPackage") : std::make_unique<TPartUIPackage>();
  Package->Setup(Factory, Options);
  return Package;
}

// Creates the class registered under the qualified form of BaseName.
std::unique_ptr<TObject> ByName(const char* BaseName) {
  return TRttiUtil::CreateObject(TRttiUtil::QualifiedName(BaseName));
}

}  // namespace

TConvertUIPackage::TConvertUIPackage() = default;
TConvertUIPackage::~TConvertUIPackage() = default;

void TConvertUIPackage::Setup(TConvertSessionObjectFactory& Factory, const TConvertTypeOptions& Options) {
  FSourceSet = AsPackage(Factory.NewSourceAreaUIPackage(Options), Factory, Options);
  FDestSet = AsPackage(Factory.NewDestAreaUIPackage(Options), Factory, Options);
  FItemMap = AsPackage(Factory.NewItemMapUIPackage(Options), Factory, Options);
  FFieldMap = AsPackage(Factory.NewFieldMapUIPackage(Options), Factory, Options);
  FPreview = AsPackage(Factory.NewPreviewUIPackage(Options), Factory, Options);
  FRowsSelect = AsPackage(ByName("ConvertRowsSelectUIPackage"), Factory, Options);
  FExecute = AsPackage(Factory.NewExecuteUIPackage(Options), Factory, Options);
  FMisc = AsPackage(ByName("ConvertMiscUIPackage"), Factory, Options);
}

void TConvertUIPackage::Bind(QWidget* Form) {
  // Before Setup every slot is null and nothing is bound.
  for (TUIPackage* P : {FSourceSet.get(), FDestSet.get(), FItemMap.get(), FFieldMap.get(), FPreview.get(),
                        FRowsSelect.get(), FExecute.get(), FMisc.get()})
    if (P) P->Bind(Form);
}
