#pragma once
// Base of the executors that run a session with an outputer.
class TTaskSession;
class TOutputer;

class TSessionExecutor {
public:
  virtual ~TSessionExecutor() = default;
  // Virtual operations in their fixed order.
  //! The session to run; not owned.
  virtual void SetSession(TTaskSession* Session) { FSession = Session; }
  //! Runs the session; never raises. False when the run could not start or ended by an exception.
  virtual bool Execute() = 0;
  //! May be called while Execute runs (from the processing of window messages between records).
  virtual void Stop() = 0;

  //! The outputer that receives the run's lines; not owned.
  void SetOutputer(TOutputer* Outputer) { FOutputer = Outputer; }
  TTaskSession* Session() const { return FSession; }
  TOutputer* Outputer() const { return FOutputer; }

protected:
  TTaskSession* FSession = nullptr;
  TOutputer* FOutputer = nullptr;
};
