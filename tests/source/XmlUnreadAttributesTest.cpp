// The attributes the reader's column rules leave out (those of an element that holds text) are
// named for the source page, and exactly those: the reader itself has no column for any of them and
// has one for every attribute that is not named.
#include <gtest/gtest.h>

#include <ostream>

#include "source/XmlReader.h"
#include "source/XmlUnreadAttributes.h"
#include "support/TestSupport.h"
#include "text/TextUtil.h"

namespace {

struct TUnreadCase {
  const char* Name;
  const char* Xml;  // the records below <rows>
  int Sublevel;
  const char* Unread;  // comma-separated, in the order met
  const char* Read;    // attribute columns the reader has, comma-separated
};

void PrintTo(const TUnreadCase& C, std::ostream* Os) { *Os << C.Name; }

class XmlUnreadAttributes : public ::testing::TestWithParam<TUnreadCase> {};

TEST_P(XmlUnreadAttributes, NamesWhatTheReaderLeavesOut) {
  const TUnreadCase& C = GetParam();
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("rows.xml");
  TestSupport::WriteFile(File, std::string("<rows>") + C.Xml + "</rows>");
  TXmlReader R;
  R.SetStreaming(false);
  R.SetFileName(File);
  R.SetDataItem("<rows>|<row>");
  R.SetSublevel(C.Sublevel);
  R.Open();
  std::vector<std::string> Names;
  if (R.RowCount() > 0) R.GotoIndex(1);
  for (int Row = 0; Row < R.RowCount(); ++Row) {
    AddUnreadAttributes(R.CurrentRecordNode(), C.Sublevel, Names);
    if (Row + 1 < R.RowCount()) R.Next();
  }
  EXPECT_EQ(TextUtil::Join(Names, ","), C.Unread);
  // None of them is a column, as "<element path>/<attribute>" would name it; the others are.
  for (const std::string& Name : Names)
    EXPECT_LT(R.ColumnNames().IndexOf(TextUtil::ReplaceAll(Name, "@", "/")), 0) << Name;
  for (const std::string& Column : TextUtil::Split(C.Read, ",")) {
    if (Column.empty()) continue;
    EXPECT_GE(R.ColumnNames().IndexOf(Column), 0) << Column;
  }
  R.Close();
}

const TUnreadCase CASES[] = {
    {"an amount with its currency", R"(<row id="1"><price currency="EUR">12.50</price><qty>2</qty></row>)", 1,
     "price@currency", "id"},
    {"an empty element's attributes", R"(<row><flag set="yes"/><qty>2</qty></row>)", 1, "flag@set", ""},
    {"each name once, in the order met",
     R"(<row><price currency="EUR">1</price></row><row><qty unit="kg">3</qty><price currency="USD">2</price></row>)", 1,
     "price@currency,qty@unit", ""},
    {"an element with children is walked into below the sublevel",
     R"(<row><line unit="kg"><qty scale="2">3</qty></line></row>)", 2, "line/qty@scale", "line/unit"},
    {"no attributes: nothing to say", R"(<row><a>1</a><b>2</b></row>)", 1, "", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, XmlUnreadAttributes, ::testing::ValuesIn(CASES));

// Opted in, the attributes of elements that hold text are columns after all the others, each
// record's own value in them; left off, the columns are the usual ones.
TEST(XmlTextAttributeColumns, AreAppendedWhenAskedFor) {
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("prices.xml");
  TestSupport::WriteFile(File, R"(<rows><row id="1"><price currency="EUR">12.50</price><qty unit="kg">2</qty></row>)"
                               R"(<row id="2"><price currency="USD">3.10</price><qty>5</qty></row></rows>)");
  for (const bool On : {false, true}) {
    for (const bool Streaming : {false, true}) {
      TXmlReader R;
      R.SetStreaming(Streaming);
      R.SetFileName(File);
      R.SetDataItem("<rows>|<row>");
      R.SetTextAttributeColumns(On);
      R.Open();
      EXPECT_EQ(R.ColumnNames().DelimitedText(","), On ? "id,price,qty,price/currency,qty/unit" : "id,price,qty")
          << On << Streaming;
      ASSERT_EQ(R.RowCount(), 2);
      R.GotoIndex(1);
      std::vector<std::string> Rows;
      for (int Row = 0; Row < 2; ++Row) {
        std::string Line;
        for (int C = 0; C < R.ColumnCount(); ++C) Line += (C ? "," : "") + R.Value(C);
        Rows.push_back(Line);
        if (Row == 0) R.Next();
      }
      EXPECT_EQ(Rows[0], On ? "1,12.50,2,EUR,kg" : "1,12.50,2") << On << Streaming;
      EXPECT_EQ(Rows[1], On ? "2,3.10,5,USD," : "2,3.10,5") << On << Streaming;
      R.Close();
    }
  }
}

TEST(XmlUnreadAttributesNote, ListsTheNames) {
  EXPECT_EQ(UnreadAttributesNote({}), "");
  EXPECT_EQ(UnreadAttributesNote({"price@currency", "qty@unit"}),
            "Attributes not loaded (an element that holds text gives its text only): price@currency, qty@unit");
}

}  // namespace
