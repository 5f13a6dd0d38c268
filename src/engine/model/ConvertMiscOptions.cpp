/*
 * Gives a session's error limit and log file options one shared key table, which Save, Load and
 * SameAs all go through, so each key is written, read and compared the same way.
 */
#include "engine/model/ConvertMiscOptions.h"

#include "textfile/IniKeys.h"

const TIniKeys<TConvertMiscOptions>& TConvertMiscOptions::Keys() {
  // Function-local static: it is built on the first call and shared by every object after that.
  static const TIniKeys<TConvertMiscOptions> KEYS = {
      IniKeys::Integer("ErrorsToAllow", &TConvertMiscOptions::ErrorsToAllow, DEFAULT_ERRORS_TO_ALLOW, 0,
                       MAX_ERRORS_TO_ALLOW),
      IniKeys::Text("LogFile", &TConvertMiscOptions::LogFile),
  };
  return KEYS;
}

void TConvertMiscOptions::Save(TMyIniFile& Ini, const std::string& Section) { SaveKeys(Keys(), *this, Ini, Section); }

void TConvertMiscOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadKeys(Keys(), *this, Ini, Section);
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& Other) const {
  // Null when Other is another kind of model, so SameAs then answers false.
  const auto* O = dynamic_cast<const TConvertMiscOptions*>(&Other);
  return O && SameKeys(Keys(), *this, *O);
}
