// The values of a related table's rows against the one-table reader's, over many small nested
// documents drawn by a seeded generator: each child element read as a record by the one-table reader
// (the elements copied into a file of their own) gives, column by column, what the record shaper gives for it as a row of a child table
// (records read as a related-tables load reads them), in streaming and in document mode alike; and
// an element's own text (".") is the same whether the record's tree came from the streaming or the
// document reading, whatever the other records of the file hold.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/model/RelatedTablesOptions.h"
#include "source/XmlReader.h"
#include "source/XmlRecordShaper.h"
#include "support/TestSupport.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

//! Small nested documents: records <inv> below <r>, each with <line> children holding leaves named
//! alike in several letter cases, repeated leaves, wrappers with leaves of their own, attributes,
//! text in pieces (comments, CDATA sections, processing instructions), blank text and line feeds.
class TDocumentGenerator {
public:
  explicit TDocumentGenerator(unsigned Seed) : FRandom(Seed) {}

  //! A document; Lines gets the text of each of its <line> elements, in document order.
  std::string Document(std::vector<std::string>& Lines) {
    Lines.clear();
    std::string Xml = "<?xml version=\"1.0\"?>\n<r>\n";
    const int Records = Pick(1, 4);
    for (int I = 0; I < Records; ++I) {
      if (Chance(4)) Xml += "  <!-- between records -->\n";
      Xml += "  <inv id=\"" + std::to_string(I + 1) + "\">" + Blank();
      const int Count = Pick(1, 3);
      for (int L = 0; L < Count; ++L) {
        if (Chance(3)) Xml += Leaf(2) + Blank();
        Lines.push_back(Line());
        Xml += Lines.back() + Blank();
      }
      Xml += "</inv>\n";
    }
    return Xml + "</r>\n";
  }

private:
  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }
  bool Chance(int OneIn) { return Pick(1, OneIn) == 1; }
  template <class T>
  const T& OneOf(const std::vector<T>& Items) {
    return Items[static_cast<size_t>(Pick(0, static_cast<int>(Items.size()) - 1))];
  }

  std::string Blank() { return OneOf<std::string>({"", " ", "\n    ", "\t", "\n"}); }

  //! A piece of text: words, blanks, line feeds, and now and then markup that splits it.
  std::string Text() {
    std::string T;
    const int Pieces = Pick(0, 3);
    for (int I = 0; I < Pieces; ++I) {
      switch (Pick(0, 7)) {
        case 0: T += "<!--c-->"; break;
        case 1: T += "<![CDATA[" + OneOf<std::string>({" ", "cd", " x\ny "}) + "]]>"; break;
        case 2: T += "<?pi data?>"; break;
        default: T += OneOf<std::string>({"a", " b ", "c d", "\n", " ", "e\nf", "  g"}); break;
      }
    }
    return T;
  }

  std::string Attributes() {
    std::string A;
    if (Chance(3)) A += " id=\"" + OneOf<std::string>({"i1", "", " i 2 "}) + "\"";
    if (Chance(4)) A += " " + OneOf<std::string>({"SKU", "Cur", "code"}) + "=\"" + OneOf<std::string>({"a1", "", "a2"}) + "\"";
    return A;
  }

  std::string Leaf(int Names) {
    static const std::vector<std::string> NAMES = {"sku", "SKU", "Sku", "qty", "code", "Code", "n"};
    const std::string Name = NAMES[static_cast<size_t>(Pick(0, std::min<int>(Names + 3, 6)))];
    if (Chance(5)) return "<" + Name + Attributes() + "/>";
    return "<" + Name + Attributes() + ">" + Text() + "</" + Name + ">";
  }

  //! An element with child elements (Depth levels of them at most) and text between them.
  std::string Wrapper(int Depth) {
    const std::string Name = OneOf<std::string>({"d", "D", "e"});
    std::string X = "<" + Name + Attributes() + ">";
    const int Children = Pick(1, 3);
    for (int I = 0; I < Children; ++I) {
      X += Chance(2) ? Text() : Blank();
      X += Depth > 1 && Chance(3) ? Wrapper(Depth - 1) : Leaf(4);
    }
    return X + Blank() + "</" + Name + ">";
  }

  std::string Line() {
    std::string X = "<line" + Attributes() + ">";
    if (Chance(6)) return X + Text() + "</line>";
    const int Children = Pick(1, 5);
    for (int I = 0; I < Children; ++I) {
      X += OneOf<std::string>({Text(), Blank(), Blank()});
      X += Chance(3) ? Wrapper(2) : Leaf(4);
    }
    return X + OneOf<std::string>({Text(), Blank()}) + "</line>";
  }

  std::mt19937 FRandom;
};

//! Every line element read as a record by the one-table reader: its columns, and each row's values.
struct TOneTable {
  std::vector<std::string> Columns;
  TRows Rows;
};

TOneTable ReadLines(const std::string& File, bool Streaming) {
  TXmlReader R;
  R.SetStreaming(Streaming);
  R.SetFileName(File);
  R.SetDataItem("<r>|<line>");
  R.SetSublevel(20);
  R.SetTextAttributeColumns(true);
  TOneTable Out;
  R.Open();
  for (int I = 0; I < R.ColumnCount(); ++I) Out.Columns.push_back(R.ColumnName(I));
  const int N = R.RowCount();
  if (N > 0) R.GotoIndex(1);
  while (R.HasNext() && R.RowIndex() <= N) {
    std::vector<std::string> Row;
    for (int I = 0; I < R.ColumnCount(); ++I) Row.push_back(R.FilteredValue(I));
    Out.Rows.push_back(std::move(Row));
    R.Next();
  }
  R.Close();
  return Out;
}

//! The rows of child table "line" (fields ".", then Sources) of every record <inv>, read record by
//! record as a related-tables load reads them.
TRows ShapeLines(const std::string& File, bool Streaming, const std::vector<std::string>& Sources) {
  TRelatedTablesOptions Options;
  TRelatedTable Table;
  Table.Element = "line";
  Table.Table = "LINE";
  Table.Fields.push_back({".", "TXT", "", ""});
  for (const std::string& S : Sources) Table.Fields.push_back({S, S, "", ""});
  Options.Tables.push_back(Table);
  TXmlRecordShaper Shaper(Options);
  TXmlReader R;
  R.SetStreaming(Streaming);
  R.SetFileName(File);
  R.SetDataItem("<r>|<inv>");
  R.Open();
  TRows Rows;
  const int N = R.RowCount();
  if (N > 0) R.GotoIndex(1);
  for (int No = 1; No <= N; ++No) {
    TShapedRecord Shaped;
    Shaper.Shape(R.CurrentRecordNode(), Shaped);
    for (const TShapedRow& Row : Shaped.Tables.at(0)) Rows.push_back(Row.Values);
    if (No < N) R.Next();
  }
  R.Close();
  return Rows;
}

TEST(XmlValueDifferentialTest, ChildTableValuesAreTheOneTableReadersValues) {
  TestSupport::TTempDir Dir;
  TDocumentGenerator Generator(20261214);
  constexpr int DOCUMENTS = 300;
  for (int D = 0; D < DOCUMENTS; ++D) {
    std::vector<std::string> LineTexts;
    const std::string Xml = Generator.Document(LineTexts);
    const std::string File = Dir.File("d" + std::to_string(D) + ".xml");
    TestSupport::WriteFile(File, Xml);
    // The same line elements as the records of a file of their own, for the one-table reader.
    const std::string LinesFile = Dir.File("l" + std::to_string(D) + ".xml");
    std::string LinesXml = "<r>\n";
    for (const std::string& L : LineTexts) LinesXml += L + "\n";
    TestSupport::WriteFile(LinesFile, LinesXml + "</r>\n");
    SCOPED_TRACE("document " + std::to_string(D) + ":\n" + Xml);
    const TOneTable Lines = ReadLines(LinesFile, true);
    const TRows Streamed = ShapeLines(File, true, Lines.Columns);
    const TRows Built = ShapeLines(File, false, Lines.Columns);
    ASSERT_EQ(Streamed.size(), Lines.Rows.size());
    // The document mode reads the same columns and values as streaming.
    const TOneTable LinesBuilt = ReadLines(LinesFile, false);
    EXPECT_EQ(LinesBuilt.Columns, Lines.Columns);
    EXPECT_EQ(LinesBuilt.Rows, Lines.Rows);
    for (size_t Row = 0; Row < Lines.Rows.size(); ++Row) {
      SCOPED_TRACE("line " + std::to_string(Row + 1));
      EXPECT_EQ(Streamed[Row], Built[Row]);
      for (size_t C = 0; C < Lines.Columns.size(); ++C)
        EXPECT_EQ(Streamed[Row][C + 1], Lines.Rows[Row][C]) << "column " << Lines.Columns[C];
    }
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
