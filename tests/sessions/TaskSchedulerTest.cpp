#include "sessions/TaskScheduler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "logon/UserFoldersEnv.h"
#include "support/TestSupport.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

class Crontab : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(Dir.File("crontab"), TestSupport::CRONTAB_STANDIN);
    chmod(Dir.File("crontab").c_str(), 0700);
    setenv(CRONTAB_ENV, Dir.File("crontab").c_str(), 1);
  }
  void TearDown() override { unsetenv(CRONTAB_ENV); }
  std::string Table() { return ReadFile(Dir.File("table")); }
  TTempDir Dir;
  TTaskScheduler Scheduler;
};

std::time_t Local(int Y, int Mo, int D, int H, int Mi) {
  std::tm T{};
  T.tm_year = Y - 1900;
  T.tm_mon = Mo - 1;
  T.tm_mday = D;
  T.tm_hour = H;
  T.tm_min = Mi;
  T.tm_isdst = -1;
  return std::mktime(&T);
}

TTaskSchedule Daily(int H, int M) {
  TTaskSchedule S;
  S.Kind = TTaskScheduleKind::Daily;
  S.Hour = H;
  S.Minute = M;
  return S;
}

TEST_F(Crontab, ForeignLinesStayByteForByte) {
  const std::string Foreign =
      "# m h  dom mon dow   command\n"
      "MAILTO=\"\"\n"
      "SHELL=/bin/sh\n"
      "*/5 * * * *   /usr/local/bin/backup.sh --quiet   \n"
      "\n"
      "# Tavrolin task: look-alike comment\n"  // a tag line of ours is only recognised as such
      "@daily\tcleanup  %with percent\r\n"
      "0 3 * * 1 echo last line without newline";
  WriteFile(Dir.File("table"), Foreign);
  // "look-alike comment" is ours by its tag; the user's other lines must survive every change.
  Scheduler.Delete("look-alike comment");
  const std::string WithoutPair =
      "# m h  dom mon dow   command\nMAILTO=\"\"\nSHELL=/bin/sh\n*/5 * * * *   /usr/local/bin/backup.sh --quiet   \n\n"
      "0 3 * * 1 echo last line without newline";
  EXPECT_EQ(Table(), WithoutPair);

  Scheduler.Create("nightly orders", Daily(2, 30), "/home/u/imports/orders.sh");
  EXPECT_EQ(Table(), WithoutPair + "\n# Tavrolin task: nightly orders\n30 2 * * * '/home/u/imports/orders.sh'\n");

  TTaskSchedule W;
  W.Kind = TTaskScheduleKind::Weekly;
  W.Hour = 6;
  W.Minute = 5;
  W.DaysOfWeek = {1, 5};
  Scheduler.Create("weekly", W, "/x/it's 100%.sh");
  Scheduler.Change("nightly orders", "nightly", Daily(1, 0), "/home/u/imports/orders.sh");
  std::vector<TScheduledTask> Tasks = Scheduler.List();
  ASSERT_EQ(Tasks.size(), 2u);
  EXPECT_EQ(Tasks[0].Name, "nightly");
  EXPECT_EQ(Tasks[0].Schedule.Describe(), "Daily at 01:00");
  EXPECT_EQ(Tasks[0].Command, "'/home/u/imports/orders.sh'");
  EXPECT_EQ(Tasks[1].Name, "weekly");
  EXPECT_EQ(Tasks[1].Schedule.Describe(), "Weekly on Mon, Fri at 06:05");
  EXPECT_EQ(Tasks[1].Command, "'/x/it'\\''s 100\\%.sh'");

  Scheduler.Delete("nightly");
  Scheduler.Delete("weekly");
  EXPECT_EQ(Table(), WithoutPair + "\n");
  EXPECT_THROW(Scheduler.Delete("weekly"), ETaskScheduler);
}

TEST_F(Crontab, EmptyTableAndNameChecks) {
  EXPECT_TRUE(Scheduler.List().empty());  // "no crontab for ..." is an empty table
  Scheduler.Create("a", Daily(0, 0), "/bin/true");
  EXPECT_THROW(Scheduler.Create("a", Daily(1, 0), "/bin/true"), ETaskScheduler);
  EXPECT_THROW(Scheduler.Create("", Daily(1, 0), "/bin/true"), ETaskScheduler);
  EXPECT_THROW(Scheduler.Create("two\nlines", Daily(1, 0), "/bin/true"), ETaskScheduler);
  EXPECT_EQ(Scheduler.List().size(), 1u);
  setenv(CRONTAB_ENV, Dir.File("no-such-crontab").c_str(), 1);
  EXPECT_THROW(Scheduler.List(), ETaskScheduler);
}

TEST_F(Crontab, RefusedWriteIsReportedAndChangesNothing) {
  WriteFile(Dir.File("table"), "0 1 * * * keep me\n");
  WriteFile(Dir.File("crontab"),
            "#!/bin/sh\ncase \"$1\" in -l) cat \"$(dirname \"$0\")/table\" ;; "
            "-) echo \"crontab: errors in crontab file, can't install.\" >&2; exit 1 ;; esac\n");
  try {
    Scheduler.Create("x", Daily(1, 0), "/bin/true");
    FAIL() << "a refused write must raise";
  } catch (const ETaskScheduler& E) {
    EXPECT_NE(E.Message().find("errors in crontab file"), std::string::npos) << E.Message();
  }
  EXPECT_EQ(Table(), "0 1 * * * keep me\n");
}

// A line break (or any control character) in a field of an entry would give the table a line of
// its own, a command anyone who names the program can choose: refused, the table unchanged.
TEST_F(Crontab, ControlCharacterInAFieldChangesNothing) {
  Scheduler.Create("nightly", Daily(2, 0), "/opt/run nightly.sh");
  const std::string Before = Table();
  TTaskSchedule Custom;
  Custom.Kind = TTaskScheduleKind::Custom;
  Custom.CronFields = "0 3 * * *";
  TTaskSchedule Forged = Custom;
  Forged.CronFields = "0 3 * * * true\n* * * * *";
  struct TCase {
    std::string Name;
    TTaskSchedule Schedule;
    std::string Program;
  } Cases[] = {
      {"x", Daily(1, 0), "/opt/run.sh\n* * * * * touch /tmp/forged"},
      {"x", Daily(1, 0), "/opt/run.sh\r* * * * * touch /tmp/forged"},
      {"x", Daily(1, 0), std::string("/opt/run.sh") + '\0' + "x"},
      {"x", Daily(1, 0), "/opt/run\t.sh"},
      {"x\x1b[2Jy", Daily(1, 0), "/opt/run.sh"},
      {"x", Forged, "/opt/run.sh"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(TextUtil::EscapeControlChars(C.Name + " | " + C.Program + " | " + C.Schedule.CronFields));
    EXPECT_THROW(Scheduler.Create(C.Name, C.Schedule, C.Program), ETaskScheduler);
    EXPECT_THROW(Scheduler.Change("nightly", C.Name, C.Schedule, C.Program), ETaskScheduler);
    EXPECT_EQ(Table(), Before);
  }
  Scheduler.Create("custom", Custom, "/opt/run.sh");
  EXPECT_EQ(Scheduler.List().size(), 2u);
}

TEST_F(Crontab, CreatedTaskNextRunTime) {
  const std::time_t Now = std::time(nullptr);
  std::tm T{};
  localtime_r(&Now, &T);
  // A daily task two hours from now (wrapping past midnight) runs today or tomorrow at that time.
  int H = (T.tm_hour + 2) % 24;
  Scheduler.Create("soon", Daily(H, 15), "/bin/true");
  TTaskSchedule Once;
  Once.Kind = TTaskScheduleKind::Once;
  Once.Year = T.tm_year + 1900 + 1;
  Once.Month = 3;
  Once.Day = 1;
  Once.Hour = 6;
  Once.Minute = 30;
  Scheduler.Create("once", Once, "/bin/true");
  TTaskSchedule Boot;
  Boot.Kind = TTaskScheduleKind::AtStartup;
  Scheduler.Create("boot", Boot, "/bin/true");

  std::vector<TScheduledTask> Tasks = Scheduler.List(Now);
  ASSERT_EQ(Tasks.size(), 3u);
  std::time_t Expected = Local(T.tm_year + 1900, T.tm_mon + 1, T.tm_mday + (H < T.tm_hour ? 1 : 0), H, 15);
  ASSERT_TRUE(Tasks[0].NextRun.has_value());
  EXPECT_EQ(*Tasks[0].NextRun, Expected);
  EXPECT_EQ(Tasks[1].Schedule.Kind, TTaskScheduleKind::Once);
  EXPECT_EQ(Tasks[1].Schedule.Year, Once.Year);
  EXPECT_EQ(Tasks[1].Command, "'/bin/true'");
  ASSERT_TRUE(Tasks[1].NextRun.has_value());
  EXPECT_EQ(*Tasks[1].NextRun, Local(Once.Year, 3, 1, 6, 30));
  EXPECT_EQ(Tasks[2].Schedule.Describe(), "At system start-up");
  EXPECT_FALSE(Tasks[2].NextRun.has_value());
  EXPECT_NE(Table().find("@reboot '/bin/true'\n"), std::string::npos);
  EXPECT_NE(Table().find("30 6 1 3 * [ \"$(date +\\%Y)\" = " + std::to_string(Once.Year) + " ] && '/bin/true'\n"),
            std::string::npos);
}

TEST(TaskSchedule, NextRunTimes) {
  const std::time_t From = Local(2027, 1, 30, 10, 0);  // a Saturday
  struct {
    const char* Line;
    std::time_t Expected;  // 0: none
  } Cases[] = {
      {"0 10 * * * x", Local(2027, 1, 31, 10, 0)},  // exactly now is not "next"
      {"1 10 * * * x", Local(2027, 1, 30, 10, 1)},
      {"0 9 * * 1,3 x", Local(2027, 2, 1, 9, 0)},
      {"0 0 30 * * x", Local(2027, 3, 30, 0, 0)},  // February has no 30th
      {"*/15 * * * x", 0},  // four fields: not an entry
      {"*/15 * * * * x", Local(2027, 1, 30, 10, 15)},
      {"0 12 1 jan-mar sun x", Local(2027, 1, 31, 12, 0)},  // day of month OR day of week
      {"0 0 29 2 * x", Local(2028, 2, 29, 0, 0)},
      {"@weekly x", Local(2027, 1, 31, 0, 0)},
      {"@reboot x", 0},
      {"30 6 1 3 * [ \"$(date +\\%Y)\" = 2026 ] && x", 0},  // once, in the past
      {"30 6 1 3 * [ \"$(date +\\%Y)\" = 2027 ] && x", Local(2027, 3, 1, 6, 30)},
  };
  for (const auto& C : Cases) {
    TTaskSchedule S;
    std::string Cmd;
    if (!TTaskScheduler::ParseEntry(C.Line, S, Cmd)) {
      EXPECT_EQ(C.Expected, 0) << C.Line;
      continue;
    }
    EXPECT_EQ(Cmd, "x") << C.Line;
    auto N = S.NextRunTime(From);
    if (C.Expected == 0) {
      EXPECT_FALSE(N.has_value()) << C.Line;
    } else {
      ASSERT_TRUE(N.has_value()) << C.Line;
      EXPECT_EQ(*N, C.Expected) << C.Line;
    }
  }
}

TEST_F(Crontab, RunNowStartsTheCommandDetached) {
  const std::string Marker = Dir.File("ran.txt");
  const std::string Script = Dir.File("job.sh");
  WriteFile(Script, "#!/bin/sh\necho ran > '" + Marker + "'\n");
  chmod(Script.c_str(), 0700);
  Scheduler.Create("job", Daily(3, 0), Script);
  Scheduler.RunNow("job");
  for (int I = 0; I < 100 && !fs::exists(Marker); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(Marker));
  EXPECT_THROW(Scheduler.RunNow("nope"), ETaskScheduler);
}

}  // namespace

// The task dialog shows a task's program for editing: only a command written by QuoteProgram is
// read back, so an edit never quotes an already quoted or hand-written command again.
TEST(TaskSchedulerQuoting, UnquoteReadsBackWhatQuoteWrote) {
  for (const std::string Program : {"/data/orders.sh", "/data/my orders.sh", "/data/o'brien.sh", "/data/100%.sh",
                                    "/data/$(x) `y` \"z\".sh"}) {
    const std::optional<std::string> Back = TTaskScheduler::UnquoteProgram(TTaskScheduler::QuoteProgram(Program));
    ASSERT_TRUE(Back.has_value()) << Program;
    EXPECT_EQ(*Back, Program);
  }
  for (const std::string Command : {"/bin/run.sh --now", "'a' 'b'", "'a%b'", "'", "'open"})
    EXPECT_FALSE(TTaskScheduler::UnquoteProgram(Command).has_value()) << Command;
}
