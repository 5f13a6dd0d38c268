#pragma once
// The run of an item whose session has related tables. The load itself needs the XML reader and a
// database destination, which live above the engine; whoever registers the destination classes
// installs the runner, and the session executor calls it for such an item in place of the record loop.
//
// A run of several items (a folder) is one load: its checks and, for Replace, the emptying of every
// table happen once, before the first item writes. One after another, the first item that gets past
// its own checks starts the load; when items load at once, the run's session starts it (StartLoad)
// before any worker reads a file.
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
  //! Why the item failed after what it counts was written (the file changed while it was read);
  //! empty when it did not.
  std::string Failure;
};

//! What the executor hands the runner for one item.
struct TRelatedItemRun {
  //! The item's report lines.
  std::function<void(const std::string&)> Out;
  //! Asked before every record: true ends the item there (the batch in hand is still written
  //! whole). The executor's stop test: on the interface's thread it lets pending window messages
  //! through first, which is how a Stop (or SIGTERM's request) reaches the run.
  std::function<bool()> StopRequested;
  //! Progress of the item's records, as the record loop reports it (unset: none is shown). Start is
  //! told the records the file holds once it is read, Progress the records done after every record
  //! (the displays throttle it as they do the record loop's), End the records done once the last
  //! batch is written. Set on the interface's thread only (a worker of a parallel load shows none).
  std::function<void(int64_t Total)> ProgressStart;
  std::function<void(int64_t Done)> Progress;
  std::function<void(int64_t Done)> ProgressEnd;
  //! True once the run's load has started (the tables checked, emptied for Replace); an item that
  //! finds it false starts the load after its own checks and sets it.
  bool LoadStarted = false;
};

struct TRelatedTablesRunner {
  //! Starts the run's load through the configured Item (prepared here): every check for every table,
  //! then, for Replace, every table emptied (children before parents) and committed. Raises when a
  //! check fails, with nothing written; EStoppedUnchanged when a Stop came before the emptying or
  //! broke it (every table as it was).
  std::function<void(TConvertItem& Item)> StartLoad;
  //! Loads the configured Item. Raises when the item fails (nothing of it written when a check fails).
  std::function<TRelatedTablesRunResult(TConvertItem& Item, TRelatedItemRun& Run)> RunItem;

  explicit operator bool() const { return StartLoad && RunItem; }
};
void SetRelatedTablesRunner(TRelatedTablesRunner Runner);
//! The runner installed, or an empty one.
const TRelatedTablesRunner& RelatedTablesRunner();
