#pragma once
// The strict pass of a deferred survey on a thread of its own (private to source/).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "source/XmlDocument.h"
#include "source/XmlRecordScan.h"

//! The strict pass of a deferred survey, on a thread of its own, for a text the quick check has left
//! undecided: checks the whole document as the survey's own pass does (every well-formedness rule,
//! the data item path) and expects the number of records the light scanner counts (told by Expect,
//! which may come while the pass runs). Its verdict is kept: Await answers it again on every call.
class TXmlCheckBehind {
public:
  //! Stamp: the file's stamp when it was surveyed; an error met in a file that no longer bears it
  //! is reported as the change.
  TXmlCheckBehind(std::string FileName, std::vector<std::string> Steps, std::string RecordName, std::string Stamp)
      : FFileName(std::move(FileName)), FSteps(std::move(Steps)), FRecordName(std::move(RecordName)),
        FStamp(std::move(Stamp)), FThread([this] { Run(); }) {}
  TXmlCheckBehind(const TXmlCheckBehind&) = delete;
  TXmlCheckBehind& operator=(const TXmlCheckBehind&) = delete;
  ~TXmlCheckBehind() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FStop.store(true);
    }
    FChanged.notify_all();
    FThread.join();
  }

  void Expect(int64_t Records) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FExpected = Records;
    }
    FChanged.notify_all();
  }

  bool Pending() const { return !FDone.load(std::memory_order_acquire); }

  void Await() {
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [&] { return FDone.load(std::memory_order_acquire); });
    if (FError) std::rethrow_exception(FError);
  }

private:
  void Run() {
    std::exception_ptr Error;
    try {
      std::optional<int64_t> Records;
      if (!FStop.load()) {
        TXmlRecordScan Scan(FFileName, FSteps, FRecordName);
        Records = Scan.CountRecords(FStop);
      }
      std::unique_lock<std::mutex> Lock(FMutex);
      FChanged.wait(Lock, [&] { return FExpected || FStop.load(); });
      if (FStop.load()) throw Exception("The check of \"" + FFileName + "\" was stopped");
      // Both passes follow the same path through a well-formed text: a difference means the file
      // was rewritten between them.
      if (*Records != *FExpected) throw Exception(ChangedMessage(FFileName));
    } catch (const EXmlPathMissing& E) {
      Error = std::make_exception_ptr(Exception(E.Message()));
    } catch (const EXmlNoRootElement&) {
      Error = std::make_exception_ptr(Exception("File \"" + FFileName + "\" maybe not a valid XML file."));
    } catch (...) {
      Error = std::current_exception();
    }
    if (Error && !FStop.load() && FileStamp(FFileName) != FStamp)
      Error = std::make_exception_ptr(Exception(ChangedMessage(FFileName)));
    std::lock_guard<std::mutex> Lock(FMutex);
    FError = Error;
    FDone.store(true, std::memory_order_release);
    FChanged.notify_all();
  }

  std::string FFileName;
  std::vector<std::string> FSteps;
  std::string FRecordName;
  std::string FStamp;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FDone{false};
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::optional<int64_t> FExpected;
  std::exception_ptr FError;
  std::thread FThread;  // last: started once every other member is ready
};
