#include "typing/DateFormatDetector.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "text/TextUtil.h"

namespace {

// How a row's expression is made from its format name.
enum class TRowRule {
  Plain,           // token by token
  TwoDigitDate,    // month and day must have two digits
  DateDotsAnyChar, // the dots of the date part are left unescaped
  Literal          // the expression is given as it is
};

struct TRowDef {
  const char* Format;
  TRowRule Rule;
  const char* Expression;  // only for Literal
};

// The rows in detection order; the first match wins, so the order is part of the behaviour.
const TRowDef ROW_DEFS[] = {
    {"dd/mon/yyyy:hh24:mi:ss TZR", TRowRule::Plain, nullptr},
    {"mon dd yyyy hh:miAM", TRowRule::Plain, nullptr},
    {"mm/dd/yyyy", TRowRule::Plain, nullptr},
    {"yyyy.mm.dd", TRowRule::Plain, nullptr},
    {"dd/mm/yyyy", TRowRule::Plain, nullptr},
    {"dd.mm.yyyy", TRowRule::Plain, nullptr},
    {"dd-mm-yyyy", TRowRule::Plain, nullptr},
    {"dd mon yyyy", TRowRule::Plain, nullptr},
    {"mon dd, yyyy", TRowRule::Plain, nullptr},
    {"hh24:mi:ss", TRowRule::Plain, nullptr},
    {"mon dd yyyy hh:mi:ss:fffAM", TRowRule::Plain, nullptr},
    {"mm-dd-yyyy", TRowRule::Plain, nullptr},
    {"yyyy/mm/dd", TRowRule::Plain, nullptr},
    {"yyyymmdd", TRowRule::Literal, R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)"},
    {"yyyymmddhh24miss", TRowRule::TwoDigitDate, nullptr},
    {"dd mon yyyy hh24:mi:ss:fff", TRowRule::Plain, nullptr},
    {"hh24:mi:ss:fff", TRowRule::Plain, nullptr},
    {"hh24:mi:ss AM", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi", TRowRule::Plain, nullptr},
    {"yyyymmdd hh24:mi:ss", TRowRule::TwoDigitDate, nullptr},
    {"yyyy-mm-dd hh24:mi:ss.f", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss.ff", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss.fff", TRowRule::Plain, nullptr},
    {"yyyy-mm-ddThh24:mi:ss.fff", TRowRule::Plain, nullptr},
    {"yyyy.mm.dd hh24:mi:ss.fff", TRowRule::DateDotsAnyChar, nullptr},
    {"yyyy mm dd hh24:mi:ss", TRowRule::Plain, nullptr},
    {"mm/dd/yy", TRowRule::Plain, nullptr},
    {"yy.mm.dd", TRowRule::Plain, nullptr},
    {"dd/mm/yy", TRowRule::Plain, nullptr},
    {"dd.mm.yy", TRowRule::Plain, nullptr},
    {"dd-mm-yy", TRowRule::Plain, nullptr},
    {"dd mon yy", TRowRule::Plain, nullptr},
    {"mon dd, yy", TRowRule::Plain, nullptr},
    {"mm-dd-yy", TRowRule::Plain, nullptr},
    {"yy/mm/dd", TRowRule::Plain, nullptr},
    {"yymmdd", TRowRule::TwoDigitDate, nullptr},
    {"yyyymm", TRowRule::TwoDigitDate, nullptr},
    {"yyyy-mm", TRowRule::TwoDigitDate, nullptr},
    {"mm/dd/yy hh:mi:ss AM", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd", TRowRule::Plain, nullptr},
    {"dd/mm/yyyy hh24:mi:ss", TRowRule::Plain, nullptr},
    {"mm.dd.yyyy hh24.mi.ss", TRowRule::Plain, nullptr},
    {"yyyy/mm/dd hh24:mi", TRowRule::Plain, nullptr},
    {"dd/mm/yyyy hh24:mi", TRowRule::Plain, nullptr},
    {"dd-mon-yy", TRowRule::Plain, nullptr},
    {"yyyy/mm/dd AM hh:mi:ss", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd AM hh:mi:ss", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss.ffffffTZR", TRowRule::Plain, nullptr},
    {"dy, dd mon yyyy", TRowRule::Plain, nullptr},
    {"dy, dd mon yyyy hh24:mi:ss TZR", TRowRule::Plain, nullptr},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR", TRowRule::Plain, nullptr},
    {"dy mon dd hh24:mi:ss TZR yyyy", TRowRule::Plain, nullptr},
    {"ISODate", TRowRule::Literal, "^ISODATE"},
    {"yyyy-mm-dd hh24:mi:ssTZR", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ssZ", TRowRule::Plain, nullptr},
    {"yyyy-mm-ddThh24:mi:ssZ", TRowRule::Plain, nullptr},
    {"yyyy-mm-ddThh24:mi:ss.fffZ", TRowRule::Plain, nullptr},
    {"yyyy-mm-ddThh24:mi:ss.ffffffZ", TRowRule::Plain, nullptr},
    {"yyyy-mm-ddThh24:mi:ss.ffffff", TRowRule::Plain, nullptr},
    {"yyyy-mm-ddThh24:mi:ss", TRowRule::Plain, nullptr},
    {"yyyy-mm-ddThh24:mi:ssTZR", TRowRule::Plain, nullptr},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR", TRowRule::Plain, nullptr},
    {"dd.mm.yyyy.", TRowRule::Plain, nullptr},
    {"dd.mm.yyyy. hh24:mi:ss", TRowRule::Plain, nullptr},
    {"dd.mm.yyyy hh24:mi:ss", TRowRule::Plain, nullptr},
    {"yyyy/mm/dd hh24:mi:ss", TRowRule::Plain, nullptr},
    {"mm/dd/yy hh24:mi:ss", TRowRule::Plain, nullptr},
    {"dd-mm-yy hh24:mi", TRowRule::Plain, nullptr},
    {"mm/dd/yyyy hh:mi:ss AM", TRowRule::Plain, nullptr},
    {"dd/mm/yyyy hh:mi:ss AM", TRowRule::Plain, nullptr},
    {"mm/dd/yy hh:mi AM", TRowRule::Plain, nullptr},
    {"dd/mm/yyyy hh24.mi", TRowRule::Plain, nullptr},
    {"yyyy_mm_dd_hh24:mi:ss", TRowRule::Plain, nullptr},
    {"yyyy_mm_dd hh24:mi:ss", TRowRule::Plain, nullptr},
    {"yyyy_mm_dd hh24_mi_ss", TRowRule::Plain, nullptr},
    {"yyyy:mm:dd", TRowRule::Plain, nullptr},
    {"yyyy:mm:dd hh24:mi:ss", TRowRule::Plain, nullptr},
    {"yyyy:mm:dd hh24:mi:ssTZR", TRowRule::Plain, nullptr},
    {"yyyy-mm-dd hh24:mi:ss UTC", TRowRule::Plain, nullptr},
    {"Excel Time", TRowRule::Literal, R"(^0\.(\d*)$)"},
    {"Excel Date", TRowRule::Literal, R"(^(\d{1,5})$)"},
    {"Excel DateTime", TRowRule::Literal, R"(^(\d{1,5})\.(\d*)$)"},
};

constexpr const char* YEAR4 = R"((\d{4}))";
constexpr const char* YEAR2 = R"((\d{2}))";
constexpr const char* MONTH = R"((1[0-2]|0?[0-9]))";
constexpr const char* MONTH2 = R"((1[0-2]|0[0-9]))";
constexpr const char* MONTH_NAME = R"(([^\d\s\-\\]*))";
constexpr const char* DAY = R"(([1|2][0-9]|3[0-1]|0?[0-9]))";
constexpr const char* DAY2 = R"(([1|2][0-9]|3[0-1]|0[0-9]))";
constexpr const char* DAY_NAME = R"(\w{3})";
constexpr const char* HOUR = R"((2[0-4]|1[0-9]|0?[0-9]))";
constexpr const char* MINUTE = R"(([0-5]?[0-9]))";
constexpr const char* SECOND = R"((0?[0-9]|[1-5][0-9]))";
constexpr const char* AM_PM = R"(([^\d\s]*))";
constexpr const char* ZONE = R"([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?)";

bool At(const std::string& S, size_t Pos, std::string_view Token) { return S.compare(Pos, Token.size(), Token) == 0; }

constexpr size_t UNBOUNDED = SIZE_MAX;

// What a row's expression requires of a value, known without running it: a cheap test that rules
// rows out before the expression runs. Lengths are in bytes of the UTF-8 value.
struct TRowFilter {
  size_t MinLength = 0;
  size_t MaxLength = UNBOUNDED;
  bool DigitFirst = false;  // the value starts with a digit (or "|", which "[1|2]" admits)
};

struct TRowShape {
  std::string Expression;
  TRowFilter Filter;
};

// Translates a format name token by token into its anchored expression and its filter.
TRowShape ShapeOf(const std::string& Format, TRowRule Rule) {
  TRowShape Shape;
  std::string& R = Shape.Expression;
  TRowFilter& F = Shape.Filter;
  R = "^";
  size_t MaxLength = 0;
  auto Add = [&](const std::string& Expression, size_t Min, size_t Max, bool Digits) {
    if (R.size() == 1) F.DigitFirst = Digits;
    R += Expression;
    F.MinLength += Min;
    MaxLength = (MaxLength == UNBOUNDED || Max == UNBOUNDED) ? UNBOUNDED : MaxLength + Max;
  };
  const bool TwoDigit = Rule == TRowRule::TwoDigitDate;
  bool InTime = false;  // dots after the first time token belong to the time part
  size_t i = 0;
  while (i < Format.size()) {
    if (At(Format, i, "yyyy")) { Add(YEAR4, 4, 4, true); i += 4; }
    else if (At(Format, i, "yy")) { Add(YEAR2, 2, 2, true); i += 2; }
    else if (At(Format, i, "mon")) { Add(MONTH_NAME, 0, UNBOUNDED, false); i += 3; }
    else if (At(Format, i, "mm")) { Add(TwoDigit ? MONTH2 : MONTH, TwoDigit ? 2 : 1, 2, true); i += 2; }
    else if (At(Format, i, "mi")) { Add(MINUTE, 1, 2, true); i += 2; }
    else if (At(Format, i, "dd")) { Add(TwoDigit ? DAY2 : DAY, TwoDigit ? 2 : 1, 2, true); i += 2; }
    else if (At(Format, i, "dy")) { Add(DAY_NAME, 3, 3, false); i += 2; }
    else if (At(Format, i, "hh24")) { Add(HOUR, 1, 2, true); i += 4; InTime = true; }
    else if (At(Format, i, "hh")) { Add(HOUR, 1, 2, true); i += 2; InTime = true; }
    else if (At(Format, i, "ss")) { Add(SECOND, 1, 2, true); i += 2; }
    else if (Format[i] == 'f') {
      size_t n = 0;
      while (i + n < Format.size() && Format[i + n] == 'f') ++n;
      Add(n == 1 ? std::string(R"((\d))") : "(\\d{" + std::to_string(n) + "})", n, n, true);
      i += n;
    }
    else if (At(Format, i, "AM")) { Add(AM_PM, 0, UNBOUNDED, false); i += 2; }
    else if (At(Format, i, "TZR")) { Add(ZONE, 1, 6, false); i += 3; }
    else if (At(Format, i, "GMT")) { Add("(GMT)", 3, 3, false); i += 3; }
    else if (At(Format, i, "UTC")) { Add("(UTC)", 3, 3, false); i += 3; }
    else if (Format[i] == ' ') { Add(R"(\s+)", 1, UNBOUNDED, false); ++i; }
    else if (Format[i] == '.') {
      if (Rule == TRowRule::DateDotsAnyChar && !InTime)
        Add(".", 1, UNBOUNDED, false);  // any character, possibly several bytes
      else
        Add(R"(\.)", 1, 1, false);
      ++i;
    }
    else { Add(std::string(1, Format[i]), 1, 1, false); ++i; }
  }
  R += "$";
  F.MaxLength = MaxLength;
  return Shape;
}

// Filters of the rows whose expression is given as it is.
TRowFilter LiteralFilter(const std::string& Format) {
  if (Format == "yyyymmdd") return {8, 8, true};
  if (Format == "Excel Time") return {2, UNBOUNDED, true};
  if (Format == "Excel Date") return {1, 5, true};
  if (Format == "Excel DateTime") return {2, UNBOUNDED, true};
  return {};  // ISODate: no filter
}

}  // namespace

// The compiled table, built once per process and shared by every detector.
struct TDateFormatDetector::TRows {
  TStringList Formats;
  std::vector<std::string> Expressions;
  std::vector<std::string> Names;
  std::vector<TRegex> Regexes;
  std::vector<TRowFilter> Filters;
  std::unordered_map<std::string, int> IndexByName;
  TRegex ExcelDateTime{R"(^(\d{1,5})\.(\d*)$)"};
  TRegex ExcelDate{R"(^(\d{1,5})$)"};
  TRegex ExcelTime{R"(^0\.(\d*)$)"};

  TRows() {
    for (const TRowDef& Def : ROW_DEFS) {
      TRowShape Shape;
      if (Def.Rule == TRowRule::Literal)
        Shape = {Def.Expression, LiteralFilter(Def.Format)};
      else
        Shape = ShapeOf(Def.Format, Def.Rule);
      std::string& Expression = Shape.Expression;
      Filters.push_back(Shape.Filter);
      IndexByName.emplace(Def.Format, static_cast<int>(Names.size()));
      Formats.Add(Expression + "=" + Def.Format);
      Regexes.emplace_back(Expression);
      Expressions.push_back(std::move(Expression));
      Names.emplace_back(Def.Format);
    }
  }
};

namespace {

// A text wrapped in Quote loses the wrapping; a doubled Quote inside stands for one. A text that
// does not start with Quote, or whose quote is never closed, stays as it is.
std::string Dequoted(const std::string& S, char Quote) {
  if (S.size() < 2 || S.front() != Quote) return S;
  std::string R;
  for (size_t i = 1; i < S.size(); ++i) {
    if (S[i] != Quote) {
      R += S[i];
    } else if (i + 1 < S.size() && S[i + 1] == Quote) {
      R += Quote;
      ++i;
    } else {
      return R;
    }
  }
  return S;
}

}  // namespace

TDateFormatDetector::TDateFormatDetector() : FRows(SharedRowsOf()) {}

const TDateFormatDetector::TRows& TDateFormatDetector::SharedRowsOf() {
  static const TRows Rows;
  return Rows;
}

const TStringList& TDateFormatDetector::Formats() const { return FRows.Formats; }
int TDateFormatDetector::Count() const { return static_cast<int>(FRows.Names.size()); }
const std::string& TDateFormatDetector::Expression(int Row) const { return FRows.Expressions.at(Row); }
const std::string& TDateFormatDetector::FormatName(int Row) const { return FRows.Names.at(Row); }
const TRegex& TDateFormatDetector::RowRegex(int Row) const { return FRows.Regexes.at(Row); }

bool TDateFormatDetector::RowMayMatch(int Row, std::string_view Value) const {
  const TRowFilter& F = FRows.Filters[Row];
  if (Value.size() < F.MinLength || Value.size() > F.MaxLength) return false;
  return !F.DigitFirst || (!Value.empty() && ((Value[0] >= '0' && Value[0] <= '9') || Value[0] == '|'));
}

int TDateFormatDetector::IndexOfFormat(const std::string& FormatName) const {
  auto It = FRows.IndexByName.find(FormatName);
  return It == FRows.IndexByName.end() ? -1 : It->second;
}

std::string TDateFormatDetector::Detect(std::string_view Value) const {
  if (!IsValidUtf8(Value)) return CANNOT_DETECT;
  std::string V = TextUtil::UpperCase(TextUtil::Trim(Value));
  V = Dequoted(Dequoted(V, '"'), '\'');
  for (size_t i = 0; i < FRows.Regexes.size(); ++i)
    if (RowMayMatch(static_cast<int>(i), V) && FRows.Regexes[i].Matches(V, true)) return FRows.Names[i];
  if (FRows.ExcelDateTime.Matches(Value, true)) return "Excel DateTime";
  if (FRows.ExcelDate.Matches(Value, true)) return "Excel Date";
  if (FRows.ExcelTime.Matches(Value, true)) return "Excel Time";
  return CANNOT_DETECT;
}
