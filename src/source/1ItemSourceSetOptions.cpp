#include "source/1ItemSourceSetOptions.h"

#include "text/Exception.h"

void T1ItemSourceSetOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  FSourceOptions->Save(Ini, Section);
}

void T1ItemSourceSetOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  FSourceOptions->Load(Ini, Section);
  FSourceOptions->AfterLoad();
}

bool T1ItemSourceSetOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const T1ItemSourceSetOptions*>(&Other);
  return O && O->FSourceOptions && FSourceOptions->SameAs(*O->FSourceOptions);
}

std::string T1ItemSourceSetOptions::SourceDescription() const { return FSourceOptions->Description(); }
