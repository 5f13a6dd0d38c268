#include <gtest/gtest.h>

#include <thread>
#include <vector>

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
  EXPECT_NE(CmdText.find("] [info]\thello\r\n"), std::string::npos);
  EXPECT_NE(CmdText.find("] [error]\tbad\r\n"), std::string::npos);
  EXPECT_EQ(CmdText.find("quiet"), std::string::npos);
  std::string ErrText = ReadFile(Dir.File("err.log"));
  EXPECT_EQ(ErrText.find("hello"), std::string::npos);
  EXPECT_NE(ErrText.find("[error]\tbad"), std::string::npos);
  EXPECT_EQ(Mem.Lines().size(), 3u);
  // "[" + yyyy-mm-dd hh:mm:ss:zzz + "] "
  ASSERT_GE(CmdText.size(), 26u);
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
  File.Level = 0;
  L.AddAppender(&Mem);
  L.AddAppender(&File);
  constexpr int THREADS = 4, LINES = 5000;
  const std::string Text(40, 'x');
  std::vector<std::thread> Threads;
  for (int T = 0; T < THREADS; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < LINES; ++I) L.Debug(std::to_string(T) + " " + Text);
    });
  for (std::thread& T : Threads) T.join();
  L.RemoveAppender(&Mem);
  L.RemoveAppender(&File);
  ASSERT_EQ(Mem.Lines().size(), static_cast<size_t>(THREADS * LINES));
  for (const std::string& Line : Mem.Lines()) {
    ASSERT_EQ(Line.size(), Mem.Lines().front().size()) << Line;
    ASSERT_EQ(Line.substr(Line.size() - Text.size()), Text) << Line;
  }
  const std::string FileText = ReadFile(Dir.File("threads.log"));
  size_t Lines = 0;
  for (size_t P = FileText.find("\r\n"); P != std::string::npos; P = FileText.find("\r\n", P + 2)) ++Lines;
  EXPECT_EQ(Lines, static_cast<size_t>(THREADS * LINES));
}

TEST(Log, SameLoggerObjectForTheSameName) {
  EXPECT_EQ(&TLog::GetLogger("cmdline"), &TLog::GetLogger("cmdline"));
  EXPECT_EQ(&TLog::Global(), &TLog::GetLogger("Global"));
}

TEST(Log, EmptyFileNameWritesNothingAndNeverFails) {
  TFileLogAppender A;
  EXPECT_NO_THROW(A.Append("x"));
}

TEST(Log, UnopenableLogFileRaisesInOutError) {
  TTempDir Dir;
  TFileLogAppender A(Dir.File("missing-folder/x.log"));
  EXPECT_THROW(A.Append("x"), EInOutError);
}

TEST(Log, MemoryLogTrimsOnThe1001stAppend) {
  TMemoryLogAppender M(524288);
  std::string Msg(1000, 'a');
  for (int I = 0; I < 1000; ++I) M.Append(Msg);
  EXPECT_GT(M.GetText().size(), 524288u);  // may grow between trims
  M.Append("last");
  std::string T = M.GetText();
  EXPECT_EQ(T.substr(0, 6), "......");
  EXPECT_LE(T.size(), 524288u);
  EXPECT_EQ(T.substr(T.size() - 4), "last");
}

TEST(Log, DebugLogReceivesGlobalDebugLines) {
  TLog::Global().Debug("debug-marker-42");
  EXPECT_NE(TDebugHelper::GetLogText().find("[debug]\tdebug-marker-42"), std::string::npos);
  TDebugHelper::MarkDescribed("a.xml");
  EXPECT_TRUE(TDebugHelper::IsDescribed("a.xml"));
  TDebugHelper::ClearLog();
  EXPECT_FALSE(TDebugHelper::IsDescribed("a.xml"));
  EXPECT_EQ(TDebugHelper::GetLogText().find("debug-marker-42"), std::string::npos);
}
