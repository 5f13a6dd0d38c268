#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "log/Logger.h"

//! The process-wide registry of loggers. The registry owns the loggers for the life of the process.
class TLog {
public:
  //! The logger of that name, created on first request; the same object on every later request.
  static TLogger& GetLogger(const std::string& Name);
  //! GetLogger("Global"): every engine step logs here.
  static TLogger& Global();
};

//! Turns a log line (UTF-8) into the bytes written to log files.
using TLogLineEncoder = std::string (*)(std::string_view Line);
//! Installed once at start-up by the program (the locale's character set); while none is installed,
//! lines are written as UTF-8.
void SetLogLineEncoder(TLogLineEncoder Encoder);

//! Appends "[" + local time "yyyy-mm-dd hh:mm:ss:zzz" + "] " + Text + "\r\n" to FileName, creating the
//! file when missing. One process-wide lock is held while the line is written. The file stays open
//! for the next line (opened for appending, so that other writers of the same file, in this process
//! or another, add whole lines between ours), but every line goes to the file the path names when it
//! is written: a log removed, renamed or replaced meanwhile is left and the path opened afresh.
//! Raises EInOutError when the file cannot be opened for appending (its folder is never created) or
//! the line cannot be written.
void AppendLogLine(const std::string& FileName, const std::string& Text);
//! AppendLogLine for each of Texts, in order, with one look at the file and one write: the lines of
//! one report arrive together, each stamped as it is made.
void AppendLogLines(const std::string& FileName, const std::vector<std::string>& Texts);
