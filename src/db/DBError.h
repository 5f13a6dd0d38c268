#pragma once
// Errors raised by the data-access layer. The message is the server's own text (with the Oracle
// error code in front where there is one), so callers can pass it on unchanged.
#include <exception>
#include <string>

#include "text/Exception.h"

//! A statement, connection or transaction failed on the server or in the provider.
class EDatabaseError : public Exception {
public:
  explicit EDatabaseError(const std::string& Message, int ErrorCode = 0, std::string SqlState = "")
      : Exception(Message), FErrorCode(ErrorCode), FSqlState(std::move(SqlState)) {}
  //! The Oracle error number ("ORA-00942" gives 942), 0 when the server gave none.
  int ErrorCode() const { return FErrorCode; }
  //! The five-character SQL state when the transport has one, else "".
  const std::string& SqlState() const { return FSqlState; }

private:
  int FErrorCode;
  std::string FSqlState;
};

//! An array execution failed. None of its rows were written, so the caller may replay the batch
//! row by row. FailedRow is the index within the batch (0 = the execution's first row), or -1 when
//! the server did not say which row failed.
class EArrayDMLError : public EDatabaseError {
public:
  EArrayDMLError(const std::string& Message, int ErrorCode, std::string SqlState, int FailedRow)
      : EDatabaseError(Message, ErrorCode, std::move(SqlState)), FFailedRow(FailedRow) {}
  int FailedRow() const { return FFailedRow; }

private:
  int FFailedRow;
};

//! The counting statement of a query's record count failed (the query itself may still run).
class ERecordCountError : public EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
};

//! An operation the provider does not offer: "<operation> is not supported by <provider>".
class ENotSupported : public EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
};

//! Raises the error being handled again with Context in front of its message. A database error
//! stays one, keeping its code and SQL state; any other error becomes an Exception. Call it only
//! inside a catch block.
[[noreturn]] inline void RethrowWithContext(const std::string& Context) {
  try {
    throw;
  } catch (const EDatabaseError& E) {
    throw EDatabaseError(Context + E.what(), E.ErrorCode(), E.SqlState());
  } catch (const std::exception& E) {
    throw Exception(Context + E.what());
  }
}
