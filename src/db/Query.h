#pragma once
// A statement with :name parameters. Parameters are found outside string literals, quoted names
// and comments; a name used twice is one parameter (names compared without regard to case).
// Execute runs it once, Execute(Iters, Offset) as array DML (all rows or none), Open reads a result.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/DataSet.h"
#include "db/Params.h"

class TConnection;

class TQuery : public TDataSet {
public:
  explicit TQuery(TConnection* Connection = nullptr);
  ~TQuery() override;

  TConnection* Connection() const { return FConnection; }
  void SetConnection(TConnection* Connection);

  const std::string& SQL() const { return FSQL; }
  //! Sets the text and rebuilds the parameter list (values of parameters that keep their name
  //! are kept). Closes and unprepares the query.
  void SetSQL(std::string Sql);

  TParams& Params() { return FParams; }
  TParam& ParamByName(std::string_view Name) { return FParams.ParamByName(Name); }
  TParam* FindParam(std::string_view Name) { return FParams.FindParam(Name); }

  //! Prepares the statement for repeated execution (optional: Execute prepares on demand).
  void Prepare();
  void Unprepare();
  bool Prepared() const { return FPrepared; }
  //! When off, an unprepared query is sent as it is each time instead of being prepared first.
  void SetAutoPrepare(bool Value) { FAutoPrepare = Value; }

  //! Runs the statement once (a query's rows are discarded).
  void Execute();
  //! Array DML over parameter elements [Offset, Offset + Iters); atomic: on failure none of the
  //! rows is written and EArrayDMLError carries the server's message and the failing row if known.
  void Execute(int Iters, int Offset = 0);
  //! Rows affected by the last Execute (all iterations of an array execution together).
  int64_t RowsAffected() const { return FRowsAffected; }

  //! Runs the query and moves to its first row.
  void Open() override;
  void Close() override;

  //! When off, the text is sent without looking for parameters (scripts, DDL with ":" inside).
  void SetParamCheck(bool Value);
  bool ParamCheck() const { return FParamCheck; }

  //! Whether RecordCount may run an extra counting statement (off: the rows fetched so far).
  //! A cursor (FetchAll off) runs it when it opens; when it fails, Open raises ERecordCountError.
  void SetQueryRecCount(bool Value) { FQueryRecCount = Value; }
  bool QueryRecCount() const { return FQueryRecCount; }

  //! Rows a cursor fetches per round trip unless SetFetchRows says otherwise.
  static constexpr int DEFAULT_FETCH_ROWS = 500;
  //! On (the default): Open reads the result the provider's usual way (the stand-in reads it
  //! whole). Off: Open opens a forward cursor that fetches FetchRows rows at a time, so a result
  //! of any size opens at once and memory stays bounded.
  void SetFetchAll(bool Value) { FFetchAll = Value; }
  bool FetchAll() const { return FFetchAll; }
  void SetFetchRows(int Rows) { FFetchRows = Rows > 0 ? Rows : DEFAULT_FETCH_ROWS; }
  int FetchRows() const { return FFetchRows; }

  //! The parameter names of an SQL text in order of first appearance, one per distinct name.
  static std::vector<std::string> FindParamNames(std::string_view Sql);

private:
  friend class TConnection;
  //! The connection is closing: drop the server-side statement and the result.
  void ConnectionClosing();
  TDBStatementBackend& Statement();
  //! Rows of the query's result by a counting statement over it (same parameters).
  int64_t CountRecords();

  TConnection* FConnection = nullptr;
  std::string FSQL;
  TParams FParams;
  std::unique_ptr<TDBStatementBackend> FStatement;
  bool FPrepared = false;
  bool FAutoPrepare = true;
  bool FQueryRecCount = false;
  bool FParamCheck = true;
  bool FFetchAll = true;
  int FFetchRows = DEFAULT_FETCH_ROWS;
  int64_t FRowsAffected = 0;
};
