// Related-table load benchmark on the Oracle stand-in: invoices with 1 to 5 lines each (a
// deterministic pseudo-random count) into two tables, INVOICES (natural key ID) and INVOICE_LINES
// (INVOICE_ID + POS, its foreign key to INVOICES enforced), loaded
//   (1) by the server's own COPY of the same rows prepared as CSV (psql \copy, both tables in one
//       session), the ceiling;
//   (2) by the whole command as a user runs it (tavrolin session=... logfile=...), Append into
//       empty tables: seconds, the ratio to COPY (goal: at least 0.35) and the peak resident memory
//       of the program (goal: at most 150 MB). With TAVROLIN_BENCH_OLD=<another tavrolin> the two
//       programs run in turn, TAVROLIN_BENCH_RUNS times each (default 3, else 1), and the medians
//       are compared.
// The CPU time of the client (psql or the program) and of the stand-in server is printed with each
// run: the elapsed time beyond both is waiting (round trips, commits, the other side's work).
// Every run's table counts are checked against the rows generated.
//
// Usage: eval "$(scripts/oracle-standin env)"; bench_dest_related [invoices]
//   TAVROLIN_BENCH_INVOICES sets the size as well (default 1,000,000; 20000 makes a quick run). The
//   file is generated into the temp folder when it is not there for that size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/oracle/OracleProvider.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/OracleDestClasses.h"
#include "support/ChildProcess.h"
#include "support/ServerCpu.h"
#include "support/StandinQueries.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

struct TSizes {
  long long Invoices = 0;
  long long Lines = 0;
};

//! Lines of invoice I: 1 to 5, from a fixed linear congruential sequence.
int LinesOf(uint64_t& State) {
  State = State * 6364136223846793005ULL + 1442695040888963407ULL;
  return 1 + static_cast<int>((State >> 33) % 5);
}

//! Writes the XML file and the two CSV files of the same rows (dates in ISO form for COPY).
TSizes Generate(long long Invoices, const std::string& Xml, const std::string& InvoiceCsv, const std::string& LineCsv) {
  FILE* X = std::fopen(Xml.c_str(), "wb");
  FILE* I = std::fopen(InvoiceCsv.c_str(), "wb");
  FILE* L = std::fopen(LineCsv.c_str(), "wb");
  if (!X || !I || !L) {
    std::perror("bench_dest_related: generating the files");
    std::exit(1);
  }
  TSizes S;
  uint64_t State = 20240601;
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<invoices>\n", X);
  for (long long N = 1; N <= Invoices; ++N) {
    const int Y = 2000 + static_cast<int>(N % 24), M = 1 + static_cast<int>(N % 12), D = 1 + static_cast<int>(N % 28);
    const long long Cents = (N * 7919) % 1000000;
    std::fprintf(X,
                 "<invoice id=\"%lld\">\n  <customer>Customer %lld &amp; Co</customer>\n  <date>%04d-%02d-%02d</date>\n"
                 "  <total>%lld.%02lld</total>\n",
                 N, N % 100000, Y, M, D, Cents / 100, Cents % 100);
    std::fprintf(I, "%lld,\"Customer %lld & Co\",%04d-%02d-%02d,%lld.%02lld\n", N, N % 100000, Y, M, D, Cents / 100,
                 Cents % 100);
    const int Lines = LinesOf(State);
    for (int P = 1; P <= Lines; ++P) {
      const long long Sku = (N * 31 + P) % 50000;
      const int Qty = 1 + static_cast<int>((N + P) % 20);
      const long long Price = (N * 13 + P * 101) % 100000;
      std::fprintf(X, "  <line><sku>SKU-%05lld</sku><qty>%d</qty><price>%lld.%02lld</price></line>\n", Sku, Qty,
                   Price / 100, Price % 100);
      std::fprintf(L, "%lld,%d,\"SKU-%05lld\",%d,%lld.%02lld\n", N, P, Sku, Qty, Price / 100, Price % 100);
    }
    S.Lines += Lines;
    std::fputs("</invoice>\n", X);
  }
  std::fputs("</invoices>\n", X);
  S.Invoices = Invoices;
  const bool Failed = std::fclose(X) != 0 || std::fclose(I) != 0 || std::fclose(L) != 0;
  if (Failed) {
    std::perror("bench_dest_related: closing the files");
    std::exit(1);
  }
  return S;
}

//! Both tables empty and new, the lines' foreign key enforced.
void Recreate(TConnection& C) {
  TryExec(C, "drop table \"INVOICE_LINES\"");
  TryExec(C, "drop table \"INVOICES\"");
  C.ExecSQL("create table \"INVOICES\" (\"ID\" NUMBER(10) primary key, \"CUSTOMER\" VARCHAR2(40), \"IDATE\" DATE, "
            "\"TOTAL\" NUMBER(12,2))");
  C.ExecSQL("create table \"INVOICE_LINES\" (\"INVOICE_ID\" NUMBER(10) not null references \"INVOICES\"(\"ID\"), "
            "\"POS\" NUMBER(3) not null, \"SKU\" VARCHAR2(20), \"QTY\" NUMBER(5), \"PRICE\" NUMBER(10,2), "
            "primary key (\"INVOICE_ID\", \"POS\"))");
}

//! Prints the counts of both tables and whether they are the rows generated.
bool CheckCounts(TConnection& C, const TSizes& S) {
  const long long I = Count(C, "INVOICES"), L = Count(C, "INVOICE_LINES");
  const bool Ok = I == S.Invoices && L == S.Lines;
  std::printf(" %lld + %lld rows%s", I, L, Ok ? "" : " (NOT the rows generated)");
  return Ok;
}

double CopyBoth(TConnection& C, const std::string& InvoiceCsv, const std::string& LineCsv, const TSizes& S) {
  Recreate(C);
  const std::string Before = LoadAverage();
  const double ServerBefore = ServerCpuSeconds(BackendPid(C));
  TChild R = RunChild({"/usr/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", Env("STANDIN_PSQL_URL"), "-c",
                             "\\copy \"INVOICES\" from '" + InvoiceCsv + "' with (format csv)", "-c",
                             "\\copy \"INVOICE_LINES\" from '" + LineCsv + "' with (format csv)"});
  R.ServerCpuSeconds = ServerCpuSeconds(BackendPid(C)) - ServerBefore;
  std::printf("    COPY       exit %d,", R.ExitCode);
  CheckCounts(C, S);
  std::printf(" in %.1f s, CPU psql %.1f s + server %.1f s (load %s -> %s)\n", R.Seconds, R.CpuSeconds,
              R.ServerCpuSeconds, Before.c_str(), LoadAverage().c_str());
  std::fflush(stdout);
  return R.Seconds;
}

TChild RunProgram(TConnection& C, const std::string& Label, const std::string& Program, const std::string& Session,
                  const std::string& Log, const TSizes& S) {
  Recreate(C);
  std::filesystem::remove(Log);
  const std::string Before = LoadAverage();
  const double ServerBefore = ServerCpuSeconds(BackendPid(C));
  TChild R = RunChild({Program, "session=" + Session, "logfile=" + Log, "oracle_username=" + Env("STANDIN_USERNAME"),
                             "oracle_password=" + Env("STANDIN_PASSWORD"), "oracle_database=" + Env("STANDIN_DATABASE")});
  R.ServerCpuSeconds = ServerCpuSeconds(BackendPid(C)) - ServerBefore;
  std::printf("    %-10s exit %d,", Label.c_str(), R.ExitCode);
  CheckCounts(C, S);
  std::printf(" in %.1f s = %.0f invoices/s, CPU client %.1f s + server %.1f s, peak memory %.0f MB (load %s -> %s)\n",
              R.Seconds, S.Invoices / R.Seconds, R.CpuSeconds, R.ServerCpuSeconds, R.PeakMB, Before.c_str(),
              LoadAverage().c_str());
  std::fflush(stdout);
  return R;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Env("STANDIN_DATABASE").empty()) {
    std::fprintf(stderr, "run eval \"$(scripts/oracle-standin env)\" first\n");
    return 2;
  }
  long long Invoices = 1000000;
  const std::string Size = Argc > 1 ? Argv[1] : Env("TAVROLIN_BENCH_INVOICES");
  if (!Size.empty()) {
    char* End = nullptr;
    Invoices = std::strtoll(Size.c_str(), &End, 10);
    if (*End || Invoices < 1 || Invoices > 100000000) {
      std::fprintf(stderr, "invoices: a number from 1 to 100000000, not %s\n", Size.c_str());
      return 2;
    }
  }
  const std::string Dir = std::filesystem::temp_directory_path().string();
  const std::string Stem = Dir + "/bench_related_" + std::to_string(Invoices);
  const std::string Xml = Stem + ".xml", InvoiceCsv = Stem + "_invoices.csv", LineCsv = Stem + "_lines.csv";
  const auto GenStart = Clock::now();
  const TSizes S = Generate(Invoices, Xml, InvoiceCsv, LineCsv);
  std::printf("%lld invoices, %lld lines: %s, %.1f MB, generated in %.1f s\n", S.Invoices, S.Lines, Xml.c_str(),
              std::filesystem::file_size(Xml) / 1048576.0,
              std::chrono::duration<double>(Clock::now() - GenStart).count());

  const std::string Session = Stem + ".xif", Log = Stem + ".log";
  std::ofstream(Session) << "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" << Xml
                         << "\r\nDataItem=<invoices>|<invoice>\r\nDestTable=INVOICES\r\nLoadType=0\r\n"
                         << "DestFields=ID*NUMBER**|CUSTOMER*VARCHAR2**|IDATE*DATE*yyyy-mm-dd*|TOTAL*NUMBER**\r\n\r\n"
                         << "[RelatedTables]\r\nTables=1\r\nKeyColumns=ID\r\n\r\n"
                         << "[RelatedTable1]\r\nElement=line\r\nParent=0\r\nDestTable=INVOICE_LINES\r\n"
                         << "Fields=sku*SKU|qty*QTY|price*PRICE\r\nParentKeyColumns=INVOICE_ID\r\nPositionColumn=POS\r\n";

  RegisterOracleProvider();
  RegisterOracleDestClasses();
  TDBObjectFactory Factory("Oracle");
  TConnection& C = *Factory.GetConnection();
  OpenOnStandin(C);

  const std::string Old = Env("TAVROLIN_BENCH_OLD");
  const int Runs = std::atoi(Env("TAVROLIN_BENCH_RUNS").c_str()) > 0 ? std::atoi(Env("TAVROLIN_BENCH_RUNS").c_str())
                                                                     : (Old.empty() ? 1 : 3);
  std::printf("Append into two empty tables, %d run%s each, in turn:\n", Runs, Runs == 1 ? "" : "s");
  std::vector<double> CopyTimes, NewTimes, OldTimes;
  double NewPeak = 0, OldPeak = 0;
  for (int R = 0; R < Runs; ++R) {
    CopyTimes.push_back(CopyBoth(C, InvoiceCsv, LineCsv, S));
    if (!Old.empty()) {
      const TChild O = RunProgram(C, "old", Old, Session, Log, S);
      OldTimes.push_back(O.Seconds);
      OldPeak = std::max(OldPeak, O.PeakMB);
    }
    const TChild N = RunProgram(C, "new", TAVROLIN_PROGRAM, Session, Log, S);
    NewTimes.push_back(N.Seconds);
    NewPeak = std::max(NewPeak, N.PeakMB);
  }
  const double Copy = Median(CopyTimes);
  std::printf("median COPY %.1f s; new %.1f s, COPY/new %.3f (goal >= 0.35), peak %.0f MB (goal <= 150)", Copy,
              Median(NewTimes), Copy / Median(NewTimes), NewPeak);
  if (!Old.empty())
    std::printf("; old %.1f s, COPY/old %.3f, peak %.0f MB; old/new %.2f", Median(OldTimes), Copy / Median(OldTimes),
                OldPeak, Median(OldTimes) / Median(NewTimes));
  std::printf("\nlog of the last run: %s\n", Log.c_str());
  TryExec(C, "drop table \"INVOICE_LINES\"");
  TryExec(C, "drop table \"INVOICES\"");
  for (const std::string& F : {Xml, InvoiceCsv, LineCsv, Session}) std::filesystem::remove(F);
  return 0;
}
