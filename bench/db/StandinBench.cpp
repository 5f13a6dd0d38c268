// Array DML through TQuery against the Oracle stand-in, measured against PostgreSQL's own COPY of
// the same rows from the same process. Needs the stand-in: scripts/oracle-standin start, then
// eval "$(scripts/oracle-standin env)"; run: bench_db_standin [rows] (default 1,000,000).
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "db/oracle/OracleProvider.h"
#include "db/oracle/PgHandle.h"

namespace {

constexpr int BATCH = 1000;
const char* const TABLE = "\"TAV_BENCH_DB\"";

// CPU seconds the server process of a session has used (from /proc; 0 when unreadable). The machine
// may be busy with other work, so this figure is steadier than rows per second.
double ServerCpu(int Pid) {
  FILE* F = std::fopen(("/proc/" + std::to_string(Pid) + "/stat").c_str(), "r");
  if (!F) return 0;
  char Buf[1024];
  const size_t N = std::fread(Buf, 1, sizeof Buf - 1, F);
  std::fclose(F);
  Buf[N] = 0;
  const char* P = std::strrchr(Buf, ')');
  unsigned long long UTime = 0, STime = 0;
  if (!P || std::sscanf(P + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &UTime, &STime) != 2) return 0;
  return static_cast<double>(UTime + STime) / sysconf(_SC_CLK_TCK);
}

struct TResult {
  double RowsPerSecond = 0;
  double ServerMicrosPerRow = 0;
  double ClientMicrosPerRow = 0;
};

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void Recreate(TConnection& C) {
  try {
    C.ExecSQL(std::string("drop table ") + TABLE);
  } catch (const EDatabaseError&) {
  }
  C.ExecSQL(std::string("create table ") + TABLE + " (\"ID\" number(10), \"NAME\" varchar2(30), \"AMOUNT\" number(10,2))");
}

// Rows per second of array executions of BATCH rows; Sql names :ID, :NAME, :AMOUNT.
TResult ArrayDml(TConnection& C, const std::string& Sql, int Rows, bool InTransaction) {
  Recreate(C);
  TQuery Pid(&C);
  Pid.SetSQL("select pg_backend_pid() from dual");
  Pid.Open();
  const int ServerPid = static_cast<int>(Pid.Fields(0).AsInteger());
  const double Cpu0 = ServerCpu(ServerPid);
  const std::clock_t Clock0 = std::clock();
  TQuery Q(&C);
  Q.SetSQL(Sql);
  Q.ParamByName("ID").SetDataType(TFieldType::ftInteger);
  Q.ParamByName("NAME").SetDataType(TFieldType::ftString);
  Q.ParamByName("AMOUNT").SetDataType(TFieldType::ftFloat);
  Q.Params().SetArraySize(BATCH);
  Q.Prepare();
  TParam& Id = Q.ParamByName("ID");
  TParam& Name = Q.ParamByName("NAME");
  TParam& Amount = Q.ParamByName("AMOUNT");
  const auto Start = std::chrono::steady_clock::now();
  if (InTransaction) C.StartTransaction();
  for (int First = 0; First < Rows; First += BATCH) {
    const int N = std::min(BATCH, Rows - First);
    for (int I = 0; I < N; ++I) {
      const int Row = First + I;
      Id.SetItemAsInteger(I, Row);
      Name.SetItemAsString(I, "name " + std::to_string(Row));
      Amount.SetItemAsFloat(I, Row % 100000 / 100.0);
    }
    Q.Execute(N, 0);
  }
  if (InTransaction) C.Commit();
  TResult R;
  R.RowsPerSecond = Rows / Seconds(Start);
  R.ServerMicrosPerRow = (ServerCpu(ServerPid) - Cpu0) * 1e6 / Rows;
  R.ClientMicrosPerRow = static_cast<double>(std::clock() - Clock0) / CLOCKS_PER_SEC * 1e6 / Rows;
  return R;
}

TResult Copy(const char* Url, int Rows, TConnection& C) {
  Recreate(C);
  TPgConnPtr Owner(PQconnectdb(Url));
  PGconn* Pg = Owner.get();
  if (PQstatus(Pg) != CONNECTION_OK) {
    std::fprintf(stderr, "COPY connection failed: %s", PQerrorMessage(Pg));
    std::exit(1);
  }
  const int ServerPid = PQbackendPID(Pg);
  const double Cpu0 = ServerCpu(ServerPid);
  const std::clock_t Clock0 = std::clock();
  const auto Start = std::chrono::steady_clock::now();
  const TPgResultPtr Started(PQexec(Pg, (std::string("COPY ") + TABLE + " (\"ID\", \"NAME\", \"AMOUNT\") FROM STDIN").c_str()));
  std::string Buffer;
  char Amount[32];
  for (int Row = 0; Row < Rows; ++Row) {
    std::snprintf(Amount, sizeof Amount, "%.2f", Row % 100000 / 100.0);
    Buffer += std::to_string(Row) + "\tname " + std::to_string(Row) + "\t" + Amount + "\n";
    if (Buffer.size() > 65536 || Row + 1 == Rows) {
      PQputCopyData(Pg, Buffer.data(), static_cast<int>(Buffer.size()));
      Buffer.clear();
    }
  }
  PQputCopyEnd(Pg, nullptr);
  const TPgResultPtr R(PQgetResult(Pg));
  if (PQresultStatus(R.get()) != PGRES_COMMAND_OK) std::fprintf(stderr, "COPY failed: %s", PQerrorMessage(Pg));
  TResult Out;
  Out.RowsPerSecond = Rows / Seconds(Start);
  Out.ServerMicrosPerRow = (ServerCpu(ServerPid) - Cpu0) * 1e6 / Rows;
  Out.ClientMicrosPerRow = static_cast<double>(std::clock() - Clock0) / CLOCKS_PER_SEC * 1e6 / Rows;
  return Out;
}

}  // namespace

int main(int argc, char** argv) {
  const int Rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const char* Database = std::getenv("STANDIN_DATABASE");
  const char* Url = std::getenv("STANDIN_PSQL_URL");
  if (!Database || !Url) {
    std::fprintf(stderr, "run scripts/oracle-standin start and eval \"$(scripts/oracle-standin env)\" first\n");
    return 1;
  }
  RegisterOracleProvider();
  TConnection C;
  C.SetProviderName("Oracle");
  C.SetServer(Database);
  C.SetUsername(std::getenv("STANDIN_USERNAME"));
  C.SetPassword(std::getenv("STANDIN_PASSWORD"));
  C.Open();

  const std::string Insert = std::string("insert into ") + TABLE + " (\"ID\",\"NAME\",\"AMOUNT\") \r\n  values (:ID,:NAME,:AMOUNT) ";
  const std::string Pipelined = std::string("insert into ") + TABLE + " (\"ID\",\"NAME\",\"AMOUNT\") select :ID,:NAME,:AMOUNT from dual";
  const TResult Copy1 = Copy(Url, Rows, C);
  const TResult Multi = ArrayDml(C, Insert, Rows, false);
  const TResult MultiTx = ArrayDml(C, Insert, Rows, true);
  const TResult Pipe = ArrayDml(C, Pipelined, std::min(Rows, 200000), true);
  const TResult Copy2 = Copy(Url, Rows, C);
  const TResult& Best = Copy1.RowsPerSecond >= Copy2.RowsPerSecond ? Copy1 : Copy2;
  C.ExecSQL(std::string("drop table ") + TABLE);

  std::printf("rows: %d, batch: %d\n", Rows, BATCH);
  std::printf("%-46s %10s %7s %14s %14s\n", "method", "rows/s", "ratio", "server us/row", "client us/row");
  auto Line = [&](const char* Name, const TResult& R) {
    std::printf("%-46s %10.0f %7.2f %14.2f %14.2f\n", Name, R.RowsPerSecond, R.RowsPerSecond / Best.RowsPerSecond,
                R.ServerMicrosPerRow, R.ClientMicrosPerRow);
  };
  Line("COPY FROM STDIN (best of two runs)", Best);
  Line("array DML (INSERT from arrays), autocommit", Multi);
  Line("array DML (INSERT from arrays), savepoint", MultiTx);
  Line("array DML, pipelined executions, savepoint", Pipe);
  return 0;
}
