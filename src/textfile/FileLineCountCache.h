#pragma once
// Process-wide cache of line counts, keyed by file name and the file's last-write time, so that a
// source is counted once per change however often it is described or opened. Thread-safe.
#include <cstdint>
#include <string>

class TFileLineCountCache {
public:
  //! The cached count when the stored last-write time equals the file's current one; otherwise
  //! counts the file (CountLines) and stores the new count and time.
  static int64_t CachedLineCount(const std::string& FileName);
  //! Drops every entry.
  static void Clear();
  //! The file's last-write time (and size) as the text stored beside a count; empty when the file
  //! cannot be examined.
  static std::string FileTimeText(const std::string& FileName);
};

//! TFileLineCountCache::CachedLineCount(FileName).
int64_t CachedLineCount(const std::string& FileName);
