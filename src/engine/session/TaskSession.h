#pragma once
// Base of every session: the file it was saved to or loaded from, the recent-session list of its
// convert type, and the file settings (dialog filter, default extension, main section).
#include <memory>
#include <string>

#include "engine/session/RecentList.h"
#include "text/Object.h"

//! Per convert type: recent-list subkey, file dialog filter, default extension, main INI section.
struct TSessionFileSetting {
  std::string ListKey;
  std::string Filter;
  std::string DefaultExt;
  std::string SectionName;
};

class TTaskSession : public TObject {
public:
  explicit TTaskSession(const TSessionFileSetting& Setting);
  ~TTaskSession() override;

  std::string Filter;
  std::string DefaultExt;
  std::string SectionName;
  const std::string& FileName() const { return FFileName; }
  //! Bound to "Software\Corvanti\Tavrolin\" + ListKey.
  TRecentList& RecentList() { return *FRecentList; }

  // Virtual operations in their fixed order.
  //! Remembers FileName, copies an existing file to FileName + ".bak" (overwriting), adds FileName
  //! to the recent list.
  virtual void SaveToFile(const std::string& FileName);
  //! Remembers FileName and adds it to the recent list.
  virtual void LoadFromFile(const std::string& FileName);
  virtual bool SameAs(const TTaskSession& Other) const = 0;
  virtual void SaveModels(const std::string& FileName) = 0;
  virtual int ItemCount() const = 0;
  virtual bool IsEmpty() const = 0;
  virtual std::unique_ptr<TTaskSession> NewSession() const = 0;
  virtual std::string GetDescription() const = 0;
  //! What the session reads, as its source describes it (a file, a URL or a folder); empty when no
  //! source is chosen. The save dialog proposes a file name from it.
  virtual std::string SourceName() const { return {}; }

protected:
  //! Adds to the recent list; a store that cannot be written is logged, not raised.
  void AddToRecent(const std::string& Name);

  std::string FFileName;
  std::unique_ptr<TRecentList> FRecentList;
};
