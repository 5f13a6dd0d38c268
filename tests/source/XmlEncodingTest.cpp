// The declared encoding against the bytes: a byte-order mark or a text width that contradicts the
// declaration, and bytes the declared encoding cannot hold, are refused with file, line and column on
// every path that reads a file (streaming with the small file read once, streaming from the file,
// head mode, document mode, a buffer); the cases files in the field rely on still load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "source/XmlDocument.h"
#include "source/XmlEncoding.h"
#include "source/XmlQuickCheck.h"
#include "source/XmlReader.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

//! ASCII text as UTF-16 code units, with or without a byte-order mark.
std::string Utf16(const std::string& Ascii, bool LittleEndian, bool Bom) {
  std::string Out;
  if (Bom) Out += LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char C : Ascii) {
    Out += LittleEndian ? C : '\0';
    Out += LittleEndian ? '\0' : C;
  }
  return Out;
}

const std::string UTF8_BOM = "\xEF\xBB\xBF";
//! Where the value of encoding="..." starts in `<?xml version="1.0" encoding="`.
constexpr int DECLARED_COLUMN = 31;

struct TDeclaredCase {
  const char* Name;
  std::string Bytes;
  //! Part of the message a refusal gives; empty when the document loads.
  std::string Refusal;
  int Line;
  int Column;
  //! The value of the last record when the document loads.
  std::string Value;
  //! An 8-bit text, whose records are also read padded out past the size of a small file.
  bool Paddable;
};

void PrintTo(const TDeclaredCase& C, std::ostream* Os) { *Os << C.Name; }

std::string Decl(const std::string& Encoding) { return "<?xml version=\"1.0\" encoding=\"" + Encoding + "\"?>"; }

const std::string BODY = "\n<r>\n<o><t>ok</t></o></r>";

const TDeclaredCase CASES[] = {
    // Refused: the mark or the width of the text says one thing, the declaration another.
    {"utf8MarkDeclaredUtf16", UTF8_BOM + Decl("UTF-16") + BODY, "the declared encoding \"UTF-16\" contradicts", 1,
     DECLARED_COLUMN, "", true},
    {"utf8MarkDeclaredLatin1", UTF8_BOM + Decl("ISO-8859-1") + BODY, "the declared encoding \"ISO-8859-1\" contradicts",
     1, DECLARED_COLUMN, "", true},
    {"eightBitDeclaredUtf16", Decl("UTF-16") + BODY, "the declared encoding \"UTF-16\" contradicts", 1, DECLARED_COLUMN,
     "", true},
    {"eightBitDeclaredUcs4", "<?xml version=\"1.0\"\n encoding=\"UCS-4\"?>" + BODY,
     "the declared encoding \"UCS-4\" contradicts", 2, 12, "", true},
    {"utf16MarkDeclaredUtf8", Utf16(Decl("UTF-8") + BODY, true, true), "the declared encoding \"UTF-8\" contradicts",
     1, DECLARED_COLUMN, "", false},
    {"utf16LeMarkDeclaredBe", Utf16(Decl("UTF-16BE") + BODY, true, true),
     "the declared encoding \"UTF-16BE\" contradicts", 1, DECLARED_COLUMN, "", false},
    {"utf16WithoutMarkDeclaredLatin1", Utf16(Decl("ISO-8859-1") + BODY, false, false),
     "the declared encoding \"ISO-8859-1\" contradicts the text: the first bytes show UTF-16BE", 1, DECLARED_COLUMN,
     "", false},
    // Refused: a byte the declared encoding cannot hold, named where it stands.
    {"asciiDeclaredUtf8Bytes", Decl("US-ASCII") + "\n<r>\n<o><t>caf\xC3\xA9</t></o></r>",
     "byte 0xC3 is not US-ASCII, the declared encoding,", 3, 10, "", true},
    {"asciiDeclaredAfterMark", UTF8_BOM + Decl("US-ASCII") + "\n<r>\n<o><t>caf\xC3\xA9</t></o></r>",
     "byte 0xC3 is not US-ASCII", 3, 10, "", true},
    {"cp1252UndefinedByte", "<?xml version='1.0' encoding='windows-1252'?>\n<r>\n<o><t>a\x81</t></o></r>",
     "invalid windows-1252 character (byte 0x81)", 3, 8, "", true},
    {"unknownNameNonAscii", Decl("no-such-charset") + "\n<r>\n<o><t>\xE9</t></o></r>",
     "unsupported encoding \"no-such-charset\" (only ASCII text can be read in it): byte 0xE9", 3, 7, "", true},
    // Loaded: what files in the field hold and a strict reading allows.
    {"unknownNameAsciiText", Decl("no-such-charset") + BODY, "", 0, 0, "ok", true},
    {"utf8MarkDeclaredUtf8", UTF8_BOM + Decl("utf-8") + BODY, "", 0, 0, "ok", true},
    {"utf8MarkDeclaredAsciiText", UTF8_BOM + Decl("US-ASCII") + BODY, "", 0, 0, "ok", true},
    {"asciiDeclaredAsciiText", Decl("US-ASCII") + BODY, "", 0, 0, "ok", true},
    {"utf16MarkDeclaredUtf16Le", Utf16(Decl("UTF-16LE") + BODY, true, true), "", 0, 0, "ok", false},
    {"utf16WithoutMarkDeclaredUtf16", Utf16(Decl("UTF-16") + BODY, true, false), "", 0, 0, "ok", false},
    // A processing instruction whose target only begins with "xml" declares nothing: the text is UTF-8.
    {"piXmlvIsNoDeclaration", "<?xmlv encoding=\"ISO-8859-1\"?>\n<r>\n<o><t>caf\xC3\xA9</t></o></r>", "", 0, 0,
     "caf\xC3\xA9", true},
    {"stylesheetIsNoDeclaration",
     "<?xml-stylesheet href=\"s.xsl\" encoding=\"ISO-8859-1\"?>\n<r>\n<o><t>caf\xC3\xA9</t></o></r>", "", 0, 0,
     "caf\xC3\xA9", true},
};

//! Lines of records put in front of the case's records, enough to make the file larger than a small
//! file whose text is read once, and to move a refusal in the records down by as many lines.
constexpr int PAD_LINES = 70000;

std::string Padded(const std::string& Bytes) {
  const size_t At = Bytes.find("<r>\n");
  std::string Pad;
  for (int I = 0; I < PAD_LINES; ++I) Pad += "<o><t>pad</t></o>\n";
  return Bytes.substr(0, At + 4) + Pad + Bytes.substr(At + 4);
}

class XmlDeclaredEncoding : public ::testing::TestWithParam<std::tuple<TDeclaredCase, bool>> {
protected:
  void SetUp() override { TXmlDocCache::Clear(); }
  TTempDir Dir;
};

//! What reading File gives: the last record's value, or the refusal's message.
struct TOutcome {
  std::string Value;
  std::string Error;
};

TOutcome ReadLast(TXmlReader& R, const std::string& File) {
  TOutcome Out;
  try {
    R.SetFileName(File);
    R.SetDataItem("<r>|<o>");
    R.Open();
    const int N = R.RowCount();
    R.GotoIndex(1);
    while (R.RowIndex() < N && R.HasNext()) R.Next();
    Out.Value = R.FilteredValue(0);
    R.Close();
  } catch (const Exception& E) {
    Out.Error = E.Message();
  }
  return Out;
}

TEST_P(XmlDeclaredEncoding, EveryPathRefusesOrReadsAlike) {
  const auto& C = std::get<0>(GetParam());
  const bool Pad = std::get<1>(GetParam());
  const std::string Bytes = Pad ? Padded(C.Bytes) : C.Bytes;
  // The padding moves what lies below the root element's start tag down.
  int Line = C.Line;
  if (Pad) {
    const auto Root = C.Bytes.begin() + static_cast<std::ptrdiff_t>(C.Bytes.find("<r>\n"));
    if (C.Line > 1 + std::count(C.Bytes.begin(), Root, '\n')) Line += PAD_LINES;
  }
  const std::string File = Dir.File(std::string(C.Name) + ".xml");
  WriteFile(File, Bytes);

  auto Expect = [&](const TOutcome& Got, const std::string& Name) {
    if (C.Refusal.empty()) {
      EXPECT_EQ(Got.Error, "");
      EXPECT_EQ(Got.Value, C.Value);
      return;
    }
    EXPECT_EQ(Got.Value, "") << "a refused document gave rows";
    EXPECT_NE(Got.Error.find("\"" + Name + "\""), std::string::npos) << Got.Error;
    EXPECT_NE(Got.Error.find(C.Refusal), std::string::npos) << Got.Error;
    EXPECT_NE(Got.Error.find("at line " + std::to_string(Line) + ", column " + std::to_string(C.Column)),
              std::string::npos)
        << Got.Error;
  };

  {
    SCOPED_TRACE("streaming");
    TXmlReader R;
    Expect(ReadLast(R, File), File);
  }
  {
    SCOPED_TRACE("document");
    TXmlReader R;
    R.SetStreaming(false);
    Expect(ReadLast(R, File), File);
  }
  if (!Pad) {
    // The head holds the whole file here; a larger file's head is read for browsing only.
    SCOPED_TRACE("head");
    TXmlReader R;
    R.SetHeadLimit(1 << 20, 20);
    Expect(ReadLast(R, File), File);
  }
  {
    SCOPED_TRACE("buffer");
    TOutcome Got;
    try {
      auto Doc = TXmlDocument::LoadFromBuffer(Bytes, "buffer");
      pugi::xml_node Last = Doc->RootElement().last_child();
      Got.Value = Last.child("t").text().get();
    } catch (const Exception& E) {
      Got.Error = E.Message();
    }
    Expect(Got, "buffer");
  }
  if (!C.Refusal.empty()) {
    // The quick check never answers for a text the decoder refuses.
    EXPECT_FALSE(TXmlQuickCheck::CountRecords(File, {"r"}, "o").has_value());
  }
}

//! Every case as it is, and each 8-bit one padded.
std::vector<std::tuple<TDeclaredCase, bool>> Params() {
  std::vector<std::tuple<TDeclaredCase, bool>> Out;
  for (const TDeclaredCase& C : CASES) {
    Out.emplace_back(C, false);
    if (C.Paddable) Out.emplace_back(C, true);
  }
  return Out;
}

INSTANTIATE_TEST_SUITE_P(Documents, XmlDeclaredEncoding, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<std::tuple<TDeclaredCase, bool>>& I) {
                           return std::string(std::get<0>(I.param).Name) + (std::get<1>(I.param) ? "_large" : "_small");
                         });

}  // namespace
