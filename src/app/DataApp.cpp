/*
 * InitGlobals hands PROGRESS_STEP_CAP, 1000, to SetProgressStepCap.
 */
#include "app/DataApp.h"

#include "engine/run/ProgressMonitor.h"

void TDataApp::InitGlobals() { SetProgressStepCap(PROGRESS_STEP_CAP); }
