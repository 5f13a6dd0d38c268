#pragma once
// The value an element's text gives, one rule for every reader of records (the one-table reader's
// columns and the record shaper's child-table fields):
// - the element's character data is taken run by run, a run being the text between two tags of
//   elements (comments, processing instructions and CDATA markup do not end a run; the text of a
//   CDATA section is part of its run);
// - a run of blanks only (characters up to the space) is left out: it is the layout between child
//   elements, which a record's tree may hold or not depending on how it was parsed;
// - the runs left are joined, the blanks around the whole are trimmed, and every line feed is
//   written as CR LF. An empty result is no value.
// A tree built with or without blank text nodes, with an element's first text stored as its own
// value or as a text child, gives the same value.
#include <cstring>
#include <string>
#include <string_view>

#include <pugixml.hpp>

//! An element's value: a view into the document, or the whole of the caller's scratch string
//! (InScratch) when the text had to be joined or its line feeds written as CR LF. Valid while both
//! live unchanged.
struct TElementText {
  std::string_view Text;
  bool InScratch = false;
};

namespace XmlElementText {

//! A character that trimming takes away and that a run of blanks is made of.
inline bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

//! Writes Text with every line feed as CR LF into Out.
void AssignCrLf(std::string& Out, std::string_view Text);

//! The value of an element whose whole text is the zero-terminated Text (no text child besides).
[[gnu::always_inline]] inline TElementText OfText(const char* Text, std::string& Scratch) {
  const size_t Size = std::strlen(Text);
  size_t Begin = 0, End = Size;
  while (Begin < End && IsBlank(Text[Begin])) ++Begin;
  while (End > Begin && IsBlank(Text[End - 1])) --End;
  const std::string_view Trimmed(Text + Begin, End - Begin);
  if (Trimmed.empty() || std::memchr(Trimmed.data(), '\n', Trimmed.size()) == nullptr) return {Trimmed, false};
  AssignCrLf(Scratch, Trimmed);
  return {Scratch, true};
}

//! The value of Element, whose first child is FirstChild (passed by a caller that has it at hand).
TElementText Of(pugi::xml_node Element, pugi::xml_node FirstChild, std::string& Scratch);

inline TElementText Of(pugi::xml_node Element, std::string& Scratch) {
  return Of(Element, Element.first_child(), Scratch);
}

//! The value of Element as a string of its own.
std::string Value(pugi::xml_node Element);

}  // namespace XmlElementText
