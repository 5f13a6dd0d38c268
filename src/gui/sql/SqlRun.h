#pragma once
// What the query window does with its text, without its widgets: whether the text is one query
// (its rows stay open for the grid) or a script (run statement by statement, rows affected counted,
// a running total reported every PROGRESS_ROWS rows), the retry of a query the server refused as
// "Invalid expression", the result editor prepared for a query of one table, the statement that
// failed, and a Cancel that asks the server to stop the running statement.
//
// The database calls run through the worker the owner sets (the window hands them to its
// connection worker, which runs them off the window's thread); without one they run in place. The
// owner's thread calls every method; the progress callback alone is called on the worker's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "db/Script.h"
#include "dest/oracle/QueryResultEditor.h"

class TConnection;
class TDBDictionary;
class TQuery;

//! How a run ended.
struct TSqlRunResult {
  //! The text was a script (several statements, or one that is no query).
  bool Script = false;
  //! The query's rows are open in Query(), to be read as they are shown.
  bool Rows = false;
  //! The rows may be counted (neither a PRAGMA nor a PIVOT).
  bool Countable = true;
  //! Rows the script's statements affected, in all.
  int64_t Total = 0;
  //! Rows the last statement that ran affected.
  int64_t LastRows = 0;
  //! The text was one statement, and it ran.
  bool Single = false;
  //! The statement was stopped by Cancel.
  bool Cancelled = false;
  //! The server's message when a statement failed (empty when none did, or it was cancelled).
  std::string Error;
  //! The script's statement that failed and its number (from 1), when it is known.
  std::optional<TScriptStatement> Failed;
  int FailedNumber = 0;

  bool Succeeded() const { return !Cancelled && Error.empty(); }
};

class TSqlRun {
public:
  //! The running total of a script is reported each time it reaches a multiple of this.
  static constexpr int PROGRESS_ROWS = 1000;
  //! The server's message on which a query is opened once more.
  static constexpr const char* INVALID_EXPRESSION = "Invalid expression";

  //! Runs a database call of the run and returns when it has ended, raising its exception.
  using TWorker = std::function<void(const std::function<void()>& Work)>;
  //! Asks the server to stop the running call; true when one was running.
  using TCanceller = std::function<bool()>;
  //! The script's running total (on the worker's thread).
  using TProgress = std::function<void(int64_t Total)>;

  TSqlRun();
  ~TSqlRun();
  TSqlRun(const TSqlRun&) = delete;
  TSqlRun& operator=(const TSqlRun&) = delete;

  //! The connection the query and the script use, and its dictionary (for the result editor); not
  //! owned, either may be null.
  void SetDatabase(TConnection* Connection, TDBDictionary* Dictionary);
  void SetWorker(TWorker Worker) { FWorker = std::move(Worker); }
  void SetCanceller(TCanceller Canceller) { FCanceller = std::move(Canceller); }
  void SetProgress(TProgress Progress) { FProgress = std::move(Progress); }

  //! Starts a run: clears the result editor and closes the last result; false while one runs.
  bool Begin();
  //! Ends the run Begin started.
  void End();
  bool Running() const { return FRunning; }
  //! Runs Text (macros already replaced) between Begin and End.
  TSqlRunResult Execute(const std::string& Text);
  //! Asks the server to stop the running statement (once per run); true when it was asked.
  bool Cancel();
  bool Cancelled() const { return FCancelled; }

  //! Closes the query; a failure (the session may be gone) is logged with Caller and passed over.
  void CloseQuery(const char* Caller);

  TQuery& Query() const { return *FQuery; }
  const TQueryResultEditor& ResultEditor() const { return FResultEditor; }
  TQueryResultEditor& ResultEditor() { return FResultEditor; }

  //! The statement of Text in which Line (from 0) lies, or the last one that starts before it (the
  //! first when none does); none for a text without statements.
  static std::optional<TScriptStatement> StatementAt(const std::string& Text, int Line);

private:
  //! Opens the query, once more after "Invalid expression"; the result editor is prepared first.
  void OpenQuery(const std::string& Sql, TSqlRunResult& Result);
  void RunScript(const std::string& Text, TSqlRunResult& Result, int& Statements);
  void OnConnection(const std::function<void()>& Work);

  std::unique_ptr<TQuery> FQuery;
  std::unique_ptr<TScript> FScript;
  TQueryResultEditor FResultEditor{nullptr};
  TWorker FWorker;
  TCanceller FCanceller;
  TProgress FProgress;
  bool FRunning = false;
  bool FCancelled = false;
};
