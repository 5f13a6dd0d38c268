#pragma once
// The columns of XML records: which child elements a walk of a record visits (for its columns and
// for its values: the one-table reader's and the record shaper's), and the discovery of the column
// names and record-on candidates from sample records.
//
// A walk visits the child elements of an element in document order, with two exceptions: an
// element with RUN_WALK_THRESHOLD child elements or more is walked run by run (the first child of
// each run of same-named children, FindRunStarts), and at the top of a record the walk stops before
// a child whose previous sibling bears the last child's name (a record that ends in a run of
// repeated children reads the first of them).
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

#include "text/StringList.h"

namespace XmlColumns {

//! Elements with this many child elements or more are walked run by run (FindRunStarts).
inline constexpr int RUN_WALK_THRESHOLD = 500;
//! Columns and values are looked for at most this many element levels below a record, whatever
//! the depth says, so that the walk's recursion stays well within the stack.
inline constexpr int MAX_WALK_LEVELS = 10000;

inline bool IsElement(pugi::xml_node N) { return N.type() == pugi::node_element; }

//! pugixml's node handle is one pointer, but each of its members is a call into the library: the
//! value walk, which runs for every record, tells an empty handle from the pointer itself.
class TNodeHandle : public pugi::xml_node {
public:
  explicit TNodeHandle(pugi::xml_node N) : pugi::xml_node(N) {}
  bool Empty() const { return _root == nullptr; }
};

inline bool NoNode(pugi::xml_node N) { return TNodeHandle(N).Empty(); }

//! The first element among C and its next siblings.
inline pugi::xml_node FirstElementFrom(pugi::xml_node C) {
  for (; !NoNode(C); C = C.next_sibling())
    if (IsElement(C)) return C;
  return {};
}
inline pugi::xml_node FirstElement(pugi::xml_node N) { return FirstElementFrom(N.first_child()); }
pugi::xml_node NextElement(pugi::xml_node N);
//! Number of child elements of N and the last of them.
int CountElements(pugi::xml_node N, pugi::xml_node& Last);
std::vector<pugi::xml_node> ElementsOf(pugi::xml_node N);

//! The direct children of N that bear Name (order of the document).
void ChildrenNamed(pugi::xml_node N, const std::string& Name, std::vector<pugi::xml_node>& Out);
//! The parts of a record-on path ("a/b", or "a.b" without a "/").
std::vector<std::string> RecordOnParts(const std::string& RecordOn);
//! Number of record-on elements of Record (0 when a part before the last names nothing).
int SubRecordCountOf(pugi::xml_node Record, const std::vector<std::string>& Parts, std::vector<pugi::xml_node>& Found);

//! Indexes of the first child of each run of same-named children of Node (E child elements).
std::vector<int> FindRunStarts(pugi::xml_node Node, int E);

//! Calls Visit(child) for the children of Node (E child elements, the last LastChild) that a walk
//! visits; TopLevel: Node is a record.
template <class TVisit>
void ForEachWalkedChild(pugi::xml_node Node, int E, pugi::xml_node LastChild, bool TopLevel, TVisit&& Visit) {
  if (E >= RUN_WALK_THRESHOLD) {
    const std::vector<pugi::xml_node> Children = ElementsOf(Node);
    for (int Index : FindRunStarts(Node, E)) Visit(Children[static_cast<size_t>(Index)]);
    return;
  }
  const char* Last = LastChild.name();
  const char* Previous = nullptr;
  for (pugi::xml_node C = FirstElement(Node); C; C = NextElement(C)) {
    if (TopLevel && Previous && std::strcmp(Previous, Last) == 0) break;
    Visit(C);
    Previous = C.name();
  }
}

//! Counts the levels of a walk's recursion; raises when it would go deeper than MAX_WALK_LEVELS.
class TWalkLevel {
public:
  explicit TWalkLevel(int& Level);
  TWalkLevel(const TWalkLevel&) = delete;
  TWalkLevel& operator=(const TWalkLevel&) = delete;
  ~TWalkLevel() { --FLevel; }

private:
  int& FLevel;
};

}  // namespace XmlColumns

//! Finds the column names of sample records: every leaf element's path relative to the record
//! ("id", "author/name") and every attribute's (of the record and of the elements walked into),
//! down to Sublevel levels, in the order first met; names that differ in letter case only are one
//! column (the first spelling). Also the record-on candidates: paths of repeated children.
class TXmlColumnFinder {
public:
  //! TextAttributeColumns: the attributes of elements that hold text are columns as well, after
  //! every other column.
  TXmlColumnFinder(int Sublevel, bool TextAttributeColumns);

  //! The columns of Records (or, with none, of Container read as the one record) and, with a
  //! RecordOn path, of its SubRecords (or, with none, of Current's elements one level less deep)
  //! under the prefix RecordOn. Each list is read up to Max of its elements.
  void Find(const std::vector<pugi::xml_node>& Records, pugi::xml_node Container, const std::string& RecordOn,
            const std::vector<pugi::xml_node>& SubRecords, pugi::xml_node Current, size_t Max);

  const TStringList& Names() const { return FNames; }
  //! Starts with an empty entry.
  const TStringList& RecordOnCandidates() const { return FCandidates; }

private:
  void Add(const std::string& Name);
  void FindOnNode(const std::string& Prefix, pugi::xml_node Node, int Depth);

  int FSublevel;
  bool FTextAttributeColumns;
  int FWalkLevel = 0;
  TStringList FNames;
  TStringList FCandidates;
  std::unordered_set<std::string> FSpellings;  // the names as met
  std::unordered_set<std::string> FFolded;     // the names folded
};
