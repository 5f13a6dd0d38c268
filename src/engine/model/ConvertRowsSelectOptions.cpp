#include "engine/model/ConvertRowsSelectOptions.h"

#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

void TConvertRowsSelectOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  Ini.WriteString(Section, "LoadRowsType", LoadRowsType);
  Ini.WriteInteger(Section, "LoadRows", LoadRows);
  Ini.WriteInteger(Section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadRowsType = Ini.ReadChoice(Section, "LoadRowsType", "", {"All", "Part"});
  LoadRows = static_cast<int>(Ini.ReadRangedInteger(Section, "LoadRows", 0, 0, MAX_LOAD_ROWS));
  SkipRows = static_cast<int>(Ini.ReadRangedInteger(Section, "SkipRows", 0, 0, MAX_SKIP_ROWS));
}

bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TConvertRowsSelectOptions*>(&Other);
  return O && LoadRowsType == O->LoadRowsType && LoadRows == O->LoadRows && SkipRows == O->SkipRows;
}

bool TConvertRowsSelectOptions::IsPart() const { return TextUtil::LowerCase(LoadRowsType) == "part"; }
