#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "log/LogAppender.h"

//! Keeps lines in memory. With a Capacity (characters, 0 = unbounded) the text is trimmed to its last
//! Capacity - 6 characters behind "......" on every 1001st append, so it may grow between two trims.
class TMemoryLogAppender : public TLogAppender {
public:
  static constexpr int TRIM_EVERY = 1001;

  explicit TMemoryLogAppender(size_t Capacity = 0) : Capacity(Capacity) {}
  size_t Capacity;
  int AppendsSinceTrim = 0;

  void Append(const std::string& Text) override;
  //! All lines joined with "\r\n".
  std::string GetText() const;
  void Clear();
  const std::vector<std::string>& Lines() const { return FLines; }

private:
  std::vector<std::string> FLines;
};
