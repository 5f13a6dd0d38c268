#pragma once
#include <string>

#include "log/LogAppender.h"

//! Appends every line to a text file; an empty FileName writes nothing and never fails.
class TFileLogAppender : public TLogAppender {
public:
  TFileLogAppender() = default;
  explicit TFileLogAppender(std::string FileName) : FileName(std::move(FileName)) {}
  std::string FileName;
  void Append(const std::string& Text) override;
};
