// "cmake --install" puts the program, its manual page and the samples where Linux tools live.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

using TestSupport::RunProgram;
using TestSupport::TRunResult;
using TestSupport::TTempDir;

namespace fs = std::filesystem;

TEST(Install, ProgramManualPageAndSamples) {
  TTempDir Dir;
  const std::string Prefix = Dir.File("usr");
  // Installs the build tree into a prefix inside the temporary folder, so the checks below look
  // only at what the install wrote there.
  TRunResult R = RunProgram(TAV_CMAKE_COMMAND, {"--install", TAV_BINARY_DIR, "--prefix", Prefix}, {}, "", 300);
  // The install must succeed before any file check means anything; its output is printed to show
  // why it failed.
  ASSERT_EQ(R.ExitCode, 0) << R.Stdout << R.Stderr;
  EXPECT_TRUE(fs::exists(Prefix + "/bin/tavrolin"));
  EXPECT_TRUE(fs::exists(Prefix + "/share/man/man1/tavrolin.1"));
  for (const char* Sample : {"orders.xif", "orders.xml", "orders.sql", "README.md"})
    EXPECT_TRUE(fs::exists(Prefix + "/share/doc/tavrolin/samples/" + std::string(Sample))) << Sample;
  R = RunProgram(Prefix + "/bin/tavrolin", {"--version"});
  EXPECT_EQ(R.ExitCode, 0);
  // rfind at position 0 matches only at the very start, so the version output must begin with the
  // program name and a blank.
  EXPECT_EQ(R.Stdout.rfind("tavrolin ", 0), 0u) << R.Stdout;
}
