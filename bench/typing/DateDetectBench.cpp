// Date detection per value under the "detect per record" format setting: every value is
// detected on its own and normalised. Values are a generated mix of common date shapes, spreadsheet
// serials and texts that are no dates (the slowest case: every row is tried).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "typing/DateFormatParser.h"

namespace {

constexpr size_t VALUE_COUNT = 20000;

std::string Two(int V) {
  char B[8];
  std::snprintf(B, sizeof(B), "%02d", V);
  return B;
}

std::vector<std::string> MixedDateTexts() {
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::mt19937 Random(20211125);
  auto Pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Random); };
  std::vector<std::string> Values;
  Values.reserve(VALUE_COUNT);
  while (Values.size() < VALUE_COUNT) {
    const std::string Y = std::to_string(Pick(1990, 2030)), M = Two(Pick(1, 12)), D = Two(Pick(1, 28));
    const std::string H = Two(Pick(0, 23)), Mi = Two(Pick(0, 59)), S = Two(Pick(0, 59));
    switch (Pick(0, 11)) {
      case 0: Values.push_back(Y + "-" + M + "-" + D); break;
      case 1: Values.push_back(Y + "-" + M + "-" + D + " " + H + ":" + Mi + ":" + S); break;
      case 2: Values.push_back(Y + "-" + M + "-" + D + "T" + H + ":" + Mi + ":" + S + ".123Z"); break;
      case 3: Values.push_back(Y + "-" + M + "-" + D + "T" + H + ":" + Mi + ":" + S + "+02:00"); break;
      case 4: Values.push_back(D + "/" + M + "/" + Y); break;
      case 5: Values.push_back(D + "." + M + "." + Y + " " + H + ":" + Mi + ":" + S); break;
      case 6: Values.push_back(Y + M + D); break;
      case 7: Values.push_back(std::string(MONTHS[Pick(0, 11)]) + " " + D + " " + Y + " " + H + ":" + Mi + "PM"); break;
      case 8: Values.push_back(std::to_string(Pick(30000, 50000))); break;
      case 9: Values.push_back(std::to_string(Pick(30000, 50000)) + "." + std::to_string(Pick(1, 999))); break;
      case 10: Values.push_back(Y + "-" + M + "-" + D + " " + H + ":" + Mi + ":" + S + ".123456"); break;
      default: Values.push_back("customer " + std::to_string(Pick(1, 99999))); break;
    }
  }
  return Values;
}

void BM_ConvertValueDetectPerRecord(benchmark::State& State) {
  const std::vector<std::string> Values = MixedDateTexts();
  TDateFormatParser Parser;
  size_t i = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Parser.ConvertValue(Values[i], DETECT_PER_RECORD));
    if (++i == Values.size()) i = 0;
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_ConvertValueDetectPerRecord);

void BM_DetectOnly(benchmark::State& State) {
  const std::vector<std::string> Values = MixedDateTexts();
  TDateFormatDetector Detector;
  size_t i = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Detector.Detect(Values[i]));
    if (++i == Values.size()) i = 0;
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_DetectOnly);

void BM_DetectNoDate(benchmark::State& State) {
  TDateFormatDetector Detector;
  const std::string Value = "customer 12345";
  for (auto _ : State) benchmark::DoNotOptimize(Detector.Detect(Value));
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_DetectNoDate);

}  // namespace

BENCHMARK_MAIN();
