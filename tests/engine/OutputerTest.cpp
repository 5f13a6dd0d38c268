// Outputers and progress monitors: texts, steps, percent and denominators, batch outputers, and the
// terminal progress line that never reaches the log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>

#include <fmt/format.h>

#include "EngineTestSupport.h"
#include "engine/run/GridBatchOutputer.h"
#include "engine/run/ProgressBatchOutputer.h"
#include "engine/run/ProgressConvertOutputer.h"
#include "engine/run/RunSummary.h"
#include "text/TextUtil.h"

using TestSupport::ReadFile;

namespace {

struct TFakeBar : TProgressBarView {
  int MaxValue = 0, Pos = 0;
  void SetMax(int V) override { MaxValue = V; }
  int Max() const override { return MaxValue; }
  void SetPosition(int V) override { Pos = V; }
  int Position() const override { return Pos; }
};

struct TFakeLabel : TLabelView {
  std::string T, H;
  void SetText(const std::string& V) override { T = V; }
  std::string Text() const override { return T; }
  void SetHint(const std::string& V) override { H = V; }
};

TEST(TOutputerTest, ElapsedTexts) {
  EXPECT_EQ(ElapsedText(65250), "00:01:05.250");
  EXPECT_EQ(ElapsedText(65500, false), "00:01:06");
  EXPECT_EQ(ElapsedText(3600000.0 * 27 + 1), "27:00:00.001");
}

TEST(TOutputerTest, DisplayStepForTotals) {
  const std::pair<int, int> Cases[] = {{-1, 1},     {99, 1},     {100, 10},    {999, 10},  {1000, 100},
                                       {9999, 100}, {10000, 100}, {50001, 501}, {250000, 1000}};
  for (const auto& [Total, Step] : Cases) EXPECT_EQ(TProgressConvertOutputer::StepForTotal(Total), Step) << Total;
}

TEST(TGUIProgressMonitorTest, KnownAndUnknownTotals) {
  TFakeBar Bar;
  TFakeLabel Status, Percent, Error;
  TGUIProgressMonitor M;
  M.Bind(&Bar, &Status, &Percent, &Error);
  M.SetMax(200);
  M.SetStep(10);
  M.Update(50);
  EXPECT_EQ(Percent.T, "25 %");
  EXPECT_EQ(Status.T.substr(0, 28), "50 records / 200 records    ");
  EXPECT_EQ(Bar.Pos, 50);
  M.Update(55);  // not a multiple of the step
  EXPECT_EQ(Bar.Pos, 50);

  M.Reset();
  M.SetMax(-1);
  EXPECT_TRUE(M.NoMax());
  M.Update(70);
  EXPECT_EQ(Status.T.substr(0, 27), "70 records / > 70 records  ");
  EXPECT_EQ(Percent.T, "");
  M.Finish(73);
  EXPECT_EQ(Bar.MaxValue, 73);
  EXPECT_EQ(Bar.Pos, 73);
  EXPECT_EQ(Status.H, Status.T);
}

TEST(TProgressConvertOutputerTest, EndLinesAndErrorLabel) {
  TestSupport::TTempDir Dir;
  TFakeBar Bar;
  TFakeLabel Status, Percent, Error;
  TProgressConvertOutputer Out(Dir.File("run.log"));
  Out.Monitor().Bind(&Bar, &Status, &Percent, &Error);
  TConvertStatus S;
  Out.Attach(S);
  S.TotalRows = 4;
  S.Start();
  S.ConvertedRows = 3;
  S.FailedRows = 1;
  S.StopMessage = "Maxinum error count (1) exceeded. ";
  S.SourceText = "From File: a.xml";
  S.DestText = "To T";
  S.End();
  EXPECT_EQ(Status.T.substr(0, 20), "3 records,    Elapse");
  EXPECT_NE(Status.T.find(".    From File: a.xml,    To T.    1 rows can not convert."), std::string::npos);
  EXPECT_EQ(Error.T, "Maxinum error count (1) exceeded. ");
  S.ErrorMessage = "boom";
  S.End();
  EXPECT_EQ(Error.T, "Error, please see log.    Maxinum error count (1) exceeded. ");
  // Each end writes its status line and the run summary.
  const auto Lines = OutputLines(Dir.File("run.log"));
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_NE(Lines[1].find("Run summary: written 3, rejected 1, skipped 0, elapsed "), std::string::npos) << Lines[1];
}

struct TSummaryCase {
  const char* Name;
  TWriteOutcome Outcome;
  int Converted, Failed, Skipped;
  const char* BadFile;
  const char* Expected;  // the line up to ", elapsed"
};

void PrintTo(const TSummaryCase& C, std::ostream* Os) { *Os << C.Name; }

class RunSummaryTextTest : public ::testing::TestWithParam<TSummaryCase> {};

// One line for every audience: what the rows did to the table, what was rejected and where it went,
// what the row window skipped; then the time taken and the rate.
TEST_P(RunSummaryTextTest, NamesEveryFigure) {
  const TSummaryCase& C = GetParam();
  TConvertStatus S;
  S.Start();
  S.ConvertedRows = C.Converted;
  S.FailedRows = C.Failed;
  S.SkippedRows = C.Skipped;
  S.BadFileName = C.BadFile;
  S.Outcome = C.Outcome;
  S.EndTime = S.StartTime + 2000;
  const std::string Line = RunSummaryText(S);
  EXPECT_EQ(Line.substr(0, Line.find(", elapsed")), C.Expected);
  const double Rate = (C.Converted + C.Failed) / 2.0;
  EXPECT_EQ(Line.substr(Line.find(", elapsed")), ", elapsed 00:00:02.000, " + fmt::format("{:.0f}", Rate) + " rows/s");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RunSummaryTextTest,
    ::testing::Values(
        TSummaryCase{"Inserts", {TWriteOutcome::TKind::Inserts, 0, 0}, 120, 0, 0, "",
                     "Run summary: inserted 120, updated 0, matched no row 0, rejected 0, skipped 0"},
        TSummaryCase{"InsertsWithRejects", {TWriteOutcome::TKind::Inserts, 0, 0}, 7, 3, 10, "/data/in_bad.txt",
                     "Run summary: inserted 7, updated 0, matched no row 0, rejected 3 (bad file: /data/in_bad.txt), "
                     "skipped 10"},
        TSummaryCase{"Updates", {TWriteOutcome::TKind::Updates, 5, 4}, 9, 0, 0, "",
                     "Run summary: inserted 0, updated 5, matched no row 4, rejected 0, skipped 0"},
        TSummaryCase{"Merges", {TWriteOutcome::TKind::Merges, 0, 0}, 6, 1, 0, "",
                     "Run summary: inserted or updated 6, matched no row 0, rejected 1, skipped 0"},
        TSummaryCase{"NoTable", {}, 4, 0, 0, "", "Run summary: written 4, rejected 0, skipped 0"}),
    [](const ::testing::TestParamInfo<TSummaryCase>& Info) { return std::string(Info.param.Name); });

TEST(TBatchOutputerTest, FailedItemsDoNotAdvanceTheBar) {
  TFakeBar Bar;
  TFakeLabel Status, Percent, Error;
  TProgressBatchOutputer Out;
  Out.Bind(&Bar, &Status, &Percent, &Error, "files");
  Out.Start();
  Out.SetItemCount(3);
  const char* Words[] = {"Success", "Failed", "Partly"};
  for (const char* W : Words) {
    Out.SetItem(std::string("f_") + W);
    Out.SetItemStatus(W);
    Out.SetItemDest("T");
  }
  EXPECT_EQ(Out.DoneItems(), 2);
  EXPECT_EQ(Bar.Pos, 2);
  Out.SetTotalRecords(12);
  EXPECT_NE(Status.T.find("    Total Records: 12"), std::string::npos);
}

struct TFakeGrid : TBatchGridView {
  std::map<std::pair<int, int>, std::string> Cells;
  int Rows = 0;
  std::vector<std::string> List;
  int RowCount() const override { return Rows; }
  std::string Cell(int C, int R) const override {
    auto It = Cells.find({C, R});
    return It == Cells.end() ? "" : It->second;
  }
  void SetCell(int C, int R, const std::string& T) override { Cells[{C, R}] = T; }
  bool IsListColumn(int C) const override { return C == 3; }
  bool ListContains(int, const std::string& T) const override {
    return std::find(List.begin(), List.end(), T) != List.end();
  }
  void AddListItem(int, const std::string& T) override { List.push_back(T); }
};

TEST(TBatchOutputerTest, GridRowsAreFoundExactlyThenWithoutCase) {
  TFakeGrid G;
  G.Rows = 2;
  G.Cells[{0, 0}] = "/d/A.xml";
  G.Cells[{0, 1}] = "/d/a.xml";
  TGridBatchOutputer Out(G, 0, 1, 2, 3);
  Out.SetItem("/d/a.xml");
  EXPECT_EQ(Out.CurrentRow(), 1);
  Out.SetItem("/D/A.XML");
  EXPECT_EQ(Out.CurrentRow(), 0);
  Out.SetItemStatus("Partly");
  Out.SetItemRows(7);
  Out.SetItemDest("ORDERS");
  EXPECT_EQ(G.Cell(1, 0), "Partly");
  EXPECT_EQ(G.Cell(2, 0), "7");
  EXPECT_EQ(G.List, (std::vector<std::string>{"ORDERS"}));
  EXPECT_EQ(StatusCellColor("Partly"), TStatusColor::Purple);
  Out.Start();
  EXPECT_EQ(G.Cell(1, 0), "");
}

TEST(TTerminalProgressTest, LineGoesToTheTerminalStreamOnly) {
  TLoopRig Rig(3000, 2);
  std::FILE* Term = std::tmpfile();
  ASSERT_NE(Term, nullptr);
  Rig.Outputer.SetTerminalProgress(std::make_unique<TTerminalProgress>(Term));
  Rig.Outputer.ItemStarted(1, 4, "b.xml");
  Rig.Converter.Execute();
  std::rewind(Term);
  std::string Text;
  char Buf[4096];
  size_t N;
  while ((N = std::fread(Buf, 1, sizeof Buf, Term)) > 0) Text.append(Buf, N);
  std::fclose(Term);
  EXPECT_NE(Text.find("\r[2/4] b.xml: 3000 rows of 3000 (100%), "), std::string::npos) << Text;
  EXPECT_EQ(Text.back(), '\n');
  // The live line stays off the log; the item's summary reaches both, the same text.
  const std::string Log = ReadFile(Rig.Outputer.LogFileName);
  EXPECT_EQ(Log.find("rows of 3000"), std::string::npos);
  const size_t At = Log.find("Run summary: written 3000, rejected 0, skipped 0, elapsed ");
  ASSERT_NE(At, std::string::npos) << Log;
  const std::string Summary = Log.substr(At, Log.find('\n', At) - At);
  EXPECT_NE(Text.find("\n" + TextUtil::TrimRight(Summary) + "\n"), std::string::npos) << Text;

  TTerminalProgress P(nullptr);
  TConvertStatus S;
  S.TotalRows = 1000;
  S.ConvertedRows = 240;
  S.FailedRows = 10;
  EXPECT_EQ(P.LineText(S, 5000), "240 rows, 10 failed of 1000 (25%), 50 rows/s, elapsed 00:00:05, remaining 00:00:15");
  // Percent and rate half way between two whole numbers round to the even one.
  S.TotalRows = 40;
  S.ConvertedRows = 5;
  S.FailedRows = 0;
  EXPECT_EQ(P.LineText(S, 2000), "5 rows of 40 (12%), 2 rows/s, elapsed 00:00:02, remaining 00:00:14");
}

}  // namespace
