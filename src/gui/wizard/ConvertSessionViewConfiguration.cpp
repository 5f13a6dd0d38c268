#include "gui/wizard/ConvertSessionViewConfiguration.h"

#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "engine/session/RttiUtil.h"
#include "gui/wizard/FieldMapPage.h"
#include "gui/wizard/UIPackage.h"
#include "sessions/SessionManager.h"

namespace {

std::unique_ptr<TDataConvertController> AsController(std::unique_ptr<TObject> Obj) {
  if (!Obj) return std::make_unique<TNullController>();
  return ObjectAs<TDataConvertController>(std::move(Obj), "TDataConvertController");
}

}  // namespace

TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession& Session, TConvertUIPackage& Package,
                                                                   TConvertSessionObjectFactory& Factory,
                                                                   TSessionManager& Manager)
    : FSession(Session) {
  const TConvertTypeOptions& Type = Session.ConvertTypeOptions();
  FControllers[ciSourceSet] = AsController(Factory.NewSourceSetController(Type));
  FControllers[ciDestSet] = AsController(Factory.NewDestSetController(Type));
  FControllers[ciItemMap] = AsController(Factory.NewItemMapController(Type));
  FControllers[ciFieldMap] = AsController(Factory.NewFieldMapController(Type));
  FControllers[ciPreview] = AsController(Factory.NewPreviewController(Type));
  FControllers[ciRowsSelect] =
      AsController(TRttiUtil::CreateObject(TRttiUtil::QualifiedName("ConvertRowsSelectController")));
  FControllers[ciExecute] = AsController(Factory.NewExcuteController(Type));
  FControllers[ciMisc] = AsController(TRttiUtil::CreateObject(TRttiUtil::QualifiedName("ConvertMiscController")));

  TDataConvertModel* Options[ciCount] = {&Session.SourceSetOptions(), &Session.DestSetOptions(),
                                         &Session.ItemMapOptions(),   Session.DestSetOptions().CurrentDestOptions(),
                                         nullptr,                      &Session.ConvertRowsSelectOptions(),
                                         nullptr,                      &Session.ConvertMiscOptions()};
  TUIPackage* Packages[ciCount] = {Package.SourceSetPackage(),  Package.DestSetPackage(),    Package.ItemMapPackage(),
                                   Package.FieldMapPackage(),   Package.PreviewPackage(),    Package.RowsSelectPackage(),
                                   Package.ExecutePackage(),    Package.MiscPackage()};
  for (int I = 0; I < ciCount; ++I) {
    TDataConvertController& C = *FControllers[I];
    FMapper.AddController(&C);
    C.SetConvertSession(&Session);
    C.SetOptions(Options[I]);
    C.SetOnChange([this, I](TDataConvertController*) { Refresh(static_cast<TControllerIndex>(I)); });
  }
  for (int I = 0; I < ciCount; ++I) FControllers[I]->Init(Packages[I]);
  // "New Table" proposes the columns the field map includes.
  auto* Dest = dynamic_cast<TDestController*>(FControllers[ciDestSet].get());
  auto* Map = dynamic_cast<TTableFieldMapController*>(FControllers[ciFieldMap].get());
  if (Dest && Map) Dest->SetIncludedColumns([Map] { return Map->IncludedColumns(); });
  FAgent = std::make_unique<TConvertSessionSaveLoadAgent>(Session, FMapper, Manager);
}

TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() = default;

void TConvertSessionViewConfiguration::Refresh(TControllerIndex Changed) {
  switch (Changed) {
    case ciSourceSet:
      for (TControllerIndex I : {ciDestSet, ciItemMap, ciFieldMap, ciPreview}) FControllers[I]->SourceChanged();
      break;
    case ciDestSet:
      for (TControllerIndex I : {ciItemMap, ciFieldMap}) FControllers[I]->DestChanged();
      break;
    case ciFieldMap:
      FControllers[ciPreview]->FieldMapChanged();
      break;
    default:
      break;
  }
}

void TConvertSessionViewConfiguration::LoadSession(const std::string& FileName) { FAgent->LoadSession(FileName); }
bool TConvertSessionViewConfiguration::SaveSession() { return FAgent->SaveSession(); }
bool TConvertSessionViewConfiguration::CloseQuery() { return FAgent->CloseQuery(); }
void TConvertSessionViewConfiguration::SaveSessionOptions() { FMapper.SaveSessionOptions(); }

bool TConvertSessionViewConfiguration::Execute() {
  auto* E = dynamic_cast<TExecuteController*>(FControllers[ciExecute].get());
  return E && E->Execute();
}

void TConvertSessionViewConfiguration::Stop() {
  if (auto* E = dynamic_cast<TExecuteController*>(FControllers[ciExecute].get())) E->Stop();
}

void TConvertSessionViewConfiguration::View() {
  if (auto* D = dynamic_cast<TDestController*>(FControllers[ciDestSet].get())) D->View();
}
