/*
 * Discovers the column names and record-on candidates of sample XML records, along with the
 * element helpers the walk uses. Find clears its lists, then runs FindOnNode over up to Max
 * records (or the container) and over the sub-records under the RecordOn prefix, then optionally
 * over the attributes of text elements. FindOnNode adds leaf and attribute paths through Add,
 * notes repeated children as candidates and recurses through ForEachWalkedChild. Each call holds a
 * TWalkLevel on FWalkLevel.
 */
#include "source/XmlColumns.h"

#include <algorithm>
#include <unordered_map>

#include "source/XmlRecordScan.h"
#include "source/XmlUnreadAttributes.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace XmlColumns {

pugi::xml_node NextElement(pugi::xml_node N) {
  for (pugi::xml_node C = N.next_sibling(); C; C = C.next_sibling())
    if (IsElement(C)) return C;
  return {};
}

int CountElements(pugi::xml_node N, pugi::xml_node& Last) {
  int E = 0;
  Last = {};
  for (pugi::xml_node C = N.first_child(); C; C = C.next_sibling())
    if (IsElement(C)) {
      ++E;
      Last = C;
    }
  return E;
}

std::vector<pugi::xml_node> ElementsOf(pugi::xml_node N) {
  std::vector<pugi::xml_node> Out;
  for (pugi::xml_node C = FirstElement(N); C; C = NextElement(C)) Out.push_back(C);
  return Out;
}

// Out is cleared first, so a reused vector holds only this call's matches; an empty Name matches
// nothing.
void ChildrenNamed(pugi::xml_node N, const std::string& Name, std::vector<pugi::xml_node>& Out) {
  Out.clear();
  if (Name.empty()) return;
  const char* Wanted = Name.c_str();
  for (pugi::xml_node C = N.first_child(); C; C = C.next_sibling())
    if (IsElement(C) && SameName(C.name(), Wanted)) Out.push_back(C);
}

// A "/" anywhere, or no "." at all, splits on "/": "a/b.c" gives "a" and "b.c", while "a.b" gives
// "a" and "b".
std::vector<std::string> RecordOnParts(const std::string& RecordOn) {
  bool BySlash = RecordOn.find('/') != std::string::npos || RecordOn.find('.') == std::string::npos;
  return TextUtil::Split(RecordOn, BySlash ? "/" : ".");
}

// Only the first match of each part before the last is searched. For parts "a" and "b", the count
// is that of the "b" children of Record's first "a", and Found holds those "b" elements.
int SubRecordCountOf(pugi::xml_node Record, const std::vector<std::string>& Parts, std::vector<pugi::xml_node>& Found) {
  pugi::xml_node Parent = Record;
  for (size_t I = 0; I < Parts.size(); ++I) {
    ChildrenNamed(Parent, Parts[I], Found);
    if (I + 1 == Parts.size()) return static_cast<int>(Found.size());
    if (Found.empty()) return 0;
    Parent = Found.front();
  }
  return 0;
}

// Counts each name over all child elements, then jumps from a run's start by its name's count. For
// names a,a,b,b,b,c and E 6 the starts are 0 and 2; index 5 is not below E-1, so the loop stops.
std::vector<int> FindRunStarts(pugi::xml_node Node, int E) {
  std::unordered_map<std::string_view, int> Counts;
  std::vector<pugi::xml_node> Children = ElementsOf(Node);
  for (pugi::xml_node C : Children) ++Counts[C.name()];
  std::vector<int> Starts;
  int Index = 0;
  while (Index < E - 1 && Index < static_cast<int>(Children.size())) {
    Starts.push_back(Index);
    Index += Counts[Children[static_cast<size_t>(Index)].name()];
  }
  return Starts;
}

// The increment is undone before raising because a destructor never runs for an object whose
// constructor threw, so the shared counter stays balanced.
TWalkLevel::TWalkLevel(int& Level) : FLevel(Level) {
  if (++FLevel > MAX_WALK_LEVELS) {
    --FLevel;
    throw Exception("Elements are nested more than " + std::to_string(MAX_WALK_LEVELS) + " levels deep below a record");
  }
}

}  // namespace XmlColumns

using namespace XmlColumns;

TXmlColumnFinder::TXmlColumnFinder(int Sublevel, bool TextAttributeColumns)
    : FSublevel(Sublevel), FTextAttributeColumns(TextAttributeColumns) {}

// FFolded holds the case-folded names, so "ID" met after "id" adds nothing and the first spelling
// stays the column.
void TXmlColumnFinder::Add(const std::string& Name) {
  // A spelling met before names a column already: the sample records mostly repeat their names.
  if (FSpellings.count(Name) != 0) return;
  if (!FFolded.insert(TextUtil::FoldCase(Name)).second) return;
  FSpellings.insert(Name);
  FNames.Add(Name);
}

void TXmlColumnFinder::Find(const std::vector<pugi::xml_node>& Records, pugi::xml_node Container,
                            const std::string& RecordOn, const std::vector<pugi::xml_node>& SubRecords,
                            pugi::xml_node Current, size_t Max) {
  // Every list is cleared so that one finder can serve several calls.
  FNames.Clear();
  FSpellings.clear();
  FFolded.clear();
  FCandidates.Clear();
  FCandidates.Add("");
  if (!Records.empty()) {
    const size_t N = std::min(Records.size(), Max);
    for (size_t I = 0; I < N; ++I) FindOnNode("", Records[I], FSublevel);
  } else {
    FindOnNode("", Container, FSublevel);
  }
  if (!RecordOn.empty()) {
    if (!SubRecords.empty()) {
      const size_t N = std::min(SubRecords.size(), Max);
      for (size_t I = 0; I < N; ++I) FindOnNode(RecordOn, SubRecords[I], FSublevel);
    } else {
      FindOnNode(RecordOn, Current, FSublevel - 1);
    }
  }
  if (FTextAttributeColumns) {
    // After every other column, so that the columns of the usual rules keep their places.
    std::vector<std::string> Unread;
    if (!Records.empty()) {
      const size_t N = std::min(Records.size(), Max);
      for (size_t I = 0; I < N; ++I) AddUnreadAttributes(Records[I], FSublevel, Unread);
    } else {
      AddUnreadAttributes(Container, FSublevel, Unread);
    }
    for (std::string& Name : Unread) {
      // The last "@" of each name becomes "/", so an unread attribute takes the path form of the
      // other columns: "x@y" gives "x/y".
      Name[Name.rfind('@')] = '/';
      if (FNames.IndexOf(Name) < 0) Add(Name);
    }
  }
}

void TXmlColumnFinder::FindOnNode(const std::string& Prefix, pugi::xml_node Node, int Depth) {
  TWalkLevel Guard(FWalkLevel);
  std::string P = Prefix.empty() ? std::string() : Prefix + "/";
  bool HasAttributes = static_cast<bool>(Node.first_attribute());
  pugi::xml_node LastChild;
  int E = CountElements(Node, LastChild);
  // An element without child elements or attributes is a column itself; one with attributes gives
  // its attribute columns instead.
  if (E == 0 && !HasAttributes) Add(P + Node.name());
  for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute()) Add(P + A.name());
  if (E == 0) return;

  pugi::xml_node First = FirstElement(Node);
  auto AddCandidate = [&](const char* Name) {
    std::string Candidate = P + Name;
    if (FCandidates.IndexOf(Candidate) < 0) FCandidates.Add(Candidate);
  };
  // A large element is a candidate when its first two elements share a name; a smaller one when
  // its first and last do, or its last two do. For children a,b,c,c the candidate is "c".
  if (E >= RUN_WALK_THRESHOLD) {
    if (std::strcmp(NextElement(First).name(), First.name()) == 0) AddCandidate(First.name());
  } else if (E > 1) {
    // A list of same-named children, or a record that ends in a run of repeated children.
    pugi::xml_node BeforeLast = LastChild.previous_sibling();
    while (BeforeLast && !IsElement(BeforeLast)) BeforeLast = BeforeLast.previous_sibling();
    if (std::strcmp(First.name(), LastChild.name()) == 0) AddCandidate(First.name());
    else if (BeforeLast && std::strcmp(BeforeLast.name(), LastChild.name()) == 0) AddCandidate(LastChild.name());
  }
  // TopLevel holds only for an empty prefix, so the stop before a trailing run applies to records
  // and not to sub-records read under RecordOn. A child with child elements is recursed into only
  // while Depth exceeds 1; at Depth 1 it adds nothing.
  ForEachWalkedChild(Node, E, LastChild, P.empty(), [&](pugi::xml_node Child) {
    std::string Key = P + Child.name();
    if (!FirstElement(Child)) Add(Key);
    else if (Depth > 1) FindOnNode(Key, Child, Depth - 1);
  });
}
