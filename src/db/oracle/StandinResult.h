#pragma once
// The result of a query and the server-side cursor read one array of rows at a time (private to
// db/oracle/).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "db/oracle/StandinConnection.h"
#include "db/oracle/StandinSupport.h"

//! How a column's text is turned into the layer's canonical form.
enum class TValueForm : uint8_t { AsIs, Number, Boolean, TimeStampTz, Bytes };

class TStandinResult : public TDBResultBackend {
public:
  TStandinResult(TStandinConnection& Conn, TPgResult Result, const std::vector<std::string>& QuotedNames);

  const std::vector<TFieldDef>& FieldDefs() const override { return FDefs; }
  bool Next() override {
    if (FRow + 1 >= FRows) {
      FRow = FRows;
      return false;
    }
    ++FRow;
    return true;
  }
  bool IsNull(int Field) const override { return PQgetisnull(FResult.Get(), FRow, Field) != 0; }
  std::string_view Value(int Field) const override;
  int64_t RecordCount() const override { return FRows; }

protected:
  //! Replaces the rows by those of another result with the same columns (a cursor's next array).
  void SetRows(TPgResult Rows) {
    FResult = std::move(Rows);
    FRows = PQntuples(FResult.Get());
    FRow = -1;
  }

private:
  static void Describe(TStandinConnection& Conn, unsigned Type, int Mod, unsigned Table, int Column, TFieldDef& D,
                       TValueForm& Form);

  TPgResult FResult;
  std::vector<TFieldDef> FDefs;
  std::vector<TValueForm> FForms;
  mutable std::vector<std::string> FScratch;
  int FRows = 0;
  int FRow = -1;
};

//! A server-side cursor read one array of rows at a time (see the header). Closed on the server
//! as soon as its last row has arrived, or when it is destroyed.
class TStandinCursor : public TStandinResult {
public:
  TStandinCursor(TStandinConnection& Conn, TPgResult Described, const std::vector<std::string>& QuotedNames,
                 std::string Name, int FetchRows)
      : TStandinResult(Conn, std::move(Described), QuotedNames), FConn(Conn), FName(std::move(Name)),
        FFetchRows(std::max(1, FetchRows)), FGeneration(Conn.FCursorTransaction ? Conn.FCursorGeneration : 0) {}
  ~TStandinCursor() override;

  bool Next() override {
    if (TStandinResult::Next()) return true;
    if (FDone) return false;
    Fetch();
    return TStandinResult::Next();
  }
  int64_t RecordCount() const override { return -1; }

  //! Reads the next array of rows in place of the current one.
  void Fetch();

private:
  void Release() noexcept;

  TStandinConnection& FConn;
  std::string FName;
  int FFetchRows;
  unsigned FGeneration;  // the cursors' own transaction it was declared in; 0 for the user's
  bool FDone = false;
  bool FOpen = true;
};
