#include "source/XmlRepeatSurvey.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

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

class TSurveyHandler : public TXmlEventHandler {
public:
  TSurveyHandler(std::vector<std::string> Steps, int Sublevel) : FSteps(std::move(Steps)), FSublevel(std::max(Sublevel, 1)) {
    // "|rec": records of that name anywhere; a path of one step: the root is the record's container.
    FAnyDepth = FSteps.size() == 2 && FSteps[0].empty();
  }

  void StartElement(const char* Name, const char**) override {
    if (FRecordDepth >= 0) {
      // Inside a record: the path of this element relative to the record, up to Sublevel levels.
      const int Level = static_cast<int>(FStack.size()) - FRecordDepth + 1;
      if (Level <= FSublevel) {
        const std::string& Parent = FPaths.back();
        FPath.assign(Parent);
        if (!FPath.empty()) FPath += '/';
        FPath += Name;
        // Under a repeated element everything repeats with it: only the topmost one is named.
        const bool UnderRepeat = !FRepeatedNow.empty() && FRepeatedNow.count(Parent) > 0;
        // The paths met are kept for the whole survey with the last record that held them, so a
        // record of the usual shape costs no allocation.
        auto Seen = FSeen.find(FPath);
        if (Seen == FSeen.end()) {
          FSeen.emplace(FPath, FRecordNumber);
        } else {
          if (Seen->second == FRecordNumber && !UnderRepeat) FRepeatedNow.insert(FPath);
          Seen->second = FRecordNumber;
        }
        FPaths.push_back(FPath);
      } else {
        FPaths.push_back(FPaths.back());
      }
      FStack.emplace_back(Name);
      return;
    }
    FStack.emplace_back(Name);
    if (IsRecord()) {
      FRecordDepth = static_cast<int>(FStack.size());
      FPaths.assign(1, std::string());
      ++FRecordNumber;
      FRepeatedNow.clear();
    }
  }

  void EndElement() override {
    if (FRecordDepth >= 0 && static_cast<int>(FStack.size()) == FRecordDepth) {
      ++Survey.Records;
      for (const std::string& Path : Ordered(FRepeatedNow)) Count(Path);
      FRecordDepth = -1;
      if (Survey.Records >= SURVEY_RECORD_LIMIT) {
        Full = true;
        if (Parser) Parser->Pause();
      }
    } else if (FRecordDepth >= 0) {
      FPaths.pop_back();
    }
    FStack.pop_back();
  }

  void Text(const char*, int) override {}

  TRepeatSurvey Survey;
  //! The survey has read its limit of records.
  bool Full = false;
  //! Paused once the survey has read its limit of records.
  TXmlStreamParser* Parser = nullptr;

private:
  bool IsRecord() const {
    const std::string& Name = FStack.back();
    if (FAnyDepth) return Name == FSteps[1];
    if (FSteps.size() == 1) return FStack.size() == 2;  // the root's children
    if (FStack.size() != FSteps.size()) return false;
    for (size_t I = 0; I < FSteps.size(); ++I)
      if (FStack[I] != FSteps[I]) return false;
    return true;
  }

  //! Paths in the order they were first listed overall, then new ones as found.
  std::vector<std::string> Ordered(const std::set<std::string>& Paths) const {
    std::vector<std::string> Result(Paths.begin(), Paths.end());
    std::stable_sort(Result.begin(), Result.end(), [this](const std::string& A, const std::string& B) {
      return Rank(A) < Rank(B);
    });
    return Result;
  }
  size_t Rank(const std::string& Path) const {
    for (size_t I = 0; I < Survey.Repeated.size(); ++I)
      if (Survey.Repeated[I].Path == Path) return I;
    return Survey.Repeated.size();
  }
  void Count(const std::string& Path) {
    for (TRepeatedChild& C : Survey.Repeated)
      if (C.Path == Path) {
        ++C.Records;
        return;
      }
    Survey.Repeated.push_back({Path, 1});
  }

  std::vector<std::string> FSteps;
  int FSublevel;
  bool FAnyDepth = false;
  std::vector<std::string> FStack;
  int FRecordDepth = -1;
  std::vector<std::string> FPaths;  // per open element inside the record: its path ("" for the record)
  std::unordered_map<std::string, int64_t> FSeen;  // path -> the number of the last record holding it
  int64_t FRecordNumber = 0;
  std::string FPath;
  std::set<std::string> FRepeatedNow;
};

//! The survey's handler on the quick check's events.
class TQuickSurvey : public TXmlQuickCheck::THandler {
public:
  explicit TQuickSurvey(TSurveyHandler& Handler) : FHandler(Handler) {}
  bool StartElement(std::string_view Name) override {
    FName.assign(Name);
    FHandler.StartElement(FName.c_str(), FNoAttributes);
    return true;
  }
  bool EndElement() override {
    FHandler.EndElement();
    return !FHandler.Full;
  }

private:
  TSurveyHandler& FHandler;
  std::string FName;
  const char* FNoAttributes[1] = {nullptr};
};

}  // namespace

struct TRepeatSurveyor::TState {
  TState(const std::string& DataItem, int Sublevel) : Handler(PathSteps(DataItem), Sublevel) {}
  TSurveyHandler Handler;
  std::string Name;
  const char* NoAttributes[1] = {nullptr};
};

TRepeatSurveyor::TRepeatSurveyor(const std::string& DataItem, int Sublevel)
    : FState(std::make_unique<TState>(DataItem, Sublevel)) {}

TRepeatSurveyor::~TRepeatSurveyor() = default;

void TRepeatSurveyor::StartElement(std::string_view Name) {
  if (FState->Handler.Full) return;
  FState->Name.assign(Name);
  FState->Handler.StartElement(FState->Name.c_str(), FState->NoAttributes);
}

void TRepeatSurveyor::EndElement() {
  if (!FState->Handler.Full) FState->Handler.EndElement();
}

TRepeatSurvey TRepeatSurveyor::Result() const {
  TRepeatSurvey Survey = FState->Handler.Survey;
  // As the survey's own pass, which pauses at its limit.
  if (FState->Handler.Full) Survey.Complete = false;
  return Survey;
}

TRepeatSurvey SurveyRepeatedChildren(const std::string& FileName, const std::string& DataItem, int Sublevel) {
  try {
    // The quick check reads most files; a text it leaves undecided is surveyed by the strict parser,
    // which says what is wrong with it.
    TXmlQuickCheck Check(FileName);
    TSurveyHandler Quick(PathSteps(DataItem), Sublevel);
    TQuickSurvey Events(Quick);
    const TXmlQuickCheck::TVerdict Verdict = Check.Run(Events);
    if (Verdict == TXmlQuickCheck::TVerdict::WellFormed) return Quick.Survey;
    if (Verdict == TXmlQuickCheck::TVerdict::Stopped) {
      Quick.Survey.Complete = false;
      return Quick.Survey;
    }
  } catch (const std::exception&) {
  }
  TSurveyHandler Handler(PathSteps(DataItem), Sublevel);
  TXmlStreamParser Parser(FileName, Handler);
  Handler.Parser = &Parser;
  Parser.SetTextEnabled(false);
  // Paused at the limit: the survey ends there, and says so when records may follow.
  if (Parser.Run()) Handler.Survey.Complete = false;
  return Handler.Survey;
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
