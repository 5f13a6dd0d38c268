// Session files with the real XML source run through the engine into an in-memory destination:
// what the command line does, short of the database.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "EngineTestSupport.h"
#include "engine/run/ConvertSessionExecutor.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "log/Log.h"
#include "source/SourceClasses.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Global test environment that gtest sets up once before any test in this binary runs; SetUp
// prepares the engine's test home before registering the source classes, and TearDown undoes only
// the home.
class TXmlEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // The engine's test destination stands in for the table; the source classes are the real ones.
    Home.SetUp();
    RegisterSourceClasses();
  }
  void TearDown() override { Home.TearDown(); }

private:
  TEngineTestEnvironment Home;
};

// AddGlobalTestEnvironment takes ownership of the new environment; binding its result to a
// namespace-scope constant makes the registration happen during static initialization, before the
// tests start.
const auto* const XML_ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new TXmlEnvironment);

// Builds an orders document with Count orders numbered First to First+Count-1, each order's id,
// name and price taken from its number; OrdersXml(3, 2) gives ids 3 and 4, names Item "3" and Item
// "4" with the quotes as text, and prices 3.5 and 4.5.
std::string OrdersXml(int First, int Count) {
  std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders>\n";
  // A Count of zero or less leaves the loop unrun and yields an empty orders element.
  for (int I = First; I < First + Count; ++I)
    X += "  <order id=\"" + std::to_string(I) + "\"><name>Item \"" + std::to_string(I) + "\"</name><price>" +
         std::to_string(I) + ".5</price></order>\n";
  return X + "</orders>\n";
}

// One complete run of a session file: the factory loads the session, the in-memory writer gets its
// field names, a log outputer writes run.log beside the session file, and the executor is wired to
// both.
struct TRun {
  explicit TRun(const std::string& SessionFile) {
    Session = Factory.LoadConvertSession(SessionFile);
    // Four field names; the first test expects each written row to hold four values to match them.
    Dest().Writer->Fields = {"ID", "NAME", "PRICE", "EXTRA"};
    // The log goes next to the session file, which is where the tests read run.log back with
    // OutputLines.
    Outputer = Factory.NewLogOutputer(fs::path(SessionFile).parent_path() / "run.log");
    Executor.SetSession(Session.get());
    Executor.SetOutputer(Outputer.get());
  }
  // The static_cast relies on the session's current destination being the test destination that
  // the engine test environment provides.
  TTestDestOptions& Dest() { return static_cast<TTestDestOptions&>(*Session->DestSetOptions().CurrentDestOptions()); }
  TMemoryWriter& Writer() { return *Dest().Writer; }

  TXmlToDBSessionObjectFactory Factory;
  std::unique_ptr<TConvertSession> Session;
  std::unique_ptr<TLogConvertOutputer> Outputer;
  // Members are destroyed in reverse order, so the executor, which holds raw pointers to Session
  // and Outputer, goes before both of them.
  TConvertSessionExecutor Executor;
};

// Five orders with row 2 rejected by the writer: four rows are written, the run still succeeds,
// the exit code is 2, and the rejected row lands in orders_bad.txt beside the source file.
TEST(TXmlSourceRunTest, OneFileSessionLoadsEveryRecordAndRejectsIntoTheBadFile) {
  TTempDir Dir;
  WriteFile(Dir.File("orders.xml"), OrdersXml(1, 5));
  WriteFile(Dir.File("orders.xif"), "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" +
                                        Dir.File("orders.xml") + "\r\nDataItem=<orders>|<order>\r\nDestTable=ORDERS\r\n");
  TRun Run(Dir.File("orders.xif"));
  // The bad file ends up holding the order with id 2, so rejected rows are counted from 1 here.
  Run.Writer().RejectRows = {2};
  ASSERT_TRUE(Run.Executor.Execute());
  EXPECT_EQ(Run.Writer().Written.size(), 4u);
  ASSERT_EQ(Run.Writer().Written[0].size(), 4u);
  EXPECT_EQ(Run.Writer().Written[0][0], "1");
  EXPECT_EQ(Run.Writer().Written[0][1], "Item \"1\"");
  // Exit code 2 goes with a successful Execute that had rejected rows; a failed file or a refused
  // run gives 1 in the tests below.
  EXPECT_EQ(Run.Executor.Summary().ExitCode(), 2);
  const std::string Bad = ReadFile(Dir.File("orders_bad.txt"));
  // The bad file opens with the UTF-8 byte order mark.
  EXPECT_EQ(Bad.substr(0, 3), "\xEF\xBB\xBF");
  // Every field is quoted, inner quotes are doubled and the line ends in CRLF, so the name Item
  // "2" is written as "Item ""2""".
  EXPECT_NE(Bad.find("\"2\",\"Item \"\"2\"\"\",\"2.5\"\r\n"), std::string::npos) << Bad;
}

// Eleven orders with SkipRows=10 and LoadRows=5: the first ten are skipped and only one row is
// left for the five-row window, the order with id 11.
TEST(TXmlSourceRunTest, PartOfTheRowsThroughTheRowWindow) {
  TTempDir Dir;
  WriteFile(Dir.File("orders.xml"), OrdersXml(1, 11));
  WriteFile(Dir.File("orders.xif"), "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" +
                                        Dir.File("orders.xml") +
                                        "\r\nDataItem=<orders>|<order>\r\nLoadRowsType=Part\r\nSkipRows=10\r\nLoadRows=5\r\n");
  TRun Run(Dir.File("orders.xif"));
  // The return value is not checked; the test is only about which rows pass the window.
  Run.Executor.Execute();
  ASSERT_EQ(Run.Writer().Written.size(), 1u);
  EXPECT_EQ(Run.Writer().Written[0][0], "11");
}

// A folder of three files where 2.xml is malformed: the two good files give 2 + 3 = 5 rows, the
// broken file is logged once as failed, and the destination's before and after work each run once
// for the whole folder, not once per file.
TEST(TXmlSourceRunTest, FolderSessionIsolatesABrokenFileAndBracketsTheLoadOnce) {
  TTempDir Dir;
  fs::create_directories(Dir.File("in"));
  WriteFile(Dir.File("in/1.xml"), OrdersXml(1, 2));
  // The order element is never closed before the closing orders tag.
  WriteFile(Dir.File("in/2.xml"), "<orders><order id=\"3\"></orders>");
  WriteFile(Dir.File("in/3.xml"), OrdersXml(4, 3));
  WriteFile(Dir.File("nightly.xin"), "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\nDataFolder=" +
                                         Dir.File("in") + "\r\nFilter=*.xml\r\nDataItem=<orders>|<order>\r\n");
  TRun Run(Dir.File("nightly.xin"));
  // One item per matched file, counted when the session loads, before Execute.
  ASSERT_EQ(Run.Session->ItemCount(), 3);
  Run.Executor.Execute();
  EXPECT_EQ(Run.Writer().Written.size(), 5u);
  EXPECT_EQ(Run.Writer().BeforeWorkCount, 1);
  EXPECT_EQ(Run.Writer().AfterWorkCount, 1);
  const auto Lines = OutputLines(Dir.File("run.log"));
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "Convert Failed"), 1);
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Succeeded 2 files"), Lines.end());
  // One failed file makes the whole run end with exit code 1 even though the other files loaded.
  EXPECT_EQ(Run.Executor.Summary().ExitCode(), 1);
}


// Moving the loaded files away after a folder run ("MoveFiles"): a target that cannot work is
// refused before anything is loaded, a name that is taken keeps both files, and a move that fails
// after the load fails the run, naming the file whose rows are in.
class TMoveRun : public ::testing::Test {
protected:
  // Two subfolders each get an x.xml of the same name but different content (ids 1 to 2 and 3 to
  // 4), and done starts out empty as a usable move target.
  void SetUp() override {
    fs::create_directories(Dir.File("in/a"));
    fs::create_directories(Dir.File("in/b"));
    fs::create_directories(Dir.File("done"));
    WriteFile(Dir.File("in/a/x.xml"), OrdersXml(1, 2));
    WriteFile(Dir.File("in/b/x.xml"), OrdersXml(3, 2));
  }
  // Writes move.xin with Recursive=1 so both subfolders are read; MoveKeys is appended unchanged
  // and has to carry its own CRLF line endings.
  std::string Session(const std::string& MoveKeys) {
    const std::string Name = Dir.File("move.xin");
    WriteFile(Name, "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\nDataFolder=" +
                        Dir.File("in") + "\r\nRecursive=1\r\nFilter=*.xml\r\nDataItem=<orders>|<order>\r\n" + MoveKeys);
    return Name;
  }
  // Joins the log lines with newlines so that substring searches and failure messages can use one
  // string.
  std::string LogText() {
    std::string T;
    for (const auto& L : OutputLines(Dir.File("run.log"))) T += L + "\n";
    return T;
  }
  TTempDir Dir;
};

// One refusal case: Name becomes the test name suffix, and MessagePart must appear somewhere in
// the run log.
struct TMoveRefusal {
  const char* Name;
  std::string Keys;  // "@" stands for the test's folder
  const char* MessagePart;
};

// gtest finds this overload by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const TMoveRefusal& C, std::ostream* Os) { *Os << C.Name; }

class TMoveRefusalTest : public TMoveRun, public ::testing::WithParamInterface<TMoveRefusal> {};

TEST_P(TMoveRefusalTest, RefusedBeforeAnythingLoads) {
  std::string Keys = GetParam().Keys;
  // Only the first "@" is replaced; each case holds at most one.
  if (size_t At = Keys.find('@'); At != std::string::npos) Keys.replace(At, 1, Dir.Path().string());
  TRun Run(Session(Keys));
  EXPECT_FALSE(Run.Executor.Execute());
  EXPECT_EQ(Run.Executor.Summary().ExitCode(), 1);
  EXPECT_TRUE(Run.Writer().Written.empty());
  // Zero before-work calls show the refusal happens before the destination is touched.
  EXPECT_EQ(Run.Writer().BeforeWorkCount, 0);
  EXPECT_TRUE(fs::exists(Dir.File("in/a/x.xml")));
  EXPECT_TRUE(fs::exists(Dir.File("in/b/x.xml")));
  // Checks that no x.xml was created at the root of the file system.
  EXPECT_FALSE(fs::exists("/x.xml"));
  const std::string Log = LogText();
  EXPECT_NE(Log.find(GetParam().MessagePart), std::string::npos) << Log;
}

// Five cases, each named by its Name through the lambda, giving names such as
// MoveFiles/TMoveRefusalTest.RefusedBeforeAnythingLoads/EmptyFolder.
INSTANTIATE_TEST_SUITE_P(
    MoveFiles, TMoveRefusalTest,
    ::testing::Values(TMoveRefusal{"EmptyFolder", "MoveFiles=1\r\nMoveToFolder=\r\n", "MoveToFolder is empty"},
                      TMoveRefusal{"NoFolderKey", "MoveFiles=1\r\n", "MoveToFolder is empty"},
                      TMoveRefusal{"MissingFolder", "MoveFiles=1\r\nMoveToFolder=@/nowhere\r\n", "does not exist"},
                      TMoveRefusal{"AFileNotAFolder", "MoveFiles=1\r\nMoveToFolder=@/in/a/x.xml\r\n", "is no folder"},
                      TMoveRefusal{"TheDataFolder", "MoveFiles=1\r\nMoveToFolder=@/in\r\n", "is the data folder"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Makes done read-only; if the process can still write to it (for example when running as root),
// the mode is put back and the test is skipped.
TEST_F(TMoveRun, ReadOnlyTargetIsRefusedBeforeAnythingLoads) {
  ::chmod(Dir.File("done").c_str(), 0555);
  if (::access(Dir.File("done").c_str(), W_OK) == 0) {
    ::chmod(Dir.File("done").c_str(), 0755);
    GTEST_SKIP() << "running with permissions that ignore modes";
  }
  TRun Run(Session("MoveFiles=1\r\nMoveToFolder=" + Dir.File("done") + "\r\n"));
  EXPECT_FALSE(Run.Executor.Execute());
  ::chmod(Dir.File("done").c_str(), 0755);
  EXPECT_EQ(Run.Executor.Summary().ExitCode(), 1);
  EXPECT_TRUE(Run.Writer().Written.empty());
  EXPECT_NE(LogText().find("can not be written"), std::string::npos) << LogText();
}

TEST_F(TMoveRun, SameNameFromTwoSubfoldersKeepsBothFiles) {
  WriteFile(Dir.File("done/x.xml"), "from an earlier run");
  TRun Run(Session("MoveFiles=1\r\nMoveToFolder=" + Dir.File("done") + "\r\n"));
  ASSERT_TRUE(Run.Executor.Execute());
  EXPECT_EQ(Run.Executor.Summary().ExitCode(), 0) << LogText();
  EXPECT_EQ(Run.Writer().Written.size(), 4u);
  EXPECT_FALSE(fs::exists(Dir.File("in/a/x.xml")));
  EXPECT_FALSE(fs::exists(Dir.File("in/b/x.xml")));
  EXPECT_EQ(ReadFile(Dir.File("done/x.xml")), "from an earlier run");
  std::set<std::string> Moved{ReadFile(Dir.File("done/x_1.xml")), ReadFile(Dir.File("done/x_2.xml"))};
  EXPECT_EQ(Moved, (std::set<std::string>{OrdersXml(1, 2), OrdersXml(3, 2)}));
  const std::string Log = LogText();
  EXPECT_NE(Log.find("Move file " + Dir.File("in/a/x.xml") + " to " + Dir.File("done/x_")), std::string::npos) << Log;
}

// The target folder is deleted while rows are written, so every row still loads but the move after
// the load fails; the run exits with 1, a/x.xml stays where it was, and the log names the failed
// move and says that the rows of b/x.xml are loaded.
TEST_F(TMoveRun, FailedMoveAfterTheLoadFailsTheRunAndNamesTheFile) {
  TRun Run(Session("MoveFiles=1\r\nMoveToFolder=" + Dir.File("done") + "\r\n"));
  // The target folder goes away while the rows load (another process, a full or lost mount).
  Run.Writer().OnWrite = [&](int) { fs::remove_all(Dir.File("done")); };
  TCapturedLog Errors("Global", static_cast<uint8_t>(TLogLevel::Error));
  Run.Executor.Execute();
  EXPECT_EQ(Run.Writer().Written.size(), 4u);
  EXPECT_EQ(Run.Executor.Summary().ExitCode(), 1);
  EXPECT_TRUE(fs::exists(Dir.File("in/a/x.xml")));
  const std::string Log = LogText();
  EXPECT_NE(Log.find("Move file " + Dir.File("in/a/x.xml") + " to " + Dir.File("done") + " failed: "), std::string::npos)
      << Log;
  EXPECT_NE(Log.find("The rows of " + Dir.File("in/b/x.xml") + " are loaded"), std::string::npos) << Log;
  // Exactly two error-level messages on the Global log contain "failed: ".
  EXPECT_EQ(Errors.CountContaining("failed: "), 2);
}
}  // namespace
