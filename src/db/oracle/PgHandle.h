#pragma once
// Owners of the client library's handles of the stand-in transport: a connection is finished, a
// result cleared and a cancel object freed exactly once, when its owner ends.
#include <libpq-fe.h>

#include <memory>

struct TPgConnFinish {
  void operator()(PGconn* Conn) const { PQfinish(Conn); }
};
struct TPgResultClear {
  void operator()(PGresult* Result) const { PQclear(Result); }
};

struct TPgCancelFree {
  void operator()(PGcancel* Cancel) const { PQfreeCancel(Cancel); }
};

using TPgCancelPtr = std::unique_ptr<PGcancel, TPgCancelFree>;
using TPgConnPtr = std::unique_ptr<PGconn, TPgConnFinish>;
using TPgResultPtr = std::unique_ptr<PGresult, TPgResultClear>;
