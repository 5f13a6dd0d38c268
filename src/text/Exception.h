#pragma once
// The one base exception of the program: it carries the message text shown to the user or logged.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  //! The message text, exactly as it is logged or shown.
  std::string Message() const { return what(); }
};

//! A file could not be opened, read or written.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

//! A text could not be converted to the value it should stand for.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

//! Ends an operation without a message; callers that isolate work stop quietly on it.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};
