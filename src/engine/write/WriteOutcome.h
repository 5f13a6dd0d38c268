#pragma once
// What the rows a writer wrote did to the destination, for the run summary: plain inserts, updates
// of existing rows (with the records that matched none), merges, or output that is no table (a
// file, a SQL script).
#include <cstdint>

struct TWriteOutcome {
  enum class TKind { Written, Inserts, Updates, Merges };
  TKind Kind = TKind::Written;
  //! Updates only: rows the statements changed, and records whose key matched no row.
  int64_t Updated = 0;
  int64_t Unmatched = 0;
};
