#pragma once
// Which item of a session is converted next. One-to-one sessions have one item; N-to-1 sessions
// select a file of the source set per item and mark the destination's first and last item. They
// write no keys into the session file.
#include "engine/model/DataConvertModel.h"
#include "engine/model/DestSetOptions.h"
#include "engine/model/SourceSetOptions.h"

class TItemMapOptions : public TDataConvertModel {
public:
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;

  virtual void SetSourceSetOptions(TSourceSetOptions* Value) { FSourceSetOptions = Value; }
  virtual void SetDestSetOptions(TDestSetOptions* Value) { FDestSetOptions = Value; }
  //! The source set's item count.
  virtual int ItemCount() const;
  virtual void ConfigOne(int Index) = 0;
  virtual void AfterConvertOne(int Index) { (void)Index; }

protected:
  TSourceSetOptions* FSourceSetOptions = nullptr;  // not owned
  TDestSetOptions* FDestSetOptions = nullptr;      // not owned
};

class T1To1ItemMapOptions : public TItemMapOptions {
public:
  void ConfigOne(int Index) override { (void)Index; }
};

class TNTo1ItemMapOptions : public TItemMapOptions {
public:
  //! The source set selects item Index; the destination options become IsNTo1, IsFirstItem for the
  //! first item and IsLastItem for the last.
  void ConfigOne(int Index) override;
};
