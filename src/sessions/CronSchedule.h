#pragma once
// When a scheduled task runs: the schedule kinds the task dialogs offer, their cron time fields and
// descriptions, and the arithmetic of the next start after a given moment (local time). Nothing here
// reads the clock or the crontab; sessions/TaskScheduler.h edits the table.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TTaskScheduleKind { Once, Daily, Weekly, Monthly, AtStartup, Custom };

struct TTaskSchedule {
  TTaskScheduleKind Kind = TTaskScheduleKind::Daily;
  int Year = 0, Month = 0, Day = 0;  //!< Once: the date
  int Hour = 0, Minute = 0;          //!< all but AtStartup and Custom
  std::vector<int> DaysOfWeek;       //!< Weekly: 0 = Sunday ... 6 = Saturday
  std::vector<int> DaysOfMonth;      //!< Monthly: 1 ... 31
  std::string CronFields;            //!< Custom: the five time fields as written in the table

  //! The five cron time fields, or "@reboot".
  std::string CronTimeText() const;
  //! "Once at 2027-03-01 06:30", "Daily at 02:00", "Weekly on Mon, Fri at 02:00",
  //! "Monthly on day 1, 15 at 02:00", "At system start-up", or the cron fields.
  std::string Describe() const;
  //! Next start strictly after From (local time); none for start-up tasks and past once tasks.
  std::optional<std::time_t> NextRunTime(std::time_t From) const;
};

//! A cron number: one to four decimal digits, nothing else.
bool ParseCronNumber(std::string_view S, int& V);
//! A comma-separated list of cron numbers; false when one is not a number or the list is empty.
bool ParseCronNumberList(std::string_view S, std::vector<int>& Out);
