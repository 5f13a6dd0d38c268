// End-to-end import benchmark on the Oracle stand-in:
//   (1) the whole command as a user runs it (tavrolin session=... logfile=...), Append into an
//       empty table: rows per second and the peak resident memory of the program. With
//       TAVROLIN_BENCH_OLD=<another tavrolin> the two programs run in turn, TAVROLIN_BENCH_RUNS
//       times each (default 3), and the medians are compared with each other and with COPY;
//   (2) the same rows in-process, reader -> table writer, with the time split between parsing
//       (reading the XML rows), conversion (SetValue: numbers, dates, binding, row literals) and
//       the database (Write/Flush: the array executions);
//   (3) the ceiling: the server's own COPY of the same rows prepared as CSV (psql \copy);
//   (4) with TAVROLIN_BENCH_FOLDER=<files>x<records>: a folder session over that many generated
//       files (many small files: 5000x200), Parallel=1 and Parallel=4 (TAVROLIN_BENCH_PARALLEL), each
//       with the old program too when TAVROLIN_BENCH_OLD is set, TAVROLIN_BENCH_RUNS runs each in
//       turn, compared with one COPY session of the same rows.
// TAVROLIN_BENCH_SPLIT=0 leaves out (2), TAVROLIN_BENCH_WHOLE=0 (1) to (3); TAVROLIN_BENCH_TIMESTAMP=1 makes the CREATED column a
// TIMESTAMP instead of a DATE. Every figure is printed with the load average.
//
// Usage: eval "$(scripts/oracle-standin env)"; bench_dest_import [file [records]]
//   The file is generated when it does not exist (the records of bench/source's generator; default
//   xml_bench.xml in the temp folder, 1,000,000 records).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/oracle/OracleProvider.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/OracleWriter.h"
#include "source/XmlReader.h"
#include "support/ChildProcess.h"
#include "support/RecordsXml.h"
#include "support/ServerCpu.h"
#include "support/StandinQueries.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

//! The type of the CREATED column: DATE, or TIMESTAMP with TAVROLIN_BENCH_TIMESTAMP=1.
std::string CreatedType() { return Env("TAVROLIN_BENCH_TIMESTAMP") == "1" ? "TIMESTAMP" : "DATE"; }

std::string Columns() {
  return "\"ID\" NUMBER(10), \"TYPE\" VARCHAR2(1), \"CREATED\" " + CreatedType() +
         ", \"NAME\" VARCHAR2(40), \"AMOUNT\" NUMBER(12,2), \"ODATE\" DATE, \"QTY\" NUMBER(5), \"STREET\" "
         "VARCHAR2(40), \"CITY\" VARCHAR2(30), \"ZIP\" VARCHAR2(5)";
}
std::string Fields() {
  return "ID*NUMBER**|TYPE*VARCHAR2**|CREATED*" + CreatedType() +
         "*auto detect*|NAME*VARCHAR2**|AMOUNT*NUMBER**|ODATE*DATE*dd/mm/yyyy*|QTY*NUMBER**|STREET*VARCHAR2**|"
         "CITY*VARCHAR2**|ZIP*VARCHAR2**";
}

void Recreate(TConnection& C, const std::string& Table) {
  try {
    C.ExecSQL("drop table \"" + Table + "\"");
  } catch (const std::exception&) {
  }
  C.ExecSQL("create table \"" + Table + "\" (" + Columns() + ")");
}

//! CPU seconds the stand-in server has used so far (see support/ServerCpu.h).
double ServerCpuSeconds(TConnection& C) {
  static const int Backend = BackendPid(C);
  return ::ServerCpuSeconds(Backend);
}

std::vector<std::string> Logon() {
  return {"oracle_username=" + Env("STANDIN_USERNAME"), "oracle_password=" + Env("STANDIN_PASSWORD"),
          "oracle_database=" + Env("STANDIN_DATABASE")};
}

//! Runs Program on Session into a recreated Table; prints and returns the run.
TChild RunImport(TConnection& C, const std::string& Label, const std::string& Program, const std::string& Session,
                 const std::string& Table, const std::string& Log) {
  Recreate(C, Table);
  std::filesystem::remove(Log);
  std::vector<std::string> Args = {Program, "session=" + Session, "logfile=" + Log};
  for (const std::string& A : Logon()) Args.push_back(A);
  const std::string Before = LoadAverage();
  const double ServerBefore = ServerCpuSeconds(C);
  TChild R = RunChild(Args);
  R.ServerCpuSeconds = ServerCpuSeconds(C) - ServerBefore;
  const long long Rows = Count(C, Table);
  std::printf("    %-10s exit %d, %lld rows in %.1f s = %.0f rows/s, CPU client %.1f s + server %.1f s, peak memory %.0f MB "
              "(load %s -> %s)\n",
              Label.c_str(), R.ExitCode, Rows, R.Seconds, Rows / R.Seconds, R.CpuSeconds, R.ServerCpuSeconds, R.PeakMB,
              Before.c_str(), LoadAverage().c_str());
  std::fflush(stdout);
  return R;
}

int Runs(int Default) {
  const int N = std::atoi(Env("TAVROLIN_BENCH_RUNS").c_str());
  return N > 0 ? N : Default;
}

//! The COPY ceiling: elapsed seconds and the CPU seconds of psql and the server together.
struct TCeiling {
  double Seconds = 0;
  double Cpu = 0;
};

// (1) the whole command; the medians of the programs compared, then with COPY.
void WholeCommand(TConnection& C, const std::string& XmlFile, const std::string& Dir, const TCeiling& Copy) {
  const double CopySeconds = Copy.Seconds;
  const std::string Session = Dir + "/bench.xif";
  std::ofstream(Session) << "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\n"
                         << "SourceFile=" << XmlFile << "\r\nDataItem=<records>|<record>\r\nSublevel=2\r\n"
                         << "DestTable=BENCH_IMPORT\r\nLoadType=0\r\nDestFields=" << Fields() << "\r\n";
  const std::string Log = Dir + "/bench.log";
  const std::string Old = Env("TAVROLIN_BENCH_OLD");
  const int N = Runs(Old.empty() ? 1 : 3);
  std::printf("(1) whole command, Append (%d run%s each, in turn):\n", N, N == 1 ? "" : "s");
  std::vector<double> NewTimes, OldTimes, NewCpu, OldCpu, NewTotal, OldTotal;
  double NewPeak = 0, OldPeak = 0;
  for (int I = 0; I < N; ++I) {
    if (!Old.empty()) {
      const TChild R = RunImport(C, "old", Old, Session, "BENCH_IMPORT", Log);
      OldTimes.push_back(R.Seconds);
      OldCpu.push_back(R.CpuSeconds);
      OldTotal.push_back(R.CpuSeconds + R.ServerCpuSeconds);
      OldPeak = std::max(OldPeak, R.PeakMB);
    }
    const TChild R = RunImport(C, "new", TAVROLIN_PROGRAM, Session, "BENCH_IMPORT", Log);
    NewTimes.push_back(R.Seconds);
    NewCpu.push_back(R.CpuSeconds);
    NewTotal.push_back(R.CpuSeconds + R.ServerCpuSeconds);
    NewPeak = std::max(NewPeak, R.PeakMB);
  }
  std::printf("    median new %.1f s (client CPU %.1f s, client+server CPU %.1f s, peak %.0f MB), COPY/new %.2f, "
              "by CPU %.2f",
              Median(NewTimes), Median(NewCpu), Median(NewTotal), NewPeak, CopySeconds / Median(NewTimes),
              Copy.Cpu / Median(NewTotal));
  if (!Old.empty())
    std::printf("; median old %.1f s (client CPU %.1f s, client+server CPU %.1f s, peak %.0f MB), COPY/old %.2f, by "
                "CPU %.2f; old/new %.2f",
                Median(OldTimes), Median(OldCpu), Median(OldTotal), OldPeak, CopySeconds / Median(OldTimes),
                Copy.Cpu / Median(OldTotal), Median(OldTimes) / Median(NewTimes));
  std::printf("\n    log: %s\n", Log.c_str());
}

// (4) a folder of Files generated files of Records records each, Parallel=1 against Parallel=P
// (TAVROLIN_BENCH_PARALLEL, default 4), old and new in turn, against COPY of the same rows in one
// session (CopySeconds).
void Folder(TConnection& C, const std::string& Dir, int Files, int Records, const TCeiling& Copy) {
  const double CopySeconds = Copy.Seconds;
  const std::string Data = Dir + "/bench_folder_" + std::to_string(Files) + "x" + std::to_string(Records);
  std::filesystem::create_directories(Data);
  for (int F = 0; F < Files; ++F) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "/f%04d.xml", F);
    if (!std::filesystem::exists(Data + Name)) GenerateRecordsXml(Data + Name, Records);
  }
  auto Session = [&](int Parallel) {
    const std::string Path = Dir + "/bench_folder_p" + std::to_string(Parallel) + ".xin";
    std::ofstream(Path) << "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\n"
                        << "DataFolder=" << Data << "/\r\nFilter=*.xml\r\nRecursive=0\r\nMoveFiles=0\r\n"
                        << "DataItem=<records>|<record>\r\nSublevel=2\r\nDestTable=BENCH_FOLDER\r\nLoadType=0\r\n"
                        << "DestFields=" << Fields() << "\r\nParallel=" << Parallel << "\r\n";
    return Path;
  };
  const int P = std::max(2, std::atoi(Env("TAVROLIN_BENCH_PARALLEL").empty() ? "4" : Env("TAVROLIN_BENCH_PARALLEL").c_str()));
  const std::string Old = Env("TAVROLIN_BENCH_OLD");
  const int N = Runs(3);
  std::printf("(4) folder of %d files x %d records, Append (%d runs each, in turn):\n", Files, Records, N);
  struct TVariant {
    std::string Label, Program, Session;
    std::vector<double> Times, Cpu, Total;
    double Peak = 0;
  };
  std::vector<TVariant> Variants;
  for (int Parallel : {1, P}) {
    if (!Old.empty()) Variants.push_back({"old P=" + std::to_string(Parallel), Old, Session(Parallel), {}, {}, {}, 0});
    Variants.push_back({"new P=" + std::to_string(Parallel), TAVROLIN_PROGRAM, Session(Parallel), {}, {}, {}, 0});
  }
  for (int I = 0; I < N; ++I)
    for (TVariant& V : Variants) {
      const TChild R = RunImport(C, V.Label, V.Program, V.Session, "BENCH_FOLDER", Dir + "/bench_folder.log");
      V.Times.push_back(R.Seconds);
      V.Cpu.push_back(R.CpuSeconds);
      V.Total.push_back(R.CpuSeconds + R.ServerCpuSeconds);
      V.Peak = std::max(V.Peak, R.PeakMB);
    }
  for (const TVariant& V : Variants)
    std::printf("    median %-8s %.1f s (client CPU %.1f s, client+server CPU %.1f s, peak %.0f MB), COPY/%s %.2f, by "
                "CPU %.2f\n",
                V.Label.c_str(), Median(V.Times), Median(V.Cpu), Median(V.Total), V.Peak, V.Label.c_str(),
                CopySeconds / Median(V.Times), Copy.Cpu / Median(V.Total));
  C.ExecSQL("drop table \"BENCH_FOLDER\"");
}

// The rows as CSV for (3), the dates already in ISO form.
void WriteCsv(const std::string& XmlFile, const std::string& Csv) {
  TXmlReader Reader;
  Reader.SetFileName(XmlFile);
  Reader.SetDataItem("<records>|<record>");
  Reader.SetSublevel(2);
  Reader.Open();
  const int Rows = Reader.RowCount();
  const int Columns = Reader.ColumnCount();
  std::vector<std::string> Row(Columns);
  std::ofstream Out(Csv);
  Reader.GotoIndex(1);
  while (Reader.HasNext() && Reader.RowIndex() <= Rows) {
    for (int c = 0; c < Columns; ++c) Row[c] = Reader.FilteredValue(c);
    Reader.Next();
    const std::string& O = Row[5];  // dd/mm/yyyy
    Out << Row[0] << ',' << Row[1] << ',' << Row[2].substr(0, 10) << ' ' << Row[2].substr(11) << ",\"" << Row[3]
        << "\"," << Row[4] << ',' << O.substr(6, 4) << '-' << O.substr(3, 2) << '-' << O.substr(0, 2) << ','
        << Row[6] << ",\"" << Row[7] << "\",\"" << Row[8] << "\"," << Row[9] << '\n';
  }
}

// (2) reader -> writer in this process, timed per phase.
void Split(TConnection& C, TDBObjectFactory& Factory, const std::string& XmlFile) {
  Recreate(C, "BENCH_SPLIT");
  double Parse = 0, Convert = 0, Database = 0;
  auto T = Clock::now();
  TXmlReader Reader;
  Reader.SetFileName(XmlFile);
  Reader.SetDataItem("<records>|<record>");
  Reader.SetSublevel(2);
  Reader.Open();
  const int Rows = Reader.RowCount();
  const int Columns = Reader.ColumnCount();
  Parse += Seconds(T);

  TDBTableStruct Struct;
  Struct.SetObjectFactory(&Factory);
  Struct.SetTable("BENCH_SPLIT");
  Struct.SetLoadType(TLoadType::Append);
  Struct.FillStruct();
  Struct.DateFormats().SetValue("CREATED", "auto detect");
  Struct.DateFormats().SetValue("ODATE", "dd/mm/yyyy");
  TOracleWriter Writer;
  Writer.SetConnection(&C);
  Writer.SetTableStruct(&Struct);

  TSampleRows Samples;
  std::vector<std::string> Row(Columns);
  Reader.GotoIndex(1);
  for (int i = 0; i < 10 && Reader.HasNext(); ++i) {
    for (int c = 0; c < Columns; ++c) Row[c] = Reader.FilteredValue(c);
    Samples.push_back(Row);
    Reader.Next();
  }
  Writer.ReadSourceSample(Samples);
  T = Clock::now();
  Writer.BeforeWork();
  Database += Seconds(T);

  Reader.GotoIndex(1);
  long long Failed = 0;
  while (Reader.HasNext() && Reader.RowIndex() <= Rows) {
    T = Clock::now();
    for (int c = 0; c < Columns; ++c) Row[c] = Reader.FilteredValue(c);
    Reader.Next();
    const auto T1 = Clock::now();
    Parse += std::chrono::duration<double>(T1 - T).count();
    Writer.BeginRecord();
    for (int c = 0; c < Columns; ++c) Writer.SetValue(c, Row[c]);
    const auto T2 = Clock::now();
    Convert += std::chrono::duration<double>(T2 - T1).count();
    try {
      Writer.Write();
    } catch (const std::exception&) {
      Failed += Writer.GetErrorCount();
    }
    Database += Seconds(T2);
  }
  T = Clock::now();
  Writer.Flush();
  Writer.AfterWork();
  Database += Seconds(T);
  const double Total = Parse + Convert + Database;
  std::printf("(2) in-process split for %d rows x %d columns (%lld failed): %.1f s = %.0f rows/s\n", Rows, Columns,
              Failed, Total, Rows / Total);
  std::printf("    parse (XML rows) %.1f s (%.0f%%), conversion (SetValue) %.1f s (%.0f%%), database (Write/Flush) "
              "%.1f s (%.0f%%)\n",
              Parse, 100 * Parse / Total, Convert, 100 * Convert / Total, Database, 100 * Database / Total);
}

// (3) the server's own COPY of the same rows.
TCeiling CopyCeiling(TConnection& C, const std::string& Csv) {
  Recreate(C, "BENCH_COPY");
  const std::string Url = Env("STANDIN_PSQL_URL");
  const double ServerBefore = ServerCpuSeconds(C);
  const TChild R = RunChild({"/usr/bin/psql", "-X", "-q", Url, "-c",
                             "\\copy \"BENCH_COPY\" from '" + Csv + "' with (format csv)"});
  const double Server = ServerCpuSeconds(C) - ServerBefore;
  const long long Rows = Count(C, "BENCH_COPY");
  std::printf("(3) COPY of the same rows as CSV: exit %d, %lld rows in %.1f s = %.0f rows/s, CPU psql %.1f s + server "
              "%.1f s (load %s)\n",
              R.ExitCode, Rows, R.Seconds, Rows / R.Seconds, R.CpuSeconds, Server, LoadAverage().c_str());
  return {R.Seconds, R.CpuSeconds + Server};
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Env("STANDIN_DATABASE").empty()) {
    std::fprintf(stderr, "run eval \"$(scripts/oracle-standin env)\" first\n");
    return 2;
  }
  const std::string Tmp = std::filesystem::temp_directory_path().string();
  const std::string XmlFile = Argc > 1 ? Argv[1] : Tmp + "/xml_bench.xml";
  const int Records = Argc > 2 ? std::atoi(Argv[2]) : 1000000;
  if (!std::filesystem::exists(XmlFile)) {
    const auto Start = Clock::now();
    GenerateRecordsXml(XmlFile, Records);
    std::printf("generated %s in %.1f s\n", XmlFile.c_str(), Seconds(Start));
  }
  std::printf("file %s: %.1f MB\n", XmlFile.c_str(), std::filesystem::file_size(XmlFile) / 1048576.0);

  RegisterOracleProvider();
  RegisterOracleDestClasses();
  TDBObjectFactory Factory("Oracle");
  TConnection& C = *Factory.GetConnection();
  OpenOnStandin(C);

  const std::string Csv = Tmp + "/bench_dest_import.csv";
  if (Env("TAVROLIN_BENCH_WHOLE") != "0") {
    WriteCsv(XmlFile, Csv);
    const TCeiling Copy = CopyCeiling(C, Csv);
    WholeCommand(C, XmlFile, Tmp, Copy);
    if (Env("TAVROLIN_BENCH_SPLIT") != "0") Split(C, Factory, XmlFile);
    for (const char* T : {"BENCH_IMPORT", "BENCH_SPLIT", "BENCH_COPY"}) {
      try {
        C.ExecSQL(std::string("drop table \"") + T + "\"");
      } catch (const std::exception&) {
      }
    }
    std::filesystem::remove(Csv);
  }
  const std::string FolderSpec = Env("TAVROLIN_BENCH_FOLDER");
  const size_t X = FolderSpec.find('x');
  if (X != std::string::npos) {
    const int Files = std::atoi(FolderSpec.c_str()), FileRecords = std::atoi(FolderSpec.c_str() + X + 1);
    // The folder's rows in one COPY session: every file holds the same generated records.
    const std::string One = Tmp + "/bench_folder_one.xml", OneCsv = Tmp + "/bench_folder_one.csv";
    GenerateRecordsXml(One, FileRecords);
    WriteCsv(One, OneCsv);
    {
      std::ifstream In(OneCsv);
      const std::string Rows((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      std::ofstream Out(Csv);
      for (int F = 0; F < Files; ++F) Out << Rows;
    }
    std::printf("folder rows: ");
    const TCeiling FolderCopy = CopyCeiling(C, Csv);
    C.ExecSQL("drop table \"BENCH_COPY\"");
    std::filesystem::remove(Csv);
    std::filesystem::remove(OneCsv);
    std::filesystem::remove(One);
    Folder(C, Tmp, Files, FileRecords, FolderCopy);
  }
  return 0;
}
