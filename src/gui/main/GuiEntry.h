#pragma once
// The graphical application's entry: InstallGuiEntry hands the application object the function
// that makes the Qt application, installs the interface's handlers into the core, attaches the
// logon dialog and runs the main window. Installing makes no Qt object, so headless runs never
// create one.

//! Installs the entry into the application object's class (TXmlToDB::SetGuiEntry).
void InstallGuiEntry();

//! False, with the reason, when no display is there for the main window (no DISPLAY, no
//! WAYLAND_DISPLAY and no QT_QPA_PLATFORM); checked before the Qt application is made.
bool GuiDisplayAvailable(const char*& Reason);
