// Small files read whole (config.ini, the settings store, session files): a name that leads to
// something other than a regular file is refused at once instead of read (a FIFO would hold the run
// until a writer came, /dev/zero would never end), and so is a file beyond the caller's bound.
#include "platform/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/AppFolders.h"
#include "platform/AppSettings.h"
#include "platform/IniDocument.h"
#include "PlatformTestEnv.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

namespace {

//! What stands under the name read.
enum class TKind { Fifo, LinkToDevZero, Folder, TooLarge };

struct TRefusedCase {
  const char* Name;
  TKind Kind;
  const char* Reason;  // in the message after the file's name
};

void PrintTo(const TRefusedCase& C, std::ostream* Os) { *Os << C.Name; }

constexpr size_t BOUND = 1024;

//! Makes Kind under Path.
void Make(TKind Kind, const std::string& Path) {
  switch (Kind) {
    case TKind::Fifo: ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0); break;
    case TKind::LinkToDevZero: std::filesystem::create_symlink("/dev/zero", Path); break;
    case TKind::Folder: std::filesystem::create_directory(Path); break;
    case TKind::TooLarge: TestSupport::WriteFile(Path, "[S]\nK=" + std::string(BOUND, 'v') + "\n"); break;
  }
}

class RegularFileRefused : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(RegularFileRefused, RaisesNamingTheFileAndWhy) {
  TestSupport::TTempDir Dir;
  const std::string Path = Dir.File("config.ini");
  Make(GetParam().Kind, Path);
  try {
    ReadRegularFile(Path, BOUND);
    ADD_FAILURE() << "the file was read";
  } catch (const EInOutError& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Cannot read file \"" + Path + "\": " + GetParam().Reason, 0), 0u)
        << E.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    RegularFile, RegularFileRefused,
    ::testing::Values(TRefusedCase{"FifoWithoutWriter", TKind::Fifo, "it is not a regular file"},
                      TRefusedCase{"LinkToDevZero", TKind::LinkToDevZero, "it is not a regular file"},
                      TRefusedCase{"Folder", TKind::Folder, "it is not a regular file"},
                      TRefusedCase{"LargerThanTheBound", TKind::TooLarge, "it is larger than 1024 bytes"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RegularFile, ReadsAFileWholeUpToTheBoundAndAMissingOneAsNothing) {
  TestSupport::TTempDir Dir;
  const std::string Path = Dir.File("a.ini");
  TestSupport::WriteFile(Path, std::string(BOUND, 'x'));
  EXPECT_EQ(ReadRegularFile(Path, BOUND), std::string(BOUND, 'x'));
  EXPECT_EQ(ReadRegularFile(Dir.File("missing.ini"), BOUND), std::nullopt);
  EXPECT_EQ(ReadRegularFile(Dir.File("missing-folder/a.ini"), BOUND), std::nullopt);
}

class ConfigNoFile : public ::testing::TestWithParam<TRefusedCase>, public TUserFoldersFixture {};

// "config.ini" that is a FIFO or leads to /dev/zero: the settings read as their defaults at once,
// and a setting's save raises instead of putting a file in its place.
TEST_P(ConfigNoFile, ReadsTheDefaultsAndRefusesToReplaceIt) {
  const std::string Path = TAppSettings::ConfigFileName();
  Make(GetParam().Kind, Path);
  EXPECT_EQ(TAppSettings::ReadString("DBImport", "DefaultFieldType", "dflt"), "dflt");
  EXPECT_THROW(TAppSettings::WriteString("DBImport", "DefaultFieldType", "clob"), EInOutError);
  struct stat St {};
  ASSERT_EQ(::lstat(Path.c_str(), &St), 0);
  EXPECT_FALSE(S_ISREG(St.st_mode)) << "the file was replaced";
}

INSTANTIATE_TEST_SUITE_P(RegularFile, ConfigNoFile,
                         ::testing::Values(TRefusedCase{"Fifo", TKind::Fifo, ""},
                                           TRefusedCase{"LinkToDevZero", TKind::LinkToDevZero, ""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A "config.ini" beyond its bound is refused, one within it is read.
TEST(RegularFile, ConfigIniIsReadUpToItsBound) {
  TUserFoldersFixture Folders;
  const std::string Path = TAppSettings::ConfigFileName();
  const std::string Head = "[DBImport]\nDefaultFieldType=clob\n;";
  TestSupport::WriteFile(Path, Head + std::string(TAppSettings::MAX_CONFIG_FILE_BYTES - Head.size(), 'c'));
  EXPECT_EQ(TAppSettings::ReadString("DBImport", "DefaultFieldType", "dflt"), "clob");
  TestSupport::WriteFile(Path, Head + std::string(TAppSettings::MAX_CONFIG_FILE_BYTES - Head.size() + 1, 'c'));
  EXPECT_EQ(TAppSettings::ReadString("DBImport", "DefaultFieldType", "dflt"), "dflt");
  EXPECT_THROW(TAppSettings::WriteString("DBImport", "DefaultFieldType", "x"), EInOutError);
}

}  // namespace
