// Measures the XML reader on a large generated file:
//   (a) pugixml's parse of the file alone (the floor),
//   (b) TXmlReader open + every row's values, as the record loop reads them, streaming (as imports
//       read) and in document mode (as browsing reads),
//   (c) the peak resident memory of (b) against the file size;
//   (d) the passes that check and count the records of the file: the strict parser's, the quick
//       check's (which answers for plain files in its place) and the light scanner's count.
//   (e) the streaming Open alone (the survey that reads the whole file before the first row),
//       without and with the SHA-256 of the file's bytes a load history asks for.
// Each measurement runs in a child process so that its peak memory is its own.
//
// Usage: bench_source_xmlreader [file [records [b]]]   ("b": only the reader, for profiling)
//   The file is generated when it does not exist (default: xml_bench.xml in the temp folder,
//   1,000,000 records, about 250 MB).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "source/XmlQuickCheck.h"
#include "source/XmlReader.h"
#include "source/XmlRecordScan.h"
#include "source/XmlRecordSplitter.h"
#include "support/RecordsXml.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

int ParseOnly(const std::string& FileName, unsigned Options) {
  auto Start = std::chrono::steady_clock::now();
  pugi::xml_document Doc;
  pugi::xml_parse_result R = Doc.load_file(FileName.c_str(), Options, pugi::encoding_utf8);
  if (!R) {
    std::fprintf(stderr, "parse failed: %s\n", R.description());
    return 1;
  }
  std::printf("  time %.3f s\n", Seconds(Start));
  return 0;
}

double CpuSeconds() {
  struct rusage U {};
  getrusage(RUSAGE_SELF, &U);
  return U.ru_utime.tv_sec + U.ru_utime.tv_usec / 1e6 + U.ru_stime.tv_sec + U.ru_stime.tv_usec / 1e6;
}

int ReadAll(const std::string& FileName, bool Streaming) {
  auto Start = std::chrono::steady_clock::now();
  double Cpu0 = CpuSeconds();
  TXmlReader Reader;
  Reader.SetStreaming(Streaming);
  Reader.SetFileName(FileName);
  double CpuLines = CpuSeconds() - Cpu0;
  Reader.SetDataItem("<records>|<record>");
  Reader.SetSublevel(2);
  Reader.Open();
  double OpenTime = Seconds(Start);
  double CpuOpen = CpuSeconds() - Cpu0;
  int Rows = Reader.RowCount();
  int Columns = Reader.ColumnCount();
  size_t Bytes = 0;
  Reader.GotoIndex(1);
  while (Reader.HasNext() && Reader.RowIndex() <= Rows) {
    for (int I = 0; I < Columns; ++I) Bytes += Reader.FilteredValue(I).size();
    Reader.Next();
  }
  Reader.Close();
  std::printf("  open %.3f s, total %.3f s; %d rows x %d columns, %zu value bytes\n", OpenTime, Seconds(Start), Rows,
              Columns, Bytes);
  std::printf("  cpu: line count %.3f s, open (with line count and parse) %.3f s, reading all values %.3f s\n", CpuLines,
              CpuOpen, CpuSeconds() - Cpu0 - CpuOpen);
  return 0;
}

//! The streaming Open alone, with the file's digest taken on its way when Digest.
int OpenOnly(const std::string& FileName, bool Digest) {
  const auto Start = std::chrono::steady_clock::now();
  TXmlReader Reader;
  Reader.SetFileName(FileName);
  Reader.SetDataItem("<records>|<record>");
  Reader.SetSublevel(2);
  Reader.SetDigestWanted(Digest);
  Reader.Open();
  std::printf("  open %.3f s; %d rows%s%s\n", Seconds(Start), Reader.RowCount(), Digest ? ", SHA-256 " : "",
              Reader.SourceDigest().substr(0, 16).c_str());
  return Digest && Reader.SourceDigest().empty() ? 1 : 0;
}

//! One pass over the file counting its records: Kind is "strict", "quick" or "light".
int CountPass(const std::string& FileName, const std::string& Kind) {
  const auto Start = std::chrono::steady_clock::now();
  const std::vector<std::string> Steps;
  std::atomic<bool> Stop{false};
  int64_t Records = -1;
  if (Kind == "strict") {
    TXmlRecordScan Scan(FileName, Steps, "record");
    Records = Scan.CountRecords(Stop);
  } else if (Kind == "quick") {
    Records = TXmlQuickCheck::CountRecords(FileName, Steps, "record").value_or(-1);
  } else {
    TXmlRecordSplitter Splitter(FileName, Steps, "record");
    Records = Splitter.CountRecords();
  }
  std::printf("  %lld records in %.3f s\n", static_cast<long long>(Records), Seconds(Start));
  return Records < 0 ? 1 : 0;
}

template <class TFn>
void RunChild(const char* Title, double FileMB, TFn&& Fn) {
  std::printf("%s\n", Title);
  std::fflush(stdout);
  pid_t Pid = fork();
  if (Pid == 0) {
    int Rc = Fn();
    std::fflush(stdout);
    std::_Exit(Rc);
  }
  int Status = 0;
  struct rusage Usage {};
  wait4(Pid, &Status, 0, &Usage);
  double PeakMB = Usage.ru_maxrss / 1024.0;
  double Cpu = Usage.ru_utime.tv_sec + Usage.ru_utime.tv_usec / 1e6 + Usage.ru_stime.tv_sec + Usage.ru_stime.tv_usec / 1e6;
  std::printf("  cpu %.3f s (user %.3f s); peak memory %.1f MB (%.2f x file size)\n", Cpu,
              Usage.ru_utime.tv_sec + Usage.ru_utime.tv_usec / 1e6, PeakMB, PeakMB / FileMB);
}

}  // namespace

int main(int Argc, char** Argv) {
  std::string FileName =
      Argc > 1 ? Argv[1] : (std::filesystem::temp_directory_path() / "xml_bench.xml").string();
  int Records = Argc > 2 ? std::atoi(Argv[2]) : 1000000;
  if (!std::filesystem::exists(FileName)) {
    auto Start = std::chrono::steady_clock::now();
    GenerateRecordsXml(FileName, Records);
    std::printf("generated %s in %.1f s\n", FileName.c_str(), Seconds(Start));
  }
  double FileMB = std::filesystem::file_size(FileName) / 1048576.0;
  std::printf("file %s: %.1f MB\n", FileName.c_str(), FileMB);

  bool ReaderOnly = Argc > 3 && std::string(Argv[3]) == "b";  // for profiling the reader alone
  if (!ReaderOnly) {
  RunChild("(a) pugixml parse_default", FileMB, [&] { return ParseOnly(FileName, pugi::parse_default); });
  RunChild("(a') pugixml parse_default | parse_embed_pcdata (the reader's options)", FileMB,
           [&] { return ParseOnly(FileName, pugi::parse_default | pugi::parse_embed_pcdata); });
  }
  RunChild("(b) TXmlReader streaming: open + all values", FileMB, [&] { return ReadAll(FileName, true); });
  if (!ReaderOnly)
    RunChild("(b') TXmlReader document mode: open + all values", FileMB, [&] { return ReadAll(FileName, false); });
  for (const char* Kind : {"strict", "quick", "light"})
    RunChild((std::string("(d) count and check: ") + Kind).c_str(), FileMB, [&] { return CountPass(FileName, Kind); });
  for (const bool Digest : {false, true})
    RunChild(Digest ? "(e) streaming open, with the file's SHA-256" : "(e) streaming open, without a digest", FileMB,
             [&] { return OpenOnly(FileName, Digest); });
  return 0;
}
