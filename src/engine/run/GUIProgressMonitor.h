#pragma once
// The monitor of the wizard's run page: a bar, a status label ("n records / m records    Elapsed:
// ...    Remaining: ..."), a percent label and an error label (the page draws it in blue). Views
// are bound, not owned; any may be absent.
#include "engine/run/ProgressMonitor.h"

class TGUIProgressMonitor : public TProgressMonitor {
public:
  TGUIProgressMonitor() { UnitWord = "records"; }
  void Bind(TProgressBarView* Bar, TLabelView* StatusLabel, TLabelView* PercentLabel, TLabelView* ErrorLabel);

  void SetMax(int Total) override;
  void Update(int Position) override;
  void Finish(int Position) override;
  void Reset() override;
  void SetErrorText(const std::string& Text) override;
  void SetStatusText(const std::string& Text) override;
  //! The status label's text + "    " + Text.
  void AppendStatus(const std::string& Text);

  int Max() const { return FMax; }
  bool NoMax() const { return FNoMax; }

private:
  static void Show(TLabelView* Label, const std::string& Text);
  void MoveBar(int Position);

  TProgressBarView* FBar = nullptr;
  TLabelView* FStatusLabel = nullptr;
  TLabelView* FPercentLabel = nullptr;
  TLabelView* FErrorLabel = nullptr;
  int FMax = 0;
  bool FNoMax = false;
};
