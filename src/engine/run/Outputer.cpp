/*
 * Writes outputer lines to the log file only when LogFileName is set, and formats durations for
 * the summary lines.
 */
#include "engine/run/Outputer.h"

#include <fmt/format.h>
#include <cmath>
#include <cstdio>

#include "log/Log.h"

void TOutputer::Output(const std::string& Text) {
  if (!LogFileName.empty()) AppendLogLine(LogFileName, Text);
}

void TOutputer::OutputLines(const std::vector<std::string>& Texts) {
  if (!LogFileName.empty()) AppendLogLines(LogFileName, Texts);
}

std::string ElapsedText(double Milliseconds, bool WithMilliseconds) {
  if (Milliseconds < 0) Milliseconds = 0;
  // Negative times show as zero. Without milliseconds, rounding to whole seconds comes first: 1500
  // ms becomes 2000 and shows as "00:00:02".
  long long Ms = WithMilliseconds ? static_cast<long long>(Milliseconds) : std::llround(Milliseconds / 1000.0) * 1000;
  long long H = Ms / 3600000, M = Ms / 60000 % 60, S = Ms / 1000 % 60, Z = Ms % 1000;
  if (WithMilliseconds) return fmt::format("{:02d}:{:02d}:{:02d}.{:03d}", H, M, S, Z);
  return fmt::format("{:02d}:{:02d}:{:02d}", H, M, S);
}
