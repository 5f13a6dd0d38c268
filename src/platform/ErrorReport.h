#pragma once
// The way the core asks for the error-report dialog without knowing the GUI: the GUI (or the
// headless front end) installs a handler; without one the request is logged at error level on the
// "Global" logger. In interactive mode the application also publishes its error capture, a small
// memory log of error lines, that a run checks afterwards to decide whether to show a report.
#include <functional>
#include <string>

class TMemoryLogAppender;

using TErrorReportHandler = std::function<void(const std::string& Message)>;

//! Installs the handler (an empty one restores the default).
void SetErrorReportHandler(TErrorReportHandler Handler);
//! Shows the error-report dialog with Message.
void ShowErrorReport(const std::string& Message);

//! The error capture of interactive mode, or null (command line). Not owned.
TMemoryLogAppender* ErrorCapture();
void SetErrorCapture(TMemoryLogAppender* Capture);
