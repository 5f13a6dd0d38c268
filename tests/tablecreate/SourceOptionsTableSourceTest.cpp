// The XML source as the proposal of "New Table": its record element names the table and
// its sampled columns come typed, while the column selection of the field map stays as it was.
#include <gtest/gtest.h>

#include "source/XmlSourceOptions.h"
#include "support/TestSupport.h"
#include "tablecreate/SourceOptionsTableSource.h"

namespace {

TEST(SourceOptionsTableSource, ProposesNameAndTypedColumnsKeepingTheSelection) {
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("orders.xml");
  TestSupport::WriteFile(File,
                         "<shop><orders><order><id>1</id><placed>2021-03-02 10:11:12</placed><amount>2.5</amount>"
                         "<note>a</note></order><order><id>2</id><placed>2021-03-04 08:00:00</placed>"
                         "<amount>3</amount><note>b</note></order></orders></shop>");
  TXmlSourceOptions Source;
  Source.SetFileName(File);
  Source.SetDataItem("<shop>|<orders>|<order>");
  Source.Columns().Add("1");
  Source.SelectedColumnNameList().Add("placed");

  TSourceOptionsTableSource Proposal(&Source);
  EXPECT_EQ(Proposal.GetSourceName(), "order");
  EXPECT_EQ(Proposal.GetSourceColumns().Items(),
            (std::vector<std::string>{"id=ftInteger", "placed=ftDateTime", "amount=ftFloat", "note=ftString"}));
  EXPECT_EQ(Source.Columns().Items(), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Source.SelectedColumnNameList().Items(), (std::vector<std::string>{"placed"}));
}

}  // namespace
