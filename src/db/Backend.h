#pragma once
// The interface a provider implements (one connection, its statements and their result sets).
// TConnection, TQuery, TScript and TMetadata sit on top of it and never know which provider or
// transport serves them. Operations a provider lacks raise ENotSupported.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldType.h"

class TParams;
class TStringList;

//! What a connection is opened with (copied from TConnection when it opens).
struct TConnectParams {
  std::string Server;     // provider-specific server text (for Oracle: TNS alias or host:port:SID)
  int Port = 0;           // 0 = from the server text or the provider's default
  std::string Username;
  std::string Password;
  std::string Database;
  const TStringList* Options = nullptr;  // provider options as name=value ("Direct", "UseUnicode", ...)
};

//! Description of one result column.
struct TFieldDef {
  std::string Name;        // as the server spells it (Oracle: upper case unless quoted)
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;            // characters or bytes for strings and binary values, 0 otherwise
  int Precision = 0;       // numbers: total digits (0 = not constrained)
  int Scale = 0;           // numbers: digits after the point; timestamps: fraction digits
};

//! A result being read forward.
class TDBResultBackend {
public:
  virtual ~TDBResultBackend() = default;
  virtual const std::vector<TFieldDef>& FieldDefs() const = 0;
  //! Moves to the next row (the first call moves to the first one); false past the last row.
  virtual bool Next() = 0;
  virtual bool IsNull(int Field) const = 0;
  //! The value of the current row as text in the layer's canonical form: numbers as decimal text
  //! with "." ("12.5"), dates "yyyy-mm-dd hh:nn:ss", timestamps "yyyy-mm-dd hh:nn:ss.ffffff"
  //! (with " +hh:mm" for a time zone), booleans "1"/"0", binary values as raw bytes.
  virtual std::string_view Value(int Field) const = 0;
  //! Number of rows of the whole result, or -1 when it is not known without fetching.
  virtual int64_t RecordCount() const = 0;
};

//! One statement of a connection. A statement object may be prepared once and executed many times.
class TDBStatementBackend {
public:
  virtual ~TDBStatementBackend() = default;
  //! Parses Sql (parameters :name, in the order of Params) for repeated execution.
  virtual void Prepare(const std::string& Sql, const TParams& Params) = 0;
  virtual void Unprepare() = 0;
  //! Runs the statement once with element 0 of each parameter; returns the rows affected.
  virtual int64_t Execute(const std::string& Sql, const TParams& Params) = 0;
  //! Array DML: runs the statement for elements [Offset, Offset + Iters) of the parameters as one
  //! atomic unit: all rows are written or none (then EArrayDMLError). Returns the rows affected.
  virtual int64_t ExecuteArray(const std::string& Sql, const TParams& Params, int Iters, int Offset) = 0;
  //! Runs a query and returns its result, positioned before the first row.
  virtual std::unique_ptr<TDBResultBackend> Open(const std::string& Sql, const TParams& Params) = 0;
  //! Runs a query and returns a forward cursor over its result, positioned before the first row:
  //! rows come from the server FetchRows at a time and at most one such array is held in memory.
  //! The connection stays usable for other statements while the cursor is open. The base reads
  //! the whole result (as Open) for providers without cursors.
  virtual std::unique_ptr<TDBResultBackend> OpenCursor(const std::string& Sql, const TParams& Params, int FetchRows) {
    (void)FetchRows;
    return Open(Sql, Params);
  }
};

//! One open session with a server.
class TDBConnectionBackend {
public:
  virtual ~TDBConnectionBackend() = default;
  //! The provider name ("Oracle").
  virtual std::string ProviderName() const = 0;
  virtual void Open(const TConnectParams& Params) = 0;
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  //! Version text of the server (for Oracle e.g. "Oracle Database ... Release ...").
  virtual std::string ServerVersion() = 0;
  virtual std::string ServerVersionFull() = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
  virtual std::unique_ptr<TDBStatementBackend> CreateStatement() = 0;
  //! What the last Open did differently from what it was asked (an address tried in another form),
  //! for the log; empty when it did just what it was asked.
  virtual std::string OpenNote() const { return {}; }
  //! Asks the server to stop the call this connection is running (called from another thread
  //! than the one waiting in that call); the call raises ORA-01013 and the connection stays usable
  //! for the next statement. Does nothing when no call runs, except that a provider whose connect
  //! can be interrupted makes an Open in progress give up (ORA-01013). Only: 0 for whatever call
  //! runs now, else the number an earlier Break answered, for a repeat: nothing is sent once that
  //! call ended cancelled (the break took effect: what its caller does next, such as a rollback, is
  //! not broken); it is sent again while that call runs, and to the call running now when that call
  //! ended otherwise (the break came too late for it). Answers the number of the call the break was
  //! sent to, 0 when it was sent to none or the provider does not number its calls (a repeat with 0
  //! then reaches whatever runs). Raises ENotSupported by default.
  virtual uint64_t Break(uint64_t Only);
  //! Catalog rows of one kind (see TMetadata for the kinds, restrictions and result columns).
  virtual std::unique_ptr<TDBResultBackend> OpenMetadata(const std::string& Kind, const TStringList& Restrictions);
};

//! Makes a new, closed connection backend of one provider.
using TConnectionBackendFactory = std::unique_ptr<TDBConnectionBackend> (*)();

//! Makes a provider known under ProviderName (compared without regard to case); registering a name
//! again replaces its factory. Providers register at start-up (the Oracle provider through
//! RegisterOracleProvider), before any connection opens.
void RegisterConnectionBackend(std::string_view ProviderName, TConnectionBackendFactory Factory);

//! A new, closed connection backend for a provider name (compared without regard to case), or
//! nullptr when no provider of that name is registered.
std::unique_ptr<TDBConnectionBackend> CreateConnectionBackend(std::string_view ProviderName);
