// The XML reader against real files: which columns and rows each path, depth and record-on setting
// gives, how values are cleaned, encodings, parser errors, the document cache and root-name detection.
// Every reading case runs in both modes, streaming and document, which must answer alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "engine/session/ConvertSessionCmdHandler.h"
#include "source/XmlEncoding.h"
#include "source/XmlReader.h"
#include "source/XmlRecordReadAhead.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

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

//! The reading modes every case runs in.
const bool MODES[] = {true, false};
const char* ModeName(bool Streaming) { return Streaming ? "streaming" : "document"; }

//! Reads File along DataItem in both modes: the streaming mode's rows in Rows[0], the document
//! mode's in Rows[1].
void ReadInBothModes(const std::string& File, const std::string& DataItem, int Sublevel, TRows* Rows) {
  for (bool Streaming : MODES) {
    TXmlReader R;
    R.SetStreaming(Streaming);
    R.SetFileName(File);
    R.SetDataItem(DataItem);
    R.SetSublevel(Sublevel);
    Rows[Streaming ? 0 : 1] = ReadAll(R);
  }
}

class XmlReaderCase : public ::testing::TestWithParam<std::tuple<TReaderCase, bool>> {};

TEST_P(XmlReaderCase, ColumnsAndRows) {
  const TReaderCase& C = std::get<0>(GetParam());
  TTempDir Dir;
  std::string File = Dir.File(std::string(C.Name) + ".xml");
  WriteFile(File, C.Xml);
  TXmlReader R;
  R.SetStreaming(std::get<1>(GetParam()));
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

const TReaderCase READER_CASES[] = {
        TReaderCase{"ordersPath", ORDERS, "<orders>|<order>", 1, "", {"id", "total", "note"},
                    {{"1", "5", ""}, {"2", "6", "late"}}},
        TReaderCase{"recordTag", ORDERS, "|order", 1, "", {"id", "total", "note"}, {{"1", "5", ""}, {"2", "6", "late"}}},
        TReaderCase{"rootOnly", "<root a=\"1\"><b>2</b><c>3</c></root>", "<root>", 1, "", {"a", "b", "c"}, {{"1", "2", "3"}}},
        TReaderCase{"emptyPath", "<root a=\"1\"><b>2</b></root>", "", 1, "", {"a", "b"}, {{"1", "2"}}},
        // The container is no record: a path whose record elements the file lacks reads no row.
        TReaderCase{"missingRecordName", "<root><b>2</b></root>", "<root>|<none>", 1, "", {}, {}},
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
                    {"n", "item/n", "item/m"}, {{"rec", "sub", ""}, {"rec", "", "2"}}},
        TReaderCase{"internalEntities",
                    "<!DOCTYPE r [<!ENTITY co \"ACME &amp; Sons\"><!ENTITY big \"&co;, &co;\">]>"
                    "<r><o by=\"&co;\"><t>&big;</t></o></r>",
                    "<r>|<o>", 1, "", {"by", "t"}, {{"ACME & Sons", "ACME & Sons, ACME & Sons"}}},
        TReaderCase{"pathSkipsLaterSameNamedSteps",
                    "<a><b><r x=\"1\"/></b><b><r x=\"2\"/></b><c><b><r x=\"3\"/></b></c></a>", "<a>|<b>|<r>", 1, "",
                    {"x"}, {{"1"}}},
        TReaderCase{"recordsAmongOtherChildren",
                    "<r><o><v>1</v></o><skip><o><v>no</v></o></skip><o><v>2</v></o><!-- c --><o><v>3</v></o></r>",
                    "<r>|<o>", 1, "", {"v"}, {{"1"}, {"2"}, {"3"}}},
        TReaderCase{"textAroundComment", "<r><o><t> a<!-- c -->b </t></o></r>", "<r>|<o>", 1, "", {"t"}, {{"ab"}}}};

INSTANTIATE_TEST_SUITE_P(
    Paths, XmlReaderCase, ::testing::Combine(::testing::ValuesIn(READER_CASES), ::testing::ValuesIn(MODES)),
    [](const ::testing::TestParamInfo<std::tuple<TReaderCase, bool>>& I) {
      return std::string(std::get<0>(I.param).Name) + "_" + ModeName(std::get<1>(I.param));
    });

// Head mode reads a file that fits in its head exactly as a whole read does, and the count of the
// whole file agrees with the rows.
class XmlReaderHeadCase : public ::testing::TestWithParam<TReaderCase> {};

TEST_P(XmlReaderHeadCase, SmallFileReadsAsAWholeRead) {
  const TReaderCase& C = GetParam();
  TTempDir Dir;
  std::string File = Dir.File(std::string(C.Name) + ".xml");
  WriteFile(File, C.Xml);
  TXmlReader R;
  R.SetHeadLimit(1 << 20, 20);
  R.SetFileName(File);
  R.SetDataItem(C.DataItem);
  R.SetSublevel(C.Sublevel);
  R.SetRecordOn(C.RecordOn);
  TRows Rows = ReadAll(R);
  EXPECT_TRUE(R.ReadToEnd());
  EXPECT_EQ(Columns(R), C.Columns);
  EXPECT_EQ(R.RowCount(), static_cast<int>(C.Rows.size()));
  EXPECT_EQ(Rows, C.Rows);
  std::atomic<bool> Stop{false};
  std::optional<int64_t> Counted = R.CountAllRows(Stop);
  ASSERT_TRUE(Counted.has_value());
  EXPECT_EQ(*Counted, static_cast<int64_t>(C.Rows.size()));
}

INSTANTIATE_TEST_SUITE_P(Paths, XmlReaderHeadCase, ::testing::ValuesIn(READER_CASES),
                         [](const ::testing::TestParamInfo<TReaderCase>& I) { return std::string(I.param.Name); });

// The streaming reader surveys a plain file by the quick check and takes its first records, the
// ones the columns come from, from the reading pass's parser; a text the quick check leaves undecided
// goes to the strict parser. Whatever the route, the answer is the strict parser's: a head read that
// holds the whole file reads every record with the strict parser, and document mode parses the whole
// tree. Each document is read with a few record counts (within the samples, just past them, well
// past them, and once past the size of a small file) and in a few encodings; a text that is not
// well-formed fails with the same message.
struct TRouteCase {
  const char* Name;
  const char* Head;    // the text before the records (Latin-1)
  const char* Record;  // one record; "@" stands for its number
  const char* Tail;
  const char* DataItem;
  int Sublevel;
  const char* RecordOn;
};

const TRouteCase ROUTE_CASES[] = {
    {"flat", "<r>", "<o id=\"@\"><a>@</a><b>b@</b></o>\n", "</r>", "<r>|<o>", 1, ""},
    {"nested", "<r><x>s</x>", "<o><a>@</a><w><c>c@</c><d k=\"@\"/></w><e/></o>", "</r>", "<r>|<o>", 3, ""},
    {"recordTag", "<r>", "<o><a>@</a></o>", "</r>", "|o", 1, ""},
    {"deeperPath", "<a><x/><b><c>", "<o><v>@</v></o>", "</c></b><b/></a>", "<a>|<b>|<c>|<o>", 1, ""},
    {"attributeBlanks", "<r>", "<o a=\"x\ty\nz  @\" b='&#10;@&#9;'><t>\r\n @\r\n</t></o>", "</r>", "<r>|<o>", 1, ""},
    {"references", "<r>", "<o a=\"&lt;&amp;&#65;@\"><t>&gt;&#x42;&apos;&quot;@</t><u>&#xE9;</u></o>", "</r>", "<r>|<o>",
     1, ""},
    {"cdata", "<r>", "<o><t><![CDATA[ <x>@\n  y ]]></t><u>a<![CDATA[]]>b</u><v><![CDATA[  ]]></v></o>", "</r>",
     "<r>|<o>", 1, ""},
    {"commentsAndPIs", "<?xml version=\"1.0\"?><!-- h --><r>",
     "<!-- o --><o><t> a<!-- c -->b@<?p x?> </t><?q?><u>  <!-- only -->  </u></o>", "</r><!-- t -->", "<r>|<o>", 1, ""},
    {"namespaces", "<r xmlns=\"u\" xmlns:p=\"v\">", "<p:o p:id=\"@\" xmlns:q=\"w\"><q:t>@</q:t><t>t</t></p:o>", "</r>",
     "<r>|<p:o>", 1, ""},
    {"latin1Letters", "<r>", "<o n\xE9=\"\xE9@\"><t>caf\xE9 @</t></o>", "</r>", "<r>|<o>", 1, ""},
    {"recordNameInside", "<r>", "<o><o>@</o><t>@</t></o><o/>", "</r>", "<r>|<o>", 2, ""},
    {"mixedShapes", "<r>", "<o><a>@</a></o><o><b>@</b><a/></o><o k=\"@\"></o><o>text @</o>", "</r>", "<r>|<o>", 1, ""},
    {"otherChildren", "<r><h><n>1</n><n>2</n></h>", "<o><v>@</v></o><skip><o><v>no</v></o></skip>", "</r>", "<r>|<o>",
     1, ""},
    {"tailRun", "<r>", "<o><a>@</a><i>x</i><i>y</i></o>", "</r>", "<r>|<o>", 1, ""},
    // The record's end tag inside a CDATA section: cut there, the records' texts still parse as one.
    {"cdataHidesRecordEnd", "<r><o><w><![CDATA[</o><o><w>]]></w></o>", "<o><w>@</w></o>", "</r>", "<r>|<o>", 1, ""},
    {"blankBetweenMarkup", "<r>", "<o><v>a<!----> <!---->b</v><w><![CDATA[x]]> <![CDATA[y]]></w><u>p<?pi?> <?pi?>q</u></o>",
     "</r>", "<r>|<o>", 1, ""},
    // Routes left as they were: a record-on path, a container record, a document type declaration.
    {"recordOn", "<r>", "<o id=\"@\"><l><i>a@</i><i>b</i></l></o>", "</r>", "<r>|<o>", 1, "l/i"},
    {"container", "<r a=\"1\">", "<o>@</o>", "</r>", "<r>", 1, ""},
    {"doctype", "<!DOCTYPE r [<!ENTITY e \"E\">]><r>", "<o><t>&e;@</t></o>", "</r>", "<r>|<o>", 1, ""},
    // Not well-formed: in the first record, past the samples, at the end.
    {"badFirst", "<r><o><t>1</x></o>", "<o><t>@</t></o>", "</r>", "<r>|<o>", 1, ""},
    {"badLater", "<r>", "<o><t>@</t></o>", "<o><t>z</o></r>", "<r>|<o>", 1, ""},
    {"unclosed", "<r>", "<o><t>@</t></o>", "", "<r>|<o>", 1, ""},
    {"pathMissing", "<r>", "<o><t>@</t></o>", "</r>", "<r>|<q>|<o>", 1, ""},
};

void PrintTo(const TRouteCase& C, std::ostream* Os) { *Os << C.Name; }

//! A reader's whole answer: its columns, record-on candidates, counts and rows, or its error.
struct TReading {
  std::vector<std::string> Columns;
  std::vector<std::string> Candidates;
  int Records = 0;
  TRows Rows;
  std::string Error;
  bool operator==(const TReading&) const = default;
};

void PrintTo(const TReading& R, std::ostream* Os) {
  *Os << "error \"" << R.Error << "\", " << R.Records << " records, columns";
  for (const std::string& C : R.Columns) *Os << " " << C;
  *Os << ", rows";
  for (const auto& Row : R.Rows) {
    *Os << " [";
    for (const std::string& V : Row) *Os << V << "|";
    *Os << "]";
  }
}

TReading ReadWhole(TXmlReader& R, const std::string& File, const TRouteCase& C) {
  TReading Out;
  R.SetFileName(File);
  R.SetDataItem(C.DataItem);
  R.SetSublevel(C.Sublevel);
  R.SetRecordOn(C.RecordOn);
  try {
    Out.Rows = ReadAll(R);
    Out.Columns = Columns(R);
    Out.Records = R.RecordCount();
    for (int I = 0; I < R.RecordOnCandidates().Count(); ++I) Out.Candidates.push_back(R.RecordOnCandidates().Strings(I));
  } catch (const Exception& E) {
    Out = TReading();
    Out.Error = E.Message();
  }
  return Out;
}

//! Latin-1 text as UTF-8.
std::string Latin1ToUtf8(const std::string& Text) {
  std::string Out;
  for (unsigned char C : Text) {
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

//! Latin-1 text in UTF-16 with a byte-order mark.
std::string Latin1ToUtf16(const std::string& Text, bool LittleEndian) {
  std::string Out = LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char C : Text) {
    Out += LittleEndian ? C : '\0';
    Out += LittleEndian ? '\0' : C;
  }
  return Out;
}

class XmlReaderRoutes : public ::testing::TestWithParam<TRouteCase> {};

TEST_P(XmlReaderRoutes, EveryRouteGivesTheStrictParsersAnswer) {
  const TRouteCase& C = GetParam();
  TTempDir Dir;
  std::vector<int> Counts = {1, 10, 11, 75, 300};
  // A file larger than the text kept for a small file: every pass reads the file.
  if (std::string_view(C.Name) == "flat") Counts.push_back(30000);
  for (int Records : Counts) {
    std::string Latin1 = C.Head;
    for (int I = 0; I < Records; ++I) Latin1 += TextUtil::ReplaceAll(C.Record, "@", std::to_string(I));
    Latin1 += C.Tail;
    const std::pair<const char*, std::string> Encodings[] = {
        {"utf8", Latin1ToUtf8(Latin1)},
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                       (Latin1.rfind("<?xml", 0) == 0 ? Latin1.substr(Latin1.find("?>") + 2) : Latin1)},
        {"utf16le", Latin1ToUtf16(Latin1, true)},
        {"utf16be", Latin1ToUtf16(Latin1, false)},
    };
    for (const auto& [Encoding, Bytes] : Encodings) {
      SCOPED_TRACE(std::to_string(Records) + " records, " + Encoding);
      const std::string File = Dir.File(std::string(C.Name) + "_" + std::to_string(Records) + "_" + Encoding + ".xml");
      WriteFile(File, Bytes);
      TXmlDocCache::Clear();
      TXmlReader Streamed, Strict, Document;
      Strict.SetHeadLimit(int64_t{1} << 40, 1 << 30);
      Document.SetStreaming(false);
      const TReading Got = ReadWhole(Streamed, File, C);
      const TReading Want = ReadWhole(Strict, File, C);
      EXPECT_EQ(Got, Want);
      // The tree of the whole document gives the same rows; its parse names errors its own way.
      TReading Whole = ReadWhole(Document, File, C);
      if (!Whole.Error.empty() && !Want.Error.empty()) Whole.Error = Want.Error;
      EXPECT_EQ(Whole, Want);
      if (std::string(C.Name).rfind("bad", 0) == 0 || std::string(C.Name) == "unclosed" ||
          std::string(C.Name) == "pathMissing")
        EXPECT_FALSE(Got.Error.empty()) << "a text that is not well-formed was read";
      else
        EXPECT_EQ(Got.Error, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, XmlReaderRoutes, ::testing::ValuesIn(ROUTE_CASES),
                         [](const ::testing::TestParamInfo<TRouteCase>& I) { return std::string(I.param.Name); });

class XmlReaderTest : public ::testing::Test {
protected:
  void SetUp() override { TXmlDocCache::Clear(); }
  std::string Write(const std::string& Name, const std::string& Content) {
    std::string F = Dir.File(Name);
    WriteFile(F, Content);
    return F;
  }
  //! "<r>" and forty records <o><n>0</n></o> ... <o><n>39</n></o>, the root left open.
  static std::string FortyRecords() {
    std::string Xml = "<r>";
    for (int I = 0; I < 40; ++I) Xml += "<o><n>" + std::to_string(I) + "</n></o>";
    return Xml;
  }
  //! Opens R on File's records, read by the streaming pass as far as record twelve.
  static void OpenAtRecordTwelve(TXmlReader& R, const std::string& File) {
    R.SetFileName(File);
    R.SetDataItem("<r>|<o>");
    R.Open();
    ASSERT_EQ(R.RowCount(), 40);
    R.GotoIndex(12);
  }
  TTempDir Dir;
};

//! Tests that run once per reading mode (the parameter: streaming).
class XmlReaderModes : public XmlReaderTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Modes, XmlReaderModes, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<bool>& I) { return std::string(ModeName(I.param)); });

TEST_F(XmlReaderTest, ThreeOneTwoItemsGiveEveryRow) {
  std::string Xml = "<r>";
  for (int Count : {3, 1, 2}) {
    Xml += "<o><items>";
    for (int I = 0; I < Count; ++I) Xml += "<item>" + std::to_string(I) + "</item>";
    Xml += "</items></o>";
  }
  Xml += "</r>";
  for (bool Streaming : MODES) {
    SCOPED_TRACE(ModeName(Streaming));
    TXmlReader R;
    R.SetStreaming(Streaming);
    R.SetFileName(Write("312.xml", Xml));
    R.SetDataItem("<r>|<o>");
    R.SetRecordOn("items/item");
    TRows Rows = ReadAll(R);
    EXPECT_EQ(R.RowCount(), 6);
    EXPECT_EQ(Rows, (TRows{{"0"}, {"1"}, {"2"}, {"0"}, {"0"}, {"1"}}));
  }
}

TEST_F(XmlReaderTest, RecordsBeyondTheSampleAndRereading) {
  // Records past the first ten come from the reading pass; record-on counts of every record add up.
  std::string Xml = "<r>";
  TRows Expected;
  for (int I = 0; I < 25; ++I) {
    Xml += "<o id=\"" + std::to_string(I) + "\">";
    int Items = (I + 1) % 3;
    for (int J = 0; J < Items; ++J) Xml += "<item>" + std::to_string(I * 10 + J) + "</item>";
    Xml += "</o>";
    // Columns: id, the record's own first item, the record-on element's text.
    std::string First = Items > 0 ? std::to_string(I * 10) : "";
    if (Items == 0) Expected.push_back({std::to_string(I), "", ""});
    for (int J = 0; J < Items; ++J) Expected.push_back({std::to_string(I), First, std::to_string(I * 10 + J)});
  }
  Xml += "</r>";
  std::string File = Write("many.xml", Xml);
  for (bool Streaming : MODES) {
    SCOPED_TRACE(ModeName(Streaming));
    TXmlReader R;
    R.SetStreaming(Streaming);
    R.SetFileName(File);
    R.SetDataItem("<r>|<o>");
    R.SetRecordOn("item");
    EXPECT_EQ(ReadAll(R), Expected);
    EXPECT_EQ(R.RowCount(), static_cast<int>(Expected.size()));
    EXPECT_EQ(R.RecordCount(), 25);
    // Going back restarts; a second run over the same reader gives the same rows.
    R.Open();
    R.GotoIndex(30);
    EXPECT_EQ(R.Value(0), Expected[29][0]);
    R.GotoIndex(2);
    EXPECT_EQ(R.Value(2), Expected[1][2]);
    EXPECT_EQ(ReadAll(R), Expected);
  }
}

TEST_F(XmlReaderTest, ReadingAheadKeepsOrderAndStopsCleanly) {
  // Far more records than are read ahead; the reader is closed and reopened in the middle.
  constexpr int RECORDS = 3000;
  std::string Xml = "<r>";
  TRows Expected;
  for (int I = 0; I < RECORDS; ++I) {
    Xml += "<o><n>" + std::to_string(I) + "</n></o>";
    Expected.push_back({std::to_string(I)});
  }
  Xml += "</r>";
  TXmlReader R;
  R.SetFileName(Write("ahead.xml", Xml));
  R.SetDataItem("<r>|<o>");
  R.Open();
  R.GotoIndex(1);
  for (int I = 1; I < 700; ++I) R.Next();
  EXPECT_EQ(R.Value(0), "699");
  R.Close();
  EXPECT_EQ(ReadAll(R), Expected);
}

// Files around the size read on the caller's thread rather than ahead on a thread of its own (and
// one large one): each reads every record in order, also after going back in the middle, and one
// reader taking them in turn switches between the two ways cleanly.
TEST_F(XmlReaderTest, SmallAndLargeFilesReadAlikeInTurn) {
  const int Small = TXmlRecordReadAhead::SMALL_RECORDS;
  const std::vector<int> Sizes = {11, Small, Small + 1, 12, 3000, Small - 1, Small + 1};
  TXmlReader R;
  R.SetDataItem("<r>|<o>");
  for (size_t F = 0; F < Sizes.size(); ++F) {
    SCOPED_TRACE(Sizes[F]);
    std::string Xml = "<r>";
    TRows Expected;
    for (int I = 0; I < Sizes[F]; ++I) {
      Xml += "<o><n>" + std::to_string(F) + "." + std::to_string(I) + "</n></o>";
      Expected.push_back({std::to_string(F) + "." + std::to_string(I)});
    }
    Xml += "</r>";
    R.SetFileName(Write("f" + std::to_string(F) + ".xml", Xml));
    EXPECT_EQ(ReadAll(R), Expected);
    R.Open();
    R.GotoIndex(Sizes[F]);
    EXPECT_EQ(R.Value(0), Expected.back()[0]);
    R.GotoIndex(std::min(Sizes[F], 40));
    EXPECT_EQ(R.Value(0), Expected[static_cast<size_t>(std::min(Sizes[F], 40) - 1)][0]);
    R.Close();
  }
}

TEST_F(XmlReaderTest, LaterRecordsReadAlikeInBothModes) {
  // Past the first ten records the streaming mode finds records in the text itself: markup that
  // could mislead such a search comes after them, with and without an internal DTD subset.
  const std::string Tricky =
      "<o id='a&gt;b' q=\"it's &quot;x&quot;\" t=\"l1\r\nl2\tz\"><!-- <o id=\"fake\"/> -->"
      "<t><![CDATA[</o><o>]]> &amp; &#x41;&#66;</t><?pi <o/> ?><u>x\r\ny</u><e/><w>\n  \n</w>"
      "<m> a<!-- c -->b </m><k>x<![CDATA[y]]>z</k><j>\n <![CDATA[c]]>t</j><h>p<i/>q</h>"
      "<n><o>inner</o><v>1</v></n></o>\r\n<other><o id=\"not a record\"/></other>";
  for (const char* Head : {"", "<!DOCTYPE r [<!ENTITY ent \"E\">]>"}) {
    std::string Xml = std::string(Head) + "<?xml-stylesheet href=\"s\"?>\n<r>" + Tricky;
    for (int I = 1; I < 12; ++I) Xml += "<o id=\"" + std::to_string(I) + "\"><t>plain</t></o>\n";
    for (int I = 0; I < 3; ++I) Xml += Tricky;
    Xml += "<o id=\"last\"/></r>";
    std::string File = Write("later.xml", Xml);
    TRows Rows[3];
    ReadInBothModes(File, "<r>|<o>", 2, Rows);
    {
      // The light scanner counts the records of a deferred check (none of them in the DTD's case).
      TXmlReader R;
      R.SetFileName(File);
      R.SetDataItem("<r>|<o>");
      R.SetSublevel(2);
      R.SetDeferredCheck(true);
    R.SetDeferredCheckMinBytes(0);
      Rows[2] = ReadAll(R);
      R.AwaitCheck();
    }
    ASSERT_EQ(Rows[0].size(), 16u) << Head;
    EXPECT_EQ(Rows[0], Rows[1]) << Head;
    EXPECT_EQ(Rows[2], Rows[0]) << Head;
    // The first record (a sample) and the later ones (found in the text) are the same record.
    EXPECT_EQ(Rows[0][12], Rows[0][0]) << Head;
    EXPECT_EQ(Rows[0][14], Rows[0][0]) << Head;
    EXPECT_EQ(Rows[0][0][0], "a>b") << Head;
  }
}

// Records past the samples are cut from the text at their end tags and their values are looked up
// by the shape of the record before: records that change their shape from one to the next (children
// missing, added, reordered, renamed to names of the same length, spelt in another case) and values
// written with references, CDATA sections, comments and line feeds read as in document mode, in a
// small file and in one read ahead on a thread of its own.
TEST_F(XmlReaderTest, RecordsOfChangingShapesReadAlikeInBothModes) {
  const char* Shapes[] = {
      "<o id=\"1\" k=\"a\"><a>x</a><b>y</b><c><d>1</d><e>2</e></c></o>",
      "<o id=\"2\"><b>y2</b><c><e>3</e></c></o>",
      "<o k=\"b\" id=\"3\"><c><e>4</e><d>5</d></c><b>y3</b><a>x3</a></o>",
      "<o id=\"4\"><a>x4</a><zz>extra</zz><b>y4</b><f><d>6</d></f></o>",
      "<o id=\"5\"><b>p</b><a>q</a><f><e>7</e></f></o>",
      "<o ID=\"6\"><A>up</A><C><D>8</D></C></o>",
      "<o id=\"7\"><a>&lt;x&gt; &amp; &#65;</a><b><![CDATA[<cd> & ]]></b><c><d>l1\nl2</d><e>\r\n e \r\n</e></c></o>",
      "<o id=\"8\"><id>child</id><k>kid</k></o>",
      "<o id=\"\" k=\" \"><a></a><b>  </b><c><d/></c></o>",
      "<o id=\"10\"><a>t<!--c-->u</a><b>v<![CDATA[w]]> <?p?> x</b></o>",
      "<o id=\"11\"/>",
      "<o id=\"12\"><a>z</a></o  >",
  };
  const size_t N = sizeof(Shapes) / sizeof(Shapes[0]);
  for (int Records : {120, 700}) {
    SCOPED_TRACE(Records);
    std::string Xml = "<r>\n";
    for (int I = 0; I < Records; ++I) Xml += std::string(Shapes[static_cast<size_t>(I) % N]) + "\n";
    const std::string File = Write("shapes.xml", Xml + "</r>");
    TRows Rows[2];
    for (bool Streaming : MODES) {
      TXmlReader R;
      R.SetStreaming(Streaming);
      R.SetFileName(File);
      R.SetDataItem("<r>|<o>");
      R.SetSublevel(2);
      Rows[Streaming ? 0 : 1] = ReadAll(R);
      if (Streaming) {
        EXPECT_EQ(Columns(R), (std::vector<std::string>{"id", "k", "a", "b", "c/d", "c/e", "zz", "f/d", "f/e"}));
      }
    }
    ASSERT_EQ(Rows[0].size(), static_cast<size_t>(Records));
    EXPECT_EQ(Rows[0], Rows[1]);
    // Every pass over the shapes reads them alike, the later ones (cut from the text) as the samples.
    const TRows Expected = {
        {"1", "a", "x", "y", "1", "2", "", "", ""},
        {"2", "", "", "y2", "", "3", "", "", ""},
        {"3", "b", "x3", "y3", "5", "4", "", "", ""},
        {"4", "", "x4", "y4", "", "", "extra", "6", ""},
        {"5", "", "q", "p", "", "", "", "", "7"},
        {"6", "", "up", "", "8", "", "", "", ""},
        {"7", "", "<x> & A", "<cd> &", "l1\r\nl2", "e", "", "", ""},
        {"child", "kid", "", "", "", "", "", "", ""},
        {"", " ", "", "", "", "", "", "", ""},
        {"10", "", "tu", "vw  x", "", "", "", "", ""},
        {"11", "", "", "", "", "", "", "", ""},
        {"12", "", "z", "", "", "", "", "", ""},
    };
    for (size_t I = 0; I < Rows[0].size(); ++I) ASSERT_EQ(Rows[0][I], Expected[I % N]) << "row " << I + 1;
  }
}

// Records past the samples of a file in another encoding are read from its decoded text, in a small
// file and in one read ahead on a thread of its own.
TEST_F(XmlReaderTest, LaterRecordsOfAFileInAnotherEncodingAreDecoded) {
  auto Utf16Le = [](const std::string& Latin1) {
    std::string Out = "\xFF\xFE";
    for (char C : Latin1) {
      Out += C;
      Out += '\0';
    }
    return Out;
  };
  for (int Records : {150, 700}) {
    std::string Text = "<r>\n";
    for (int I = 0; I < Records; ++I)
      Text += "<o n=\"" + std::to_string(I) + "\"><t>caf\xE9 " + std::to_string(I) + "</t></o>\n";
    Text += "</r>";
    const std::pair<std::string, std::string> Files[] = {
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Text},
        {"utf16le", Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + Text)}};
    for (const auto& F : Files) {
      SCOPED_TRACE(F.first + " " + std::to_string(Records));
      const std::string File = Write(F.first + ".xml", F.second);
      TRows Rows[2];
      ReadInBothModes(File, "<r>|<o>", 1, Rows);
      ASSERT_EQ(Rows[0].size(), static_cast<size_t>(Records));
      EXPECT_EQ(Rows[0], Rows[1]);
      for (int I = 0; I < Records; ++I)
        ASSERT_EQ(Rows[0][static_cast<size_t>(I)], (std::vector<std::string>{std::to_string(I), "caf\xC3\xA9 " + std::to_string(I)}));
    }
  }
}

// Records large enough that a batch of them ends before its usual count read as in document mode.
TEST_F(XmlReaderTest, LargeRecordsPastTheSamplesReadWhole) {
  const std::string Long(300 * 1024, 'x');
  std::string Xml = "<r>";
  for (int I = 0; I < 30; ++I) Xml += "<o n=\"" + std::to_string(I) + "\"><t>" + Long + std::to_string(I) + "</t></o>\n";
  const std::string File = Write("large.xml", Xml + "</r>");
  TRows Rows[2];
  ReadInBothModes(File, "<r>|<o>", 1, Rows);
  ASSERT_EQ(Rows[0].size(), 30u);
  EXPECT_EQ(Rows[0], Rows[1]);
  for (int I = 0; I < 30; ++I)
    ASSERT_EQ(Rows[0][static_cast<size_t>(I)], (std::vector<std::string>{std::to_string(I), Long + std::to_string(I)}));
}

// A record whose end tag's name comes up again inside it (a nested element of the record's name, a
// comment, a CDATA section or a processing instruction holding such an end tag) cannot be cut at the
// first end tag bearing its name: its batch is read again tag by tag, from where it started, and gives
// the records it holds once each, before and after the records that were cut.
TEST_F(XmlReaderTest, RecordsThatCannotBeCutAtTheirNamesEndTagReadWhole) {
  const struct {
    const char* Name;
    const char* Inside;
  } Cases[] = {
      {"nestedRecordName", "<n><o>inner</o><v>in</v></n>"},
      {"nestedWithBlanks", "<n><o >inner</o\n></n>"},
      {"comment", "<!-- </o> -->"},
      {"cdata", "<v><![CDATA[</o>]]></v>"},
      {"processingInstruction", "<?pi </o> ?>"},
      {"longerName", "<od>x</od><o2>y</o2>"},
  };
  // The records in the root, and one level deeper.
  const struct {
    const char* Open;
    const char* Close;
    const char* DataItem;
  } Places[] = {{"<r>", "</r>", "<r>|<o>"}, {"<a><r>", "</r><r><o><t>no</t></o></r></a>", "<a>|<r>|<o>"}};
  for (const auto& C : Cases) {
    for (const auto& Place : Places) {
      for (int Records : {150, 700}) {
        SCOPED_TRACE(std::string(C.Name) + " " + Place.DataItem + " " + std::to_string(Records));
        // The odd records: the last of the reading pass's second batch (the batch's parse finds the
        // wrong cut), or one inside a batch and one near the end (the text behind the wrong cut
        // holds an end tag too many).
        const std::vector<int> Odd = Records == 150 ? std::vector<int>{127} : std::vector<int>{100, Records - 20};
        std::string Xml = Place.Open;
        for (int I = 0; I < Records; ++I) {
          Xml += "<o><t>" + std::to_string(I) + "</t>";
          if (std::find(Odd.begin(), Odd.end(), I) != Odd.end()) Xml += C.Inside;
          Xml += "</o>\n";
        }
        const std::string File = Write(std::string(C.Name) + ".xml", Xml + Place.Close);
        TRows Rows[2];
        ReadInBothModes(File, Place.DataItem, 2, Rows);
        ASSERT_EQ(Rows[0].size(), static_cast<size_t>(Records));
        EXPECT_EQ(Rows[0], Rows[1]);
        for (int I = 0; I < Records; ++I) ASSERT_EQ(Rows[0][static_cast<size_t>(I)][0], std::to_string(I));
      }
    }
  }
}

// A well-formed file without the record elements of the data item path holds no row: its container
// is not read as a record. Open answers no rows and no columns and says which path found nothing.
TEST_P(XmlReaderModes, FileWithoutRecordElementsHoldsNoRow) {
  const struct {
    const char* Name;
    const char* Xml;
    const char* Container;
  } Cases[] = {
      {"emptyElement", "<items/>", "items"},
      {"emptyContainer", "<?xml version=\"1.0\"?>\n<items>\n</items>\n", "items"},
      {"recordsRenamed", "<items><order><ID>1</ID></order><order><ID>2</ID></order></items>", "items"},
      {"htmlPage", "<html><head><title>Down for maintenance</title></head><body><p>Back soon</p></body></html>", "html"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXmlReader R;
    R.SetStreaming(GetParam());
    R.SetFileName(Write(std::string(C.Name) + ".xml", C.Xml));
    R.SetDataItem("<items>|<item>");
    EXPECT_TRUE(ReadAll(R).empty());
    EXPECT_EQ(R.RowCount(), 0);
    EXPECT_EQ(R.RecordCount(), 0);
    EXPECT_EQ(R.ColumnCount(), 0);
    EXPECT_FALSE(R.HasNext());
    EXPECT_EQ(R.NoRowsReason(), "File \"" + R.FileName() +
                                    "\" holds no record: the data item path \"<items>|<item>\" finds no <item> element "
                                    "below <" + C.Container + ">.");
    EXPECT_FALSE(R.TryDataItem("<items>|<item>"));
    // A path without a record name still reads the root element as the one record.
    R.SetDataItem("<items>");
    R.Open();
    EXPECT_EQ(R.RowCount(), 1);
    EXPECT_EQ(R.NoRowsReason(), "");
  }
}

// Blank text between comments, processing instructions or CDATA sections is part of an element's
// value in every record: the first ten (read for the columns) and the later ones (found by the
// reading pass) read alike, in both modes and with the check behind the reading.
TEST_F(XmlReaderTest, BlankTextInsideAValueIsKeptInEveryRecord) {
  const struct {
    const char* Name;
    const char* Value;
    const char* Expected;
  } Cases[] = {
      {"comments", "a<!----> <!---->b", "a b"},
      {"processingInstructions", "a<?p?> \n <?q x?>b", "a \r\n b"},
      {"cdataSections", "<![CDATA[a]]>  <![CDATA[b]]>", "a  b"},
      {"onlyBlanks", "<!---->  <!---->", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Xml = "<r>";
    for (int I = 0; I < 11; ++I) Xml += "<o><n>" + std::to_string(I) + "</n><v>" + C.Value + "</v></o>";
    const std::string File = Write(std::string(C.Name) + ".xml", Xml + "</r>");
    TRows Expected;
    for (int I = 0; I < 11; ++I) Expected.push_back({std::to_string(I), C.Expected});
    for (int Way = 0; Way < 3; ++Way) {
      SCOPED_TRACE(Way == 0 ? "streaming" : Way == 1 ? "document" : "deferred check");
      TXmlReader R;
      R.SetStreaming(Way != 1);
      R.SetDeferredCheck(Way == 2);
      R.SetDeferredCheckMinBytes(0);
      R.SetFileName(File);
      R.SetDataItem("<r>|<o>");
      EXPECT_EQ(ReadAll(R), Expected);
      R.AwaitCheck();
    }
  }
}

// A record's tree holds its elements, attributes and values alike whether the record is one of the
// first (read for the columns) or comes from the reading pass, on its own thread (a large file) or
// the caller's (a small one): blank text that makes no value is left out of both, the blanks of a
// value kept; printed, each record gives the same text. (Blank text inside a value between comments
// is kept in every record: BlankTextInsideAValueIsKeptInEveryRecord.)
TEST_F(XmlReaderTest, RecordTreesAreAlikeFromTheSamplesAndTheReadingPass) {
  const struct {
    const char* Name;
    int Records;
  } Cases[] = {{"small", 40}, {"large", 700}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Xml = "<r>\n";
    for (int I = 1; I <= C.Records; ++I)
      Xml += "<o id=\"" + std::to_string(I) + "\">\n  <n>" + std::to_string(I) +
             "</n>\n  <a>\n    <v> v\t</v>\n  </a>\n  <e> </e>\n</o>\n";
    TXmlReader R;
    R.SetFileName(Write(std::string(C.Name) + ".xml", Xml + "</r>\n"));
    R.SetDataItem("<r>|<o>");
    R.SetSublevel(2);
    R.Open();
    ASSERT_EQ(R.RowCount(), C.Records);
    ASSERT_EQ(Columns(R), (std::vector<std::string>{"id", "n", "a/v", "e"}));
    R.GotoIndex(1);
    for (int Row = 1; Row <= C.Records; ++Row) {
      SCOPED_TRACE(Row);
      const std::string No = std::to_string(Row);
      std::ostringstream Printed;
      R.CurrentRecordNode().print(Printed, "", pugi::format_raw);
      ASSERT_EQ(Printed.str(), "<o id=\"" + No + "\"><n>" + No + "</n><a><v> v\t</v></a><e/></o>");
      ASSERT_EQ((std::vector<std::string>{R.FilteredValue(0), R.FilteredValue(1), R.FilteredValue(2), R.FilteredValue(3)}),
                (std::vector<std::string>{No, No, "v", ""}));
      if (Row < C.Records) R.Next();
    }
    R.Close();
  }
}

// Files the light scanner cannot follow (an internal DTD subset; a file cut inside a tag) are
// surveyed with one strict pass, not one per record: twenty thousand records take well under a
// second (the fault it guards against took minutes).
TEST_F(XmlReaderTest, FilesTheLightScannerCannotFollowOpenPromptly) {
  constexpr int RECORDS = 20000;
  std::string Records;
  for (int I = 0; I < RECORDS; ++I) Records += "<o><n>" + std::to_string(I) + "</n><m>&e;</m></o>\n";
  const std::string Dtd = "<!DOCTYPE r [<!ENTITY e \"E\">]>\n<r>\n" + Records + "</r>\n";
  std::string Cut = "<r>\n" + TextUtil::ReplaceAll(Records, "&e;", "e");
  Cut = Cut.substr(0, Cut.rfind("</n>") + 2);
  const auto Start = std::chrono::steady_clock::now();
  auto Seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(); };
  {
    TXmlReader R;
    R.SetFileName(Write("dtd.xml", Dtd));
    R.SetDataItem("<r>|<o>");
    R.SetDeferredCheck(true);
    R.SetDeferredCheckMinBytes(0);
    const TRows Rows = ReadAll(R);
    R.AwaitCheck();
    ASSERT_EQ(Rows.size(), static_cast<size_t>(RECORDS));
    EXPECT_EQ(Rows.back(), (std::vector<std::string>{std::to_string(RECORDS - 1), "E"}));
  }
  {
    TXmlReader R;
    R.SetFileName(Write("cut.xml", Cut));
    R.SetDataItem("<r>|<o>");
    R.SetDeferredCheck(true);
    R.SetDeferredCheckMinBytes(0);
    try {
      R.Open();
      R.AwaitCheck();
      FAIL() << "a file cut inside a tag was read";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find("at line " + std::to_string(RECORDS + 1)), std::string::npos) << E.Message();
    }
  }
  EXPECT_LT(Seconds(), 5.0);
}

TEST_F(XmlReaderTest, FileCutShortAfterOpenFailsTheRowsItLost) {
  const std::string Xml = FortyRecords();
  const std::string File = Write("cut.xml", Xml + "</r>");
  TXmlReader R;
  ASSERT_NO_FATAL_FAILURE(OpenAtRecordTwelve(R, File));
  // Going back reads the file again, which now ends after twenty records.
  WriteFile(File, Xml.substr(0, Xml.find("<o><n>20</n>")));
  R.GotoIndex(1);
  int Read = 1, Failed = 0;
  while (R.HasNext() && R.RowIndex() < R.RowCount()) {
    try {
      R.Next();
      ++Read;
    } catch (const Exception&) {
      ++Failed;
    }
  }
  // The ten sampled rows and the rows before the cut are read; every later row fails.
  EXPECT_EQ(Read, 20);
  EXPECT_EQ(Failed, 20);
}

TEST_F(XmlReaderTest, RecordChangedAfterOpenFailsFromItsRowOn) {
  // The reading pass reads records in batches: a record that no longer parses fails its row and the
  // rows after it, while the rows before it in the same batch are read as they stand.
  std::string Xml = "<r>";
  for (int I = 0; I < 40; ++I) Xml += "<o><n>" + std::to_string(I) + "</n></o>";
  std::string File = Write("changed.xml", Xml + "</r>");
  // Written a while ago: the rewrite below, of the same size, shows in the file's stamp even within
  // one tick of the file system's clock.
  std::filesystem::last_write_time(File, std::filesystem::last_write_time(File) - std::chrono::seconds(10));
  TXmlReader R;
  R.SetFileName(File);
  R.SetDataItem("<r>|<o>");
  R.Open();
  ASSERT_EQ(R.RowCount(), 40);
  R.GotoIndex(12);
  // Going back reads the file again, which now holds a broken record.
  const std::string Broken = "<o><n>30</x></o>";
  std::string Changed = Xml;
  Changed.replace(Changed.find("<o><n>30</n></o>"), Broken.size(), Broken);
  WriteFile(File, Changed + "</r>");
  R.GotoIndex(1);
  std::vector<std::string> Read;
  std::vector<std::string> Errors;
  while (R.HasNext() && R.RowIndex() < R.RowCount()) {
    try {
      R.Next();
      Read.push_back(R.Value(0));
    } catch (const Exception& E) {
      Errors.push_back(E.Message());
    }
  }
  ASSERT_EQ(Read.size(), 29u);
  EXPECT_EQ(Read.back(), "29");
  ASSERT_EQ(Errors.size(), 10u);
  // The record parses no more because the file changed under the reader: the message says so.
  for (const std::string& E : Errors) EXPECT_EQ(E, "File \"" + File + "\" changed while it was read");
}

TEST_F(XmlReaderTest, DeclarationsAddedAfterOpenNeverRepeatRecords) {
  // Markup that only the full parser reads, written into the file after the records the reading
  // pass has already given out, fails the rows from there on: starting again with the full parser
  // would give those records a second time.
  const std::string Xml = FortyRecords();
  const std::string File = Write("declared.xml", Xml + "</r>");
  TXmlReader R;
  ASSERT_NO_FATAL_FAILURE(OpenAtRecordTwelve(R, File));
  std::string Changed = Xml;
  Changed.insert(Changed.find("<o><n>20</n>"), "<!DOCTYPE o [<!ENTITY e \"E\">]>");
  WriteFile(File, Changed + "</r>");
  R.GotoIndex(1);
  std::vector<std::string> Read;
  int Failed = 0;
  while (R.HasNext() && R.RowIndex() < R.RowCount()) {
    try {
      R.Next();
      Read.push_back(R.Value(0));
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), "File \"" + File + "\" changed while it was read");
      ++Failed;
    }
  }
  ASSERT_EQ(Read.size(), 19u);
  EXPECT_EQ(Read.back(), "19");
  EXPECT_EQ(Failed, 20);
}

// A small file is read once: the check, the sample records and the reading pass share its text. A
// file rewritten without a change to its stamp (the same size within one tick of the file system's
// clock) is read whole as it was checked, never half old, half new, whether the rewrite comes before
// the reading pass has started or before it starts again; a file whose stamp changed is read again
// (above).
TEST_F(XmlReaderTest, ASmallFileIsReadWholeAsItWasChecked) {
  const std::string Xml = FortyRecords() + "</r>";
  const std::string Renamed = TextUtil::ReplaceAll(TextUtil::ReplaceAll(Xml, "<n>", "<m>"), "</n>", "</m>");
  std::vector<std::string> Numbers;
  for (int I = 0; I < 40; ++I) Numbers.push_back(std::to_string(I));
  for (bool GoBackFirst : {false, true}) {
    SCOPED_TRACE(GoBackFirst ? "rewritten after reading on" : "rewritten after Open");
    const std::string File = Write("kept.xml", Xml);
    const auto Stamp = std::filesystem::last_write_time(File) - std::chrono::seconds(10);
    std::filesystem::last_write_time(File, Stamp);
    TXmlReader R;
    R.SetFileName(File);
    R.SetDataItem("<r>|<o>");
    R.Open();
    ASSERT_EQ(R.RowCount(), 40);
    if (GoBackFirst) R.GotoIndex(30);
    WriteFile(File, Renamed);
    std::filesystem::last_write_time(File, Stamp);
    R.GotoIndex(1);
    std::vector<std::string> Read;
    while (R.HasNext() && R.RowIndex() <= R.RowCount()) {
      Read.push_back(R.Value(0));
      R.Next();
    }
    EXPECT_EQ(Read, Numbers);
  }
}

TEST_P(XmlReaderModes, OpenLeavesFirstRowLoaded) {
  TXmlReader R;
  R.SetStreaming(GetParam());
  R.SetFileName(Write("a.xml", ORDERS));
  R.SetDataItem("|order");
  R.Open();
  EXPECT_EQ(R.RowIndex(), 0);
  EXPECT_EQ(R.Value(0), "1");
  EXPECT_EQ(R.PositionText(), " Row 1");
  R.Next();
  EXPECT_EQ(R.Value(0), "2");
  EXPECT_EQ(R.PositionText(), " Row 2");
  // The record loop's way: GotoIndex(1) loads row 1 as RowIndex 1, and the position names it so.
  R.GotoIndex(1);
  EXPECT_EQ(R.Value(0), "1");
  EXPECT_EQ(R.RowIndex(), 1);
  EXPECT_EQ(R.PositionText(), " Row 1");
  R.Next();
  EXPECT_EQ(R.PositionText(), " Row 2");
}

TEST_F(XmlReaderTest, DeepNestingNeverExhaustsTheStack) {
  constexpr int DEPTH = 100000;
  std::string Xml = "<r><o>";
  for (int I = 0; I < DEPTH; ++I) Xml += "<d>";
  Xml += "x";
  for (int I = 0; I < DEPTH; ++I) Xml += "</d>";
  Xml += "</o><o><d>y</d></o></r>";
  TXmlReader R;
  R.SetFileName(Write("deep.xml", Xml));
  R.SetDataItem("<r>|<o>");
  R.SetSublevel(TXmlReader::MAX_SUBLEVEL);
  TRows Rows = ReadAll(R);
  EXPECT_EQ(Rows.size(), 2u);
  EXPECT_THROW(R.SetSublevel(TXmlReader::MAX_SUBLEVEL + 1), EConvertError);
  EXPECT_THROW(R.SetSublevel(1000000), EConvertError);
}

TEST_F(XmlReaderTest, ColumnsComeFromFirstTenRecords) {
  std::string Xml = "<r>";
  for (int I = 0; I < 10; ++I) Xml += "<o><a>" + std::to_string(I) + "</a></o>";
  Xml += "<o><a>10</a><late>x</late></o></r>";
  for (bool Streaming : MODES) {
    SCOPED_TRACE(ModeName(Streaming));
    TXmlReader R;
    R.SetStreaming(Streaming);
    R.SetFileName(Write("ten.xml", Xml));
    R.SetDataItem("|o");
    TRows Rows = ReadAll(R);
    EXPECT_EQ(Columns(R), std::vector<std::string>{"a"});
    ASSERT_EQ(Rows.size(), 11u);
    EXPECT_EQ(Rows[10], std::vector<std::string>{"10"});
  }
}

TEST_P(XmlReaderModes, RecordOnCandidates) {
  TXmlReader R;
  R.SetStreaming(GetParam());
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

// A folder load opens each file several times with the same settings; every Open answers for the
// file as it stands and the settings as they are, whatever an earlier Open found.
TEST_P(XmlReaderModes, EachOpenFindsTheColumnsOfTheFileAndSettingsAsTheyAre) {
  const std::string File = Write("re.xml", "<r><o id=\"1\"><a><b>x</b></a><items><i>1</i><i>2</i></items></o></r>");
  TXmlReader R;
  R.SetStreaming(GetParam());
  R.SetFileName(File);
  R.SetDataItem("<r>|<o>");
  R.Open();
  EXPECT_EQ(Columns(R), (std::vector<std::string>{"id"}));
  R.SetSublevel(2);
  R.Open();
  EXPECT_EQ(Columns(R), (std::vector<std::string>{"id", "a/b", "items/i"}));
  EXPECT_EQ(R.RecordOnCandidates().Items(), (std::vector<std::string>{"", "items/i"}));
  R.Close();
  R.Open();  // again with the same settings: the same columns, candidates and first row
  EXPECT_EQ(Columns(R), (std::vector<std::string>{"id", "a/b", "items/i"}));
  EXPECT_EQ(R.RecordOnCandidates().Items(), (std::vector<std::string>{"", "items/i"}));
  EXPECT_EQ(R.Value(1), "x");
  R.SetSublevel(1);
  R.Open();
  EXPECT_EQ(Columns(R), (std::vector<std::string>{"id"}));
  R.SetSublevel(2);
  WriteFile(File, "<r><o id=\"1\"><a><c>y</c></a><items><i>1</i><i>2</i></items></o></r>");  // same size
  R.Open();
  EXPECT_EQ(Columns(R), (std::vector<std::string>{"id", "a/c", "items/i"}));
  EXPECT_EQ(R.Value(1), "y");
}

TEST_P(XmlReaderModes, BigNodesAreWalkedByRuns) {
  std::string Xml = "<r><o>";
  for (int I = 0; I < 300; ++I) Xml += "<a>" + std::to_string(I) + "</a>";
  for (int I = 0; I < 300; ++I) Xml += "<b>" + std::to_string(I) + "</b>";
  Xml += "<z>last</z></o></r>";
  TXmlReader R;
  R.SetStreaming(GetParam());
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

TEST_P(XmlReaderModes, ChildNamesOfBigContainerByRuns) {
  std::string Xml = "<r>";
  for (int I = 0; I < 400; ++I) Xml += "<a/>";
  for (int I = 0; I < 200; ++I) Xml += "<b/>";
  Xml += "<a/><c/></r>";  // a straggler of an earlier run, and a lone last child
  TXmlReader R;
  R.SetStreaming(GetParam());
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

TEST_P(XmlReaderModes, MissingPathComponentFailsWithListError) {
  TXmlReader R;
  R.SetStreaming(GetParam());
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

TEST_P(XmlReaderModes, RecordLackingRecordOnPathFailsOnlyItsRow) {
  TXmlReader R;
  R.SetStreaming(GetParam());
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

TEST_P(XmlReaderModes, ParserErrorNamesPosition) {
  TXmlReader R;
  R.SetStreaming(GetParam());
  R.SetFileName(Write("bad.xml", "<r>\n  <o>\n  </x>\n</r>"));
  try {
    R.Open();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("bad.xml"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("mismatched tag"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("line 3"), std::string::npos) << E.Message();
  }
}

struct TMalformedCase {
  const char* Name;
  std::string Xml;
  const char* Reason;  // part of the parser's message
  int Line;
  int Column;
};

TEST_P(XmlReaderModes, MalformedDocumentsFailNamingFileLineAndColumn) {
  const TMalformedCase Cases[] = {
      {"secondRoot", "<r><o><t>1</t></o></r>\n<r2/>", "junk after document element", 2, 1},
      {"undefinedEntity", "<r>\n<o><t>&nope;</t></o></r>", "undefined entity", 2, 7},
      {"nulReference", "<r><o><t>a&#0;</t></o></r>", "reference to invalid character number", 1, 11},
      {"duplicateAttribute", "<r>\n<o a=\"1\" a=\"2\"/></r>", "duplicate attribute", 2, 10},
      {"truncated", "<r><o><t>1</t></o>\n<o><t>2</t>", "no element found", 2, 12},
      {"undeclaredWithExternalSubset", "<!DOCTYPE r SYSTEM \"r.dtd\">\n<r><o><t>&ext;</t></o></r>", "undefined entity", 2, 15},
      {"externalEntityNotRead", "<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/hostname\">]>\n<r><o><t>&e;</t></o></r>",
       "external entity", 2, 10},
      {"twoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBF<r><o><t>1</t></o></r>", "a second byte-order mark", 1, 1},
  };
  for (const TMalformedCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string File = Write(std::string(C.Name) + ".xml", C.Xml);
    TXmlReader R;
    R.SetStreaming(GetParam());
    R.SetFileName(File);
    R.SetDataItem("<r>|<o>");
    try {
      R.Open();
      FAIL() << "Open should fail";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find("\"" + File + "\""), std::string::npos) << E.Message();
      EXPECT_NE(E.Message().find(C.Reason), std::string::npos) << E.Message();
      EXPECT_NE(E.Message().find("at line " + std::to_string(C.Line) + ", column " + std::to_string(C.Column)),
                std::string::npos)
          << E.Message();
    }
  }
}

// With a deferred check the fault lies beyond the sample records: Open answers from the light count
// (or, where the light scanner cannot follow the text, fails itself) and AwaitCheck gives the strict
// pass's verdict with the same file, line and column; a later Open without deferral fails too.
TEST_F(XmlReaderTest, DeferredCheckFindsAMalformedTailBehindTheReading) {
  std::string Head = "<r>\n";
  for (int I = 0; I < 12; ++I) Head += "<o><t>" + std::to_string(I) + "</t></o>\n";
  const TMalformedCase Cases[] = {
      {"truncated", Head + "<o><t>2</t>", "no element found", 14, 12},
      {"secondRoot", Head + "</r>\n<r2/>", "junk after document element", 15, 1},
      {"undefinedEntity", Head + "<o><t>&nope;</t></o></r>", "undefined entity", 14, 7},
      {"nulReference", Head + "<o><t>a&#0;</t></o></r>", "reference to invalid character number", 14, 8},
      {"duplicateAttribute", Head + "<o a=\"1\" a=\"2\"/></r>", "duplicate attribute", 14, 10},
      {"mismatchedTag", Head + "<o><t>1</x></o></r>", "mismatched tag", 14, 10},
  };
  for (const TMalformedCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Write(std::string(C.Name) + ".xml", C.Xml);
    const std::string Where = "at line " + std::to_string(C.Line) + ", column " + std::to_string(C.Column);
    auto ExpectVerdict = [&](const std::function<void()>& Step) {
      try {
        Step();
        return false;
      } catch (const Exception& E) {
        EXPECT_NE(E.Message().find("\"" + File + "\""), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find(C.Reason), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find(Where), std::string::npos) << E.Message();
        return true;
      }
    };
    TXmlReader R;
    R.SetFileName(File);
    R.SetDataItem("<r>|<o>");
    R.SetDeferredCheck(true);
    R.SetDeferredCheckMinBytes(0);
    if (!ExpectVerdict([&] { R.Open(); })) {
      EXPECT_EQ(R.Value(0), "0");
      EXPECT_TRUE(ExpectVerdict([&] { R.AwaitCheck(); })) << "the check found nothing wrong";
      EXPECT_FALSE(R.CheckPending());
      EXPECT_TRUE(ExpectVerdict([&] { R.AwaitCheck(); })) << "the verdict is kept";
    }
    R.SetDeferredCheck(false);
    EXPECT_TRUE(ExpectVerdict([&] { R.Open(); })) << "an Open that checks first";
  }
}

// A small file is checked by Open's own pass even when the check may be deferred: a fault behind the
// sample records fails Open, and a sound file leaves no check running.
TEST_F(XmlReaderTest, ASmallFileIsCheckedBeforeOpenAnswers) {
  std::string Head = "<r>\n";
  for (int I = 0; I < 12; ++I) Head += "<o><t>" + std::to_string(I) + "</t></o>\n";
  for (const bool Sound : {true, false}) {
    SCOPED_TRACE(Sound ? "sound" : "malformed");
    TXmlReader R;
    R.SetFileName(Write(Sound ? "sound.xml" : "bad.xml", Head + (Sound ? "</r>" : "<o><t>1</x></o></r>")));
    R.SetDataItem("<r>|<o>");
    R.SetDeferredCheck(true);
    if (Sound) {
      R.Open();
      EXPECT_FALSE(R.CheckPending());
      EXPECT_EQ(R.RowCount(), 12);
    } else {
      EXPECT_THROW(R.Open(), Exception);
    }
  }
}

// With a deferred check, a plain file is checked and counted by Open's one pass (nothing runs behind
// the reading); a well-formed file the quick check does not follow (a document type declaration, a
// name outside ASCII) goes the deferred way: counted lightly, checked behind by the strict parser.
TEST_F(XmlReaderTest, APlainFileIsCheckedAndCountedBeforeOpenAnswers) {
  struct TCase {
    const char* Name;
    std::string Prolog;
    std::string Record;  // the record element's name
    bool Behind;
  };
  const TCase Cases[] = {
      {"plain", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "o", false},
      {"doctype", "<!DOCTYPE r [<!ENTITY e \"x\">]>\n", "o", true},
      {"nameOutsideAscii", "", "\xC3\xB6", true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Xml = C.Prolog + "<r>\n";
    for (int I = 0; I < 30; ++I) Xml += "<" + C.Record + "><t>" + std::to_string(I) + "</t></" + C.Record + ">\n";
    TXmlReader R;
    R.SetFileName(Write(std::string(C.Name) + ".xml", Xml + "</r>"));
    R.SetDataItem("<r>|<" + C.Record + ">");
    R.SetDeferredCheck(true);
    R.SetDeferredCheckMinBytes(0);
    R.Open();
    // Nothing is left to check behind a plain file (a check behind may end early: only its
    // absence is certain).
    if (!C.Behind) {
      EXPECT_FALSE(R.CheckPending());
    }
    R.AwaitCheck();
    EXPECT_EQ(R.RowCount(), 30);
    EXPECT_EQ(ReadAll(R).back(), std::vector<std::string>{"29"});
  }
}

// OpenFirst is for the first rows (the sample): the reading pass waits until a row past the sample
// records is read, and then every row comes in order, also after going back.
TEST_F(XmlReaderTest, OpenFirstReadsOnPastTheSampleRecords) {
  std::string Xml = "<r>\n";
  for (int I = 0; I < 300; ++I) Xml += "<o><t>" + std::to_string(I) + "</t></o>\n";
  TXmlReader R;
  R.SetFileName(Write("first.xml", Xml + "</r>"));
  R.SetDataItem("<r>|<o>");
  R.OpenFirst(5);
  ASSERT_EQ(R.RowCount(), 300);
  for (int Pass = 0; Pass < 2; ++Pass) {
    SCOPED_TRACE(Pass);
    R.GotoIndex(1);
    int Expected = 0;
    while (R.HasNext() && R.RowIndex() <= R.RowCount()) {
      ASSERT_EQ(R.Value(0), std::to_string(Expected++));
      R.Next();
    }
    EXPECT_EQ(Expected, 300);
  }
  R.Close();
}

TEST_P(XmlReaderModes, EntityExpansionIsBounded) {
  // Each level multiplies the text by ten: fully expanded it would be gigabytes.
  std::string Xml = "<!DOCTYPE r [<!ENTITY e0 \"0123456789\">";
  for (int I = 1; I <= 9; ++I) {
    Xml += "<!ENTITY e" + std::to_string(I) + " \"";
    for (int J = 0; J < 10; ++J) Xml += "&e" + std::to_string(I - 1) + ";";
    Xml += "\">";
  }
  Xml += "]><r><o><t>&e9;</t></o></r>";
  TXmlReader R;
  R.SetStreaming(GetParam());
  R.SetFileName(Write("laughs.xml", Xml));
  R.SetDataItem("<r>|<o>");
  try {
    R.Open();
    FAIL() << "Open should fail";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("amplification"), std::string::npos) << E.Message();
  }
}

TEST_P(XmlReaderModes, DeepNestingWithAnyDepth) {
  // Far deeper than a recursive walk could go on the stack.
  constexpr int LEVELS = 200000;
  std::string Deep;
  for (int I = 0; I < LEVELS; ++I) Deep += "<d>";
  Deep += "x";
  for (int I = 0; I < LEVELS; ++I) Deep += "</d>";
  std::string File = Write("deep.xml", "<r><o><a>1</a>" + Deep + "</o><o><a>2</a></o></r>");
  TXmlReader R;
  R.SetStreaming(GetParam());
  R.SetFileName(File);
  R.SetDataItem("<r>|<o>");
  R.SetSublevel(3);
  EXPECT_EQ(ReadAll(R), (TRows{{"1"}, {"2"}}));
  // The deepest Sublevel accepted walks far less than the document holds and reads the same rows.
  R.SetSublevel(TXmlReader::MAX_SUBLEVEL);
  EXPECT_EQ(ReadAll(R).size(), 2u);
  try {
    R.SetSublevel(INT32_MAX);
    FAIL() << "a Sublevel beyond the walks' bound should be refused";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("Sublevel"), std::string::npos) << E.Message();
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

TEST_P(XmlReaderModes, NoRootElement) {
  TXmlReader R;
  R.SetStreaming(GetParam());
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

TEST_P(XmlReaderModes, Encodings) {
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
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXmlReader R;
    R.SetStreaming(GetParam());
  R.SetStreaming(GetParam());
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

// The streaming decoder hands out the same UTF-8 text whatever piece size its reader asks for: a
// piece with room for the head reads it in place (a byte-order mark taken out there, other encodings
// moved aside for conversion), a smaller one reads through the decoder's own buffer.
TEST_F(XmlReaderTest, FileDecoderReadsAlikeInAnyPieceSize) {
  std::string Long = "<r>";
  while (Long.size() < 5000) Long += "<o><t>caf\xC3\xA9 " + std::to_string(Long.size()) + "</t></o>";
  Long += "</r>";
  std::string Latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>";
  std::string Latin1Utf8 = Latin1;
  while (Latin1.size() < 3000) {
    Latin1 += "<t>\xE9</t>";
    Latin1Utf8 += "<t>\xC3\xA9</t>";
  }
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Utf8;
  } Cases[] = {
      {"empty", "", ""},
      {"utf8", "<r><o/></r>", "<r><o/></r>"},
      {"utf8Long", Long, Long},
      {"utf8Bom", "\xEF\xBB\xBF" + Long, Long},
      {"bomOnly", "\xEF\xBB\xBF", ""},
      {"utf16le", std::string("\xFF\xFE<\0r\0/\0>\0", 10), "<r/>"},
      {"latin1", Latin1, Latin1Utf8},
      {"unknownAscii", "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><r/>",
       "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><r/>"},
  };
  for (const auto& C : Cases) {
    const std::string File = Write(std::string(C.Name) + ".xml", C.Bytes);
    for (size_t Piece : {size_t{16}, size_t{1000}, size_t{1024}, size_t{4096}, size_t{65536}}) {
      SCOPED_TRACE(std::string(C.Name) + " in pieces of " + std::to_string(Piece));
      TXmlFileDecoder Decoder(File);
      std::string Text, Buffer(Piece, '\0');
      while (size_t N = Decoder.Read(Buffer.data(), Piece)) Text.append(Buffer.data(), N);
      EXPECT_EQ(Text, C.Utf8);
      EXPECT_EQ(Decoder.BytesRead(), C.Bytes.size());
      EXPECT_EQ(Decoder.Read(Buffer.data(), Piece), 0u);
    }
  }
}

TEST_P(XmlReaderModes, UnknownEncodingAndBadBytesFail) {
  TXmlReader R;
  R.SetStreaming(GetParam());
  R.SetFileName(Write("u.xml", "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><r>\xE9</r>"));
  EXPECT_THROW(R.Open(), Exception);
  R.SetFileName(Write("s.xml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x82</r>"));
  EXPECT_THROW(R.Open(), Exception);
}

TEST_F(XmlReaderTest, CacheReparsesChangedFileAndEvictsOldest) {
  std::string First = Write("f0.xml", "<r><o><t>old</t></o></r>");
  TXmlReader R;
  R.SetStreaming(false);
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

TEST_P(XmlReaderModes, TryDataItemAndChildNames) {
  TXmlReader R;
  R.SetStreaming(GetParam());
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

namespace {

//! <r> and Count records <o id="n"><n>n</n><items><item/>...</items></o> (record n holding n % 3 + 1
//! items), then Tail.
std::string ManyRecords(int Count, const std::string& Tail) {
  std::string Xml = "<?xml version=\"1.0\"?>\n<r><head><title>t</title></head>\n";
  for (int I = 0; I < Count; ++I) {
    Xml += "<o id=\"" + std::to_string(I) + "\"><n>" + std::to_string(I) + "</n><items>";
    for (int J = 0; J <= I % 3; ++J) Xml += "<item>" + std::to_string(J) + "</item>";
    Xml += "</items></o>\n";
  }
  return Xml + Tail;
}

constexpr int64_t SMALL_HEAD = 4096;

}  // namespace

// A file larger than the head: Open, FetchChildNames and the preview's rows come from its start, so
// a tail that is not well-formed is never met; the count of the whole file meets it.
TEST_F(XmlReaderTest, HeadReadStopsAtTheStartOfALargeFile) {
  const std::string File = Write("cut.xml", ManyRecords(3000, "<o id=\"x\"><n>"));
  TXmlReader R;
  R.SetHeadLimit(SMALL_HEAD, 20);
  R.SetFileName(File);
  R.SetDataItem("<r>|<o>");
  R.Open();
  EXPECT_FALSE(R.ReadToEnd());
  EXPECT_GE(R.RowCount(), 20);
  EXPECT_LT(R.RowCount(), 3000);
  R.GotoIndex(1);
  for (int Row = 1; Row <= 20; ++Row) {
    EXPECT_EQ(R.FilteredValue(0), std::to_string(Row - 1));
    R.Next();
  }
  R.Close();
  R.SetDataItem("<r>");
  R.FetchChildNames();
  EXPECT_FALSE(R.ReadToEnd());
  EXPECT_EQ(R.ChildNames().Text(), "head\r\no\r\n");
  // The root as the one record: its start only.
  R.Open();
  EXPECT_FALSE(R.ReadToEnd());
  EXPECT_EQ(R.RowCount(), 1);
  R.Close();
  // A whole read, and the count of the whole file, find the broken tail.
  R.SetDataItem("<r>|<o>");
  std::atomic<bool> Stop{false};
  EXPECT_THROW(R.CountAllRows(Stop), Exception);
  R.SetHeadLimit(0, 0);
  EXPECT_THROW(R.Open(), Exception);
}

TEST_F(XmlReaderTest, CountAllRowsCountsTheWholeFile) {
  const std::string File = Write("many.xml", ManyRecords(3000, "</r>\n"));
  TXmlReader R;
  R.SetHeadLimit(SMALL_HEAD, 20);
  R.SetFileName(File);
  R.SetDataItem("<r>|<o>");
  std::atomic<bool> Stop{false};
  std::atomic<uint64_t> Done{0};
  EXPECT_EQ(R.CountAllRows(Stop, &Done), std::optional<int64_t>(3000));
  EXPECT_GT(Done.load(), 0u);
  // One row per item: 1 + 2 + 3 items for every three records.
  R.SetRecordOn("items/item");
  EXPECT_EQ(R.CountAllRows(Stop), std::optional<int64_t>(6000));
  // The root as the record, one row per record-on element below it.
  R.SetDataItem("<r>");
  R.SetRecordOn("o");
  EXPECT_EQ(R.CountAllRows(Stop), std::optional<int64_t>(3000));
  R.SetRecordOn("");
  EXPECT_EQ(R.CountAllRows(Stop), std::optional<int64_t>(1));
  // The whole read agrees.
  R.SetHeadLimit(0, 0);
  R.SetDataItem("<r>|<o>");
  R.SetRecordOn("items/item");
  R.Open();
  EXPECT_EQ(R.RowCount(), 6000);
  R.Close();
  // A count told to stop answers nothing.
  Stop = true;
  R.SetRecordOn("");
  EXPECT_EQ(R.CountAllRows(Stop), std::nullopt);
}

namespace {

// The survey of a file that a streaming Open makes (the check, the count, the samples) honours the
// command line's stop request (SIGTERM, SIGINT, SIGHUP): once it is set the survey ends and Open
// raises, whichever pass reads the file (the quick check, the strict parser for a text the quick
// check leaves to it, the light count of a large one checked behind the reading); nothing of the
// stopped survey is kept, so the next Open surveys the file afresh.
struct TStopCase {
  const char* Name;
  const char* Head;  // before the root element
  bool Deferred;     // a large file's check is deferred behind the reading
};

void PrintTo(const TStopCase& C, std::ostream* Os) { *Os << C.Name; }

class XmlReaderSurveyStop : public ::testing::TestWithParam<TStopCase> {
protected:
  void TearDown() override { ClearCmdLineStop(); }
};

TEST_P(XmlReaderSurveyStop, EndsTheSurveyAndOpenRaises) {
  TTempDir Dir;
  const std::string File = Dir.File("big.xml");
  std::string Xml = std::string("<?xml version=\"1.0\"?>\n") + GetParam().Head + "<r>";
  while (Xml.size() < 2 * 1024 * 1024) Xml += "<o><t>" + std::to_string(Xml.size()) + "</t></o>\n";
  Xml += "</r>\n";
  WriteFile(File, Xml);
  TXmlReader R;
  R.SetStreaming(true);
  R.SetDeferredCheck(GetParam().Deferred);
  R.SetFileName(File);
  R.SetDataItem("<r>|<o>");
  RequestCmdLineStop(SIGTERM);
  try {
    R.Open();
    ADD_FAILURE() << "the survey ran to its end";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "The check of \"" + File + "\" was stopped");
  }
  ClearCmdLineStop();
  R.Open();
  EXPECT_GT(R.RowCount(), 10000);
  R.Close();
}

INSTANTIATE_TEST_SUITE_P(XmlReader, XmlReaderSurveyStop,
                         ::testing::Values(TStopCase{"QuickCheck", "", false},
                                           TStopCase{"StrictParser", "<!DOCTYPE r>\n", false},
                                           TStopCase{"LightCountOfADeferredCheck", "<!DOCTYPE r>\n", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
