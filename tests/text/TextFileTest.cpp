/*
 * Checks how text files are read: encoding found from a byte order mark or from zero bytes, line
 * counting, decoders fed in pieces, conversion between UTF-8 and the locale's character set, the
 * first and last lines of a file, the block reader, size texts and the cached line count. Each
 * test writes its files into its own TTempDir. Several tests set the process-wide locale override
 * or log line encoder and clear it again, so later tests see the default.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "log/DebugHelper.h"
#include "log/Log.h"
#include "platform/LocaleInfo.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "textfile/BlockTextReader.h"
#include "textfile/FileLineCountCache.h"
#include "textfile/TextEncoding.h"
#include "textfile/TextFileInfo.h"
#include "textfile/TxtFileLineCounter.h"

using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

// Widens ASCII to UTF-16 little-endian by putting a zero byte after each byte: "ab" gives a, 0, b,
// 0. Only bytes below 0x80 come out as the same character.
std::string Utf16LE(const std::string& Ascii) {
  std::string Out;
  for (char C : Ascii) {
    Out += C;
    Out += '\0';
  }
  return Out;
}

// The big-endian form puts the zero byte first: "x" gives 0, x.
std::string Utf16BE(const std::string& Ascii) {
  std::string Out;
  for (char C : Ascii) {
    Out += '\0';
    Out += C;
  }
  return Out;
}

// One file content, with the encoding name DetectFileEncoding must report and the count CountLines
// must give.
struct TContentCase {
  const char* Name;
  std::string Content;
  std::string Encoding;  // DetectFileEncoding
  int64_t Lines;         // CountLines
};

void PrintTo(const TContentCase& C, std::ostream* Os) { *Os << C.Name; }

// A last line without a line feed counts, a final line feed adds no empty line, a lone CR splits
// nothing and a zero after the last line feed is no line. Without a mark, UTF-16 is told from its
// zero bytes, but the two bytes "a\0" stay UTF-8.
const TContentCase CONTENT_CASES[] = {
    {"Empty", "", "UTF-8", 0},
    {"NoLineFeed", "abc", "UTF-8", 1},
    {"OneLineFeed", "abc\n", "UTF-8", 1},
    {"TwoLinesNoFinalFeed", "abc\ndef", "UTF-8", 2},
    {"BlankLines", "\n\n\n", "UTF-8", 3},
    {"CrLf", "a\r\nb\r\n", "UTF-8", 2},
    {"LoneCrIsNoLineBreak", "a\rb\rc", "UTF-8", 1},
    {"EndsWithLineFeedAndZero", std::string("a\nb\n\0", 5), "UTF-8", 2},
    {"Utf8Bom", "\xEF\xBB\xBFx\ny\n", "UTF-8", 2},
    {"Utf8BomOnly", "\xEF\xBB\xBF", "UTF-8", 0},
    {"Utf16LEWithBom", "\xFF\xFE" + Utf16LE("one\ntwo\nthree\n"), "Unicode", 3},
    {"Utf16LEWithBomNoFinalFeed", "\xFF\xFE" + Utf16LE("one\ntwo"), "Unicode", 2},
    {"Utf16LEWithoutBom", Utf16LE("ab"), "Unicode", 1},
    {"Utf16BEWithBom", "\xFE\xFF" + Utf16BE("x\ny\n"), "Unicode Big Endian", 2},
    {"Utf16BEWithoutBom", Utf16BE("x\ny"), "Unicode Big Endian", 2},
    // A line feed in the high byte of a code unit is no line break.
    {"Utf16LEHighByteTen", "\xFF\xFE" + std::string("\x00\x0A\x41\x00", 4), "Unicode", 1},
    {"ShortFileIsUtf8", std::string("a\0", 2), "UTF-8", 1},
};

class ContentCases : public ::testing::TestWithParam<TContentCase> {};

TEST_P(ContentCases, DetectsEncodingAndCountsLines) {
  TTempDir Dir;
  std::string F = Dir.File("f.txt");
  WriteFile(F, GetParam().Content);
  EXPECT_EQ(DetectFileEncoding(F), GetParam().Encoding);
  EXPECT_EQ(CountLines(F), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(TextFile, ContentCases, ::testing::ValuesIn(CONTENT_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace

// BomOf returns a mark only when all of its bytes are present, so two of the three UTF-8 bytes
// give "". A missing file gives an empty mark and zero lines rather than an exception.
TEST(TextEncoding, BomAndNames) {
  EXPECT_EQ(BomOf("\xEF\xBB\xBF"), "\xEF\xBB\xBF");
  EXPECT_EQ(BomOf("\xEF\xBB"), "");
  EXPECT_EQ(BomOf("\xFF\xFE"), "\xFF\xFE");
  EXPECT_EQ(BomOf("\xFF"), "");
  EXPECT_EQ(BomToEncodingName("\xEF\xBB\xBF"), "UTF-8");
  EXPECT_EQ(BomToEncodingName("\xFF\xFE"), "Unicode");
  EXPECT_EQ(BomToEncodingName("\xFE\xFF"), "Unicode Big Endian");
  EXPECT_EQ(BomToEncodingName(""), "Ansi");
  // Bytes 0 and 2 zero are tested before bytes 1 and 3.
  EXPECT_EQ(GuessEncodingOf(std::string("\0\0\0\0", 4)), "Unicode Big Endian");
  EXPECT_EQ(ReadBom("/nonexistent/file"), "");
  EXPECT_EQ(CountLines("/nonexistent/file"), 0);
}

// For each codec and every cut from 0 to the full length, the first Decode call (not final)
// returns how many bytes it used, and the rest goes to a final call. The joined output must match
// whether the decoder keeps a cut character itself or leaves its bytes unused. The UTF-16 cases
// end in a surrogate pair, expected as one four-byte UTF-8 sequence.
TEST(TextEncoding, DecodersJoinCharactersCutBetweenCalls) {
  const std::string Euro = "\xE2\x82\xAC";
  struct TCase {
    TTextCodec Codec;
    std::string Bytes;
  } Cases[] = {{TTextCodec::Utf8, "a" + Euro + "b"},
               {TTextCodec::Utf16LE, std::string("a\0\xAC\x20\x3D\xD8\x00\xDE", 8)},
               {TTextCodec::Utf16BE, std::string("\0a\x20\xAC\xD8\x3D\xDE\x00", 8)}};
  const std::string Expected[] = {"a" + Euro + "b", "a" + Euro + "\xF0\x9F\x98\x80", "a" + Euro + "\xF0\x9F\x98\x80"};
  for (size_t K = 0; K < 3; ++K)
    for (size_t Cut = 0; Cut <= Cases[K].Bytes.size(); ++Cut) {
      auto D = TTextDecoder::Create(Cases[K].Codec);
      std::string Out;
      std::string Rest = Cases[K].Bytes.substr(D->Decode(Cases[K].Bytes.data(), Cut, false, Out));
      D->Decode(Rest.data(), Rest.size(), true, Out);
      EXPECT_EQ(Out, Expected[K]) << "case " << K << " cut " << Cut;
    }
}

// Under a UTF-8 locale, the lone bytes E9 and 80 are read as Windows-1252 é and €, while the valid
// UTF-8 € passes unchanged.
TEST(TextEncoding, AnsiReadsStrayBytesAsWindows1252) {
  TLocaleInfo::SetLocaleOverride("C.UTF-8");
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80 \xE2\x82\xAC"), "caf\xC3\xA9 \xE2\x82\xAC \xE2\x82\xAC");
  TLocaleInfo::SetLocaleOverride("");
}

// Log files and "Ansi" files are written in the locale's character set: UTF-8 stays UTF-8, the C
// locale keeps the text as it is (its ASCII would replace every other character), a single-byte
// locale gets its own bytes.
TEST(TextEncoding, LogLinesFollowTheLocalesCharacterSet) {
  TTempDir Dir;
  const std::string Text = "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC";  // "Größe €" in UTF-8
  // The destructor clears the override and the encoder even when GTEST_SKIP or a failed assertion
  // leaves the test early.
  struct TRestore {
    ~TRestore() {
      TLocaleInfo::SetLocaleOverride("");
      SetLogLineEncoder(nullptr);
    }
  } Restore;
  SetLogLineEncoder(&Utf8ToAnsi);
  for (const char* Locale : {"C", "POSIX", "C.UTF-8"}) {
    TLocaleInfo::SetLocaleOverride(Locale);
    EXPECT_EQ(Utf8ToAnsi(Text), Text) << Locale;
  }
  // Written under the last override, C.UTF-8, so the text must appear unchanged after "] " and
  // before CR LF.
  AppendLogLine(Dir.File("c.log"), Text);
  EXPECT_NE(TestSupport::ReadFile(Dir.File("c.log")).find("] " + Text + "\r\n"), std::string::npos);

  // A Latin-1 locale, compiled for the test.
  const std::string LocPath = Dir.File("locales");
  std::filesystem::create_directories(LocPath);
  const std::string Command =
      "localedef -i de_DE -f ISO-8859-15 " + LocPath + "/de_DE.ISO-8859-15 >/dev/null 2>&1";
  // std::system gives a wait status, so 256 is exit code 1; that is accepted as long as LC_CTYPE
  // was written, and anything else skips the test.
  if (std::system(Command.c_str()) > 256 || !std::filesystem::exists(LocPath + "/de_DE.ISO-8859-15/LC_CTYPE"))
    GTEST_SKIP() << "localedef cannot build de_DE.ISO-8859-15 here";
  // Copied into Saved because setenv may overwrite the storage getenv pointed to; LOCPATH is
  // restored or unset at the end.
  const char* OldLocPath = std::getenv("LOCPATH");
  const std::string Saved = OldLocPath ? OldLocPath : "";
  setenv("LOCPATH", LocPath.c_str(), 1);
  TLocaleInfo::SetLocaleOverride("de_DE.ISO-8859-15");
  EXPECT_EQ(TLocaleInfo::CodeSet(), "ISO-8859-15");
  // In ISO-8859-15, ö is F6, ß is DF and € is A4.
  EXPECT_EQ(Utf8ToAnsi(Text), "Gr\xF6\xDF" "e \xA4");
  EXPECT_EQ(Utf8ToAnsi("[info]\tplain ASCII ~\\"), "[info]\tplain ASCII ~\\");
  AppendLogLine(Dir.File("latin.log"), Text);
  EXPECT_NE(TestSupport::ReadFile(Dir.File("latin.log")).find("] Gr\xF6\xDF" "e \xA4\r\n"), std::string::npos);
  if (OldLocPath) setenv("LOCPATH", Saved.c_str(), 1);
  else unsetenv("LOCPATH");
}

// FirstLines(file, 3) returns at most three lines, with the mark dropped and trailing spaces and
// tabs trimmed. Unlike CountLines, a lone CR splits a line here, empty lines are kept, and a
// missing file throws EInOutError instead of giving nothing.
TEST(TextFile, FirstLinesDecodeTrimAndDropTheMark) {
  TTempDir Dir;
  struct TCase {
    std::string Content;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"\xEF\xBB\xBFname  \r\nsecond\t\r\nthird\nfourth", {"name", "second", "third"}},
      {"\xFF\xFE" + Utf16LE("x \ny\n"), {"x", "y"}},
      {"\xFE\xFF" + Utf16BE("big\rendian\r\n"), {"big", "endian"}},
      {"only", {"only"}},
      {"", {}},
      {"\n\nc", {"", "", "c"}},
      {"caf\xE9\n", {"caf\xC3\xA9"}},  // not UTF-8: read again in the code page
  };
  for (const TCase& C : Cases) {
    WriteFile(Dir.File("f"), C.Content);
    EXPECT_EQ(FirstLines(Dir.File("f"), 3), C.Lines) << C.Content;
  }
  EXPECT_THROW(FirstLines(Dir.File("missing"), 3), EInOutError);
}

// Taking the blocks as 4 MiB, the first block ends two bytes into a line, before the euro sign.
// The second ends at 8388608, four bytes into a line, after E2 82, which splits the character.
TEST(TextFile, BlockEndsSplitNeitherLinesNorCharacters) {
  TTempDir Dir;
  // Lines of 7 bytes with a 3-byte character, so block ends (4 MiB) fall inside lines and characters.
  const std::string Line = "ab\xE2\x82\xAC" "c";
  std::string Content;
  const int Count = 1300000;  // about 9 MiB: three blocks
  Content.reserve(Count * 7);
  for (int I = 0; I < Count; ++I) Content += Line + "\n";
  WriteFile(Dir.File("big.txt"), Content);
  TBlockTextReader R(Dir.File("big.txt"));
  R.SetEncoding("UTF-8");
  EXPECT_TRUE(R.InMemory());
  int N = 0;
  while (R.HasMore()) {
    std::string L = R.ReadLine();
    // Stops at the first wrong line, so a shifted split reports one failure and not a million.
    if (L != Line) {
      ADD_FAILURE() << "line " << N << " reads " << L;
      break;
    }
    ++N;
  }
  EXPECT_EQ(N, Count);
  EXPECT_EQ(CountLines(Dir.File("big.txt")), Count);

  // A CR LF pair cut by the block end is one line break.
  std::string Cut(TBlockTextReader::BLOCK_SIZE - 1, 'x');
  WriteFile(Dir.File("crlf.txt"), Cut + "\r\nnext");
  TBlockTextReader R2(Dir.File("crlf.txt"));
  EXPECT_EQ(R2.ReadLine().size(), Cut.size());
  EXPECT_EQ(R2.ReadLine(), "next");
  EXPECT_FALSE(R2.HasMore());
}

// resize_file pads with zero bytes to one byte past MEMORY_COPY_LIMIT. The reader must keep the
// file on disk, report the full size and still return the lines at its start.
TEST(TextFile, LargeFileIsReadFromDiskNotCopied) {
  TTempDir Dir;
  std::string F = Dir.File("sparse.txt");
  WriteFile(F, "head line\nsecond\n");
  std::filesystem::resize_file(F, TBlockTextReader::MEMORY_COPY_LIMIT + 1);
  TBlockTextReader R(F);
  EXPECT_FALSE(R.InMemory());
  EXPECT_EQ(R.TotalSize(), TBlockTextReader::MEMORY_COPY_LIMIT + 1);
  EXPECT_EQ(R.ReadLine(), "head line");
  EXPECT_EQ(R.ReadLine(), "second");
}

// ClearLog first, so the search sees only this reader's log. With "Auto Detect", the reader takes
// the name from the FF FE mark.
TEST(TextFile, SetEncodingLogsTheName) {
  TTempDir Dir;
  WriteFile(Dir.File("f"), "\xFF\xFE" + Utf16LE("x"));
  TDebugHelper::ClearLog();
  TBlockTextReader R(Dir.File("f"));
  R.SetEncoding("Auto Detect");
  EXPECT_EQ(R.EncodingName(), "Unicode");
  EXPECT_NE(TDebugHelper::GetLogText().find("[debug]\tBlockTextReader EncodingName Unicode"), std::string::npos);
}

// LastLines returns up to n lines from the end, after the mark, with CR LF or LF as the break.
// FirstChars counts characters: five from UTF-8 keep "\r\n", and three from UTF-16 are "fir",
// which takes six bytes.
TEST(TextFile, LastLinesAndFirstChars) {
  TTempDir Dir;
  WriteFile(Dir.File("a"), "\xEF\xBB\xBF" "one\r\ntwo\nthree\n");
  EXPECT_EQ(LastLines(Dir.File("a"), 2), (std::vector<std::string>{"two", "three"}));
  EXPECT_EQ(LastLines(Dir.File("a"), 10), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(FirstChars(Dir.File("a"), 5), "one\r\n");

  WriteFile(Dir.File("u"), "\xFF\xFE" + Utf16LE("first\nsecond\nlast"));
  EXPECT_EQ(LastLines(Dir.File("u"), 2), (std::vector<std::string>{"second", "last"}));
  EXPECT_EQ(FirstChars(Dir.File("u"), 3), "fir");

  // Nothing from the zero byte on is returned, so only "ab" and "cd" come back although five lines
  // are asked for.
  WriteFile(Dir.File("z"), std::string("ab\ncd\0ef\ngh\n", 12));
  EXPECT_EQ(LastLines(Dir.File("z"), 5), (std::vector<std::string>{"ab", "cd"}));

  // Only the last MiB is read: the first line of a longer file is not among the lines.
  std::string Big = "FIRST\n" + std::string(1048576, 'x') + "\nLAST\n";
  WriteFile(Dir.File("big"), Big);
  std::vector<std::string> Tail = LastLines(Dir.File("big"), 100);
  ASSERT_EQ(Tail.size(), 2u);
  EXPECT_EQ(Tail[1], "LAST");
  EXPECT_EQ(FirstChars(Dir.File("big"), 3), "FIR");
}

TEST(TextFile, SizeTexts) {
  TLocaleInfo::SetLocaleOverride("C");
  EXPECT_EQ(SizeText(0), "0 Bytes");
  EXPECT_EQ(SizeText(1023), "1023 Bytes");
  EXPECT_EQ(SizeText(1536), "1.500 KB");
  // A size half way between two texts rounds to the even last digit.
  EXPECT_EQ(SizeText(1088), "1.062 KB");
  EXPECT_EQ(SizeText(1216), "1.188 KB");
  EXPECT_EQ(SizeText(1048576), "1.000 MB");
  EXPECT_EQ(SizeText(1073741823), "1024.000 MB");
  EXPECT_EQ(SizeText(1073741824), "   1.000 GB");
  EXPECT_EQ(SizeText(5ULL << 30), "   5.000 GB");
  EXPECT_EQ(SizeText(12345ULL << 30), "12345.000 GB");

  TTempDir Dir;
  std::string F = Dir.File("sparse");
  WriteFile(F, "");
  // 4.5 GiB is larger than 2^32 bytes, and the text must still read 4.500 GB.
  std::filesystem::resize_file(F, (4ULL << 30) + (1ULL << 29));  // 4.5 GiB, sparse
  EXPECT_EQ(FileSizeText(F), "   4.500 GB");
  WriteFile(F, std::string(1536, 'a'));
  EXPECT_EQ(FileSizeText(F), "1.500 KB");
  TLocaleInfo::SetLocaleOverride("");
}

TEST(TextFile, CachedCountFollowsTheFilesChanges) {
  TTempDir Dir;
  std::string F = Dir.File("c.txt");
  WriteFile(F, "a\nb\n");
  EXPECT_EQ(CachedLineCount(F), 2);
  EXPECT_EQ(CachedLineCount(F), 2);
  WriteFile(F, "a\nb\nc\n");
  EXPECT_EQ(CachedLineCount(F), 3);
  // Same size and a restored time stamp: the stored count is used without reading the file.
  std::string Stamp = TFileLineCountCache::FileTimeText(F);
  struct timespec Times[2];
  {
    struct stat St {};
    stat(F.c_str(), &St);
    Times[0] = St.st_atim;
    Times[1] = St.st_mtim;
  }
  // "a\nbxc\n" has the same six bytes as before but two lines. Restoring both times keeps the size
  // and stamp unchanged, so the stored count of 3 is expected.
  WriteFile(F, "a\nbxc\n");
  utimensat(AT_FDCWD, F.c_str(), Times, 0);
  ASSERT_EQ(TFileLineCountCache::FileTimeText(F), Stamp);
  EXPECT_EQ(CachedLineCount(F), 3);
}
