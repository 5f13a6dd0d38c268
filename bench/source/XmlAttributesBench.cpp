// Measures the survey a load makes of a file whose record element holds very many attributes: the
// quick check's duplicate-attribute test must stay linear in the tag's length, and so must the
// reader's streaming Open that runs it (check, count, samples, columns).
//
// Usage: bench_source_attributes [attributes...]   (default: 25000 50000 100000 1000000)
//   For each count, a file of one record with that many attributes is written to the temp folder;
//   the time of the quick check's count and of the reader's Open is printed with the cost per
//   attribute, which stays flat when the work is linear.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "source/XmlQuickCheck.h"
#include "source/XmlReader.h"

namespace fs = std::filesystem;

namespace {

double SecondsOf(const std::chrono::steady_clock::time_point& Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace

int main(int Argc, char** Argv) {
  std::vector<long> Counts;
  for (int I = 1; I < Argc; ++I) Counts.push_back(std::atol(Argv[I]));
  if (Counts.empty()) Counts = {25000, 50000, 100000, 1000000};
  const std::string File = (fs::temp_directory_path() / "attributes_bench.xml").string();
  for (long N : Counts) {
    {
      std::ofstream Out(File, std::ios::binary);
      Out << "<?xml version=\"1.0\"?>\n<r><o";
      for (long I = 0; I < N; ++I) Out << " a" << I << "=\"" << I % 10 << "\"";
      Out << "><t>x</t></o></r>\n";
    }
    auto Start = std::chrono::steady_clock::now();
    const std::optional<int64_t> Counted = TXmlQuickCheck::CountRecords(File, {}, "o");
    const double Check = SecondsOf(Start);
    Start = std::chrono::steady_clock::now();
    TXmlReader Reader;
    Reader.SetStreaming(true);
    Reader.SetFileName(File);
    Reader.SetDataItem("<r>|<o>");
    Reader.Open();
    const int Columns = Reader.ColumnCount();
    Reader.Close();
    const double Open = SecondsOf(Start);
    std::printf("%8ld attributes: quick check %.3f s (%s, %.0f ns per attribute), reader Open %.3f s "
                "(%d columns, %.0f ns per attribute)\n",
                N, Check, Counted ? "decided" : "left to the strict parser", Check * 1e9 / static_cast<double>(N),
                Open, Columns, Open * 1e9 / static_cast<double>(N));
  }
  fs::remove(File);
  return 0;
}
