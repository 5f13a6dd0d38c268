/*
 * Checks that an INI document loaded from a file and saved back differs from its input only where
 * a write, delete or erase touched it, and that loading an unreadable file throws. Each rewrite
 * case goes through one parameterised test: write Before to a temporary file, load it, apply
 * Change, save with mode 0600, then compare the bytes and the file's permission bits.
 */
#include "platform/IniDocument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/TestSupport.h"
#include "text/Exception.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

// One rewrite scenario: the file's bytes before, the edit applied to the loaded document, and the
// exact bytes expected after saving. Name also labels the generated test.
struct TRewriteCase {
  const char* Name;
  const char* Before;
  std::function<void(TIniDocument&)> Change;
  const char* After;
};

void PrintTo(const TRewriteCase& C, std::ostream* Os) { *Os << C.Name; }

// In the first case, the new key Y goes right after the last line of section A (the commented-out
// ;y=old) and before the blank line, ending in CRLF like its neighbours. The byte-order mark and
// the spacing in " x = 1 " survive. Section and key lookups ignore case: b matches B, and only the
// first match is deleted or erased.
const TRewriteCase REWRITE_CASES[] = {
    {"UntouchedLinesAndLineStyleStay", "\xEF\xBB\xBF# notes\r\n[A]\r\n x = 1 \r\n;y=old\r\n\r\n[B]\r\nz=3\r\n",
     [](TIniDocument& D) { D.WriteString("a", "Y", "2"); },
     "\xEF\xBB\xBF# notes\r\n[A]\r\n x = 1 \r\n;y=old\r\nY=2\r\n\r\n[B]\r\nz=3\r\n"},
    {"ReplacedNameKeepsItsSpelling", "[Keys]\nLastServer = a\n", [](TIniDocument& D) { D.WriteString("KEYS", "lastserver", "b"); },
     "[Keys]\nLastServer=b\n"},
    {"NewSectionSetApartByABlankLine", "[A]\nx=1", [](TIniDocument& D) { D.AddSection("B"); D.AddSection("b"); },
     "[A]\nx=1\n\n[B]\n"},
    {"DeleteAndEraseTouchOnlyTheFirstMatch", "[A]\nx=1\nx=2\n[B]\ny=1\n[b]\ny=2\n",
     [](TIniDocument& D) { D.DeleteValue("A", "X"); D.EraseSection("B"); }, "[A]\nx=2\n[b]\ny=2\n"},
};

class IniDocumentRewrite : public ::testing::TestWithParam<TRewriteCase> {};

TEST_P(IniDocumentRewrite, ChangesOnlyWhatWasWritten) {
  TTempDir Dir;
  std::string F = Dir.File("r.ini");
  WriteFile(F, GetParam().Before);
  TIniDocument Doc;
  Doc.LoadFromFile(F);
  GetParam().Change(Doc);
  Doc.SaveToFile(F, 0600);
  EXPECT_EQ(ReadFile(F), GetParam().After);
  struct stat St {};
  ASSERT_EQ(::stat(F.c_str(), &St), 0);
  // The mode given to SaveToFile must be the one the saved file ends up with.
  EXPECT_EQ(St.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniDocumentRewrite, ::testing::ValuesIn(REWRITE_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(IniDocument, FileThatCannotBeReadRaises) {
  TTempDir Dir;
  std::string F = Dir.File("locked.ini");
  WriteFile(F, "[A]\nx=1\n");
  ::chmod(F.c_str(), 0);
  // Mode 0 does not stop a process that bypasses permission checks, such as one running as root,
  // so the test is skipped there rather than failing.
  if (::access(F.c_str(), R_OK) == 0) GTEST_SKIP() << "running with permissions that ignore modes";
  TIniDocument Doc;
  EXPECT_THROW(Doc.LoadFromFile(F), EInOutError);
}

}  // namespace
