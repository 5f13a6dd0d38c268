#pragma once
// The outputer of the wizard's run page: lines go to the page's memo (and the log file), the status
// events drive the page's progress monitor.
#include "engine/run/ConvertOutputer.h"
#include "engine/run/GUIProgressMonitor.h"

//! The run page as the outputer sees it.
class TRunPageView {
public:
  virtual ~TRunPageView() = default;
  //! Adds Text as a new line of the page's memo.
  virtual void AddLine(const std::string& Text) = 0;
  //! Repaints the page.
  virtual void Refresh() = 0;
};

class TProgressConvertOutputer : public TConvertOutputer {
public:
  using TConvertOutputer::TConvertOutputer;

  TGUIProgressMonitor& Monitor() { return FMonitor; }
  //! The page whose memo receives the lines; not owned, may be absent.
  void SetRunForm(TRunPageView* Form) { FRunForm = Form; }

  void Reset() override;
  void Output(const std::string& Text) override;
  void OutputLines(const std::vector<std::string>& Texts) override;
  void OnError(TConvertStatus& Status) override;
  void OnStop(TConvertStatus& Status) override;
  void OnStart(TConvertStatus& Status) override;
  void OnEnd(TConvertStatus& Status) override;
  void OnProgress(TConvertStatus& Status) override;
  void ProgressEnded(TConvertStatus& Status) override;

  //! The display step for a total: 1 below 100 (and for -1), 10 below 1000, 100 below 10000, else
  //! total / 100 rounded up; never above ProgressStepCap().
  static int StepForTotal(int Total);

private:
  TGUIProgressMonitor FMonitor;
  TRunPageView* FRunForm = nullptr;
};
