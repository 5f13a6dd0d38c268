#include "engine/run/TerminalProgress.h"

#include <unistd.h>

#include <fmt/format.h>

#include "engine/run/ConvertStatus.h"
#include "engine/run/Outputer.h"

namespace {

// Checking the clock on every record would cost more than the rest of the bookkeeping.
constexpr unsigned CLOCK_CHECK_EVERY = 256;

}  // namespace

bool TTerminalProgress::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void TTerminalProgress::ItemStarted(int Index, int Count, const std::string& Name) {
  FPrefix = Count > 1 ? "[" + std::to_string(Index + 1) + "/" + std::to_string(Count) + "] " + Name + ": " : "";
}

void TTerminalProgress::Start(const TConvertStatus& Status) {
  FLastDraw = Status.StartTime;
  FTicks = 0;
  Draw(LineText(Status, 0), false);
}

void TTerminalProgress::Progress(const TConvertStatus& Status) {
  if (++FTicks % CLOCK_CHECK_EVERY != 0) return;
  double Now = TConvertStatus::TickCount();
  if (Now - FLastDraw < REDRAW_INTERVAL_MS) return;
  FLastDraw = Now;
  Draw(LineText(Status, Now - Status.StartTime), false);
}

void TTerminalProgress::End(const TConvertStatus& Status) {
  Draw(LineText(Status, Status.EndTime - Status.StartTime), true);
}

void TTerminalProgress::Line(const std::string& Text) {
  if (!FStream) return;
  if (FLineOpen) std::fputc('\n', FStream);
  std::fprintf(FStream, "%s\n", Text.c_str());
  std::fflush(FStream);
  FLineOpen = false;
}

std::string TTerminalProgress::LineText(const TConvertStatus& Status, double ElapsedMs) const {
  const double Rows = Status.ConvertedRows + Status.FailedRows;
  std::string S = FPrefix + std::to_string(Status.ConvertedRows) + " rows";
  if (Status.FailedRows > 0) S += ", " + std::to_string(Status.FailedRows) + " failed";
  if (Status.TotalRows > 0) S += fmt::format(" of {} ({:.0f}%)", Status.TotalRows, Rows * 100.0 / Status.TotalRows);
  const double Rate = ElapsedMs > 0 ? Rows * 1000.0 / ElapsedMs : 0;
  S += fmt::format(", {:.0f} rows/s", Rate);
  S += ", elapsed " + ElapsedText(ElapsedMs, false);
  if (Status.TotalRows > 0 && Rate > 0 && Rows < Status.TotalRows)
    S += ", remaining " + ElapsedText((Status.TotalRows - Rows) * 1000.0 / Rate, false);
  return S;
}

void TTerminalProgress::Draw(const std::string& Text, bool Final) {
  if (!FStream) return;
  std::fprintf(FStream, "\r%s\x1b[K%s", Text.c_str(), Final ? "\n" : "");
  std::fflush(FStream);
  FLineOpen = !Final;
}
