#pragma once
// The one way the interface reports an exception it caught: an error box with the exception's text
// and the place it came from ("(in TMainForm.Logon)"), and the same line on the "Global" log
// ("In TMainForm.Logon, <text>"), so that the run log and an error report say what the box said.
#include <QString>

#include <exception>
#include <string>

class QWidget;

//! E's text; an exception without one is named by its type ("std::runtime_error without a message"),
//! so no report is ever empty.
std::string ExceptionText(const std::exception& E);

//! Logs "In <Place>, <text>" on the "Global" log and answers the text, for a place that reports it
//! in a box or window of its own.
std::string LogException(const std::exception& E, const char* Place);
//! Logs "In <Place>, <text>" and shows the text with "(in <Place>)" under it. Place names the
//! operation as Class.Method.
void ShowException(QWidget* Parent, const std::exception& E, const char* Place);
//! The same for the text of an exception caught earlier (ExceptionText), with what the place adds to it.
void ShowExceptionText(QWidget* Parent, const std::string& Text, const char* Place);
//! The same for something thrown that is not a std::exception (catch (...)).
void ShowUnknownException(QWidget* Parent, const char* Place);
//! The box's text for Text caught at Place.
QString ExceptionBoxText(const std::string& Text, const char* Place);
