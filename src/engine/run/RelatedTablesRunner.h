#pragma once
// The run of an item whose session has related tables. The load itself needs the XML reader and a
// database destination, which live above the engine; whoever registers the destination classes
// installs the runner, and the session executor calls it for such an item in place of the record loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class TConvertItem;

struct TRelatedTablesRunResult {
  //! Records loaded whole (each in every table it has rows for).
  int64_t Converted = 0;
  //! Records rejected whole, kept in the bad-record file.
  int64_t Rejected = 0;
  //! Update: records whose key matched no row of the record table (nothing of them written).
  int64_t Unmatched = 0;
  bool Stopped = false;
};

//! Loads the configured Item; reports its lines through Out; looks at Stop between records. Raises
//! when the item fails (nothing written when a check fails).
using TRelatedTablesRunner = std::function<TRelatedTablesRunResult(
    TConvertItem& Item, const std::function<void(const std::string&)>& Out, const std::atomic<bool>& Stop)>;
void SetRelatedTablesRunner(TRelatedTablesRunner Runner);
//! The runner installed, or an empty one.
const TRelatedTablesRunner& RelatedTablesRunner();
