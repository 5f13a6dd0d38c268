#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AppFolders.h"
#include "platform/AppSettings.h"
#include "PlatformTestEnv.h"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

class AppSettings : public ::testing::Test, public TUserFoldersFixture {
protected:
  void WriteConfig(const std::string& Text) { WriteFile(AppFolder() + "config.ini", Text); }
};

struct TSettingsCase {
  const char* Name;
  const char* ConfigIni;  // nullptr: no file at all
  const char* DefaultFieldType;
  int ReadBuffer;
  bool NotCreateEmptyExportFile;
  const char* NlsDateLanguage;
};

void PrintTo(const TSettingsCase& C, std::ostream* Os) { *Os << C.Name; }

const TSettingsCase SETTINGS_CASES[] = {
    {"NoFile", nullptr, "", 50, false, ""},
    {"AllSet",
     "[DBImport]\r\nDefaultFieldType=varchar2(4000)\r\n[DBRead]\r\nReadBuffer=60\r\n[Unload]\r\nReadBuffer=500\r\n"
     "[DBExport]\r\nNotCreateEmptyExportFile=1\r\n[Oracle]\r\nNLS_DATE_LANGUAGE=GERMAN\r\n[Load]\r\nNLS_DATE_LANGUAGE=FRENCH\r\n",
     "varchar2(4000)", 60, true, "GERMAN"},
    {"ReadBuffer50DefersToUnload", "[DBRead]\nReadBuffer=50\n[Unload]\nReadBuffer=200\n", "", 200, false, ""},
    {"MissingReadBufferDefersToUnload", "[Unload]\nReadBuffer=7\n", "", 7, false, ""},
    {"EmptyOracleLanguageFallsBackToLoad", "[Oracle]\nNLS_DATE_LANGUAGE=\n[Load]\nNLS_DATE_LANGUAGE=FRENCH\n", "", 50,
     false, "FRENCH"},
    {"InvalidNumbersReadAsDefault", "[DBRead]\nReadBuffer=lots\n[DBExport]\nNotCreateEmptyExportFile=maybe\n", "", 50,
     false, ""},
    {"NamesIgnoreCaseAndBlanks", "[dbimport]\n defaultfieldtype = clob \n[dbexport]\nNOTCREATEEMPTYEXPORTFILE=0\n",
     "clob", 50, false, ""},
};

class AppSettingsCases : public ::testing::TestWithParam<TSettingsCase>, public TUserFoldersFixture {};

TEST_P(AppSettingsCases, ReadsEachKeyWithItsFallback) {
  const TSettingsCase& C = GetParam();
  if (C.ConfigIni) WriteFile(AppFolder() + "config.ini", C.ConfigIni);
  EXPECT_EQ(TAppSettings::DefaultFieldType(), C.DefaultFieldType);
  EXPECT_EQ(TAppSettings::ReadBuffer(), C.ReadBuffer);
  EXPECT_EQ(TAppSettings::NotCreateEmptyExportFile(), C.NotCreateEmptyExportFile);
  EXPECT_EQ(TAppSettings::NlsDateLanguage(), C.NlsDateLanguage);
  EXPECT_EQ(TAppSettings::PassPhrase(), TAppSettings::DEFAULT_PASS_PHRASE);
  EXPECT_FALSE(C.ConfigIni == nullptr && std::filesystem::exists(TAppSettings::ConfigFileName()));
}

INSTANTIATE_TEST_SUITE_P(ConfigIni, AppSettingsCases, ::testing::ValuesIn(SETTINGS_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(AppSettings, ValuesAreReadOnceUntilReset) {
  WriteConfig("[DBImport]\nDefaultFieldType=clob\n");
  EXPECT_EQ(TAppSettings::DefaultFieldType(), "clob");
  WriteConfig("[DBImport]\nDefaultFieldType=nclob\n");
  EXPECT_EQ(TAppSettings::DefaultFieldType(), "clob");
  TAppSettings::Reset();
  EXPECT_EQ(TAppSettings::DefaultFieldType(), "nclob");
}

TEST_F(AppSettings, SavingWritesItsOwnKeyAndKeepsTheRest) {
  WriteConfig("; hand-written notes\n[Load]\nNLS_DATE_LANGUAGE=FRENCH\n\n[Custom]\nKeep=me\n");
  TAppSettings::SetNlsDateLanguage("GERMAN");
  TAppSettings::SaveNlsDateLanguage();
  TAppSettings::SetDefaultFieldType("varchar2(100)");
  TAppSettings::SaveDefaultFieldType();
  TAppSettings::SetNotCreateEmptyExportFile(true);
  TAppSettings::SaveNotCreateEmptyExportFile();
  std::string Text = ReadFile(TAppSettings::ConfigFileName());
  EXPECT_NE(Text.find("; hand-written notes"), std::string::npos);
  EXPECT_NE(Text.find("[Custom]\nKeep=me"), std::string::npos);
  EXPECT_NE(Text.find("[Oracle]\nNLS_DATE_LANGUAGE=GERMAN"), std::string::npos);
  EXPECT_NE(Text.find("[DBExport]\nNotCreateEmptyExportFile=1"), std::string::npos);
  TAppSettings::Reset();
  EXPECT_EQ(TAppSettings::NlsDateLanguage(), "GERMAN");
  EXPECT_EQ(TAppSettings::DefaultFieldType(), "varchar2(100)");
  EXPECT_TRUE(TAppSettings::NotCreateEmptyExportFile());
}

TEST_F(AppSettings, SaveCreatesTheFileWhenMissing) {
  TAppSettings::SetReadBuffer(300);
  TAppSettings::SaveReadBuffer();
  EXPECT_EQ(ReadFile(TAppSettings::ConfigFileName()), "[DBRead]\nReadBuffer=300\n");
}

TEST_F(AppSettings, PassPhraseComesFromTheSecuritySection) {
  WriteConfig("[Security]\nPassPhrase=12345\n");
  EXPECT_EQ(TAppSettings::PassPhrase(), "12345");
}
