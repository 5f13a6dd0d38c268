#pragma once
// A live progress line for a headless run whose error stream is a terminal: rows, percent, rows per
// second and remaining time, prefixed with the file's number for many-item runs. The line is
// redrawn in place ("\r" + text + erase to end of line) at most every REDRAW_INTERVAL_MS and closed
// with a line feed at the end of each item. It never reaches a log file.
#include <cstdio>
#include <string>

class TConvertStatus;

class TTerminalProgress {
public:
  static constexpr double REDRAW_INTERVAL_MS = 200;

  //! Writes to Stream (not owned; normally stderr).
  explicit TTerminalProgress(std::FILE* Stream) : FStream(Stream) {}

  //! True when the process's error stream is a terminal.
  static bool StderrIsTerminal();

  void ItemStarted(int Index, int Count, const std::string& Name);
  void Start(const TConvertStatus& Status);
  //! Redraws when REDRAW_INTERVAL_MS passed since the last redraw.
  void Progress(const TConvertStatus& Status);
  //! Draws the final figures and ends the line.
  void End(const TConvertStatus& Status);
  //! Writes Text as a line of its own (the item's summary).
  void Line(const std::string& Text);

  //! The line's text for the figures (exposed for tests).
  std::string LineText(const TConvertStatus& Status, double ElapsedMs) const;

private:
  void Draw(const std::string& Text, bool Final);

  std::FILE* FStream;
  std::string FPrefix;
  double FLastDraw = 0;
  unsigned FTicks = 0;
  bool FLineOpen = false;
};
