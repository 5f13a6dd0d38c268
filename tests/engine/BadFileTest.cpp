// The bad-record file and the delimited text writer: bytes, ".bak", removal, fallback folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "EngineTestSupport.h"
#include "engine/write/BadFileCreator.h"
#include "engine/write/TxtWriter.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Registered during static initialization, so gtest sets up this environment before any test in
// the file runs; the pointer exists only to force that registration.
const auto* const ISOLATED_HOME = ::testing::AddGlobalTestEnvironment(new TEngineTestEnvironment);

// The UTF-8 byte order mark that starts every bad file the creator writes.
const char* const BOM = "\xEF\xBB\xBF";

struct TBadRig {
  // Row 1 holds a quote and a bare LF, row 2 a CR LF, and row 3 nothing special. The reader is
  // opened and the creator is initialised and started here, so each test can write rows at once.
  TBadRig() {
    Reader.Columns = {"ID", "NOTE"};
    Reader.Rows = {{"1", "a\"b\nc"}, {"2", "x\r\ny"}, {"3", "plain"}};
    Reader.FileName = Dir.File("orders.xml");
    Reader.Open();
    Creator.Init(Reader);
    Creator.StartCreate();
  }
  // Puts the reader on 1-based row Row and hands its current record to the creator; WriteRow(1)
  // writes "1" and its note.
  void WriteRow(int Row) {
    Reader.GotoIndex(Row);
    Creator.WriteRecord();
  }
  // Members are built in this order and destroyed in reverse, so the creator and reader are gone
  // before the temporary folder is removed.
  TTempDir Dir;
  TMemoryReader Reader;
  TBadFileCreator Creator;
};

// The bad file is the source stem plus "_bad.txt" in the source folder.
TEST(TBadFileCreatorTest, FileBytesQuoteAndKeepLineBreaks) {
  TBadRig Rig;
  Rig.WriteRow(1);
  Rig.WriteRow(2);
  Rig.Creator.Finish();
  EXPECT_EQ(Rig.Creator.BadFileName(), Rig.Dir.File("orders_bad.txt"));
  // Every field is quoted, an inner quote is doubled, line breaks inside a value stay as they are,
  // and each record ends in CR LF.
  EXPECT_EQ(ReadFile(Rig.Dir.File("orders_bad.txt")),
            std::string(BOM) + "\"ID\",\"NOTE\"\r\n\"1\",\"a\"\"b\nc\"\r\n\"2\",\"x\r\ny\"\r\n");
}

// Every record reads back, by the CSV rules, as the values it was written from, with the header's
// field count, however the values are shaped and whether they come from the reader or a writer.
TEST(TBadFileCreatorTest, RecordsReadBackAsTheSourceValues) {
  TBadRig Rig;
  const std::vector<std::vector<std::string>> Rows = {
      {"1", "a,b"},          {"2", "say \"hi\", then go"}, {"3", "two\r\nlines\nand\rmore"},
      {"4", ""},             {"5", "  blanks kept  "},     {"\"", ",\"\r\n,"},
      {"7", "\xC3\xA9t\xC3\xA9"}};
  // WriteValues takes values straight from a caller rather than from the reader; these go out in
  // call order, ahead of reader row 1.
  for (const auto& Row : Rows) Rig.Creator.WriteValues(Row);
  Rig.WriteRow(1);
  Rig.Creator.WriteValues({"short"});                   // a missing value is an empty field
  Rig.Creator.WriteValues({"8", "long", "unmapped"});   // a writer's extra field is left out
  Rig.Creator.Finish();
  std::vector<std::vector<std::string>> Expected = {{"ID", "NOTE"}};
  Expected.insert(Expected.end(), Rows.begin(), Rows.end());
  Expected.push_back({"1", "a\"b\nc"});
  Expected.push_back({"short", ""});
  Expected.push_back({"8", "long"});
  EXPECT_EQ(TestSupport::ParseCsv(ReadFile(Rig.Dir.File("orders_bad.txt"))), Expected);
}

TEST(TBadFileCreatorTest, SecondRunKeepsTheFirstAsBak) {
  TBadRig Rig;
  Rig.WriteRow(1);
  Rig.Creator.Finish();
  const std::string First = ReadFile(Rig.Dir.File("orders_bad.txt"));
  // A second Init and StartCreate on the same creator acts as a new run; the first run's file must
  // end up as ".bak".
  Rig.Creator.Init(Rig.Reader);
  Rig.Creator.StartCreate();
  Rig.WriteRow(3);
  Rig.Creator.Finish();
  EXPECT_EQ(ReadFile(Rig.Dir.File("orders_bad.txt.bak")), First);
  EXPECT_EQ(ReadFile(Rig.Dir.File("orders_bad.txt")), std::string(BOM) + "\"ID\",\"NOTE\"\r\n\"3\",\"plain\"\r\n");
}

// Finish with no rejected record creates no file, and an existing file from an earlier run keeps
// its contents.
TEST(TBadFileCreatorTest, NothingRejectedLeavesNoNewFileAndKeepsAnEarlierOne) {
  TBadRig Rig;
  Rig.Creator.Finish();
  EXPECT_FALSE(fs::exists(Rig.Dir.File("orders_bad.txt")));

  WriteFile(Rig.Dir.File("orders_bad.txt"), "rows of an earlier run\r\n");
  Rig.Creator.Init(Rig.Reader);
  Rig.Creator.StartCreate();
  Rig.Creator.Finish();
  EXPECT_EQ(ReadFile(Rig.Dir.File("orders_bad.txt")), "rows of an earlier run\r\n");
}

TEST(TBadFileCreatorTest, AppendedBlockIsUtf8AfterTheRowsWrittenBefore) {
  TBadRig Rig;
  Rig.WriteRow(3);
  // The block is written as given between the records around it, and the expected text shows CR LF
  // added after it.
  Rig.Creator.AppendText("\"4\",\"\xC3\xA9t\xC3\xA9\"");
  Rig.WriteRow(1);
  Rig.Creator.Finish();
  EXPECT_EQ(ReadFile(Rig.Dir.File("orders_bad.txt")), std::string(BOM) +
                                                           "\"ID\",\"NOTE\"\r\n\"3\",\"plain\"\r\n"
                                                           "\"4\",\"\xC3\xA9t\xC3\xA9\"\r\n\"1\",\"a\"\"b\nc\"\r\n");
}

// Rejected rows are the user's data: the file is the user's alone, whether a record or a writer's
// block opens it, and also when it replaces an earlier file that others could read.
TEST(TBadFileCreatorTest, TheFileIsReadableByItsOwnerOnly) {
  // Under umask 022 a new file would get 0644, so the 0600 check shows the creator sets the mode
  // itself; the old mask is restored after the loop.
  const mode_t OldMask = ::umask(022);
  for (bool BlockFirst : {false, true}) {
    SCOPED_TRACE(BlockFirst ? "a block first" : "a record first");
    TBadRig Rig;
    const std::string Bad = Rig.Dir.File("orders_bad.txt");
    WriteFile(Bad, "an earlier run's file");
    // The earlier file is readable by others, so replacing it must also narrow the mode.
    fs::permissions(Bad, fs::perms(0644));
    if (BlockFirst) Rig.Creator.AppendText("\"4\",\"x\"");
    Rig.WriteRow(1);
    Rig.Creator.Finish();
    EXPECT_EQ(fs::status(Bad).permissions() & fs::perms::all, fs::perms(0600));
  }
  ::umask(OldMask);
}

TEST(TBadFileCreatorTest, UnwritableSourceFolderMovesTheFileToDocuments) {
  TestSupport::TIsolatedHome Home;
  TBadRig Rig;
  // A regular file stands where the source folder should be, so no file can be created under that
  // path.
  WriteFile(Rig.Dir.File("blocker"), "a file where a folder should be");
  Rig.Reader.FileName = Rig.Dir.File("blocker") + "/orders.xml";
  Rig.Creator.Init(Rig.Reader);
  Rig.Creator.StartCreate();
  Rig.WriteRow(3);
  Rig.Creator.Finish();
  // The creator falls back to a folder under the isolated home's Documents.
  EXPECT_EQ(Rig.Creator.BadFileName(), Home.File("Documents") + "/Tavrolin/orders_bad.txt");
  EXPECT_TRUE(fs::exists(Rig.Creator.BadFileName()));
}

// With QuoteAll off, the integer column is written bare and the string column is quoted; the
// trailing delimiter follows the last field.
TEST(TTxtWriterTest, NumericColumnsBareWhenNotQuotingAllAndOtherEncodings) {
  TTempDir Dir;
  TTxtWriter W;
  W.FieldNames = {"N", "S"};
  W.SourceFieldNames = {"N", "S"};
  W.FieldTypes = {{"N", TFieldType::ftInteger}, {"S", TFieldType::ftString}};
  W.Delimiter = ";";
  W.QuoteChar = "'";
  W.QuoteAll = false;
  W.TrailingDelimiter = true;
  // "Unicode" writes UTF-16 little-endian: the FF FE mark, then each character as two bytes, low
  // byte first.
  W.Encoding = "Unicode";
  W.SetFileName(Dir.File("out.txt"));
  W.BeforeWork();
  W.BeginRecord();
  W.SetValue(0, "12");
  W.SetValue(1, "\xC3\xA9");
  W.Write();
  W.AfterWork();
  // The length must be given because the bytes contain zeros; without it the string would stop at
  // the first zero byte.
  const std::string Expected("\xFF\xFE" "1\0" "2\0" ";\0" "'\0" "\xE9\0" "'\0" ";\0" "\r\0" "\n\0", 20);
  EXPECT_EQ(ReadFile(Dir.File("out.txt")), Expected);
}

TEST(TTxtWriterTest, DatePlaceholdersInFileNames) {
  std::tm Tm{};
  Tm.tm_year = 2021 - 1900;
  // tm_mon counts from 0, so 2 is March.
  Tm.tm_mon = 2;
  Tm.tm_mday = 2;
  Tm.tm_hour = 7;
  Tm.tm_min = 5;
  Tm.tm_sec = 9;
  // A value of -1 lets mktime work out daylight saving, so the local time stays 07:05:09.
  Tm.tm_isdst = -1;
  const long long T = std::mktime(&Tm);
  // Going by these results, #yyyy# and #YYYY# both give the year, #mm# the month, #Mi# the
  // minutes, #HH# the hour and #ss# the seconds; text with no placeholders is left unchanged.
  EXPECT_EQ(TFileWriter::ExpandDatePlaceholders("out_#yyyy##mm##dd#.sql", T), "out_20210302.sql");
  EXPECT_EQ(TFileWriter::ExpandDatePlaceholders("/d/#HH#-#Mi#-#ss#_#YYYY#.txt", T), "/d/07-05-09_2021.txt");
  EXPECT_EQ(TFileWriter::ExpandDatePlaceholders("plain.sql", T), "plain.sql");
}

}  // namespace
