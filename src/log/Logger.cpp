/*
 * Hands each logged message, prefixed with its level's tag, to a logger's appenders in attach
 * order while the logger's recursive mutex is held; Wants applies the same threshold test without
 * building any text.
 */
#include "log/Logger.h"

#include <algorithm>

const char* LogLevelPrefix(TLogLevel Level) {
  switch (Level) {
    case TLogLevel::Debug: return "[debug]\t";
    case TLogLevel::Info: return "[info]\t";
    case TLogLevel::Warn: return "[warn]\t";
    case TLogLevel::Error: return "[error]\t";
    case TLogLevel::Fatal: return "[fatal]\t";
  }
  // Reached only for a value outside the five named levels.
  return "";
}

void TLogger::AddAppender(TLogAppender* Appender) {
  std::lock_guard<std::recursive_mutex> Lock(FMutex);
  FAppenders.push_back(Appender);
}

void TLogger::RemoveAppender(TLogAppender* Appender) {
  std::lock_guard<std::recursive_mutex> Lock(FMutex);
  FAppenders.erase(std::remove(FAppenders.begin(), FAppenders.end(), Appender), FAppenders.end());
}

void TLogger::Log(TLogLevel Level, const std::string& Text) {
  auto L = static_cast<uint8_t>(Level);
  std::lock_guard<std::recursive_mutex> Lock(FMutex);
  // Example: a Warn message (2) reaches an appender whose Level is 1, but not one whose Level is
  // 3.
  for (TLogAppender* A : FAppenders)
    if (L >= A->Level) A->Append(LogLevelPrefix(Level) + Text);
}

bool TLogger::Wants(TLogLevel Level) {
  auto L = static_cast<uint8_t>(Level);
  std::lock_guard<std::recursive_mutex> Lock(FMutex);
  return std::any_of(FAppenders.begin(), FAppenders.end(), [L](const TLogAppender* A) { return L >= A->Level; });
}
