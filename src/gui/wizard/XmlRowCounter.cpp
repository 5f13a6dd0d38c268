/*
 * Counts the rows of a whole XML file on a worker thread. Start resets the shared state and
 * launches Run. Run reads the file with its own TXmlReader, watches FStop and publishes its
 * progress through FBytesDone. It then stores rows or an error under the mutex and sets FFinished
 * with release order, which pairs with Finished's acquire. The window thread polls Percent,
 * Finished, Rows and Error.
 */
#include "gui/wizard/XmlRowCounter.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>

#include "log/Log.h"
#include "source/XmlReader.h"

TXmlRowCounter::~TXmlRowCounter() { Cancel(); }

void TXmlRowCounter::Start(const std::string& FileName, const std::string& DataItem, int Sublevel,
                           const std::string& RecordOn) {
  // Joins the previous thread before its fields are reset and FThread is reassigned; assigning to
  // a joinable std::thread calls std::terminate.
  Cancel();
  std::error_code Ec;
  const auto Size = std::filesystem::file_size(FileName, Ec);
  // A size that cannot be read becomes 0, and Percent then reports 0.
  FFileBytes = Ec ? 0 : static_cast<uint64_t>(Size);
  FStop.store(false);
  FFinished.store(false);
  FBytesDone.store(0);
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FRows.reset();
    FError.clear();
  }
  // The strings are captured by value, so the thread keeps its own copies whatever happens to the
  // caller's.
  FThread = std::thread([this, FileName, DataItem, Sublevel, RecordOn] { Run(FileName, DataItem, Sublevel, RecordOn); });
}

void TXmlRowCounter::Run(std::string FileName, std::string DataItem, int Sublevel, std::string RecordOn) {
  std::optional<int64_t> Rows;
  std::string Error;
  try {
    // A reader of its own: the page's reader stays on the window's thread.
    TXmlReader Reader;
    Reader.SetFileName(FileName);
    Reader.SetDataItem(DataItem);
    // A sublevel below 1 is raised to 1.
    Reader.SetSublevel(std::max(1, Sublevel));
    Reader.SetRecordOn(RecordOn);
    Rows = Reader.CountAllRows(FStop, &FBytesDone);
  } catch (const std::exception& E) {
    Error = E.what();
    TLog::Global().Debug("XmlRowCounter: " + Error);
  }
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FRows = Rows;
    // No rows and no error means the count ended without a result after a stop, so the stored text
    // is the translated stop message. With rows, Error stays empty.
    FError = Rows || !Error.empty() ? Error : QCoreApplication::translate("TXmlRowCounter", "The count was stopped.").toStdString();
  }
  FFinished.store(true, std::memory_order_release);
}

void TXmlRowCounter::Cancel() {
  if (!FThread.joinable()) return;
  FStop.store(true);
  FThread.join();
}

void TXmlRowCounter::Await() {
  if (FThread.joinable()) FThread.join();
}

int TXmlRowCounter::Percent() const {
  // Avoids dividing by zero when the file size is unknown.
  if (FFileBytes == 0) return 0;
  const uint64_t Done = std::min(FBytesDone.load(std::memory_order_relaxed), FFileBytes);
  // Capped at 99, so 100 never shows before Finished; 50 MB done of 200 MB gives 25.
  return static_cast<int>(std::min<uint64_t>(99, Done * 100 / FFileBytes));
}

std::optional<int64_t> TXmlRowCounter::Rows() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FRows;
}

std::string TXmlRowCounter::Error() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FError;
}
