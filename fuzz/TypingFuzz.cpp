// Date and number texts. The input's first line is a value; the rest, when there is any, is a format
// setting. The value goes through date detection, conversion under "detect per record", under its
// detected format and under the given setting, and is taken apart into a date; then through number
// classification and both normalisation paths under a point and a comma decimal separator.
#include <string>
#include <string_view>

#include "dest/oracle/OracleDateFormatParser.h"
#include "support/FuzzSupport.h"
#include "text/Exception.h"
#include "typing/NumberFormatParser.h"

namespace {

template <typename F>
void Refusable(F&& Work) {
  try {
    Work();
  } catch (const Exception&) {
    // EConvertError and its kind: the value cannot be read that way.
  }
}

void Dates(const std::string& Value, const std::string& Setting) {
  TOracleDateFormatParser Parser;  // a new one per input: what a parser learns stays with one input
  const std::string Detected = Parser.DetectFormat(Value);
  FUZZ_CHECK(!Detected.empty());
  Refusable([&] { (void)Parser.ConvertValue(Value, DETECT_PER_RECORD); });
  if (Detected != CANNOT_DETECT) {
    Refusable([&] { (void)Parser.ConvertValue(Value, Parser.TranslateFormat(Detected)); });
    Refusable([&] {
      const TDateTimeValue D = Parser.ParseDateTime(Value, Detected);
      (void)D.Format("yyyy-mm-dd hh:nn:ss.zzz");
      (void)D.ToSerial();
    });
  }
  if (!Setting.empty()) {
    Refusable([&] { (void)Parser.ConvertValue(Value, Setting); });
    Refusable([&] { (void)Parser.ParseDateTime(Value, Setting); });
    Refusable([&] { (void)Parser.GetSqlConvertExpression(Setting, TFieldType::ftDateTime); });
  }
}

void Numbers(const std::string& Value) {
  static const TNumberFormatParser Parsers[] = {TNumberFormatParser('.'), TNumberFormatParser(',')};
  static const TNumberFormat FORMATS[] = {TNumberFormat::nfNethedland, TNumberFormat::nfBoolean,
                                          TNumberFormat::nfHex,        TNumberFormat::nfDollar,
                                          TNumberFormat::nfNumberInt,  TNumberFormat::nfNumberLong,
                                          TNumberFormat::nfNormal};
  for (const TNumberFormatParser& P : Parsers) {
    const TNumberFormat Own = P.DetectFormat(Value);
    FUZZ_CHECK(Own != TNumberFormat::nfUndefined);
    for (const char* Purpose : {PURPOSE_DB, PURPOSE_SQL})
      Refusable([&] { (void)P.Normalize(Value, Own, Purpose); });
    for (TNumberFormat Kept : FORMATS) {
      const TNumberFormat F = P.FormatForValue(Value, Kept);
      FUZZ_CHECK(F == Kept || F == Own);
      Refusable([&] { (void)P.Normalize(Value, F, PURPOSE_SQL); });
    }
  }
  // A number's exact decimal text is a plain number in its shortest form: read again, it is itself.
  std::string Exact;
  if (ExactDecimalText(Value, Exact)) {
    FUZZ_CHECK(IsPlainNumber(Value) && IsPlainNumber(Exact));
    FUZZ_CHECK(Exact.find_first_of("eE+") == std::string::npos);
    std::string Again;
    FUZZ_CHECK(ExactDecimalText(Exact, Again) && Again == Exact);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Isolated = (FuzzSupport::IsolateUserFolders(), true);
  (void)Isolated;
  std::string_view In(reinterpret_cast<const char*>(Data), Size);
  const std::string Value(FuzzSupport::TakeLine(In));
  const std::string Setting(In);
  Dates(Value, Setting);
  Numbers(Value);
  return 0;
}
