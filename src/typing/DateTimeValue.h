#pragma once
// A calendar date and time of day with millisecond resolution, as taken apart from a source text
// or computed from a spreadsheet serial number. Serial numbers count whole days since 1899-12-30;
// their fraction is the time of day.
#include <string>

struct TDateTimeValue {
  int Year = 1900;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;

  //! Checks the parts and raises EConvertError with the runtime's date or time encoding message.
  static TDateTimeValue Encode(int Year, int Month, int Day, int Hour, int Minute, int Second,
                               int Millisecond);
  //! The date of a serial number; raises EConvertError "'%g' is not a valid date and time" when
  //! it lies outside years 1 to 9999.
  static TDateTimeValue FromSerial(double Serial);
  double ToSerial() const;

  //! Writes the value with a pattern of "yyyy", "mm", "dd", "hh", "nn", "ss", "zzz" and literals.
  std::string Format(const std::string& Pattern) const;

  bool operator==(const TDateTimeValue& Other) const = default;
};
