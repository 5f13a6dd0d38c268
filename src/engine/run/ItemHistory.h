#pragma once
// The load history of a destination as the engine sees it. Before an item's first write the history
// claims the item's file for this process and decides whether it is loaded; once the item has ended
// it keeps what the item came to and lets the claim go. The destination options make it
// (TDestOptionsBase::ItemHistory) when their session asks for one; where it is kept is theirs.
#include <cstdint>
#include <string>

class TDataReader;

//! What the history decided for an item.
struct TItemClaim {
  enum class TAction {
    //! The item loads (this process holds the claim of its file until Ended).
    Load,
    //! The file's content is loaded already, or another process is loading it: nothing of the item
    //! is read or written. Message says so, in one line for the run's log.
    Skip,
  };
  TAction Action = TAction::Load;
  std::string Message;
};

//! How an item ended, as the history keeps it.
enum class TItemEndStatus { Loaded, LoadedWithRejects, Failed, Stopped };

//! What an item came to.
struct TItemEnd {
  TItemEndStatus Status = TItemEndStatus::Failed;
  //! Records the item took from its file (loaded, rejected and matching no row, in file order).
  int64_t Read = 0;
  int64_t Loaded = 0;
  int64_t Rejected = 0;
  //! Update: records whose key matched no row.
  int64_t Unmatched = 0;
  //! Rows written per table of a related-tables load ("TABLE=rows" lines); empty for one table.
  std::string TableRows;
  //! The first error the item met (empty when none) and the record it was met at (1 = the first;
  //! 0 when it was no record's).
  std::string FirstError;
  int64_t FirstErrorRecord = 0;
};

class TItemHistory {
public:
  virtual ~TItemHistory() = default;
  //! The item's reader is open (its file read whole once, its digest taken): claims the file and
  //! decides. Raises, with nothing of the item written and no claim held, when the history cannot
  //! be used (its table cannot be made or has other columns, the file has no digest) or the item
  //! must not load (part of the file is in the table and the load cannot go on after it).
  virtual TItemClaim Claim(const TDataReader& Reader) = 0;
  //! After the item's last commit: keeps End as the outcome of the item claimed last and lets its
  //! claim go. Nothing when that item was skipped. Never raises: a failure is logged.
  virtual void Ended(const TItemEnd& End) = 0;
};
