#include "engine/run/GUIProgressMonitor.h"

#include <fmt/format.h>

#include "engine/run/ConvertStatus.h"
#include "engine/run/Outputer.h"

namespace {

int GStepCap = 1000;

std::string PercentText(double Percent) { return fmt::format("{:.0f} %", Percent); }

}  // namespace

int ProgressStepCap() { return GStepCap; }
void SetProgressStepCap(int Value) { GStepCap = Value; }

void TGUIProgressMonitor::Bind(TProgressBarView* Bar, TLabelView* StatusLabel, TLabelView* PercentLabel,
                               TLabelView* ErrorLabel) {
  FBar = Bar;
  FStatusLabel = StatusLabel;
  FPercentLabel = PercentLabel;
  FErrorLabel = ErrorLabel;
}

void TGUIProgressMonitor::Show(TLabelView* Label, const std::string& Text) {
  if (!Label) return;
  Label->SetText(Text);
  Label->SetHint(Text);
}

void TGUIProgressMonitor::SetMax(int Total) {
  FNoMax = Total == -1;
  if (FBar) FBar->SetMax(FNoMax ? 0 : Total);
  FMax = Total;
}

void TGUIProgressMonitor::MoveBar(int Position) {
  if (!FBar) return;
  if (FNoMax) FBar->SetMax(Position + 1);
  int P = Position < 0 ? 0 : Position;
  if (P > FBar->Max()) P = FBar->Max();
  FBar->SetPosition(P);
}

void TGUIProgressMonitor::Update(int Position) {
  if (FStep == 0) FStep = 1;
  if (Position % FStep != 0) return;
  MoveBar(Position);
  std::string Denominator;
  if (FMax > 0) {
    Show(FPercentLabel, PercentText(Position * 100.0 / FMax));
    Denominator = std::to_string(FMax);
  } else {
    Denominator = "> " + std::to_string(Position);
  }
  const double Elapsed = TConvertStatus::TickCount() - StartTick;
  const double Remaining = (Position != 0 && FMax != 0) ? Elapsed / (static_cast<double>(Position) / FMax) - Elapsed : 0;
  Show(FStatusLabel, std::to_string(Position) + " " + UnitWord + " / " + Denominator + " " + UnitWord +
                         "    Elapsed: " + ElapsedText(Elapsed, false) + "    Remaining: " + ElapsedText(Remaining, false));
}

void TGUIProgressMonitor::Finish(int Position) {
  if (FBar) {
    if (FNoMax) FBar->SetMax(Position);
    int P = Position < 0 ? 0 : Position;
    if (P > FBar->Max()) P = FBar->Max();
    FBar->SetPosition(P);
  }
  if (FMax > 0) Show(FPercentLabel, PercentText(Position * 100.0 / FMax));
}

void TGUIProgressMonitor::Reset() {
  if (FBar) FBar->SetPosition(0);
  Show(FStatusLabel, "");
  Show(FPercentLabel, "");
  Show(FErrorLabel, "");
}

void TGUIProgressMonitor::SetErrorText(const std::string& Text) { Show(FErrorLabel, Text); }
void TGUIProgressMonitor::SetStatusText(const std::string& Text) { Show(FStatusLabel, Text); }

void TGUIProgressMonitor::AppendStatus(const std::string& Text) {
  Show(FStatusLabel, (FStatusLabel ? FStatusLabel->Text() : std::string()) + "    " + Text);
}
