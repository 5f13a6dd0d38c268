// Array DML through TQuery against the Oracle stand-in, measured against PostgreSQL's own COPY of
// the same rows from the same process. Needs the stand-in: scripts/oracle-standin start, then
// eval "$(scripts/oracle-standin env)"; run: bench_db_standin [rows] (default 1,000,000).
// Two tables: a small one of three columns, and the ten columns of the import benchmark
// (bench/dest), loaded with the import's own statement (a date column takes two binds) and, for
// comparison, by the server's forms of bulk input in batches of the same size: the INSERT from
// unnested arrays, COPY in text format and COPY in binary format. Server CPU is the CPU time of the
// server process of the session; every figure is printed with the load average.
#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "db/oracle/OracleProvider.h"
#include "db/oracle/PgHandle.h"

namespace {

// Every array execution sends at most BATCH rows, because the parameter arrays are sized to it
// before Prepare; the per-batch COPY forms use the same count so the forms are compared batch for
// batch.
constexpr int BATCH = 1000;
const char* const TABLE = "\"TAV_BENCH_DB\"";

// CPU seconds the server process of a session has used (from /proc; 0 when unreadable). The machine
// may be busy with other work, so this figure is steadier than rows per second.
double ServerCpu(int Pid) {
  // The stat line of a process has the command name in parentheses, and that name may itself hold
  // spaces or parentheses, so the fields are counted from the last ')'.
  FILE* F = std::fopen(("/proc/" + std::to_string(Pid) + "/stat").c_str(), "r");
  if (!F) return 0;
  char Buf[1024];
  // At most 1023 bytes are read, which leaves room for the terminator written next.
  const size_t N = std::fread(Buf, 1, sizeof Buf - 1, F);
  std::fclose(F);
  Buf[N] = 0;
  const char* P = std::strrchr(Buf, ')');
  unsigned long long UTime = 0, STime = 0;
  // After ") " come the state character, five signed and five unsigned fields that are skipped,
  // and then utime and stime, the 14th and 15th fields, in clock ticks; any failure to parse gives
  // 0.
  if (!P || std::sscanf(P + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &UTime, &STime) != 2) return 0;
  // Ticks become seconds through the kernel tick rate: for example 250 ticks at 100 ticks per
  // second give 2.5 s.
  return static_cast<double>(UTime + STime) / sysconf(_SC_CLK_TCK);
}

// One measured load: RowsPerSecond is from the wall clock, ServerMicrosPerRow from the CPU of the
// session's server process, and ClientMicrosPerRow from std::clock, which is the CPU time of this
// whole process.
struct TResult {
  double RowsPerSecond = 0;
  double ServerMicrosPerRow = 0;
  double ClientMicrosPerRow = 0;
};

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Dropping fails when the table does not exist yet, as on the first run, so that error is ignored
// and the create always starts from an empty table.
void Recreate(TConnection& C) {
  try {
    C.ExecSQL(std::string("drop table ") + TABLE);
  } catch (const EDatabaseError&) {
  }
  C.ExecSQL(std::string("create table ") + TABLE + " (\"ID\" number(10), \"NAME\" varchar2(30), \"AMOUNT\" number(10,2))");
}

// Rows per second of array executions of BATCH rows; Sql names :ID, :NAME, :AMOUNT.
TResult ArrayDml(TConnection& C, const std::string& Sql, int Rows, bool InTransaction) {
  // The table is emptied by recreating it, so every form loads the same rows into a fresh table.
  Recreate(C);
  TQuery Pid(&C);
  Pid.SetSQL("select pg_backend_pid() from dual");
  Pid.Open();
  // This is the server process serving C's session, which is where the array DML work is done.
  const int ServerPid = static_cast<int>(Pid.Fields(0).AsInteger());
  const double Cpu0 = ServerCpu(ServerPid);
  // Both CPU baselines are taken before Prepare, so parameter setup and preparation count in the
  // CPU figures, while the wall clock only starts at Start.
  const std::clock_t Clock0 = std::clock();
  TQuery Q(&C);
  Q.SetSQL(Sql);
  Q.ParamByName("ID").SetDataType(TFieldType::ftInteger);
  Q.ParamByName("NAME").SetDataType(TFieldType::ftString);
  Q.ParamByName("AMOUNT").SetDataType(TFieldType::ftFloat);
  Q.Params().SetArraySize(BATCH);
  // Data types and the array size must be set before Prepare; the TParam references are taken only
  // after it.
  Q.Prepare();
  TParam& Id = Q.ParamByName("ID");
  TParam& Name = Q.ParamByName("NAME");
  TParam& Amount = Q.ParamByName("AMOUNT");
  const auto Start = std::chrono::steady_clock::now();
  if (InTransaction) C.StartTransaction();
  for (int First = 0; First < Rows; First += BATCH) {
    // The last batch may be short: with Rows = 2500 the batches are 1000, 1000 and 500, and
    // Execute sends just the first N items of each array.
    const int N = std::min(BATCH, Rows - First);
    for (int I = 0; I < N; ++I) {
      const int Row = First + I;
      Id.SetItemAsInteger(I, Row);
      Name.SetItemAsString(I, "name " + std::to_string(Row));
      // For example row 123456 gives 23456 / 100.0 = 234.56, so amounts stay within two decimals.
      Amount.SetItemAsFloat(I, Row % 100000 / 100.0);
    }
    Q.Execute(N, 0);
  }
  // With InTransaction every batch runs in one transaction, and the commit falls inside the timed
  // span.
  if (InTransaction) C.Commit();
  TResult R;
  R.RowsPerSecond = Rows / Seconds(Start);
  R.ServerMicrosPerRow = (ServerCpu(ServerPid) - Cpu0) * 1e6 / Rows;
  R.ClientMicrosPerRow = static_cast<double>(std::clock() - Clock0) / CLOCKS_PER_SEC * 1e6 / Rows;
  return R;
}

TResult Copy(const char* Url, int Rows, TConnection& C) {
  Recreate(C);
  // COPY goes through its own libpq connection, so the server CPU is read from that connection's
  // backend, not from C's.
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
    // Lines are collected and sent once the buffer passes 64 KiB or the last row is added, so
    // every PQputCopyData call carries whole tab-separated lines.
    if (Buffer.size() > 65536 || Row + 1 == Rows) {
      PQputCopyData(Pg, Buffer.data(), static_cast<int>(Buffer.size()));
      Buffer.clear();
    }
  }
  PQputCopyEnd(Pg, nullptr);
  // After PQputCopyEnd, PQgetResult returns the final status of the COPY; a failure is only
  // reported and the figures are still returned.
  const TPgResultPtr R(PQgetResult(Pg));
  if (PQresultStatus(R.get()) != PGRES_COMMAND_OK) std::fprintf(stderr, "COPY failed: %s", PQerrorMessage(Pg));
  TResult Out;
  Out.RowsPerSecond = Rows / Seconds(Start);
  Out.ServerMicrosPerRow = (ServerCpu(ServerPid) - Cpu0) * 1e6 / Rows;
  Out.ClientMicrosPerRow = static_cast<double>(std::clock() - Clock0) / CLOCKS_PER_SEC * 1e6 / Rows;
  return Out;
}

// ---- the ten columns of the import benchmark

const char* const WIDE = "\"TAV_BENCH_DB10\"";
const char* const WIDE_COLUMNS =
    "\"ID\" NUMBER(10), \"TYPE\" VARCHAR2(1), \"CREATED\" DATE, \"NAME\" VARCHAR2(40), \"AMOUNT\" NUMBER(12,2), "
    "\"ODATE\" DATE, \"QTY\" NUMBER(5), \"STREET\" VARCHAR2(40), \"CITY\" VARCHAR2(30), \"ZIP\" VARCHAR2(5)";
// The column order here matches the order of the fields that WideRow fills, which the text and
// binary COPY forms depend on.
const char* const WIDE_NAMES = "(\"ID\",\"TYPE\",\"CREATED\",\"NAME\",\"AMOUNT\",\"ODATE\",\"QTY\",\"STREET\",\"CITY\",\"ZIP\")";
constexpr int WIDE_FIELDS = 10;

void RecreateWide(TConnection& C) {
  try {
    C.ExecSQL(std::string("drop table ") + WIDE);
  } catch (const EDatabaseError&) {
  }
  C.ExecSQL(std::string("create table ") + WIDE + " (" + WIDE_COLUMNS + ")");
}

// The texts of row I's columns as the import sends them: dates in the client's canonical model,
// the amount in the shortest exact form of its double (records of bench/support/RecordsXml.cpp).
void WideRow(int I, std::string (&F)[WIDE_FIELDS]) {
  // Y runs from 2000 to 2023, M from 1 to 12 and D from 1 to 28, so every generated date is valid.
  // For example I = 30 gives 2006-07-03 06:30:30, because (30 * 7) % 60 is 30.
  const int Y = 2000 + I % 24, M = 1 + I % 12, D = 1 + I % 28;
  char Buf[64];
  F[0] = std::to_string(I);
  // The TYPE column is one letter from A to E.
  F[1] = std::string(1, static_cast<char>('A' + I % 5));
  std::snprintf(Buf, sizeof Buf, "%04d-%02d-%02d %02d:%02d:%02d", Y, M, D, I % 24, I % 60, (I * 7) % 60);
  F[2] = Buf;
  F[3] = "Customer " + std::to_string(I) + " & Co";
  // to_chars writes the shortest text that reads back as the same double, without a terminator, so
  // Res.ptr marks its end. For example I = 123 gives 123.23.
  const auto Res = std::to_chars(Buf, Buf + sizeof Buf, (I % 100000) + (I % 100) / 100.0);
  F[4].assign(Buf, Res.ptr);
  std::snprintf(Buf, sizeof Buf, "%04d-%02d-%02d 00:00:00", Y, M, D);
  F[5] = Buf;
  F[6] = std::to_string(I % 50);
  F[7] = std::to_string(I % 1000) + " Main Street";
  F[8] = "City " + std::to_string(I % 500);
  // The ZIP is padded to five digits, which is exactly the width of its VARCHAR2(5) column.
  std::snprintf(Buf, sizeof Buf, "%05d", I % 100000);
  F[9] = Buf;
}

TPgConnPtr Connect(const char* Url) {
  TPgConnPtr Owner(PQconnectdb(Url));
  // A failed connection ends the whole program with libpq's message.
  if (PQstatus(Owner.get()) != CONNECTION_OK) {
    std::fprintf(stderr, "connection failed: %s", PQerrorMessage(Owner.get()));
    std::exit(1);
  }
  return Owner;
}

long long CountRows(TConnection& C, const char* Table) {
  TQuery Q(&C);
  Q.SetSQL(std::string("select count(*) from ") + Table);
  Q.Open();
  // The count is read as text and parsed with stoll.
  return std::stoll(Q.Fields(0).AsString());
}

// Measures Load (which writes Rows rows of the wide table through Pg) and checks the row count.
//! Times Load, which fills the wide table (empty) with Rows rows, on the server session ServerPid.
template <class TLoad>
TResult Timed(TConnection& C, int ServerPid, int Rows, TLoad Load) {
  const double Cpu0 = ServerCpu(ServerPid);
  const std::clock_t Clock0 = std::clock();
  const auto Start = std::chrono::steady_clock::now();
  Load();
  // The figures are computed before the row count is checked, so the count query is not part of
  // the timing.
  TResult R;
  R.RowsPerSecond = Rows / Seconds(Start);
  R.ServerMicrosPerRow = (ServerCpu(ServerPid) - Cpu0) * 1e6 / Rows;
  R.ClientMicrosPerRow = static_cast<double>(std::clock() - Clock0) / CLOCKS_PER_SEC * 1e6 / Rows;
  // A load that leaves a different number of rows ends the program instead of printing figures for
  // a partial load.
  if (CountRows(C, WIDE) != Rows) {
    std::fprintf(stderr, "the wide table holds %lld rows, not %d\n", CountRows(C, WIDE), Rows);
    std::exit(1);
  }
  return R;
}

template <class TLoad>
TResult Measure(TConnection& C, PGconn* Pg, int Rows, TLoad Load) {
  // The table is recreated through C before timing starts, but the server CPU is read for Pg's
  // backend, the session that does the load.
  RecreateWide(C);
  return Timed(C, PQbackendPID(Pg), Rows, Load);
}

// The import's own statement through TQuery: whatever form the transport chooses.
TResult WideQuery(TConnection& C, int Rows) {
  // The backend PID is read before the table is recreated, and that one session both recreates and
  // loads the table.
  TQuery Pid(&C);
  Pid.SetSQL("select pg_backend_pid() from dual");
  Pid.Open();
  const int ServerPid = static_cast<int>(Pid.Fields(0).AsInteger());
  RecreateWide(C);
  TQuery Q(&C);
  Q.SetSQL(std::string("insert into ") + WIDE + " " + WIDE_NAMES +
           " \r\n  values (:ID,:TYPE,coalesce(to_date(:CREATED,'FXYYYY-MM-DD HH24:MI:SS'),"
           "to_date(:CREATED_T,'YYYY-MM-DD\"T\"HH24:MI:SS')),:NAME,:AMOUNT,"
           "coalesce(to_date(:ODATE,'FXYYYY-MM-DD HH24:MI:SS'),to_date(:ODATE_T,'DD/MM/YYYY')),"
           ":QTY,:STREET,:CITY,:ZIP) ");
  const char* Names[] = {"ID", "TYPE", "CREATED", "NAME", "AMOUNT", "ODATE", "QTY", "STREET", "CITY", "ZIP"};
  TParam* P[WIDE_FIELDS];
  for (int F = 0; F < WIDE_FIELDS; ++F) {
    P[F] = &Q.ParamByName(Names[F]);
    // ID and QTY (fields 0 and 6) are bound as integers, AMOUNT (field 4) as a float, and every
    // other field as text.
    P[F]->SetDataType(F == 0 || F == 6 ? TFieldType::ftInteger : F == 4 ? TFieldType::ftFloat : TFieldType::ftString);
  }
  TParam& CreatedText = Q.ParamByName("CREATED_T");
  TParam& ODateText = Q.ParamByName("ODATE_T");
  CreatedText.SetDataType(TFieldType::ftString);
  ODateText.SetDataType(TFieldType::ftString);
  Q.Params().SetArraySize(BATCH);
  // Preparing happens outside Timed, so here, unlike in ArrayDml, preparation is not counted in
  // the CPU figures.
  Q.Prepare();
  std::string Row[WIDE_FIELDS];
  return Timed(C, ServerPid, Rows, [&] {
    for (int First = 0; First < Rows; First += BATCH) {
      const int N = std::min(BATCH, Rows - First);
      for (int I = 0; I < N; ++I) {
        const int R = First + I;
        WideRow(R, Row);
        for (int F = 0; F < WIDE_FIELDS; ++F) {
          if (F == 0 || F == 6)
            P[F]->SetItemAsInteger(I, std::stoll(Row[F]));
          else if (F == 4)
            P[F]->SetItemAsFloat(I, (R % 100000) + (R % 100) / 100.0);
          else
            P[F]->SetItemAsString(I, Row[F]);
        }
        // The alternate date texts are null in every row, so each coalesce gets its value from the
        // first to_date, which reads the canonical text.
        CreatedText.SetItemNull(I);
        ODateText.SetItemNull(I);
      }
      Q.Execute(N, 0);
    }
  });
}

void Check(PGconn* Pg, PGresult* Raw, ExecStatusType Expected) {
  const TPgResultPtr R(Raw);
  if (PQresultStatus(Raw) != Expected) {
    std::fprintf(stderr, "failed: %s", PQerrorMessage(Pg));
    std::exit(1);
  }
}

// The INSERT from unnested arrays, one per batch, with the import's expressions (the array form
// the transport sends for a statement it cannot load otherwise).
TResult WideUnnest(TConnection& C, const char* Url, int Rows) {
  const TPgConnPtr Owner = Connect(Url);
  PGconn* Pg = Owner.get();
  const std::string Sql =
      std::string("insert into ") + WIDE + " " + WIDE_NAMES +
      " SELECT tav_u.c1,tav_u.c2,coalesce(CAST(tav_u.c3 AS timestamp(0))::oracle.date,"
      "to_date(tav_u.c4,'YYYY-MM-DD\"T\"HH24:MI:SS')),tav_u.c5,tav_u.c6,coalesce(CAST(tav_u.c7 AS "
      "timestamp(0))::oracle.date,to_date(tav_u.c8,'DD/MM/YYYY')),tav_u.c9,tav_u.c10,tav_u.c11,tav_u.c12 FROM "
      "unnest($1::numeric[], $2::varchar2[], $3::timestamp without time zone[], $4::text[], $5::varchar2[], "
      "$6::numeric[], $7::timestamp without time zone[], $8::text[], $9::numeric[], $10::varchar2[], "
      "$11::varchar2[], $12::varchar2[]) AS tav_u(c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12)";
  // The statement is prepared before Measure, so preparing it is not timed.
  Check(Pg, PQprepare(Pg, "wide", Sql.c_str(), 12, nullptr), PGRES_COMMAND_OK);
  // Bind i of the statement takes field SOURCE[i] (-1: the date text bind, null here).
  const int SOURCE[12] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, 9};
  return Measure(C, Pg, Rows, [&] {
    std::string Arrays[12], Row[WIDE_FIELDS];
    for (int First = 0; First < Rows; First += BATCH) {
      const int N = std::min(BATCH, Rows - First);
      // Each array literal restarts as "{" for every batch; a comma goes before every element but
      // the first, and '}' closes it below.
      for (std::string& A : Arrays) A.assign(1, '{');
      for (int I = 0; I < N; ++I) {
        WideRow(First + I, Row);
        for (int B = 0; B < 12; ++B) {
          if (I) Arrays[B] += ',';
          if (SOURCE[B] < 0) {
            Arrays[B] += "NULL";
          } else {
            // Each value is wrapped in double quotes as an array element. The texts from WideRow
            // contain no quotes or backslashes, so they are not escaped.
            Arrays[B] += '"';
            Arrays[B] += Row[SOURCE[B]];
            Arrays[B] += '"';
          }
        }
      }
      const char* Values[12];
      for (int B = 0; B < 12; ++B) {
        Arrays[B] += '}';
        // The pointers are taken only after the final '}' is appended, so no later append can move
        // the buffers before PQexecPrepared reads them.
        Values[B] = Arrays[B].c_str();
      }
      // All twelve parameters are text, since no lengths or formats are passed, and the result is
      // asked for in text form.
      Check(Pg, PQexecPrepared(Pg, "wide", 12, Values, nullptr, nullptr, 0), PGRES_COMMAND_OK);
    }
  });
}

// One COPY per batch of Batch rows, text format.
TResult WideCopyText(TConnection& C, const char* Url, int Rows, int Batch) {
  const TPgConnPtr Owner = Connect(Url);
  PGconn* Pg = Owner.get();
  const std::string Sql = std::string("COPY ") + WIDE + " " + WIDE_NAMES + " FROM STDIN";
  return Measure(C, Pg, Rows, [&] {
    std::string Buffer, Row[WIDE_FIELDS];
    for (int First = 0; First < Rows; First += Batch) {
      // main passes Batch = BATCH for one COPY per batch and Batch = Rows for a single stream of
      // every row.
      const int N = std::min(Batch, Rows - First);
      Check(Pg, PQexec(Pg, Sql.c_str()), PGRES_COPY_IN);
      for (int I = 0; I < N; ++I) {
        WideRow(First + I, Row);
        for (int F = 0; F < WIDE_FIELDS; ++F) {
          Buffer += Row[F];
          Buffer += F + 1 < WIDE_FIELDS ? '\t' : '\n';
        }
        // The buffer is flushed at the last row of each batch, so it is empty when the next COPY
        // starts.
        if (Buffer.size() > 65536 || I + 1 == N) {
          PQputCopyData(Pg, Buffer.data(), static_cast<int>(Buffer.size()));
          Buffer.clear();
        }
      }
      PQputCopyEnd(Pg, nullptr);
      Check(Pg, PQgetResult(Pg), PGRES_COMMAND_OK);
      // libpq needs PQgetResult to be called until it returns null before the connection takes the
      // next command; this second call drains that null.
      TPgResultPtr End(PQgetResult(Pg));
    }
  });
}

// The tuples of the wide table in binary COPY format, read back from the server after a load, one
// string per tuple (its field count, then each field's length and bytes).
std::vector<std::string> BinaryTuples(PGconn* Pg) {
  Check(Pg, PQexec(Pg, (std::string("COPY ") + WIDE + " " + WIDE_NAMES + " TO STDOUT (FORMAT binary)").c_str()),
        PGRES_COPY_OUT);
  std::string All;
  char* Data = nullptr;
  int Len;
  // With async set to 0 the call blocks until data arrives. It returns -1 when the COPY ends and
  // -2 on error, and either one stops the loop.
  while ((Len = PQgetCopyData(Pg, &Data, 0)) > 0) {
    All.append(Data, static_cast<size_t>(Len));
    PQfreemem(Data);
  }
  TPgResultPtr Done(PQgetResult(Pg));
  // Reads an unsigned big-endian integer of Bytes bytes starting at At.
  auto Int = [&All](size_t At, int Bytes) {
    uint32_t V = 0;
    for (int B = 0; B < Bytes; ++B) V = V << 8 | static_cast<unsigned char>(All[At + B]);
    return V;
  };
  std::vector<std::string> Tuples;
  // Skips the fixed header of the binary COPY format, an 11-byte signature and a 4-byte flags
  // field; the next line skips the 4-byte extension length and that many bytes after it.
  size_t At = 11 + 4;
  At += 4 + Int(At, 4);  // header extension
  while (At + 2 <= All.size()) {
    const int Fields = static_cast<int16_t>(Int(At, 2));
    // The trailer is a field count of 0xFFFF, which reads as -1 as an int16 and ends the scan.
    if (Fields < 0) break;
    size_t End = At + 2;
    for (int F = 0; F < Fields; ++F) {
      const int32_t L = static_cast<int32_t>(Int(End, 4));
      // A length of -1 marks a NULL field that has no bytes after it, so only positive lengths
      // advance past data.
      End += 4 + (L > 0 ? L : 0);
    }
    // Each string holds the field count and the fields but no header or trailer, so any run of
    // these strings can be joined into one binary COPY.
    Tuples.emplace_back(All, At, End - At);
    At = End;
  }
  return Tuples;
}

// One COPY per batch in binary format, replaying Tuples.
TResult WideCopyBinary(TConnection& C, const char* Url, const std::vector<std::string>& Tuples) {
  const TPgConnPtr Owner = Connect(Url);
  PGconn* Pg = Owner.get();
  const int Rows = static_cast<int>(Tuples.size());
  const std::string Sql = std::string("COPY ") + WIDE + " " + WIDE_NAMES + " FROM STDIN (FORMAT binary)";
  static const char HEADER[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
  return Measure(C, Pg, Rows, [&] {
    std::string Buffer;
    for (int First = 0; First < Rows; First += BATCH) {
      const int N = std::min(BATCH, Rows - First);
      Check(Pg, PQexec(Pg, Sql.c_str()), PGRES_COPY_IN);
      // The header literal contains zero bytes, so its 19 bytes are copied by count rather than up
      // to the first zero.
      Buffer.assign(HEADER, 19);
      for (int I = 0; I < N; ++I) Buffer += Tuples[First + I];
      // The field count of -1 that ends the binary data comes after the batch's tuples.
      Buffer += "\377\377";
      // The whole batch is sent in one PQputCopyData call.
      PQputCopyData(Pg, Buffer.data(), static_cast<int>(Buffer.size()));
      PQputCopyEnd(Pg, nullptr);
      Check(Pg, PQgetResult(Pg), PGRES_COMMAND_OK);
      TPgResultPtr End(PQgetResult(Pg));
    }
  });
}

std::string LoadAverage() {
  std::ifstream In("/proc/loadavg");
  std::string A, B, C;
  // These are the first three fields of /proc/loadavg, the 1-, 5- and 15-minute averages.
  In >> A >> B >> C;
  return A + " " + B + " " + C;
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
  // COPY runs both before and after the array DML runs, and the faster of the two becomes the
  // baseline for the ratio column.
  const TResult Copy1 = Copy(Url, Rows, C);
  const TResult Multi = ArrayDml(C, Insert, Rows, false);
  const TResult MultiTx = ArrayDml(C, Insert, Rows, true);
  // The pipelined form is held to at most 200,000 rows.
  const TResult Pipe = ArrayDml(C, Pipelined, std::min(Rows, 200000), true);
  const TResult Copy2 = Copy(Url, Rows, C);
  const TResult& Best = Copy1.RowsPerSecond >= Copy2.RowsPerSecond ? Copy1 : Copy2;
  C.ExecSQL(std::string("drop table ") + TABLE);

  std::printf("rows: %d, batch: %d\n", Rows, BATCH);
  std::printf("%-46s %10s %7s %14s %14s\n", "method", "rows/s", "ratio", "server us/row", "client us/row");
  auto Line = [&](const char* Name, const TResult& R) {
    // The ratio is rows per second over the best COPY, so a value below 1 is slower than COPY.
    std::printf("%-46s %10.0f %7.2f %14.2f %14.2f\n", Name, R.RowsPerSecond, R.RowsPerSecond / Best.RowsPerSecond,
                R.ServerMicrosPerRow, R.ClientMicrosPerRow);
  };
  Line("COPY FROM STDIN (best of two runs)", Best);
  Line("array DML of a one-row INSERT, autocommit", Multi);
  Line("array DML of a one-row INSERT, savepoint", MultiTx);
  Line("array DML, pipelined executions, savepoint", Pipe);

  // The import's ten columns; each form is run twice in turn and the better run is shown.
  std::printf("\nten columns of the import, %d rows in batches of %d, autocommit (load %s)\n", Rows, BATCH,
              LoadAverage().c_str());
  std::vector<std::string> Tuples;
  TResult Wide[5];
  for (int Run = 0; Run < 2; ++Run) {
    const TResult Runs[5] = {WideQuery(C, Rows), WideUnnest(C, Url, Rows), WideCopyText(C, Url, Rows, BATCH),
                             WideCopyText(C, Url, Rows, Rows), TResult()};
    for (int I = 0; I < 4; ++I)
      if (Runs[I].ServerMicrosPerRow > 0 && (Wide[I].RowsPerSecond == 0 || Runs[I].ServerMicrosPerRow < Wide[I].ServerMicrosPerRow))
        Wide[I] = Runs[I];
  }
  {
    const TPgConnPtr Owner = Connect(Url);
    // The tuples are read from the rows left by the last load, the single-stream COPY text run.
    Tuples = BinaryTuples(Owner.get());
  }
  for (int Run = 0; Run < 2; ++Run) {
    const TResult R = WideCopyBinary(C, Url, Tuples);
    // Binary COPY keeps its lower server CPU run, but without the check above for a zero reading.
    if (Wide[4].RowsPerSecond == 0 || R.ServerMicrosPerRow < Wide[4].ServerMicrosPerRow) Wide[4] = R;
  }
  C.ExecSQL(std::string("drop table ") + WIDE);
  std::printf("%-46s %10s %7s %14s %14s\n", "method (lower server CPU of two runs)", "rows/s", "ratio", "server us/row",
              "client us/row");
  // In the ten-column table the single-stream COPY text run is the baseline that every ratio is
  // taken against.
  const TResult& Stream = Wide[3];
  auto WideLine = [&](const char* Name, const TResult& R) {
    std::printf("%-46s %10.0f %7.2f %14.2f %14.2f\n", Name, R.RowsPerSecond, R.RowsPerSecond / Stream.RowsPerSecond,
                R.ServerMicrosPerRow, R.ClientMicrosPerRow);
  };
  WideLine("COPY text, one stream", Wide[3]);
  WideLine("TQuery array DML, the import's statement", Wide[0]);
  WideLine("INSERT from unnested arrays per batch", Wide[1]);
  WideLine("COPY text per batch", Wide[2]);
  WideLine("COPY binary per batch", Wide[4]);
  std::printf("(load %s)\n", LoadAverage().c_str());
  return 0;
}
