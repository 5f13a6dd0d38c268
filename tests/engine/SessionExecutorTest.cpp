// Sessions through the product's factory, run by the executor: item isolation, outcomes, the
// summary lines, N-to-1 writer bracketing, stops, saving and loading session files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "EngineTestSupport.h"
#include "engine/run/ConvertSessionExecutor.h"
#include "engine/run/IterativeConverter.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/ConvertSessionCmdHandler.h"
#include "engine/session/RttiUtil.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "log/Log.h"
#include "log/MemoryLogAppender.h"
#include "platform/AppFolders.h"
#include "platform/ErrorReport.h"
#include "platform/GuiMode.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// gtest takes ownership of the environment and runs its SetUp before the first test of the binary.
// The pointer is kept only so that the registration happens during static initialization.
const auto* const ISOLATED_HOME = ::testing::AddGlobalTestEnvironment(new TEngineTestEnvironment);

// Builds a session the way the product does, through the factory, and wires the executor to it.
// The session must exist before the accessors below are used, and SetSession and SetOutputer must
// both run before Execute.
struct TSessionRig {
  // Each memory reader gets RowsPerItem rows and the two columns C0 and C1 that the writer's
  // fields match. ConvertType picks between the single-source and the set layout of the session.
  TSessionRig(const std::string& ConvertType, int Items, int RowsPerItem) {
    Session = Factory.NewSession(TConvertTypeOptions::FromConvertType(ConvertType));
    auto& Set = static_cast<TTestSourceSetOptions&>(Session->SourceSetOptions());
    for (int I = 0; I < Items; ++I) {
      auto R = std::make_unique<TMemoryReader>(RowsPerItem, 2);
      // File names count from one, so tests can name a failed item as Dir.File("f2.xml") for
      // Item(1).
      R->FileName = Dir.File("f" + std::to_string(I + 1) + ".xml");
      // A single-file session has one source, so each reader replaces the previous one and only
      // the last survives; tests of this type pass one item. Set types append every reader to
      // Items.
      if (ConvertType == "XmlToTable")
        Set.Source().Reader = std::move(R);
      else
        Set.Items.push_back(std::move(R));
    }
    Dest().Table = "ORDERS";
    Writer().Fields = {"C0", "C1"};
    // Zero means no error limit, so a run with rejected rows still reads every row; a loaded .xin
    // session defaults to 50 instead.
    Session->ConvertMiscOptions().ErrorsToAllow = 0;
    // The outputer writes run.log inside the temp dir, which Lines() reads back after Execute.
    Outputer = Factory.NewLogOutputer(Dir.File("run.log"));
    Executor.SetSession(Session.get());
    Executor.SetOutputer(Outputer.get());
  }

  // These casts hold only because the factory built the test option types; a real session would
  // not satisfy them.
  TTestSourceSetOptions& Set() { return static_cast<TTestSourceSetOptions&>(Session->SourceSetOptions()); }
  TTestDestOptions& Dest() { return static_cast<TTestDestOptions&>(*Session->DestSetOptions().CurrentDestOptions()); }
  TMemoryWriter& Writer() { return *Dest().Writer; }
  // at() throws for an index outside Items; a single-file session leaves Items empty, so its
  // reader is reached through Set().Source().Reader.
  TMemoryReader& Item(int I) { return *Set().Items.at(I); }
  // Rereads the log on every call, so it reflects everything written so far.
  std::vector<std::string> Lines() const { return OutputLines(Dir.File("run.log")); }
  //! The lines without the per-item source, destination and "records" lines.
  std::vector<std::string> RunLines() const {
    std::vector<std::string> L;
    for (const std::string& S : Lines())
      if (S.rfind("From File: ", 0) != 0 && S != "To Memory" && S.find(" records    Elapsed: ") == std::string::npos &&
          S.rfind("Run summary: ", 0) != 0)
        L.push_back(S);
    return L;
  }

  TTempDir Dir;
  TXmlToDBSessionObjectFactory Factory;
  std::unique_ptr<TConvertSession> Session;
  std::unique_ptr<TLogConvertOutputer> Outputer;
  // Members are destroyed in reverse order, so the executor goes before the outputer and session
  // it points to, and the temp dir goes last, after the log is closed.
  TConvertSessionExecutor Executor;
};

// A one-file run prints no "Total N files" block, so exactly seven lines are expected.
TEST(TSessionExecutorTest, OneFileSessionPrintsNoItemSummary) {
  TSessionRig Rig("XmlToTable", 1, 3);
  ASSERT_TRUE(Rig.Executor.Execute());
  const auto Lines = Rig.Lines();
  ASSERT_EQ(Lines.size(), 7u);
  EXPECT_EQ(Lines[0], "Start Convert");
  EXPECT_EQ(Lines[1], "From File: " + Rig.Dir.File("f1.xml"));
  EXPECT_EQ(Lines[2], "To Memory");
  // Comparing 28 characters fixes the count and requires an elapsed time under one minute while
  // leaving the seconds free.
  EXPECT_EQ(Lines[3].substr(0, 28), "3 records    Elapsed: 00:00:");
  EXPECT_EQ(Lines[4].substr(0, 55), "Run summary: written 3, rejected 0, skipped 0, elapsed ");
  EXPECT_EQ(Lines[5], "Total Convert Records: 3");
  EXPECT_EQ(Lines[6], "End Convert");
  // Across these tests, exit code 0 means a clean run, 1 means an item failed, and 2 means rows or
  // items ended partly or the run was stopped.
  EXPECT_EQ(Rig.Executor.Summary().ExitCode(), 0);
}

TEST(TSessionExecutorTest, NTo1SessionStartsTheWriterOnceAndEndsItAfterTheLastItem) {
  TSessionRig Rig("XmlSetToTable", 3, 2);
  // A pair of (1, 0) at every write proves that BeforeWork ran before the first row of the first
  // item and AfterWork only after the last row of the last item.
  std::vector<std::pair<int, int>> Calls;  // (BeforeWork, AfterWork) counts seen at each write
  Rig.Writer().OnWrite = [&](int) { Calls.emplace_back(Rig.Writer().BeforeWorkCount, Rig.Writer().AfterWorkCount); };
  ASSERT_TRUE(Rig.Executor.Execute());
  EXPECT_EQ(Rig.Writer().BeforeWorkCount, 1);
  EXPECT_EQ(Rig.Writer().AfterWorkCount, 1);
  EXPECT_EQ(Rig.Dest().PrepareCount, 1);
  for (const auto& C : Calls) EXPECT_EQ(C, std::make_pair(1, 0));
  EXPECT_EQ(Rig.Writer().Written.size(), 6u);
  EXPECT_EQ(Rig.RunLines(), (std::vector<std::string>{"Start Convert", "Total Convert Records: 6", "End Convert",
                                                      "Total 3 files", "Converted 3 files", "Succeeded 3 files",
                                                      "Failed (partly) 0 files"}));
  EXPECT_EQ(Rig.Set().Succeeded.size(), 3u);
}

// Item 1 (f2.xml) fails to open, so its two rows are missing: Total Convert Records is 2 + 2 = 4,
// and only that item is listed as failed.
TEST(TSessionExecutorTest, FailingItemInTheMiddleIsIsolatedAndListed) {
  TSessionRig Rig("XmlSetToTable", 3, 2);
  Rig.Item(1).FailOpen = "I/O error 32";
  const std::string Second = Rig.Item(1).FileName;
  ASSERT_TRUE(Rig.Executor.Execute());
  EXPECT_EQ(Rig.RunLines(),
            (std::vector<std::string>{"Start Convert", "Convert Failed", "ConvertSessionExecutor.Convert GridDataConverter.Execute Exception",
                                      "I/O error 32", "Please close data file if it is opened in other application.",
                                      "Total Convert Records: 4", "End Convert", "Total 3 files", "Converted 3 files",
                                      "Succeeded 2 files", "Failed (partly) 1 files", "Failed (partly) files:", Second}));
  EXPECT_EQ(Rig.Writer().BeforeWorkCount, 1);
  EXPECT_EQ(Rig.Writer().AfterWorkCount, 1);
  EXPECT_EQ(Rig.Set().Succeeded, (std::vector<std::string>{Rig.Dir.File("f1.xml"), Rig.Dir.File("f3.xml")}));
  EXPECT_EQ(Rig.Executor.Summary().ExitCode(), 1);
}

// Even with both ends failing, BeforeWork and AfterWork each run once around the middle item's two
// rows.
TEST(TSessionExecutorTest, FailingFirstAndLastItemsStillBracketTheLoad) {
  TSessionRig Rig("XmlSetToTable", 3, 2);
  Rig.Item(0).FailOpen = "cannot open";
  Rig.Item(2).FailOpen = "cannot open";
  Rig.Executor.Execute();
  EXPECT_EQ(Rig.Writer().Written.size(), 2u);
  EXPECT_EQ(Rig.Writer().BeforeWorkCount, 1);
  EXPECT_EQ(Rig.Writer().AfterWorkCount, 1);
}

// A failure while an item is configured happens before any file is opened, so the item is named by
// its index.
TEST(TSessionExecutorTest, ConfigOneFailureNamesTheItemByIndex) {
  TSessionRig Rig("XmlSetToTable", 2, 1);
  Rig.Set().LockedItems = {0};
  Rig.Executor.Execute();
  const auto Lines = Rig.RunLines();
  EXPECT_EQ(Lines[2], "ConvertSessionExecutor.Convert ConvertSession.ConfigOne(0) Exception");
  EXPECT_EQ(Lines.back(), "Item on index: 0");
}

// With three rows per item, rows 4 to 6 belong to item 2, so stopping at row 5 leaves item 1
// succeeded, item 2 partly done and items 3 to 5 never run, which gives 5 records.
TEST(TSessionExecutorTest, StopDuringItemTwoOfFiveEndsTheRun) {
  TSessionRig Rig("XmlSetToTable", 5, 3);
  Rig.Writer().OnWrite = [&](int Row) {
    if (Row == 5) Rig.Executor.Stop();  // the second row of item 2
  };
  Rig.Executor.Execute();
  const auto Lines = Rig.RunLines();
  EXPECT_EQ(Lines, (std::vector<std::string>{"Start Convert", "Stopped", "Total Convert Records: 5", "End Convert",
                                             "Total 5 files", "Converted 2 files", "Succeeded 1 files",
                                             "Failed (partly) 1 files", "Failed (partly) files:", Rig.Dir.File("f2.xml")}));
  EXPECT_EQ(Rig.Writer().AfterWorkCount, 1) << "the load is ended although its last item never ran";
  EXPECT_EQ(Rig.Executor.Summary().ExitCode(), 2);
  // The stop request is cleared once the run ends, so the next Execute starts clean.
  EXPECT_FALSE(Rig.Executor.StopRequested());
}

// An item that ran but converted nothing counts as partly, not failed, and gives exit code 2.
TEST(TSessionExecutorTest, ItemWhoseRowsAllFailIsPartly) {
  TSessionRig Rig("XmlToTable", 1, 3);
  Rig.Writer().RejectRows = {1, 2, 3};
  Rig.Executor.Execute();
  EXPECT_EQ(Rig.Executor.TotalConverted(), 0);
  EXPECT_EQ(Rig.Executor.Summary().PartlyItems, 1);
  EXPECT_EQ(Rig.Executor.Summary().ExitCode(), 2);
}

// The clash is caught while item 0 is configured, before anything is written.
TEST(TSessionExecutorTest, LogFileThatIsTheSourceFileIsRefused) {
  TSessionRig Rig("XmlToTable", 1, 3);
  Rig.Session->ConvertMiscOptions().LogFile = Rig.Dir.File("f1.xml");
  Rig.Executor.Execute();
  const auto Lines = Rig.RunLines();
  ASSERT_GE(Lines.size(), 4u);
  EXPECT_EQ(Lines[1], "Convert Failed");
  EXPECT_EQ(Lines[2], "ConvertSessionExecutor.Convert ConvertSession.ConfigOne(0) Exception");
  EXPECT_EQ(Lines[3], "Log File can not set to Source Data File.");
  EXPECT_TRUE(Rig.Writer().Written.empty());
}

// In "Part" mode, Skip must stay below the row count, and at most Load rows follow the skipped
// ones. For example, 11 rows, skip 10, load 5 leaves 1 row, while skip 2, load 3 writes rows 3 to
// 5. Lowercase "part" behaves the same, load 0 writes nothing, and "All" ignores both numbers.
TEST(TSessionExecutorTest, RowWindowOfPartLoads) {
  struct TCase {
    const char* Type;
    int Rows, Skip, Load;
    int ExpectedWritten;
    const char* ExpectedError;
  } Cases[] = {
      {"Part", 10, 10, 5, 0, "Error: Skip rows (10) >= Total rows (10)"},
      {"Part", 11, 10, 5, 1, ""},
      {"part", 11, 2, 3, 3, ""},
      {"Part", 5, 1, 0, 0, ""},
      {"All", 6, 5, 1, 6, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Type) + " rows " + std::to_string(C.Rows) + " skip " + std::to_string(C.Skip));
    TSessionRig Rig("XmlToTable", 1, C.Rows);
    Rig.Session->ConvertRowsSelectOptions().LoadRowsType = C.Type;
    Rig.Session->ConvertRowsSelectOptions().SkipRows = C.Skip;
    Rig.Session->ConvertRowsSelectOptions().LoadRows = C.Load;
    Rig.Executor.Execute();
    EXPECT_EQ(static_cast<int>(Rig.Writer().Written.size()), C.ExpectedWritten);
    if (*C.ExpectedError) {
      const auto Lines = Rig.Lines();
      EXPECT_NE(std::find(Lines.begin(), Lines.end(), C.ExpectedError), Lines.end());
    } else if (C.ExpectedWritten > 0 && std::string(C.Type) != "All") {
      // The first written row must be the one right after the skipped ones, e.g. r3c0 for Skip 2.
      EXPECT_EQ(Rig.Writer().Written[0][0], "r" + std::to_string(C.Skip + 1) + "c0");
    }
  }
}

// The counts, then the column that has no field of its name: a name of any length (an element name
// in a file) is shortened to its first bytes and its size.
TEST(TSessionExecutorTest, ReaderWithMoreColumnsThanTheWriterFailsBeforeTheFirstRecord) {
  // A column name of 100000 bytes tests that the message keeps only MESSAGE_VALUE_BYTES of it plus
  // the full size.
  const std::string Long(100000, 'L');
  const struct {
    std::string Column;
    std::string Named;
  } Cases[] = {{"C1", "\"C1\""}, {Long, "\"" + Long.substr(0, TextUtil::MESSAGE_VALUE_BYTES) + "... (100000 bytes)\""}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Column.size());
    TSessionRig Rig("XmlToTable", 1, 3);
    // Renaming column 1 leaves it without a field of its name, while C0 still matches the single
    // field.
    Rig.Set().Source().Reader->Columns[1] = C.Column;
    Rig.Writer().Fields = {"C0"};
    Rig.Executor.Execute();
    const auto Lines = Rig.Lines();
    const std::string Counts = "ReadColumnCount: 2 > WriteColumnCount: 1, SourceOptions.SelectedColumnCount: 2, "
                               "SourceOptions.OriginColumnCount: 2. ";
    const auto Line =
        std::find_if(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.rfind(Counts, 0) == 0; });
    ASSERT_NE(Line, Lines.end());
    EXPECT_EQ(Line->substr(Counts.size()), "The source gives 2 columns and the destination takes 1 fields; columns "
                                           "without a field of their name: " + C.Named +
                                               ". Map the columns to fields, or select fewer source columns.");
    // The check fails before the writer is started at all.
    EXPECT_EQ(Rig.Writer().BeforeWorkCount, 0);
  }
}

// Saving copies the old file to .bak, keeps its existing sections and appends [Load]. A second
// save backs up the first save's output.
TEST(TConvertSessionTest, SavingKeepsABakAndWritesTheModelsInOrder) {
  TSessionRig Rig("XmlToTable", 1, 1);
  const std::string F = Rig.Dir.File("orders.xif");
  WriteFile(F, "[TargetDB]\nUser=scott\n");
  Rig.Session->ConvertRowsSelectOptions().LoadRowsType = "Part";
  Rig.Session->SaveToFile(F);
  EXPECT_EQ(ReadFile(F + ".bak"), "[TargetDB]\nUser=scott\n");
  EXPECT_EQ(ReadFile(F),
            "[TargetDB]\nUser=scott\n\n[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n"
            "SourceStoreType=\nDestTable=ORDERS\nLoadRowsType=Part\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n");
  const std::string First = ReadFile(F);
  Rig.Session->SaveToFile(F);
  EXPECT_EQ(ReadFile(F + ".bak"), First);

  // After the file is narrowed to owner read and write, the next backup must carry the same mode.
  fs::permissions(F, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  Rig.Session->SaveToFile(F);
  EXPECT_EQ(fs::status(F + ".bak").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Loading must give an equal session, remember its file name and put that file at the front of
  // the recent list.
  auto Loaded = Rig.Factory.LoadConvertSession(F);
  EXPECT_TRUE(Loaded->SameAs(*Rig.Session));
  EXPECT_EQ(Loaded->FileName(), F);
  EXPECT_EQ(Loaded->RecentList().Items().front(), F);
}

// In GUI mode a run replaces recent.xif in the app folder with the session's text. That text also
// reaches the debug log exactly once, and the recent list does not gain the dump file.
TEST(TConvertSessionTest, InteractiveRunDumpsTheSessionToTheRecentFile) {
  TSessionRig Rig("XmlToTable", 1, 1);
  const std::string Recent = AppFolder() + "recent.xif";
  WriteFile(Recent, "[Old]\nStale=1\n");
  SetGuiMode(true);
  TCapturedLog Debug("Global", 0);
  Rig.Executor.Execute();
  SetGuiMode(false);
  const std::string Text = ReadFile(Recent);
  EXPECT_EQ(Text.rfind("[Load]\nConvertType=XmlToTable\n", 0), 0u) << Text;
  EXPECT_EQ(Text.find("Stale"), std::string::npos);
  EXPECT_EQ(Debug.CountContaining("DestTable=ORDERS"), 1);
  const auto Items = Rig.Session->RecentList().Items();
  EXPECT_EQ(std::find(Items.begin(), Items.end(), Recent), Items.end()) << "the dump does not touch the recent list";
}

// An error logged beside a good load (here while the item is prepared) reaches the error report with
// its text and place, not as the bare first line, and the run's own log says the same.
TEST(TConvertSessionTest, ErrorReportAfterARunShowsWhatWasLoggedAndWhere) {
  // Error-level lines are captured so that the report handler only records reports that follow a
  // logged error.
  TSessionRig Rig("XmlToTable", 1, 3);
  TMemoryLogAppender Capture(1024);
  Capture.Level = static_cast<uint8_t>(TLogLevel::Error);
  TLog::Global().AddAppender(&Capture);
  SetErrorCapture(&Capture);
  std::vector<std::string> Reports;
  SetRunErrorReportHandler([&](const std::string& Text) {
    if (!Capture.Lines().empty()) Reports.push_back(Text);
  });
  // The hook logs an error after the item is configured, beside an otherwise good load of three
  // rows.
  TConvertSessionExecutor::SetItemConfiguredHook([](TConvertSessionExecutor&, int) {
    TLog::Global().Error("In TFileMover.Remove, f1.xml: No such file or directory");
  });
  const bool Ran = Rig.Executor.Execute();
  // Global hooks, handlers and the appender are reset before any ASSERT, because a failing ASSERT
  // returns early and would leave them set for later tests.
  TConvertSessionExecutor::SetItemConfiguredHook(nullptr);
  SetRunErrorReportHandler(nullptr);
  SetErrorCapture(nullptr);
  TLog::Global().RemoveAppender(&Capture);
  EXPECT_TRUE(Ran);
  EXPECT_EQ(Rig.Writer().Written.size(), 3u);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].rfind("Convert Has Exception.\r\n", 0), 0u) << Reports[0];
  EXPECT_NE(Reports[0].find("In TFileMover.Remove, f1.xml: No such file or directory"), std::string::npos) << Reports[0];
  const std::vector<std::string> Lines = Rig.Lines();
  const auto Said = std::find(Lines.begin(), Lines.end(), "Convert Has Exception.");
  ASSERT_NE(Said, Lines.end());
  ASSERT_NE(Said + 1, Lines.end());
  EXPECT_NE((Said + 1)->find("In TFileMover.Remove, f1.xml: No such file or directory"), std::string::npos) << *(Said + 1);
}

// A file whose type keys are incomplete loads as its extension's session and says so: saving it
// writes a file that loads again into the same session.
TEST(TConvertSessionTest, IncompleteTypeKeysKeepTheExtensionsTypes) {
  // Each text lacks some type keys, yet all three load as the .xif defaults XmlToTable, Xml and
  // Table, and saving then reloading must give an equal session.
  const char* const Texts[] = {"[Load]\nDestType=Bogus\n", "[Load]\nConvertType=XmlToTableSet\n",
                               "[Load]\nSourceType=XmlSet\nSourceStoreType=Folder\n"};
  TTempDir Dir;
  TXmlToDBSessionObjectFactory Factory;
  for (const char* Text : Texts) {
    SCOPED_TRACE(Text);
    WriteFile(Dir.File("s.xif"), Text);
    auto S = Factory.LoadConvertSession(Dir.File("s.xif"));
    EXPECT_EQ(S->ConvertTypeOptions().Describe(), "ConvertType: XmlToTable, SourceType: Xml, DestType: Table, SourceStoreType: ");
    WriteFile(Dir.File("saved.xif"), "");
    S->SaveModels(Dir.File("saved.xif"));
    auto Again = Factory.LoadConvertSession(Dir.File("saved.xif"));
    EXPECT_TRUE(Again->SameAs(*S));
  }
}

// With no type keys, the .xin extension alone selects the N-to-1 folder session, its error limit
// of 50 and its own recent list.
TEST(TConvertSessionTest, XinWithoutTypeKeysLoadsAsFolderSession) {
  TTempDir Dir;
  const std::string F = Dir.File("nightly.xin");
  WriteFile(F, "[Load]\r\nDestTable=ORDERS\r\n");
  TXmlToDBSessionObjectFactory Factory;
  auto S = Factory.LoadConvertSession(F);
  EXPECT_EQ(S->ConvertTypeOptions().ConvertType, "XmlSetToTable");
  EXPECT_TRUE(S->ConvertTypeOptions().IsNToOne());
  EXPECT_EQ(S->ConvertMiscOptions().ErrorsToAllow, 50);
  EXPECT_EQ(S->DefaultExt, "xin");
  EXPECT_EQ(S->RecentList().Key(), "Software\\Corvanti\\Tavrolin\\NTo1SessionList");
}

// Eleven adds overflow the cap of ten and drop 1.xif, leaving 11 down to 2. Re-adding 5.xif moves
// it to the front without a duplicate: 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
TEST(TConvertSessionTest, RecentListKeepsTenMostRecentFirst) {
  TRecentList L("Software\\Corvanti\\Tavrolin\\TestList");
  for (int I = 1; I <= 11; ++I) L.Add("/s/" + std::to_string(I) + ".xif");
  L.Add("/s/5.xif");
  auto Items = L.Items();
  ASSERT_EQ(Items.size(), 10u);
  EXPECT_EQ(Items[0], "/s/5.xif");
  EXPECT_EQ(Items[1], "/s/11.xif");
  EXPECT_EQ(Items[9], "/s/2.xif");

  // A relative name is stored as the absolute path of the file it names now.
  const std::filesystem::path Before = std::filesystem::current_path();
  TTempDir Dir;
  // Relative names resolve against the working directory at the time of Add, so both spellings
  // name one file and the second add only moves it. The directory is restored before the checks.
  std::filesystem::current_path(Dir.Path());
  const std::string Expected = (std::filesystem::current_path() / "orders.xif").string();
  L.Add("sub/../orders.xif");
  L.Add("./orders.xif");
  std::filesystem::current_path(Before);
  Items = L.Items();
  EXPECT_EQ(Items[0], Expected);
  EXPECT_EQ(Items[1], "/s/5.xif");
}

TEST(TConvertSessionTest, CmdHandlerRunsASessionFileIntoItsLog) {
  TTempDir Dir;
  const std::string F = Dir.File("orders.xif");
  WriteFile(F, "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nDestTable=T\n");
  TXmlToDBSessionObjectFactory Factory;
  TConvertSessionCmdHandler Handler(Factory);
  // Terminal progress is off, so the only output is the log file checked below.
  Handler.SetTerminalProgress(false);
  TRunSummary Summary = Handler.Run(F, Dir.File("run.log"));
  EXPECT_EQ(Summary.ExitCode(), 0);
  EXPECT_EQ(Summary.TotalConverted, 3);  // the test source's default three rows
  const auto Lines = OutputLines(Dir.File("run.log"));
  EXPECT_EQ(Lines.front(), "Start Convert");
  EXPECT_EQ(Lines.back(), "End Convert");
  // A session file that does not exist makes Run throw instead of returning a summary.
  EXPECT_THROW(Handler.Run(Dir.File("missing.xif"), ""), Exception);
}

}  // namespace
