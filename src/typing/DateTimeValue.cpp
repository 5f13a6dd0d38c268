/*
 * Keeps a date and time as separate calendar fields. Encode validates those fields. FromSerial and
 * ToSerial convert to and from a serial number whose integer part counts days from 1899-12-30 (day
 * 0) and whose fraction is the time of day. Format renders the fields with a small token set.
 */
#include "typing/DateTimeValue.h"

#include <cmath>

#include <fmt/format.h>

#include "text/Exception.h"

namespace {

constexpr int64_t MSECS_PER_DAY = 86400000;
//! Serial numbers of 0001-01-01 and of 10000-01-01, the range of representable dates.
constexpr double MIN_SERIAL = -693593.0;
// Exclusive upper bound, so 10000-01-01 itself is rejected.
constexpr double END_SERIAL = 2958466.0;
//! Days from 0000-03-01 (proleptic Gregorian) to 1899-12-30.
constexpr int64_t SERIAL_EPOCH_DAYS = 693899;

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

int DaysInMonth(int Year, int Month) {
  static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return Month == 2 && IsLeapYear(Year) ? 29 : DAYS[Month - 1];
}

// Days since 0000-03-01 of a civil date, and back (Howard Hinnant's algorithms).
int64_t DaysFromCivil(int64_t Y, int M, int D) {
  // January and February count as the last months of the previous year, so a leap day falls at the
  // end of the counted year.
  Y -= M <= 2;
  // Subtracting 399 makes the division round down for negative years.
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t Yoe = Y - Era * 400;
  const int64_t Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + Doe;
}

void CivilFromDays(int64_t Z, int& Year, int& Month, int& Day) {
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int64_t Doe = Z - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  Day = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
  Month = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
  Year = static_cast<int>(Yoe + Era * 400 + (Month <= 2));
}

std::string Padded(int Value, int Width) {
  std::string S = std::to_string(Value);
  return S.size() < static_cast<size_t>(Width) ? std::string(Width - S.size(), '0') + S : S;
}

}  // namespace

TDateTimeValue TDateTimeValue::Encode(int Year, int Month, int Day, int Hour, int Minute, int Second,
                                      int Millisecond) {
  // Rejects dates that do not exist, such as 2023-02-29, and a second of 60.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
    throw EConvertError("Invalid argument to date encode");
  if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 || Millisecond < 0 ||
      Millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  return TDateTimeValue{Year, Month, Day, Hour, Minute, Second, Millisecond};
}

TDateTimeValue TDateTimeValue::FromSerial(double Serial) {
  if (!std::isfinite(Serial) || Serial < MIN_SERIAL || Serial >= END_SERIAL) {
    throw EConvertError(fmt::format("'{:g}' is not a valid date and time", Serial));
  }
  // The day is truncated toward zero and the time is the absolute fraction. So -1.25 is 1899-12-29
  // at 06:00, not 18:00.
  int64_t Days = static_cast<int64_t>(std::trunc(Serial));
  int64_t Msecs = std::llround(std::fabs(Serial - static_cast<double>(Days)) * MSECS_PER_DAY);
  // Rounding to whole milliseconds can reach a full day, as with 0.9999999999; that case carries
  // over to 00:00 of the next day, away from zero.
  if (Msecs >= MSECS_PER_DAY) {
    Msecs -= MSECS_PER_DAY;
    Days += Serial >= 0 ? 1 : -1;
  }
  TDateTimeValue R;
  CivilFromDays(Days + SERIAL_EPOCH_DAYS, R.Year, R.Month, R.Day);
  R.Hour = static_cast<int>(Msecs / 3600000);
  R.Minute = static_cast<int>(Msecs / 60000 % 60);
  R.Second = static_cast<int>(Msecs / 1000 % 60);
  R.Millisecond = static_cast<int>(Msecs % 1000);
  return R;
}

double TDateTimeValue::ToSerial() const {
  double Days = static_cast<double>(DaysFromCivil(Year, Month, Day) - SERIAL_EPOCH_DAYS);
  double Time = (((Hour * 60.0 + Minute) * 60.0 + Second) * 1000.0 + Millisecond) / MSECS_PER_DAY;
  // Mirrors FromSerial's sign rule: 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
  return Days >= 0 ? Days + Time : Days - Time;
}

std::string TDateTimeValue::Format(const std::string& Pattern) const {
  std::string R;
  size_t i = 0;
  auto At = [&](const char* Token) { return Pattern.compare(i, std::char_traits<char>::length(Token), Token) == 0; };
  // Tokens are case-sensitive and tested longest first. "mm" is always the month and "nn" the
  // minute, and other characters are copied. For example, "yyyy-mm-dd hh:nn" gives "2024-03-05
  // 07:08".
  while (i < Pattern.size()) {
    if (At("yyyy")) { R += Padded(Year, 4); i += 4; }
    else if (At("mm")) { R += Padded(Month, 2); i += 2; }
    else if (At("dd")) { R += Padded(Day, 2); i += 2; }
    else if (At("hh")) { R += Padded(Hour, 2); i += 2; }
    else if (At("nn")) { R += Padded(Minute, 2); i += 2; }
    else if (At("ss")) { R += Padded(Second, 2); i += 2; }
    else if (At("zzz")) { R += Padded(Millisecond, 3); i += 3; }
    else { R += Pattern[i]; ++i; }
  }
  return R;
}
