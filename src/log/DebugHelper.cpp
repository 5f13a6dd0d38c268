/*
 * Keeps one process-wide memory debug log and a set of names already described, each a
 * function-local static built on first use. A mutex guards the set, and ClearLog empties both, so
 * every name counts as undescribed again.
 */
#include "log/DebugHelper.h"

#include <mutex>
#include <set>

#include "log/MemoryLogAppender.h"

namespace {
std::set<std::string>& Described() {
  static std::set<std::string> S;
  return S;
}
std::mutex& DescribedLock() {
  static std::mutex M;
  return M;
}
}  // namespace

// The log holds DEBUG_LOG_CAPACITY characters; TLog::GetLogger attaches it when the "Global"
// logger is first created.
TMemoryLogAppender& TDebugHelper::DebugLog() {
  static TMemoryLogAppender Log(DEBUG_LOG_CAPACITY);
  return Log;
}

std::string TDebugHelper::GetLogText() { return DebugLog().GetText(); }

void TDebugHelper::ClearLog() {
  DebugLog().Clear();
  std::lock_guard<std::mutex> G(DescribedLock());
  Described().clear();
}

void TDebugHelper::MarkDescribed(const std::string& Name) {
  std::lock_guard<std::mutex> G(DescribedLock());
  Described().insert(Name);
}

bool TDebugHelper::IsDescribed(const std::string& Name) {
  std::lock_guard<std::mutex> G(DescribedLock());
  return Described().count(Name) > 0;
}
