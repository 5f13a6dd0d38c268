#pragma once
// Statements and results of the client-library transport. Parameters are bound by name (":NAME")
// as arrays: one element, one indicator and one length per row, packed into one buffer per
// parameter that is kept between executions. Array DML runs in one execution in batch-error mode
// and is made atomic: a savepoint before it (or, outside a transaction, the rollback of the
// execution's own changes) undoes every row when any row fails.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/Backend.h"
#include "db/oracle/OciApi.h"
#include "db/oracle/OracleRewrite.h"

class TOciConnection;
class TOciStatementHandle;
class TParam;
class TParams;

//! One parameter's buffers for an execution of up to Rows rows.
struct TOciBindBuffer {
  Oci::ub2 Type = Oci::SQLT_CHR;
  Oci::ub1 Form = Oci::SQLCS_IMPLICIT;  // SQLCS_NCHAR for a national column's value
  Oci::sb8 Stride = 0;
  std::vector<char> Data;
  std::vector<Oci::sb2> Indicators;
  std::vector<Oci::ub4> Lengths;
  std::vector<Oci::ub2> ReturnCodes;
  //! LOB values: one locator per row (SQLT_CLOB / SQLT_BLOB); timestamps: one descriptor per row
  //! (SQLT_TIMESTAMP). Freed as descriptors of DescriptorType.
  std::vector<void*> Locators;
  Oci::ub4 DescriptorType = Oci::DTYPE_LOB;
  std::vector<uint8_t> Temporary;      // the row's locator holds a temporary LOB to free
  //! What the prepared statement's bind of this parameter was made with: a bind stays with the
  //! statement until it is prepared again, so the same buffers again (the next batch, the next file
  //! of a folder) need no new bind. Bound is false until the first bind after a prepare.
  bool Bound = false;
  std::string BoundName;
  const void* BoundValue = nullptr;
  const void* BoundIndicators = nullptr;
  const void* BoundLengths = nullptr;
  const void* BoundReturnCodes = nullptr;
  Oci::sb8 BoundStride = 0;
  Oci::ub2 BoundType = 0;
  Oci::ub1 BoundForm = 0;
};

class TOciStatement : public TDBStatementBackend {
public:
  explicit TOciStatement(TOciConnection& Conn);
  ~TOciStatement() override;

  void Prepare(const std::string& Sql, const TParams& Params) override;
  void Unprepare() override;
  int64_t Execute(const std::string& Sql, const TParams& Params) override;
  int64_t ExecuteArray(const std::string& Sql, const TParams& Params, int Iters, int Offset) override;
  //! Reads the result in arrays of up to 256 rows.
  std::unique_ptr<TDBResultBackend> Open(const std::string& Sql, const TParams& Params) override;
  //! Reads the result in arrays of up to FetchRows rows (fewer when the rows are wide), prefetching
  //! as many.
  std::unique_ptr<TDBResultBackend> OpenCursor(const std::string& Sql, const TParams& Params, int FetchRows) override;

private:
  //! Prepares Sql when it is not the statement prepared now.
  void Use(const std::string& Sql);
  //! Binds elements [Offset, Offset + Rows) of every parameter. Large LOB values go into temporary
  //! LOBs that live until FreeLobs (TLobGuard frees them after the execution).
  void Bind(const TParams& Params, int Rows, int Offset);
  void BindLobs(const TParam& P, int Rows, int Offset, TOciBindBuffer& B, bool Clob);
  //! Binds a parameter whose values are dates or timestamps in the client's canonical models
  //! ("2024-01-31 08:05:00", "2024-01-31 08:05:00.250000000") as dates (SQLT_ODT) or timestamps
  //! (SQLT_TIMESTAMP descriptors). Raises EDatabaseError for a value in another form.
  void BindDates(const TParam& P, int Rows, int Offset, TOciBindBuffer& B, TNativeDateKind Kind);
  //! True when P's values are for a national column (NCHAR, NVARCHAR2, NCLOB): the form the writer
  //! gave it (TParam::CharsetForm), else what its type tells.
  bool IsNational(const TParam& P) const;
  void FreeLobs() noexcept;
  struct TLobGuard {
    TOciStatement& S;
    ~TLobGuard() { S.FreeLobs(); }
  };
  int64_t RowCount();
  //! Raises EArrayDMLError for the rows the last execution reported, after undoing the execution;
  //! Failure: the execution's own message and code (used when no row is reported).
  [[noreturn]] void FailArray(Oci::sword Status, Oci::ub4 Errors, const std::pair<std::string, int>& Failure);
  void UndoArray();

  TOciConnection& FConn;
  std::unique_ptr<TOciStatementHandle> FStmt;
  std::string FSql;
  //! The binds of FSql that the prepared text takes as dates and timestamps (NativeDateBinds).
  std::vector<TNativeDateBind> FNativeBinds;
  TOracleStatementKind FKind = TOracleStatementKind::Other;
  std::vector<TOciBindBuffer> FBuffers;
};
