#include "typing/ColumnSample.h"

#include <algorithm>

#include "text/TextUtil.h"
#include "typing/NumberFormatParser.h"

namespace {

//! Values a load would read into a number column that still make a text column: yes/no words,
//! upper-case codes such as "CAFE" (hexadecimal to the load), and codes with leading zeros such as
//! "00712" (a number column would drop the zeros).
bool IsTextValue(const std::string& Trimmed, const TNumberFormatParser& Parser) {
  const TNumberFormat Own = Parser.DetectFormat(Trimmed);
  if (Own == TNumberFormat::nfBoolean || Own == TNumberFormat::nfHex) return true;
  const size_t At = !Trimmed.empty() && (Trimmed[0] == '-' || Trimmed[0] == '+') ? 1 : 0;
  return Trimmed.size() > At + 1 && Trimmed[At] == '0' && Trimmed[At + 1] >= '0' && Trimmed[At + 1] <= '9';
}

}  // namespace

TColumnSample SampleColumn(const std::vector<std::string>& Values, const TNumberFormatParser& Parser) {
  TColumnSample Result;
  TNumberFieldReader Reader(Parser);
  bool Numbers = true;
  for (const std::string& Value : Values) {
    Result.LongestBytes = std::max(Result.LongestBytes, Value.size());
    const std::string Trimmed = TextUtil::Trim(Value);
    if (Trimmed.empty()) continue;
    ++Result.Values;
    if (!Numbers) continue;
    if (IsTextValue(Trimmed, Parser)) {
      Numbers = false;
      continue;
    }
    std::string Number;
    try {
      Number = Reader.Read(Value, PURPOSE_SQL);
    } catch (const std::exception&) {
      Numbers = false;
      continue;
    }
    if (!IsPlainNumber(Number)) {
      Numbers = false;
      continue;
    }
    if (Number.find_first_of("eE") != std::string::npos) {
      Result.Exponent = true;
      continue;
    }
    size_t At = Number[0] == '-' || Number[0] == '+' ? 1 : 0;
    while (At + 1 < Number.size() && Number[At] == '0' && Number[At + 1] != '.') ++At;  // leading zeros
    const size_t Point = Number.find('.');
    const size_t Whole = (Point == std::string::npos ? Number.size() : Point) - At;
    const size_t Fraction = Point == std::string::npos ? 0 : Number.size() - Point - 1;
    Result.IntegerDigits = std::max(Result.IntegerDigits, static_cast<int>(Whole));
    Result.Scale = std::max(Result.Scale, static_cast<int>(Fraction));
  }
  Result.AllNumbers = Numbers && Result.Values > 0;
  return Result;
}
