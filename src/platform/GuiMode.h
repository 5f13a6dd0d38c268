#pragma once
// Whether the program runs with its main window. The application object sets the flag just before
// the main window is created and clears it when it is destroyed; lower layers (the session executor,
// the file source options) only read it.

//! True when the application object exists and its main-window mode has started.
bool IsGuiMode();
//! Called by the application object only.
void SetGuiMode(bool Value);
