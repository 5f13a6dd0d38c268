#pragma once
// An outputer bound to the record loop's status: Attach connects the status's five events to the
// outputer's handlers.
#include <string>

#include "engine/run/ConvertStatus.h"
#include "engine/run/Outputer.h"

class TConvertOutputer : public TOutputer {
public:
  using TOutputer::TOutputer;

  //! Stores the status (not owned) and binds its five events.
  void Attach(TConvertStatus& Status) override;
  TConvertStatus* Status() const { return FStatus; }

  // Handlers, in their fixed order after the outputer's operations.
  virtual void OnError(TConvertStatus& Status) = 0;
  virtual void OnStop(TConvertStatus& Status) = 0;
  virtual void OnStart(TConvertStatus& Status) = 0;
  virtual void OnEnd(TConvertStatus& Status) = 0;
  virtual void OnProgress(TConvertStatus& Status) = 0;

  //! Ends the item's progress display at Status's figures without the item's report (OnEnd's lines):
  //! a run that reports its own result, as a related-tables run does, ends its progress so.
  virtual void ProgressEnded(TConvertStatus& Status) { (void)Status; }

  //! Told by the executor before each item: 0-based Index of Count, and the item's name.
  virtual void ItemStarted(int Index, int Count, const std::string& Name) {
    (void)Index;
    (void)Count;
    (void)Name;
  }

protected:
  TConvertStatus* FStatus = nullptr;
};
