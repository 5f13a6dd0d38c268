#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/AppFolders.h"
#include "PlatformTestEnv.h"
#include "text/Exception.h"

namespace fs = std::filesystem;
using TestSupport::WriteFile;

class AppFolders : public ::testing::Test, public TUserFoldersFixture {};

TEST_F(AppFolders, AppFolderIsCreatedUnderTheDataHomeWithATrailingSlash) {
  std::string F = AppFolder();
  EXPECT_EQ(F, Dir.File("data") + "/Tavrolin/");
  EXPECT_TRUE(fs::is_directory(F));
  struct stat St {};
  ASSERT_EQ(stat(F.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(Dir.File("data").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u) << "missing parents are made owner-only too";
  // A renamed executable gets its own folder for the error file; the settings folder stays.
  EXPECT_EQ(ExceptionLogPath("tavrolin-test"), Dir.File("data") + "/tavrolin-test/exception.log");
  EXPECT_TRUE(fs::is_directory(Dir.File("data") + "/tavrolin-test"));
}

// The executable's usual name ("tavrolin") differs from the application folder's only in case: its
// error file is in the one folder, and one an earlier version left in the other spelling moves in.
TEST_F(AppFolders, TheUsualExecutableNameSharesTheApplicationFolder) {
  const std::string Old = Dir.File("data") + "/tavrolin/exception.log";
  fs::create_directories(Dir.File("data") + "/tavrolin");
  WriteFile(Old, "[old] an error\n");
  const std::string Path = ExceptionLogPath("tavrolin");
  EXPECT_EQ(Path, Dir.File("data") + "/Tavrolin/exception.log");
  EXPECT_EQ(TestSupport::ReadFile(Path), "[old] an error\n");
  EXPECT_FALSE(fs::exists(Old));
  // Once there, a file left in the other folder is not taken over it.
  WriteFile(Old, "[older] another\n");
  EXPECT_EQ(ExceptionLogPath("tavrolin"), Path);
  EXPECT_EQ(TestSupport::ReadFile(Path), "[old] an error\n");
  EXPECT_EQ(TestSupport::ReadFile(Old), "[older] another\n");
}

TEST_F(AppFolders, DataHomeDefaultsToLocalShareOfHome) {
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(AppFolder("X"), Dir.File("home") + "/.local/share/X/");
}

TEST_F(AppFolders, FolderThatCannotBeCreatedRaisesCannotCreate) {
  WriteFile(Dir.File("blocker"), "a file where a folder should be");
  setenv("XDG_DATA_HOME", Dir.File("blocker").c_str(), 1);
  try {
    AppFolder();
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Cannot create \"" + Dir.File("blocker") + "/Tavrolin/\": Not a directory");
  }
}

TEST_F(AppFolders, DocumentsFolderFollowsUserDirsOrDefaultsToHomeDocuments) {
  EXPECT_EQ(DocumentsFolder(), Dir.File("home") + "/Documents");
  fs::create_directories(Dir.File("config"));
  WriteFile(Dir.File("config") + "/user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(DocumentsFolder(), Dir.File("home") + "/Dokumente");
  std::string Bad = DocumentsAppFolder();
  EXPECT_EQ(Bad, Dir.File("home") + "/Dokumente/Tavrolin/");
  EXPECT_TRUE(fs::is_directory(Bad));
}
