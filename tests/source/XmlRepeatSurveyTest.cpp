// Child elements that repeat inside a record lose all but their last occurrence unless Record On is
// set: the survey names them and counts the records that had them, and the source options log one
// warning line saying so when a run prepares the source.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <set>

#include "source/XmlReader.h"
#include "source/XmlRepeatSurvey.h"
#include "source/XmlSourceOptions.h"
#include "support/TestSupport.h"

namespace {

struct TSurveyCase {
  const char* Name;
  const char* Xml;
  const char* DataItem;
  int Sublevel;
  int Records;
  const char* Expected;  // "Path:records,Path:records"
};

void PrintTo(const TSurveyCase& C, std::ostream* Os) { *Os << C.Name; }

std::string Listed(const TRepeatSurvey& S) {
  std::string Out;
  for (const TRepeatedChild& C : S.Repeated) Out += (Out.empty() ? "" : ",") + C.Path + ":" + std::to_string(C.Records);
  return Out;
}

//! The survey the reader made on its way is the survey's own: records, completeness, repeats.
void ExpectSameSurvey(const TRepeatSurvey& Made, const TRepeatSurvey& Own) {
  EXPECT_EQ(Made.Records, Own.Records);
  EXPECT_EQ(Made.Complete, Own.Complete);
  EXPECT_EQ(Listed(Made), Listed(Own));
}

//! Opens R on File with the data item path and sublevel of a survey.
void OpenReader(TXmlReader& R, const std::string& File, const char* DataItem, int Sublevel) {
  R.SetFileName(File);
  R.SetDataItem(DataItem);
  R.SetSublevel(Sublevel);
  R.Open();
}

class XmlRepeatSurveyTest : public ::testing::TestWithParam<TSurveyCase> {};

TEST_P(XmlRepeatSurveyTest, NamesTheRepeatedElementsAndCountsTheirRecords) {
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("in.xml");
  TestSupport::WriteFile(File, GetParam().Xml);
  const TRepeatSurvey S = SurveyRepeatedChildren(File, GetParam().DataItem, GetParam().Sublevel);
  EXPECT_EQ(S.Records, GetParam().Records);
  EXPECT_EQ(Listed(S), GetParam().Expected);
}

const char* const INVOICES =
    "<Invoices><Invoice><No>1</No><Line><Qty>1</Qty></Line><Line><Qty>2</Qty></Line></Invoice>"
    "<Invoice><No>2</No><Line><Qty>5</Qty></Line></Invoice>"
    "<Invoice><No>3</No><Line><Qty>1</Qty></Line><Line><Qty>2</Qty></Line><Line><Qty>3</Qty></Line></Invoice>"
    "</Invoices>";

INSTANTIATE_TEST_SUITE_P(
    Records, XmlRepeatSurveyTest,
    ::testing::Values(
        TSurveyCase{"LinesUnderInvoices", INVOICES, "<Invoices>|<Invoice>", 1, 3, "Line:2"},
        // A deeper walk names the repeated element, not each element below it.
        TSurveyCase{"OnlyTheTopmostRepeat", INVOICES, "<Invoices>|<Invoice>", 3, 3, "Line:2"},
        TSurveyCase{"RecordTagForm", INVOICES, "|Invoice", 1, 3, "Line:2"},
        TSurveyCase{"NothingRepeats", "<r><i><a>1</a><b>2</b></i><i><a>3</a></i></r>", "<r>|<i>", 1, 2, ""},
        TSurveyCase{"NestedRepeatWithinOneChild",
                    "<r><i><h><n>1</n><n>2</n></h></i><i><h><n>3</n></h><t>x</t><t>y</t></i></r>", "<r>|<i>", 2, 2,
                    "h/n:1,t:1"},
        TSurveyCase{"BeyondTheSublevelIsNotLookedAt",
                    "<r><i><h><n>1</n><n>2</n></h></i></r>", "<r>|<i>", 1, 1, ""},
        TSurveyCase{"OtherContainersAreNotRecords",
                    "<d><a><i><x>1</x><x>2</x></i></a><b><i><x>1</x><x>2</x></i></b></d>", "<d>|<a>|<i>", 1, 1, "x:1"}),
    [](const ::testing::TestParamInfo<TSurveyCase>& Info) { return std::string(Info.param.Name); });

TEST(XmlRepeatSurvey, WarningNamesTheElementTheRecordsAndTheChoice) {
  TRepeatSurvey S;
  S.Records = 3;
  S.Repeated = {{"Line", 2}};
  EXPECT_EQ(RepeatedChildWarning(S, "Invoice"),
            "Repeated element Line in 2 of 3 Invoice records: only one occurrence per record is loaded; "
            "set Record On to Line to load one row per occurrence.");
  EXPECT_EQ(RepeatedChildWarning(TRepeatSurvey{}, "Invoice"), "");
}

// A large file is surveyed in its head only (the survey runs before every load), and the warning
// says so.
TEST(XmlRepeatSurvey, ALargeFileIsSurveyedInItsFirstRecords) {
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("many.xml");
  std::string Xml = "<Invoices>";
  for (int I = 0; I < SURVEY_RECORD_LIMIT * 3; ++I) Xml += "<Invoice><Line>a</Line><Line>b</Line></Invoice>";
  TestSupport::WriteFile(File, Xml + "</Invoices>");
  const TRepeatSurvey S = SurveyRepeatedChildren(File, "<Invoices>|<Invoice>", 1);
  EXPECT_FALSE(S.Complete);
  EXPECT_EQ(S.Records, SURVEY_RECORD_LIMIT);
  EXPECT_EQ(RepeatedChildWarning(S, "Invoice").rfind("Repeated element Line in " + std::to_string(S.Records) +
                                                         " of the first " + std::to_string(S.Records) + " Invoice records: ",
                                                     0),
            0u)
      << RepeatedChildWarning(S, "Invoice");
}

// Preparing a run gives the warning for the run's log; with Record On set there is nothing to say.
TEST(XmlRepeatSurvey, PreparingARunGivesTheWarning) {
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("invoices.xml");
  TestSupport::WriteFile(File, INVOICES);
  for (const char* RecordOn : {"", "Line"}) {
    TXmlSourceOptions Source;
    Source.SetFileName(File);
    Source.SetDataItem("<Invoices>|<Invoice>");
    Source.SetRecordOn(RecordOn);
    Source.PrepareConvert();
    if (*RecordOn)
      EXPECT_EQ(Source.SourceWarning(), "");
    else
      EXPECT_EQ(Source.SourceWarning().rfind("Repeated element Line in 2 of 3 Invoice records: ", 0), 0u)
          << Source.SourceWarning();
  }
}

// A file that ends within the reader's sample records is surveyed on the reader's way (no pass of
// its own): the quick check that finds it well-formed makes the survey, and a file without records,
// read by the strict pass, is surveyed from the path down to the container when it holds no other
// element. The same answer as the survey's own pass, and the same warning when a run prepares it.
TEST(XmlRepeatSurvey, ASmallFilesSamplesMakeTheSameSurvey) {
  TestSupport::TTempDir Dir;
  struct TCase {
    const char* Name;
    const char* Xml;
    const char* DataItem;
    int Sublevel;
    bool FromSamples;
  };
  const TCase Cases[] = {
      {"invoices", INVOICES, "<Invoices>|<Invoice>", 1, true},
      {"deeper", INVOICES, "<Invoices>|<Invoice>", 3, true},
      {"recordTag", INVOICES, "|Invoice", 2, true},
      {"pathOfThree", "<d><a><i><x>1</x><x>2</x></i><i><x>3</x></i></a></d>", "<d>|<a>|<i>", 1, true},
      {"rootNamedLikeTheRecords", "<i><i><x>1</x><x>2</x></i><i><i>3</i></i></i>", "|i", 2, true},
      {"otherRootName", "<r><i><x>1</x><x>2</x></i></r>", "<other>|<i>", 1, true},
      {"textAndComments", "<?xml version=\"1.0\"?><!--c--><r> <!--d--><i><x>1</x>t<x>2</x></i><?p?> </r>", "<r>|<i>", 1,
       true},
      {"noRecords", "<r></r>", "<r>|<i>", 1, true},
      {"noRecordsBesideOthers", "<r><h/></r>", "<r>|<i>", 1, false},
      {"headerBesideTheRecords", "<r><h><n>1</n><n>2</n></h><i><x>1</x><x>2</x></i></r>", "<r>|<i>", 1, true},
      {"secondContainer", "<d><a><i><x>1</x><x>2</x></i></a><b><i><x>1</x><x>2</x></i></b></d>", "<d>|<a>|<i>", 1, true},
      {"recordsDeeperToo", "<r><i><x>1</x><x>2</x></i><k><i><x>1</x><x>2</x></i></k></r>", "|i", 1, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Dir.File(std::string(C.Name) + ".xml");
    TestSupport::WriteFile(File, C.Xml);
    TXmlReader R;
    OpenReader(R, File, C.DataItem, C.Sublevel);
    const TRepeatSurvey Own = SurveyRepeatedChildren(File, C.DataItem, C.Sublevel);
    const std::optional<TRepeatSurvey> Made = R.RepeatSurvey(File, C.DataItem, C.Sublevel);
    ASSERT_EQ(Made.has_value(), C.FromSamples);
    if (Made) ExpectSameSurvey(*Made, Own);
    TXmlSourceOptions Source;
    Source.SetFileName(File);
    Source.SetDataItem(C.DataItem);
    Source.SetSublevel(C.Sublevel);
    Source.PrepareConvert();
    EXPECT_EQ(Source.SourceWarning(), RepeatedChildWarning(Own, TXmlSourceOptions::RecordElementName(C.DataItem)));
  }
}

// The reader's check of a whole file makes the survey on its way: the same answer as the survey's
// own pass (also past its limit of records), for the file as it was checked only, and for the data
// item and sublevel it was made with only.
TEST(XmlRepeatSurvey, TheReadersCheckMakesTheSameSurvey) {
  TestSupport::TTempDir Dir;
  struct TCase {
    const char* Name;
    int Invoices;
    const char* DataItem;
    int Sublevel;
  };
  const TCase Cases[] = {
      {"sublevel1", 40, "<Invoices>|<Invoice>", 1},
      {"sublevel3", 40, "<Invoices>|<Invoice>", 3},
      {"recordTag", 40, "|Invoice", 2},
      {"pastTheLimit", SURVEY_RECORD_LIMIT + 50, "<Invoices>|<Invoice>", 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Dir.File(std::string(C.Name) + ".xml");
    std::string Xml = "<Invoices>";
    for (int I = 0; I < C.Invoices; ++I) {
      Xml += "<Invoice><No>" + std::to_string(I) + "</No><H><N>1</N>" + (I % 3 ? "<N>2</N>" : "") + "</H>";
      for (int L = 0; L < I % 4; ++L) Xml += "<Line><Qty>" + std::to_string(L) + "</Qty></Line>";
      Xml += "</Invoice>";
    }
    TestSupport::WriteFile(File, Xml + "</Invoices>");
    TXmlReader R;
    OpenReader(R, File, C.DataItem, C.Sublevel);
    const TRepeatSurvey Own = SurveyRepeatedChildren(File, C.DataItem, C.Sublevel);
    const std::optional<TRepeatSurvey> Made = R.RepeatSurvey(File, C.DataItem, C.Sublevel);
    ASSERT_TRUE(Made.has_value());
    ExpectSameSurvey(*Made, Own);
    EXPECT_FALSE(R.RepeatSurvey(File, C.DataItem, C.Sublevel + 1).has_value());
    EXPECT_FALSE(R.RepeatSurvey(File, "<Invoices>|<Other>", C.Sublevel).has_value());
    // The check counts every record, also past the survey's limit.
    EXPECT_EQ(R.RecordCount(), C.Invoices);
    TestSupport::WriteFile(File, Xml + "<Invoice/></Invoices>");
    EXPECT_FALSE(R.RepeatSurvey(File, C.DataItem, C.Sublevel).has_value()) << "the file changed";
  }
}

// The survey as it is defined, kept plain: the path of each element below a record (up to Sublevel
// levels) as a string, the paths met twice in one record (not below another such one) counted once
// per record, listed in the order first found and the new ones of one record in the order of their
// paths.
class TSurveyModel {
public:
  TSurveyModel(std::vector<std::string> Steps, int Sublevel) : FSteps(std::move(Steps)), FSublevel(Sublevel) {}
  void Start(const std::string& Name) {
    FStack.push_back(Name);
    const int Depth = static_cast<int>(FStack.size());
    if (FRecordDepth >= 0) {
      const std::string Parent = FPaths.back();
      if (Depth - FRecordDepth > FSublevel) {
        FPaths.push_back(Parent);
        return;
      }
      const std::string Path = Parent.empty() ? Name : Parent + "/" + Name;
      if (FSeen.count(Path) && FSeen[Path] == FRecord && !FNow.count(Parent)) FNow.insert(Path);
      FSeen[Path] = FRecord;
      FPaths.push_back(Path);
      return;
    }
    bool Record;
    if (FSteps.size() == 2 && FSteps[0].empty()) Record = Name == FSteps[1];
    else if (FSteps.size() == 1) Record = Depth == 2;
    else Record = FStack == FSteps;
    if (Record) {
      FRecordDepth = Depth;
      FPaths.assign(1, "");
      ++FRecord;
      FNow.clear();
    }
  }
  void End() {
    const int Depth = static_cast<int>(FStack.size());
    FStack.pop_back();
    if (FRecordDepth < 0 || Full) return;
    if (Depth != FRecordDepth) {
      FPaths.pop_back();
      return;
    }
    ++Survey.Records;
    std::vector<std::string> New;
    for (const std::string& Path : FNow) {
      auto Listed = std::find_if(Survey.Repeated.begin(), Survey.Repeated.end(),
                                 [&](const TRepeatedChild& C) { return C.Path == Path; });
      if (Listed != Survey.Repeated.end()) ++Listed->Records;
      else New.push_back(Path);
    }
    for (const std::string& Path : New) Survey.Repeated.push_back({Path, 1});
    FRecordDepth = -1;
    if (Survey.Records >= SURVEY_RECORD_LIMIT) Full = true;
  }
  TRepeatSurvey Survey;
  bool Full = false;

private:
  std::vector<std::string> FSteps;
  int FSublevel;
  std::vector<std::string> FStack, FPaths;
  int FRecordDepth = -1;
  int64_t FRecord = 0;
  std::map<std::string, int64_t> FSeen;
  std::set<std::string> FNow;
};

//! A random element named from a few names, with children to Depth levels; its events in Events
//! ("" for an end).
void RandomElement(std::mt19937& Random, const std::string& Name, int Depth, std::string& Xml,
                   std::vector<std::string>& Events) {
  static const char* const NAMES[] = {"a", "b", "i", "c", "line", "Line"};
  Xml += "<" + Name + ">";
  Events.push_back(Name);
  const int Children = Depth > 0 ? static_cast<int>(Random() % 5) : 0;
  for (int K = 0; K < Children; ++K) {
    RandomElement(Random, NAMES[Random() % std::size(NAMES)], Depth - 1, Xml, Events);
    if (Random() % 4 == 0) Xml += "text";
  }
  Xml += "</" + Name + ">";
  Events.push_back("");
}

// The survey's own pass (the quick check's, and the strict parser's for a text the quick check
// leaves to it) and the survey on the events of another pass give what the definition gives, on
// random records, for the forms of data item path and sublevels.
TEST(XmlRepeatSurvey, RandomRecordsAreSurveyedAsDefined) {
  TestSupport::TTempDir Dir;
  const std::string Quick = Dir.File("quick.xml"), Strict = Dir.File("strict.xml");
  std::mt19937 Random(20261214);
  const struct {
    const char* DataItem;
    std::vector<std::string> Steps;
  } Items[] = {{"<r>|<i>", {"r", "i"}}, {"|i", {"", "i"}}, {"<r>|<c>|<i>", {"r", "c", "i"}}, {"<r>", {"r"}}};
  for (int Round = 0; Round < 60; ++Round) {
    std::string Xml;
    std::vector<std::string> Events;
    RandomElement(Random, "r", 5, Xml, Events);
    TestSupport::WriteFile(Quick, Xml);
    TestSupport::WriteFile(Strict, "<!DOCTYPE r>" + Xml);  // left to the strict parser
    for (const auto& Item : Items)
      for (int Sublevel = 1; Sublevel <= 3; ++Sublevel) {
        SCOPED_TRACE(std::string(Item.DataItem) + " sublevel " + std::to_string(Sublevel) + "\n" + Xml);
        TSurveyModel Model(Item.Steps, Sublevel);
        TRepeatSurveyor Surveyor(Item.DataItem, Sublevel);
        for (const std::string& E : Events) {
          if (E.empty()) {
            Model.End();
            Surveyor.EndElement();
          } else {
            Model.Start(E);
            Surveyor.StartElement(E);
          }
        }
        const TRepeatSurvey Made = Surveyor.Result();
        EXPECT_EQ(Made.Records, Model.Survey.Records);
        EXPECT_EQ(Listed(Made), Listed(Model.Survey));
        for (const std::string& File : {Quick, Strict}) {
          const TRepeatSurvey Own = SurveyRepeatedChildren(File, Item.DataItem, Sublevel);
          EXPECT_EQ(Own.Records, Model.Survey.Records) << File;
          EXPECT_EQ(Listed(Own), Listed(Model.Survey)) << File;
        }
        if (HasFailure()) return;
      }
  }
}

}  // namespace
