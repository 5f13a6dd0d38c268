#include "typing/DateFormatDetector.h"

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

// Translates a format name token by token into its anchored expression.
std::string ExpressionOf(const std::string& Format, TRowRule Rule) {
  std::string R = "^";
  bool InTime = false;  // dots after the first time token belong to the time part
  size_t i = 0;
  while (i < Format.size()) {
    if (At(Format, i, "yyyy")) { R += YEAR4; i += 4; }
    else if (At(Format, i, "yy")) { R += YEAR2; i += 2; }
    else if (At(Format, i, "mon")) { R += MONTH_NAME; i += 3; }
    else if (At(Format, i, "mm")) { R += Rule == TRowRule::TwoDigitDate ? MONTH2 : MONTH; i += 2; }
    else if (At(Format, i, "mi")) { R += MINUTE; i += 2; }
    else if (At(Format, i, "dd")) { R += Rule == TRowRule::TwoDigitDate ? DAY2 : DAY; i += 2; }
    else if (At(Format, i, "dy")) { R += DAY_NAME; i += 2; }
    else if (At(Format, i, "hh24")) { R += HOUR; i += 4; InTime = true; }
    else if (At(Format, i, "hh")) { R += HOUR; i += 2; InTime = true; }
    else if (At(Format, i, "ss")) { R += SECOND; i += 2; }
    else if (Format[i] == 'f') {
      size_t n = 0;
      while (i + n < Format.size() && Format[i + n] == 'f') ++n;
      R += n == 1 ? std::string(R"((\d))") : "(\\d{" + std::to_string(n) + "})";
      i += n;
    }
    else if (At(Format, i, "AM")) { R += AM_PM; i += 2; }
    else if (At(Format, i, "TZR")) { R += ZONE; i += 3; }
    else if (At(Format, i, "GMT")) { R += "(GMT)"; i += 3; }
    else if (At(Format, i, "UTC")) { R += "(UTC)"; i += 3; }
    else if (Format[i] == ' ') { R += R"(\s+)"; ++i; }
    else if (Format[i] == '.') {
      R += Rule == TRowRule::DateDotsAnyChar && !InTime ? "." : R"(\.)";
      ++i;
    }
    else { R += Format[i]; ++i; }
  }
  return R + "$";
}

}  // namespace

// The compiled table, built once per process and shared by every detector.
struct TDateFormatDetector::TRows {
  TStringList Formats;
  std::vector<std::string> Expressions;
  std::vector<std::string> Names;
  std::vector<TRegex> Regexes;
  std::unordered_map<std::string, int> IndexByName;
  TRegex ExcelDateTime{R"(^(\d{1,5})\.(\d*)$)"};
  TRegex ExcelDate{R"(^(\d{1,5})$)"};
  TRegex ExcelTime{R"(^0\.(\d*)$)"};

  TRows() {
    for (const TRowDef& Def : ROW_DEFS) {
      std::string Expression = Def.Rule == TRowRule::Literal ? Def.Expression : ExpressionOf(Def.Format, Def.Rule);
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

int TDateFormatDetector::IndexOfFormat(const std::string& FormatName) const {
  auto It = FRows.IndexByName.find(FormatName);
  return It == FRows.IndexByName.end() ? -1 : It->second;
}

std::string TDateFormatDetector::Detect(std::string_view Value) const {
  if (!IsValidUtf8(Value)) return CANNOT_DETECT;
  std::string V = TextUtil::UpperCase(TextUtil::Trim(Value));
  V = Dequoted(Dequoted(V, '"'), '\'');
  for (size_t i = 0; i < FRows.Regexes.size(); ++i)
    if (FRows.Regexes[i].Matches(V, true)) return FRows.Names[i];
  if (FRows.ExcelDateTime.Matches(Value, true)) return "Excel DateTime";
  if (FRows.ExcelDate.Matches(Value, true)) return "Excel Date";
  if (FRows.ExcelTime.Matches(Value, true)) return "Excel Time";
  return CANNOT_DETECT;
}
