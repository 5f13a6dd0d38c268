#pragma once
#include <cstdint>
#include <string>

//! Log levels; the value is the threshold compared with an appender's Level.
enum class TLogLevel : uint8_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

//! The prefix written before a message of that level ("[info]\t", ...).
const char* LogLevelPrefix(TLogLevel Level);

//! Receives the lines a logger passes on. Not owned by the loggers it is attached to.
class TLogAppender {
public:
  virtual ~TLogAppender() = default;
  //! Threshold: a message reaches this appender when its level is at least Level.
  uint8_t Level = 0;
  //! Text already carries the level prefix.
  virtual void Append(const std::string& Text) = 0;
};
