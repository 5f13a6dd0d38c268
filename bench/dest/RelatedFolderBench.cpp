// A folder of related-table files on the Oracle stand-in, one after another against several at
// once: Files files of Invoices invoices each (1 to 5 lines per invoice, foreign keys enforced),
// the whole command as a user runs it, Parallel=1 against Parallel=P, in turn, TAVROLIN_BENCH_RUNS
// runs each (default 3): median seconds, invoices per second, and the tables' counts checked
// against the files.
//
// Usage: eval "$(scripts/oracle-standin env)"; bench_dest_related_folder [files [invoices [P]]]
//   (default 200 files of 200 invoices, P = 3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/oracle/OracleProvider.h"
#include "platform/Process.h"
#include "support/StandinQueries.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

// Drops the line table before the invoice table, because the lines' foreign key references the
// invoices. `TryExec` is used so that a table missing on the first run does not stop the
// benchmark. Both tables are then new and empty, so the counts taken after a run hold only that
// run's rows.
void Recreate(TConnection& C) {
  for (const char* T : {"BENCH_RLINE", "BENCH_RINV"}) TryExec(C, std::string("drop table \"") + T + "\"");
  C.ExecSQL("create table \"BENCH_RINV\" (\"ID\" number(10) primary key, \"CUSTOMER\" varchar2(20), \"TOTAL\" "
            "number(12,2))");
  C.ExecSQL("create table \"BENCH_RLINE\" (\"INV_ID\" number(10) not null references \"BENCH_RINV\"(\"ID\"), \"POS\" "
            "number(4), \"SKU\" varchar2(20), \"QTY\" number(6), \"PRICE\" number(10,2), primary key (\"INV_ID\", \"POS\"))");
}

//! File F: invoices F * Invoices + 1 on, each with 1 to 5 lines; answers the number of lines.
long long WriteFile(const std::string& Name, int F, int Invoices) {
  std::ofstream Out(Name);
  Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<invoices>\n";
  long long Lines = 0;
  for (int I = 1; I <= Invoices; ++I) {
    // Ids are unique across the folder, as the primary key needs: with 200 invoices per file, file
    // 0 holds ids 1 to 200 and file 1 holds 201 to 400.
    const long long Id = static_cast<long long>(F) * Invoices + I;
    Out << "  <invoice id=\"" << Id << "\"><customer>C" << Id % 997 << "</customer><total>" << Id % 1000 << ".50</total>\n";
    // The line count is 1 + Id % 5, so id 7 gets 3 lines and id 5 gets 1. `Lines` grows in the
    // loop's increment, once for each line written.
    for (int L = 1; L <= 1 + Id % 5; ++L, ++Lines)
      Out << "    <line><sku>S" << L << "</sku><qty>" << L * 3 << "</qty><price>" << L << ".25</price></line>\n";
    Out << "  </invoice>\n";
  }
  Out << "</invoices>\n";
  return Lines;
}

// Takes the vector by value, so sorting leaves the caller's order alone. For an even count it
// picks the upper middle value: of 4 times, index 2. An empty vector gives 0.
double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Env("STANDIN_DATABASE").empty()) {
    std::fprintf(stderr, "run eval \"$(scripts/oracle-standin env)\" first\n");
    return 2;
  }
  const int Files = Argc > 1 ? std::atoi(Argv[1]) : 200;
  const int Invoices = Argc > 2 ? std::atoi(Argv[2]) : 200;
  const int P = Argc > 3 ? std::atoi(Argv[3]) : 3;
  // A missing variable gives 3. A zero, negative or non-numeric value is raised to 1 by `max`.
  const int Runs = std::max(1, std::atoi(Env("TAVROLIN_BENCH_RUNS").empty() ? "3" : Env("TAVROLIN_BENCH_RUNS").c_str()));
  // `atoi` gives 0 for text that is not a number, so such arguments fail here. P must be at least
  // 2 so that the two settings compared differ.
  if (Files < 1 || Invoices < 1 || P < 2) {
    std::fprintf(stderr, "files and invoices must be at least 1, P at least 2\n");
    return 2;
  }
  const std::string Dir = std::filesystem::temp_directory_path().string() + "/bench_dest_related_folder";
  // Clears what an earlier run left behind before the files are written again.
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir + "/in");
  long long Lines = 0;
  for (int F = 0; F < Files; ++F) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "/in/f%04d.xml", F);
    Lines += WriteFile(Dir + Name, F, Invoices);
  }
  std::printf("folder of %d files x %d invoices (%lld lines), Append into two tables:\n", Files, Invoices, Lines);

  RegisterOracleProvider();
  TConnection C;
  C.SetLoginPrompt(false);
  C.SetProviderName("Oracle");
  C.SpecificOptions().SetValue("Direct", "True");
  OpenOnStandin(C);

  // Writes one session file per Parallel value, and only the `Parallel` line differs between them.
  // `MoveFiles=0` leaves the input files in place, so every run reads the same folder.
  auto Session = [&](int Parallel) {
    const std::string Path = Dir + "/p" + std::to_string(Parallel) + ".xin";
    std::ofstream(Path) << "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\n"
                        << "DataFolder=" << Dir << "/in/\r\nFilter=*.xml\r\nRecursive=0\r\nMoveFiles=0\r\nParallel="
                        << Parallel << "\r\nDataItem=<invoices>|<invoice>\r\nDestTable=BENCH_RINV\r\nLoadType=0\r\n"
                        << "DestFields=ID***|CUSTOMER***|TOTAL***\r\n\r\n[RelatedTables]\r\nTables=1\r\nKeyColumns=ID\r\n\r\n"
                        << "[RelatedTable1]\r\nElement=line\r\nParent=0\r\nDestTable=BENCH_RLINE\r\n"
                        << "Fields=sku*SKU|qty*QTY|price*PRICE\r\nParentKeyColumns=INV_ID\r\nPositionColumn=POS\r\n"
                        << "KeyColumns=INV_ID|POS\r\n";
    return Path;
  };
  // `Times[0]` holds the P=1 runs and `Times[1]` the P runs, matching `Parallels[K]`.
  std::vector<double> Times[2];
  const int Parallels[2] = {1, P};
  for (int R = 0; R < Runs; ++R)
    for (int K = 0; K < 2; ++K) {
      Recreate(C);
      const auto Start = Clock::now();
      const TProcessResult Run = RunProcess(TAVROLIN_PROGRAM, {"session=" + Session(Parallels[K]), "logfile=" + Dir + "/run.log",
                                                               "oracle_username=" + Env("STANDIN_USERNAME"),
                                                               "oracle_password=" + Env("STANDIN_PASSWORD"),
                                                               "oracle_database=" + Env("STANDIN_DATABASE")});
      const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
      // The counts are read on the benchmark's own connection once the program has exited.
      const long long Inv = Count(C, "BENCH_RINV"), Lin = Count(C, "BENCH_RLINE");
      // With 200 files of 200 invoices, 40000 invoices are expected, and `Lines` is the sum that
      // `WriteFile` returned.
      const bool Whole = Inv == static_cast<long long>(Files) * Invoices && Lin == Lines;
      std::printf("    P=%d exit %d, %lld invoices + %lld lines in %.1f s = %.0f invoices/s%s\n", Parallels[K],
                  Run.Status.ExitCode, Inv, Lin, Seconds, Inv / Seconds, Whole ? "" : "  (COUNTS DIFFER FROM THE FILES)");
      std::fflush(stdout);
      Times[K].push_back(Seconds);
    }
  // A value below 1 means P was faster: medians of 10 s and 4 s print 0.40.
  std::printf("    median P=1 %.1f s, P=%d %.1f s: P=%d takes %.2f of P=1's time\n", Median(Times[0]), P, Median(Times[1]), P,
              Median(Times[1]) / Median(Times[0]));
  for (const char* T : {"BENCH_RLINE", "BENCH_RINV"}) TryExec(C, std::string("drop table \"") + T + "\"");
  std::filesystem::remove_all(Dir);
  return 0;
}
