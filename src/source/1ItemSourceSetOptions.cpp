#include "source/1ItemSourceSetOptions.h"

#include "text/Exception.h"

void T1ItemSourceSetOptions::SaveToFile(const std::string& FileName, const std::string& Section) {
  FSourceOptions->SaveToFile(FileName, Section);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& FileName, const std::string& Section) {
  FSourceOptions->LoadFromFile(FileName, Section);
  FSourceOptions->AfterLoad();
}

bool T1ItemSourceSetOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const T1ItemSourceSetOptions*>(&Other);
  return O && O->FSourceOptions && FSourceOptions->SameAs(*O->FSourceOptions);
}

std::string T1ItemSourceSetOptions::SourceDescription() const { return FSourceOptions->Description(); }
