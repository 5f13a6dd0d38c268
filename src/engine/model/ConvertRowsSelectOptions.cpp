/*
 * Holds the session's row window options as one key table shared by Save, Load and SameAs. IsPart
 * is how callers tell a window of rows from a full load.
 */
#include "engine/model/ConvertRowsSelectOptions.h"

#include "text/TextUtil.h"
#include "textfile/IniKeys.h"

const TIniKeys<TConvertRowsSelectOptions>& TConvertRowsSelectOptions::Keys() {
  static const TIniKeys<TConvertRowsSelectOptions> KEYS = {
      IniKeys::Choice("LoadRowsType", &TConvertRowsSelectOptions::LoadRowsType, {"All", "Part"}),
      IniKeys::Integer("LoadRows", &TConvertRowsSelectOptions::LoadRows, 0, 0, MAX_LOAD_ROWS),
      IniKeys::Integer("SkipRows", &TConvertRowsSelectOptions::SkipRows, 0, 0, MAX_SKIP_ROWS),
  };
  return KEYS;
}

void TConvertRowsSelectOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  SaveKeys(Keys(), *this, Ini, Section);
}

void TConvertRowsSelectOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadKeys(Keys(), *this, Ini, Section);
}

bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& Other) const {
  // The cast gives null for any other model class, which makes the comparison false.
  const auto* O = dynamic_cast<const TConvertRowsSelectOptions*>(&Other);
  return O && SameKeys(Keys(), *this, *O);
}

// Lower-cases the stored text before comparing, so "PART" and "Part" both count. Any other text,
// including an empty one, makes IsPart false.
bool TConvertRowsSelectOptions::IsPart() const { return TextUtil::LowerCase(LoadRowsType) == "part"; }
