#pragma once
// How much of the source a session loads: every row, or a window of LoadRows rows after SkipRows
// skipped ones ("Part", compared in lower case). Keys "LoadRowsType", "LoadRows", "SkipRows"; a value
// that is not one of "All" and "Part", or a number out of its range, makes loading the file fail.
#include <string>

#include "engine/model/DataConvertModel.h"

class TConvertRowsSelectOptions : public TDataConvertModel {
public:
  //! Largest values a session file may hold; the first row read is SkipRows + 1.
  static constexpr int MAX_LOAD_ROWS = 2147483647;
  static constexpr int MAX_SKIP_ROWS = MAX_LOAD_ROWS - 1;

  std::string LoadRowsType;
  int LoadRows = 0;
  int SkipRows = 0;

  void Save(TMyIniFile& Ini, const std::string& Section) override;
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;

  //! True when LoadRowsType, lower-cased, is "part".
  bool IsPart() const;

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TConvertRowsSelectOptions>>& Keys();
};
