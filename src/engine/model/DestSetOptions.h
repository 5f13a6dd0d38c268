#pragma once
// The destination side of a session. This product writes every item into one destination
// (T1ItemDestSetOptions), whose options are created by the session object factory for the
// destination type and owned here.
#include <memory>
#include <string>

#include "engine/model/DataConvertModel.h"
#include "engine/model/DestOptionsBase.h"

class TDestSetOptions : public TDataConvertModel {
public:
  explicit TDestSetOptions(std::string DestType) : FDestType(std::move(DestType)) {}
  const std::string& DestType() const { return FDestType; }
  //! The destination options of the current item; not owned by the caller.
  virtual TDestOptionsBase* CurrentDestOptions() const = 0;
  virtual std::string GetDestDescription() const = 0;

protected:
  std::string FDestType;
};

class T1ItemDestSetOptions : public TDestSetOptions {
public:
  T1ItemDestSetOptions(std::string DestType, std::unique_ptr<TDestOptionsBase> DestOptions);

  //! Forwarded to the one destination options object.
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  //! Forwarded, then the destination options' AfterLoad.
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;
  TDestOptionsBase* CurrentDestOptions() const override { return FDestOptions.get(); }
  std::string GetDestDescription() const override;

private:
  std::unique_ptr<TDestOptionsBase> FDestOptions;
};
