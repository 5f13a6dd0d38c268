#include <gtest/gtest.h>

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
