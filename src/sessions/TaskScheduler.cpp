#include "sessions/TaskScheduler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/Process.h"
#include "sessions/CronSchedule.h"
#include "text/TextUtil.h"

namespace {

constexpr int RUN_TIMEOUT_MS = 30000;  // a crontab program still running after this long is stopped
const std::string YEAR_GUARD_HEAD = "[ \"$(date +\\%Y)\" = ";
const std::string YEAR_GUARD_TAIL = " ] && ";

// Runs the crontab program Program with Args, feeding Input on stdin and collecting stdout and stderr. A
// program killed at the time limit answers exit code -1.
TProcessResult RunCrontab(const std::string& Program, const std::vector<std::string>& Args, const std::string& Input) {
  try {
    return RunProcess(Program, Args, Input, {}, RUN_TIMEOUT_MS);
  } catch (const EProcessError& E) {
    throw ETaskScheduler(E.what());
  } catch (const EInOutError& E) {
    throw ETaskScheduler("Can not start " + Program + ": " + E.what());
  }
}

// The table's lines without their line breaks, and whether the last one had one.
struct TTable {
  std::vector<std::string> Lines;
  bool FinalNewline = true;

  explicit TTable(const std::string& Text) : Lines(TextUtil::Split(Text, "\n")) {
    // The text after the last line break: empty when the table ends with one.
    FinalNewline = Lines.back().empty();
    if (FinalNewline) Lines.pop_back();
  }
  std::string Text() const {
    std::string S;
    for (size_t I = 0; I < Lines.size(); ++I) {
      S += Lines[I];
      if (I + 1 < Lines.size() || FinalNewline) S += '\n';
    }
    return S;
  }
  //! Index of the tag line of task Name, or -1.
  int Find(const std::string& Name) const {
    for (size_t I = 0; I < Lines.size(); ++I)
      if (Lines[I].rfind(TASK_TAG, 0) == 0 && Lines[I].substr(std::strlen(TASK_TAG)) == Name) return static_cast<int>(I);
    return -1;
  }
};

void CheckName(const std::string& Name) {
  if (TextUtil::Trim(Name).empty()) throw ETaskScheduler("Please enter the task name.");
  if (TextUtil::HasControlChar(Name))
    throw ETaskScheduler("A task name can not hold a line break or another control character.");
}

// Every text that goes into the table is one line: a line break would start an entry of its own.
void CheckEntryFields(const TTaskSchedule& Schedule, const std::string& Program) {
  if (TextUtil::Trim(Program).empty()) throw ETaskScheduler("Please enter the program to run.");
  if (TextUtil::HasControlChar(Program))
    throw ETaskScheduler("The program to run can not hold a line break or another control character: \"" +
                         TextUtil::EscapeControlChars(Program) + "\"");
  if (TextUtil::HasControlChar(Schedule.CronFields))
    throw ETaskScheduler("The schedule can not hold a line break or another control character: \"" +
                         TextUtil::EscapeControlChars(Schedule.CronFields) + "\"");
}

}  // namespace

std::string TTaskScheduler::CrontabProgram() {
  const char* P = std::getenv(CRONTAB_ENV);
  return P && *P ? std::string(P) : std::string("crontab");
}

std::string TTaskScheduler::QuoteProgram(const std::string& Program) {
  std::string Q = "'";
  for (char C : Program) {
    if (C == '\'') Q += "'\\''";
    else if (C == '%') Q += "\\%";
    else Q += C;
  }
  return Q + "'";
}

std::optional<std::string> TTaskScheduler::UnquoteProgram(const std::string& Command) {
  if (Command.size() < 2 || Command.front() != '\'' || Command.back() != '\'') return std::nullopt;
  std::string Program;
  const std::string Inner = Command.substr(1, Command.size() - 2);
  for (size_t I = 0; I < Inner.size(); ++I) {
    if (Inner.compare(I, 4, "'\\''") == 0) {
      Program += '\'';
      I += 3;
    } else if (Inner.compare(I, 2, "\\%") == 0) {
      Program += '%';
      I += 1;
    } else if (Inner[I] == '\'' || Inner[I] == '%') {
      return std::nullopt;
    } else {
      Program += Inner[I];
    }
  }
  return Program;
}

std::string TTaskScheduler::EntryLine(const TTaskSchedule& S, const std::string& Command) {
  if (S.Kind == TTaskScheduleKind::Once)
    return S.CronTimeText() + " " + YEAR_GUARD_HEAD + std::to_string(S.Year) + YEAR_GUARD_TAIL + Command;
  return S.CronTimeText() + " " + Command;
}

bool TTaskScheduler::ParseEntry(const std::string& Line, TTaskSchedule& S, std::string& Command) {
  S = TTaskSchedule{};
  std::string T = TextUtil::TrimLeft(Line);
  if (T.empty() || T[0] == '#') return false;
  if (T[0] == '@') {
    size_t Sp = T.find_first_of(" \t");
    if (Sp == std::string::npos) return false;
    std::string Special = T.substr(0, Sp);
    Command = TextUtil::Trim(T.substr(Sp));
    if (Special == "@reboot") {
      S.Kind = TTaskScheduleKind::AtStartup;
    } else {
      S.Kind = TTaskScheduleKind::Custom;
      S.CronFields = Special;
    }
    return true;
  }
  std::vector<std::string> F;
  size_t Pos = 0;
  while (F.size() < 5) {
    size_t B = T.find_first_not_of(" \t", Pos);
    if (B == std::string::npos) return false;
    size_t E = T.find_first_of(" \t", B);
    if (E == std::string::npos) return false;
    F.push_back(T.substr(B, E - B));
    Pos = E;
  }
  Command = TextUtil::Trim(T.substr(Pos));
  if (Command.empty()) return false;
  int Minute = 0, Hour = 0;
  const bool Plain = ParseCronNumber(F[0], Minute) && ParseCronNumber(F[1], Hour) && Minute < 60 && Hour < 24;
  S.Minute = Minute;
  S.Hour = Hour;
  if (Plain && F[2] == "*" && F[3] == "*" && F[4] == "*") {
    S.Kind = TTaskScheduleKind::Daily;
    return true;
  }
  if (Plain && F[2] == "*" && F[3] == "*" && ParseCronNumberList(F[4], S.DaysOfWeek)) {
    S.Kind = TTaskScheduleKind::Weekly;
    return true;
  }
  if (Plain && F[3] == "*" && F[4] == "*" && ParseCronNumberList(F[2], S.DaysOfMonth)) {
    S.Kind = TTaskScheduleKind::Monthly;
    return true;
  }
  int Day = 0, Month = 0, Year = 0;
  if (Plain && ParseCronNumber(F[2], Day) && ParseCronNumber(F[3], Month) && F[4] == "*" && Command.rfind(YEAR_GUARD_HEAD, 0) == 0) {
    size_t Tail = Command.find(YEAR_GUARD_TAIL, YEAR_GUARD_HEAD.size());
    if (Tail != std::string::npos && ParseCronNumber(Command.substr(YEAR_GUARD_HEAD.size(), Tail - YEAR_GUARD_HEAD.size()), Year)) {
      S.Kind = TTaskScheduleKind::Once;
      S.Year = Year;
      S.Month = Month;
      S.Day = Day;
      Command = Command.substr(Tail + YEAR_GUARD_TAIL.size());
      return true;
    }
  }
  S = TTaskSchedule{};
  S.Kind = TTaskScheduleKind::Custom;
  S.CronFields = F[0] + " " + F[1] + " " + F[2] + " " + F[3] + " " + F[4];
  return true;
}

std::string TTaskScheduler::ReadTable() const {
  const TProcessResult R = RunCrontab(CrontabProgram(), {"-l"}, "");
  if (R.Status.ExitCode == 0) return R.Out;
  if (R.Status.ExitCode == 1 && R.Err.find("no crontab for") != std::string::npos) return "";
  throw ETaskScheduler("Can not read the crontab with \"" + CrontabProgram() + " -l\": " +
                       (R.Err.empty() ? "exit code " + std::to_string(R.Status.ExitCode) : TextUtil::Trim(R.Err)));
}

void TTaskScheduler::WriteTable(const std::string& Table) const {
  const TProcessResult R = RunCrontab(CrontabProgram(), {"-"}, Table);
  if (R.Status.ExitCode != 0)
    throw ETaskScheduler("Can not write the crontab with \"" + CrontabProgram() + " -\": " +
                         (R.Err.empty() ? "exit code " + std::to_string(R.Status.ExitCode) : TextUtil::Trim(R.Err)));
}

std::vector<TScheduledTask> TTaskScheduler::List() const { return List(std::time(nullptr)); }

std::vector<TScheduledTask> TTaskScheduler::List(std::time_t Now) const {
  TTable T(ReadTable());
  std::vector<TScheduledTask> Out;
  const size_t TagLen = std::strlen(TASK_TAG);
  for (size_t I = 0; I + 1 < T.Lines.size(); ++I) {
    if (T.Lines[I].rfind(TASK_TAG, 0) != 0) continue;
    TScheduledTask Task;
    Task.Name = T.Lines[I].substr(TagLen);
    if (!ParseEntry(T.Lines[I + 1], Task.Schedule, Task.Command)) continue;
    Task.NextRun = Task.Schedule.NextRunTime(Now);
    Out.push_back(std::move(Task));
    ++I;
  }
  return Out;
}

void TTaskScheduler::Create(const std::string& Name, const TTaskSchedule& Schedule, const std::string& Program) {
  CheckName(Name);
  CheckEntryFields(Schedule, Program);
  TTable T(ReadTable());
  if (T.Find(Name) >= 0) throw ETaskScheduler("A task named \"" + Name + "\" exists already.");
  T.Lines.push_back(TASK_TAG + Name);
  T.Lines.push_back(EntryLine(Schedule, QuoteProgram(Program)));
  T.FinalNewline = true;
  WriteTable(T.Text());
}

void TTaskScheduler::Change(const std::string& Name, const std::string& NewName, const TTaskSchedule& Schedule,
                            const std::string& Program) {
  CheckName(NewName);
  CheckEntryFields(Schedule, Program);
  TTable T(ReadTable());
  int I = T.Find(Name);
  if (I < 0) throw ETaskScheduler("There is no task named \"" + Name + "\".");
  if (NewName != Name && T.Find(NewName) >= 0) throw ETaskScheduler("A task named \"" + NewName + "\" exists already.");
  T.Lines[static_cast<size_t>(I)] = TASK_TAG + NewName;
  const std::string Entry = EntryLine(Schedule, QuoteProgram(Program));
  if (static_cast<size_t>(I) + 1 < T.Lines.size()) T.Lines[static_cast<size_t>(I) + 1] = Entry;
  else T.Lines.push_back(Entry);
  T.FinalNewline = true;
  WriteTable(T.Text());
}

void TTaskScheduler::Delete(const std::string& Name) {
  TTable T(ReadTable());
  int I = T.Find(Name);
  if (I < 0) throw ETaskScheduler("There is no task named \"" + Name + "\".");
  size_t Count = static_cast<size_t>(I) + 1 < T.Lines.size() ? 2 : 1;
  T.Lines.erase(T.Lines.begin() + I, T.Lines.begin() + I + static_cast<long>(Count));
  WriteTable(T.Text());
}

void TTaskScheduler::RunNow(const std::string& Name) const {
  std::string Command;
  bool Found = false;
  for (const auto& Task : List())
    if (Task.Name == Name) {
      Command = Task.Command;
      Found = true;
      break;
    }
  if (!Found) throw ETaskScheduler("There is no task named \"" + Name + "\".");
  // cron reads "\%" as "%"; the shell gets the command as cron would run it.
  Command = TextUtil::ReplaceAll(Command, "\\%", "%");
  // The shell runs the command in a session of its own, so that it outlives us.
  TProcessOptions Options;
  Options.NewSession = true;
  try {
    TChildProcess Task("/bin/sh", {"-c", Command}, Options);
    Task.Detach();
  } catch (const EProcessError& E) {
    throw ETaskScheduler(std::string("Can not start the task: ") + E.what());
  }
}
