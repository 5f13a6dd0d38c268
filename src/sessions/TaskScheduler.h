#pragma once
// Scheduled runs in the user's crontab. Each task is one cron entry preceded by a comment line that
// names it ("# Tavrolin task: <name>"); every other line of the table is left exactly as it was.
// The table is read with "crontab -l" and written with "crontab -"; the program run is the one
// named by the environment variable TAVROLIN_CRONTAB, else "crontab" on PATH.
//
// A "once" task is written as a yearly entry whose command first checks the year, so it runs once.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "sessions/CronSchedule.h"
#include "text/Exception.h"
#include "text/Object.h"

//! Environment variable naming the crontab program.
inline constexpr const char* CRONTAB_ENV = "TAVROLIN_CRONTAB";
//! Text of the comment line that precedes each of our entries, before the task's name.
inline constexpr const char* TASK_TAG = "# Tavrolin task: ";

struct TScheduledTask {
  std::string Name;
  TTaskSchedule Schedule;
  std::string Command;  //!< the program to run (for tasks made here, the batch script)
  std::optional<std::time_t> NextRun;
};

//! The crontab could not be read or written, or a task name is missing, taken or unknown.
class ETaskScheduler : public Exception {
public:
  using Exception::Exception;
};

class TTaskScheduler : public TObject {
public:
  //! Our tasks in table order, with their next run time after Now.
  std::vector<TScheduledTask> List(std::time_t Now) const;
  //! List from the current time.
  std::vector<TScheduledTask> List() const;
  //! Adds a task running Program (a file name, quoted for the shell here). Raises ETaskScheduler,
  //! changing nothing, when the name or the program is empty, when the name, the program or the
  //! schedule's fields hold a control character (a line break would add an entry), or when the
  //! name is taken.
  void Create(const std::string& Name, const TTaskSchedule& Schedule, const std::string& Program);
  //! Replaces task Name (in place) by NewName with Schedule and Program (checked as in Create).
  void Change(const std::string& Name, const std::string& NewName, const TTaskSchedule& Schedule,
              const std::string& Program);
  //! Starts the task's command now, detached, in the background.
  void RunNow(const std::string& Name) const;
  void Delete(const std::string& Name);

  //! The crontab program in use.
  static std::string CrontabProgram();

  //! Parses a cron entry's time part and command ("30 2 * * * cmd"); false when it is no entry.
  static bool ParseEntry(const std::string& Line, TTaskSchedule& Schedule, std::string& Command);
  //! The entry line for Schedule and a shell command.
  static std::string EntryLine(const TTaskSchedule& Schedule, const std::string& Command);
  //! Program quoted for the shell and "%" escaped for cron.
  static std::string QuoteProgram(const std::string& Program);
  //! The program of a command QuoteProgram wrote; none for any other command (one edited by hand).
  static std::optional<std::string> UnquoteProgram(const std::string& Command);

private:
  std::string ReadTable() const;
  void WriteTable(const std::string& Table) const;
};
