// The values of a child table's rows, by one rule with the one-table reader's: small records, each
// showing one part of the rule, loaded into a child table through the built program on the stand-in
// (once with nothing but them in the file, once with a record holding a comment, a CDATA section and
// a processing instruction beside each of them), and each child element read as a record by the
// one-table reader, in streaming and document mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <pugixml.hpp>

#include "source/XmlReader.h"
#include "support/Standin.h"
#include "support/TestSupport.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;
using TestSupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;
constexpr const char* NUL = "<null>";

//! One record <inv>: its body, and the child table's rows (position, ".", "SKU", "qty", "d/Code") it
//! gives.
struct TValueCase {
  const char* Name;
  const char* Body;
  TRows Lines;
};

void PrintTo(const TValueCase& C, std::ostream* Os) { *Os << C.Name; }

const std::vector<TValueCase> CASES = {
    {"blank text between child elements is no part of an element's text",
     "<lines><line>A<b>1</b> <c>2</c>B</line></lines>", {{"1", "AB", NUL, NUL, NUL}}},
    {"blank text beside a comment is part of the text",
     "<lines><line>x<!--c--> y</line></lines>", {{"1", "x y", NUL, NUL, NUL}}},
    {"a line feed in the text is written as CR LF",
     "<lines><line>a\nb<qty>q</qty>\n  </line></lines>", {{"1", "a\r\nb", NUL, "q", NUL}}},
    {"a field named in another letter case than the element",
     "<lines><line><sku>lower</sku></line><line><Sku>mixed</Sku></line></lines>",
     {{"1", NUL, "lower", NUL, NUL}, {"2", NUL, "mixed", NUL, NUL}}},
    {"a field named in another letter case than the attribute",
     "<lines><line sku=\"attr\">t</line></lines>", {{"1", "t", "attr", NUL, NUL}}},
    {"of repeated leaves the last one", "<lines><line><qty>first</qty><qty>last</qty><n/></line></lines>",
     {{"1", NUL, NUL, "last", NUL}}},
    {"an empty last leaf makes no value", "<lines><line><qty>first</qty><qty/><n/></line></lines>",
     {{"1", NUL, NUL, NUL, NUL}}},
    {"an element that ends in a run of repeated leaves takes the first of the run",
     "<lines><line><n/><qty>first</qty><qty>second</qty></line></lines>", {{"1", NUL, NUL, "first", NUL}}},
    {"of repeated wrappers the last leaf met",
     "<lines><line><d><code>c1</code></d><D><CODE>c2</CODE></D><n/></line></lines>", {{"1", NUL, NUL, NUL, "c2"}}},
    {"the position counts on across the wrappers below the parent's row",
     "<lines><line><qty>p1</qty></line></lines><other/><lines><line><qty>p2</qty></line><line><qty>p3</qty></line></lines>",
     {{"1", NUL, NUL, "p1", NUL}, {"2", NUL, NUL, "p2", NUL}, {"3", NUL, NUL, "p3", NUL}}},
};

//! A record beside each case in the second file: its markup is in the same batch of records.
constexpr const char* NEIGHBOUR = "<!-- a comment --><lines><line><?pi x?><![CDATA[n]]> <sku>k</sku> </line></lines>";

class RelatedValuesTest : public testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    setenv("TAVROLIN_ORACLE_TRANSPORT", "standin", 1);
    C = Standin::OpenConnection();
    Prefix = "RVT" + std::to_string(::getpid()) + "_";
    DropAll();
    C->ExecSQL("CREATE TABLE \"" + T("INV") + "\" (\"ID\" NUMBER(10) PRIMARY KEY)");
    C->ExecSQL("CREATE TABLE \"" + T("LINE") + "\" (\"INV_ID\" NUMBER(10) NOT NULL REFERENCES \"" + T("INV") +
               "\"(\"ID\"), \"POS\" NUMBER(4), \"TXT\" VARCHAR2(40), \"SKU\" VARCHAR2(20), \"QTY\" VARCHAR2(20), "
               "\"CODE\" VARCHAR2(20))");
  }
  void TearDown() override {
    if (C) DropAll();
  }
  void DropAll() {
    for (const char* Name : {"LINE", "INV"}) Standin::TryExec(*C, "drop table \"" + T(Name) + "\"");
  }
  std::string T(const std::string& Name) const { return Prefix + Name; }

  std::string Session(const std::string& Data) {
    const std::string S = "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" + Data +
                          "\r\nDataItem=<r>|<inv>\r\nDestTable=" + T("INV") +
                          "\r\nLoadType=1\r\nDestFields=ID***\r\n\r\n[RelatedTables]\r\nTables=1\r\nKeyColumns=ID\r\n\r\n"
                          "[RelatedTable1]\r\nElement=lines/line\r\nParent=0\r\nDestTable=" + T("LINE") +
                          "\r\nFields=.*TXT|SKU*SKU|qty*QTY|d/Code*CODE\r\nParentKeyColumns=INV_ID\r\nPositionColumn=POS\r\n";
    const std::string Path = Dir.File("values.xif");
    WriteFile(Path, S);
    return Path;
  }

  TestSupport::TTempDir Dir;
  std::unique_ptr<TConnection> C;
  std::string Prefix;
  std::string Log;
};

//! Case I's record: id I + 1.
std::string Record(size_t I, const char* Body) { return "<inv id=\"" + std::to_string(I + 1) + "\">" + Body + "</inv>\n"; }

// Every case's rows, loaded with and without a neighbour holding markup.
TEST_F(RelatedValuesTest, ChildRowsFollowTheOneTableRule) {
  for (const bool Neighbours : {false, true}) {
    SCOPED_TRACE(Neighbours ? "beside records with markup" : "alone");
    std::string Xml = "<r>\n";
    for (size_t I = 0; I < CASES.size(); ++I) {
      if (Neighbours) Xml += Record(100 + I, NEIGHBOUR);
      Xml += Record(I, CASES[I].Body);
    }
    Xml += "</r>\n";
    const std::string Data = Dir.File("values.xml");
    WriteFile(Data, Xml);
    const auto R = Standin::RunSessionLogged(Session(Data), Dir.File("run.log"), Log);
    ASSERT_EQ(R.ExitCode, 0) << R.Stderr << Log;
    for (size_t I = 0; I < CASES.size(); ++I) {
      SCOPED_TRACE(CASES[I].Name);
      const TRows Held = Standin::Rows(*C, "select \"POS\", \"TXT\", \"SKU\", \"QTY\", \"CODE\" from \"" + T("LINE") +
                                               "\" where \"INV_ID\" = " + std::to_string(I + 1) + " order by 1");
      EXPECT_EQ(Held, CASES[I].Lines) << Log;
    }
  }
}

class RelatedValuesReaderTest : public testing::TestWithParam<TValueCase> {};

//! The value of the column named Name (without regard to case) in the reader's current row; NUL for
//! an empty value or no such column.
std::string ColumnValue(TXmlReader& R, const std::string& Name) {
  for (int I = 0; I < R.ColumnCount(); ++I)
    if (TextUtil::FoldCase(R.ColumnName(I)) == TextUtil::FoldCase(Name)) {
      const std::string V = R.FilteredValue(I);
      return V.empty() ? NUL : V;
    }
  return NUL;
}

// The one-table reader gives the same values for every field that names one of its columns (an
// element with child elements has no column of its own text).
TEST_P(RelatedValuesReaderTest, OneTableReaderGivesTheSameValues) {
  const TValueCase& Case = GetParam();
  TestSupport::TTempDir Dir;
  // The record's line elements as the records of a file of their own.
  std::string Lines = Case.Body;
  for (const char* Wrapper : {"<lines>", "</lines>", "<other/>"}) Lines = TextUtil::ReplaceAll(Lines, Wrapper, "");
  const std::string File = Dir.File("case.xml");
  WriteFile(File, "<r>" + Lines + "</r>");
  // A line without child elements and attributes is a column of its own name.
  pugi::xml_document Doc;
  ASSERT_TRUE(Doc.load_string(("<x>" + std::string(Case.Body) + "</x>").c_str()));
  std::vector<bool> Leaf;
  for (pugi::xpath_node L : Doc.select_nodes("//line")) {
    const pugi::xml_node N = L.node();
    Leaf.push_back(!N.first_attribute() && !N.find_child([](pugi::xml_node C) { return C.type() == pugi::node_element; }));
  }
  for (const bool Streaming : {true, false}) {
    SCOPED_TRACE(Streaming ? "streaming" : "document");
    TXmlReader R;
    R.SetStreaming(Streaming);
    R.SetFileName(File);
    R.SetDataItem("<r>|<line>");
    R.SetSublevel(5);
    R.SetTextAttributeColumns(true);
    R.Open();
    ASSERT_EQ(R.RowCount(), static_cast<int>(Case.Lines.size()));
    R.GotoIndex(1);
    for (size_t L = 0; L < Case.Lines.size(); ++L) {
      SCOPED_TRACE("line " + std::to_string(L + 1));
      if (Leaf[L]) {
        EXPECT_EQ(ColumnValue(R, "line"), Case.Lines[L][1]);
      }
      EXPECT_EQ(ColumnValue(R, "SKU"), Case.Lines[L][2]);
      EXPECT_EQ(ColumnValue(R, "qty"), Case.Lines[L][3]);
      EXPECT_EQ(ColumnValue(R, "d/Code"), Case.Lines[L][4]);
      R.Next();
    }
    R.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(, RelatedValuesReaderTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<TValueCase>& I) { return "Case" + std::to_string(I.index); });

}  // namespace
