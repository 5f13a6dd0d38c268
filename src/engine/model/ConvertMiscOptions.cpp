#include "engine/model/ConvertMiscOptions.h"

#include "textfile/MyIniFile.h"

void TConvertMiscOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  Ini.WriteInteger(Section, "ErrorsToAllow", ErrorsToAllow);
  Ini.WriteString(Section, "LogFile", LogFile);
}

void TConvertMiscOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  ErrorsToAllow =
      static_cast<int>(Ini.ReadRangedInteger(Section, "ErrorsToAllow", DEFAULT_ERRORS_TO_ALLOW, 0, MAX_ERRORS_TO_ALLOW));
  LogFile = Ini.ReadString(Section, "LogFile", "");
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TConvertMiscOptions*>(&Other);
  return O && ErrorsToAllow == O->ErrorsToAllow && LogFile == O->LogFile;
}
