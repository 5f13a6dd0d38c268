// The date parser: column detection, value normalisation (spreadsheet serials, detect per record,
// the hooks of database-specific parsers), taking values apart, and the locale translator.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/DateFormatParser.h"
#include "typing/TestLocales.h"

namespace {

// Builds an expected moment; parts left out are zero.
TDateTimeValue At(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0, int Ms = 0) {
  return TDateTimeValue{Y, Mo, D, H, Mi, S, Ms};
}

// Compares moments as text, so a failure prints a readable date down to milliseconds.
std::string Show(const TDateTimeValue& V) { return V.Format("yyyy-mm-dd hh:nn:ss.zzz"); }

struct TParseCase {
  const char* Value;
  const char* Format;
  TDateTimeValue Expected;
};

// Fractions keep the first three digits without rounding: ".987654321" gives 987 ms and ".5" gives
// 500. 12 AM is hour 0 and 12 PM is hour 12. A TZR offset does not shift the time (10:00+02:00
// stays 10). "yy" 21 becomes 2021. A value that does not fit, or an unknown format, yields
// 1900-01-01 instead of an error.
const TParseCase PARSE_CASES[] = {
    {"31/12/2020 23:59:58", "dd/mm/yyyy hh24:mi:ss", At(2020, 12, 31, 23, 59, 58)},
    {"Dec 5 2020 1:05PM", "mon dd yyyy hh:miAM", At(2020, 12, 5, 13, 5)},
    {"2020-01-31T10:00:00+02:00", "yyyy-mm-ddThh24:mi:ssTZR", At(2020, 1, 31, 10)},
    {"25/11/21", "dd/mm/yy", At(2021, 11, 25)},
    {"20211125", "yyyymmdd", At(2021, 11, 25)},
    {"19991231", "yyyymmdd", At(1999, 12, 31)},
    {"2021-11-25 10:11:12.5", "yyyy-mm-dd hh24:mi:ss.f", At(2021, 11, 25, 10, 11, 12, 500)},
    {"2021-11-25 10:11:12.12", "yyyy-mm-dd hh24:mi:ss.ff", At(2021, 11, 25, 10, 11, 12, 120)},
    {"2021-11-25 10:11:12.123", "yyyy-mm-dd hh24:mi:ss.fff", At(2021, 11, 25, 10, 11, 12, 123)},
    {"2021-11-25 10:11:12.123456", "yyyy-mm-dd hh24:mi:ss.ffffff", At(2021, 11, 25, 10, 11, 12, 123)},
    {"2021-11-25 10:11:12.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff", At(2021, 11, 25, 10, 11, 12, 123)},
    {"2021-11-25 10:11:12.987654321", "yyyy-mm-dd hh24:mi:ss.fffffffff", At(2021, 11, 25, 10, 11, 12, 987)},
    {"11/25/2021 12:30:00 AM", "mm/dd/yyyy hh:mi:ss AM", At(2021, 11, 25, 0, 30)},
    {"11/25/2021 12:30:00 PM", "mm/dd/yyyy hh:mi:ss AM", At(2021, 11, 25, 12, 30)},
    {"11/25/2021 01:30:00 pm", "mm/dd/yyyy hh:mi:ss AM", At(2021, 11, 25, 13, 30)},
    {"Thu Nov 25 2021 22:45:30 GMT+0100", "dy mon dd yyyy hh24:mi:ss GMTTZR", At(2021, 11, 25, 22, 45, 30)},
    {"December 5, 2020", "mon dd, yyyy", At(2020, 12, 5)},
    {"25-nov-21", "dd-mon-yy", At(2021, 11, 25)},
    {"20211125224530", "yyyymmddhh24miss", At(2021, 11, 25, 22, 45, 30)},
    {"not a date", "yyyy-mm-dd", At(1900, 1, 1)},
    {"2021-11-25", "no such format", At(1900, 1, 1)},
};

TEST(DateFormatParser, ParseDateTimeTakesValuesApart) {
  TDateFormatParser Parser;
  for (const TParseCase& Case : PARSE_CASES)
    EXPECT_EQ(Show(Parser.ParseDateTime(Case.Value, Case.Format)), Show(Case.Expected))
        << Case.Value << " as " << Case.Format;
}

// The detector accepts "2020-02-30" and "24:00:00", but ParseDateTime refuses impossible calendar
// moments with this exact message.
TEST(DateFormatParser, ParseDateTimeRejectsImpossibleMoments) {
  TDateFormatParser Parser;
  EXPECT_THROW(Parser.ParseDateTime("2021-02-30", "yyyy-mm-dd"), EConvertError);
  EXPECT_THROW(Parser.ParseDateTime("24:00:00", "hh24:mi:ss"), EConvertError);
  try {
    Parser.ParseDateTime("2021-02-30", "yyyy-mm-dd");
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Invalid argument to date encode");
  }
}

TEST(DateFormatParser, ParseDateTimeListsThePatternGroups) {
  TDateFormatParser Parser;
  Parser.ParseDateTime("2021-11-25T22:45:30+02:00", "yyyy-mm-ddThh24:mi:ssTZR");
  // After a parse, PatternGroups holds the capture groups of the format's expression in order:
  // year, month, day, hour, minute, second, and then the hour and minute of the TZR offset, eight
  // in all.
  const std::vector<std::string> Expected = {R"((\d{4}))", "(1[0-2]|0?[0-9])", "([1|2][0-9]|3[0-1]|0?[0-9])",
                                             "(2[0-4]|1[0-9]|0?[0-9])", "([0-5]?[0-9])", "(0?[0-9]|[1-5][0-9])",
                                             "(2[0-4]|1[0-9]|0?[0-9])", "([0-5]?[0-9])"};
  EXPECT_EQ(Parser.PatternGroups().Items(), Expected);
}

struct TConvertCase {
  const char* Value;
  const char* FormatSpec;
  const char* Expected;
};

// Spreadsheet serials become ISO text: 43831 is 2020-01-01, .5 adds 12:00 and .75 adds 18:00, and
// 0.25 is 06:00. "detect per record" matches in any case. Other formats, including unknown ones,
// return the value unchanged, and an empty value stays empty even for Excel Date.
const TConvertCase CONVERT_CASES[] = {
    {"43831", "Excel Date", "2020-01-01"},
    {"43831.5", "Excel DateTime", "2020-01-01 12:00:00"},
    {"0.25", "Excel Time", "06:00:00"},
    {"43831", "detect per record", "2020-01-01"},
    {"43831.75", "Detect Per Record", "2020-01-01 18:00:00"},
    {"2020-01-01 10:00:00", "detect per record", "2020-01-01 10:00:00"},
    {"31/12/2020", "dd/mm/yyyy", "31/12/2020"},
    {"anything", "a format nobody knows", "anything"},
    {"", "Excel Date", ""},
};

TEST(DateFormatParser, ConvertValueNormalisesSerialNumbersAndPassesOthers) {
  TDateFormatParser Parser;
  for (const TConvertCase& Case : CONVERT_CASES)
    EXPECT_EQ(Parser.ConvertValue(Case.Value, Case.FormatSpec), Case.Expected) << Case.Value;
}

// With detect per record, CurrentFormat follows each value's own detection, while FormatSpec still
// reports the spec that was asked for.
TEST(DateFormatParser, DetectPerRecordResolvesEachValueOnItsOwn) {
  TDateFormatParser Parser;
  Parser.ConvertValue("43831", DETECT_PER_RECORD);
  EXPECT_EQ(Parser.CurrentFormat(), "Excel Date");
  Parser.ConvertValue("2020-01-01", DETECT_PER_RECORD);
  EXPECT_EQ(Parser.CurrentFormat(), "yyyy-mm-dd");
  EXPECT_EQ(Parser.FormatSpec(), DETECT_PER_RECORD);
}

// Under a locale whose decimal separator is a comma, a serial is read with either "." or ",".
TEST(DateFormatParser, ExcelSerialsUnderACommaLocaleAreStillRead) {
  REQUIRE_LOCALE("de_DE.UTF-8");
  TestLocales::TScopedUserLocale Locale("de_DE.UTF-8");
  TDateFormatParser Parser;
  EXPECT_EQ(Parser.ConvertValue("43831.5", "Excel DateTime"), "2020-01-01 12:00:00");
  EXPECT_EQ(Parser.ConvertValue("43831,5", "Excel DateTime"), "2020-01-01 12:00:00");
}

// The first message quotes the text as given. The second shows the number as "%g" prints it, so
// 99999999 appears as 1e+08.
TEST(DateFormatParser, SerialThatIsNoNumberOrNoDateFailsClearly) {
  TDateFormatParser Parser;
  try {
    Parser.ConvertValue("N/A", "Excel Date");
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'N/A' is not a valid floating point value");
  }
  try {
    Parser.ConvertValue("99999999", "Excel Date");
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'1e+08' is not a valid date and time");
  }
}

// DetectColumnFormat uses the last usable value: in column 1 "N/A" is skipped, so "02/03/2021"
// decides, and month-first wins because its row comes before day-first. A column with values but
// no date gives "yyyy-mm-dd hh24:mi:ss". A column that is missing, or no rows at all, gives
// DefaultFormat(). The Raw variant judges the last value as it is.
TEST(DateFormatParser, ColumnFormatIsDecidedByTheLastUsableValue) {
  TDateFormatParser Parser;
  const TSampleRows Rows = {{"x", "2021-03-02"}, {"y", "02/03/2021"}, {"z", "N/A"}, {"w", ""}};
  EXPECT_EQ(Parser.DetectColumnFormat(Rows, 1), "mm/dd/yyyy");
  EXPECT_EQ(Parser.DetectColumnFormatRaw(Rows, 1), "Cannot Detect");  // "N/A" counts here
  EXPECT_EQ(Parser.DetectColumnFormat(Rows, 0), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(Parser.DetectColumnFormatRaw(Rows, 0), "Cannot Detect");
  EXPECT_EQ(Parser.DetectColumnFormat(Rows, 2), Parser.DefaultFormat());
  EXPECT_EQ(Parser.DetectColumnFormatRaw(Rows, 2), "CANNOT DETECT");
  EXPECT_EQ(Parser.DetectColumnFormat({}, 0), Parser.DefaultFormat());
  EXPECT_EQ(Parser.DetectColumnFormatRaw({{"2021-03-02"}, {"2021-03-02 10:11:12"}}, 0), "yyyy-mm-dd hh24:mi:ss");
}

TEST(DateFormatParser, ChoicesStartWithAutoDetectThenEveryFormat) {
  TDateFormatParser Parser;
  const TStringList& Choices = Parser.FormatChoices();
  // 89 choices are "Auto Detect" followed by the 88 detector rows, so choice i is detector row i -
  // 1.
  ASSERT_EQ(Choices.Count(), 89);
  EXPECT_EQ(Choices.Strings(0), "Auto Detect");
  EXPECT_EQ(Choices.Strings(1), "dd/mon/yyyy:hh24:mi:ss TZR");
  EXPECT_EQ(Choices.Strings(88), "Excel DateTime");
  EXPECT_EQ(Parser.FormatPatterns().Values("yyyy-mm"), R"(^(\d{4})-(1[0-2]|0[0-9])$)");
  EXPECT_EQ(Parser.TokenNames().Values("(\\d{2})"), "YEAR_2_REG");
  EXPECT_EQ(Parser.TranslateIsoFormat("isodate"), "yyyy-mm-ddThh24:mi:ss.fffTZR");
  EXPECT_EQ(Parser.DetectTranslatedFormat("hello"), "yyyy-mm-dd hh24:mi:ss");
}

// A database-specific parser as the destination side makes one: its own notation, one own
// format, and a last step that translates local names.
class TUpperCaseParser : public TDateFormatParser {
public:
  // Records the order in which the hooks run, for checking after ConvertValue.
  std::vector<std::string> Calls;
  void AddOwnFormats() override { OwnFormatsList().Add("yyyy-mm-dd hh24:mi:ss.fffffff"); }
  void AdjustOwnFormatValue() override {
    Calls.push_back("Adjust");
    // Drops the last character, so the seven fraction digits ".1234567" become ".123456".
    SetCurrentValue(CurrentValue().substr(0, CurrentValue().size() - 1));
  }
  void AfterConvertValue() override {
    Calls.push_back("After");
    TranslateMonthNames();
    TranslateAmPm();
    StripIsoDate();
  }
  // Upper-cases every format name, so the detector's formats show in this parser's notation.
  std::string TranslateFormat(const std::string& Format) const override { return TextUtil::UpperCase(Format); }
};

// Every format the parser shows goes through TranslateFormat: the default, choice 3 (detector row
// 2, "mm/dd/yyyy"), and the detected column format. TranslatedFormats maps each one back to the
// detector's name. During one ConvertValue, Adjust runs before After, and StripIsoDate removes the
// ISODate("...") wrapper.
TEST(DateFormatParser, SubclassTranslationAndHooksAreUsed) {
  TUpperCaseParser Parser;
  EXPECT_EQ(Parser.DefaultFormat(), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(Parser.TranslatedFormats().Values("DD/MM/YYYY"), "dd/mm/yyyy");
  EXPECT_EQ(Parser.FormatChoices().Strings(3), "MM/DD/YYYY");
  EXPECT_EQ(Parser.ConvertValue("2021-03-02 10:11:12.1234567", "YYYY-MM-DD HH24:MI:SS.FFFFFFF"),
            "2021-03-02 10:11:12.123456");
  EXPECT_EQ(Parser.Calls, (std::vector<std::string>{"Adjust", "After"}));
  EXPECT_EQ(Parser.ConvertValue("ISODate(\"2021-03-02T10:11:12Z\")", DETECT_PER_RECORD), "2021-03-02T10:11:12Z");
  EXPECT_EQ(Parser.DetectColumnFormat({{"02.03.2021"}}, 0), "DD.MM.YYYY");
}

// Oracle-like notation that differs from the detector's by more than letter case.
class TFractionModelParser : public TDateFormatParser {
public:
  // The only change is "fff" becoming "FF3", so the translation cannot be undone by case folding
  // alone.
  std::string TranslateFormat(const std::string& Format) const override {
    return TextUtil::ReplaceAll(Format, "fff", "FF3");
  }
};

// ParseDateTime maps the translated "FF3" back to "fff" and still reads .345 as 345 ms.
TEST(DateFormatParser, ParseDateTimeAcceptsTranslatedFormats) {
  TFractionModelParser Parser;
  EXPECT_EQ(Show(Parser.ParseDateTime("2021-11-25 10:11:12.345", "yyyy-mm-dd hh24:mi:ss.FF3")),
            Show(At(2021, 11, 25, 10, 11, 12, 345)));
}

// German month names are converted to lower-case English ("Mär" gives "mar"), and the detector
// format that needed this is remembered in MonthNameFormats. A new DetectFormat clears that list.
// ParseDateTime reads local names directly, including "Mai".
TEST(DateFormatParser, LocalMonthNamesAreTranslatedAndRemembered) {
  REQUIRE_LOCALE("de_DE.UTF-8");
  TestLocales::TScopedUserLocale Locale("de_DE.UTF-8");
  TUpperCaseParser Parser;
  EXPECT_EQ(Parser.ConvertValue("02 Mär 2021", "DD MON YYYY"), "02 mar 2021");
  EXPECT_EQ(Parser.MonthNameFormats().Items(), std::vector<std::string>{"dd mon yyyy"});
  EXPECT_EQ(Parser.ConvertValue("24 Dez 2021", "DD MON YYYY"), "24 dec 2021");
  Parser.DetectFormat("2021-01-01");
  EXPECT_TRUE(Parser.MonthNameFormats().Empty());
  EXPECT_EQ(Show(Parser.ParseDateTime("02 Mär 2021", "dd mon yyyy")), Show(At(2021, 3, 2)));
  EXPECT_EQ(Show(Parser.ParseDateTime("1 Mai 2021", "dd mon yyyy")), Show(At(2021, 5, 1)));
}

// In this locale the local marker is recognised for detection and becomes "PM" in the converted
// value, and the format that needed this is kept in AmPmFormats.
TEST(DateFormatParser, LocalAmPmMarkersAreTranslated) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  TestLocales::TScopedUserLocale Locale("zh_CN.UTF-8");
  TUpperCaseParser Parser;
  EXPECT_EQ(Parser.DetectFormat("2021/11/25 下午 10:45:30"), "yyyy/mm/dd AM hh:mi:ss");
  EXPECT_EQ(Parser.ConvertValue("2021/11/25 下午 10:45:30", DETECT_PER_RECORD), "2021/11/25 PM 10:45:30");
  EXPECT_EQ(Parser.AmPmFormats().Items(), std::vector<std::string>{"yyyy/mm/dd AM hh:mi:ss"});
}

// LocalMonths is 0-based, so [2] is March and [11] is December. MonthsToNumbers accepts local and
// English names. The "C" locale yields "AM"/"PM", which TranslateAmPm leaves as they are. A locale
// that cannot be loaded falls back to the English abbreviations.
TEST(DateLocaleTranslator, NamesComeFromTheLocale) {
  REQUIRE_LOCALE("de_DE.UTF-8");
  TDateLocaleTranslator German("de_DE.UTF-8");
  EXPECT_EQ(German.LocalMonths()[2], "Mär");
  EXPECT_EQ(German.LocalMonths()[11], "Dez");
  EXPECT_FALSE(German.ContainsLocalAmPm("10:00"));  // German has no markers; empty ones never match
  EXPECT_TRUE(German.ContainsLocalMonth("3 Okt 2021"));
  EXPECT_EQ(German.TranslateMonths("3 Okt 2021"), "3 oct 2021");
  EXPECT_EQ(German.MonthsToNumbers("Okt"), "10");
  EXPECT_EQ(German.MonthsToNumbers("MAY"), "5");

  TDateLocaleTranslator Plain("C");
  EXPECT_EQ(Plain.LocalAmPm(), (std::vector<std::string>{"AM", "PM"}));
  EXPECT_EQ(Plain.TranslateAmPm("10 PM"), "10 PM");
  EXPECT_EQ(Plain.EnglishMonths()[8], "sep");

  TDateLocaleTranslator Missing("xx_XX.UTF-8");
  EXPECT_EQ(Missing.LocalMonths()[0], "Jan");
}

TEST(DateTimeValue, SerialNumbersRoundTrip) {
  // Serials count days from 1899-12-30. Serial 60 is 1900-02-28: two days reach 1900-01-01, 33
  // reaches February 1, and 27 more days give 60.
  EXPECT_EQ(Show(TDateTimeValue::FromSerial(0)), "1899-12-30 00:00:00.000");
  EXPECT_EQ(Show(TDateTimeValue::FromSerial(43831.5)), "2020-01-01 12:00:00.000");
  EXPECT_EQ(Show(TDateTimeValue::FromSerial(60.0)), "1900-02-28 00:00:00.000");
  EXPECT_DOUBLE_EQ(At(2020, 1, 1, 12).ToSerial(), 43831.5);
  EXPECT_THROW(TDateTimeValue::FromSerial(3e6), EConvertError);
  // The message shows the number as printf's "%g" does.
  const std::pair<double, const char*> Refused[] = {{3e6, "'3e+06' is not a valid date and time"},
                                                    {1e300, "'1e+300' is not a valid date and time"},
                                                    {-1234567.5, "'-1.23457e+06' is not a valid date and time"},
                                                    {std::nan(""), "'nan' is not a valid date and time"},
                                                    {-HUGE_VAL, "'-inf' is not a valid date and time"}};
  // ADD_FAILURE rather than FAIL, so one value that is wrongly accepted does not stop the
  // remaining checks.
  for (const auto& [Serial, Message] : Refused) {
    try {
      TDateTimeValue::FromSerial(Serial);
      ADD_FAILURE() << Serial;
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.Message(), Message);
    }
  }
}

}  // namespace
