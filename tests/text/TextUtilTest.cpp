#include <gtest/gtest.h>

#include "text/TextUtil.h"

using namespace TextUtil;

TEST(TextUtil, CaseFoldingIsUnicodeNotAsciiOnly) {
  struct Case { const char* A; const char* B; bool Same; };
  const Case Cases[] = {
      {"Order", "ORDER", true}, {"straße", "STRASSE", false}, {"ÄÖÜ", "äöü", true},
      {"Ελλάδα", "ΕΛΛΆΔΑ", true}, {"abc", "abd", false}, {"", "", true}, {"a", "", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(SameText(C.A, C.B), C.Same) << C.A << " vs " << C.B;
  EXPECT_EQ(UpperCase("bestellung_äö"), "BESTELLUNG_ÄÖ");
}

// Plain ASCII folds in one pass to what upper then lower case makes of it, every character alike;
// other text goes through both mappings.
TEST(TextUtil, FoldCaseOfAsciiIsTheTwoMappingsInOne) {
  std::string All;
  for (int C = 0; C < 0x80; ++C) All += static_cast<char>(C);
  EXPECT_EQ(FoldCase(All), LowerCase(UpperCase(All)));
  EXPECT_EQ(FoldCase("Order_ID@[`{Z"), "order_id@[`{z");
  EXPECT_EQ(FoldCase("Größe_ÄÖ"), "größe_äö");
  EXPECT_EQ(FoldCase("ΣΊΣΥΦΟΣ"), FoldCase("σίσυφοσ"));
}

TEST(TextUtil, TrimRemovesControlCodesAndBlanks) {
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(Trim(""), "");
}

TEST(TextUtil, IntegerParsing) {
  EXPECT_EQ(StrToIntDef(" 42 ", 0), 42);
  EXPECT_EQ(StrToIntDef("-7", 0), -7);
  EXPECT_EQ(StrToIntDef("4x", 9), 9);
  EXPECT_EQ(StrToIntDef("", 9), 9);
  EXPECT_EQ(StrToIntDef("99999999999", 5), 5);
}

TEST(TextUtil, PosAndReplaceWithoutRegardToCase) {
  EXPECT_EQ(PosText("ORDER", "my order here"), 3u);
  EXPECT_EQ(ReplaceAllText("a.XML b.xml", ".xml", ".txt"), "a.txt b.txt");
  EXPECT_EQ(ReplaceAllText("Ää-ää", "ää", "x"), "x-x");
}
