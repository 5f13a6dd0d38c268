// The quick well-formedness check against the strict parser: whatever it calls well-formed the strict
// parser accepts, with the same elements in the same order; the plain files loads meet are decided
// quickly; texts cut at every place, mutated at random, and pieces of markup that cross the reading
// buffer's edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "source/XmlQuickCheck.h"
#include "support/TestSupport.h"
#include "support/XmlEvents.h"

using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

using TVerdict = TXmlQuickCheck::TVerdict;

using XmlEvents::Quick;
using XmlEvents::Strict;

//! The rule the loads rely on: a text the quick check calls well-formed is one the strict parser
//! accepts, giving the same elements.
void ExpectSound(std::string_view Xml) {
  std::string Events;
  if (Quick(Xml, &Events) != TVerdict::WellFormed) return;
  const std::optional<std::string> S = Strict(Xml);
  ASSERT_TRUE(S.has_value()) << "the quick check accepted what the strict parser refuses:\n" << Xml;
  EXPECT_EQ(Events, *S) << Xml;
}

// Texts of the forms files are written in; each is well-formed and decided by the quick check.
const char* const PLAIN[] = {
    "<r/>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><o><t>1</t></o></r>\n",
    "<?xml version='1.0' encoding='iso-8859-1' standalone='yes' ?><r a='x'/>",
    "<?xml version=\"1.0\"?><!-- head --><?pi data?><r>\r\n<o id=\"1\" n='a&amp;b&#65;&#x42;'>x &lt; y &gt; z "
    "&quot;&apos;</o><o/></r><!-- tail --><?done?>\n",
    "<r><![CDATA[<not> & a ]] tag]]><a:b x:y=\"1\" _z.-9=\"2\">\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a:b></r>",
    "<records>\n  <record><id>1</id><name>A \xE6\x97\xA5</name><when at=\"2024-01-02T03:04:05\"/></record>\n"
    "  <record><id>2</id><!-- - - --><name>B]</name><x>]]</x><y>a]b</y></record>\n</records>",
    "<r\n  a = \"1\"\tb='\"'\n  c=\">\" ></r >",
    "<r>\n  <!-- c -->\n  <?p x?>\n  <![CDATA[x]]>\n  <a/>\n  <b>\n  </b>\n</r>\n",
};

// Texts the strict parser refuses: the quick check never calls them well-formed.
const char* const BROKEN[] = {
    "", "   ", "<r>", "<r></s>", "<r/><r/>", "<r/>x", "x<r/>", "<r a='1' a='2'/>", "<r a='1'b='2'/>",
    "<r a=1/>", "<r a='<'/>", "<r>&nope;</r>", "<r>&#0;</r>", "<r>&#xD800;</r>", "<r>&#xFFFE;</r>",
    "<r>&#1114112;</r>", "<r>a & b</r>", "<r>]]></r>", "<r><!-- a -- b --></r>", "<r><!-- a ---></r>",
    "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><r/>", " <?xml version=\"1.0\"?><r/>", "<r><?xml x?></r>",
    "<r>\x01</r>", "<r>\xC3</r>", "<r>\xC0\x80</r>", "<r>\xED\xA0\x80</r>", "<r>\xEF\xBF\xBF</r>",
    "<r>\xF4\x90\x80\x80</r>", "<1r/>", "<-r/>", "<r></r", "<r><![CDATA[x]></r>", "<![CDATA[x]]><r/>",
    "<r>\xEF\xBB\xBF</r>x", "<r/><!-- x", "<r x='1' / >", "</r>", "<r><a></r></a>",
};

}  // namespace

TEST(XmlQuickCheckTest, PlainTextsAreDecidedAsTheStrictParserDoes) {
  for (const char* Xml : PLAIN) {
    SCOPED_TRACE(Xml);
    std::string Events;
    EXPECT_EQ(Quick(Xml, &Events), TVerdict::WellFormed);
    const std::optional<std::string> S = Strict(Xml);
    ASSERT_TRUE(S.has_value());
    EXPECT_EQ(Events, *S);
  }
  for (const char* Xml : BROKEN) {
    SCOPED_TRACE(Xml);
    EXPECT_FALSE(Strict(Xml).has_value()) << "the case should be one the strict parser refuses";
    EXPECT_EQ(Quick(Xml), TVerdict::Undecided);
  }
  // What the quick check does not follow is left to the strict parser, well-formed or not.
  for (const char* Xml : {"<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "<\xC3\xA9/>", "<r>\x7F</r>",
                          "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", "<r>&#x85;</r>"})
    EXPECT_EQ(Quick(Xml), TVerdict::Undecided) << Xml;
}

TEST(XmlQuickCheckTest, EveryCutAndEveryMutationStaysSound) {
  std::mt19937 Random(20261213);
  // Bytes that make or break markup, and pieces of UTF-8.
  const std::string Pieces[] = {"<", ">", "/", "&", ";", "#", "x", "'", "\"", "=", " ", "!", "?", "-", "]", "[",
                                ":", "a", "0", "&amp;", "&#38;", "<!--", "-->", "]]>", "<![CDATA[", "\xC3",
                                "\xA9", "\xEF\xBF\xBE", std::string(1, '\0'), "\x7F", "\xE2\x82\xAC", "\n", "<?", "?>"};
  for (const char* Seed : PLAIN) {
    const std::string Text(Seed);
    // Each cut a view of the whole text: it is judged as a copy of its bytes alone is (a byte read
    // past its end would be the markup that follows).
    for (size_t Cut = 0; Cut < Text.size(); ++Cut) {
      const std::string_view View = std::string_view(Text).substr(0, Cut);
      ExpectSound(View);
      std::string InView, InCopy;
      EXPECT_EQ(Quick(View, &InView), Quick(std::string(View), &InCopy)) << View;
      EXPECT_EQ(InView, InCopy) << View;
    }
    for (int I = 0; I < 3000; ++I) {
      std::string M = Text;
      const int Edits = 1 + static_cast<int>(Random() % 3);
      for (int E = 0; E < Edits; ++E) {
        const size_t At = M.empty() ? 0 : Random() % (M.size() + 1);
        const std::string& P = Pieces[Random() % std::size(Pieces)];
        switch (Random() % 3) {
          case 0: M.insert(At, P); break;
          case 1: if (At < M.size()) M.erase(At, 1 + Random() % 3); break;
          default: if (At < M.size()) M.replace(At, 1, P); break;
        }
      }
      ExpectSound(M);
      if (HasFatalFailure()) return;
    }
  }
}

// Runs of plain text, attribute values, comments, CDATA sections and processing instructions are
// passed over many bytes at a time: a byte that matters is found wherever it stands in a run of any
// length (in the first block, a later one, or the bytes past the last whole block), and the quick
// check still decides what it follows. Each piece is either one the quick check follows (decided
// as the strict parser decides) or one it leaves to the strict parser.
TEST(XmlQuickCheckTest, ABytePlacedAnywhereInALongRunIsSeen) {
  struct TContext {
    const char* Before;
    const char* After;
  };
  const TContext Contexts[] = {
      {"<r>", "</r>"},          {"<r a=\"", "\"/>"},   {"<r a='", "'/>"},        {"<r><!--", "--></r>"},
      {"<r><![CDATA[", "]]></r>"}, {"<r><?p ", "?></r>"}, {"<r><a>x</a>", "<b/></r>"},
  };
  struct TPiece {
    const char* Bytes;
    bool Followed;  // the quick check decides a text with it that the strict parser accepts
  };
  const TPiece Pieces[] = {
      {"\xC3\xA9", true},  {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true}, {"&amp;", true}, {"&#x20AC;", true},
      {"]", true},         {"]]", true},           {"]]>", true},             {"\t\r\n", true}, {"'", true},
      {"\"", true},        {"-", true},            {"--", true},              {"?", true},      {"?>", true},
      {"<", true},         {"&", true},            {">", true},               {"\x01", true},   {"\x0B", true},
      {"\x1F", true},      {"", true}, {"\xC3", true}, {"\xA9", true}, {"\xFF", true},
      {"\xC0\x80", true},  {"\xED\xA0\x80", true}, {"\xEF\xBF\xBE", true},    {"\xF4\x90\x80\x80", true},
      {"\x7F", false},     {"\xC2\x85", false},
  };
  const std::string Plain = "The quick brown fox jumps over the lazy dog 0123";
  for (const TContext& C : Contexts)
    for (const TPiece& P : Pieces) {
      const std::string Piece = *P.Bytes ? P.Bytes : std::string(1, '\0');
      for (size_t Length = 0; Length <= 36; ++Length)
        for (size_t At = 0; At <= Length; ++At) {
          const std::string Xml = C.Before + Plain.substr(0, At) + Piece + Plain.substr(At, Length - At) + C.After;
          SCOPED_TRACE(::testing::PrintToString(Xml));
          std::string Events;
          const TVerdict V = Quick(Xml, &Events);
          const std::optional<std::string> S = Strict(Xml);
          if (V == TVerdict::WellFormed) {
            ASSERT_TRUE(S.has_value()) << "the quick check accepted what the strict parser refuses";
            EXPECT_EQ(Events, *S);
          } else {
            EXPECT_EQ(V, TVerdict::Undecided);
            EXPECT_FALSE(S.has_value() && P.Followed) << "a well-formed text the quick check follows was left undecided";
          }
          if (HasFailure()) return;
        }
    }
}

// An end tag is compared with the open element's name as it stands, a word at a time: a name that
// differs in any one byte, is longer or shorter, or goes on outside ASCII is refused, wherever the
// end tag stands (with bytes to spare behind it or at the very end of the text).
TEST(XmlQuickCheckTest, EndTagsMatchTheOpenElementByteForByte) {
  const std::string Letters = "abcdefghijklmnopqrstuvwxyz:_.-0123456789";
  for (size_t Length = 1; Length <= 20; ++Length) {
    const std::string Name = Letters.substr(0, Length);
    for (const std::string& Tail : {std::string(), std::string("<x/></r>"), std::string(" <!-- a comment to spare --></r>")}) {
      const std::string Open = Tail.empty() ? "" : "<r>";
      auto Check = [&](const std::string& End, bool Sound) {
        const std::string Xml = Open + "<" + Name + " a='1'>text</" + End + Tail;
        SCOPED_TRACE(Xml);
        EXPECT_EQ(Strict(Xml).has_value(), Sound);
        EXPECT_EQ(Quick(Xml), Sound ? TVerdict::WellFormed : TVerdict::Undecided);
      };
      Check(Name + ">", true);
      Check(Name + " \t\r\n>", true);
      Check(Name + "x>", false);
      Check(Name + "\xC3\xA9>", false);
      Check(Name.substr(0, Length - 1) + ">", false);
      Check(Name + "/>", false);
      for (size_t At = 0; At < Length; ++At) {
        std::string Other = Name;
        Other[At] = Other[At] == 'z' ? 'y' : 'z';
        Check(Other + ">", false);
      }
      if (HasFailure()) return;
    }
  }
}

// A file larger than the reading buffer: markup of every kind crosses its edge somewhere, and a fault
// at the very end (after many buffers) is left to the strict parser. Records are counted along the
// path as the strict scan counts them.
TEST(XmlQuickCheckTest, FilesAcrossTheBufferAndTheirRecords) {
  TTempDir Dir;
  std::string Body = "<?xml version=\"1.0\"?>\n<root><head><records><skip/></records></head><records>\n";
  int Records = 0;
  while (Body.size() < 3 * 1024 * 1024) {
    const std::string N = std::to_string(Records++);
    Body += "<record id=\"" + N + "\" note='a &amp; b \xC3\xA9 " + std::string(Records % 97, 'x') + "'><!-- " + N +
            " --><v>" + N + " &#x20AC; \xF0\x9F\x98\x80</v><![CDATA[" + std::string(Records % 53, ']') +
            "]]><?p " + N + "?><record>nested</record></record>\n";
  }
  const std::string Sound = Body + "</records></root>\n";
  const std::vector<std::string> Steps = {"records"};
  const std::string SoundFile = Dir.File("sound.xml"), BrokenFile = Dir.File("broken.xml");
  WriteFile(SoundFile, Sound);
  EXPECT_EQ(TXmlQuickCheck::CountRecords(SoundFile, Steps, "record"),
            std::optional<int64_t>(Records));
  EXPECT_EQ(Quick(Sound), TVerdict::WellFormed);
  // Broken after the first buffers: no count, the strict parser judges.
  for (const std::string& Tail : {std::string("</records>"), std::string("</records></root><x/>"),
                                  std::string("<record a='1' a='2'/></records></root>")}) {
    SCOPED_TRACE(Tail);
    WriteFile(BrokenFile, Body + Tail);
    EXPECT_EQ(TXmlQuickCheck::CountRecords(BrokenFile, Steps, "record"), std::nullopt);
  }
  // A step the file lacks is named by the strict scan.
  EXPECT_EQ(TXmlQuickCheck::CountRecords(SoundFile, {"records", "missing"}, "record"), std::nullopt);
}

// A tag of many attributes is checked for a repeated name in one pass over it (a set beyond the
// first few, not a comparison of every pair): a repeat is found wherever its two names stand, among
// the first few or far apart, in a tag within one buffer or across many, and a tag without one is
// decided well-formed, as the strict parser decides.
struct TManyAttributesCase {
  const char* Name;
  int Attributes;
  int Repeated;  // the index of the attribute whose name repeats that of the first one; -1: none
  bool File;     // read from a file through the buffer, else from one text in memory
};

void PrintTo(const TManyAttributesCase& C, std::ostream* Os) { *Os << C.Name; }

class XmlQuickCheckManyAttributes : public ::testing::TestWithParam<TManyAttributesCase> {};

TEST_P(XmlQuickCheckManyAttributes, ARepeatedNameIsFoundWhereverItStands) {
  const TManyAttributesCase& C = GetParam();
  std::string Xml = "<?xml version=\"1.0\"?>\n<r><o";
  for (int I = 0; I < C.Attributes; ++I)
    Xml += " a" + std::to_string(I == C.Repeated ? 0 : I) + "=\"" + std::to_string(I % 7) + "\"";
  Xml += "><t>x</t></o></r>\n";
  const TVerdict Expected = C.Repeated < 0 ? TVerdict::WellFormed : TVerdict::Undecided;
  EXPECT_EQ(Strict(Xml).has_value(), C.Repeated < 0);
  if (C.File) {
    TTempDir Dir;
    WriteFile(Dir.File("a.xml"), Xml);
    EXPECT_EQ(TXmlQuickCheck::CountRecords(Dir.File("a.xml"), {}, "o"),
              C.Repeated < 0 ? std::optional<int64_t>(1) : std::nullopt);
  } else {
    EXPECT_EQ(Quick(Xml), Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    XmlQuickCheck, XmlQuickCheckManyAttributes,
    ::testing::Values(TManyAttributesCase{"FewWithoutRepeat", 5, -1, false},
                      TManyAttributesCase{"RepeatAmongTheFirstFew", 5, 4, false},
                      TManyAttributesCase{"RepeatJustPastTheFirstFew", 12, 9, false},
                      TManyAttributesCase{"ManyWithoutRepeat", 20000, -1, false},
                      TManyAttributesCase{"RepeatFarApart", 20000, 19999, false},
                      TManyAttributesCase{"ManyAcrossBuffersWithoutRepeat", 200000, -1, true},
                      TManyAttributesCase{"RepeatAtTheEndAcrossBuffers", 200000, 199999, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });
