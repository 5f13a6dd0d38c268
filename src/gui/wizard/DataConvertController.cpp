#include "gui/wizard/DataConvertController.h"

#include "log/Log.h"
#include "text/Exception.h"

TDataConvertController::~TDataConvertController() = default;

void TDataConvertController::InitUIForSubControllers() {
  if (!FSubControllers.empty()) throw Exception("Should inherited InitUIForSubControllers for " + ClassName());
}

void TDataConvertController::SetView(std::unique_ptr<TDataConvertView> View) {
  FView = std::move(View);
}

void TDataConvertController::Init(TUIPackage* Package) {
  FPackage = Package;
  InitUI();
  if (FView) FView->SetOnChange([this](QObject* Sender) { ViewChanged(Sender); });
  InitUIForSubControllers();
}

void TDataConvertController::ViewChanged(QObject* Sender) {
  UIToOptions();
  DoChange(Sender);
}

void TDataConvertController::DoChange(QObject* Sender) {
  (void)Sender;
  if (FOnChange) FOnChange(this);
}

void TDataConvertController::LoadSessionOptions() {
  try {
    OptionsToUI();
    for (TDataConvertController* C : FSubControllers) C->LoadSessionOptions();
  } catch (const std::exception& E) {
    TLog::Global().Error("Class: " + ClassName() + ".LoadSessionOptions, " + E.what());
    throw Exception("Can not load session");
  }
}

void TDataConvertController::SaveSessionOptions() {
  try {
    for (TDataConvertController* C : FSubControllers) C->SaveSessionOptions();
    UIToOptions();
  } catch (const std::exception& E) {
    TLog::Global().Error("Class: " + ClassName() + ".SaveSessionOptions, " + E.what());
    throw Exception("Can not save session");
  }
}

bool TDataConvertController::Validate() {
  if (FView && !FView->Validate()) return false;
  if (!CheckOptions()) return false;
  for (TDataConvertController* C : FSubControllers)
    if (!C->Validate()) return false;
  return true;
}

void TDataConvertController::Commit() {
  SaveSessionOptions();
  DoChange(nullptr);
}
