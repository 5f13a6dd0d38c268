/*
 * Tests of the logging layer: loggers fetched by name pass each line to the appenders whose level
 * threshold it meets, file appenders write stamped, CRLF-ended lines, and AppendLogLine and
 * AppendLogLines append text to a path. The tests cover threads and a second process writing at
 * once, a log file that is removed, renamed, replaced or emptied between lines, and paths that
 * cannot be opened, written to, or are not regular files. They also cover memory log trimming and
 * the debug helper's log. Appenders are stack locals handed over by pointer, so each test removes
 * them from its logger before they go out of scope and before it reads what they got.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log/DebugHelper.h"
#include "log/FileLogAppender.h"
#include "log/Log.h"
#include "log/MemoryLogAppender.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;

TEST(Log, LevelsReachOnlyAppendersWhoseThresholdTheyMeet) {
  TTempDir Dir;
  TLogger& L = TLog::GetLogger("levels-test");
  TFileLogAppender Cmd(Dir.File("cmd.log"));
  // Cmd's threshold of 1 takes info and error but not debug, and Err's threshold of 3 takes only
  // error. So debug ranks below 1, info from 1 up to below 3, and error at 3 or above.
  Cmd.Level = 1;
  TFileLogAppender Err(Dir.File("err.log"));
  Err.Level = 3;
  TMemoryLogAppender Mem;
  L.AddAppender(&Cmd);
  L.AddAppender(&Err);
  L.AddAppender(&Mem);
  L.Info("hello");
  L.Debug("quiet");
  L.Error("bad");
  L.RemoveAppender(&Cmd);
  L.RemoveAppender(&Err);
  L.RemoveAppender(&Mem);

  std::string CmdText = ReadFile(Dir.File("cmd.log"));
  // A file line is the stamp, the level in brackets, a tab, the text and CRLF.
  EXPECT_NE(CmdText.find("] [info]\thello\r\n"), std::string::npos);
  EXPECT_NE(CmdText.find("] [error]\tbad\r\n"), std::string::npos);
  EXPECT_EQ(CmdText.find("quiet"), std::string::npos);
  std::string ErrText = ReadFile(Dir.File("err.log"));
  EXPECT_EQ(ErrText.find("hello"), std::string::npos);
  EXPECT_NE(ErrText.find("[error]\tbad"), std::string::npos);
  // The memory appender's threshold is left at its default, so all three lines reach it, debug
  // included.
  EXPECT_EQ(Mem.Lines().size(), 3u);
  // "[" + yyyy-mm-dd hh:mm:ss:zzz + "] "
  ASSERT_GE(CmdText.size(), 26u);
  // Positions in the stamp "[yyyy-mm-dd hh:mm:ss:zzz] ": 0 is the opening bracket, 20 is the colon
  // before the milliseconds (after "ss" at 18–19), and 24 is the closing bracket.
  EXPECT_EQ(CmdText[0], '[');
  EXPECT_EQ(CmdText[24], ']');
  EXPECT_EQ(CmdText[20], ':');
}

// The loads of a folder that run side by side log from their own threads into the same appenders.
TEST(Log, ThreadsLoggingAtOnceLoseAndMangleNothing) {
  TTempDir Dir;
  TLogger& L = TLog::GetLogger("threads-test");
  TMemoryLogAppender Mem;
  TFileLogAppender File(Dir.File("threads.log"));
  // Threshold 0 lets the debug lines below into the file, unlike Cmd's threshold of 1 in the
  // previous test.
  File.Level = 0;
  L.AddAppender(&Mem);
  L.AddAppender(&File);
  constexpr int THREADS = 4, LINES = 5000;
  // Every line ends in the same 40-character tail, so a line torn or spliced by another thread
  // shows as a wrong length or a wrong ending.
  const std::string Text(40, 'x');
  std::vector<std::thread> Threads;
  for (int T = 0; T < THREADS; ++T)
    Threads.emplace_back([&, T] {
      // Four threads of 5000 lines each make 20000 lines. The thread number is one digit, so every
      // line has the same length.
      for (int I = 0; I < LINES; ++I) L.Debug(std::to_string(T) + " " + Text);
    });
  for (std::thread& T : Threads) T.join();
  L.RemoveAppender(&Mem);
  L.RemoveAppender(&File);
  ASSERT_EQ(Mem.Lines().size(), static_cast<size_t>(THREADS * LINES));
  for (const std::string& Line : Mem.Lines()) {
    // Equal length against the first line catches lines merged or cut off, because the lines
    // differ only in that one digit.
    ASSERT_EQ(Line.size(), Mem.Lines().front().size()) << Line;
    ASSERT_EQ(Line.substr(Line.size() - Text.size()), Text) << Line;
  }
  const std::string FileText = ReadFile(Dir.File("threads.log"));
  size_t Lines = 0;
  // The lines are counted by their CRLF endings; P + 2 steps past the ending just found. Exactly
  // 20000 means none was lost or split.
  for (size_t P = FileText.find("\r\n"); P != std::string::npos; P = FileText.find("\r\n", P + 2)) ++Lines;
  EXPECT_EQ(Lines, static_cast<size_t>(THREADS * LINES));
}

namespace {

//! The texts of a log file's lines, their time stamps checked and taken off.
std::vector<std::string> LoggedTexts(const std::string& FileName) {
  // A missing file gives an empty list, so a case that expects nothing at a path passes whether or
  // not the file exists.
  std::vector<std::string> Texts;
  if (!std::filesystem::exists(FileName)) return Texts;
  const std::string All = ReadFile(FileName);
  for (size_t From = 0; From < All.size();) {
    const size_t End = All.find("\r\n", From);
    if (End == std::string::npos) {
      // A tail without CRLF is kept with a marker, so the comparison fails visibly instead of
      // dropping it.
      Texts.push_back("unended line: " + All.substr(From));
      break;
    }
    const std::string Line = All.substr(From, End - From);
    // "[" + yyyy-mm-dd hh:mm:ss:zzz + "] "
    if (Line.size() >= 26 && Line[0] == '[' && Line[24] == ']' && Line[25] == ' ') Texts.push_back(Line.substr(26));
    else Texts.push_back("foreign line: " + Line);
    // Moves past the CRLF. A line whose stamp did not match is kept as "foreign", so it cannot
    // pass for a logged text.
    From = End + 2;
  }
  return Texts;
}

}  // namespace

// The log stays open between lines; whatever happens to the file meanwhile, each line goes where the
// path leads when it is written, and lines added at the end by someone else are never overwritten.
TEST(Log, EveryLineGoesToTheFileThePathNamesWhenItIsWritten) {
  using TTexts = std::vector<std::string>;
  // Meanwhile runs between the first line and the next two; AtPath and AtMoved are the texts each
  // path must hold afterwards.
  struct TCase {
    const char* Name;
    std::function<void(const std::string& Path, const std::string& Moved)> Meanwhile;
    TTexts AtPath;
    TTexts AtMoved;
  } Cases[] = {
      {"removed", [](const std::string& Path, const std::string&) { std::filesystem::remove(Path); },
       {"after 1", "after 2"}, {}},
      {"renamed", [](const std::string& Path, const std::string& Moved) { std::filesystem::rename(Path, Moved); },
       {"after 1", "after 2"}, {"before"}},
      {"replaced by another file",
       [](const std::string& Path, const std::string& Moved) {
         // The line carries its own well-formed stamp, so LoggedTexts reports it as "other" rather
         // than as foreign.
         TestSupport::WriteFile(Moved, "[2001-02-03 04:05:06:007] other\r\n");
         std::filesystem::rename(Moved, Path);
       },
       {"other", "after 1", "after 2"}, {}},
      {"folder removed and made again",
       [](const std::string& Path, const std::string&) {
         const auto Folder = std::filesystem::path(Path).parent_path();
         // The folder comes back empty, so "before" is gone and the later lines must make a new
         // file at the path.
         std::filesystem::remove_all(Folder);
         std::filesystem::create_directory(Folder);
       },
       {"after 1", "after 2"}, {}},
      {"emptied in place", [](const std::string& Path, const std::string&) { std::filesystem::resize_file(Path, 0); },
       {"after 1", "after 2"}, {}},
      {"appended to by another writer",
       [](const std::string& Path, const std::string&) {
         FILE* F = std::fopen(Path.c_str(), "ab");
         ASSERT_NE(F, nullptr);
         // The expected list puts "after 1" behind "other", so the later lines must go after this
         // writer's line, not over it.
         std::fputs("[2001-02-03 04:05:06:007] other\r\n", F);
         std::fclose(F);
       },
       {"before", "other", "after 1", "after 2"}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    std::filesystem::create_directory(Dir.File("logs"));
    const std::string Path = Dir.File("logs/run.log"), Moved = Dir.File("moved.log");
    AppendLogLine(Path, "before");
    C.Meanwhile(Path, Moved);
    AppendLogLine(Path, "after 1");
    AppendLogLine(Path, "after 2");
    EXPECT_EQ(LoggedTexts(Path), C.AtPath);
    EXPECT_EQ(LoggedTexts(Moved), C.AtMoved);
  }
}

// Several writers of one log: two loggers of this process on their own threads, and another process
// that appends its lines four at a time. Each line arrives whole and in its writer's order, and the
// lines appended at once stay together.
TEST(Log, WritersOfOneFileInterleaveWholeLines) {
  TTempDir Dir;
  const std::string Path = Dir.File("shared.log");
  constexpr int LINES = 2000, AT_ONCE = 4;
  const std::string Pad(100, 'p');
  const auto Text = [&Pad](const std::string& Who, int I) { return Who + " " + std::to_string(I) + " " + Pad; };
  // The child appends with AppendLogLines only and leaves by _exit, so it runs none of the
  // parent's test teardown or static destructors.
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    int Code = 0;
    try {
      // 2000 lines in steps of 4 make 500 calls, each handing over four lines at once.
      for (int I = 0; I < LINES; I += AT_ONCE) {
        std::vector<std::string> Lines;
        // The level tag is written by hand so these lines take the same form as the loggers' lines
        // and pass the same check below.
        for (int K = I; K < I + AT_ONCE; ++K) Lines.push_back("[info]\t" + Text("process", K));
        AppendLogLines(Path, Lines);
      }
    } catch (...) {
      // Any exception turns into exit code 1, which the parent's waitpid check reports as a
      // failure.
      Code = 1;
    }
    ::_exit(Code);
  }
  TLogger& First = TLog::GetLogger("shared-file-1");
  TLogger& Second = TLog::GetLogger("shared-file-2");
  // Two appenders on one path, each under its own logger. With the child that makes three writers
  // of one file.
  TFileLogAppender A(Path), B(Path);
  First.AddAppender(&A);
  Second.AddAppender(&B);
  std::thread T1([&] {
    for (int I = 0; I < LINES; ++I) First.Info(Text("first", I));
  });
  std::thread T2([&] {
    for (int I = 0; I < LINES; ++I) Second.Info(Text("second", I));
  });
  T1.join();
  T2.join();
  First.RemoveAppender(&A);
  Second.RemoveAppender(&B);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);

  // Next holds, for each writer, the index its next line must carry. That enforces each writer's
  // own order.
  std::map<std::string, int> Next{{"first", 0}, {"second", 0}, {"process", 0}};
  std::string Before;
  for (const std::string& Line : LoggedTexts(Path)) {
    ASSERT_EQ(Line.rfind("[info]\t", 0), 0u) << Line;
    // The writer's name lies between the 7-character "[info]\t" and the first space;
    // "[info]\tfirst 12 ppp…" gives "first".
    const std::string Who = Line.substr(7, Line.find(' ') - 7);
    ASSERT_EQ(Next.count(Who), 1u) << Line;
    // Comparing the whole line catches a torn line or a pad of the wrong length.
    ASSERT_EQ(Line, "[info]\t" + Text(Who, Next[Who])) << Line;
    // A process line whose index is not a multiple of 4 continues a batch, so the line before it
    // must also be the process's. Index 5, for instance, must directly follow index 4.
    if (Who == "process" && Next[Who] % AT_ONCE != 0) ASSERT_EQ(Before, "process") << Line;
    ++Next[Who];
    Before = Who;
  }
  // Every writer must have delivered all 2000 of its lines.
  for (const auto& [Who, Count] : Next) EXPECT_EQ(Count, LINES) << Who;
}

// GetLogger gives one object per name, and Global is the logger named "Global".
TEST(Log, SameLoggerObjectForTheSameName) {
  EXPECT_EQ(&TLog::GetLogger("cmdline"), &TLog::GetLogger("cmdline"));
  EXPECT_EQ(&TLog::Global(), &TLog::GetLogger("Global"));
}

// A default appender has no file name, so Append writes nowhere and raises nothing.
TEST(Log, EmptyFileNameWritesNothingAndNeverFails) {
  TFileLogAppender A;
  EXPECT_NO_THROW(A.Append("x"));
}

// The folder does not exist, so the open fails and raises EInOutError.
TEST(Log, UnopenableLogFileRaisesInOutError) {
  TTempDir Dir;
  TFileLogAppender A(Dir.File("missing-folder/x.log"));
  EXPECT_THROW(A.Append("x"), EInOutError);
}

// A line the system refuses raises on every try, not only on the first one of an open file: a
// regular file whose writes fail (the file size limit stands in for a full disk).
TEST(Log, UnwritableLogFileRaisesOnEveryLine) {
  TTempDir Dir;
  const std::string Path = Dir.File("full.log");
  TestSupport::WriteFile(Path, "");
  // A write past the file size limit would otherwise raise SIGXFSZ and end the process. With the
  // signal ignored, the write just fails.
  struct sigaction Ignore {}, OldAction {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGXFSZ, &Ignore, &OldAction), 0);
  rlimit Old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  rlimit Full = Old;
  // A soft limit of 0 makes any write that grows the empty file fail.
  Full.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Full), 0);
  // Two tries show that the error comes on every line, not only on the first write after an open.
  for (int I = 0; I < 2; ++I) {
    try {
      AppendLogLine(Path, "x");
      ADD_FAILURE() << "line " << I << " was taken";
    } catch (const EInOutError& E) {
      // The message must name the path in quotes.
      EXPECT_NE(std::string(E.what()).find("Cannot write log file \"" + Path + "\""), std::string::npos) << E.what();
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &Old);
  ::sigaction(SIGXFSZ, &OldAction, nullptr);
}

// A log path that leads to no file is refused at once, whatever waits or swallows behind it: a FIFO
// without a reader (the open would wait for one forever, and so would the run), a FIFO with one (a
// line would go to whoever reads there), a device (/dev/null swallows the log). Nothing is written.
struct TNoFileCase {
  const char* Name;
  // The kind decides what the path is made into: a FIFO with no reader, a FIFO with a reader, or
  // /dev/null.
  enum { FifoAlone, FifoRead, Device } Kind;
};

// Lets gtest print a parameter by its name.
void PrintTo(const TNoFileCase& C, std::ostream* Os) { *Os << C.Name; }

class LogPathNoFile : public ::testing::TestWithParam<TNoFileCase> {};

TEST_P(LogPathNoFile, IsRefusedWithoutWaiting) {
  TTempDir Dir;
  std::string Path = Dir.File("run.log");
  // -1 means no reader was opened.
  int Reader = -1;
  if (GetParam().Kind == TNoFileCase::Device) {
    Path = "/dev/null";
  } else {
    // Owner-only FIFO at the log path.
    ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
    // O_NONBLOCK lets the read end open at once without a writer, so the test itself does not
    // wait.
    if (GetParam().Kind == TNoFileCase::FifoRead) Reader = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  for (int I = 0; I < 2; ++I) {
    try {
      // A new appender on each try, so two separate opens must both be refused.
      TFileLogAppender(Path).Append("a line");
      ADD_FAILURE() << "the line was taken";
    } catch (const EInOutError& E) {
      EXPECT_NE(std::string(E.what()).find("Cannot open log file \"" + Path + "\": it is not a regular file"),
                std::string::npos)
          << E.what();
    }
  }
  if (Reader >= 0) {
    char Buf[64];
    // With no writer left, a non-blocking read gives 0, and with no data it gives -1. Either way
    // nothing arrived.
    EXPECT_LE(::read(Reader, Buf, sizeof Buf), 0) << "a line reached the FIFO's reader";
    ::close(Reader);
  }
}

// The lambda gives each instance its case name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Log, LogPathNoFile,
                         ::testing::Values(TNoFileCase{"FifoWithoutReader", TNoFileCase::FifoAlone},
                                           TNoFileCase{"FifoWithReader", TNoFileCase::FifoRead},
                                           TNoFileCase{"DevNull", TNoFileCase::Device}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// 1000 appends of 1000 characters make about 1000000 characters, well over the 524288 limit. The
// text must still be untrimmed after them and trimmed by the next append.
TEST(Log, MemoryLogTrimsOnThe1001stAppend) {
  TMemoryLogAppender M(524288);
  std::string Msg(1000, 'a');
  for (int I = 0; I < 1000; ++I) M.Append(Msg);
  EXPECT_GT(M.GetText().size(), 524288u);  // may grow between trims
  M.Append("last");
  std::string T = M.GetText();
  // A trimmed text begins with a "......" marker, fits the limit and keeps the newest text at its
  // end.
  EXPECT_EQ(T.substr(0, 6), "......");
  EXPECT_LE(T.size(), 524288u);
  EXPECT_EQ(T.substr(T.size() - 4), "last");
}

// Global's debug lines reach the debug helper's text. ClearLog empties that text and forgets the
// files marked as described.
TEST(Log, DebugLogReceivesGlobalDebugLines) {
  TLog::Global().Debug("debug-marker-42");
  EXPECT_NE(TDebugHelper::GetLogText().find("[debug]\tdebug-marker-42"), std::string::npos);
  TDebugHelper::MarkDescribed("a.xml");
  EXPECT_TRUE(TDebugHelper::IsDescribed("a.xml"));
  TDebugHelper::ClearLog();
  EXPECT_FALSE(TDebugHelper::IsDescribed("a.xml"));
  EXPECT_EQ(TDebugHelper::GetLogText().find("debug-marker-42"), std::string::npos);
}
