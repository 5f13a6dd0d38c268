#pragma once
// How much of the source a session loads: every row, or a window of LoadRows rows after SkipRows
// skipped ones ("Part", compared in lower case). Keys "LoadRowsType", "LoadRows", "SkipRows".
#include <string>

#include "engine/model/DataConvertModel.h"

class TConvertRowsSelectOptions : public TDataConvertModel {
public:
  std::string LoadRowsType;
  int LoadRows = 0;
  int SkipRows = 0;

  void SaveToFile(const std::string& FileName, const std::string& Section) override;
  void LoadFromFile(const std::string& FileName, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;

  //! True when LoadRowsType, lower-cased, is "part".
  bool IsPart() const;
};
