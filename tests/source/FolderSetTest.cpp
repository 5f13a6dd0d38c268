// Folder scanning, the folder choice options and the one- and N-item source sets over real folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "log/DebugHelper.h"
#include "source/1ItemSourceSetOptions.h"
#include "source/FolderChoiceOptions.h"
#include "source/NItemSourceSetOptions.h"
#include "source/SourceClasses.h"
#include "source/XmlSourceOptions.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Strips the folder prefix by its length alone, so each entry must begin with Folder; for example,
// with Folder "/t/" the entry "/t/sub/e.xml" becomes "sub/e.xml".
std::vector<std::string> Names(const TStringList& L, const std::string& Folder) {
  std::vector<std::string> Out;
  for (const auto& F : L.Items()) Out.push_back(F.substr(Folder.size()));
  return Out;
}

// Each test gets its own TTempDir, so files written by one test never show up in another test's
// scan.
class FolderTest : public ::testing::Test {
protected:
  // Creates any missing parent folders first, so nested names such as "sub/e.xml" work. The
  // default content is not empty, which matters wherever FirstFile skips empty files.
  std::string Put(const std::string& Relative, const std::string& Content = "<r/>") {
    fs::path P = Dir.Path() / Relative;
    fs::create_directories(P.parent_path());
    WriteFile(P.string(), Content);
    return P.string();
  }
  // The trailing slash makes this the exact prefix of the scanner's full names, so Names returns
  // relative names with no leading slash.
  std::string Folder() const { return Dir.Path().string() + "/"; }
  TTempDir Dir;
};

// The cases show how masks match. Matching is case-sensitive, since "b.XML" misses "*.xml". The
// extension must match in full, since "c.xmlx" misses. "._DS_Store.xml" is left out by every mask
// while ".hidden.xml" is kept. "*.*" also matches "noext". Results come back sorted.
TEST_F(FolderTest, ScannerMasks) {
  for (const char* F : {"a.xml", "b.XML", "c.xmlx", "._DS_Store.xml", ".hidden.xml", "noext", "d.txt"}) Put(F);
  Put("sub/e.xml");
  struct TCase {
    const char* Filter;
    bool Recursive;
    std::vector<std::string> Files;
  } Cases[] = {
      {"*.xml", false, {".hidden.xml", "a.xml"}},
      {"*.*", false, {".hidden.xml", "a.xml", "b.XML", "c.xmlx", "d.txt", "noext"}},
      {"*.xml", true, {".hidden.xml", "a.xml", "sub/e.xml"}},
      {"a*.xml", false, {"a.xml"}},
  };
  for (const auto& C : Cases) {
    // A fresh scanner for each case, so no folder, filter or file list carries over between cases.
    TFolderScanner S;
    S.SetFolder(Dir.Path().string());
    S.SetFilter(C.Filter);
    S.SetRecursive(C.Recursive);
    S.Scan();
    EXPECT_EQ(Names(S.Files(), Folder()), C.Files) << C.Filter;
    // FileCount must agree with the length of the list that was checked just above.
    EXPECT_EQ(S.FileCount(), static_cast<int>(C.Files.size()));
  }
}

// FirstFile skips files of zero length. When every file is empty it returns "", even though
// FileCount still counts those files.
TEST_F(FolderTest, FirstNonEmptyFile) {
  Put("a.xml", "");
  Put("b.xml", "<r/>");
  TFolderScanner S;
  S.SetFolder(Dir.Path().string());
  S.SetFilter("*.xml");
  S.Scan();
  EXPECT_EQ(S.FirstFile(), Folder() + "b.xml");

  fs::remove(Dir.Path() / "b.xml");
  Put("c.xml", "");
  // Reset comes before the rescan, so the count of 2 covers only a.xml and the new c.xml, not the
  // removed b.xml.
  S.Reset();
  S.Scan();
  EXPECT_EQ(S.FirstFile(), "");
  EXPECT_EQ(S.FileCount(), 2);
}

// Expected order: the root's own files first, then each subfolder in name order, with a folder's
// files listed before its deeper subfolders ("a/2.xml" before "a/b/1.xml").
TEST_F(FolderTest, SubfoldersDepthFirstAfterTheirParentsFiles) {
  for (const char* F : {"z.xml", "a/b/1.xml", "a/2.xml", "b/3.xml"}) Put(F);
  TFolderScanner S;
  S.SetFolder(Dir.Path().string());
  S.SetFilter("*.xml");
  S.SetRecursive(true);
  S.Scan();
  EXPECT_EQ(Names(S.Files(), Folder()), (std::vector<std::string>{"z.xml", "a/2.xml", "a/b/1.xml", "b/3.xml"}));
}

TEST_F(FolderTest, EmptyFolderNameScansNothing) {
  TFolderChoiceOptions C;
  C.SetRecursive(true);
  // With no DataFolder set, AfterLoad finds nothing even though Recursive is on.
  C.AfterLoad();
  EXPECT_EQ(C.GetFileCount(), 0);
}

// "Ext=xml" gives "*.xml". "Ext=all" and a missing Ext both give "*.*". An explicit Filter wins
// over Ext.
TEST_F(FolderTest, ExtRuleAndKeys) {
  Put("data/a.xml");
  Put("data/b.txt");
  std::string Data = (Dir.Path() / "data").string();
  struct TCase {
    std::string Keys;
    std::string Filter;
  } Cases[] = {{"Ext=xml\r\n", "*.xml"}, {"Ext=all\r\n", "*.*"}, {"", "*.*"}, {"Filter=*.txt\r\nExt=xml\r\n", "*.txt"}};
  for (const auto& C : Cases) {
    // Every case overwrites the same session file, so no keys are left over from an earlier case.
    std::string Session = Dir.File("s.xin");
    WriteFile(Session, "[Load]\r\nDataFolder=" + Data + "\r\n" + C.Keys);
    TFolderChoiceOptions O;
    O.LoadFromFile(Session, "Load");
    EXPECT_EQ(O.Filter(), C.Filter) << C.Keys;
  }
  TFolderChoiceOptions O;
  O.SetDataFolder(Data);
  O.SetFilter("*.xml");
  O.SetRecursive(true);
  O.SetMoveFiles(true);
  O.SetMoveToFolder("/done");
  std::string Out = Dir.File("out.xin");
  O.SaveToFile(Out, "Load");
  TMyIniFile Ini(Out);
  // Saving writes the keys in this fixed order. It includes Parallel even though it was never set,
  // and writes booleans as "1".
  EXPECT_EQ(Ini.ReadSection("Load"),
            (std::vector<std::string>{"DataFolder", "Recursive", "Filter", "MoveFiles", "MoveToFolder", "Parallel"}));
  EXPECT_EQ(Ini.ReadString("Load", "Recursive", ""), "1");
  EXPECT_EQ(Ini.ReadString("Load", "Parallel", ""), "1");
  TFolderChoiceOptions Back;
  Back.LoadFromFile(Out, "Load");
  // Reloading what was saved gives an equal object; changing Parallel then breaks that equality.
  EXPECT_TRUE(Back.SameAs(O));
  O.SetParallel(4);
  EXPECT_FALSE(Back.SameAs(O));
  O.SaveToFile(Out, "Load");
  Back.LoadFromFile(Out, "Load");
  EXPECT_EQ(Back.Parallel(), 4);
  EXPECT_TRUE(Back.SameAs(O));
  // SameAs ignores MoveToFolder but compares Filter.
  Back.SetMoveToFolder("/elsewhere");
  EXPECT_TRUE(Back.SameAs(O));
  Back.SetFilter("*.*");
  EXPECT_FALSE(Back.SameAs(O));
  // Only a.xml is listed: the files were scanned during the load with "*.xml", and SetFilter on
  // its own does not rescan.
  EXPECT_EQ(Back.GetRelativeNames().Items(), std::vector<std::string>{"a.xml"});
}

// "Parallel" is a whole number from 1 to 64; a missing key is 1; anything else refuses the session
// with a message naming key, value and file.
TEST_F(FolderTest, ParallelIsReadStrictlyWithItsRange) {
  struct TCase {
    const char* Line;
    // Refused cases include 0, 65, a sign, trailing text, a fraction and a value too big for an
    // int. Blanks around "2" are accepted.
    int Parallel;  // 0: refused
  } Cases[] = {{"", 1}, {"Parallel=1\r\n", 1}, {"Parallel=64\r\n", 64}, {"Parallel= 2 \r\n", 2},
               {"Parallel=0\r\n", 0}, {"Parallel=65\r\n", 0}, {"Parallel=-1\r\n", 0}, {"Parallel=2x\r\n", 0},
               {"Parallel=1.5\r\n", 0}, {"Parallel=99999999999999999999\r\n", 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    const std::string Session = Dir.File("p.xin");
    WriteFile(Session, "[Load]\r\nDataFolder=" + Dir.Path().string() + "\r\n" + C.Line);
    TFolderChoiceOptions O;
    // Accepted lines must load without throwing and give the expected count.
    if (C.Parallel > 0) {
      O.LoadFromFile(Session, "Load");
      EXPECT_EQ(O.Parallel(), C.Parallel);
      continue;
    }
    // A refused line must throw EConvertError, not load a clamped or default value.
    try {
      O.LoadFromFile(Session, "Load");
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& E) {
      const std::string Message = E.what();
      EXPECT_NE(Message.find("of key \"Parallel\""), std::string::npos) << Message;
      EXPECT_NE(Message.find("p.xin"), std::string::npos) << Message;
      EXPECT_NE(Message.find("from 1 to 64"), std::string::npos) << Message;
    }
  }
  // What the session file cannot hold is handed from one session to a copy of it.
  TFolderChoiceOptions Page, Copy;
  // These two flags exist only in memory and are copied by CopyMemorySettings.
  Page.SetFileNameAsColumn(true);
  Page.SetWithoutExt(true);
  Copy.CopyMemorySettings(Page);
  EXPECT_TRUE(Copy.FileNameAsColumn());
  EXPECT_TRUE(Copy.WithoutExt());
  TFolderChoiceOptions O;
  // The setter applies the same 1 to 64 range, and a refused value leaves Parallel at its default
  // of 1.
  EXPECT_THROW(O.SetParallel(0), EConvertError);
  EXPECT_THROW(O.SetParallel(65), EConvertError);
  EXPECT_EQ(O.Parallel(), 1);
}

// A leading slash is taken as relative to DataFolder unless the path is already under it. Paths
// outside the folder come back from ToRelativeName unchanged. ItemBaseName drops only the file's
// own extension, so "x.xml.d" keeps its dots. A trailing slash on DataFolder is not doubled.
TEST_F(FolderTest, NameConversions) {
  TFolderChoiceOptions O;
  O.SetDataFolder("/data");
  EXPECT_EQ(O.ToFullName("/sub/a.xml"), "/data/sub/a.xml");
  EXPECT_EQ(O.ToFullName("sub/a.xml"), "/data/sub/a.xml");
  EXPECT_EQ(O.ToFullName("/data/sub/a.xml"), "/data/sub/a.xml");
  EXPECT_EQ(O.ToRelativeName("/data/sub/a.xml"), "sub/a.xml");
  EXPECT_EQ(O.ToRelativeName("/other/a.xml"), "/other/a.xml");
  EXPECT_EQ(O.ItemBaseName("/data/sub/a.xml"), "sub/a");
  EXPECT_EQ(O.ItemBaseName("/x.xml.d/a.xml"), "x.xml.d/a");
  O.SetDataFolder("/data/");
  EXPECT_EQ(O.ToFullName("a.xml"), "/data/a.xml");
}

TEST_F(FolderTest, MovesOnlySucceededFilesAndNeverOverwrites) {
  std::string A = Put("in/a.xml", "A");
  std::string B = Put("in/b.xml", "B");
  std::string C = Put("in/c.xml", "C");
  Put("done/b.xml", "older B");
  TFolderChoiceOptions O;
  O.SetDataFolder((Dir.Path() / "in").string());
  O.SetMoveToFolder((Dir.Path() / "done").string());
  // MoveFiles is still off, so this call must leave A where it is.
  O.MoveConvertedFiles({A});
  EXPECT_TRUE(fs::exists(A));  // MoveFiles is off
  O.SetMoveFiles(true);
  // Only the files passed in are moved, so c.xml stays put. One result line comes back for each
  // moved file.
  const auto Lines = O.MoveConvertedFiles({A, B});
  EXPECT_FALSE(fs::exists(A));
  EXPECT_EQ(ReadFile((Dir.Path() / "done/a.xml").string()), "A");
  // The name is taken: both files are kept, the moved one under a suffix.
  EXPECT_FALSE(fs::exists(B));
  EXPECT_EQ(ReadFile((Dir.Path() / "done/b.xml").string()), "older B");
  EXPECT_EQ(ReadFile((Dir.Path() / "done/b_1.xml").string()), "B");
  EXPECT_TRUE(fs::exists(C));
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0].Text, "Move file " + A + " to " + (Dir.Path() / "done/a.xml").string());
  EXPECT_EQ(Lines[1].Text, "Move file " + B + " to " + (Dir.Path() / "done/b_1.xml").string());
  EXPECT_FALSE(Lines[0].Failed || Lines[1].Failed);
}

// MoveFileNoReplace returns "" on success and a message on refusal. A refused move must leave the
// existing target untouched.
TEST_F(FolderTest, MoveAcrossFileSystemsStillRefusesExistingTarget) {
  std::string Src = Put("x.xml", "X");
  // /dev/shm is a separate file system on most machines; the move must work either way.
  std::string Other = "/dev/shm/tav_move_test_" + std::to_string(::getpid());
  fs::create_directories(Other);
  EXPECT_EQ(MoveFileNoReplace(Src, Other + "/x.xml"), "");
  EXPECT_FALSE(fs::exists(Src));
  std::string Again = Put("x.xml", "Y");
  EXPECT_EQ(MoveFileNoReplace(Again, Other + "/x.xml"), "the target exists");
  EXPECT_EQ(ReadFile(Other + "/x.xml"), "X");
  fs::remove_all(Other);
}

class SetTest : public FolderTest {
protected:
  // Builds an N-item set over an XML source and a folder choice; the set type decides between one
  // selection for all files and one per file.
  std::unique_ptr<TNItemSourceSetOptions> NewSet(const std::string& SetType) {
    auto Set = std::make_unique<TNItemSourceSetOptions>();
    Set->Setup(std::make_unique<TXmlSourceOptions>(), std::make_unique<TFolderChoiceOptions>(), "Xml", SetType);
    return Set;
  }
};

// The selection is kept by column name, so 2.xml, with price and id in another order, still yields
// price 7 and id 2.
TEST_F(SetTest, NTo1KeepsSelectionForEveryFile) {
  Put("in/1.xml", "<r><o><id>1</id><name>a</name><price>5</price></o></r>");
  Put("in/2.xml", "<r><o><price>7</price><id>2</id></o></r>");
  std::string Session = Dir.File("s.xin");
  WriteFile(Session, "[Load]\r\nDataFolder=" + (Dir.Path() / "in").string() +
                         "\r\nExt=xml\r\nDataItem=<r>|<o>\r\nColumns=3|1\r\nSelectedColumnNames=price|id\r\n");
  auto Set = NewSet("SetTypeNTo1");
  Set->LoadFromFile(Session, "Load");
  auto& Source = static_cast<TXmlSourceOptions&>(*Set->SourceOptions());
  EXPECT_EQ(Set->ItemCount(), 2);
  EXPECT_EQ(Set->SourceDescription(), (Dir.Path() / "in").string());
  EXPECT_EQ(Source.SetType(), "SetTypeNTo1");
  EXPECT_EQ(Source.SourceFile(), Folder() + "in/1.xml");

  // Items are counted from 0, so 1 is 2.xml, and 2 is out of range for two files and throws.
  Set->SelectItem(1);
  Source.PrepareConvert();
  TDataReader* R = Source.DataReader();
  R->Open();
  R->GotoIndex(1);
  EXPECT_EQ(R->ColumnName(0), "price");
  EXPECT_EQ(R->FilteredValue(0), "7");
  EXPECT_EQ(R->FilteredValue(1), "2");
  EXPECT_THROW(Set->SelectItem(2), Exception);
  EXPECT_EQ(Set->IndexOfFile("2.xml"), 1);
  EXPECT_EQ(Set->ItemBaseName(Folder() + "in/2.xml"), "2");
}

// Without MapColumns nothing is mapped: selecting an item loads that file's own columns, drops the
// selection made by hand, and leaves only "x".
TEST_F(SetTest, NToNWithoutMapColumnsTakesEachFilesColumns) {
  Put("in/1.xml", "<r><o><id>1</id><name>a</name></o></r>");
  Put("in/2.xml", "<r><o><x>9</x></o></r>");
  std::string Session = Dir.File("s.xin");
  WriteFile(Session, "[Load]\r\nDataFolder=" + (Dir.Path() / "in").string() + "\r\nFilter=*.xml\r\nDataItem=<r>|<o>\r\n");
  auto Set = NewSet("SetTypeNToN");
  Set->LoadFromFile(Session, "Load");
  auto& Source = static_cast<TXmlSourceOptions&>(*Set->SourceOptions());
  // Without "MapColumns=" in the file the source keys are not loaded.
  EXPECT_EQ(Source.DataItem(), "");
  // Set by hand because the load skipped the source keys.
  Source.SetDataItem("<r>|<o>");
  Source.SelectAllColumns();
  Set->SelectItem(1);
  EXPECT_EQ(Source.SelectedColumnCount(), 0);
  EXPECT_EQ(Source.OriginColumns().Items(), std::vector<std::string>{"x"});
}

// Whether an N-to-N set loads the source keys (seen in "DataItem") depends on the key "MapColumns"
// of its own section only: the same text inside another key's value or in another section is no key.
struct TMapColumnsCase {
  const char* Name;
  // Appended after DataItem, so a line here can also open a new section.
  const char* Extra;  // lines after the section's DataItem
  bool Loaded;
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const TMapColumnsCase& C, std::ostream* Os) { *Os << C.Name; }

class MapColumnsKeyTest : public SetTest, public testing::WithParamInterface<TMapColumnsCase> {};

// "MapColumns=0" also loads the keys, so the key's presence counts, not its value.
TEST_P(MapColumnsKeyTest, OnlyTheKeyOfTheSectionLoadsTheSourceKeys) {
  const TMapColumnsCase& Case = GetParam();
  Put("in/1.xml", "<r><o><id>1</id></o></r>");
  std::string Session = Dir.File("s.xin");
  WriteFile(Session, "[Load]\r\nDataFolder=" + (Dir.Path() / "in").string() + "\r\nFilter=*.xml\r\nDataItem=<r>|<o>\r\n" +
                         Case.Extra);
  auto Set = NewSet("SetTypeNToN");
  Set->LoadFromFile(Session, "Load");
  EXPECT_EQ(static_cast<TXmlSourceOptions&>(*Set->SourceOptions()).DataItem(), Case.Loaded ? "<r>|<o>" : "");
}

// Test names come from Name, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sections, MapColumnsKeyTest,
    testing::Values(TMapColumnsCase{"KeySet", "MapColumns=1\r\n", true},
                    TMapColumnsCase{"KeyOff", "MapColumns=0\r\n", true},
                    TMapColumnsCase{"KeyInAnyCaseWithBlanks", "mapcolumns = 1\r\n", true},
                    TMapColumnsCase{"TextInAnotherValue", "Description=copied with MapColumns=1\r\n", false},
                    TMapColumnsCase{"KeyOfAnotherSection", "[Other]\r\nMapColumns=1\r\n", false},
                    TMapColumnsCase{"NoKey", "", false}),
    [](const testing::TestParamInfo<TMapColumnsCase>& Info) { return std::string(Info.param.Name); });

TEST_F(SetTest, MadeByTheSessionFactory) {
  // Registration has to come before Setup, which finds the source class by the name "Xml".
  RegisterSourceClasses();
  TXmlToDBSessionObjectFactory Factory;
  std::string Data = Put("one.xml", "<r><o><id>1</id></o></r>");
  std::string Session = Dir.File("s.xif");
  WriteFile(Session, "[Load]\r\nSourceFile=" + Data + "\r\nDataItem=<r>|<o>\r\n");
  T1ItemSourceSetOptions One;
  One.Setup(Factory, "Xml", "");
  // A one-item set reads SourceFile directly and counts exactly one item.
  One.LoadFromFile(Session, "Load");
  EXPECT_EQ(One.ItemCount(), 1);
  EXPECT_EQ(One.SourceDescription(), Data);
  EXPECT_EQ(One.SourceOptions()->OriginColumnCount(), 1);

  TNItemSourceSetOptions Many;
  Many.Setup(Factory, "Xml", "SetTypeNTo1");
  // ASSERT rather than EXPECT, because the lines after it rely on the set having been built with a
  // folder choice.
  ASSERT_NE(dynamic_cast<TFolderChoiceOptions*>(Many.ChoiceOptions()), nullptr);
  EXPECT_EQ(static_cast<TXmlSourceOptions*>(Many.SourceOptions())->SetType(), "SetTypeNTo1");
}

}  // namespace
