#include "gui/main/ConnectionWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <QMetaObject>

#include <atomic>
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
  FBusy.erase(Connection);
  emit BusyChanged(AnyBusy());
  if (Error) std::rethrow_exception(Error);
}

bool TConnectionWork::Cancel(TConnection* Connection) {
  if (!Connection || !Busy(Connection)) return false;
  try {
    Connection->Break();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string("TConnectionWork.Cancel: ") + E.what());
    return false;
  }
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
