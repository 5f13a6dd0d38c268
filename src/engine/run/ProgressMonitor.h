#pragma once
// Progress monitors drive a progress bar and labels from positions and totals. The logic (steps,
// percent, remaining time, texts) lives here; the graphical side binds widgets through the small
// view interfaces below.
#include <string>

//! The largest step between two display updates (set at start-up; 1000 by default).
int ProgressStepCap();
void SetProgressStepCap(int Value);

class TProgressMonitor {
public:
  virtual ~TProgressMonitor() = default;

  //! Milliseconds of the steady clock at the start.
  double StartTick = 0;
  //! Text of one unit ("records", "files").
  std::string UnitWord;
  int Step() const { return FStep; }
  //! Stores N; 0 becomes 1.
  void SetStep(int N) { FStep = N == 0 ? 1 : N; }

  // Virtual operations in their fixed order.
  virtual void SetMax(int Total) = 0;
  virtual void Update(int Position) = 0;
  virtual void Finish(int Position) = 0;
  virtual void Reset() = 0;
  virtual void SetErrorText(const std::string& Text) = 0;
  virtual void SetStatusText(const std::string& Text) = 0;

protected:
  int FStep = 1;
};

//! A monitor that shows nothing.
class TMockProgressMonitor : public TProgressMonitor {
public:
  void SetMax(int) override {}
  void Update(int) override {}
  void Finish(int) override {}
  void Reset() override {}
  void SetErrorText(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
};

//! A progress bar as the monitor sees it.
class TProgressBarView {
public:
  virtual ~TProgressBarView() = default;
  virtual void SetMax(int Value) = 0;
  virtual int Max() const = 0;
  virtual void SetPosition(int Value) = 0;
  virtual int Position() const = 0;
};

//! A label with a text and a hint.
class TLabelView {
public:
  virtual ~TLabelView() = default;
  virtual void SetText(const std::string& Text) = 0;
  virtual std::string Text() const = 0;
  virtual void SetHint(const std::string& Hint) = 0;
};
