#pragma once
// What one item of a convert session's run came to, as the session executor and the parallel
// folder load hand it on.
#include <string>

enum class TItemOutcome { Success, Partly, Failed };

struct TItemRun {
  std::string Name;
  TItemOutcome Outcome = TItemOutcome::Failed;
  int Converted = 0;
  //! The load history skipped the item (its file's content was loaded before, or another process
  //! loads it): nothing of it was read or written.
  bool Skipped = false;
  //! Why the item ended the whole run; empty otherwise.
  std::string AbortMessage;
  //! The file the item read and its stamp (FileStamp) as it was read; empty when the reader kept
  //! none. A file moved away after the run is looked at again first.
  std::string SourceFile;
  std::string SourceStamp;
};
