/*
 * Turns one record element into rows of related tables. Each table's Element path is followed
 * below the elements of its parent table (or below the record), and each match becomes a row. A
 * row's values are read by walking column paths the way the reader does. Shape fills FNodes level
 * by level, so later tables can hang off earlier ones. UnmatchedTables reruns Shape over sample
 * records and explains, for each table that never matched, how far its path got and which element
 * names stood where it stopped.
 */
#include "source/XmlRecordShaper.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "source/XmlColumns.h"
#include "source/XmlElementText.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

//! Whether an element or attribute Name names Part without regard to case, as the reader's column
//! names are compared (ASCII at once, other text case-folded).
bool NamesMatch(const char* Name, const std::string& Part) {
  const char* P = Part.c_str();
  for (;; ++Name, ++P) {
    const unsigned char A = static_cast<unsigned char>(*Name), B = static_cast<unsigned char>(*P);
    if (A == B) {
      if (A == 0) return true;
      continue;
    }
    // At the first differing pair where either byte is non-ASCII, the rest of both names is
    // compared case-folded. The part before has already matched ASCII case-insensitively.
    if (A >= 0x80 || B >= 0x80) return TextUtil::FoldCase(Name) == TextUtil::FoldCase(P);
    if (std::tolower(A) != std::tolower(B)) return false;
  }
}

//! What the reader's walk stored last under one column: an element's text or an attribute.
struct TLastStore {
  pugi::xml_node Element;
  pugi::xml_attribute Attribute;
  // Taking one kind clears the other, so Value reports whichever was stored last.
  void Take(pugi::xml_node E) {
    Element = E;
    Attribute = pugi::xml_attribute();
  }
  void Take(pugi::xml_attribute A) {
    Attribute = A;
    Element = pugi::xml_node();
  }
  std::string Value() const {
    if (Attribute) return Attribute.value();
    if (Element) return XmlElementText::Value(Element);
    return "";
  }
};

//! The reader's walk below Node for the one column Parts (from part I on; Top: Node is the row's
//! element), keeping in Last what it stores last: the attributes of an element before its
//! children, the children a walk visits (XmlColumns::ForEachWalkedChild) in document order, a leaf
//! child's text and then its attributes (as "leaf/attribute"), and an element with child elements
//! walked into.
void WalkForColumn(pugi::xml_node Node, const std::vector<std::string>& Parts, size_t I, bool Top, TLastStore& Last) {
  const size_t N = Parts.size();
  pugi::xml_node LastChild;
  const int E = XmlColumns::CountElements(Node, LastChild);
  // A row's element without child elements is a column of its own name.
  if (Top && E == 0 && N == 1 && NamesMatch(Node.name(), Parts[0])) Last.Take(Node);
  // Attributes can only answer the last part. They are taken before the children, so a matching
  // child met later overrides them.
  if (I + 1 == N)
    for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute())
      if (NamesMatch(A.name(), Parts[I])) Last.Take(A);
  XmlColumns::ForEachWalkedChild(Node, E, LastChild, Top, [&](pugi::xml_node Child) {
    if (!NamesMatch(Child.name(), Parts[I])) return;
    // A leaf child answers the last part with its text, or the part before last with one of its
    // attributes: for Parts a/b, a leaf <a b="x"/> stores its b attribute.
    if (!XmlColumns::FirstElement(Child)) {
      if (I + 1 == N) {
        Last.Take(Child);
      } else if (I + 2 == N) {
        for (pugi::xml_attribute A = Child.first_attribute(); A; A = A.next_attribute())
          if (NamesMatch(A.name(), Parts[I + 1])) Last.Take(A);
      }
    } else if (I + 1 < N) {
      // Only children that have child elements are walked into, and only while parts remain.
      WalkForColumn(Child, Parts, I + 1, false, Last);
    }
  });
}

}  // namespace

size_t TShapedRecord::RowCount() const {
  size_t N = 0;
  for (const auto& T : Tables) N += T.size();
  return N;
}

TXmlRecordShaper::TXmlRecordShaper(const TRelatedTablesOptions& Options) : FOptions(Options) {
  // Element paths are split into steps once here, so Shape only has to walk them.
  for (const TRelatedTable& T : Options.Tables) FPlans.push_back({T.Parent, TextUtil::Split(T.Element, "/")});
  // Slot 0 holds the record and slot T + 1 holds the elements of table T; a Parent number indexes
  // these slots.
  FNodes.resize(FPlans.size() + 1);
}

std::string TXmlRecordShaper::ValueOf(pugi::xml_node Node, const std::string& Source) {
  // An empty or "." source stands for the element's own text. Any other source is walked as a
  // slash-separated column path.
  if (Source == "." || Source.empty()) return XmlElementText::Value(Node);
  TLastStore Last;
  WalkForColumn(Node, TextUtil::Split(Source, "/"), 0, true, Last);
  return Last.Value();
}

void TXmlRecordShaper::Collect(pugi::xml_node From, const std::vector<std::string>& Steps, size_t Step,
                               std::vector<pugi::xml_node>& Out) {
  for (pugi::xml_node C = From.first_child(); C; C = C.next_sibling()) {
    // Unlike column names, steps compare case-sensitively. Every element that matches the full
    // path is collected, depth-first and in document order.
    if (C.type() != pugi::node_element || Steps[Step] != C.name()) continue;
    if (Step + 1 == Steps.size()) Out.push_back(C);
    else Collect(C, Steps, Step + 1, Out);
  }
}

void TXmlRecordShaper::Shape(pugi::xml_node Record, TShapedRecord& Out) {
  Out.Tables.resize(FPlans.size());
  FNodes[0].assign(1, Record);
  size_t Total = 0;
  for (size_t T = 0; T < FPlans.size(); ++T) {
    const TTablePlan& Plan = FPlans[T];
    const TRelatedTable& Table = FOptions.Tables[T];
    std::vector<TShapedRow>& Rows = Out.Tables[T];
    std::vector<pugi::xml_node>& Nodes = FNodes[T + 1];
    Rows.clear();
    Nodes.clear();
    // Tables are shaped in list order. Slot 0 is filled first, and any other slot is filled for
    // this record before table T only if the Parent number is at most T.
    const std::vector<pugi::xml_node>& Parents = FNodes[static_cast<size_t>(Plan.Parent)];
    for (size_t P = 0; P < Parents.size(); ++P) {
      FFound.clear();
      if (!Plan.Steps.empty()) Collect(Parents[P], Plan.Steps, 0, FFound);
      // Total counts rows across all tables of the record, so the limit bounds the whole record
      // rather than one table.
      Total += FFound.size();
      if (Total > MAX_ROWS_PER_RECORD)
        throw Exception("A record holds more than " + std::to_string(MAX_ROWS_PER_RECORD) + " related rows");
      for (size_t I = 0; I < FFound.size(); ++I) {
        TShapedRow Row;
        // Parent is the 0-based index of the owning element among the parent table's elements, and
        // Position is 1-based within that parent. For example, 3 matches under the first parent
        // and 1 under the second give (0,1), (0,2), (0,3), (1,1).
        Row.Parent = static_cast<int>(P);
        Row.Position = static_cast<int>(I + 1);
        Row.Values.reserve(Table.Fields.size());
        for (const TRelatedField& F : Table.Fields) Row.Values.push_back(ValueOf(FFound[I], F.Source));
        Rows.push_back(std::move(Row));
        Nodes.push_back(FFound[I]);
      }
    }
  }
}

std::vector<std::string> TXmlRecordShaper::UnmatchedTables(const std::vector<pugi::xml_node>& Records) {
  const size_t Count = FPlans.size();
  std::vector<bool> Matched(Count, false);
  // Per table: how many steps of its path matched at best, and the element names met below the
  // last element that matched (in the order first met).
  std::vector<size_t> Depth(Count, 0);
  std::vector<std::vector<std::string>> Seen(Count);
  std::vector<bool> ParentMet(Count, false);
  TShapedRecord Shaped;
  for (pugi::xml_node Record : Records) {
    try {
      Shape(Record, Shaped);
    } catch (const std::exception&) {
      // A record whose shaping throws, such as one over the row limit, tells nothing here and is
      // skipped.
      continue;
    }
    for (size_t T = 0; T < Count; ++T) {
      if (!Shaped.Tables[T].empty()) {
        Matched[T] = true;
        continue;
      }
      const TTablePlan& Plan = FPlans[T];
      // FNodes still holds this record's parent elements from Shape. The walk repeats Collect step
      // by step, breadth-wise, to find the step where the path stops matching.
      std::vector<pugi::xml_node> Level = FNodes[static_cast<size_t>(Plan.Parent)];
      if (!Level.empty()) ParentMet[T] = true;
      for (size_t Step = 0; Step < Plan.Steps.size() && !Level.empty(); ++Step) {
        std::vector<pugi::xml_node> Next;
        for (pugi::xml_node N : Level)
          for (pugi::xml_node C = N.first_child(); C; C = C.next_sibling())
            if (C.type() == pugi::node_element && Plan.Steps[Step] == C.name()) Next.push_back(C);
        if (!Next.empty()) {
          Level = std::move(Next);
          continue;
        }
        // Across records only the deepest failing step is kept. A shallower failure is ignored, a
        // deeper one replaces the names seen so far, and an equal one adds to them.
        if (Step < Depth[T]) break;
        if (Step > Depth[T]) Seen[T].clear();
        Depth[T] = Step;
        for (pugi::xml_node N : Level)
          for (pugi::xml_node C = N.first_child(); C; C = C.next_sibling()) {
            if (C.type() != pugi::node_element) continue;
            const std::string Name = C.name();
            if (std::find(Seen[T].begin(), Seen[T].end(), Name) == Seen[T].end()) Seen[T].push_back(Name);
          }
        break;
      }
    }
  }
  std::vector<std::string> Result;
  for (size_t T = 0; T < Count; ++T) {
    if (Matched[T]) continue;
    const TRelatedTable& Table = FOptions.Tables[T];
    const TTablePlan& Plan = FPlans[T];
    // Where names the element where the path last matched. For example, take Element items/item
    // and records whose <items> holds only <entry>: Depth is 1, Where is "the record
    // element/items", and the message ends "below the record element/items there are <entry>."
    std::string Where = Plan.Parent == 0 ? std::string("the record element")
                                         : "the element of related table " + std::to_string(Plan.Parent);
    for (size_t Step = 0; Step < Depth[T]; ++Step) Where += "/" + Plan.Steps[Step];
    std::string Text = "Related table " + std::to_string(T + 1) + " (" + Table.Table + "): its Element \"" +
                       Table.Element + "\" matches no element in the " + std::to_string(Records.size()) +
                       " records sampled from the file";
    // ParentMet stays false when no shaped record had any element of the parent table, so this
    // table's path was never tried.
    if (!ParentMet[T]) {
      Text += " (they hold no element of its parent table)";
    } else if (Seen[T].empty()) {
      Text += "; " + Where + " holds no child element there";
    } else {
      std::string Names;
      for (const std::string& N : Seen[T]) Names += (Names.empty() ? "<" : ", <") + N + ">";
      Text += "; below " + Where + " there are " + Names;
    }
    Result.push_back(Text + ".");
  }
  return Result;
}
