#pragma once
// The attributes the reader's column rules leave out of a record: an element that holds text (or
// nothing) gives its text as one column, and its own attributes are not read
// (<price currency="EUR">12.50</price> gives price, never its currency). The source page names them
// so that nobody loads amounts in several currencies side by side without knowing.
#include <string>
#include <vector>

#include <pugixml.hpp>

//! Adds to Names, in the order first met and each once, the attributes that the reader's walk of
//! Record to Sublevel levels leaves out, as "<element path>@<attribute>" relative to the record
//! ("price@currency", "line/qty@unit"). The record's own attributes and those of elements the walk
//! goes into are read, so they are not named.
void AddUnreadAttributes(pugi::xml_node Record, int Sublevel, std::vector<std::string>& Names);

//! The source page's line for Names, empty when there is none: "Attributes not loaded (an element
//! that holds text gives its text only): price@currency, qty@unit".
std::string UnreadAttributesNote(const std::vector<std::string>& Names);
