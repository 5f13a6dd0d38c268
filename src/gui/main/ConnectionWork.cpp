#include "gui/main/ConnectionWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <thread>

#include "db/Connection.h"
#include "log/Log.h"

TConnectionWork& TConnectionWork::Instance() {
  static TConnectionWork* Work = new TConnectionWork;
  return *Work;
}

void TConnectionWork::Run(TConnection* Connection, const std::function<void()>& Work) {
  if (Busy(Connection)) throw std::logic_error("a statement is already running on this connection");
  FBusy.insert(Connection);
  TCancel Cancel;
  FCancels[Connection] = &Cancel;
  emit BusyChanged(true);
  QEventLoop Loop;
  std::exception_ptr Error;
  std::atomic<bool> Done{false};
  std::thread Worker([&] {
    try {
      Work();
    } catch (...) {
      Error = std::current_exception();
    }
    Done = true;
    QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // A quit posted before exec starts is delivered inside it.
  if (!Done) Loop.exec();
  Worker.join();
  FCancels.erase(Connection);
  if (Cancel.Breaker.joinable()) {
    {
      const std::lock_guard<std::mutex> Guard(Cancel.Lock);
      Cancel.Done = true;
    }
    Cancel.Ended.notify_all();
    Cancel.Breaker.join();
  }
  FBusy.erase(Connection);
  emit BusyChanged(AnyBusy());
  if (Error) std::rethrow_exception(Error);
}

bool TConnectionWork::Cancel(TConnection* Connection) {
  auto It = FCancels.find(Connection);
  if (!Connection || !Busy(Connection) || It == FCancels.end()) return false;
  TCancel& State = *It->second;
  if (State.Breaker.joinable()) return true;  // its breaks are on their way already
  // Sending a break may wait on the network or on the connection's lock: not on this thread.
  State.Breaker = std::thread([Connection, &State] {
    uint64_t Target = 0;  // the server call the last break reached, once one did
    std::unique_lock<std::mutex> Lock(State.Lock);
    while (!State.Done) {
      Lock.unlock();
      try {
        if (const uint64_t Reached = Connection->Break(Target)) Target = Reached;
      } catch (const std::exception& E) {
        TLog::Global().Error(std::string("TConnectionWork.Cancel: ") + E.what());
        return;
      }
      Lock.lock();
      State.Ended.wait_for(Lock, BREAK_REPEAT, [&State] { return State.Done; });
    }
  });
  return true;
}

void TConnectionWork::WorkEnded() {
  if (FWaitLoop) FWaitLoop->quit();
}

bool TConnectionWork::RunUntilGivenUp(std::function<void()> Work) {
  auto Done = std::make_shared<std::atomic<bool>>(false);
  auto Error = std::make_shared<std::exception_ptr>();
  std::thread Worker([this, Done, Error, Work = std::move(Work)] {
    try {
      Work();
    } catch (...) {
      *Error = std::current_exception();
    }
    *Done = true;
    QMetaObject::invokeMethod(this, &TConnectionWork::WorkEnded, Qt::QueuedConnection);
  });
  QEventLoop Loop;
  QEventLoop* const Outer = FWaitLoop;
  FWaitLoop = &Loop;
  FGiveUpAsked = false;
  // Another worker's end also wakes the loop: wait again until this one has ended or is given up.
  while (!*Done && !FGiveUpAsked) Loop.exec();
  FWaitLoop = Outer;
  if (!*Done) {
    FGivenUp.push_back({std::move(Worker), Done});
    return false;
  }
  Worker.join();
  if (*Error) std::rethrow_exception(*Error);
  return true;
}

void TConnectionWork::GiveUp() {
  FGiveUpAsked = true;
  if (FWaitLoop) FWaitLoop->quit();
}

bool TConnectionWork::Unsettled() const {
  for (const TGivenUp& G : FGivenUp)
    if (!*G.Done) return true;
  return false;
}

void TConnectionWork::Settle() {
  if (FGivenUp.empty()) return;
  QEventLoop Loop;
  QEventLoop* const Outer = FWaitLoop;
  FWaitLoop = &Loop;
  while (Unsettled()) Loop.exec();
  FWaitLoop = Outer;
  for (TGivenUp& G : FGivenUp) G.Worker.join();
  FGivenUp.clear();
}

TModalDialogWait::TModalDialogWait() : FDialog(QApplication::activeModalWidget()) {
  if (FDialog && !FDialog->isEnabled()) FDialog = nullptr;
  if (FDialog) FDialog->setEnabled(false);
}

TModalDialogWait::~TModalDialogWait() {
  if (FDialog) FDialog->setEnabled(true);
}
