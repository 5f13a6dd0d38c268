#include "gui/sql/SqlRun.h"

#include "db/Query.h"
#include "log/Log.h"
#include "text/TextUtil.h"

using namespace TextUtil;

// With fetch-all off, an opened query returns rows in blocks of DEFAULT_FETCH_ROWS as they are
// read.
TSqlRun::TSqlRun() : FQuery(std::make_unique<TQuery>()), FScript(std::make_unique<TScript>()) {
  FQuery->SetFetchAll(false);
  FQuery->SetFetchRows(TQuery::DEFAULT_FETCH_ROWS);
  FScript->SetDataSet(FQuery.get());
}

TSqlRun::~TSqlRun() = default;

void TSqlRun::SetDatabase(TConnection* Connection, TDBDictionary* Dictionary) {
  FQuery->SetConnection(Connection);
  FScript->SetConnection(Connection);
  // The editor is rebuilt for the new dictionary, which drops what it prepared for the last query.
  FResultEditor = TQueryResultEditor(Dictionary);
}

void TSqlRun::CloseQuery(const char* Caller) {
  try {
    FQuery->Close();
  } catch (const std::exception& E) {
    TLog::Global().Error(std::string(Caller) + ": closing the query failed: " + E.what());
  } catch (...) {
    TLog::Global().Error(std::string(Caller) + ": closing the query failed with an unknown error");
  }
}

bool TSqlRun::Begin() {
  // A second Begin during a run is refused. Each run starts uncancelled, with an empty editor and
  // no open result.
  if (FRunning) return false;
  FRunning = true;
  FCancelled = false;
  FResultEditor.Clear();
  CloseQuery("TSqlRun.Begin");
  return true;
}

void TSqlRun::End() { FRunning = false; }

bool TSqlRun::Cancel() {
  if (!FRunning || FCancelled) return false;
  // The run counts as cancelled only when a canceller is set and reports that a call was running.
  if (!FCanceller || !FCanceller()) return false;
  FCancelled = true;
  return true;
}

void TSqlRun::OnConnection(const std::function<void()>& Work) {
  if (FWorker)
    FWorker(Work);
  else
    Work();
}

TSqlRunResult TSqlRun::Execute(const std::string& Text) {
  TSqlRunResult Result;
  FQuery->SetQueryRecCount(false);
  int Statements = 0;
  const std::string Lower = LowerCase(Trim(Text));
  const bool IsQuery = Lower.rfind("select", 0) == 0 || Lower.rfind("pragma", 0) == 0;
  const std::vector<TScriptStatement> Parts = IsQuery ? TScript::SplitStatements(Text) : std::vector<TScriptStatement>();
  if (IsQuery && Parts.size() == 1) {
    // A query and nothing else: its rows are read as they are shown.
    Result.Countable = !(Lower.rfind("pragma", 0) == 0 || Lower.find(" pivot") != std::string::npos);
    OpenQuery(Parts.front().SQL, Result);
  } else {
    Result.Script = true;
    RunScript(Text, Result, Statements);
  }
  // Statements is counted only by the script's callback, so Single can be true only on the script
  // path.
  Result.Single = Statements == 1 && TScript::SplitStatements(Text).size() == 1;
  Result.Rows = FQuery->Active();
  return Result;
}

void TSqlRun::OpenQuery(const std::string& Sql, TSqlRunResult& Result) {
  // The catalog is read before the cursor opens: on the stand-in another statement run while it
  // is open makes the server compute the whole result at once.
  bool Editable = false;
  // A failure whose trimmed message is exactly INVALID_EXPRESSION opens the query once more,
  // unless the run was cancelled. The retry skips PrepareTable and keeps Editable from the first
  // attempt. Any other failure, or a second one, ends the run with its message, or with no message
  // when cancelled.
  bool Retried = false;
  for (;;) {
    try {
      FQuery->SetSQL(Sql);
      OnConnection([&] {
        if (!Retried) Editable = FResultEditor.PrepareTable(Sql);
        FQuery->Open();
      });
      break;
    } catch (const std::exception& E) {
      const std::string Message = Trim(E.what());
      if (Message == INVALID_EXPRESSION && !Retried && !FCancelled) {
        Retried = true;
        continue;
      }
      Result.Cancelled = FCancelled;
      if (!FCancelled) Result.Error = Message;
      return;
    }
  }
  // The editor learns the names and types of the opened columns only when PrepareTable accepted
  // the query.
  if (!Editable) return;
  std::vector<std::string> Names;
  std::vector<TFieldType> Types;
  for (int I = 0; I < FQuery->FieldCount(); ++I) {
    Names.push_back(FQuery->Fields(I).FieldName());
    Types.push_back(FQuery->Fields(I).DataType());
  }
  FResultEditor.MapFields(Names, Types);
}

void TSqlRun::RunScript(const std::string& Text, TSqlRunResult& Result, int& Statements) {
  // A script cannot run again when the count of its last query fails, so it asks for none.
  FQuery->SetQueryRecCount(false);
  FScript->SetSQL(Text);
  FScript->Macros().Clear();
  // Called on the worker's thread.
  FScript->OnAfterStatement = [&](const TScriptStatement&, int64_t Rows) {
    // Progress fires only when the total lands exactly on a multiple of PROGRESS_ROWS: 600 then
    // 400 rows report 1000, but 600 then 500 reach 1100 with no report. Statements that report
    // zero rows or fewer are counted but add nothing to the total.
    ++Statements;
    Result.LastRows = Rows;
    if (Rows <= 0) return;
    Result.Total += Rows;
    if (Result.Total % PROGRESS_ROWS == 0 && FProgress) FProgress(Result.Total);
  };
  try {
    OnConnection([this] { FScript->Execute(); });
  } catch (const std::exception& E) {
    Result.Cancelled = FCancelled;
    if (!FCancelled) Result.Error = E.what();
    // The statement after those that ran is the one that failed.
    std::vector<TScriptStatement> All;
    try {
      All = FScript->Statements();
    } catch (const std::exception& Split) {
      TLog::Global().Error("TSqlRun.RunScript: " + std::string(Split.what()));
    }
    // Statements counts the statements that completed, so index Statements is the failing one and
    // its number from 1 is Statements + 1. If the split itself failed, All is empty and no
    // statement is named.
    if (static_cast<size_t>(Statements) < All.size()) {
      Result.Failed = All[static_cast<size_t>(Statements)];
      Result.FailedNumber = Statements + 1;
    }
  }
  // The callback holds references to Result and Statements, so it is cleared before they go out of
  // scope.
  FScript->OnAfterStatement = nullptr;
}

std::optional<TScriptStatement> TSqlRun::StatementAt(const std::string& Text, int Line) {
  const std::vector<TScriptStatement> All = TScript::SplitStatements(Text);
  const TScriptStatement* At = nullptr;
  for (const TScriptStatement& S : All)
    if (S.StartLine - 1 <= Line || !At) At = &S;
  if (!At) return std::nullopt;
  return *At;
}
