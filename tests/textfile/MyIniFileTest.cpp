/*
 * Exercises TMyIniFile against real files in a per-test temporary folder: tests write raw bytes
 * with WriteFile, open the path directly or as a document through Load, and check what the readers
 * return or what bytes a write leaves on disk. Two table-driven suites cover line syntax and the
 * strict ranged-integer reader. Single tests cover decoding of Windows encodings, the value length
 * limit, rewrites that keep layout, deletion and file modes. A document from Load keeps reads and
 * writes in memory until UpdateFile. The last tests cover files that are unreadable, not regular,
 * too large, or in a folder that does not exist.
 */
#include "textfile/MyIniFile.h"

#include "engine/model/DataConvertModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.h"
#include "text/Exception.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

// One syntax scenario: the raw file bytes (null means no file is written at all), the section and
// key asked for, and the expected value; "<default>" is the fallback passed to ReadString, so
// expecting it means the key was not found.
struct TReadCase {
  const char* Name;
  const char* Content;
  const char* Section;
  const char* Key;
  const char* Expected;
};

// Name becomes part of the gtest test name, so each must be unique and use only letters, digits
// and underscores. The rows pin down parsing rules: "FirstOfDuplicateKeys" expects "1" from K=1
// then K=2, and "OtherSectionNotRead" shows that a key in [Convert] is invisible when [Load] is
// asked for.
const TReadCase READ_CASES[] = {
    {"CrLf", "[Load]\r\nDestTable=ORDERS\r\nLoadType=1\r\n", "Load", "DestTable", "ORDERS"},
    {"Bom", "\xEF\xBB\xBF[Load]\nDestTable=ORDERS\n", "Load", "DestTable", "ORDERS"},
    {"BlanksAroundEquals", "[Load]\n  DestTable  =  ORDERS  \n", "Load", "DestTable", "ORDERS"},
    {"SectionAndKeyIgnoreCase", "[LOAD]\ndesttable=ORDERS\n", "load", "DESTTABLE", "ORDERS"},
    {"CommentLinesSkipped", "[Load]\n;DestTable=WRONG\n# DestTable=WRONG\nDestTable=ORDERS\n", "Load", "DestTable",
     "ORDERS"},
    {"ValueKeepsEqualsAndQuotes", "[Load]\nDestFields=\"A\"*x=1|B\n", "Load", "DestFields", "\"A\"*x=1|B"},
    {"OtherSectionNotRead", "[Convert]\nDestTable=X\n[Load]\nLoadType=1\n", "Load", "DestTable", "<default>"},
    {"FirstOfDuplicateKeys", "[Load]\nK=1\nK=2\n", "Load", "K", "1"},
    {"MissingFile", nullptr, "Load", "K", "<default>"},
    {"EmptyValue", "[Load]\nK=\n", "Load", "K", ""},
    {"NoTrailingLineEnd", "[Load]\nK=last", "Load", "K", "last"},
};

class TMyIniReadTest : public ::testing::TestWithParam<TReadCase> {};

// Each case gets its own temporary folder, so no file carries over between rows; with Content null
// the path stays absent and the read must fall back to "<default>".
TEST_P(TMyIniReadTest, ReadsValue) {
  TTempDir Dir;
  std::string F = Dir.File("s.xif");
  if (GetParam().Content) WriteFile(F, GetParam().Content);
  TMyIniFile Ini(F);
  EXPECT_EQ(Ini.ReadString(GetParam().Section, GetParam().Key, "<default>"), GetParam().Expected);
}

// The generator turns the row's Name into the instance suffix, e.g.
// Syntax/TMyIniReadTest.ReadsValue/CrLf.
INSTANTIATE_TEST_SUITE_P(Syntax, TMyIniReadTest, ::testing::ValuesIn(READ_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ReadInteger falls back on text it cannot parse ("4x" gives 50) but trims blanks (" -7 " gives
// -7). ReadBool accepts 1, 0 and True, but throws EConvertError on "maybe" instead of returning
// the default. WriteBool stores true as "1".
TEST(TMyIniFileTest, IntegersAndBooleans) {
  TTempDir Dir;
  std::string F = Dir.File("s.ini");
  WriteFile(F, "[S]\nN=42\nBad=4x\nNeg= -7 \nB1=1\nB0=0\nBT=True\nBX=maybe\n");
  TMyIniFile Ini(F);
  EXPECT_EQ(Ini.ReadInteger("S", "N", 0), 42);
  EXPECT_EQ(Ini.ReadInteger("S", "Bad", 50), 50);
  EXPECT_EQ(Ini.ReadInteger("S", "Neg", 0), -7);
  EXPECT_EQ(Ini.ReadInteger("S", "Missing", 50), 50);
  EXPECT_TRUE(Ini.ReadBool("S", "B1", false));
  EXPECT_FALSE(Ini.ReadBool("S", "B0", true));
  EXPECT_TRUE(Ini.ReadBool("S", "BT", false));
  EXPECT_THROW(Ini.ReadBool("S", "BX", true), EConvertError);
  Ini.WriteBool("S", "W", true);
  EXPECT_EQ(Ini.ReadString("S", "W", ""), "1");
}

// Numeric settings of session files are read strictly: a value that is not a whole number within
// the key's range is an error naming key, value and range, never a silent default or a wrapped number.
struct TRangedCase {
  const char* Name;
  const char* Line;  // "N=..." or nothing
  int64_t Expected;  // when accepted
  bool Refused;
};

// The allowed range is 0 to 2147483647 with default 50. "Missing" and "Empty" both give 50, so an
// empty value counts as absent. 4294967296 is 2^32 and would wrap to 0 in 32 bits; 4294967297
// would wrap to 1, which is in range, so refusing it shows no truncation happens before the range
// check.
const TRangedCase RANGED_CASES[] = {
    {"Missing", "", 50, false},
    {"Empty", "N=\n", 50, false},
    {"Plain", "N=7\n", 7, false},
    {"Blanks", "N=  7 \n", 7, false},
    {"Zero", "N=0\n", 0, false},
    {"Largest", "N=2147483647\n", 2147483647, false},
    {"Negative", "N=-5\n", 0, true},
    {"Beyond32Bits", "N=4294967296\n", 0, true},
    {"Beyond32BitsPlusOne", "N=4294967297\n", 0, true},
    {"Beyond64Bits", "N=99999999999999999999\n", 0, true},
    {"Text", "N=Replace\n", 0, true},
    {"Fraction", "N=1.5\n", 0, true},
    {"Hex", "N=0x10\n", 0, true},
    {"TrailingText", "N=10 rows\n", 0, true},
};

class TMyIniRangedTest : public ::testing::TestWithParam<TRangedCase> {};

// Accepted rows must return Expected. Refused rows must throw EConvertError with the exact message
// that names the value, key, section, file path and range.
TEST_P(TMyIniRangedTest, ReadsOrRefuses) {
  TTempDir Dir;
  const std::string F = Dir.File("s.xif");
  WriteFile(F, std::string("[Load]\n") + GetParam().Line);
  TMyIniFile Ini(F);
  if (!GetParam().Refused) {
    EXPECT_EQ(Ini.ReadRangedInteger("Load", "N", 50, 0, 2147483647), GetParam().Expected);
    return;
  }
  try {
    Ini.ReadRangedInteger("Load", "N", 50, 0, 2147483647);
    FAIL() << "accepted";
  } catch (const EConvertError& E) {
    std::string Value = GetParam().Line;
    // Cuts the value out of the line: substr(2, size-3) drops the two-character "N=" prefix and
    // the trailing "\n". For example, "N=10 rows\n" (10 bytes) gives substr(2, 7) = "10 rows".
    // Every refused row has a Line, so size is at least 3.
    Value = Value.substr(2, Value.size() - 3);
    EXPECT_EQ(E.Message(), "Invalid value \"" + Value + "\" of key \"N\" in section [Load] of \"" + F +
                               "\": allowed are whole numbers from 0 to 2147483647.");
  }
}

INSTANTIATE_TEST_SUITE_P(Values, TMyIniRangedTest, ::testing::ValuesIn(RANGED_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ReadChoice matches a choice without regard to case but returns the value as written ("part", not
// "Part"). An empty value returns "" rather than the default, and a missing key returns the
// default. A near miss such as "Prat" throws, listing the allowed choices.
TEST(TMyIniFileTest, ChoicesAreReadStrictly) {
  TTempDir Dir;
  const std::string F = Dir.File("s.xif");
  WriteFile(F, "[Load]\nA=part\nB=\nC=Prat\n");
  TMyIniFile Ini(F);
  EXPECT_EQ(Ini.ReadChoice("Load", "A", "", {"All", "Part"}), "part");
  EXPECT_EQ(Ini.ReadChoice("Load", "B", "", {"All", "Part"}), "");
  EXPECT_EQ(Ini.ReadChoice("Load", "Missing", "All", {"All", "Part"}), "All");
  try {
    Ini.ReadChoice("Load", "C", "", {"All", "Part"});
    FAIL() << "accepted";
  } catch (const EConvertError& E) {
    EXPECT_NE(E.Message().find("Invalid value \"Prat\" of key \"C\""), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("allowed are All, Part."), std::string::npos) << E.Message();
  }
}

// Session files written on Windows: UTF-16 with or without a byte-order mark, or the ANSI code page.
// Non-ASCII names and paths read as UTF-8 either way.
TEST(TMyIniFileTest, WindowsEncodingsAreDecoded) {
  // The non-ASCII characters here are all two-byte UTF-8 sequences (C3 96, C3 A4); the Utf16
  // lambda below relies on that.
  const std::string Utf8 = "[Load]\r\nDestFields=GR\xC3\x96SSE*NUMBER**\r\nSourceFile=C:\\Daten\\m\xC3\xA4rz.xml\r\n";
  // Builds UTF-16 from Utf8 without a converter. A lead byte at or above 0x80 is merged with the
  // next byte: C3 96 gives ((0xC3 & 0x1F) << 6) | (0x96 & 0x3F) = 192 + 22 = 0xD6. Each code unit
  // is emitted as two bytes, high byte first for big endian, and a mark is prepended only when Bom
  // is set.
  auto Utf16 = [&](bool BigEndian, bool Bom) {
    std::string Out = Bom ? (BigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (size_t I = 0; I < Utf8.size(); ++I) {
      unsigned C = static_cast<unsigned char>(Utf8[I]);
      if (C >= 0x80) {  // the two-byte sequences above
        C = ((C & 0x1F) << 6) | (static_cast<unsigned char>(Utf8[++I]) & 0x3F);
      }
      const char Hi = static_cast<char>(C >> 8), Lo = static_cast<char>(C & 0xFF);
      Out += BigEndian ? std::string{Hi, Lo} : std::string{Lo, Hi};
    }
    return Out;
  };
  // Every encoding must read back the same UTF-8 values. The last case mixes a UTF-8 mark with a
  // lone Windows-1252 byte (E4) in one value, and that value is still expected as UTF-8.
  const std::pair<const char*, std::string> Cases[] = {
      {"UTF-8", Utf8},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + Utf8},
      {"UTF-16 LE with mark", Utf16(false, true)},
      {"UTF-16 BE with mark", Utf16(true, true)},
      {"UTF-16 LE without mark", Utf16(false, false)},
      {"Windows-1252", "[Load]\r\nDestFields=GR\xD6SSE*NUMBER**\r\nSourceFile=C:\\Daten\\m\xE4rz.xml\r\n"},
      {"UTF-8 with mark and a Windows-1252 byte",
       "\xEF\xBB\xBF[Load]\r\nDestFields=GR\xC3\x96SSE*NUMBER**\r\nSourceFile=C:\\Daten\\m\xE4rz.xml\r\n"},
  };
  for (const auto& [Name, Content] : Cases) {
    SCOPED_TRACE(Name);
    TTempDir Dir;
    const std::string F = Dir.File("s.xif");
    WriteFile(F, Content);
    TMyIniFile Ini(F);
    EXPECT_EQ(Ini.ReadString("Load", "DestFields", ""), "GR\xC3\x96SSE*NUMBER**");
    EXPECT_EQ(Ini.ReadString("Load", "SourceFile", ""), "C:\\Daten\\m\xC3\xA4rz.xml");
    // Section detection in TDataConvertModel must also see [Load] through the same decoding.
    EXPECT_EQ(TDataConvertModel::DetectSection(F), "Load");
    // A rewrite keeps every value and stores the file as UTF-8.
    Ini.WriteString("Load", "LogFile", "x");
    // In UTF-16 every ASCII character carries a zero byte, so no NUL in the rewritten file means
    // it was stored as UTF-8 rather than in its old encoding.
    EXPECT_EQ(TestSupport::ReadFile(F).find('\0'), std::string::npos);
    EXPECT_EQ(Ini.ReadString("Load", "SourceFile", ""), "C:\\Daten\\m\xC3\xA4rz.xml");
  }
}

// A value of exactly MAX_VALUE_LENGTH characters comes back whole. One that is 10 characters
// longer comes back cut to the first MAX_VALUE_LENGTH.
TEST(TMyIniFileTest, LongValuesSurviveAndAreCutAtTheLimit) {
  TTempDir Dir;
  std::string F = Dir.File("s.xif");
  const std::string Exact(TMyIniFile::MAX_VALUE_LENGTH, 'c');
  const std::string TooLong(TMyIniFile::MAX_VALUE_LENGTH + 10, 'd');
  TMyIniFile Ini(F);
  Ini.WriteString("Load", "Columns", Exact);
  Ini.WriteString("Load", "Long", TooLong);
  EXPECT_EQ(Ini.ReadString("Load", "Columns", ""), Exact);
  EXPECT_EQ(Ini.ReadString("Load", "Long", ""), TooLong.substr(0, TMyIniFile::MAX_VALUE_LENGTH));

  // The cut counts characters, not bytes, and never splits one.
  std::string Wide;
  // Each "é" is two bytes, so the value is MAX_VALUE_LENGTH + 1 characters. A read-back of 2 *
  // MAX_VALUE_LENGTH bytes shows the cut fell after MAX_VALUE_LENGTH whole characters; a
  // byte-based cut would give half as many bytes.
  for (size_t I = 0; I < TMyIniFile::MAX_VALUE_LENGTH + 1; ++I) Wide += "\xC3\xA9";
  Ini.WriteString("Load", "Wide", Wide);
  EXPECT_EQ(Ini.ReadString("Load", "Wide", "").size(), 2 * TMyIniFile::MAX_VALUE_LENGTH);
}

TEST(TMyIniFileTest, RewriteKeepsKeysCommentsAndLineStyle) {
  TTempDir Dir;
  std::string F = Dir.File("s.xif");
  WriteFile(F, "\xEF\xBB\xBF; made elsewhere\r\n[TargetDB]\r\nUser=scott\r\n\r\n[Load]\r\nA=1\r\nB = 2\r\n");
  TMyIniFile Ini(F);
  Ini.WriteString("Load", "A", "10");
  Ini.WriteString("Load", "C", "3");
  Ini.WriteString("New", "X", "y");
  // A is replaced in place, "B = 2" keeps its blanks, and C is appended after the last key of
  // [Load]. [New] follows a blank line at the end. The mark, the leading comment and the CRLF line
  // ends all survive.
  EXPECT_EQ(ReadFile(F),
            "\xEF\xBB\xBF; made elsewhere\r\n[TargetDB]\r\nUser=scott\r\n\r\n[Load]\r\nA=10\r\nB = 2\r\nC=3\r\n\r\n"
            "[New]\r\nX=y\r\n");
  // Adds a key to a section that sits between others; the reads after it check that neighbouring
  // values and the order of keys and sections stay as they were.
  Ini.WriteString("TargetDB", "Password", "x");
  EXPECT_EQ(Ini.ReadString("TargetDB", "Password", ""), "x");
  EXPECT_EQ(Ini.ReadString("TargetDB", "User", ""), "scott");
  EXPECT_EQ(Ini.ReadString("Load", "B", ""), "2");
  EXPECT_EQ(Ini.ReadSection("Load"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"TargetDB", "Load", "New"}));
}

// Deleting x and erasing [B] leaves exactly "[A]\ny=2\n", so an erased section loses its header
// line too.
TEST(TMyIniFileTest, DeleteKeyAndEraseSection) {
  TTempDir Dir;
  std::string F = Dir.File("s.ini");
  WriteFile(F, "[A]\nx=1\ny=2\n[B]\nz=3\n");
  TMyIniFile Ini(F);
  Ini.DeleteKey("A", "x");
  Ini.EraseSection("B");
  EXPECT_EQ(ReadFile(F), "[A]\ny=2\n");
  EXPECT_FALSE(Ini.SectionExists("B"));
  // Section and key lookups ignore case: "a"/"Y" finds [A] y.
  EXPECT_TRUE(Ini.ValueExists("a", "Y"));
}

// With SetFileMode called before the first write, the file is created with mode 0600.
TEST(TMyIniFileTest, FileModeForSecrets) {
  TTempDir Dir;
  std::string F = Dir.File("s.xif");
  TMyIniFile Ini(F);
  Ini.SetFileMode(0600);
  Ini.WriteString("TargetDB", "Password", "secret");
  struct stat St {};
  ASSERT_EQ(::stat(F.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  // A later writer without a mode keeps the file's mode.
  TMyIniFile Other(F);
  Other.WriteString("Load", "A", "1");
  ASSERT_EQ(::stat(F.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
}

// A document gathers the writes of every option object: reads see them at once, the file gets them
// in one rewrite at UpdateFile (with the mode asked for), and a document never updated leaves the file
// as it was.
TEST(TMyIniFileTest, DocumentWritesTheFileOnce) {
  TTempDir Dir;
  const std::string F = Dir.File("s.xif");
  WriteFile(F, "[Load]\nKeep=1\nOld=2\n");
  {
    TMyIniFile Doc = TMyIniFile::Load(F);
    Doc.WriteString("Load", "DestTable", "ORDERS");
    Doc.DeleteKey("Load", "Old");
    Doc.SetFileMode(0600);
    Doc.WriteString("TargetDB", "Password", "secret");
    // Before UpdateFile the file still holds its original bytes, while reads on the document
    // already see the pending changes.
    EXPECT_EQ(ReadFile(F), "[Load]\nKeep=1\nOld=2\n");
    EXPECT_EQ(Doc.ReadString("Load", "DestTable", ""), "ORDERS");
    EXPECT_FALSE(Doc.ValueExists("Load", "Old"));
    Doc.UpdateFile();
  }
  // One rewrite carries every change: Old is gone, DestTable is appended to [Load], and [TargetDB]
  // is added at the end.
  EXPECT_EQ(ReadFile(F), "[Load]\nKeep=1\nDestTable=ORDERS\n\n[TargetDB]\nPassword=secret\n");
  struct stat St {};
  ASSERT_EQ(::stat(F.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  {
    // This document goes out of scope without UpdateFile, so its change must not reach the file.
    TMyIniFile Doc = TMyIniFile::Load(F);
    Doc.WriteString("Load", "Keep", "changed");
  }
  EXPECT_EQ(TMyIniFile(F).ReadString("Load", "Keep", ""), "1");
  // A file written by another object after the document was read is not seen by it.
  TMyIniFile Doc = TMyIniFile::Load(F);
  // A TMyIniFile opened by path writes at once. The document read earlier keeps its own copy and
  // still returns "1".
  TMyIniFile(F).WriteString("Load", "Keep", "3");
  EXPECT_EQ(TMyIniFile(F).ReadString("Load", "Keep", ""), "3");
  EXPECT_EQ(Doc.ReadString("Load", "Keep", ""), "1");
}

// A file that exists but cannot be read is never replaced by a document holding only new values.
TEST(TMyIniFileTest, UnreadableFileIsNotReplacedByADocument) {
  // The root user bypasses permission bits, so the file would stay readable and the test would
  // prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TTempDir Dir;
  const std::string F = Dir.File("s.xif");
  WriteFile(F, "[Load]\nKeep=1\n");
  // Mode 0 makes the read fail while the file still exists with content.
  ASSERT_EQ(::chmod(F.c_str(), 0), 0);
  TMyIniFile Doc = TMyIniFile::Load(F);
  // Load does not throw on a failed read; reads fall back to their defaults.
  EXPECT_EQ(Doc.ReadString("Load", "Keep", "default"), "default");
  Doc.WriteString("Load", "A", "1");
  // UpdateFile throws rather than overwriting the unread file with a document that holds only
  // "A=1".
  EXPECT_THROW(Doc.UpdateFile(), EInOutError);
  ASSERT_EQ(::chmod(F.c_str(), 0600), 0);
  EXPECT_EQ(ReadFile(F), "[Load]\nKeep=1\n");
}

// A session file that is a FIFO is refused at once (reading it would wait for a writer forever),
// one that leads to /dev/zero is not read without end, and one beyond the bound is refused: the
// document says why, and is never written over the name.
TEST(TMyIniFileTest, ASessionFileThatIsNoFileOrTooLargeIsRefusedAtOnce) {
  TTempDir Dir;
  const std::string Fifo = Dir.File("fifo.xif");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const std::string Zero = Dir.File("zero.xif");
  ASSERT_EQ(::symlink("/dev/zero", Zero.c_str()), 0);
  // Both the FIFO and the link to /dev/zero must throw from ReadText. Load must not throw for them
  // but must record the reason in ReadError, and UpdateFile must refuse to write over them.
  for (const std::string& F : {Fifo, Zero}) {
    SCOPED_TRACE(F);
    EXPECT_THROW(TMyIniFile::ReadText(F), EInOutError);
    TMyIniFile Doc = TMyIniFile::Load(F);
    EXPECT_NE(Doc.ReadError().find("it is not a regular file"), std::string::npos) << Doc.ReadError();
    Doc.WriteString("Load", "A", "1");
    EXPECT_THROW(Doc.UpdateFile(), EInOutError);
  }
  const std::string Large = Dir.File("large.xif");
  WriteFile(Large, "[Load]\nKeep=1\n");
  // "[Load]\nKeep=1\n" is 14 bytes, above the bound of 8 passed to ReadText and Load. Without that
  // argument the same file reads normally.
  EXPECT_THROW(TMyIniFile::ReadText(Large, 8), EInOutError);
  EXPECT_NE(TMyIniFile::Load(Large, 8).ReadError().find("it is larger than 8 bytes"), std::string::npos);
  EXPECT_EQ(TMyIniFile::Load(Large).ReadString("Load", "Keep", ""), "1");
}

// The parent folder does not exist, so the first write cannot create the file and must throw
// EInOutError.
TEST(TMyIniFileTest, UnwritableFolderRaisesAndLeavesNothing) {
  TMyIniFile Ini("/nonexistent-folder-for-test/s.xif");
  EXPECT_THROW(Ini.WriteString("Load", "A", "1"), EInOutError);
}

}  // namespace
