#include "source/XmlRepeatSurvey.h"

#include <algorithm>
#include <cstdint>

#include "engine/session/ConvertSessionCmdHandler.h"
#include "source/XmlQuickCheck.h"
#include "source/XmlStream.h"
#include "text/TextUtil.h"

namespace {

//! The element names of a data item path: "<a>|<b>|<rec>" gives a, b, rec; "|rec" gives "", rec.
std::vector<std::string> PathSteps(const std::string& DataItem) {
  std::vector<std::string> Steps;
  for (std::string Part : TextUtil::Split(TextUtil::Trim(DataItem), "|")) {
    const size_t Lt = Part.find('<');
    const size_t Start = Lt == std::string::npos ? 0 : Lt + 1;
    const size_t Gt = Part.find('>', Start);
    Steps.push_back(TextUtil::Trim(Part.substr(Start, Gt == std::string::npos ? std::string::npos : Gt - Start)));
  }
  return Steps;
}

//! The survey over element events. The paths met inside records are kept as a tree of nodes, each
//! with the last record that held it, so that a record costs one look-up per element (the next child
//! in the order met before, as a rule) and no allocation once the shapes of the records are known.
class TSurvey {
public:
  TSurvey(std::vector<std::string> Steps, int Sublevel) : FSteps(std::move(Steps)), FSublevel(std::max(Sublevel, 1)) {
    // "|rec": records of that name anywhere; a path of one step: the root is the record's container.
    FAnyDepth = FSteps.size() == 2 && FSteps[0].empty();
    FNodes.emplace_back();  // the record itself, path ""
    FPaths.emplace_back();
    FChildren.emplace_back();
    FOpen.resize(64);
  }

  void StartElement(std::string_view Name) {
    if (!NextChild(Name)) OtherStart(Name);
  }

  //! False once the survey has read its limit of records.
  bool EndElement() {
    const int Depth = FDepth--;
    if (FMatched >= Depth) FMatched = Depth - 1;
    if (FRecordDepth < 0) return true;
    if (Depth != FRecordDepth) {
      --FOpenCount;
      return true;
    }
    ++Survey.Records;
    if (!FRepeatedNow.empty()) CountRepeated();
    FRecordDepth = -1;
    if (Survey.Records >= SURVEY_RECORD_LIMIT) Full = true;
    return !Full;
  }

  TRepeatSurvey Survey;
  //! The survey has read its limit of records.
  bool Full = false;

private:
  //! A path met inside records (what a record's element needs; its path and children are kept
  //! apart, in FPaths and FChildren).
  struct TNode {
    std::string Name;
    int64_t LastRecord = 0;    // the number of the last record that held it
    int64_t RepeatedIn = 0;    // the record in which it was found repeated
    int32_t Expected = -1;     // the child looked for first: the one after the child found last
    int32_t NextSibling = -1;  // the parent's child found after this one (after the last: the first)
    int32_t Listed = -1;       // its place in Survey.Repeated
  };

  //! The usual element, taken without a call: inside a record, below the sublevel or the child met
  //! next in the records before, met once so far in this one (a short name, room on the stack).
  //! False leaves the element to OtherStart(), nothing changed.
  bool NextChild(std::string_view Name) {
    const int Depth = FDepth + 1;
    if (FRecordDepth < 0 || FOpenCount == FOpen.size()) return false;
    const int32_t Parent = FOpen[FOpenCount - 1];
    if (Depth - FRecordDepth > FSublevel) {
      // Below the sublevel: not looked at.
      FOpen[FOpenCount++] = Parent;
      FDepth = Depth;
      return true;
    }
    TNode& P = FNodes[static_cast<size_t>(Parent)];
    const int32_t C = P.Expected;
    if (C < 0) return false;
    TNode& N = FNodes[static_cast<size_t>(C)];
    if (N.LastRecord == FRecordNumber || N.Name.size() != Name.size() || Name.size() > 16 ||
        !TXmlQuickCheck::SameShortBytes(N.Name.data(), Name.data(), Name.size()))
      return false;
    P.Expected = N.NextSibling;
    N.LastRecord = FRecordNumber;
    FOpen[FOpenCount++] = C;
    FDepth = Depth;
    return true;
  }

  [[gnu::noinline]] void OtherStart(std::string_view Name) {
    const int Depth = ++FDepth;
    if (FRecordDepth < 0) {
      OutsideRecord(Name, Depth);
      return;
    }
    if (FOpenCount == FOpen.size()) FOpen.resize(2 * FOpen.size());
    // Inside a record: the path of this element relative to the record, up to Sublevel levels.
    const int32_t Parent = FOpen[FOpenCount - 1];
    if (Depth - FRecordDepth > FSublevel) {
      FOpen[FOpenCount++] = Parent;
      return;
    }
    const int32_t Node = Child(Parent, Name);
    TNode& N = FNodes[static_cast<size_t>(Node)];
    // Under a repeated element everything repeats with it: only the topmost one is named.
    if (N.LastRecord == FRecordNumber && N.RepeatedIn != FRecordNumber &&
        FNodes[static_cast<size_t>(Parent)].RepeatedIn != FRecordNumber) {
      N.RepeatedIn = FRecordNumber;
      FRepeatedNow.push_back(Node);
    }
    N.LastRecord = FRecordNumber;
    FOpen[FOpenCount++] = Node;
  }

  //! The node of Parent's child Name, made when new; the child after it is looked for first next.
  int32_t Child(int32_t Parent, std::string_view Name) {
    std::vector<int32_t>& Children = FChildren[static_cast<size_t>(Parent)];
    for (const int32_t C : Children)
      if (FNodes[static_cast<size_t>(C)].Name == Name) {
        FNodes[static_cast<size_t>(Parent)].Expected = FNodes[static_cast<size_t>(C)].NextSibling;
        return C;
      }
    const auto Node = static_cast<int32_t>(FNodes.size());
    TNode N;
    N.Name.assign(Name);
    N.NextSibling = Children.empty() ? Node : Children.front();
    if (!Children.empty()) FNodes[static_cast<size_t>(Children.back())].NextSibling = Node;
    Children.push_back(Node);
    const std::string& Path = FPaths[static_cast<size_t>(Parent)];
    FPaths.push_back(Path.empty() ? std::string(Name) : Path + "/" + std::string(Name));
    FChildren.emplace_back();
    FNodes.push_back(std::move(N));
    FNodes[static_cast<size_t>(Parent)].Expected = FNodes[static_cast<size_t>(Node)].NextSibling;
    return Node;
  }

  //! An element outside the records: a record, or one on the way to the records.
  void OutsideRecord(std::string_view Name, int Depth) {
    bool Record;
    if (FAnyDepth) {
      Record = Name == FSteps[1];
    } else if (FSteps.size() == 1) {
      Record = Depth == 2;  // the root's children
    } else {
      // The open elements from the root on that follow the path.
      if (FMatched == Depth - 1 && static_cast<size_t>(Depth) <= FSteps.size() &&
          Name == FSteps[static_cast<size_t>(Depth - 1)])
        FMatched = Depth;
      Record = static_cast<size_t>(Depth) == FSteps.size() && FMatched == Depth;
    }
    if (Record) {
      FRecordDepth = Depth;
      FOpen[0] = 0;
      FOpenCount = 1;
      ++FRecordNumber;
      FRepeatedNow.clear();
    }
  }

  //! Counts the record for the elements that repeated in it: those listed already in their places,
  //! new ones behind them in the order of their paths.
  void CountRepeated() {
    std::vector<int32_t>& New = FNewlyRepeated;
    New.clear();
    for (const int32_t Node : FRepeatedNow) {
      const TNode& N = FNodes[static_cast<size_t>(Node)];
      if (N.Listed >= 0) ++Survey.Repeated[static_cast<size_t>(N.Listed)].Records;
      else New.push_back(Node);
    }
    std::sort(New.begin(), New.end(), [this](int32_t A, int32_t B) {
      return FPaths[static_cast<size_t>(A)] < FPaths[static_cast<size_t>(B)];
    });
    for (const int32_t Node : New) {
      TNode& N = FNodes[static_cast<size_t>(Node)];
      N.Listed = static_cast<int32_t>(Survey.Repeated.size());
      Survey.Repeated.push_back({FPaths[static_cast<size_t>(Node)], 1});
    }
  }

  std::vector<std::string> FSteps;
  int FSublevel;
  bool FAnyDepth = false;
  int FDepth = 0;         // elements open
  int FMatched = 0;       // of them, those from the root on that follow the path
  int FRecordDepth = -1;  // the record's depth while one is open
  std::vector<TNode> FNodes;
  std::vector<std::string> FPaths;                 // per node: its path relative to the record
  std::vector<std::vector<int32_t>> FChildren;     // per node: its children in the order found
  // Per open element inside the record: its node (the record's is 0; an element below the sublevel
  // has its parent's); the first FOpenCount are in use.
  std::vector<int32_t> FOpen;
  size_t FOpenCount = 0;
  int64_t FRecordNumber = 0;
  std::vector<int32_t> FRepeatedNow;
  std::vector<int32_t> FNewlyRepeated;
};

//! The survey on the strict parser's events; pauses it at the survey's limit of records.
class TSurveyHandler : public TXmlEventHandler {
public:
  TSurveyHandler(TSurvey& Survey, TXmlStreamParser*& Parser) : FSurvey(Survey), FParser(Parser) {}
  void StartElement(const char* Name, const char**) override { FSurvey.StartElement(Name); }
  void EndElement() override {
    FSurvey.EndElement();
    if (FSurvey.Full && FParser) FParser->Pause();
  }
  void Text(const char*, int) override {}

private:
  TSurvey& FSurvey;
  TXmlStreamParser*& FParser;
};

//! The survey on the quick check's events; stops it at the survey's limit of records.
class TQuickSurvey : public TXmlQuickCheck::THandler {
public:
  explicit TQuickSurvey(TSurvey& Survey) : FSurvey(Survey) {}
  bool StartElement(std::string_view Name) override {
    FSurvey.StartElement(Name);
    return true;
  }
  bool EndElement() override { return FSurvey.EndElement(); }

private:
  TSurvey& FSurvey;
};

}  // namespace

struct TRepeatSurveyor::TState {
  TState(const std::string& DataItem, int Sublevel) : Survey(PathSteps(DataItem), Sublevel) {}
  TSurvey Survey;
};

TRepeatSurveyor::TRepeatSurveyor(const std::string& DataItem, int Sublevel)
    : FState(std::make_unique<TState>(DataItem, Sublevel)) {}

TRepeatSurveyor::~TRepeatSurveyor() = default;

void TRepeatSurveyor::StartElement(std::string_view Name) {
  if (!FState->Survey.Full) FState->Survey.StartElement(Name);
}

bool TRepeatSurveyor::EndElement() {
  TSurvey& Survey = FState->Survey;
  return !Survey.Full && Survey.EndElement();
}

TSurveyorEvents::TSurveyorEvents(TRepeatSurveyor& Surveyor) : FState(*Surveyor.FState) {}

bool TSurveyorEvents::StartElement(std::string_view Name) {
  if (!FState.Survey.Full) FState.Survey.StartElement(Name);
  return true;
}

bool TSurveyorEvents::EndElement() {
  TSurvey& Survey = FState.Survey;
  return !Survey.Full && Survey.EndElement();
}

TRepeatSurvey TRepeatSurveyor::Result() const {
  TRepeatSurvey Survey = FState->Survey.Survey;
  // As the survey's own pass, which pauses at its limit.
  if (FState->Survey.Full) Survey.Complete = false;
  return Survey;
}

TRepeatSurvey SurveyRepeatedChildren(const std::string& FileName, const std::string& DataItem, int Sublevel) {
  try {
    // The quick check reads most files; a text it leaves undecided is surveyed by the strict parser,
    // which says what is wrong with it.
    TXmlQuickCheck Check(FileName);
    TSurvey Quick(PathSteps(DataItem), Sublevel);
    TQuickSurvey Events(Quick);
    // A stop of the command-line run ends it as the limit does: the survey only adds a note.
    const TXmlQuickCheck::TVerdict Verdict = Check.Run(Events, &CmdLineStopFlag());
    if (Verdict == TXmlQuickCheck::TVerdict::WellFormed) return Quick.Survey;
    if (Verdict == TXmlQuickCheck::TVerdict::Stopped) {
      Quick.Survey.Complete = false;
      return Quick.Survey;
    }
  } catch (const std::exception&) {
  }
  TSurvey Survey(PathSteps(DataItem), Sublevel);
  TXmlStreamParser* Paused = nullptr;
  TSurveyHandler Handler(Survey, Paused);
  TXmlStreamParser Parser(FileName, Handler);
  Paused = &Parser;
  Parser.SetTextEnabled(false);
  // Paused at the limit: the survey ends there, and says so when records may follow.
  if (Parser.Run()) Survey.Survey.Complete = false;
  return Survey.Survey;
}

std::string RepeatedChildWarning(const TRepeatSurvey& Survey, const std::string& RecordName) {
  if (Survey.Empty()) return "";
  std::string Elements, Counts;
  for (size_t I = 0; I < Survey.Repeated.size(); ++I) {
    const TRepeatedChild& C = Survey.Repeated[I];
    if (I > 0) Elements += ", ";
    Elements += C.Path + " in " + std::to_string(C.Records) + " of " + (Survey.Complete ? "" : "the first ") +
                std::to_string(Survey.Records) + " " + RecordName + " records";
  }
  const std::string& First = Survey.Repeated.front().Path;
  return "Repeated element " + Elements + ": only one occurrence per record is loaded; set Record On to " +
         First + " to load one row per occurrence.";
}
