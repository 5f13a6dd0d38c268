/*
 * Implements the date format parser around the detector. The constructor fills the token table and
 * the format-pattern table; the tables that depend on virtual operations (translated formats, own
 * formats, choices) are built later by EnsureTables. ConvertValue resolves a format setting to a
 * detector format and routes the value to the subclass hook or the spreadsheet-serial converter.
 * It then calls AfterConvertValue, passing everything through FCurrentValue and FCurrentFormat.
 * ParseDateTime matches a value with the detector's row expression, names each capture group by
 * its text and encodes the parts. The learned month-name and AM/PM lists cache which formats
 * showed local names, and DetectFormat empties them.
 */
#include "typing/DateFormatParser.h"

#include <charconv>

#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/NumberFormatParser.h"

namespace {

//! The model every ISODate value is read with.
constexpr const char* ISO_MODEL = "yyyy-mm-ddThh24:mi:ss.fffTZR";
// The fallback whenever detection fails; DefaultFormat passes it through TranslateFormat.
constexpr const char* DEFAULT_DETECTOR_FORMAT = "yyyy-mm-dd hh24:mi:ss";
constexpr const char* AUTO_DETECT_CHOICE = "Auto Detect";
// Compared with an upper-cased value, so "n/a" and "N/a" also count as missing.
constexpr const char* NOT_AVAILABLE = "N/A";
//! Capture group of a one-digit fraction; it has no token name of its own.
constexpr const char* ONE_DIGIT_GROUP = R"((\d))";
//! Capture group of the century of the "yyyymmdd" row.
constexpr const char* CENTURY_GROUP = "(19|20)";

// The keys are capture groups exactly as written in detector expressions; ParseDateTime looks a
// group up by its text, so a group that is written differently gets no token name and is skipped.
const std::pair<const char*, const char*> TOKEN_NAMES[] = {
    {R"((\d{4}))", "YEAR_4_REG"},
    {R"((\d{2}))", "YEAR_2_REG"},
    {R"((1[0-2]|0?[0-9]))", "MONTH_D_REG"},
    {R"((1[0-2]|0[0-9]))", "MONTH_D_2_REG"},
    {R"(([^\d\s\-\\]*))", "MONTH_W_REG"},
    {R"(([1|2][0-9]|3[0-1]|0?[0-9]))", "DAY_REG"},
    {R"(([1|2][0-9]|3[0-1]|0[0-9]))", "DAY_2_REG"},
    {R"((2[0-4]|1[0-9]|0?[0-9]))", "HOUR_REG"},
    {R"(([0-5]?[0-9]))", "MINUTE_REG"},
    {R"((0?[0-9]|[1-5][0-9]))", "SECOND_REG"},
    {R"((\d{3}))", "F3_REG"},
    {R"((\d{6}))", "F6_REG"},
    {R"((\d{7}))", "F7_REG"},
    {R"((\d{9}))", "F9_REG"},
};

const TRegex& GroupFinder() {
  // Each match runs from a '(' to the next ')' with no '(' inside, giving the capture groups of an
  // expression in order.
  static const TRegex Finder(R"(\([^\(]*\))");
  return Finder;
}

bool ParseInt(const std::string& S, int& Value) {
  int64_t V = 0;
  // Values outside int range count as unparsable, so callers fall back to their default instead of
  // narrowing.
  if (!TextUtil::TryStrToInt64(S, V) || V < INT32_MIN || V > INT32_MAX) return false;
  Value = static_cast<int>(V);
  return true;
}

int IntOrDefault(const std::string& S, int Default) {
  int V;
  // An empty or non-numeric part gives Default; for example, a missing hour "" becomes 0.
  return ParseInt(S, V) ? V : Default;
}

// A month written as a name comes out of MonthsToNumbers as its number followed by the rest of a
// longer name ("12ember" for "December"); the leading number is the month.
int MonthOrDefault(const std::string& S, int Default) {
  int V;
  if (ParseInt(S, V)) return V;
  // At most two leading digits are read, so "9tember" gives 9; a name left untranslated, such as
  // "xyz", gives Default.
  size_t n = 0;
  while (n < S.size() && n < 2 && S[n] >= '0' && S[n] <= '9') ++n;
  return n > 0 ? std::stoi(S.substr(0, n)) : Default;
}

// Fraction digits as milliseconds: ".5" is 500, ".12" is 120, ".1234567" is 123.
int FractionMillis(const std::string& Digits) {
  if (Digits.empty()) return 0;
  // Any non-digit makes the whole fraction 0 rather than a partial value.
  for (char C : Digits)
    if (C < '0' || C > '9') return 0;
  // Digits past the third are cut off, not rounded: "9999" gives 999.
  std::string Three = Digits.substr(0, 3);
  Three.append(3 - Three.size(), '0');
  return std::stoi(Three);
}

// Equal without regard to the case of ASCII letters.
bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char X = A[i], Y = B[i];
    if (X >= 'A' && X <= 'Z') X = static_cast<char>(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y - 'A' + 'a');
    if (X != Y) return false;
  }
  return true;
}

bool IsEmptyOrNA(const std::string& V) { return V.empty() || TextUtil::UpperCase(V) == NOT_AVAILABLE; }

// The entry of a sample row at Column; a short row has an empty entry there.
const std::string& EntryAt(const TSampleRow& Row, int Column) {
  // Static, so the returned reference stays valid after the call.
  static const std::string Empty;
  return Column < static_cast<int>(Row.size()) ? Row[Column] : Empty;
}

bool ColumnOutOfRange(const TSampleRows& Rows, int Column) {
  // Only the first row's width is checked; shorter later rows are handled by EntryAt.
  return Rows.empty() || Column < 0 || Column >= static_cast<int>(Rows.front().size());
}

}  // namespace

TDateFormatParser::TDateFormatParser()
    : FDetector(std::make_unique<TDateFormatDetector>()),
      FTranslator(std::make_unique<TDateLocaleTranslator>()),
      FDecimalSeparator(LocaleDecimalSeparator()) {
  // The token table has entries of the form "expression=token". The format-pattern table has
  // entries of the form "name=expression", in detector order, so a row index there is also the
  // detector row used by RowRegex in ParseDateTime.
  for (const auto& [Expression, Token] : TOKEN_NAMES) FTokenNames.Add(std::string(Expression) + "=" + Token);
  for (int i = 0; i < FDetector->Count(); ++i)
    FFormatPatterns.Add(FDetector->FormatName(i) + "=" + FDetector->Expression(i));
}

TDateFormatParser::~TDateFormatParser() = default;

void TDateFormatParser::EnsureTables() {
  if (FTablesBuilt) return;
  // Set before building, so an AddOwnFormats that reads OwnFormats() or TranslatedFormats() does
  // not build again. The build itself waits for first use because the subclass's TranslateFormat
  // and AddOwnFormats overrides are not in effect during base construction.
  FTablesBuilt = true;
  for (int i = 0; i < FDetector->Count(); ++i)
    FTranslatedFormats.SetValue(TranslateFormat(FDetector->FormatName(i)), FDetector->FormatName(i));
  AddOwnFormats();
  FFormatChoices.Add(AUTO_DETECT_CHOICE);
  for (int i = 0; i < FTranslatedFormats.Count(); ++i) FFormatChoices.Add(FTranslatedFormats.Names(i));
}

const TStringList& TDateFormatParser::TranslatedFormats() {
  EnsureTables();
  return FTranslatedFormats;
}

const TStringList& TDateFormatParser::OwnFormats() {
  EnsureTables();
  return FOwnFormats;
}

const TStringList& TDateFormatParser::FormatChoices() {
  EnsureTables();
  return FFormatChoices;
}

void TDateFormatParser::AddOwnFormats() {}
void TDateFormatParser::AdjustOwnFormatValue() {}
void TDateFormatParser::AfterConvertValue() {}

std::string TDateFormatParser::TranslateFormat(const std::string& Format) const { return Format; }

std::string TDateFormatParser::DetectTranslatedFormat(const std::string& Value) {
  std::string F = TranslateFormat(DetectFormat(Value));
  // The detector's failure answer is recognised case-insensitively after translation, so
  // TranslateFormat must leave it unchanged for the fallback to apply.
  return TextUtil::UpperCase(F) == "CANNOT DETECT" ? DefaultFormat() : F;
}

std::string TDateFormatParser::CheckFormat(const std::string&) const { return ""; }

std::string TDateFormatParser::GetSqlConvertExpression(const std::string& Format, TFieldType) const {
  return Format;
}

std::string TDateFormatParser::DefaultFormat() const { return TranslateFormat(DEFAULT_DETECTOR_FORMAT); }

void TDateFormatParser::ClearLearnedFormats() {
  FMonthNameFormats.Clear();
  FAmPmFormats.Clear();
}

std::string TDateFormatParser::DetectFormat(const std::string& Value) {
  // Clearing here means the learned month-name and AM/PM formats only cover values converted since
  // the last detection.
  ClearLearnedFormats();
  return FDetector->Detect(Value);
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& Rows, int Column) {
  const std::string Default = DefaultFormat();
  std::string Result = Default;
  if (ColumnOutOfRange(Rows, Column)) return Result;
  for (const TSampleRow& Row : Rows) {
    const std::string& V = EntryAt(Row, Column);
    // Every usable value is detected and the last one wins. With rows "2020-01-02", "" and "N/A",
    // the first row decides.
    if (IsEmptyOrNA(V)) continue;
    Result = DetectFormat(V);
  }
  // If the last usable value cannot be detected, the default is used even when earlier values
  // matched.
  if (TextUtil::UpperCase(Result) == "CANNOT DETECT") Result = Default;
  // Default is already translated, so only a detected format is translated here, once.
  if (Result != Default) Result = TranslateFormat(Result);
  return Result;
}

std::string TDateFormatParser::DetectColumnFormatRaw(const TSampleRows& Rows, int Column) {
  std::string Result = "CANNOT DETECT";
  if (ColumnOutOfRange(Rows, Column)) return Result;
  for (const TSampleRow& Row : Rows) {
    const std::string& V = EntryAt(Row, Column);
    // Unlike DetectColumnFormat, "N/A" is detected too, and the result is neither translated nor
    // replaced by a default.
    if (!V.empty()) Result = DetectFormat(V);
  }
  return Result;
}

std::string TDateFormatParser::TranslateIsoFormat(const std::string& Format) const {
  std::string F = TextUtil::UpperCase(Format).find("ISODATE") != std::string::npos ? ISO_MODEL : Format;
  return TranslateFormat(F);
}

std::string TDateFormatParser::ConvertValue(const std::string& Value, const std::string& FormatSpec) {
  FCurrentValue = Value;
  // CurrentValue is updated even for an empty value, but FormatSpec and CurrentFormat keep their
  // previous values.
  if (Value.empty()) return Value;
  EnsureTables();
  FFormatSpec = FormatSpec;
  if (SameAscii(FormatSpec, DETECT_PER_RECORD)) {
    // Calls the detector directly rather than DetectFormat, so the learned lists survive from
    // record to record.
    FCurrentFormat = FDetector->Detect(Value);
  } else {
    int i = FTranslatedFormats.IndexOfName(FormatSpec);
    // A translated name maps back to its detector format; any other setting is used as the format
    // itself.
    FCurrentFormat = i >= 0 ? FTranslatedFormats.ValueFromIndex(i) : FormatSpec;
  }
  // Own formats are checked before spreadsheet serials, so a subclass can claim those names.
  if (FOwnFormats.IndexOf(FCurrentFormat) >= 0)
    AdjustOwnFormatValue();
  else if (FCurrentFormat == "Excel DateTime" || FCurrentFormat == "Excel Date" || FCurrentFormat == "Excel Time")
    ConvertExcelValue();
  // Runs for every non-empty value, whichever branch was taken.
  AfterConvertValue();
  return FCurrentValue;
}

bool TDateFormatParser::ConvertsAsIs(const std::string& FormatSpec) {
  EnsureTables();
  // Per-record detection can change the format from value to value, so it is never treated as
  // as-is.
  if (SameAscii(FormatSpec, DETECT_PER_RECORD)) return false;
  const int i = FTranslatedFormats.IndexOfName(FormatSpec);
  const std::string Format = i >= 0 ? FTranslatedFormats.ValueFromIndex(i) : FormatSpec;
  if (FOwnFormats.IndexOf(Format) >= 0) return false;
  if (Format == "Excel DateTime" || Format == "Excel Date" || Format == "Excel Time") return false;
  const std::string Upper = TextUtil::UpperCase(Format);
  // The substring tests are on the upper-cased format, so "dd-Mon-yyyy" and "hh:mi am" both return
  // false, while "yyyy-mm-dd" returns true.
  return Upper.find("AM") == std::string::npos && Upper.find("PM") == std::string::npos &&
         Upper.find("MON") == std::string::npos && Upper.find("ISODATE") == std::string::npos;
}

void TDateFormatParser::ConvertExcelValue() {
  // Serial numbers are detected with a decimal point; the locale's separator is read as well.
  std::string Text = TextUtil::Trim(FCurrentValue);
  const char Separator = FDecimalSeparator;
  // std::from_chars accepts only '.', so the locale separator is replaced first: "45000,5" becomes
  // "45000.5".
  if (Separator != '.') Text = TextUtil::ReplaceAll(Text, std::string(1, Separator), ".");
  double X = 0;
  const char* Begin = Text.data();
  const char* End = Text.data() + Text.size();
  // from_chars rejects a leading '+', so it is skipped here.
  if (!Text.empty() && *Begin == '+') ++Begin;
  auto [Ptr, Ec] = std::from_chars(Begin, End, X);
  // The whole trimmed text must be a number; "45000abc" raises.
  if (Text.empty() || Ec != std::errc() || Ptr != End)
    throw EConvertError("'" + FCurrentValue + "' is not a valid floating point value");
  TDateTimeValue D = TDateTimeValue::FromSerial(X);
  // A serial below 1, including any negative one, gives only the time: 0.5 gives "12:00:00". A '.'
  // or separator in the original text gives date and time; otherwise only the date is given.
  if (X < 1)
    FCurrentValue = D.Format("hh:nn:ss");
  else if (FCurrentValue.find('.') != std::string::npos || FCurrentValue.find(Separator) != std::string::npos)
    FCurrentValue = D.Format("yyyy-mm-dd hh:nn:ss");
  else
    FCurrentValue = D.Format("yyyy-mm-dd");
}

TDateTimeValue TDateFormatParser::ParseDateTime(const std::string& Value, const std::string& Format) {
  FPatternGroups.Clear();
  // A detector format name is looked up first; a name in the database's notation is looked up
  // second.
  int Row = FFormatPatterns.IndexOfName(Format);
  if (Row < 0) {
    // A format in the database's notation is read with the detector format it stands for.
    const int Translated = TranslatedFormats().IndexOfName(Format);
    if (Translated >= 0) Row = FFormatPatterns.IndexOfName(FTranslatedFormats.ValueFromIndex(Translated));
  }
  std::vector<std::string> Groups;
  // No row or no match gives a default-constructed value without raising.
  if (Row < 0 || !FDetector->RowRegex(Row).Match(Value, Groups)) return TDateTimeValue{};
  // Groups[i + 1] in the loop below pairs with the i-th group found in the expression text, and
  // the loop stops at the shorter list.
  for (std::string& Group : GroupFinder().FindAll(FFormatPatterns.ValueFromIndex(Row))) FPatternGroups.Add(Group);

  std::string Year, Month, Day, Hour, Minute, Second, Fraction, Century;
  bool MonthFromName = false;
  for (int i = 0; i + 1 < static_cast<int>(Groups.size()) && i < FPatternGroups.Count(); ++i) {
    const std::string T = TextUtil::Trim(Groups[i + 1]);
    const std::string& Group = FPatternGroups.Strings(i);
    const std::string Token = FTokenNames.Values(Group);
    if (Token == "YEAR_4_REG") {
      Year = T;
    } else if (Token == "YEAR_2_REG") {
      // The two-digit group also stands for a two-digit fraction after the year is known, and
      // for the last two digits of a year whose century came first.
      if (!Year.empty())
        Fraction = T;
      else
        Year = (Century.empty() ? "20" : Century) + T;
    } else if (Token == "MONTH_D_REG" || Token == "MONTH_D_2_REG") {
      Month = T;
    } else if (Token == "MONTH_W_REG") {
      Month = FTranslator->MonthsToNumbers(T);
      MonthFromName = true;
    } else if (Token == "DAY_REG" || Token == "DAY_2_REG") {
      Day = T;
    } else if (Token == "HOUR_REG") {
      if (Hour.empty()) Hour = T;
    } else if (Token == "MINUTE_REG") {
      if (Minute.empty()) Minute = T;
    } else if (Token == "SECOND_REG") {
      Second = T;
    } else if (Token.find('F') != std::string::npos || Group == ONE_DIGIT_GROUP) {
      Fraction = T;
    } else if (Group == CENTURY_GROUP) {
      Century = T;
    }
  }

  int H = IntOrDefault(Hour, 0);
  const std::string UpperValue = TextUtil::UpperCase(Value);
  // "PM" anywhere in the value moves hours 1–11 up by 12, and "12 PM" stays 12. "12 AM" becomes 0
  // only when the format itself has a literal "AM".
  if (UpperValue.find("PM") != std::string::npos) {
    if (H < 12) H += 12;
  } else if (Format.find("AM") != std::string::npos && UpperValue.find("AM") != std::string::npos && H == 12) {
    H = 0;
  }
  // Missing parts default to year 1900, month 1, day 1 and midnight. Encode raises for an
  // impossible date such as February 30.
  const int Y = IntOrDefault(Year, 1900);
  const int M = MonthFromName ? MonthOrDefault(Month, 1) : IntOrDefault(Month, 1);
  return TDateTimeValue::Encode(Y, M, IntOrDefault(Day, 1), H, IntOrDefault(Minute, 0), IntOrDefault(Second, 0),
                                FractionMillis(Fraction));
}

// The test is case-sensitive, unlike the upper-cased test in TranslateIsoFormat.
bool TDateFormatParser::IsIsoDateFormat() const { return FCurrentFormat.find("ISODate") != std::string::npos; }

void TDateFormatParser::StripIsoDate() {
  if (!IsIsoDateFormat()) return;
  static const std::string Open = "ISODate(\"";
  size_t Start = TextUtil::PosText(Open, FCurrentValue);
  if (Start == std::string::npos) return;
  Start += Open.size();
  size_t Stop = FCurrentValue.find("\")", Start);
  if (Stop == std::string::npos) return;
  // For example, ISODate("2020-01-02T03:04:05Z") becomes 2020-01-02T03:04:05Z. If either delimiter
  // is missing, the value is left as it was.
  FCurrentValue = FCurrentValue.substr(Start, Stop - Start);
}

bool TDateFormatParser::HasLocalAmPm() {
  // Once a format is recorded, later values of that format are translated without checking for the
  // marker, until ClearLearnedFormats.
  if (FAmPmFormats.IndexOf(FCurrentFormat) >= 0) return true;
  if (FCurrentFormat.find("AM") != std::string::npos && FTranslator->ContainsLocalAmPm(FCurrentValue)) {
    FAmPmFormats.Add(FCurrentFormat);
    return true;
  }
  return false;
}

void TDateFormatParser::TranslateAmPm() {
  if (HasLocalAmPm()) FCurrentValue = FTranslator->TranslateAmPm(FCurrentValue);
}

bool TDateFormatParser::HasLocalMonthName() {
  if (FMonthNameFormats.IndexOf(FCurrentFormat) >= 0) return true;
  // Same caching as HasLocalAmPm, but the "MON" test on the format ignores case.
  if (TextUtil::UpperCase(FCurrentFormat).find("MON") != std::string::npos &&
      FTranslator->ContainsLocalMonth(FCurrentValue)) {
    FMonthNameFormats.Add(FCurrentFormat);
    return true;
  }
  return false;
}

void TDateFormatParser::TranslateMonthNames() {
  if (HasLocalMonthName()) FCurrentValue = FTranslator->TranslateMonths(FCurrentValue);
}
