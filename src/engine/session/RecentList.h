#pragma once
// A most-recently-used list of file names kept in the user settings store under one key: at most
// CAPACITY names, most recent first; adding a name already present moves it to the front. Stored as
// one value per entry ("a" to "j") and an order value "MRUList" holding the entries' letters, most
// recent first. Names are stored as absolute paths.
#include <string>
#include <vector>

class TRecentList {
public:
  static constexpr int CAPACITY = 10;

  //! Key is the full key path ("Software\Corvanti\Tavrolin\SessionList").
  explicit TRecentList(std::string Key) : FKey(std::move(Key)) {}
  const std::string& Key() const { return FKey; }

  //! The names, most recent first.
  std::vector<std::string> Items() const;
  //! Puts FileName, made absolute (not following links), at the front. Raises EInOutError when the
  //! store cannot be written.
  void Add(const std::string& FileName);

private:
  std::string FKey;
};
