#pragma once
// The error limit of a session ("ErrorsToAllow": the loop stops when more rows than this have
// failed; 0 means no limit; 50 when the key is missing) and the log file of runs started from the
// wizard ("LogFile").
#include <string>

#include "engine/model/DataConvertModel.h"

class TConvertMiscOptions : public TDataConvertModel {
public:
  static constexpr int DEFAULT_ERRORS_TO_ALLOW = 50;
  //! Largest limit a session file may hold (0 means no limit).
  static constexpr int MAX_ERRORS_TO_ALLOW = 2147483647;

  int ErrorsToAllow = 0;
  std::string LogFile;

  void Save(TMyIniFile& Ini, const std::string& Section) override;
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TConvertMiscOptions>>& Keys();
};
