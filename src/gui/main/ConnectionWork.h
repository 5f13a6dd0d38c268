#pragma once
// Database calls of the interface run off the window's thread: the call runs on a thread of its
// own while the window goes on painting and answering (a local event loop waits for the call),
// so a slow statement, logon or catalog read never freezes it. One call at a time per
// connection: while one runs, the connection is busy and BusyChanged tells the windows, which
// disable what would start another (menus are disabled, not queued). A running call can be
// cancelled: the server is asked to stop it and the connection stays usable.
//
// Run returns when the call has ended, so callers (and tests) see the same order of events as
// with a blocking call.
#include <QObject>

#include <functional>
#include <set>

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
  //! Asks the server to stop the call running on Connection; true when one was running. The
  //! call then ends with the server's cancel error.
  bool Cancel(TConnection* Connection);

signals:
  //! A call started or ended; Busy is true while any runs.
  void BusyChanged(bool Busy);

private:
  std::set<const TConnection*> FBusy;
};
