#include "engine/model/DestSetOptions.h"

T1ItemDestSetOptions::T1ItemDestSetOptions(std::string DestType, std::unique_ptr<TDestOptionsBase> DestOptions)
    : TDestSetOptions(std::move(DestType)), FDestOptions(std::move(DestOptions)) {}

void T1ItemDestSetOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  if (FDestOptions) FDestOptions->Save(Ini, Section);
}

void T1ItemDestSetOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  if (!FDestOptions) return;
  FDestOptions->Load(Ini, Section);
  FDestOptions->AfterLoad();
}

bool T1ItemDestSetOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const T1ItemDestSetOptions*>(&Other);
  if (!O) return false;
  if (!FDestOptions || !O->FDestOptions) return !FDestOptions && !O->FDestOptions;
  return FDestOptions->SameAs(*O->FDestOptions);
}

std::string T1ItemDestSetOptions::GetDestDescription() const {
  return FDestOptions ? FDestOptions->GetDestDescription() : "";
}
