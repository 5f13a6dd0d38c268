#pragma once
// Database calls of the interface run off the window's thread: the call runs on a thread of its
// own while the window goes on painting and answering (a local event loop waits for the call),
// so a slow statement, logon or catalog read never freezes it. One call at a time per
// connection: while one runs, the connection is busy and BusyChanged tells the windows, which
// disable what would start another (menus are disabled, not queued). A running call can be
// cancelled: the server is asked to stop it and the connection stays usable. The window's thread
// never calls into a connection whose call runs: the break is sent from a thread of its own, which
// Run awaits before it returns (so the connection outlives it); it is sent again every
// BREAK_REPEAT while the work goes on, until the server call it reached has ended cancelled
// (TConnection::Break): a break that came before the call reached the server is lost.
//
// Run returns when the call has ended, so callers (and tests) see the same order of events as
// with a blocking call.
//
// A logon cannot always be stopped (the client library's connect runs to its own time limit), so
// it runs through RunUntilGivenUp instead: the window may stop waiting for it at once. The given-up
// thread is kept, not detached; it works on objects of its own and drops its outcome, and Settle
// awaits it before anything it may still use (the SSH tunnel) is used again or goes away.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

class QEventLoop;
class TConnection;

class TConnectionWork : public QObject {
  Q_OBJECT
public:
  //! The one instance of the interface (made on first use, on the window's thread).
  static TConnectionWork& Instance();

  //! True while a call runs on Connection.
  bool Busy(const TConnection* Connection) const { return FBusy.count(Connection) > 0; }
  //! True while any call runs.
  bool AnyBusy() const { return !FBusy.empty(); }
  //! Runs Work (which uses Connection) on a thread of its own and processes the window's events
  //! until it has ended; an exception of Work is raised again here. Connection must not be busy.
  void Run(TConnection* Connection, const std::function<void()>& Work);
  //! Asks the server to stop the call running on Connection; true when one was running (the break
  //! goes out on a thread of its own; a break the client refuses is logged and not sent again). The
  //! call then ends with the server's cancel error.
  bool Cancel(TConnection* Connection);
  //! How often the break of a cancelled call is sent again while the call goes on.
  static constexpr std::chrono::milliseconds BREAK_REPEAT{500};

  //! Runs Work on a thread of its own that the window may give up: the window's events are
  //! processed until Work has ended (true; an exception of Work is raised again here) or GiveUp is
  //! called (false at once). A given-up Work goes on to its end on its thread, kept here, and its
  //! outcome is dropped; so Work must own what it uses (shared state) or use only what lives until
  //! Settle has returned. For a logon whose server may never answer.
  bool RunUntilGivenUp(std::function<void()> Work);
  //! Makes the running RunUntilGivenUp return false now.
  void GiveUp();
  //! Waits, processing the window's events, until every given-up Work has ended; called before
  //! what such a Work may still use is used again or goes away.
  void Settle();
  //! True while a given-up Work still runs.
  bool Unsettled() const;

signals:
  //! A call started or ended; Busy is true while any runs.
  void BusyChanged(bool Busy);

private:
  //! Work that was given up and still runs (or has ended and waits to be joined).
  struct TGivenUp {
    std::thread Worker;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  //! Posted by a worker of RunUntilGivenUp when its Work has ended.
  void WorkEnded();

  std::set<const TConnection*> FBusy;
  //! The cancel of one Run: the thread sending its breaks, and the end of its work that stops them.
  struct TCancel {
    std::thread Breaker;
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;  // under Lock
  };
  //! The cancel state of each Run in progress, by its connection (it lives in Run's frame).
  std::map<const TConnection*, TCancel*> FCancels;
  std::vector<TGivenUp> FGivenUp;
  QEventLoop* FWaitLoop = nullptr;  // the loop of RunUntilGivenUp or Settle that is waiting
  bool FGiveUpAsked = false;
};

//! While it lives, the active modal dialog (if any) takes no input: it waits for a database call,
//! and nothing in it may start a second one (the main window does the same through BusyChanged).
class TModalDialogWait {
public:
  TModalDialogWait();
  ~TModalDialogWait();
  TModalDialogWait(const TModalDialogWait&) = delete;
  TModalDialogWait& operator=(const TModalDialogWait&) = delete;

private:
  QPointer<QWidget> FDialog;
};

//! Runs Work (a database call on Connection) through TConnectionWork and answers what it answers;
//! the window keeps painting meanwhile and the modal dialog that waits takes no input. Work may use
//! the caller's locals: the call returns only when Work has ended. Only Work's database objects may
//! be used in it, never a widget.
template <class F>
auto RunOffWindowThread(TConnection* Connection, F&& Work) -> decltype(Work()) {
  const TModalDialogWait Wait;
  if constexpr (std::is_void_v<decltype(Work())>) {
    TConnectionWork::Instance().Run(Connection, Work);
  } else {
    std::optional<decltype(Work())> Result;
    TConnectionWork::Instance().Run(Connection, [&] { Result.emplace(Work()); });
    return std::move(*Result);
  }
}
