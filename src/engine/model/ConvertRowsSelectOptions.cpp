#include "engine/model/ConvertRowsSelectOptions.h"

#include "engine/model/MyIniFile.h"
#include "text/TextUtil.h"

void TConvertRowsSelectOptions::SaveToFile(const std::string& FileName, const std::string& Section) {
  TMyIniFile Ini(FileName);
  Ini.WriteString(Section, "LoadRowsType", LoadRowsType);
  Ini.WriteInteger(Section, "LoadRows", LoadRows);
  Ini.WriteInteger(Section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& FileName, const std::string& Section) {
  TMyIniFile Ini(FileName);
  LoadRowsType = Ini.ReadString(Section, "LoadRowsType", "");
  LoadRows = static_cast<int>(Ini.ReadInteger(Section, "LoadRows", 0));
  SkipRows = static_cast<int>(Ini.ReadInteger(Section, "SkipRows", 0));
}

bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TConvertRowsSelectOptions*>(&Other);
  return O && LoadRowsType == O->LoadRowsType && LoadRows == O->LoadRows && SkipRows == O->SkipRows;
}

bool TConvertRowsSelectOptions::IsPart() const { return TextUtil::LowerCase(LoadRowsType) == "part"; }
