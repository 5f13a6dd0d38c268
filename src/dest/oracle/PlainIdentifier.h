#pragma once
// The identifier rules of the destination's DDL. Plain identifiers are what every proposed name is
// made of (the tables, columns, sequences and constraints of a proposed model): ASCII letters,
// digits and "_", a letter first, upper case, no reserved word. The field map finds a table's
// columns by the same rule, so that a table made from a proposal maps back onto the source it was
// proposed from. Bare identifiers are the names the server reads without quotes. Lengths are
// counted in characters (code points).
#include <set>
#include <string>

//! The first MaxLength characters of Name (a UTF-8 character is never split; none for MaxLength <= 0).
std::string CutName(const std::string& Name, int MaxLength);
//! True for a reserved word of the destination's SQL (any letter case).
bool IsReservedWord(const std::string& Name);
//! True for a character a plain identifier may hold (ASCII letter, digit, "_").
bool IsPlainIdentifierChar(char C);
//! The plain-identifier form of Name (not yet unique): ASCII letters, digits and "_" kept (every
//! other character becomes "_", a run of them one "_"), upper case, a letter first ("X_" put in
//! front otherwise), cut to MaxLength, "_" added to a reserved word.
std::string PlainIdentifier(const std::string& Name, int MaxLength);
//! A message naming what is wrong with Name as a plain identifier of at most MaxLength
//! characters, or "" when it is one.
std::string ValidateIdentifier(const std::string& Name, int MaxLength);

//! Base, or Base with "_2", "_3", ... in place of its end (within MaxLength characters), whichever
//! is first not in Used (which holds upper-case names: case is ignored); the result is added to
//! Used. The rule every proposed name follows ("Propose Tables" and "New Table") so that none is
//! taken already.
std::string UniqueName(const std::string& Base, int MaxLength, std::set<std::string>& Used);
//! UniqueName of the plain identifier made from Name.
std::string ProposeIdentifier(const std::string& Name, int MaxLength, std::set<std::string>& Used);

//! True when the server reads Name written without quotes as this one name: a letter first, then
//! letters, digits, "_", "$" and "#" (the bytes of non-ASCII characters count as letters). It
//! stores such a name in upper case.
bool IsBareIdentifier(const std::string& Name);
