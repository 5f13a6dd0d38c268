#pragma once
// One value as a field of delimited text: a comma-separated file (RFC 4180) or the tab-separated
// text spreadsheets take from the clipboard. A value is written as it is, or, when it holds the
// separator, a double quote, a carriage return or a line feed, inside double quotes with each
// quote doubled; a reader then gets the value back whole, line breaks included.
#include <string>
#include <string_view>

//! Appends Value to Out as one field separated by Separator.
void AppendDelimitedField(std::string& Out, std::string_view Value, char Separator);
//! Value as one field separated by Separator.
std::string DelimitedField(std::string_view Value, char Separator);
