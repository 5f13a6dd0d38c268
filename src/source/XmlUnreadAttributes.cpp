#include "source/XmlUnreadAttributes.h"

#include <algorithm>

namespace {

bool HasElementChild(pugi::xml_node Node) {
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element) return true;
  return false;
}

void Walk(pugi::xml_node Node, const std::string& Path, int Depth, std::vector<std::string>& Names) {
  for (pugi::xml_node C = Node.first_child(); C; C = C.next_sibling()) {
    if (C.type() != pugi::node_element) continue;
    const std::string ChildPath = Path + C.name();
    if (HasElementChild(C)) {
      // The walk goes into it (its attributes are columns) while levels are left.
      if (Depth > 1) Walk(C, ChildPath + "/", Depth - 1, Names);
      continue;
    }
    for (pugi::xml_attribute A = C.first_attribute(); A; A = A.next_attribute()) {
      std::string Name = ChildPath + "@" + A.name();
      if (std::find(Names.begin(), Names.end(), Name) == Names.end()) Names.push_back(std::move(Name));
    }
  }
}

}  // namespace

void AddUnreadAttributes(pugi::xml_node Record, int Sublevel, std::vector<std::string>& Names) {
  if (Record) Walk(Record, std::string(), std::max(Sublevel, 1), Names);
}

std::string UnreadAttributesNote(const std::vector<std::string>& Names) {
  if (Names.empty()) return {};
  std::string Note = "Attributes not loaded (an element that holds text gives its text only): ";
  for (size_t I = 0; I < Names.size(); ++I) Note += (I ? ", " : "") + Names[I];
  return Note;
}
