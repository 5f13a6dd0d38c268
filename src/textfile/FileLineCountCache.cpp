/*
 * Caches line counts for the whole process in two maps keyed by file name, under one mutex. One
 * map holds the counts and the other holds a stamp built from the file's modification time and
 * size. A count is reused only while the stamp is unchanged; otherwise the file is counted again.
 */
#include "textfile/FileLineCountCache.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "textfile/TxtFileLineCounter.h"

namespace {

struct TCache {
  std::mutex Lock;
  std::unordered_map<std::string, int64_t> Counts;
  std::unordered_map<std::string, std::string> Times;
};

TCache& Cache() {
  // A function-local static is initialised once, even with concurrent first calls.
  static TCache C;
  return C;
}

}  // namespace

std::string TFileLineCountCache::FileTimeText(const std::string& FileName) {
  struct stat St {};
  if (::stat(FileName.c_str(), &St) != 0) return "";
  // For example, 12 seconds, 5 nanoseconds and 300 bytes give "12.5/300".
  return std::to_string(St.st_mtim.tv_sec) + "." + std::to_string(St.st_mtim.tv_nsec) + "/" +
         std::to_string(St.st_size);
}

int64_t TFileLineCountCache::CachedLineCount(const std::string& FileName) {
  std::string Time = FileTimeText(FileName);
  TCache& C = Cache();
  {
    std::lock_guard<std::mutex> Guard(C.Lock);
    auto It = C.Times.find(FileName);
    // An empty stamp never matches, so a file that stat fails on is counted on every call.
    if (!Time.empty() && It != C.Times.end() && It->second == Time) return C.Counts[FileName];
  }
  // Counting happens outside the lock, so a long count does not block other files. Two threads may
  // count the same file, and the later store wins.
  int64_t Count = CountLines(FileName);
  std::lock_guard<std::mutex> Guard(C.Lock);
  C.Counts[FileName] = Count;
  C.Times[FileName] = Time;
  return Count;
}

void TFileLineCountCache::Clear() {
  TCache& C = Cache();
  std::lock_guard<std::mutex> Guard(C.Lock);
  C.Counts.clear();
  C.Times.clear();
}

int64_t CachedLineCount(const std::string& FileName) { return TFileLineCountCache::CachedLineCount(FileName); }
