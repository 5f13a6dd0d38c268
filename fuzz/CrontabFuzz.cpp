// Lines of a crontab. Each line that reads as an entry is described and given its next run time,
// and the entry line written for what was read reads back as the same schedule and command.
#include <string>
#include <string_view>

#include "sessions/TaskScheduler.h"
#include "support/FuzzSupport.h"

namespace {

//! A fixed moment (2026-01-15 12:00 UTC) so that every run answers the same.
constexpr std::time_t FROM = 1768478400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Isolated = (FuzzSupport::IsolateUserFolders(), true);
  (void)Isolated;
  std::string_view In(reinterpret_cast<const char*>(Data), Size);
  while (!In.empty()) {
    const std::string Line(FuzzSupport::TakeLine(In));
    TTaskSchedule Schedule;
    std::string Command;
    if (!TTaskScheduler::ParseEntry(Line, Schedule, Command)) continue;
    (void)Schedule.Describe();
    const std::optional<std::time_t> Next = Schedule.NextRunTime(FROM);
    FUZZ_CHECK(!Next || *Next > FROM);
    TTaskSchedule Again;
    std::string AgainCommand;
    FUZZ_CHECK(TTaskScheduler::ParseEntry(TTaskScheduler::EntryLine(Schedule, Command), Again, AgainCommand));
    FUZZ_CHECK(Again.CronTimeText() == Schedule.CronTimeText());
    FUZZ_CHECK(AgainCommand == Command);
  }
  return 0;
}
