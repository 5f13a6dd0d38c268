// Measures the whole-file pass the reader makes once per file before a load: the quick check of the
// text with the count of its records along the data item path, the repeated-children survey riding
// along on its element events (as the reader runs them).
//
// Usage: bench_source_quickcheck [file-or-folder [records [runs]]]
//   A folder: every *.xml file in it, each once per run (the many-small-files case). A file is
//   generated when it does not exist (default: quick_bench.xml in the temp folder, 20,000 records).
//   The data item is "<records>|<record>" with sublevel 2, as the benchmarks' sessions use.
//   For instruction counts run it under callgrind with --toggle-collect='TXmlQuickCheck::CountRecords*'.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "source/XmlQuickCheck.h"
#include "source/XmlRepeatSurvey.h"
#include "support/RecordsXml.h"

namespace fs = std::filesystem;

int main(int Argc, char** Argv) {
  std::string Path = Argc > 1 ? Argv[1] : (fs::temp_directory_path() / "quick_bench.xml").string();
  const int Records = Argc > 2 ? std::atoi(Argv[2]) : 20000;
  const int Runs = Argc > 3 ? std::max(std::atoi(Argv[3]), 1) : 1;
  std::vector<std::string> Files;
  if (fs::is_directory(Path)) {
    for (const auto& E : fs::directory_iterator(Path))
      if (E.path().extension() == ".xml") Files.push_back(E.path().string());
    std::sort(Files.begin(), Files.end());
  } else {
    if (!fs::exists(Path)) GenerateRecordsXml(Path, Records);
    Files.push_back(Path);
  }
  const std::vector<std::string> Steps;
  int64_t Counted = 0;
  size_t Repeated = 0;
  const auto Start = std::chrono::steady_clock::now();
  for (int Run = 0; Run < Runs; ++Run)
    for (const std::string& File : Files) {
      TRepeatSurveyor Surveyor("<records>|<record>", 2);
      TSurveyorEvents Events(Surveyor);
      const std::optional<int64_t> N = TXmlQuickCheck::CountRecords(File, Steps, "record", nullptr, &Events);
      if (!N) {
        std::fprintf(stderr, "%s: left to the strict parser\n", File.c_str());
        return 1;
      }
      Counted += *N;
      Repeated += Surveyor.Result().Repeated.size();
    }
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::printf("%zu file(s) x %d run(s): %lld records, %zu repeated children, %.3f s, %.1f ns per record\n",
              Files.size(), Runs, static_cast<long long>(Counted), Repeated, Seconds,
              Counted ? Seconds * 1e9 / static_cast<double>(Counted) : 0.0);
  return 0;
}
