#pragma once
// The plain identifiers every proposed name is made of (the tables, columns, sequences and
// constraints of a proposed model): ASCII letters, digits and "_", a letter first, upper case, no
// reserved word. The field map finds a table's columns by the same rule, so that a table made from
// a proposal maps back onto the source it was proposed from.
#include <string>

//! True for a reserved word of the destination's SQL (any letter case).
bool IsReservedWord(const std::string& Name);
//! The plain-identifier form of Name (not yet unique): ASCII letters, digits and "_" kept (every
//! other character becomes "_", a run of them one "_"), upper case, a letter first ("X_" put in
//! front otherwise), cut to MaxLength, "_" added to a reserved word.
std::string PlainIdentifier(const std::string& Name, int MaxLength);
