#pragma once
// The data-conversion level of the application object: it sets the progress display's step cap.
#include "app/App.h"

class TDataApp : public TApp {
public:
  static constexpr int PROGRESS_STEP_CAP = 1000;
  void InitGlobals() override;

protected:
  TDataApp() = default;
};
