// Splitting a script into statements: a script of one-line INSERT statements (the shape of a
// generated data script) from 64 KB to 10 MB. The time per script must grow with its size, not with
// its square; the 10 MB script must split well under a second.
#include <benchmark/benchmark.h>

#include <string>

#include "db/Script.h"

namespace {

//! One-line statements, each on its own line, up to Size bytes.
std::string OneLineStatements(size_t Size) {
  std::string Text;
  Text.reserve(Size + 128);
  for (int I = 0; Text.size() < Size; ++I)
    Text += "insert into t (id, name, note) values (" + std::to_string(I) + ", 'name " + std::to_string(I) +
            "', 'a note; with a semicolon');\n";
  return Text;
}

void BM_SplitStatements(benchmark::State& State) {
  const std::string Text = OneLineStatements(static_cast<size_t>(State.range(0)));
  size_t Count = 0;
  for (auto _ : State) {
    auto Statements = TScript::SplitStatements(Text);
    Count = Statements.size();
    benchmark::DoNotOptimize(Statements.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
  State.counters["statements"] = static_cast<double>(Count);
}
BENCHMARK(BM_SplitStatements)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
