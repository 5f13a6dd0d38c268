/*
 * Tests the per-user registry, which keeps backslash-separated keys and named string values in a
 * file under the fixture's temporary config folder. Each test gets fresh data, config and home
 * folders from TUserFoldersFixture, so the store starts empty. The tests cover a value created by
 * reading it, round trips of awkward values, keys that ignore case and keep their order, recursive
 * key deletion, empty keys, and a failed write leaving the stored values as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PlatformTestEnv.h"
#include "platform/UserRegistry.h"
#include "text/Exception.h"

#include <unistd.h>

using TestSupport::ReadFile;

class UserRegistry : public ::testing::Test, public TUserFoldersFixture {};

TEST_F(UserRegistry, ReadingAMissingValueCreatesItEmpty) {
  EXPECT_FALSE(TUserRegistry::ValueExists(APP_REGISTRY_KEY, "NotShowLaunch"));
  // Reading through ReadRegString writes the missing value as empty. Afterwards the value exists,
  // and the store file is created with mode 0600.
  EXPECT_EQ(ReadRegString(APP_REGISTRY_KEY, "NotShowLaunch"), "");
  EXPECT_TRUE(TUserRegistry::ValueExists(APP_REGISTRY_KEY, "NotShowLaunch"));
  std::string Text = ReadFile(TUserRegistry::FileName());
  // The key becomes a section header with its backslashes kept literally, and the value is written
  // as name= with nothing after the equals sign.
  EXPECT_NE(Text.find("[Software\\Corvanti\\Tavrolin]\nNotShowLaunch=\n"), std::string::npos) << Text;
  struct stat St {};
  ASSERT_EQ(stat(TUserRegistry::FileName().c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
}

TEST_F(UserRegistry, ValuesSurviveARoundTripWhateverTheyHold) {
  // These values would break a plain INI line: leading and trailing blanks, embedded line breaks,
  // '=', comment characters, bracketed text, non-ASCII bytes and a literal backslash escape. Each
  // must come back byte for byte.
  const std::string Values[] = {"-1", "", "  edge blanks  ", "C:\\data\\x.xif", "line1\nline2\r\n", "a=b;c#d",
                                "[not a section]", "Grüße \xE2\x82\xAC", "\\x41 is not A"};
  int I = 0;
  for (const std::string& V : Values) WriteRegString("Software\\Corvanti\\Test", "V" + std::to_string(I++), V);
  // A name that starts with '=' and ends in a blank must also be stored. It is written after the
  // values, so it must not disturb them.
  WriteRegString("Software\\Corvanti\\Test", "=odd name ", "x");
  I = 0;
  for (const std::string& V : Values)
    EXPECT_EQ(ReadRegString("Software\\Corvanti\\Test", "V" + std::to_string(I++)), V);
  EXPECT_EQ(TUserRegistry::ReadString("Software\\Corvanti\\Test", "=odd name "), "x");
}

TEST_F(UserRegistry, KeysAndNamesIgnoreCaseAndKeepTheirOrder) {
  WriteRegString("Software\\Corvanti\\OracleList\\scott@orcl", "Username", "scott");
  WriteRegString("Software\\Corvanti\\OracleList", "LastServer", "scott@orcl");
  // '//' inside a key name is part of one key segment, not a separator. Only backslashes split
  // keys.
  WriteRegString("Software\\Corvanti\\OracleList\\a//b", "Username", "a");
  WriteRegString("Software\\Corvanti\\OracleList\\a//b\\deeper", "X", "1");
  // Same key and value name in different case: this overwrites LastServer and keeps its first
  // spelling, as GetValueNames shows below.
  WriteRegString("SOFTWARE\\corvanti\\oraclelist", "lastserver", "a//b");

  EXPECT_EQ(TUserRegistry::ReadString("Software\\Corvanti\\OracleList", "LastServer"), "a//b");
  // Subkeys come back in the order they were first created, and only direct children are listed,
  // so 'deeper' is not among them.
  EXPECT_EQ(TUserRegistry::GetKeyNames("Software\\Corvanti\\OracleList"),
            (std::vector<std::string>{"scott@orcl", "a//b"}));
  EXPECT_EQ(TUserRegistry::GetValueNames("Software\\Corvanti\\OracleList"), (std::vector<std::string>{"LastServer"}));
  EXPECT_TRUE(TUserRegistry::KeyExists("Software\\Corvanti"));

  // Deleting with different case still matches, and the key's subkeys go with it.
  TUserRegistry::DeleteKey("Software\\Corvanti\\OracleList\\A//B");
  EXPECT_EQ(TUserRegistry::GetKeyNames("Software\\Corvanti\\OracleList"), (std::vector<std::string>{"scott@orcl"}));
  EXPECT_FALSE(TUserRegistry::KeyExists("Software\\Corvanti\\OracleList\\a//b\\deeper"));
  // DeleteValue reports whether there was a value to remove.
  EXPECT_TRUE(TUserRegistry::DeleteValue("Software\\Corvanti\\OracleList", "LastServer"));
  EXPECT_FALSE(TUserRegistry::DeleteValue("Software\\Corvanti\\OracleList", "LastServer"));
  EXPECT_EQ(TUserRegistry::ReadString("Software\\Corvanti\\OracleList", "LastServer", "none"), "none");
}

TEST_F(UserRegistry, CreatedKeyWithoutValuesIsKept) {
  // A key with no values still counts as existing and is listed by its parent.
  TUserRegistry::CreateKey("Software\\Corvanti\\OracleList\\empty");
  EXPECT_TRUE(TUserRegistry::KeyExists("Software\\Corvanti\\OracleList\\empty"));
  EXPECT_EQ(TUserRegistry::GetKeyNames("Software\\Corvanti\\OracleList"), (std::vector<std::string>{"empty"}));
}

TEST_F(UserRegistry, UnwritableStoreRaisesAndLeavesTheOldFile) {
  WriteRegString(APP_REGISTRY_KEY, "A", "1");
  std::string Folder = Dir.File("config") + "/Corvanti";
  // Removing write permission from the store's folder makes the next save fail. Once the folder is
  // writable again, the earlier value must still read back and the failed one must not appear.
  chmod(Folder.c_str(), 0500);
  if (access(Folder.c_str(), W_OK) == 0) GTEST_SKIP() << "running with permissions that ignore modes";
  EXPECT_THROW(WriteRegString(APP_REGISTRY_KEY, "B", "2"), Exception);
  chmod(Folder.c_str(), 0700);
  EXPECT_EQ(TUserRegistry::ReadString(APP_REGISTRY_KEY, "A"), "1");
  EXPECT_FALSE(TUserRegistry::ValueExists(APP_REGISTRY_KEY, "B"));
}
