#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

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

// The second's local time is formatted once and kept: lines in the same second, the next second and
// an earlier one again each carry their own time and milliseconds.
TEST(TextUtil, LogTimeStampOfEachLineInAndAcrossSeconds) {
  using namespace std::chrono;
  const system_clock::time_point Base = system_clock::from_time_t(1700000000);
  auto Expected = [](system_clock::time_point T, int Ms) {
    const std::time_t Tt = system_clock::to_time_t(T);
    std::tm Tm{};
    localtime_r(&Tt, &Tm);
    char Text[40];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday,
                  Tm.tm_hour, Tm.tm_min, Tm.tm_sec, Ms);
    return std::string(Text);
  };
  const struct {
    system_clock::time_point Second;
    int Ms;
  } Cases[] = {{Base, 0}, {Base, 7}, {Base, 250}, {Base, 999}, {Base + seconds(1), 40}, {Base, 5}, {Base + hours(30), 123}};
  for (const auto& C : Cases)
    EXPECT_EQ(LogTimeStamp(C.Second + milliseconds(C.Ms)), Expected(C.Second, C.Ms)) << C.Ms;
}

// A value quoted in a message keeps its first bytes, never half a character, and says its size.
TEST(TextUtil, MessageValueIsShortenedOnACharacterBoundary) {
  const struct {
    std::string Value;
    size_t Max;
    std::string Quoted;
  } Cases[] = {
      {"short", 5, "short"},
      {"longer", 5, "longe... (6 bytes)"},
      {"ab\xC3\xA9z", 3, "ab... (5 bytes)"},
      {"ab\xE2\x82\xAC", 4, "ab... (5 bytes)"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 3, "\xE2\x82\xAC... (6 bytes)"},
  };
  for (const auto& C : Cases) EXPECT_EQ(TextUtil::MessageValue(C.Value, C.Max), C.Quoted) << C.Value;
}
