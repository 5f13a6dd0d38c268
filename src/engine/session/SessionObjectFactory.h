#pragma once
// The process's factory of session objects: it tells session files, loads them, and makes the
// executor and the outputer of a run. Exactly one per process, created by the application object
// and reachable through SessionObjectFactory().
#include <memory>
#include <string>

class TTaskSession;
class TSessionExecutor;
class TOutputer;

class TSessionObjectFactory {
public:
  virtual ~TSessionObjectFactory() = default;
  // Virtual operations in their fixed order.
  virtual bool IsSessionFile(const std::string& FileName) const = 0;
  virtual std::unique_ptr<TTaskSession> LoadSession(const std::string& FileName) = 0;
  virtual std::unique_ptr<TSessionExecutor> NewExecutor(const std::string& FileName) = 0;
  virtual std::unique_ptr<TOutputer> NewOutputer(const std::string& FileName, const std::string& LogFileName) = 0;
};
