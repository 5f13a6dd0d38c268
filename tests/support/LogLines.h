#pragma once
// The lines a test's code logs to the global logger while an object of this class lives.
#include <string>

#include "log/Log.h"
#include "log/MemoryLogAppender.h"

class TLogLines {
public:
  TLogLines() { TLog::Global().AddAppender(&FLines); }
  ~TLogLines() { TLog::Global().RemoveAppender(&FLines); }
  TLogLines(const TLogLines&) = delete;
  TLogLines& operator=(const TLogLines&) = delete;

  //! Every line so far, joined with "\r\n".
  std::string Text() const { return FLines.GetText(); }
  const TMemoryLogAppender& Appender() const { return FLines; }

private:
  TMemoryLogAppender FLines;
};
