#include "sessions/CronSchedule.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

#include "text/TextUtil.h"

namespace {

constexpr int MAX_SEARCH_DAYS = 366 * 8;  // leap-day schedules included
const char* const DAY_NAMES[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTH_NAMES[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

std::string TwoDigits(int V) { return fmt::format("{:02d}", V); }

std::string JoinInts(const std::vector<int>& V, const std::string& Sep) {
  std::string S;
  for (size_t I = 0; I < V.size(); ++I) S += (I ? Sep : "") + std::to_string(V[I]);
  return S;
}

}  // namespace

bool ParseCronNumber(std::string_view S, int& V) {
  if (S.empty() || S.size() > 4 || !std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; }))
    return false;
  std::from_chars(S.data(), S.data() + S.size(), V);
  return true;
}

bool ParseCronNumberList(std::string_view S, std::vector<int>& Out) {
  Out.clear();
  for (const auto& P : TextUtil::Split(S, ",")) {
    int V = 0;
    if (!ParseCronNumber(P, V)) return false;
    Out.push_back(V);
  }
  return !Out.empty();
}

namespace {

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
      if (!ParseCronNumber(Part.substr(Slash + 1), Step) || Step <= 0) return false;
    }
    int A = Lo, B = Hi;
    if (Range != "*") {
      size_t Dash = Range.find('-');
      auto Value = [&](const std::string& T, int& V) {
        if (ParseCronNumber(T, V)) return true;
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
