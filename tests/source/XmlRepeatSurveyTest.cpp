// Child elements that repeat inside a record lose all but their last occurrence unless Record On is
// set: the survey names them and counts the records that had them, and the source options log one
// warning line saying so when a run prepares the source.
#include <gtest/gtest.h>

#include <ostream>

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

// A file that ends within the reader's sample records, with no elements but the path down to them,
// is surveyed from the samples (no pass of its own): the same answer as the survey's own pass, and
// the same warning when a run prepares it. Any other element outside the records leaves the survey
// to its own pass.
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
      {"headerBesideTheRecords", "<r><h><n>1</n><n>2</n></h><i><x>1</x><x>2</x></i></r>", "<r>|<i>", 1, false},
      {"secondContainer", "<d><a><i><x>1</x><x>2</x></i></a><b><i><x>1</x><x>2</x></i></b></d>", "<d>|<a>|<i>", 1, false},
      {"recordsDeeperToo", "<r><i><x>1</x><x>2</x></i><k><i><x>1</x><x>2</x></i></k></r>", "|i", 1, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Dir.File(std::string(C.Name) + ".xml");
    TestSupport::WriteFile(File, C.Xml);
    TXmlReader R;
    R.SetFileName(File);
    R.SetDataItem(C.DataItem);
    R.SetSublevel(C.Sublevel);
    R.Open();
    const TRepeatSurvey Own = SurveyRepeatedChildren(File, C.DataItem, C.Sublevel);
    const std::optional<TRepeatSurvey> Made = R.RepeatSurvey(File, C.DataItem, C.Sublevel);
    ASSERT_EQ(Made.has_value(), C.FromSamples);
    if (Made) {
      EXPECT_EQ(Made->Records, Own.Records);
      EXPECT_EQ(Made->Complete, Own.Complete);
      EXPECT_EQ(Listed(*Made), Listed(Own));
    }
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
    R.SetFileName(File);
    R.SetDataItem(C.DataItem);
    R.SetSublevel(C.Sublevel);
    R.Open();
    const TRepeatSurvey Own = SurveyRepeatedChildren(File, C.DataItem, C.Sublevel);
    const std::optional<TRepeatSurvey> Made = R.RepeatSurvey(File, C.DataItem, C.Sublevel);
    ASSERT_TRUE(Made.has_value());
    EXPECT_EQ(Made->Records, Own.Records);
    EXPECT_EQ(Made->Complete, Own.Complete);
    EXPECT_EQ(Listed(*Made), Listed(Own));
    EXPECT_FALSE(R.RepeatSurvey(File, C.DataItem, C.Sublevel + 1).has_value());
    EXPECT_FALSE(R.RepeatSurvey(File, "<Invoices>|<Other>", C.Sublevel).has_value());
    TestSupport::WriteFile(File, Xml + "<Invoice/></Invoices>");
    EXPECT_FALSE(R.RepeatSurvey(File, C.DataItem, C.Sublevel).has_value()) << "the file changed";
  }
}

}  // namespace
