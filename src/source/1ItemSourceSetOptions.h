#pragma once
// The source side of a one-file session: forwards to its one source options object.
#include "engine/model/SourceSetOptions.h"

class T1ItemSourceSetOptions : public TSourceSetOptions {
public:
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  //! Loads the source options, then lets them read their columns and sample.
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;
  void SelectItem(int Index) override { (void)Index; }
  int ItemCount() const override { return 1; }
  //! The source options' Description (the URL or the file).
  std::string SourceDescription() const override;
};
