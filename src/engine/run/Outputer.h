#pragma once
// Outputers turn the executor's lines and the record loop's status events into text for one
// audience: the log file of a command-line run, the wizard's run page. Each line goes to the log
// file as "[" + time + "] " + text (no level word) when a log file is set.
#include <string>
#include <vector>

class TConvertStatus;

class TOutputer {
public:
  TOutputer() = default;
  explicit TOutputer(std::string LogFileName) : LogFileName(std::move(LogFileName)) {}
  virtual ~TOutputer() = default;
  TOutputer(const TOutputer&) = delete;
  TOutputer& operator=(const TOutputer&) = delete;

  //! May be empty: then lines reach no file.
  std::string LogFileName;

  // Virtual operations in their fixed order.
  virtual void Attach(TConvertStatus& Status) = 0;
  virtual void Reset() {}
  //! Appends one line to LogFileName. Raises EInOutError when the file cannot be written.
  virtual void Output(const std::string& Text);

  // Further virtual operations, after the fixed ones.
  //! Output for each of Texts, in order; the lines reach LogFileName in one append (one look at
  //! the file, one write). An outputer that overrides Output overrides this as well.
  virtual void OutputLines(const std::vector<std::string>& Texts);
};

//! A duration in milliseconds as "hh:mm:ss.zzz", or "hh:mm:ss" (seconds rounded) without milliseconds.
std::string ElapsedText(double Milliseconds, bool WithMilliseconds = true);
