#pragma once
// The reading pass on a thread of its own, or on the caller's for a small file (private to source/).
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "source/XmlRecordSplitter.h"

//! The reading pass on a thread of its own: parsing and building the next records overlaps the
//! caller's work on the current one (converting and writing it). Records come out in document order;
//! they are handed over in batches, one document per batch, and at most MAX_BATCHES_AHEAD batches
//! wait, so memory stays bounded. The documents of batches read are handed back and reused, so that
//! their memory is released and taken again on the reading thread. An error comes out after the
//! records before it.
class TXmlRecordReadAhead {
public:
  static constexpr size_t BATCH_RECORDS = 64;
  static constexpr size_t MAX_BATCHES_AHEAD = 16;
  //! A file of at most this many records is read on the caller's thread, a batch when it is asked
  //! for: for so few records a thread of its own costs more than it overlaps.
  static constexpr int SMALL_RECORDS = 256;

  //! Records counts the file's records (as surveyed). With a Start, the pass reads its text instead
  //! of the file and begins at its place: the first batch starts with the record after the ones
  //! before it. KeepBlankText as for TXmlRecordSplitter.
  TXmlRecordReadAhead(std::string FileName, std::vector<std::string> Steps, std::string RecordName, int Records,
                      std::shared_ptr<const TXmlTextStart> Start = nullptr, bool KeepBlankText = true)
      : FFileName(std::move(FileName)), FSteps(std::move(Steps)), FRecordName(std::move(RecordName)),
        FStart(std::move(Start)), FKeepBlankText(KeepBlankText) {
    if (Records > SMALL_RECORDS) FThread = std::thread([this] { Produce(); });
  }
  TXmlRecordReadAhead(const TXmlRecordReadAhead&) = delete;
  TXmlRecordReadAhead& operator=(const TXmlRecordReadAhead&) = delete;
  ~TXmlRecordReadAhead() {
    if (!FThread.joinable()) return;
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

  //! The next batch of records: a document whose top-level elements are the records, in document
  //! order, or nullptr when none is left. Rethrows the scan's error, again on every later call.
  std::unique_ptr<pugi::xml_document> NextBatch() {
    if (!FThread.joinable()) return ReadHere();
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [&] { return !FQueue.empty() || FDone; });
    if (FQueue.empty()) {
      if (FError) std::rethrow_exception(FError);
      return nullptr;
    }
    TBatch Batch = std::move(FQueue.front());
    FQueue.pop_front();
    Lock.unlock();
    FChanged.notify_all();
    return Batch;
  }

  //! Takes back a batch the caller is done with, for reuse.
  void Recycle(std::unique_ptr<pugi::xml_document> Batch) {
    std::lock_guard<std::mutex> Lock(FMutex);
    FFree.push_back(std::move(Batch));
  }

private:
  //! A batch: its records are the document's top-level elements.
  using TBatch = std::unique_ptr<pugi::xml_document>;

  //! A document for the next batch: one handed back, or a new one.
  TBatch Take() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      if (!FFree.empty()) {
        TBatch Batch = std::move(FFree.back());
        FFree.pop_back();
        return Batch;
      }
    }
    return std::make_unique<pugi::xml_document>();
  }

  //! Hands Batch over; false when the reader stops.
  bool Hand(TBatch Batch) {
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [&] { return FQueue.size() < MAX_BATCHES_AHEAD || FStop; });
    if (FStop) return false;
    FQueue.push_back(std::move(Batch));
    Lock.unlock();
    FChanged.notify_all();
    return true;
  }

  //! Reads every batch of Source; false when the reader stops.
  template <class TSource>
  bool ProduceFrom(TSource& Source) {
    for (;;) {
      TBatch Batch = Take();
      if (Source.NextRecords(*Batch, BATCH_RECORDS) == 0) return true;
      if (!Hand(std::move(Batch))) return false;
    }
  }

  std::unique_ptr<TXmlRecordSplitter> NewSplitter() const {
    if (!FStart) return std::make_unique<TXmlRecordSplitter>(FFileName, FSteps, FRecordName, FKeepBlankText);
    return std::make_unique<TXmlRecordSplitter>(FFileName, FStart->Text, FSteps, FRecordName, &FStart->Place,
                                                FKeepBlankText);
  }

  //! The full parser's pass reads the file, passing over the records before the start.
  std::unique_ptr<TXmlRecordScanBatches> NewScan() const {
    auto Scan = std::make_unique<TXmlRecordScanBatches>(FFileName, FSteps, FRecordName);
    if (FStart) Scan->SkipRecords(FStart->Records);
    return Scan;
  }

  //! The next batch read on the caller's thread: the same records, in the same order, as Produce
  //! hands over, and the same error after them.
  TBatch ReadHere() {
    if (FError) std::rethrow_exception(FError);
    if (FDone) return nullptr;
    try {
      TBatch Batch = Take();
      size_t Count = 0;
      bool Split = !FScan;
      if (Split) {
        try {
          if (!FSplitter) FSplitter = NewSplitter();
          Count = FSplitter->NextRecords(*Batch, BATCH_RECORDS);
        } catch (const EXmlNeedsFullParser&) {
          Split = false;  // raised before the first record
          FSplitter.reset();
        }
      }
      if (!Split) {
        if (!FScan) FScan = NewScan();
        Count = FScan->NextRecords(*Batch, BATCH_RECORDS);
      }
      if (Count > 0) return Batch;
    } catch (...) {
      FError = std::current_exception();
      FDone = true;
      throw;
    }
    FDone = true;
    return nullptr;
  }

  void Produce() {
    try {
      bool Split = true;
      try {
        if (!ProduceFrom(*NewSplitter())) return;
      } catch (const EXmlNeedsFullParser&) {
        Split = false;  // raised before the first record
      }
      if (!Split && !ProduceFrom(*NewScan())) return;
    } catch (...) {
      std::lock_guard<std::mutex> Lock(FMutex);
      FError = std::current_exception();
    }
    std::lock_guard<std::mutex> Lock(FMutex);
    FDone = true;
    FChanged.notify_all();
  }

  std::string FFileName;
  std::vector<std::string> FSteps;
  std::string FRecordName;
  std::shared_ptr<const TXmlTextStart> FStart;
  bool FKeepBlankText = true;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<TBatch> FQueue;
  std::vector<TBatch> FFree;  // documents of batches the caller is done with, for reuse
  std::exception_ptr FError;
  bool FDone = false;
  bool FStop = false;
  // The sources read on the caller's thread (a small file).
  std::unique_ptr<TXmlRecordSplitter> FSplitter;
  std::unique_ptr<TXmlRecordScanBatches> FScan;
  std::thread FThread;  // last: started once every other member is ready (none for a small file)
};
