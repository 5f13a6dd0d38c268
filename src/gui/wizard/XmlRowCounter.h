#pragma once
// The source page's count of the rows of a whole XML file, on a thread of its own: the page shows
// the first records at once and the count when it comes, with its progress meanwhile. Starting a
// new count, Cancel and the counter's end stop the count under way and wait for its thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TXmlRowCounter {
public:
  TXmlRowCounter() = default;
  TXmlRowCounter(const TXmlRowCounter&) = delete;
  TXmlRowCounter& operator=(const TXmlRowCounter&) = delete;
  ~TXmlRowCounter();

  //! Counts the rows the reader's settings give in FileName (the count under way is stopped first).
  void Start(const std::string& FileName, const std::string& DataItem, int Sublevel, const std::string& RecordOn);
  //! Stops the count under way, if any, and forgets it.
  void Cancel();
  //! Waits until the count under way has ended.
  void Await();

  //! The count started has ended (with rows or an error).
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  //! Percent of the file read, 0 to 99 while the count runs.
  int Percent() const;
  //! After Finished: the rows, or nothing when the count failed (Error says why).
  std::optional<int64_t> Rows() const;
  std::string Error() const;

private:
  void Run(std::string FileName, std::string DataItem, int Sublevel, std::string RecordOn);

  std::atomic<bool> FStop{false};
  std::atomic<bool> FFinished{false};
  std::atomic<uint64_t> FBytesDone{0};
  uint64_t FFileBytes = 0;
  mutable std::mutex FMutex;
  std::optional<int64_t> FRows;
  std::string FError;
  std::thread FThread;
};
