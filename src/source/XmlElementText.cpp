/*
 * Computes an element's text value. Of returns a view into the document through OfText when the
 * element has no children, or has one text child and no value of its own. Otherwise it joins the
 * text runs in Scratch, drops the blank runs, trims the result and writes line feeds as CR LF.
 */
#include "source/XmlElementText.h"

#include <algorithm>

namespace XmlElementText {

namespace {

bool IsTextNode(pugi::xml_node N) {
  const pugi::xml_node_type Type = N.type();
  return Type == pugi::node_pcdata || Type == pugi::node_cdata;
}

bool AllBlank(std::string_view Text) { return std::all_of(Text.begin(), Text.end(), IsBlank); }

//! Out becomes its part from Begin to End, with every line feed written as CR LF, in place.
void KeepCrLf(std::string& Out, size_t Begin, size_t End) {
  // End is cut first, so that Begin still counts from the string's start.
  Out.erase(End);
  Out.erase(0, Begin);
  const size_t Feeds = static_cast<size_t>(std::count(Out.begin(), Out.end(), '\n'));
  if (Feeds == 0) return;
  size_t From = Out.size();
  Out.resize(From + Feeds);
  size_t To = Out.size();
  // Copies from the back, so that no byte is overwritten before it moves: "a\nb" grows to four
  // bytes and becomes "a\r\nb".
  while (From > 0) {
    const char C = Out[--From];
    Out[--To] = C;
    if (C == '\n') Out[--To] = '\r';
  }
}

}  // namespace

void AssignCrLf(std::string& Out, std::string_view Text) {
  Out.clear();
  size_t Start = 0;
  for (size_t P = Text.find('\n'); P != std::string_view::npos; P = Text.find('\n', Start)) {
    Out.append(Text.substr(Start, P - Start));
    Out.append("\r\n");
    Start = P + 1;
  }
  Out.append(Text.substr(Start));
}

TElementText Of(pugi::xml_node Element, pugi::xml_node FirstChild, std::string& Scratch) {
  const char* Own = Element.value();
  if (!FirstChild) return OfText(Own, Scratch);
  if (!*Own && !FirstChild.next_sibling() && IsTextNode(FirstChild)) return OfText(FirstChild.value(), Scratch);
  // Run by run: a child element ends the run before it, and a run of blanks only is left out.
  Scratch.assign(Own);
  size_t RunStart = 0;
  const auto EndRun = [&] {
    if (AllBlank(std::string_view(Scratch).substr(RunStart))) Scratch.resize(RunStart);
    RunStart = Scratch.size();
  };
  for (pugi::xml_node C = FirstChild; C; C = C.next_sibling()) {
    // Comments and processing instructions neither end a run nor add text. In "<a> <b/>x<!--c-->y
    // </a>" the run " " is dropped and "xy " trims to "xy".
    if (C.type() == pugi::node_element) EndRun();
    else if (IsTextNode(C)) Scratch += C.value();
  }
  EndRun();
  size_t Begin = 0, End = Scratch.size();
  while (Begin < End && IsBlank(Scratch[Begin])) ++Begin;
  while (End > Begin && IsBlank(Scratch[End - 1])) --End;
  // An all-blank text gives an empty view and leaves the scratch unused.
  if (Begin == End) return {};
  KeepCrLf(Scratch, Begin, End);
  return {Scratch, true};
}

// Returns a copy, since the view may point into the local scratch.
std::string Value(pugi::xml_node Element) {
  std::string Scratch;
  const TElementText T = Of(Element, Scratch);
  return std::string(T.Text);
}

}  // namespace XmlElementText
