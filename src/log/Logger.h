#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "log/LogAppender.h"

//! A named logger: passes each message to its appenders in the order they were attached. Threads may
//! log at once (the loads of a folder run side by side): one message reaches the appenders at a time.
class TLogger {
public:
  explicit TLogger(std::string Name) : FName(std::move(Name)) {}
  const std::string& Name() const { return FName; }

  void AddAppender(TLogAppender* Appender);
  void RemoveAppender(TLogAppender* Appender);

  void Log(TLogLevel Level, const std::string& Text);
  //! True when some appender takes messages of Level: a message that is costly to build is built
  //! only then.
  bool Wants(TLogLevel Level);
  void Debug(const std::string& Text) { Log(TLogLevel::Debug, Text); }
  void Info(const std::string& Text) { Log(TLogLevel::Info, Text); }
  void Warn(const std::string& Text) { Log(TLogLevel::Warn, Text); }
  void Error(const std::string& Text) { Log(TLogLevel::Error, Text); }
  void Fatal(const std::string& Text) { Log(TLogLevel::Fatal, Text); }

private:
  std::string FName;
  std::vector<TLogAppender*> FAppenders;  // not owned
  // Recursive: an appender that logs while it appends must not deadlock.
  std::recursive_mutex FMutex;
};
