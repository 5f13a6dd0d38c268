// Running programs through platform/Process.h: exit codes, captured output, input fed to a child
// that may not read it, time limits, programs that cannot run, background processes, and no
// descriptor left behind by any of them.
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "support/TestSupport.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;

namespace {

//! The descriptors this process holds open.
size_t OpenDescriptors() {
  size_t N = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator("/proc/self/fd")) ++N;
  return N;
}

struct TRunCase {
  const char* Name;
  std::string Script;  // run by /bin/sh -c
  std::string Input;
  int TimeoutMs;
  bool Exited;
  int ExitCode;
  bool TimedOut;
  std::string Out;
  std::string Err;
};

void PrintTo(const TRunCase& C, std::ostream* Os) { *Os << C.Name; }

const TRunCase RUN_CASES[] = {
    {"ExitCodeAndBothStreams", "echo out; echo err >&2; exit 3", "", 0, true, 3, false, "out\n", "err\n"},
    {"InputIsFed", "cat; echo done", "line 1\nline 2\n", 0, true, 0, false, "line 1\nline 2\ndone\n", ""},
    // A child that exits without reading a large input must not end this process with SIGPIPE.
    {"InputNotRead", "exit 0", std::string(1 << 20, 'x'), 0, true, 0, false, "", ""},
    {"EndedBySignal", "kill -TERM $$", "", 0, false, -1, false, "", ""},
    {"KilledAtTheTimeLimit", "exec sleep 30", "", 300, false, -1, true, "", ""},
    // A process left behind that keeps the output open does not hold the run.
    {"OutputHeldByAGrandchild", "echo first; sleep 5 & echo second", "", 0, true, 0, false, "first\nsecond\n", ""},
};

class ProcessRunTest : public testing::TestWithParam<TRunCase> {};

TEST_P(ProcessRunTest, RunsAndReports) {
  const TRunCase& C = GetParam();
  const size_t Before = OpenDescriptors();
  const TProcessResult R = RunProcess("/bin/sh", {"-c", C.Script}, C.Input, {}, C.TimeoutMs);
  EXPECT_EQ(R.Status.Exited, C.Exited);
  if (C.Exited) EXPECT_EQ(R.Status.ExitCode, C.ExitCode);
  EXPECT_EQ(R.Status.TimedOut, C.TimedOut);
  EXPECT_EQ(R.Out, C.Out);
  EXPECT_EQ(R.Err, C.Err);
  EXPECT_EQ(OpenDescriptors(), Before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessRunTest, testing::ValuesIn(RUN_CASES),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ProcessTest, EnvironmentAndWorkingFolder) {
  TTempDir Dir;
  TProcessOptions O;
  O.Env = {"TAV_PROCESS_TEST=given", "HOME=" + Dir.Path().string()};
  O.WorkDir = Dir.Path().string();
  const TProcessResult R = RunProcess("sh", {"-c", "echo \"$TAV_PROCESS_TEST $HOME\"; pwd"}, "", O);
  EXPECT_EQ(R.Out, "given " + Dir.Path().string() + "\n" + Dir.Path().string() + "\n");
}

TEST(ProcessTest, AProgramThatCannotRunAnswers127) {
  const size_t Before = OpenDescriptors();
  const TProcessResult R = RunProcess("/nonexistent/program", {});
  EXPECT_TRUE(R.Status.Exited);
  EXPECT_EQ(R.Status.ExitCode, 127);
  TChildProcess Child("no-such-program-on-the-path", {});
  EXPECT_FALSE(Child.Running());
  EXPECT_EQ(Child.Status().ExitCode, 127);
  EXPECT_EQ(OpenDescriptors(), Before);
}

TEST(ProcessTest, BackgroundProcessOutputWaitAndKill) {
  TTempDir Dir;
  TProcessOptions O;
  O.OutFile = Dir.File("out.txt");
  O.ErrToOut = true;
  {
    TChildProcess Child("/bin/sh", {"-c", "echo to-out; echo to-err >&2; exit 4"}, O);
    const TProcessStatus& S = Child.Wait(10000);
    EXPECT_TRUE(S.Exited);
    EXPECT_EQ(S.ExitCode, 4);
  }
  EXPECT_EQ(ReadFile(Dir.File("out.txt")), "to-out\nto-err\n");

  TChildProcess Piped("/bin/sh", {"-c", "echo 4711; exec sleep 30"}, {}, TChildProcess::TOutput::Pipe);
  char Line[8] = {};
  ASSERT_EQ(::read(Piped.OutPipe(), Line, 5), 5);
  EXPECT_EQ(std::string(Line), "4711\n");
  EXPECT_FALSE(Piped.TryWait());
  Piped.Kill(SIGTERM);
  const TProcessStatus& S = Piped.Wait();
  EXPECT_FALSE(S.Exited);
  EXPECT_EQ(S.Signal, SIGTERM);

  // One still running when its owner ends is killed and reaped: no child is left.
  pid_t Pid = -1;
  {
    TChildProcess Left("/bin/sh", {"-c", "exec sleep 30"});
    Pid = Left.Pid();
    ASSERT_GT(Pid, 0);
  }
  EXPECT_NE(::kill(Pid, 0), 0);
}

TEST(FileDescriptorTest, ClosedOnceAndMovable) {
  const size_t Before = OpenDescriptors();
  {
    TPipe P = TPipe::Create();
    EXPECT_EQ(OpenDescriptors(), Before + 2);
    TFileDescriptor Moved = std::move(P.Read);
    EXPECT_FALSE(P.Read);
    EXPECT_TRUE(Moved);
    const int Raw = P.Write.Release();
    EXPECT_FALSE(P.Write);
    TFileDescriptor Again(Raw);
  }
  EXPECT_EQ(OpenDescriptors(), Before);
}

}  // namespace
