/*
 * Puts together the source of a conversion from either one file (1-to-1) or the files of a folder
 * (N-to-1). The N-to-1 package asks the factory for a folder-choice part and a single-file part
 * and binds both to the same form. Each set controller builds its sub-controllers from the factory
 * in SetOptions. It gives them the session, the set type and their share of the options, and
 * reports each change they make as its own change. Each set controller has no UI of its own:
 * InitUIForSubControllers passes the package, or its parts, to the sub-controllers, so SetOptions
 * must come first or there is nothing to initialise.
 */
#include "gui/wizard/SourceSetControllers.h"

#include "engine/model/ConvertTypeOptions.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "source/NItemSourceSetOptions.h"
#include "source/SourceOptions.h"

void TNItemSourceSetUIPackage::Setup(TConvertSessionObjectFactory& Factory, const TConvertTypeOptions& Options) {
  // Both parts are made for the base type of the source type.
  const std::string Base = TConvertTypeOptions::BaseType(Options.SourceType);
  FFolderPart = ObjectAs<TUIPackage>(Factory.NewSourceSetChoiceUIPackage(Base), "TUIPackage");
  FItemPart = ObjectAs<TUIPackage>(Factory.NewSourceUIPackage(Base), "TUIPackage");
  // The N-to-1 set type is given only when the item part is a source package; any other part keeps
  // its own set type.
  if (auto* Item = dynamic_cast<TSourceUIPackage*>(FItemPart.get())) Item->SetSetType(SET_TYPE_N_TO_1);
}

void TNItemSourceSetUIPackage::Bind(QWidget* Form) {
  // The folder part binds first, then the item part, both to the same form.
  FFolderPart->Bind(Form);
  FItemPart->Bind(Form);
}

namespace {

// Throws when no factory is registered, and otherwise asks it for a controller for SourceType.
std::unique_ptr<TSourceController> NewItemController(const std::string& SourceType) {
  TConvertSessionObjectFactory* Factory = SessionObjectFactory();
  if (!Factory) throw Exception("No session object factory");
  return ObjectAs<TSourceController>(Factory->NewSourceController(SourceType), "TSourceController");
}

}  // namespace

void T1ItemSourceSetController::SetOptions(TDataConvertModel* Options) {
  TSourceController::SetOptions(Options);
  TSourceSetOptions* Set = TypedOptions();
  // Without set options no item controller is made.
  if (!Set) return;
  FItem = NewItemController(Set->SourceType());
  FItem->SetConvertSession(FSession);
  FItem->SetSetType(SET_TYPE_1_TO_1);
  FItem->SetOptions(Set->SourceOptions());
  // A change in the item is reported as this controller's change, with no sender.
  FItem->SetOnChange([this](TDataConvertController*) { DoChange(nullptr); });
  // The item is the only sub-controller.
  FSubControllers = {FItem.get()};
}

// All UI work is done by the sub-controllers.
void T1ItemSourceSetController::InitUI() {}

void T1ItemSourceSetController::InitUIForSubControllers() {
  // The single-file controller gets the whole package, because a 1-to-1 set has no folder part.
  if (FItem) FItem->Init(FPackage);
}

void T1ItemSourceSetController::SetDataFile(const std::string& FileName) {
  if (FItem) FItem->SetDataFile(FileName);
}

void TNItemSourceSetController::SetOptions(TDataConvertModel* Options) {
  TSourceController::SetOptions(Options);
  TNItemSourceSetOptions* Set = TypedOptions();
  if (!Set) return;
  TConvertSessionObjectFactory* Factory = SessionObjectFactory();
  if (!Factory) throw Exception("No session object factory");
  // The folder-choice controller is built for the set's source type and gets only the choice
  // options.
  FFolder = ObjectAs<TDataConvertController>(Factory->NewSourceSetChoiceController(Set->SourceType()),
                                            "TDataConvertController");
  FFolder->SetConvertSession(FSession);
  FFolder->SetOptions(Set->ChoiceOptions());
  // Folder changes go through FolderChanged, which first updates the item's data file.
  FFolder->SetOnChange([this](TDataConvertController*) { FolderChanged(); });
  FItem = NewItemController(Set->SourceType());
  FItem->SetConvertSession(FSession);
  FItem->SetSetType(SET_TYPE_N_TO_1);
  FItem->SetOptions(Set->SourceOptions());
  FItem->SetOnChange([this](TDataConvertController*) { DoChange(nullptr); });
  // The folder comes before the item in the sub-controller list.
  FSubControllers = {FFolder.get(), FItem.get()};
}

void TNItemSourceSetController::InitUI() {}

void TNItemSourceSetController::InitUIForSubControllers() {
  TNItemSourceSetUIPackage* Package = TypedPackage();
  // With no package of the N-to-1 kind, both sub-controllers are initialised with null.
  if (FFolder) FFolder->Init(Package ? Package->FolderPart() : nullptr);
  if (FItem) FItem->Init(Package ? Package->ItemPart() : nullptr);
}

void TNItemSourceSetController::FolderChanged() {
  TNItemSourceSetOptions* Set = TypedOptions();
  if (Set && FItem) {
    const std::string First = Set->ChoiceOptions()->GetFirstFile();
    // An empty first-file name leaves the item's data file as it was, but the change is still
    // reported.
    if (!First.empty()) FItem->SetDataFile(First);
  }
  DoChange(nullptr);
}

void TNItemSourceSetController::SetDataFile(const std::string& FileName) {
  if (FItem) FItem->SetDataFile(FileName);
}

void TNItemSourceSetController::SelectFirstFile() {
  TNItemSourceSetOptions* Set = TypedOptions();
  if (!Set || Set->ItemCount() == 0) return;
  // A first file that is not in the set gives -1, so the first item (0) is selected instead; an
  // empty set is left alone.
  const int Index = Set->IndexOfFile(Set->ChoiceOptions()->GetFirstFile());
  Set->SelectItem(Index < 0 ? 0 : Index);
}
