#pragma once
// One table's insert of a related-tables load run a row at a time (an Update or Upsert, and the
// search for the failing row of an array the server refused without naming it).
#include <memory>
#include <string>
#include <vector>

#include "db/Query.h"
#include "dest/oracle/RelatedTableSet.h"

class TRelatedRowInsert {
public:
  //! Prepares Table's insert over Connection; Table is kept, not owned, and must outlive this.
  TRelatedRowInsert(TConnection& Connection, TRelatedTableSet::TTable& Table);
  TRelatedRowInsert(const TRelatedRowInsert&) = delete;
  TRelatedRowInsert& operator=(const TRelatedRowInsert&) = delete;

  //! Inserts the row of Values (one per column of the table), breakable as a batch's calls are.
  void Execute(const std::vector<std::string>& Values);

private:
  TConnection& FConnection;
  TRelatedTableSet::TTable& FTable;
  TQuery FInsert;
  std::vector<TParam*> FParams;
  TParamValue FValue;
};
