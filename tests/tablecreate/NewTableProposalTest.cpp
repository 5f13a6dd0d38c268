// "New Table" from a sampled XML source: the table is named after the record element, only the
// included columns are proposed, and each column's type fits its sampled values as the load reads
// them (NUMBER with the sample's scale wherever every value is a number to the load, text sized
// from the longest value).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dest/oracle/OracleDestClasses.h"
#include "platform/AppSettings.h"
#include "source/XmlSourceOptions.h"
#include "support/TestSupport.h"
#include "tablecreate/SourceOptionsTableSource.h"
#include "tablecreate/TableCreateHelper.h"

namespace {

struct TProposalCase {
  const char* Name;
  std::vector<std::string> Values;  // of the one column <v>, one per record
  const char* Expected;
};

void PrintTo(const TProposalCase& C, std::ostream* Os) { *Os << C.Name; }

//! An XML file of one record per value, each holding an id and the value in <v>.
std::string WriteRecords(TestSupport::TTempDir& Dir, const std::vector<std::string>& Values) {
  std::string Xml = "<shop><orders>";
  for (size_t I = 0; I < Values.size(); ++I)
    Xml += "<order><id>" + std::to_string(I + 1) + "</id><v>" + Values[I] + "</v></order>";
  Xml += "</orders></shop>";
  const std::string File = Dir.File("orders.xml");
  TestSupport::WriteFile(File, Xml);
  return File;
}

TStringList Propose(TSourceOptionsTableSource& Source) {
  RegisterOracleDestClasses();
  TTableCreateHelper Helper;
  Helper.ProposeSampledColumns(Source.GetSampledColumns(), "Oracle");
  return Helper.FieldTypes;
}

class NewTableProposalTest : public ::testing::TestWithParam<TProposalCase> {
protected:
  void SetUp() override { TAppSettings::SetDefaultFieldType(""); }
  TestSupport::TTempDir FDir;
};

TEST_P(NewTableProposalTest, TypeFitsTheSampledValues) {
  TXmlSourceOptions Source;
  Source.SetFileName(WriteRecords(FDir, GetParam().Values));
  Source.SetDataItem("<shop>|<orders>|<order>");
  TSourceOptionsTableSource Proposal(&Source);
  const TStringList Columns = Propose(Proposal);
  ASSERT_EQ(Columns.Count(), 2) << Columns.Text();
  EXPECT_EQ(Columns.Values("v"), GetParam().Expected);
}

const std::string LONG_TEXT(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    SampledColumns, NewTableProposalTest,
    ::testing::Values(
        // The load reads "1754,08" with its own decimal comma after "5568.90": both are numbers.
        TProposalCase{"PointAndCommaDecimals", {"5568.90", "1754,08"}, "number(12,2)"},
        TProposalCase{"SmallCounters", {"1", "2", "30"}, "number(10)"},
        TProposalCase{"LongIntegers", {"123456789012", "7"}, "number(24)"},
        TProposalCase{"TrailingMinusAndThousands", {"1.234,5-", "12"}, "number(11,1)"},
        TProposalCase{"DollarAmounts", {"$12.50", "$3"}, "number(12,2)"},
        TProposalCase{"EmptyValuesSayNothing", {"", "7", ""}, "number(10)"},
        TProposalCase{"ShortCodes", {"A1", "B22"}, "varchar2(20)"},
        TProposalCase{"LongestValueWithHeadRoom", {"a", "thirty-one characters of text!!"}, "varchar2(70)"},
        TProposalCase{"SizeInBytes", {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"}, "varchar2(50)"},
        TProposalCase{"LeadingZerosAreCodes", {"00712", "01234"}, "varchar2(20)"},
        TProposalCase{"YesNoWordsAreText", {"yes", "no"}, "varchar2(20)"},
        TProposalCase{"HexLookingCodesAreText", {"CAFE", "BEEF"}, "varchar2(20)"},
        TProposalCase{"OneWordSpoilsTheNumbers", {"1", "N/A"}, "varchar2(20)"},
        TProposalCase{"NothingSampled", {"", ""}, "varchar2(255)"},
        TProposalCase{"Dates", {"2021-03-02", "2021-04-05"}, "date"},
        TProposalCase{"LargeText", {LONG_TEXT}, "clob"}),
    [](const ::testing::TestParamInfo<TProposalCase>& Info) { return std::string(Info.param.Name); });

// The record element names the table; unticked columns are left out, the others keep their order.
TEST(NewTableProposal, NamedAfterTheRecordElementWithTheIncludedColumnsOnly) {
  TAppSettings::SetDefaultFieldType("");
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("orders.xml");
  TestSupport::WriteFile(File,
                         "<shop><orders><order><id>1</id><note>a</note><amount>2.5</amount></order>"
                         "<order><id>2</id><note>b</note><amount>3</amount></order></orders></shop>");
  TXmlSourceOptions Source;
  Source.SetFileName(File);
  Source.SetDataItem("<shop>|<orders>|<order>");
  TSourceOptionsTableSource Proposal(&Source);
  EXPECT_EQ(Proposal.GetSourceName(), "order");
  Proposal.SetIncludedColumns([] { return std::vector<bool>{true, false, true}; });
  EXPECT_EQ(Propose(Proposal).Items(), (std::vector<std::string>{"id=number(10)", "amount=number(11,1)"}));

  // Without the field map's ticks, the source's own selection decides.
  Proposal.SetIncludedColumns(nullptr);
  Source.Columns().Add("1");
  Source.SelectedColumnNameList().Add("note");
  EXPECT_EQ(Propose(Proposal).Items(), (std::vector<std::string>{"note=varchar2(20)"}));
}

}  // namespace
