#include "engine/model/ConvertMiscOptions.h"

#include "engine/model/MyIniFile.h"

void TConvertMiscOptions::SaveToFile(const std::string& FileName, const std::string& Section) {
  TMyIniFile Ini(FileName);
  Ini.WriteInteger(Section, "ErrorsToAllow", ErrorsToAllow);
  Ini.WriteString(Section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromFile(const std::string& FileName, const std::string& Section) {
  TMyIniFile Ini(FileName);
  ErrorsToAllow =
      static_cast<int>(Ini.ReadRangedInteger(Section, "ErrorsToAllow", DEFAULT_ERRORS_TO_ALLOW, 0, MAX_ERRORS_TO_ALLOW));
  LogFile = Ini.ReadString(Section, "LogFile", "");
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TConvertMiscOptions*>(&Other);
  return O && ErrorsToAllow == O->ErrorsToAllow && LogFile == O->LogFile;
}
