// The query window's run without a window: what a text is run as, what it reports, the failed
// statement of a script, Cancel through a worker thread, and the statement at a line.
// No Qt object is made here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/AppClasses.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/sql/SqlRun.h"
#include "support/Standin.h"

namespace {

class SqlRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    static const bool Registered = (RegisterAllClasses(), true);
    (void)Registered;
    Factory = std::make_unique<TDBObjectFactory>("Oracle");
    TConnection& C = *Factory->GetConnection();
    C.SetServer(Standin::Env("STANDIN_DATABASE"));
    C.SetUsername(Standin::Env("STANDIN_USERNAME"));
    C.SetPassword(Standin::Env("STANDIN_PASSWORD"));
    C.SpecificOptions().SetValue("Direct", "True");
    C.Open();
    Run.SetDatabase(&C, Factory->GetDictionary());
  }
  void TearDown() override {
    if (Factory) Run.CloseQuery("SqlRunTest");
  }
  TConnection& Conn() { return *Factory->GetConnection(); }

  //! One run of Text, as the window makes it.
  TSqlRunResult RunText(const std::string& Text) {
    EXPECT_TRUE(Run.Begin());
    TSqlRunResult Result = Run.Execute(Text);
    Run.End();
    return Result;
  }

  std::unique_ptr<TDBObjectFactory> Factory;
  TSqlRun Run;
};

struct TKindCase {
  const char* Name;
  std::string Text;  // "T" stands for the test's table
  bool Script;
  bool Rows;
  bool Countable;
  bool Single;
  int64_t Total;
  int64_t LastRows;
};

TEST_F(SqlRunTest, TextsRunAsAQueryOrAScript) {
  Standin::TTable T(Conn(), "TAV_SQLRUN_KIND", "ID number(10) primary key, NAME varchar2(20)");
  Conn().ExecSQL("insert into " + T.Quoted() + " values (1, 'a')");
  Conn().ExecSQL("insert into " + T.Quoted() + " values (2, 'b')");
  const std::string Q = T.Quoted();
  const std::vector<TKindCase> Cases = {
      {"query", "select * from " + Q, false, true, true, false, 0, 0},
      {"query with blanks and a semicolon", "\n  SELECT ID from " + Q + ";\n", false, true, true, false, 0, 0},
      {"pivot is not counted", "select ID as pivot from " + Q, false, true, false, false, 0, 0},
      {"one update", "update " + Q + " set NAME = 'c'", true, false, true, true, 2, 2},
      {"update matching nothing", "update " + Q + " set NAME = 'c' where ID = 0", true, false, true, true, 0, 0},
      {"two statements", "update " + Q + " set NAME = 'd' where ID = 1;\nupdate " + Q + " set NAME = 'd';", true,
       false, true, false, 3, 2},
  };
  for (const TKindCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TSqlRunResult R = RunText(C.Text);
    EXPECT_TRUE(R.Succeeded()) << R.Error;
    EXPECT_EQ(R.Script, C.Script);
    EXPECT_EQ(R.Rows, C.Rows);
    EXPECT_EQ(R.Rows, Run.Query().Active());
    if (C.Rows) {
      EXPECT_EQ(R.Countable, C.Countable);
    }
    EXPECT_EQ(R.Single, C.Single);
    EXPECT_EQ(R.Total, C.Total);
    EXPECT_EQ(R.LastRows, C.LastRows);
  }
}

TEST_F(SqlRunTest, AQueryOfOneTableWithAKeyIsEditableAndTheNextRunClearsIt) {
  Standin::TTable T(Conn(), "TAV_SQLRUN_EDIT", "ID number(10) primary key, NAME varchar2(20)");
  EXPECT_TRUE(RunText("select * from " + T.Quoted()).Rows);
  EXPECT_TRUE(Run.ResultEditor().Editable());
  EXPECT_EQ(Run.ResultEditor().KeyField(), 0);
  EXPECT_TRUE(RunText("select count(*) from " + T.Quoted()).Rows);
  EXPECT_FALSE(Run.ResultEditor().Editable());
}

TEST_F(SqlRunTest, AScriptReportsItsRunningTotalAndNamesTheStatementThatFailed) {
  Standin::TTable T(Conn(), "TAV_SQLRUN_FAIL", "ID number(10) primary key");
  std::string Script;
  for (int I = 1; I <= 2500; ++I) Script += "insert into " + T.Quoted() + " values (" + std::to_string(I) + ");\n";
  Script += "insert into " + T.Quoted() + " values (1);\ninsert into " + T.Quoted() + " values (9999);\n";
  std::vector<int64_t> Totals;
  Run.SetProgress([&](int64_t Total) { Totals.push_back(Total); });
  const TSqlRunResult R = RunText(Script);
  EXPECT_EQ(Totals, (std::vector<int64_t>{1000, 2000}));
  EXPECT_TRUE(R.Script);
  EXPECT_FALSE(R.Cancelled);
  EXPECT_FALSE(R.Error.empty());
  EXPECT_EQ(R.Total, 2500);
  ASSERT_TRUE(R.Failed.has_value());
  EXPECT_EQ(R.FailedNumber, 2501);
  EXPECT_EQ(R.Failed->StartLine, 2501);
  EXPECT_NE(R.Failed->SQL.find("values (1)"), std::string::npos) << R.Failed->SQL;
  EXPECT_EQ(T.Count(), 2500);

  // A query that fails names no statement.
  const TSqlRunResult Query = RunText("select NOT_THERE from " + T.Quoted());
  EXPECT_FALSE(Query.Script);
  EXPECT_FALSE(Query.Rows);
  EXPECT_FALSE(Query.Error.empty());
  EXPECT_FALSE(Query.Failed.has_value());
}

// The window's connection worker, in small: the call runs on a thread of its own while the caller's
// thread stays free to cancel it.
TEST_F(SqlRunTest, CancelStopsTheRunningStatementOnTheServer) {
  std::unique_ptr<TConnection> Watch = Standin::Connect();
  std::atomic<bool> Working = false;
  int Cancels = 0;
  Run.SetCanceller([&] {
    ++Cancels;
    if (!Working) return false;
    Conn().Break();
    return true;
  });
  // No run: nothing to stop, the server is not asked.
  EXPECT_FALSE(Run.Cancel());
  EXPECT_EQ(Cancels, 0);
  Run.SetWorker([&](const std::function<void()>& Work) {
    std::exception_ptr Error;
    Working = true;
    std::thread Worker([&] {
      try {
        Work();
      } catch (...) {
        Error = std::current_exception();
      }
    });
    // The rows of a query are read through a cursor: its fetch is what runs. A cancel that reaches
    // the server as the fetch starts can be passed over, so it comes a moment later.
    if (Standin::WaitUntilRunning(*Watch, "FETCH FORWARD")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(Run.Cancel());
      EXPECT_FALSE(Run.Cancel()) << "a run is cancelled once";
    }
    Worker.join();
    Working = false;
    if (Error) std::rethrow_exception(Error);
  });
  for (const char* Text : {"select pg_sleep(30) from dual", "commit;\nselect pg_sleep(30) from dual;"}) {
    SCOPED_TRACE(Text);
    Cancels = 0;
    const auto Started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run.Begin());
    EXPECT_FALSE(Run.Begin()) << "a second run while one runs";
    const TSqlRunResult R = Run.Execute(Text);
    Run.End();
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(20));
    EXPECT_EQ(Cancels, 1);
    EXPECT_TRUE(R.Cancelled);
    EXPECT_TRUE(R.Error.empty()) << R.Error;
    EXPECT_FALSE(R.Rows);
    EXPECT_TRUE(Run.Cancelled());
  }
  // The connection stays usable, and the next run starts uncancelled.
  Run.SetWorker(nullptr);
  const TSqlRunResult Next = RunText("select 1 from dual");
  EXPECT_TRUE(Next.Succeeded());
  EXPECT_TRUE(Next.Rows);
  EXPECT_FALSE(Run.Cancelled());
}

TEST(SqlRunStatementAt, TheStatementOfALineOrTheLastBeforeIt) {
  const std::string Text = "\nselect 1 from dual;\n\nselect 2\n  from dual;\nselect 3 from dual;\n";
  struct TCase {
    int Line;  // from 0
    int StartLine;
  };
  for (const TCase& C : {TCase{0, 2}, TCase{1, 2}, TCase{2, 2}, TCase{3, 4}, TCase{4, 4}, TCase{5, 6}, TCase{40, 6}}) {
    SCOPED_TRACE(C.Line);
    const std::optional<TScriptStatement> At = TSqlRun::StatementAt(Text, C.Line);
    ASSERT_TRUE(At.has_value());
    EXPECT_EQ(At->StartLine, C.StartLine);
  }
  EXPECT_FALSE(TSqlRun::StatementAt("  \n", 0).has_value());
}

}  // namespace
