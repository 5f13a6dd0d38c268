// End-to-end import benchmark on the Oracle stand-in:
//   (1) the whole command as a user runs it (tavrolin session=... logfile=...), Append into an
//       empty table: rows per second and the peak resident memory of the program;
//   (2) the same rows in-process, reader -> table writer, with the time split between parsing
//       (reading the XML rows), conversion (SetValue: numbers, dates, binding, row literals) and
//       the database (Write/Flush: the array executions);
//   (3) the ceiling: the server's own COPY of the same rows prepared as CSV (psql \copy).
//
// Usage: eval "$(scripts/oracle-standin env)"; bench_dest_import [file [records]]
//   The file is generated when it does not exist (the records of bench/source's generator; default
//   xml_bench.xml in the temp folder, 1,000,000 records).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/OracleWriter.h"
#include "source/XmlReader.h"
#include "support/RecordsXml.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

const char* const COLUMNS =
    "\"ID\" NUMBER(10), \"TYPE\" VARCHAR2(1), \"CREATED\" DATE, \"NAME\" VARCHAR2(40), \"AMOUNT\" NUMBER(12,2), "
    "\"ODATE\" DATE, \"QTY\" NUMBER(5), \"STREET\" VARCHAR2(40), \"CITY\" VARCHAR2(30), \"ZIP\" VARCHAR2(5)";
const char* const FIELDS =
    "ID*NUMBER**|TYPE*VARCHAR2**|CREATED*DATE*auto detect*|NAME*VARCHAR2**|AMOUNT*NUMBER**|"
    "ODATE*DATE*dd/mm/yyyy*|QTY*NUMBER**|STREET*VARCHAR2**|CITY*VARCHAR2**|ZIP*VARCHAR2**";

void Recreate(TConnection& C, const std::string& Table) {
  try {
    C.ExecSQL("drop table \"" + Table + "\"");
  } catch (const std::exception&) {
  }
  C.ExecSQL("create table \"" + Table + "\" (" + COLUMNS + ")");
}

long long Count(TConnection& C, const std::string& Table) {
  TQuery Q(&C);
  Q.SetSQL("select count(*) from \"" + Table + "\"");
  Q.Open();
  return std::stoll(Q.Fields(0).AsString());
}

struct TChild {
  int ExitCode = -1;
  double Seconds = 0;
  double PeakMB = 0;
};

TChild RunChild(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  const auto Start = Clock::now();
  const pid_t Pid = fork();
  if (Pid == 0) {
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  struct rusage Usage {};
  wait4(Pid, &Status, 0, &Usage);
  TChild R;
  R.Seconds = Seconds(Start);
  R.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  R.PeakMB = Usage.ru_maxrss / 1024.0;
  return R;
}

// (1) the whole command.
void WholeCommand(TConnection& C, const std::string& XmlFile, const std::string& Dir) {
  Recreate(C, "BENCH_IMPORT");
  const std::string Session = Dir + "/bench.xif";
  std::ofstream(Session) << "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\n"
                         << "SourceFile=" << XmlFile << "\r\nDataItem=<records>|<record>\r\nSublevel=2\r\n"
                         << "DestTable=BENCH_IMPORT\r\nLoadType=0\r\nDestFields=" << FIELDS << "\r\n";
  const std::string Log = Dir + "/bench.log";
  std::filesystem::remove(Log);
  const TChild R = RunChild({TAVROLIN_PROGRAM, "session=" + Session, "logfile=" + Log,
                             "oracle_username=" + Env("STANDIN_USERNAME"), "oracle_password=" + Env("STANDIN_PASSWORD"),
                             "oracle_database=" + Env("STANDIN_DATABASE")});
  const long long Rows = Count(C, "BENCH_IMPORT");
  std::printf("(1) whole command, Append: exit %d, %lld rows in %.1f s = %.0f rows/s, peak memory %.0f MB\n",
              R.ExitCode, Rows, R.Seconds, Rows / R.Seconds, R.PeakMB);
  std::printf("    log: %s\n", Log.c_str());
}

// (2) reader -> writer in this process, timed per phase; also writes the CSV for (3).
void Split(TConnection& C, TDBObjectFactory& Factory, const std::string& XmlFile, const std::string& Csv) {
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
  Struct.SetLoadType("Append");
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

  std::ofstream Out(Csv);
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
    // The CSV for the COPY ceiling: the same values with the dates already in ISO form.
    const std::string& O = Row[5];  // dd/mm/yyyy
    Out << Row[0] << ',' << Row[1] << ',' << Row[2].substr(0, 10) << ' ' << Row[2].substr(11) << ",\"" << Row[3]
        << "\"," << Row[4] << ',' << O.substr(6, 4) << '-' << O.substr(3, 2) << '-' << O.substr(0, 2) << ','
        << Row[6] << ",\"" << Row[7] << "\",\"" << Row[8] << "\"," << Row[9] << '\n';
  }
  T = Clock::now();
  Writer.Flush();
  Writer.AfterWork();
  Database += Seconds(T);
  Out.close();
  const double Total = Parse + Convert + Database;
  std::printf("(2) in-process split for %d rows x %d columns (%lld failed): %.1f s = %.0f rows/s\n", Rows, Columns,
              Failed, Total, Rows / Total);
  std::printf("    parse (XML rows) %.1f s (%.0f%%), conversion (SetValue) %.1f s (%.0f%%), database (Write/Flush) "
              "%.1f s (%.0f%%)\n",
              Parse, 100 * Parse / Total, Convert, 100 * Convert / Total, Database, 100 * Database / Total);
}

// (3) the server's own COPY of the same rows.
void CopyCeiling(TConnection& C, const std::string& Csv) {
  Recreate(C, "BENCH_COPY");
  const std::string Url = Env("STANDIN_PSQL_URL");
  const TChild R = RunChild({"/usr/bin/psql", "-X", "-q", Url, "-c",
                             "\\copy \"BENCH_COPY\" from '" + Csv + "' with (format csv)"});
  const long long Rows = Count(C, "BENCH_COPY");
  std::printf("(3) COPY of the same rows as CSV: exit %d, %lld rows in %.1f s = %.0f rows/s\n", R.ExitCode, Rows,
              R.Seconds, Rows / R.Seconds);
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
  C.SetServer(Env("STANDIN_DATABASE"));
  C.SetUsername(Env("STANDIN_USERNAME"));
  C.SetPassword(Env("STANDIN_PASSWORD"));
  C.Open();

  WholeCommand(C, XmlFile, Tmp);
  const std::string Csv = Tmp + "/bench_dest_import.csv";
  Split(C, Factory, XmlFile, Csv);
  CopyCeiling(C, Csv);
  for (const char* T : {"BENCH_IMPORT", "BENCH_SPLIT", "BENCH_COPY"}) C.ExecSQL(std::string("drop table \"") + T + "\"");
  std::filesystem::remove(Csv);
  return 0;
}
