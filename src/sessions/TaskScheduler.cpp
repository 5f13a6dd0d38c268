#include "sessions/TaskScheduler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/Process.h"
#include "text/TextUtil.h"

namespace {

constexpr int RUN_TIMEOUT_MS = 30000;  // a crontab program still running after this long is stopped
constexpr int MAX_SEARCH_DAYS = 366 * 8;  // leap-day schedules included
const char* const DAY_NAMES[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTH_NAMES[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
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

  explicit TTable(const std::string& Text) {
    size_t Pos = 0;
    while (Pos < Text.size()) {
      size_t Nl = Text.find('\n', Pos);
      if (Nl == std::string::npos) {
        Lines.push_back(Text.substr(Pos));
        FinalNewline = false;
        break;
      }
      Lines.push_back(Text.substr(Pos, Nl - Pos));
      Pos = Nl + 1;
    }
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

std::string TwoDigits(int V) {
  char B[8];
  std::snprintf(B, sizeof(B), "%02d", V);
  return B;
}

std::string JoinInts(const std::vector<int>& V, const std::string& Sep) {
  std::string S;
  for (size_t I = 0; I < V.size(); ++I) S += (I ? Sep : "") + std::to_string(V[I]);
  return S;
}

bool ParseInt(const std::string& S, int& V) {
  if (S.empty() || S.size() > 4) return false;
  for (char C : S)
    if (C < '0' || C > '9') return false;
  V = std::stoi(S);
  return true;
}

bool ParseIntList(const std::string& S, std::vector<int>& Out) {
  Out.clear();
  for (const auto& P : TextUtil::Split(S, ",")) {
    int V = 0;
    if (!ParseInt(P, V)) return false;
    Out.push_back(V);
  }
  return !Out.empty();
}

int NameValue(const std::string& S, bool Month) {
  std::string L = TextUtil::LowerCase(S);
  if (Month) {
    for (int I = 0; I < 12; ++I)
      if (L == MONTH_NAMES[I]) return I + 1;
  } else {
    for (int I = 0; I < 7; ++I)
      if (L == TextUtil::LowerCase(DAY_NAMES[I])) return I;
  }
  return -1;
}

// The set of values one cron field allows within [Lo, Hi]; false when the field cannot be read.
bool ParseField(const std::string& Field, int Lo, int Hi, bool Month, bool Dow, std::set<int>& Out) {
  Out.clear();
  for (const auto& Part : TextUtil::Split(Field, ",")) {
    std::string Range = Part;
    int Step = 1;
    size_t Slash = Part.find('/');
    if (Slash != std::string::npos) {
      Range = Part.substr(0, Slash);
      if (!ParseInt(Part.substr(Slash + 1), Step) || Step <= 0) return false;
    }
    int A = Lo, B = Hi;
    if (Range != "*") {
      size_t Dash = Range.find('-');
      auto Value = [&](const std::string& T, int& V) {
        if (ParseInt(T, V)) return true;
        V = NameValue(T, Month);
        return V >= 0 && (Month || Dow);
      };
      if (Dash == std::string::npos) {
        if (!Value(Range, A)) return false;
        B = Slash == std::string::npos ? A : Hi;
      } else if (!Value(Range.substr(0, Dash), A) || !Value(Range.substr(Dash + 1), B)) {
        return false;
      }
    }
    if (Dow && B == 7 && A <= 7) {
      B = 6;
      if (A == 7) A = 0;
      Out.insert(0);
    }
    if (A < Lo || B > Hi || A > B) return false;
    for (int V = A; V <= B; V += Step) Out.insert(V);
  }
  return !Out.empty();
}

std::string SpecialToFields(const std::string& S) {
  if (S == "@yearly" || S == "@annually") return "0 0 1 1 *";
  if (S == "@monthly") return "0 0 1 * *";
  if (S == "@weekly") return "0 0 * * 0";
  if (S == "@daily" || S == "@midnight") return "0 0 * * *";
  if (S == "@hourly") return "0 * * * *";
  return S;
}

std::optional<std::time_t> NextCronTime(const std::string& Fields, std::time_t From) {
  std::vector<std::string> F;
  std::istringstream In(SpecialToFields(Fields));
  for (std::string T; In >> T;) F.push_back(T);
  if (F.size() != 5) return std::nullopt;
  std::set<int> Min, Hour, Dom, Mon, Dow;
  if (!ParseField(F[0], 0, 59, false, false, Min) || !ParseField(F[1], 0, 23, false, false, Hour) ||
      !ParseField(F[2], 1, 31, false, false, Dom) || !ParseField(F[3], 1, 12, true, false, Mon) ||
      !ParseField(F[4], 0, 7, false, true, Dow))
    return std::nullopt;
  const bool DomAny = F[2][0] == '*', DowAny = F[4][0] == '*';
  std::tm Start{};
  localtime_r(&From, &Start);
  for (int D = 0; D < MAX_SEARCH_DAYS; ++D) {
    std::tm Day{};
    Day.tm_year = Start.tm_year;
    Day.tm_mon = Start.tm_mon;
    Day.tm_mday = Start.tm_mday + D;
    Day.tm_hour = 12;
    Day.tm_isdst = -1;
    std::mktime(&Day);
    if (!Mon.count(Day.tm_mon + 1)) continue;
    bool DomOk = Dom.count(Day.tm_mday) > 0, DowOk = Dow.count(Day.tm_wday) > 0;
    bool DayOk = (DomAny || DowAny) ? (DomOk && DowOk) : (DomOk || DowOk);
    if (!DayOk) continue;
    for (int H : Hour)
      for (int M : Min) {
        std::tm T = Day;
        T.tm_hour = H;
        T.tm_min = M;
        T.tm_sec = 0;
        T.tm_isdst = -1;
        std::time_t When = std::mktime(&T);
        if (When > From && T.tm_hour == H) return When;
      }
  }
  return std::nullopt;
}

void CheckName(const std::string& Name) {
  if (TextUtil::Trim(Name).empty()) throw ETaskScheduler("Please enter the task name.");
  if (Name.find_first_of("\r\n") != std::string::npos) throw ETaskScheduler("A task name can not hold a line break.");
}

}  // namespace

std::string TTaskSchedule::CronTimeText() const {
  const std::string MH = std::to_string(Minute) + " " + std::to_string(Hour);
  switch (Kind) {
    case TTaskScheduleKind::Once: return MH + " " + std::to_string(Day) + " " + std::to_string(Month) + " *";
    case TTaskScheduleKind::Daily: return MH + " * * *";
    case TTaskScheduleKind::Weekly: return MH + " * * " + JoinInts(DaysOfWeek, ",");
    case TTaskScheduleKind::Monthly: return MH + " " + JoinInts(DaysOfMonth, ",") + " * *";
    case TTaskScheduleKind::AtStartup: return "@reboot";
    case TTaskScheduleKind::Custom: return CronFields;
  }
  return CronFields;
}

std::string TTaskSchedule::Describe() const {
  const std::string At = " at " + TwoDigits(Hour) + ":" + TwoDigits(Minute);
  switch (Kind) {
    case TTaskScheduleKind::Once:
      return "Once at " + std::to_string(Year) + "-" + TwoDigits(Month) + "-" + TwoDigits(Day) + " " + TwoDigits(Hour) +
             ":" + TwoDigits(Minute);
    case TTaskScheduleKind::Daily: return "Daily" + At;
    case TTaskScheduleKind::Weekly: {
      std::string S;
      for (int D : DaysOfWeek) S += (S.empty() ? "" : ", ") + std::string(DAY_NAMES[((D % 7) + 7) % 7]);
      return "Weekly on " + S + At;
    }
    case TTaskScheduleKind::Monthly: return "Monthly on day " + JoinInts(DaysOfMonth, ", ") + At;
    case TTaskScheduleKind::AtStartup: return "At system start-up";
    case TTaskScheduleKind::Custom: return CronFields;
  }
  return CronFields;
}

std::optional<std::time_t> TTaskSchedule::NextRunTime(std::time_t From) const {
  switch (Kind) {
    case TTaskScheduleKind::AtStartup: return std::nullopt;
    case TTaskScheduleKind::Once: {
      std::tm T{};
      T.tm_year = Year - 1900;
      T.tm_mon = Month - 1;
      T.tm_mday = Day;
      T.tm_hour = Hour;
      T.tm_min = Minute;
      T.tm_isdst = -1;
      std::time_t When = std::mktime(&T);
      if (When == static_cast<std::time_t>(-1) || When <= From) return std::nullopt;
      return When;
    }
    default: return NextCronTime(CronTimeText(), From);
  }
}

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
  const bool Plain = ParseInt(F[0], Minute) && ParseInt(F[1], Hour) && Minute < 60 && Hour < 24;
  S.Minute = Minute;
  S.Hour = Hour;
  if (Plain && F[2] == "*" && F[3] == "*" && F[4] == "*") {
    S.Kind = TTaskScheduleKind::Daily;
    return true;
  }
  if (Plain && F[2] == "*" && F[3] == "*" && ParseIntList(F[4], S.DaysOfWeek)) {
    S.Kind = TTaskScheduleKind::Weekly;
    return true;
  }
  if (Plain && F[3] == "*" && F[4] == "*" && ParseIntList(F[2], S.DaysOfMonth)) {
    S.Kind = TTaskScheduleKind::Monthly;
    return true;
  }
  int Day = 0, Month = 0, Year = 0;
  if (Plain && ParseInt(F[2], Day) && ParseInt(F[3], Month) && F[4] == "*" && Command.rfind(YEAR_GUARD_HEAD, 0) == 0) {
    size_t Tail = Command.find(YEAR_GUARD_TAIL, YEAR_GUARD_HEAD.size());
    if (Tail != std::string::npos && ParseInt(Command.substr(YEAR_GUARD_HEAD.size(), Tail - YEAR_GUARD_HEAD.size()), Year)) {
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

std::vector<TScheduledTask> TTaskScheduler::List() const {
  TTable T(ReadTable());
  std::vector<TScheduledTask> Out;
  const std::time_t Now = std::time(nullptr);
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
  if (TextUtil::Trim(Program).empty()) throw ETaskScheduler("Please enter the program to run.");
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
