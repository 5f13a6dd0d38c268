#pragma once
// A statement of the stand-in transport (private to db/oracle/); its bulk load (COPY) is in
// StandinCopy.cpp.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <libpq-fe.h>

#include "db/Params.h"
#include "db/oracle/OracleRewrite.h"
#include "db/oracle/StandinConnection.h"
#include "db/oracle/StandinSupport.h"

class TStandinStatement : public TDBStatementBackend {
public:
  explicit TStandinStatement(TStandinConnection& Conn) : FConn(Conn) {}
  ~TStandinStatement() override;
  void Prepare(const std::string& Sql, const TParams& Params) override;
  void Unprepare() override;
  int64_t Execute(const std::string& Sql, const TParams& Params) override;
  int64_t ExecuteArray(const std::string& Sql, const TParams& Params, int Iters, int Offset) override;
  std::unique_ptr<TDBResultBackend> Open(const std::string& Sql, const TParams& Params) override;
  std::unique_ptr<TDBResultBackend> OpenCursor(const std::string& Sql, const TParams& Params, int FetchRows) override;

private:
  using TFailedRowFn = std::function<int(pg_result*, int)>;

  void Rewrite(const std::string& Sql);
  //! A statement reading a sequence's CURRVAL: the session must have drawn from it (ORA-08002).
  void RequireCurrval();

  // Maps each bind of the rewritten text to its parameter and works out the parameter types.
  void Bind(const TParams& Params);

  // Queues one execution of the statement (Rows > 1: the multi-row INSERT of that many rows).
  void SendOne(const TBindBuffer& B, int Rows);

  // Queues one command; a prepared one is parsed on the server the first time (Key names it).
  void SendCommand(int Key, const std::string& Text, const TBindBuffer& B, const unsigned* Types, bool Prepared);

  // Works out, once per statement text and parameter types, the array form of a one-row INSERT:
  // the server tells the type of each bind, and the batch then travels as one array per bind.
  void PrepareArrayInsert();

  // Decides, once per statement text and parameter types, whether a batch may travel as COPY.
  // COPY reads each value with the column type's input and the column's modifier, where the INSERT
  // reads the bind in its own type and then assigns it to the column: the two agree when the bind
  // has the column's type (or is the base type of a domain without a modifier) and the modifier is
  // one whose input and assignment round and refuse alike (numbers, texts, timestamps), or when the
  // value is a canonical date going into a DATE column or a canonical timestamp into a TIMESTAMP one. The target must be a plain table without
  // rules or row security (COPY ignores rules and refuses row security), and no column may be
  // generated or an identity written ALWAYS. Row triggers, defaults of the other columns and
  // constraints act alike on both.
  void PrepareCopy(pg_result* Described, pg_result* Columns);

  // True when rows [Offset, Offset + Rows) may go as COPY: every fallback bind (the text of a date
  // the client could not read) is null in them.
  bool CopyTakesBatch(int Rows, int Offset) const;

  // Appends rows [Offset + Next, Offset + Rows) to FCopyData until it holds COPY_CHUNK bytes;
  // Next is the row to append next.
  void AppendCopyRows(int& Next, int Rows, int Offset);

  // Loads rows [Offset, Offset + Rows) with one COPY, the first Built of them already in
  // FCopyData: inside a transaction under a savepoint, otherwise as a statement of its own. On
  // failure none of the rows is written and EArrayDMLError names the failing row where the
  // server's report places it surely. Returns the rows written.
  int64_t RunCopy(int Built, int Rows, int Offset);

  // The row a failed COPY names ("COPY <table>, line <n>..." at the start of the report's context),
  // where that is sure to be the row at fault: an error raised while the server read the row's
  // values (class 22), checked its not-null and check constraints or inserted its unique keys.
  // Other errors (foreign keys, triggers run at the end of the statement, an error inside a
  // function) may come with the line last read; they give -1.
  static int CopyFailedRow(pg_result* Error, int Rows);

  // One array literal per bind holding the elements [Offset, Offset + Rows) of its parameter.
  void BuildArrays(int Rows, int Offset);

  // The first row of a failed array INSERT that fails: the shortest failing prefix, found by
  // halving. Every probe is undone; outside a transaction the probes run in one that is rolled
  // back. Runs only after a failure, so its cost (about log2(rows) executions) is rarely paid.
  int FindFailingRow(int Iters, int Offset);

  // One element of an array literal: NULL for null and for the empty string (Oracle's null).
  static void AppendArrayElement(std::string& Out, const TParamValue& V, std::string& Scratch);
  const std::string& MultiRowSql(int Rows);

  // A bad input value names its parameter ("... parameter $8 = ..."): that gives the row.
  int MultiRowFailedRow(pg_result* Error) const;
  int64_t RunDdl();

  // Runs Count queued commands as one unit: inside a transaction under a savepoint, otherwise in
  // the one implicit transaction of a pipeline. On failure everything of the unit is undone and
  // the server's error is raised (EArrayDMLError with the failing row when FailedRow is given).
  TPgResult RunAtomic(int Count, const std::function<void(int)>& Send, const TFailedRowFn& FailedRow, int64_t& Rows,
                      bool KeepResult);
  TStandinConnection& FConn;
  std::string FSql;
  TOracleRewrite FRewrite;
  bool FHaveRewrite = false;
  const TParams* FParams = nullptr;
  std::vector<int> FParamIndex;      // parameter index for $1, $2, ...
  std::vector<unsigned> FTypes;      // declared types of $1, $2, ... (0: the server decides)
  bool FWantPrepared = false;
  std::vector<int> FUnitPrepared;                // keys of FPrepared added by the running unit
  std::map<int, std::string> FPrepared;          // rows (0: the single statement) -> server-side name
  std::unordered_map<int, std::string> FMultiRowSql;
  int FPendingPrepares = 0;
  TBindBuffer FBuffer;
  bool FArrayTried = false;          // PrepareArrayInsert ran for the current text and types
  std::string FArraySql;             // the unnest form of the INSERT, when there is one
  std::vector<std::string> FArrays;  // one array literal per bind
  std::string FCopySql;              // the COPY of the INSERT's columns, when a batch may go so
  std::vector<int> FCopyParams;      // parameter index of each COPY column
  std::vector<const TParamValue*> FCopyColumns;  // their parameters' elements, while a batch's rows are appended
  TCopyBuffer FCopyData;             // COPY data being sent
  std::string FScratch;              // a number's or bytes' text being written
  //! Keys of FPrepared besides row counts: the described one-row statement, the unnest form.
  static constexpr int DESCRIBE_KEY = -1, ARRAY_KEY = -2;
};
