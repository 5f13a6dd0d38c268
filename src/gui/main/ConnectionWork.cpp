#include "gui/main/ConnectionWork.h"

#include <QEventLoop>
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
