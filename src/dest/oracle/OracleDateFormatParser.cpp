/*
 * Checks and translates user date formats into Oracle format models, and rewrites values before
 * they reach the server. CheckFormat validates a format against Oracle's model elements after
 * TranslateIsoFormat. GetSqlConvertExpression picks the conversion chain for the field type.
 * AddOwnFormats registers two seven-digit fraction formats, and AdjustOwnFormatValue trims values
 * in those formats to the six digits the models use. AfterConvertValue replaces the word sysdate
 * with the local time, written in the current format.
 */
#include "dest/oracle/OracleDateFormatParser.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>

#include "dest/oracle/OracleDBHelper.h"
#include "text/TextUtil.h"

namespace {

const char* const OWN_FRACTION7 = "yyyy-mm-dd hh24:mi:ss.fffffff";
const char* const OWN_FRACTION7_TZR = "yyyy-mm-dd hh24:mi:ss.fffffff TZR";
const char* const DATE_MODEL = "YYYY-MM-DD HH24:MI:SS";
const char* const TIMESTAMP6_MODEL = "YYYY-MM-DD HH24:MI:SS.FF6";
const char* const TZ_MODEL_PART = "TZH:TZM";

bool Contains(const std::string& S, const std::string& Part) { return S.find(Part) != std::string::npos; }

//! "F(" + Param + ",'" + Model + "')" with the model as an escaped literal.
std::string Call(const std::string& Function, const std::string& Argument, const std::string& Model) {
  // The model is escaped as a literal body, so a quote inside it cannot end the literal.
  return Function + "(" + Argument + ",'" + TOracleDBHelper().EscapeString(Model) + "')";
}

TDateTimeValue LocalNow() {
  std::time_t T = std::time(nullptr);
  std::tm Tm{};
  // localtime_r is the POSIX thread-safe form; the milliseconds keep their default value.
  localtime_r(&T, &Tm);
  TDateTimeValue V;
  V.Year = Tm.tm_year + 1900;
  V.Month = Tm.tm_mon + 1;
  V.Day = Tm.tm_mday;
  V.Hour = Tm.tm_hour;
  V.Minute = Tm.tm_min;
  V.Second = Tm.tm_sec;
  return V;
}

//! Writes V with a date pattern whose tokens ("yyyy", "yy", "mm", "dd", "hh", "nn", "ss", "zzz")
//! match in any letter case; text between double quotes is written as it stands.
std::string FormatDateTime(const std::string& Pattern, const TDateTimeValue& V) {
  auto Pad = [](int N, int Width) {
    std::string S = std::to_string(N);
    // For example, 7 with width 2 becomes 07; a wider number is kept whole.
    return S.size() < static_cast<size_t>(Width) ? std::string(Width - S.size(), '0') + S : S;
  };
  const std::string Lower = TextUtil::LowerCase(Pattern);
  std::string Out;
  for (size_t I = 0; I < Pattern.size();) {
    // Each token is matched against the lower-cased copy, while plain characters are copied from
    // Pattern, so they keep their case.
    auto At = [&](const char* Token) { return Lower.compare(I, std::char_traits<char>::length(Token), Token) == 0; };
    if (Pattern[I] == '"') {
      size_t End = Pattern.find('"', I + 1);
      // An unclosed quote takes the rest of the pattern as literal text and ends the loop.
      if (End == std::string::npos) End = Pattern.size();
      Out += Pattern.substr(I + 1, End - I - 1);
      I = End + 1;
    } else if (At("yyyy")) { Out += Pad(V.Year, 4); I += 4; }
    else if (At("yy")) { Out += Pad(V.Year % 100, 2); I += 2; }
    else if (At("mm")) { Out += Pad(V.Month, 2); I += 2; }
    else if (At("dd")) { Out += Pad(V.Day, 2); I += 2; }
    else if (At("hh")) { Out += Pad(V.Hour, 2); I += 2; }
    else if (At("nn")) { Out += Pad(V.Minute, 2); I += 2; }
    else if (At("ss")) { Out += Pad(V.Second, 2); I += 2; }
    else if (At("zzz")) { Out += Pad(V.Millisecond, 3); I += 3; }
    else { Out += Pattern[I]; ++I; }
  }
  return Out;
}

// Oracle's datetime format model elements, longest first where one begins another.
const char* const MODEL_ELEMENTS[] = {
    "SYYYY", "Y,YYY", "MONTH", "SSSSS", "A.M.", "P.M.", "A.D.", "B.C.", "HH24", "HH12", "IYYY", "RRRR", "SPTH",
    "THSP",  "YYYY",  "FF1",   "FF2",   "FF3",  "FF4",  "FF5",  "FF6",  "FF7",  "FF8",  "FF9",  "YYY",  "IYY",
    "MON",   "DDD",   "DAY",   "TZH",   "TZM",  "TZR",  "TZD",  "SCC",  "YY",   "IY",   "RR",   "MM",   "RM",
    "DD",    "DY",    "HH",    "MI",    "SS",   "FF",   "AM",   "PM",   "AD",   "BC",   "WW",   "IW",   "CC",
    "EE",    "DL",    "DS",    "TS",    "FM",   "FX",   "SP",   "TH",   "Y",    "I",    "D",    "J",    "W",
    "Q",     "X",     "E"};

// Characters a model may hold between its elements: ASCII punctuation and blanks (the quote that
// opens literal text is handled by the caller).
bool IsModelPunctuation(char C) {
  const unsigned char U = static_cast<unsigned char>(C);
  // Letters, digits, the double quote and any byte of 0x80 or above are not punctuation, so
  // non-ASCII text must be quoted.
  return U < 0x80 && !std::isalnum(U) && C != '"';
}

// Empty when Model (upper case) is a sequence of model elements, punctuation and "quoted text",
// otherwise the first piece that is none of them.
std::string UnknownModelPart(const std::string& Model) {
  size_t I = 0;
  while (I < Model.size()) {
    const char C = Model[I];
    if (C == '"') {
      const size_t End = Model.find('"', I + 1);
      // An unclosed quote makes the rest of the model the unknown part.
      if (End == std::string::npos) return Model.substr(I);
      I = End + 1;
      continue;
    }
    if (IsModelPunctuation(C)) {
      ++I;
      continue;
    }
    size_t Matched = 0;
    for (const char* Element : MODEL_ELEMENTS) {
      const size_t N = std::char_traits<char>::length(Element);
      // Elements are tried in table order, so HH24 is taken before HH and YYYY before YY.
      if (Model.compare(I, N, Element) == 0) {
        Matched = N;
        break;
      }
    }
    if (Matched == 0) {
      size_t End = I;
      while (End < Model.size() && !IsModelPunctuation(Model[End]) && Model[End] != '"') ++End;
      // The unknown part runs to the next punctuation or quote; e.g. YYYY-NN gives NN, since no
      // element starts with N.
      return Model.substr(I, std::max<size_t>(End - I, 1));
    }
    I += Matched;
  }
  return "";
}

}  // namespace

std::string TOracleDateFormatParser::CheckFormat(const std::string& Format) const {
  const std::string Upper = TextUtil::UpperCase(TextUtil::Trim(Format));
  // Detection modes, spreadsheet formats and an empty format are not models and pass unchecked.
  if (Upper.empty() || Upper == "AUTO DETECT" || Upper == "DETECT PER RECORD" || Contains(Upper, "EXCEL")) return "";
  if (Format.find('\'') != std::string::npos) return "a format model must not contain a single quote";
  const std::string Part = UnknownModelPart(TextUtil::UpperCase(TranslateIsoFormat(TextUtil::Trim(Format))));
  if (Part.empty()) return "";
  return "\"" + Part + "\" is no element of a date format";
}

void TOracleDateFormatParser::AddOwnFormats() {
  OwnFormatsList().Add(OWN_FRACTION7);
  OwnFormatsList().Add(OWN_FRACTION7_TZR);
}

void TOracleDateFormatParser::AdjustOwnFormatValue() {
  std::string Value = CurrentValue();
  if (Value.empty()) return;
  if (CurrentFormat() == OWN_FRACTION7) {
    // The seven-digit format keeps six fraction digits by dropping the last character.
    Value.pop_back();
  } else if (CurrentFormat() == OWN_FRACTION7_TZR) {
    size_t Dot = Value.find('.');
    if (Dot == std::string::npos) return;
    size_t Blank = Value.find(' ', Dot);
    std::string Zone = Blank == std::string::npos ? std::string() : Value.substr(Blank + 1);
    // For example .1234567 +02:00 becomes .123456 +02:00; a value without a blank after the
    // fraction keeps no zone and ends in a blank.
    Value = Value.substr(0, Dot) + "." + Value.substr(Dot + 1, 6) + " " + Zone;
  }
  SetCurrentValue(Value);
}

void TOracleDateFormatParser::AfterConvertValue() {
  TranslateAmPm();
  TranslateMonthNames();
  StripIsoDate();
  if (TextUtil::SameText(CurrentValue(), "sysdate")) {
    std::string Pattern = FormatSpec();
    if (Pattern.empty()) {
      // Without a format spec, the time is written as YYYY-MM-DD HH:NN:SS, where NN is the minute
      // token of FormatDateTime.
      Pattern = "YYYY-MM-DD HH:NN:SS";
    } else {
      Pattern = TextUtil::ReplaceAll(Pattern, "MI", "NN");
      Pattern = TextUtil::ReplaceAll(Pattern, "mi", "NN");
      Pattern = TextUtil::ReplaceAll(Pattern, "24", "");
      // MI becomes the minute token and HH24 becomes HH, which FormatDateTime already writes on a
      // 24-hour clock; FF6 becomes six literal zeros, since LocalNow has whole seconds.
      Pattern = TextUtil::ReplaceAll(Pattern, "FF6", "000000");
    }
    SetCurrentValue(FormatDateTime(Pattern, LocalNow()));
  }
}

std::string TOracleDateFormatParser::TranslateFormat(const std::string& Format) const {
  std::string S = TextUtil::ReplaceAll(Format, "TZR", TZ_MODEL_PART);
  // Runs of f are replaced longest first, so seven f's become FF7 instead of seven FF1 elements.
  for (int N = 12; N >= 1; --N) S = TextUtil::ReplaceAll(S, std::string(N, 'f'), "FF" + std::to_string(N));
  // Lower-cased here so the literal-letter step below leaves them alone.
  S = TextUtil::ReplaceAll(S, "TZ", "tz");
  S = TextUtil::ReplaceAll(S, "Time", "time");
  // The zone names are literal text in a value; as bare letters they are no valid model elements.
  for (const char* Zone : {"GMT", "UTC"}) {
    const std::string Literal = "\"" + TextUtil::LowerCase(Zone) + "\"";
    S = TextUtil::ReplaceAll(S, Zone, Literal);
    // Replacing an already-quoted "GMT" yields ""gmt"", and this step collapses it back to one
    // quoted literal.
    S = TextUtil::ReplaceAll(S, "\"" + Literal + "\"", Literal);
  }
  if (!Contains(TextUtil::UpperCase(Format), "DETECT")) {
    // Outside detection modes every remaining T is a literal separator, as in ISO's date-T-time,
    // and is quoted; the lower-cased tz and time are not touched.
    S = TextUtil::ReplaceAll(S, "T", "\"T\"");
    S = TextUtil::ReplaceAll(S, "\"\"T\"\"", "\"T\"");
  }
  // A trailing Z is the UTC designator; every Z is quoted then, while the lower-cased tz of zone
  // elements is left alone.
  if (!S.empty() && S.back() == 'Z') S = TextUtil::ReplaceAll(S, "Z", "\"Z\"");
  return TextUtil::UpperCase(S);
}

std::string TOracleDateFormatParser::GetSqlConvertExpression(const std::string& Format, TFieldType FieldType) const {
  std::string Model = Format;
  if (Contains(TextUtil::UpperCase(Model), "EXCEL")) {
    // Spreadsheet serials are sent as these shapes (ConvertValue writes them so).
    Model = TextUtil::UpperCase(Model);
    Model = TextUtil::ReplaceAll(Model, "EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS");
    Model = TextUtil::ReplaceAll(Model, "EXCEL DATE", "YYYY-MM-DD");
    Model = TextUtil::ReplaceAll(Model, "EXCEL TIME", "HH24:MI:SS");
  } else {
    Model = TranslateIsoFormat(Model);
  }

  if (!Contains(Model, TZ_MODEL_PART)) {
    if (Contains(Model, "FF") && FieldType != TFieldType::ftTimeStamp)
      return Call("TO_DATE", Call("to_char", Call("TO_TIMESTAMP", PARAM_NAME, Model), DATE_MODEL), DATE_MODEL);
    // Without a zone or a fraction, the model itself is returned.
    return Model;
  }
  if (FieldType == TFieldType::ftTimeStampOffset) return Model;
  std::string Inner = Call("TO_TIMESTAMP_TZ", PARAM_NAME, Model);
  if (FieldType == TFieldType::ftTimeStamp)
    return Call("TO_TIMESTAMP", Call("to_char", Inner, TIMESTAMP6_MODEL), TIMESTAMP6_MODEL);
  return Call("TO_DATE", Call("to_char", Inner, DATE_MODEL), DATE_MODEL);
}
