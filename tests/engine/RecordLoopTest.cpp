// The record loop: stop conditions, the three kinds of row errors, log limits, batch writers.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <sys/resource.h>

#include "EngineTestSupport.h"
#include "engine/run/RowPipeline.h"
#include "log/Log.h"
#include "platform/AppSettings.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using TestSupport::ReadFile;

namespace {

const auto* const ISOLATED_HOME = ::testing::AddGlobalTestEnvironment(new TEngineTestEnvironment);

struct TLimitCase {
  const char* Name;
  int Rows;
  int ErrorsToAllow;
  std::set<int> Rejected;
  int ExpectedFailed;
  int ExpectedWritten;
  int ExpectedProcessed;
  const char* ExpectedStopMessage;
};

const TLimitCase LIMIT_CASES[] = {
    {"NoLimitReadsEveryFailingRow", 5, 0, {1, 2, 3, 4, 5}, 5, 0, 5, ""},
    {"TwoAllowedThirdFailureStopsBeforeRow4", 6, 2, {1, 2, 3}, 3, 0, 3, "Maxinum error count (2) exceeded. "},
    {"TwoAllowedTwoFailuresRunToTheEnd", 6, 2, {1, 2}, 2, 4, 6, ""},
    {"OneAllowedLateFailures", 10, 1, {8, 9}, 2, 7, 9, "Maxinum error count (1) exceeded. "},
};

void PrintTo(const TLimitCase& C, std::ostream* Os) { *Os << C.Name; }

class TErrorLimitTest : public ::testing::TestWithParam<TLimitCase> {};

TEST_P(TErrorLimitTest, StopsAfterTheLimitIsExceeded) {
  const TLimitCase& C = GetParam();
  TLoopRig Rig(C.Rows, 2);
  Rig.Misc.ErrorsToAllow = C.ErrorsToAllow;
  Rig.Writer().RejectRows = C.Rejected;
  EXPECT_TRUE(Rig.Converter.Execute());
  const TConvertStatus& S = Rig.Converter.Status();
  EXPECT_EQ(S.FailedRows, C.ExpectedFailed);
  EXPECT_EQ(static_cast<int>(Rig.Writer().Written.size()), C.ExpectedWritten);
  EXPECT_EQ(Rig.Converter.ProcessedCount(), C.ExpectedProcessed);
  EXPECT_EQ(S.StopMessage, C.ExpectedStopMessage);
  EXPECT_EQ(S.ConvertedRows, C.ExpectedWritten);
  EXPECT_EQ(Rig.Writer().AfterWorkCount, 1);
  const auto Lines = Rig.Lines();
  const int StopLines = static_cast<int>(std::count_if(Lines.begin(), Lines.end(), [](const std::string& L) {
    return L.rfind("Maxinum error count", 0) == 0;
  }));
  EXPECT_EQ(StopLines, *C.ExpectedStopMessage ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, TErrorLimitTest, ::testing::ValuesIn(LIMIT_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TRecordLoopTest, SetValueErrorAbandonsTheRowAndKeepsItsRawValuesInTheBadFile) {
  TLoopRig Rig(3, 6);
  Rig.Writer().FailSetRows = {2};
  Rig.Writer().FailSetColumn = 3;
  Rig.Converter.Execute();
  EXPECT_EQ(Rig.Converter.Status().FailedRows, 1);
  EXPECT_EQ(Rig.Reader().ColumnsRead.at(1), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Rig.Writer().Written.size(), 2u);
  EXPECT_EQ(ReadFile(Rig.BadFile()),
            "\xEF\xBB\xBF\"C0\",\"C1\",\"C2\",\"C3\",\"C4\",\"C5\"\r\n"
            "\"r2c0\",\"r2c1\",\"r2c2\",\"r2c3\",\"r2c4\",\"r2c5\"\r\n");
  const auto Lines = Rig.Lines();
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Set Value Error, at  Row 2, Col: 3 [C3], Value: r2c3"), Lines.end());
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "On record index 4, Please see the Bad File: " + Rig.BadFile() + "."),
            Lines.end());
}

// The log's disk is full while the bad-record file's disk is healthy (the log has reached the size
// the process may write, the bad file stays below it): the row rejected when the log failed is still
// kept in the bad file, the item ends at once as aborted instead of unwinding, and its message names
// the log, the reason, what the log lacks and where the rejected rows are. One row at a time and
// array batches alike.
class TLogDiskFullTest : public ::testing::TestWithParam<bool> {
protected:
  //! The size a file of this process may reach while the test runs (the log starts at it).
  static constexpr rlim_t FULL_BYTES = 64 * 1024;
  void SetUp() override {
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGXFSZ, &Ignore, &FOldAction), 0);
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &FOldLimit), 0);
    rlimit Full = FOldLimit;
    Full.rlim_cur = FULL_BYTES;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Full), 0);
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_FSIZE, &FOldLimit);
    ::sigaction(SIGXFSZ, &FOldAction, nullptr);
  }

private:
  struct sigaction FOldAction {};
  rlimit FOldLimit {};
};

TEST_P(TLogDiskFullTest, RejectedRowsStillReachTheBadFileAndTheMessageSaysWhatIsMissing) {
  const bool Batch = GetParam();
  TLoopRig Rig(7, 2, Batch);
  Rig.Writer().RejectRows = {2, 7};
  TestSupport::TTempDir Dir;
  const std::string Log = Dir.File("full.log");
  TestSupport::WriteFile(Log, std::string(FULL_BYTES, 'x'));
  Rig.Outputer.LogFileName = Log;
  EXPECT_NO_THROW(Rig.Converter.Execute());
  ASSERT_TRUE(Rig.Converter.IsAborted());
  const std::string Rejected = Batch ? "\"r2c0\"\r\n" : "\"r2c0\",\"r2c1\"\r\n";
  EXPECT_EQ(ReadFile(Rig.BadFile()), "\xEF\xBB\xBF\"C0\",\"C1\"\r\n" + Rejected);
  const std::string& Message = Rig.Converter.AbortMessage();
  EXPECT_NE(Message.find("Cannot write log file \"" + Log + "\": " + std::strerror(EFBIG)), std::string::npos) << Message;
  EXPECT_NE(Message.find("The log lacks this item's report from record index "), std::string::npos) << Message;
  EXPECT_NE(Message.find("the 1 rejected row is in the bad file \"" + Rig.BadFile() + "\""), std::string::npos)
      << Message;
  // The loop ended at once: every row it took is loaded or in the bad file, no later row was read.
  EXPECT_EQ(static_cast<int>(Rig.Writer().Written.size()) + Rig.Converter.Status().FailedRows,
            Rig.Converter.ProcessedCount());
  EXPECT_LT(Rig.Converter.ProcessedCount(), 7);
}

INSTANTIATE_TEST_SUITE_P(Writers, TLogDiskFullTest, ::testing::Bool(),
                         [](const auto& Info) { return std::string(Info.param ? "ArrayBatches" : "OneRowAtATime"); });

TEST(TRecordLoopTest, WriteErrorTextListsEveryTrimmedValueWithItsLength) {
  TLoopRig Rig(2, 2);
  Rig.Reader().Rows[0] = {"  a b ", "\xC3\xA9t\xC3\xA9"};
  Rig.Writer().RejectRows = {1};
  Rig.Converter.Execute();
  const std::string Log = ReadFile(Rig.Outputer.LogFileName);
  EXPECT_NE(Log.find("Write Data Error, at:  Row 1\r\nCol: 0  Value: a b  Length: 3\r\nCol: 1  Value: \xC3\xA9t\xC3\xA9  Length: 3"
                     "\r\n\r\nrow rejected"),
            std::string::npos);
}

TEST(TRecordLoopTest, ReadErrorsCountAsFailedRows) {
  TLoopRig Rig(4, 2);
  Rig.Reader().FailValueRow = 2;
  Rig.Reader().FailValueColumn = 1;
  Rig.Reader().FailNextRow = 3;
  Rig.Converter.Execute();
  EXPECT_EQ(Rig.Converter.Status().FailedRows, 2);
  EXPECT_EQ(Rig.Writer().Written.size(), 3u);  // row 3 was written; its Next failed
  const auto Lines = Rig.Lines();
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Read Data Error, at:  Row 2"), Lines.end());
  EXPECT_FALSE(std::filesystem::exists(Rig.BadFile())) << "read errors have no record to write";
}

TEST(TRecordLoopTest, ErrorLinesReachTheLogAtMostFiveTimesAndDetailsTwentyTimes) {
  TLoopRig Rig(30, 1);
  for (int R = 1; R <= 30; ++R) Rig.Writer().RejectRows.insert(R);
  TCapturedLog Errors("Global", static_cast<uint8_t>(TLogLevel::Error));
  TCapturedLog Debug("Global", static_cast<uint8_t>(TLogLevel::Debug));
  Rig.Converter.Execute();
  EXPECT_EQ(Errors.CountContaining("row rejected"), 5);
  EXPECT_EQ(Debug.CountContaining("TGridDataConverter.ConvertOneRecord DataWriter.Write  Row"), 20);
  EXPECT_EQ(Debug.CountContaining("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20"), 1);
  // The outputer still receives every error.
  const auto Lines = Rig.Lines();
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "row rejected"), 30);
}

TEST(TRecordLoopTest, StopDuringTheLastRecordStillFinishesTheWriter) {
  TLoopRig Rig(4, 2);
  Rig.Writer().OnWrite = [&](int Row) {
    if (Row == 4) Rig.Converter.Stop();
  };
  Rig.Converter.Execute();
  EXPECT_TRUE(Rig.Converter.IsStopped());
  EXPECT_EQ(Rig.Writer().AfterWorkCount, 1);
  EXPECT_EQ(Rig.Writer().Written.size(), 4u);
}

TEST(TRecordLoopTest, StopKeepsTheAnnouncedTotal) {
  TLoopRig Rig(5, 2);
  Rig.Writer().OnWrite = [&](int Row) {
    if (Row == 2) Rig.Converter.Stop();
  };
  Rig.Converter.Execute();
  EXPECT_EQ(Rig.Converter.Status().ConvertedRows, 2);
  EXPECT_EQ(Rig.Converter.Status().TotalRows, 5);
  EXPECT_EQ(Rig.Writer().AfterWorkCount, 1);
}

TEST(TRecordLoopTest, TotalFollowsTheConvertedRowsWhenTheReaderCountedWrong) {
  TLoopRig Rig(3, 1);
  Rig.Reader().UnknownCount = true;
  Rig.Reader().ReportedRows = 7;
  Rig.Converter.Execute();
  EXPECT_EQ(Rig.Converter.Status().TotalRows, 3);
  const auto Lines = Rig.Lines();
  ASSERT_GE(Lines.size(), 2u);
  EXPECT_EQ(Lines[Lines.size() - 2].substr(0, 21), "3 records    Elapsed:");
  EXPECT_EQ(Lines.back().substr(0, 23), "Run summary: written 3,");
}

TEST(TRecordLoopTest, EmptySourceWithNotCreateEmptyExportFileSkipsTheWriter) {
  TLoopRig Rig(0, 2);
  TAppSettings::SetNotCreateEmptyExportFile(true);
  Rig.Converter.Execute();
  TAppSettings::SetNotCreateEmptyExportFile(false);
  EXPECT_EQ(Rig.Writer().BeforeWorkCount, 0);
  EXPECT_EQ(Rig.Writer().AfterWorkCount, 0);
  EXPECT_EQ(Rig.Converter.Status().ConvertedRows, 0);
  EXPECT_EQ(Rig.Reader().CloseCount, 1);

  TLoopRig Plain(0, 2);
  Plain.Converter.Execute();
  EXPECT_EQ(Plain.Writer().BeforeWorkCount, 1);
  EXPECT_EQ(Plain.Writer().AfterWorkCount, 1);
}

TEST(TRecordLoopTest, FailingAfterWorkIsReportedWithoutEndEvent) {
  TLoopRig Rig(2, 1);
  Rig.Writer().FailAfterWork = true;
  EXPECT_TRUE(Rig.Converter.Execute());
  const auto Lines = Rig.Lines();
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), "On record index 3, cannot finish the load");
}

TEST(TRecordLoopTest, ExceptionOutsideTheRecordHandlersLeavesAfterFinishWithTheStep) {
  TLoopRig Rig(3, 1);
  Rig.Reader().FailOpen = "I/O error 32";
  EXPECT_THROW(Rig.Converter.Execute(), EInOutError);
  EXPECT_EQ(Rig.Reader().CloseCount, 1);
  EXPECT_EQ(Rig.Converter.Step(), "");
}

TEST(TRecordLoopTest, BatchWriterErrorsCountTheGroupAndAppendItsRowsText) {
  TLoopRig Rig(7, 2, true);
  Rig.Writer().RejectRows = {2, 7};
  Rig.Writer().FailSetRows = {5};
  Rig.Writer().FailSetColumn = 1;
  Rig.Converter.Execute();
  const TConvertStatus& S = Rig.Converter.Status();
  EXPECT_EQ(S.FailedRows, 3);
  EXPECT_EQ(Rig.Writer().Written.size(), 4u);
  EXPECT_EQ(Rig.Writer().FlushCount, 1);
  EXPECT_EQ(S.ConvertedRows, 4);
  // The group text first (as delivered), then the later single row, then the last group's text;
  // nothing written earlier is lost.
  EXPECT_EQ(ReadFile(Rig.BadFile()),
            "\xEF\xBB\xBF\"C0\",\"C1\"\r\n\"r2c0\"\r\n\"r5c0\",\"r5c1\"\r\n\"r7c0\"\r\n");
  const auto Lines = Rig.Lines();
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Write error at index: 2"), Lines.end());
}

// A batch writer that converts rows ahead (on the loop's reading thread, while earlier groups are
// written) ends every item exactly as one that converts each row in the loop: the same rows written,
// counts, stop point, bad file and log lines, whatever the errors and wherever the loop stops.
struct TAheadCase {
  const char* Name;
  int Rows;
  int ErrorsToAllow;
  std::set<int> Rejected;
  std::set<int> FailSet;
  int FailValueRow;
  int FailNextRow;
  int StopAtRow;
};

const TAheadCase AHEAD_CASES[] = {
    {"GroupErrorsAndASetValueError", 7, 0, {2, 7}, {5}, 0, 0, 0},
    {"AGroupExceedsTheLimit", 12, 1, {2, 3}, {}, 0, 0, 0},
    {"SetValueErrorsExceedTheLimitWhileAGroupWaits", 10, 2, {}, {4, 5, 6}, 0, 0, 0},
    {"ReadErrorsAndAFailingNext", 8, 0, {6}, {}, 2, 5, 0},
    {"StopInTheMiddle", 9, 0, {2}, {}, 0, 0, 4},
    {"ManyRowsNoLimit", 5000, 0, {100, 4001}, {2500}, 0, 0, 0},
    {"ManyRowsTheLimitStopsEarly", 5000, 2, {100, 4001}, {2500}, 0, 0, 0},
    {"ManyRowsStoppedEarly", 5000, 0, {}, {}, 0, 0, 1000},
};

void PrintTo(const TAheadCase& C, std::ostream* Os) { *Os << C.Name; }

class TConvertAheadTest : public ::testing::TestWithParam<TAheadCase> {};

TEST_P(TConvertAheadTest, EndsTheItemAsConvertingInTheLoopDoes) {
  const TAheadCase& C = GetParam();
  struct TOutcome {
    int Failed = 0, Converted = 0, Total = 0, Processed = 0;
    std::vector<std::vector<std::string>> Written;
    std::string StopMessage, BadFile;
    std::vector<std::string> Lines;
  };
  auto Run = [&](bool Ahead) {
    TLoopRig Rig(C.Rows, 2, true);
    auto& Writer = static_cast<TBatchWriter&>(Rig.Writer());
    Writer.ConvertsAhead = Ahead;
    Writer.RejectRows = C.Rejected;
    Writer.FailSetRows = C.FailSet;
    Writer.FailSetColumn = 1;
    Rig.Reader().FailValueRow = C.FailValueRow;
    Rig.Reader().FailValueColumn = 1;
    Rig.Reader().FailNextRow = C.FailNextRow;
    Rig.Misc.ErrorsToAllow = C.ErrorsToAllow;
    if (C.StopAtRow)
      Writer.OnWrite = [&](int Row) {
        if (Row == C.StopAtRow) Rig.Converter.Stop();
      };
    EXPECT_TRUE(Rig.Converter.Execute());
    TOutcome O;
    const TConvertStatus& S = Rig.Converter.Status();
    O.Failed = S.FailedRows;
    O.Converted = S.ConvertedRows;
    O.Total = S.TotalRows;
    O.Processed = Rig.Converter.ProcessedCount();
    O.Written = Writer.Written;
    O.StopMessage = S.StopMessage;
    O.BadFile = std::filesystem::exists(Rig.BadFile()) ? ReadFile(Rig.BadFile()) : "";
    for (std::string L : Rig.Lines()) {
      L = TextUtil::ReplaceAll(L, Rig.Dir.Path().string(), "<dir>");
      // Times and rates differ from run to run; the figures before them must not.
      std::string Kept = L.find("Elapsed: ") == std::string::npos ? L : L.substr(0, L.find("Elapsed: "));
      if (Kept.rfind("Run summary: ", 0) == 0) Kept = Kept.substr(0, Kept.find(", elapsed "));
      O.Lines.push_back(Kept);
    }
    EXPECT_EQ(Writer.AfterWorkCount, 1);
    return O;
  };
  const TOutcome InLoop = Run(false);
  const TOutcome Ahead = Run(true);
  EXPECT_EQ(Ahead.Failed, InLoop.Failed);
  EXPECT_EQ(Ahead.Converted, InLoop.Converted);
  EXPECT_EQ(Ahead.Total, InLoop.Total);
  EXPECT_EQ(Ahead.Processed, InLoop.Processed);
  EXPECT_EQ(Ahead.Written, InLoop.Written);
  EXPECT_EQ(Ahead.StopMessage, InLoop.StopMessage);
  EXPECT_EQ(Ahead.BadFile, InLoop.BadFile);
  EXPECT_EQ(Ahead.Lines, InLoop.Lines);
  // The cases do reach what they are about.
  // (A row whose Next fails is written and counted as failed.)
  if (!C.FailNextRow) {
    EXPECT_EQ(InLoop.Converted, static_cast<int>(InLoop.Written.size()));
  }
  if (C.ErrorsToAllow > 0 || C.StopAtRow > 0) {
    EXPECT_LT(InLoop.Processed, C.Rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TConvertAheadTest, ::testing::ValuesIn(AHEAD_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The items of a set run one after another through one loop, each through a pipeline of its own:
// the second takes over the rows the first read ahead (its prepared rows with them) and ends as a
// first item would, though the first one's last rows failed to convert and its reading stopped early.
TEST(TRecordLoopTest, AnItemReadAheadAfterAnotherReusesItsRowsAndEndsAsAFirstOne) {
  for (const int Rows : {100, 1000}) {  // read on the loop's thread, and on a thread of its own
    SCOPED_TRACE(Rows);
    TLoopRig Rig(Rows, 2, true);
    auto& Writer = static_cast<TBatchWriter&>(Rig.Writer());
    Writer.ConvertsAhead = true;
    Writer.FailSetRows = {Rows - 1, Rows};
    Writer.FailSetColumn = 1;
    EXPECT_TRUE(Rig.Converter.Execute());
    EXPECT_EQ(Rig.Converter.Status().FailedRows, 2);
    const int Made = Writer.PreparedRowsMade;
    EXPECT_GT(Made, 0);

    Writer.Written.clear();
    Writer.FailSetRows.clear();
    EXPECT_TRUE(Rig.Converter.Execute());
    EXPECT_EQ(Rig.Converter.Status().FailedRows, 0);
    EXPECT_EQ(Rig.Converter.Status().ConvertedRows, Rows);
    ASSERT_EQ(static_cast<int>(Writer.Written.size()), Rows);
    for (int R = 1; R <= Rows; ++R)
      EXPECT_EQ(Writer.Written[static_cast<size_t>(R - 1)], (std::vector<std::string>{"r" + std::to_string(R) + "c0",
                                                                                     "r" + std::to_string(R) + "c1"}));
    if (Rows <= TRowPipeline::SMALL_ROWS) {
      // Read on the loop's thread, the second item holds no more rows at a time than the first.
      EXPECT_EQ(Writer.PreparedRowsMade, Made);
    } else {
      // Read ahead on a thread, how far the reading gets ahead depends on timing, and an item may
      // hold a chunk more than the one before. Rows that are kept still bound what the items make
      // between them, however many there are; without them every item would make a chunk at least.
      constexpr int ITEMS = 50;
      for (int Item = 0; Item < ITEMS; ++Item) ASSERT_TRUE(Rig.Converter.Execute());
      EXPECT_LE(Writer.PreparedRowsMade, static_cast<int>(TPipelineRows::MAX_CHUNKS * TRowPipeline::CHUNK_ROWS));
      EXPECT_LT(static_cast<size_t>(TPipelineRows::MAX_CHUNKS * TRowPipeline::CHUNK_ROWS),
                static_cast<size_t>(ITEMS) * TRowPipeline::CHUNK_ROWS);
    }
  }
}

TEST(TRecordLoopTest, RowsRejectedByTheFinalFlushAreNotCountedAsConverted) {
  TLoopRig Rig(3, 1, true);
  static_cast<TBatchWriter&>(Rig.Writer()).BatchSize = 1000;  // every row reaches the server only at the flush after the loop
  Rig.Writer().RejectRows = {2};
  Rig.Converter.Execute();
  const TConvertStatus& S = Rig.Converter.Status();
  EXPECT_EQ(S.FailedRows, 1);
  EXPECT_EQ(S.ConvertedRows, 2);
}

TEST(TRecordLoopTest, FlushIsNeverCalledOnAWriterOutsideBatchMode) {
  TLoopRig Rig(3, 1);
  Rig.Converter.Execute();
  EXPECT_EQ(Rig.Writer().FlushCount, 0);
}

TEST(TRecordLoopTest, WriterThatOverridesOnlyFieldNamesTakesAWholeLoad) {
  struct TNullWriter : TDataWriter {
    std::vector<std::string> GetFieldNames() const override { return {"A", "B"}; }
  } Null;
  TLoopRig Rig(4, 2);
  struct TNullDest : TTestDestOptions {
    TDataWriter* W = nullptr;
    TDataWriter* DataWriter() override { return W; }
  } NullDest;
  NullDest.W = &Null;
  Rig.Item.DestOptions = &NullDest;
  EXPECT_TRUE(Rig.Converter.Execute());
  EXPECT_EQ(Rig.Converter.Status().ConvertedRows, 4);
  EXPECT_EQ(Rig.Converter.Status().FailedRows, 0);
}

}  // namespace

// A source still being checked behind the reading: the rows written meanwhile are held uncommitted,
// kept once the check finds the source sound, taken back when it does not; rejected rows reach the
// bad file only from a checked source; a writer that cannot hold makes the loop wait before writing.
struct THoldCase {
  const char* Name;
  int Rows;
  int CheckEndsAfterRow;
  const char* CheckError;
  bool Holds;
  int FailSetRow;
  int StopAtRow;
  std::vector<std::string> Events;
  int Written;
  bool BadRows;
};

const THoldCase HOLD_CASES[] = {
    {"SoundSourceKeepsTheRowsHeld", 40, 10, "", true, 0, 0, {"hold", "commit"}, 40, false},
    {"UnreadableSourceTakesTheRowsBack", 40, 25, "Error parsing XML \"memory.xml\": no element found", true, 0, 0,
     {"hold", "take back"}, 0, false},
    {"ARejectedRowWaitsForTheVerdict", 40, 30, "Error parsing XML \"memory.xml\": no element found", true, 3, 0,
     {"hold", "take back"}, 0, false},
    {"ARejectedRowOfASoundSourceIsKept", 40, 30, "", true, 3, 0, {"hold", "commit"}, 39, true},
    {"AStopWaitsForTheVerdictAndKeeps", 40, 30, "", true, 0, 5, {"hold", "commit"}, 5, false},
    {"AWriterThatCannotHoldWaitsBeforeWriting", 40, 25, "Error parsing XML \"memory.xml\": no element found", false,
     0, 0, {}, 0, false},
};

void PrintTo(const THoldCase& C, std::ostream* Os) { *Os << C.Name; }

class THoldWhileCheckedTest : public ::testing::TestWithParam<std::tuple<THoldCase, bool>> {};

TEST_P(THoldWhileCheckedTest, RowsBecomeFinalOnlyFromACheckedSource) {
  const THoldCase& C = std::get<0>(GetParam());
  const bool Ahead = std::get<1>(GetParam());
  TLoopRig Rig(C.Rows, 2, true);
  auto& Writer = static_cast<TBatchWriter&>(Rig.Writer());
  Writer.ConvertsAhead = Ahead;
  Writer.Holds = C.Holds;
  if (C.FailSetRow) {
    Writer.FailSetRows = {C.FailSetRow};
    Writer.FailSetColumn = 1;
  }
  if (C.StopAtRow)
    Writer.OnWrite = [&](int Row) {
      if (Row == C.StopAtRow) Rig.Converter.Stop();
    };
  Rig.Reader().CheckEndsAfterRow = C.CheckEndsAfterRow;
  Rig.Reader().CheckError = C.CheckError;
  if (*C.CheckError) {
    try {
      Rig.Converter.Execute();
      FAIL() << "the run should fail with the check's error";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.CheckError);
    }
  } else {
    EXPECT_TRUE(Rig.Converter.Execute());
    EXPECT_EQ(Rig.Converter.Status().ConvertedRows, C.Written);
  }
  EXPECT_EQ(Rig.Reader().DeferredCheckAsked, C.Holds);
  EXPECT_EQ(Writer.Events, C.Events);
  EXPECT_EQ(static_cast<int>(Writer.Written.size()), C.Written);
  const std::string Bad = std::filesystem::exists(Rig.BadFile()) ? ReadFile(Rig.BadFile()) : "";
  EXPECT_EQ(Bad.find("\"r" + std::to_string(C.FailSetRow) + "c0\"") != std::string::npos, C.BadRows) << Bad;
}

INSTANTIATE_TEST_SUITE_P(Cases, THoldWhileCheckedTest,
                         ::testing::Combine(::testing::ValuesIn(HOLD_CASES), ::testing::Bool()),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) ? "_Ahead" : "_InLoop");
                         });
