/*
 * Checks the locale facts TLocaleInfo reports under a forced locale name, and the process-wide
 * GUI-mode flag.
 */
#include <gtest/gtest.h>

#include "platform/GuiMode.h"
#include "platform/LocaleInfo.h"

class LocaleInfo : public ::testing::Test {
protected:
  // Clearing the override after each test lets later tests see the process's own locale again.
  void TearDown() override { TLocaleInfo::SetLocaleOverride(""); }
};

TEST_F(LocaleInfo, CLocaleFacts) {
  TLocaleInfo::SetLocaleOverride("C");
  EXPECT_EQ(TLocaleInfo::DecimalSeparator(), ".");
  EXPECT_EQ(TLocaleInfo::LongMonthNames()[0], "January");
  EXPECT_EQ(TLocaleInfo::ShortMonthNames()[11], "Dec");
  EXPECT_EQ(TLocaleInfo::TimeAMString(), "AM");
  EXPECT_EQ(TLocaleInfo::LanguageName(), "English");
  EXPECT_EQ(FormatFloatLocale(1.5, 3, 3), "1.500");
}

TEST_F(LocaleInfo, LanguageNameComesFromTheLocaleName) {
  TLocaleInfo::SetLocaleOverride("de_DE.UTF-8");
  // The language name is derived from the locale name, with both the language and the territory
  // shown.
  EXPECT_EQ(TLocaleInfo::LanguageName(), "German (Germany)");
  TLocaleInfo::SetLocaleOverride("C.UTF-8");
  EXPECT_TRUE(TLocaleInfo::CodeSetIsUtf8());
}

TEST_F(LocaleInfo, OSDescriptionNamesTheKernel) {
  EXPECT_NE(TLocaleInfo::OSDescription().find("Linux"), std::string::npos);
}

TEST(GuiMode, FlagIsWhatTheApplicationSet) {
  // Expects the flag to start false, so no earlier code in this test process may have set it.
  EXPECT_FALSE(IsGuiMode());
  SetGuiMode(true);
  EXPECT_TRUE(IsGuiMode());
  SetGuiMode(false);
  EXPECT_FALSE(IsGuiMode());
}
