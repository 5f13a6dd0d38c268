#pragma once
#include <string>

class TMemoryLogAppender;

//! The process's debug log (a memory appender on "Global" at debug level, 524,288 characters) and the
//! set of source files whose details were already logged.
class TDebugHelper {
public:
  static constexpr size_t DEBUG_LOG_CAPACITY = 524288;

  static TMemoryLogAppender& DebugLog();
  static std::string GetLogText();
  //! Empties the debug log and the set of described names.
  static void ClearLog();
  static void MarkDescribed(const std::string& Name);
  static bool IsDescribed(const std::string& Name);
};
