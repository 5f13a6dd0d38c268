/*
 * Implements a destination set controller that holds one item controller. SetOptions asks the
 * session object factory for the controller of the set's destination type, gives it the session
 * and the current item's options, and relays its changes. Every other call is forwarded to that
 * item controller and does nothing while none exists.
 */
#include "gui/wizard/DestSetController.h"

#include "engine/model/DestSetOptions.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "gui/wizard/UIPackage.h"
#include "text/Exception.h"

void T1ItemDestSetController::SetOptions(TDataConvertModel* Options) {
  TDestController::SetOptions(Options);
  TDestSetOptions* Set = TypedOptions();
  if (!Set) return;
  TConvertSessionObjectFactory* Factory = SessionObjectFactory();
  // Missing destination set options return quietly, but a missing factory is an error.
  if (!Factory) throw Exception("No session object factory");
  FItem = ObjectAs<TDestController>(Factory->NewDestController(Set->DestType()), "TDestController");
  FItem->SetConvertSession(FSession);
  FItem->SetOptions(Set->CurrentDestOptions());
  // Item edits are re-raised as this controller's change, so listeners of the set see them.
  FItem->SetOnChange([this](TDataConvertController*) { DoChange(nullptr); });
  // FSubControllers holds only the raw pointer; FItem keeps ownership, and both are replaced
  // together on a later SetOptions.
  FSubControllers = {FItem.get()};
}

void T1ItemDestSetController::InitUIForSubControllers() {
  if (FItem) FItem->Init(FPackage);
}

void T1ItemDestSetController::SourceChanged() {
  if (FItem) FItem->SourceChanged();
}

void T1ItemDestSetController::SelectRecordTable() {
  if (FItem) FItem->SelectRecordTable();
}

void T1ItemDestSetController::SetIncludedColumns(std::function<std::vector<bool>()> Included) {
  if (FItem) FItem->SetIncludedColumns(std::move(Included));
}

void T1ItemDestSetController::View() {
  if (FItem) FItem->View();
}
