// The XML reader against real files: which columns and rows each path, depth and record-on setting
// gives, how values are cleaned, encodings, parser errors, the document cache and root-name detection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "source/XmlEncoding.h"
#include "source/XmlReader.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

std::vector<std::string> Columns(const TXmlReader& R) {
  std::vector<std::string> Out;
  for (int I = 0; I < R.ColumnCount(); ++I) Out.push_back(R.ColumnName(I));
  return Out;
}

//! Reads every row the way the record loop does.
TRows ReadAll(TXmlReader& R) {
  TRows Rows;
  R.Open();
  int N = R.RowCount();
  if (N > 0) R.GotoIndex(1);
  while (R.HasNext() && R.RowIndex() <= N) {
    std::vector<std::string> Row;
    for (int I = 0; I < R.ColumnCount(); ++I) Row.push_back(R.FilteredValue(I));
    Rows.push_back(Row);
    R.Next();
  }
  R.Close();
  return Rows;
}

struct TReaderCase {
  const char* Name;
  const char* Xml;
  const char* DataItem;
  int Sublevel;
  const char* RecordOn;
  std::vector<std::string> Columns;
  TRows Rows;
};

void PrintTo(const TReaderCase& C, std::ostream* Os) { *Os << C.Name; }

class XmlReaderCase : public ::testing::TestWithParam<TReaderCase> {};

TEST_P(XmlReaderCase, ColumnsAndRows) {
  const TReaderCase& C = GetParam();
  TTempDir Dir;
  std::string File = Dir.File(std::string(C.Name) + ".xml");
  WriteFile(File, C.Xml);
  TXmlReader R;
  R.SetFileName(File);
  R.SetDataItem(C.DataItem);
  R.SetSublevel(C.Sublevel);
  R.SetRecordOn(C.RecordOn);
  TRows Rows = ReadAll(R);
  EXPECT_EQ(Columns(R), C.Columns);
  EXPECT_EQ(R.RowCount(), static_cast<int>(C.Rows.size()));
  EXPECT_EQ(Rows, C.Rows);
}

const char* ORDERS =
    "<?xml version=\"1.0\"?>\n<shop><order id=\"1\"><total>5</total></order>\n"
    "<order id=\"2\"><total>6</total><note>late</note></order></shop>";
const char* NESTED = "<orders><order id=\"7\"><customer><name>A</name></customer><total>5</total></order></orders>";
const char* TAIL_RUN =
    "<r><o><a>1</a><b>2</b><c>3</c><item>x</item><item>y</item><item>z</item></o></r>";
const char* INNER_RUN = "<r><o><w><a>1</a><item>x</item><item>y</item><item>z</item></w></o></r>";
const char* RECORD_ON =
    "<r><o id=\"1\"><items><item sku=\"a\"/></items></o>"
    "<o id=\"2\"><items><item sku=\"b\"/><item sku=\"c\"/><item sku=\"d\"/></items></o>"
    "<o id=\"3\"><items/></o></r>";

INSTANTIATE_TEST_SUITE_P(
    Paths, XmlReaderCase,
    ::testing::Values(
        TReaderCase{"ordersPath", ORDERS, "<orders>|<order>", 1, "", {"id", "total", "note"},
                    {{"1", "5", ""}, {"2", "6", "late"}}},
        TReaderCase{"recordTag", ORDERS, "|order", 1, "", {"id", "total", "note"}, {{"1", "5", ""}, {"2", "6", "late"}}},
        TReaderCase{"rootOnly", "<root a=\"1\"><b>2</b><c>3</c></root>", "<root>", 1, "", {"a", "b", "c"}, {{"1", "2", "3"}}},
        TReaderCase{"emptyPath", "<root a=\"1\"><b>2</b></root>", "", 1, "", {"a", "b"}, {{"1", "2"}}},
        TReaderCase{"missingRecordName", "<root><b>2</b></root>", "<root>|<none>", 1, "", {"b"}, {{"2"}}},
        TReaderCase{"depth1", NESTED, "<orders>|<order>", 1, "", {"id", "total"}, {{"7", "5"}}},
        TReaderCase{"depth2", NESTED, "<orders>|<order>", 2, "", {"id", "customer/name", "total"}, {{"7", "A", "5"}}},
        TReaderCase{"deeperPath", "<a><b><c><r x=\"1\"/><r x=\"2\"/></c></b></a>", "<a>|<b>|<c>|<r>", 1, "", {"x"},
                    {{"1"}, {"2"}}},
        TReaderCase{"attributesOfValueNode", "<r><o><price currency=\"EUR\">10</price></o></r>", "<r>|<o>", 1, "",
                    {"price"}, {{"10"}}},
        TReaderCase{"tailRunStopsWalk", TAIL_RUN, "<r>|<o>", 1, "", {"a", "b", "c", "item"}, {{"1", "2", "3", "x"}}},
        TReaderCase{"innerRunReadsAll", INNER_RUN, "<r>|<o>", 2, "", {"w/a", "w/item"}, {{"1", "z"}}},
        TReaderCase{"recordIsValue", "<list><name>x</name><name>y</name></list>", "<list>|<name>", 1, "", {"name"},
                    {{"x"}, {"y"}}},
        TReaderCase{"caseFolded", "<r><o><Name>A</Name></o><o><name>B</name></o></r>", "<r>|<o>", 1, "", {"Name"},
                    {{"A"}, {"B"}}},
        TReaderCase{"namespacePrefixes", "<r xmlns:p=\"u\"><p:o p:id=\"1\"><p:t>v</p:t></p:o></r>", "<r>|<p:o>", 1, "",
                    {"p:id", "p:t"}, {{"1", "v"}}},
        TReaderCase{"references", "<r><o a=\"&lt;&amp;&#65;&quot;\"><t>&gt;&#x42;&apos;</t></o></r>", "<r>|<o>", 1, "",
                    {"a", "t"}, {{"<&A\"", ">B'"}}},
        TReaderCase{"trimAndLineBreaks", "<r><o n=\"  x  \"><t>\n\t  line1\nline2 \t\n</t><u><![CDATA[ c ]]></u></o></r>",
                    "<r>|<o>", 1, "", {"n", "t", "u"}, {{"  x  ", "line1\r\nline2", "c"}}},
        TReaderCase{"crlfSourceLineBreaks", "<r><o><t>a\r\nb</t></o></r>", "<r>|<o>", 1, "", {"t"}, {{"a\r\nb"}}},
        TReaderCase{"emptyValueRemovesEarlier", "<r><o><w><v>1</v><v></v></w></o></r>", "<r>|<o>", 2, "", {"w/v"}, {{""}}},
        TReaderCase{"recordOnSumsEveryRecord", RECORD_ON, "<r>|<o>", 1, "items/item",
                    {"id", "items", "items/item/sku"},  // the empty <items/> of record 3 is a value node
                    {{"1", "", "a"}, {"2", "", "b"}, {"2", "", "c"}, {"2", "", "d"}, {"3", "", ""}}},
        TReaderCase{"recordOnDotted", "<r><o id=\"1\"><items><item>p</item><item>q</item></items></o></r>", "<r>|<o>", 1,
                    "items.item", {"id", "items.item/item"}, {{"1", "p"}, {"1", "q"}}},
        TReaderCase{"recordOnOverridesRecordValue",
                    "<r><o><n>rec</n><item><n>sub</n></item><item><m>2</m></item></o></r>", "<r>|<o>", 1, "item",
                    {"n", "item/n", "item/m"}, {{"rec", "sub", ""}, {"rec", "", "2"}}}),
    [](const ::testing::TestParamInfo<TReaderCase>& I) { return std::string(I.param.Name); });

class XmlReaderTest : public ::testing::Test {
protected:
  void SetUp() override { TXmlDocCache::Clear(); }
  std::string Write(const std::string& Name, const std::string& Content) {
    std::string F = Dir.File(Name);
    WriteFile(F, Content);
    return F;
  }
  TTempDir Dir;
};

TEST_F(XmlReaderTest, ThreeOneTwoItemsGiveEveryRow) {
  std::string Xml = "<r>";
  for (int Count : {3, 1, 2}) {
    Xml += "<o><items>";
    for (int I = 0; I < Count; ++I) Xml += "<item>" + std::to_string(I) + "</item>";
    Xml += "</items></o>";
  }
  Xml += "</r>";
  TXmlReader R;
  R.SetFileName(Write("312.xml", Xml));
  R.SetDataItem("<r>|<o>");
  R.SetRecordOn("items/item");
  TRows Rows = ReadAll(R);
  EXPECT_EQ(R.RowCount(), 6);
  EXPECT_EQ(Rows, (TRows{{"0"}, {"1"}, {"2"}, {"0"}, {"0"}, {"1"}}));
}

TEST_F(XmlReaderTest, OpenLeavesFirstRowLoaded) {
  TXmlReader R;
  R.SetFileName(Write("a.xml", ORDERS));
  R.SetDataItem("|order");
  R.Open();
  EXPECT_EQ(R.RowIndex(), 0);
  EXPECT_EQ(R.Value(0), "1");
  EXPECT_EQ(R.PositionText(), " Row 1");
  R.Next();
  EXPECT_EQ(R.Value(0), "2");
  R.GotoIndex(1);
  EXPECT_EQ(R.Value(0), "1");
  EXPECT_EQ(R.RowIndex(), 1);
}

TEST_F(XmlReaderTest, ColumnsComeFromFirstTenRecords) {
  std::string Xml = "<r>";
  for (int I = 0; I < 10; ++I) Xml += "<o><a>" + std::to_string(I) + "</a></o>";
  Xml += "<o><a>10</a><late>x</late></o></r>";
  TXmlReader R;
  R.SetFileName(Write("ten.xml", Xml));
  R.SetDataItem("|o");
  TRows Rows = ReadAll(R);
  EXPECT_EQ(Columns(R), std::vector<std::string>{"a"});
  ASSERT_EQ(Rows.size(), 11u);
  EXPECT_EQ(Rows[10], std::vector<std::string>{"10"});
}

TEST_F(XmlReaderTest, RecordOnCandidates) {
  TXmlReader R;
  R.SetFileName(Write("c.xml", std::string("<r>") + "<o><items><item>1</item><item>2</item></items></o></r>"));
  R.SetDataItem("<r>|<o>");
  R.SetSublevel(2);
  R.Open();
  EXPECT_EQ(R.RecordOnCandidates().Items(), (std::vector<std::string>{"", "items/item"}));
  R.SetFileName(Write("t.xml", TAIL_RUN));
  R.SetSublevel(1);
  R.Open();
  EXPECT_EQ(R.RecordOnCandidates().Items(), (std::vector<std::string>{"", "item"}));
}

TEST_F(XmlReaderTest, BigNodesAreWalkedByRuns) {
  std::string Xml = "<r><o>";
  for (int I = 0; I < 300; ++I) Xml += "<a>" + std::to_string(I) + "</a>";
  for (int I = 0; I < 300; ++I) Xml += "<b>" + std::to_string(I) + "</b>";
  Xml += "<z>last</z></o></r>";
  TXmlReader R;
  R.SetFileName(Write("big.xml", Xml));
  R.SetDataItem("<r>|<o>");
  TRows Rows = ReadAll(R);
  // Runs start at 0 and 300; the lone last child forms its own run and is not visited.
  EXPECT_EQ(Columns(R), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Rows, (TRows{{"0", "0"}}));
  EXPECT_EQ(R.RecordOnCandidates().Items(), (std::vector<std::string>{"", "a"}));

  pugi::xml_document D;
  ASSERT_TRUE(D.load_string(Xml.c_str()));
  EXPECT_EQ(TXmlReader::FindRunStarts(D.child("r").child("o"), 601), (std::vector<int>{0, 300}));
}

TEST_F(XmlReaderTest, ChildNamesOfBigContainerByRuns) {
  std::string Xml = "<r>";
  for (int I = 0; I < 400; ++I) Xml += "<a/>";
  for (int I = 0; I < 200; ++I) Xml += "<b/>";
  Xml += "<a/><c/></r>";  // a straggler of an earlier run, and a lone last child
  TXmlReader R;
  R.SetFileName(Write("runs.xml", Xml));
  R.SetDataItem("<r>");
  R.FetchChildNames();
  // Run starts 0 and 401 (the total count of "a" children is skipped from the start).
  EXPECT_EQ(R.ChildNames().Items(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(XmlReaderTest, RootNameOfUtf16File) {
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!-- c -->\n<catalog a=\"1\"/>";
  std::string Bytes = "\xFF\xFE";
  for (char C : Text) {
    Bytes += C;
    Bytes += '\0';
  }
  EXPECT_EQ(GetXmlRootName(Write("u16.xml", Bytes)), "catalog");
}

TEST_F(XmlReaderTest, MissingPathComponentFailsWithListError) {
  TXmlReader R;
  R.SetFileName(Write("m.xml", ORDERS));
  R.SetDataItem("<shop>|<nothere>|<order>");
  try {
    R.Open();
    FAIL() << "Open should fail";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "List index out of bounds (0)");
  }
  R.SetDataItem("<shop>|<order>");
  R.SetRecordOn("items/item");
  try {
    R.Open();
    FAIL() << "Open should fail";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "List index out of bounds (0)");
  }
}

TEST_F(XmlReaderTest, RecordLackingRecordOnPathFailsOnlyItsRow) {
  TXmlReader R;
  R.SetFileName(Write("l.xml", "<r><o id=\"1\"><items><item>a</item></items></o><o id=\"2\"/><o id=\"3\"><items><item>c</item></items></o></r>"));
  R.SetDataItem("<r>|<o>");
  R.SetRecordOn("items/item");
  R.Open();
  EXPECT_EQ(R.RowCount(), 3);
  R.GotoIndex(1);
  EXPECT_EQ(R.Value(1), "a");
  EXPECT_THROW(R.Next(), Exception);
  R.Next();
  EXPECT_EQ(R.RowIndex(), 3);
  EXPECT_EQ(R.Value(0), "3");
  EXPECT_EQ(R.Value(1), "c");
}

TEST_F(XmlReaderTest, ParserErrorNamesPosition) {
  TXmlReader R;
  R.SetFileName(Write("bad.xml", "<r>\n  <o>\n  </x>\n</r>"));
  try {
    R.Open();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("bad.xml"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("Start-end tags mismatch"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("line 3"), std::string::npos) << E.Message();
  }
}

TEST_F(XmlReaderTest, DocumentFromMemory) {
  auto Doc = TXmlDocument::LoadFromBuffer("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\"/>", "mem");
  EXPECT_STREQ(Doc->RootElement().attribute("a").value(), "\xC3\xA9");
  try {
    TXmlDocument::LoadFromBuffer("<r>\n\n  <a></b>", "mem");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("at line 3, column"), std::string::npos) << E.Message();
  }
}

TEST_F(XmlReaderTest, NoRootElement) {
  TXmlReader R;
  R.SetFileName(Write("none.xml", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n"));
  try {
    R.Open();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "File \"" + Dir.File("none.xml") + "\" maybe not a valid XML file.");
  }
}

struct TEncodingCase {
  const char* Name;
  std::string Bytes;
  std::string Expected;
};

TEST_F(XmlReaderTest, Encodings) {
  auto Utf16 = [](const std::string& Ascii, bool Le, bool Bom) {
    std::string Out;
    if (Bom) Out += Le ? "\xFF\xFE" : "\xFE\xFF";
    for (unsigned char C : Ascii) {
      // Only ASCII plus the one letter e-acute (written as 0xE9 in the source text).
      if (Le) { Out += static_cast<char>(C); Out += '\0'; }
      else { Out += '\0'; Out += static_cast<char>(C); }
    }
    return Out;
  };
  const std::vector<TEncodingCase> Cases = {
      {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><o><t>caf\xE9</t></o></r>", "caf\xC3\xA9"},
      {"cp1252", "<?xml version='1.0' encoding='windows-1252'?><r><o><t>\x80 5</t></o></r>", "\xE2\x82\xAC 5"},
      {"latin2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r><o><t>\xB1</t></o></r>", "\xC4\x85"},
      {"utf8bom", "\xEF\xBB\xBF<r><o><t>\xC3\xA9</t></o></r>", "\xC3\xA9"},
      {"utf16le", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><o><t>\xE9</t></o></r>", true, true), "\xC3\xA9"},
      {"utf16be", Utf16("<r><o><t>\xE9</t></o></r>", false, true), "\xC3\xA9"},
      {"utf16leNoBom", Utf16("<r><o><t>\xE9</t></o></r>", true, false), "\xC3\xA9"},
      {"mislabelled16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><o><t>ok</t></o></r>", "ok"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXmlReader R;
    R.SetFileName(Write(std::string(C.Name) + ".xml", C.Bytes));
    R.SetDataItem("<r>|<o>");
    TRows Rows = ReadAll(R);
    EXPECT_EQ(Rows, (TRows{{C.Expected}}));
  }
}

// The byte-order mark is dropped and the size follows it, whatever order a compiler evaluates the
// arguments of one call in; the root-name helper and the parser both see exactly the text after it.
TEST_F(XmlReaderTest, ByteOrderMarkIsDroppedExactly) {
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Utf8;
  } Cases[] = {
      {"utf8", std::string("\xEF\xBB\xBF<r/>"), "<r/>"},
      {"utf8Only", std::string("\xEF\xBB\xBF"), ""},
      {"utf16le", std::string("\xFF\xFE<\0r\0/\0>\0", 10), "<r/>"},
      {"utf32be", std::string("\0\0\xFE\xFF\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 20), "<r/>"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    char* Copy = static_cast<char*>(std::malloc(C.Bytes.size() + 1));
    ASSERT_NE(Copy, nullptr);
    std::memcpy(Copy, C.Bytes.data(), C.Bytes.size());
    TMallocBuffer Text = XmlBytesToUtf8(TMallocBuffer(Copy, C.Bytes.size()), C.Name);
    EXPECT_EQ(Text.View(), C.Utf8);
    if (C.Utf8.empty()) continue;
    std::string File = Write(std::string(C.Name) + ".xml", C.Bytes);
    EXPECT_EQ(GetXmlRootName(File), "r");
    EXPECT_STREQ(TXmlDocCache::GetDocument(File)->RootElement().name(), "r");
  }
}

TEST_F(XmlReaderTest, UnknownEncodingAndBadBytesFail) {
  TXmlReader R;
  R.SetFileName(Write("u.xml", "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><r>\xE9</r>"));
  EXPECT_THROW(R.Open(), Exception);
  R.SetFileName(Write("s.xml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x82</r>"));
  EXPECT_THROW(R.Open(), Exception);
}

TEST_F(XmlReaderTest, CacheReparsesChangedFileAndEvictsOldest) {
  std::string First = Write("f0.xml", "<r><o><t>old</t></o></r>");
  TXmlReader R;
  R.SetFileName(First);
  R.SetDataItem("<r>|<o>");
  EXPECT_EQ(ReadAll(R), (TRows{{"old"}}));
  auto Doc = TXmlDocCache::GetDocument(First);
  EXPECT_EQ(Doc, TXmlDocCache::GetDocument(First));  // unchanged file: not parsed again

  WriteFile(First, "<r><o><t>new</t></o></r>");  // same size, same second
  EXPECT_EQ(ReadAll(R), (TRows{{"new"}}));

  for (int I = 1; I <= 21; ++I) TXmlDocCache::GetDocument(Write("f" + std::to_string(I) + ".xml", "<r/>"));
  EXPECT_EQ(TXmlDocCache::Count(), TXmlDocCache::MAX_DOCUMENTS);
  EXPECT_FALSE(TXmlDocCache::Contains(First));
  EXPECT_TRUE(TXmlDocCache::Contains(Dir.File("f1.xml")));
  // A document still held survives its eviction.
  EXPECT_STREQ(Doc->RootElement().name(), "r");
}

TEST_F(XmlReaderTest, CacheDropsEntryWhenNewContentFails) {
  std::string F = Write("g.xml", "<r/>");
  TXmlDocCache::GetDocument(F);
  WriteFile(F, "<r>");
  EXPECT_THROW(TXmlDocCache::GetDocument(F), Exception);
  EXPECT_FALSE(TXmlDocCache::Contains(F));
}

TEST_F(XmlReaderTest, TryDataItemAndChildNames) {
  TXmlReader R;
  R.SetFileName(Write("t.xml", "<cat><books><book><t>1</t></book><book><t>2</t></book><mag/></books></cat>"));
  EXPECT_TRUE(R.TryDataItem("<cat>|<books>|<book>"));
  EXPECT_EQ(R.ValueNodeText(), "<book>");
  EXPECT_THROW(R.TryDataItem("<cat>|<none>|<book>"), Exception);
  R.SetDataItem("<cat>|<books>");
  R.FetchChildNames();
  EXPECT_EQ(R.ChildNames().Items(), (std::vector<std::string>{"book", "mag"}));
  R.SetDataItem("<cat>");
  R.FetchChildNames();
  EXPECT_EQ(R.ChildNames().Items(), (std::vector<std::string>{"books"}));
}

TEST_F(XmlReaderTest, RootName) {
  struct TCase {
    const char* Text;
    const char* Root;
  } Cases[] = {
      {"<?xml version=\"1.0\"?>\n<!-- a -->\n<!-- b -->\n<!DOCTYPE cat [\n<!ENTITY x \"y\">\n]>\n<!-- c --><catalog>", "catalog"},
      {"<catalog xmlns=\"x\"><a/></catalog>", "catalog"},
      {"  \n<p:root>\n", "p:root"},
      {"<!DOCTYPE html SYSTEM \"about:legacy\">\n<html>", "html"},
      {"<root\n  a=\"1\">", "root"},
      {"<?xml version=\"1.0\"?><empty/>", "empty"},
      {"<e a=\"x/y\"/>", "e"},
      {"   \n  ", ""},
  };
  int I = 0;
  for (const auto& C : Cases) {
    std::string F = Write("root" + std::to_string(I++) + ".xml", C.Text);
    EXPECT_EQ(GetXmlRootName(F), C.Root) << C.Text;
  }
  TXmlReader R;
  R.SetFileName(Dir.File("root0.xml"));
  R.ReadRootName();
  EXPECT_EQ(R.RootName(), "catalog");
}

}  // namespace
