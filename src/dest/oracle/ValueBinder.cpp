#include "dest/oracle/ValueBinder.h"

#include <charconv>

#include "db/Connection.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/NumberFormatParser.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

namespace {

void SetNull(TParamValue& V) { V.Kind = TParamValue::TKind::Null; }
void SetText(TParamValue& V, std::string_view Text, TParamValue::TKind Kind = TParamValue::TKind::String) {
  V.Kind = Kind;
  // The buffer is kept: cleared and appended to (cheaper than assign for the short texts of a row).
  V.Text.clear();
  V.Text.append(Text.data(), Text.size());
}
void SetInteger(TParamValue& V, int64_t Value) {
  V.Kind = TParamValue::TKind::Integer;
  V.Int = Value;
}

std::string CrLfToBlanks(std::string S) {
  for (char& C : S)
    if (C == '\r' || C == '\n') C = ' ';
  return S;
}

// "123" from "(123)": the text between the first "(" and the following ")".
std::string InsideBrackets(const std::string& Value) {
  const size_t Open = Value.find('(');
  if (Open == std::string::npos) return Value;
  const size_t Close = Value.find(')', Open + 1);
  return Value.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
}

}  // namespace

TValueBinder::TValueBinder(TSqlCreator& Creator)
    : FCreator(Creator), FNumberParser(std::make_unique<TNumberFormatParser>()) {}

TValueBinder::~TValueBinder() = default;

void TValueBinder::ResolveFields() {
  const int Count = FCreator.FieldCount();
  FNullIfTexts.clear();
  for (int I = 0; I < Count; ++I) FNullIfTexts.push_back(FCreator.TableStruct()->NullIfTexts().Values(FCreator.FieldName(I)));
  if (FNumberReaders.size() < FNullIfTexts.size()) FNumberReaders.resize(FNullIfTexts.size(), TNumberFieldReader(*FNumberParser));
}

bool TValueBinder::SameNullIf(int Index, const std::string& Value) const {
  return SameText(FNullIfTexts[static_cast<size_t>(Index)], Value);
}

void TValueBinder::UseConnection(const TConnection& Connection) {
  SetSqlServer(LowerCase(Connection.ProviderName()).find("sql server") != std::string::npos);
  bool Unicode = false;
  const TStringList& Options = Connection.SpecificOptions();
  FUseUnicode = Options.IndexOfName("UseUnicode") >= 0 && TryReadBoolean(Options.Values("UseUnicode"), Unicode) && Unicode;
  FRoutes.clear();  // the parameters' types follow the option
}

TCharsetForm TValueBinder::FormOf(int Index, TFieldType Type) const {
  // The column's declared type, as the data dictionary gives it: the field types alone cannot tell
  // national columns, since with UseUnicode every text column is described wide.
  const std::string DBType = Index >= 0 && Index < FCreator.FieldCount() ? UpperCase(FCreator.FieldDBType(Index)) : "";
  if (!DBType.empty())
    return DBType.starts_with("NCHAR") || DBType.starts_with("NVARCHAR2") || DBType.starts_with("NCLOB")
               ? TCharsetForm::National
               : TCharsetForm::Implicit;
  switch (Type) {
    case TFieldType::ftFixedWideChar: return TCharsetForm::National;
    case TFieldType::ftWideString:
    case TFieldType::ftWideMemo: return FUseUnicode ? TCharsetForm::Implicit : TCharsetForm::National;
    default: return TCharsetForm::Implicit;
  }
}

TValueBinder::TRoute TValueBinder::NewRoute(int Index, TFieldType Type) {
  Resolve();  // the fast path of Bind asks the NULLIF texts of the fields it knows
  const size_t I = static_cast<size_t>(Index);
  TRoute Route = TRoute::Text;
  // A RAW column takes its value as text: the hexadecimal digits, which the server converts.
  if (Type == TFieldType::ftVarBytes)
    Route = TRoute::Text;
  else if (IsLobType(Type))
    Route = IsBinaryLobType(Type) ? TRoute::BinaryLob : TRoute::TextLob;
  else if (IsIntegerFieldType(Type) || IsFloatFieldType(Type))
    Route = TRoute::Number;
  else if (Type == TFieldType::ftBoolean)
    Route = TRoute::Boolean;
  else if (IsDateTimeType(Type))
    Route = TRoute::Date;
  if (Index >= 0) {
    if (I >= FRoutes.size()) FRoutes.resize(I + 1);
    TFieldRoute& R = FRoutes[I];
    R = {true, Type, Route, Type, TCharsetForm::Implicit};
    switch (Route) {
      case TRoute::Date: R.ParamType = TFieldType::ftString; break;
      case TRoute::Text:
        // Every value of a text column is bound as that column's kind of text: a CHAR key compares
        // with blank-padding only when bound as fixed text.
        switch (Type) {
          case TFieldType::ftString:
          case TFieldType::ftWideString:
          case TFieldType::ftFixedChar:
          case TFieldType::ftFixedWideChar: break;
          default: R.ParamType = FUseUnicode ? TFieldType::ftWideString : TFieldType::ftString; break;
        }
        R.Form = FormOf(Index, Type);
        break;
      case TRoute::TextLob: R.Form = FormOf(Index, Type); break;
      case TRoute::Number:
      case TRoute::Boolean:
      case TRoute::BinaryLob: break;
    }
  }
  return Route;
}

void TValueBinder::TypeArrayParam(int Index, TFieldType Type, TParam& P) {
  const TFieldRoute& R = Shape(Index, Type);
  P.SetDataType(R.ParamType);
  P.SetCharsetForm(R.Form);
  P.SetParamType(TParamType::ptInput);
}

void TValueBinder::Put(int Index, TFieldType Type, const TParamValue& Value, TParam& P) {
  const TFieldRoute& R = Shape(Index, Type);
  P.SetDataType(R.ParamType);
  P.SetCharsetForm(R.Form);
  P.SetParamType(TParamType::ptInput);
  switch (Value.Kind) {
    case TParamValue::TKind::Null: P.Clear(); return;
    case TParamValue::TKind::Integer: P.SetItemAsInteger(0, Value.Int); return;
    case TParamValue::TKind::Float: P.SetItemAsFloat(0, Value.Float); return;
    case TParamValue::TKind::Boolean: P.SetItemAsBoolean(0, Value.Int != 0); return;
    case TParamValue::TKind::Bytes: P.SetItemAsBytes(0, Value.Text); return;
    case TParamValue::TKind::String:
      // The "sql server" dialect takes an empty text large object as the empty text, not a LOB.
      if (FSqlServer && R.Route == TRoute::TextLob && Value.Text.empty()) P.SetDataType(TFieldType::ftString);
      P.SetItemAsString(0, Value.Text);
      return;
  }
}

void TValueBinder::BindAny(int Index, TFieldType Type, const std::string& Text, TParamValue& Out, TParamValue* DateText,
                           bool* TextAsIs) {
  if (DateText) SetNull(*DateText);
  if (TextAsIs) *TextAsIs = false;
  if (IsNullWord(Text) || IsNullIfValue(Index, Text)) {
    SetNull(Out);
    return;
  }
  switch (RouteOf(Index, Type)) {
    case TRoute::BinaryLob: SetText(Out, Text, TParamValue::TKind::Bytes); return;
    case TRoute::TextLob: SetText(Out, Text); return;
    case TRoute::Number: BindNumber(Index, Type, Text, Out, TextAsIs); return;
    case TRoute::Boolean: {
      bool B = false;
      if (Text.empty() || UpperCase(Text) == "N/A") {
        SetNull(Out);
      } else {
        Out.Kind = TParamValue::TKind::Boolean;
        Out.Int = TryReadBoolean(Text, B) && B ? 1 : 0;
      }
      return;
    }
    case TRoute::Date: BindDate(Index, Text, Out, DateText); return;
    case TRoute::Text: break;
  }
  if (FSqlServer && Text.size() > SQL_SERVER_MAX_TEXT) {
    SetText(Out, std::string_view(Text).substr(0, SQL_SERVER_MAX_TEXT));
    return;
  }
  if (TextAsIs) {
    Out.Kind = TParamValue::TKind::String;
    *TextAsIs = true;
    return;
  }
  SetText(Out, Text);
}

void TValueBinder::BindNumber(int Index, TFieldType Type, const std::string& Text, TParamValue& Out,
                              bool* TextAsIs) {
  const bool Integer = IsIntegerFieldType(Type);
  // Most numbers are plain decimals written as ExactDecimalText gives them (ReadPlainNumber's first
  // answer): those are bound as they stand, without a copy.
  if (TextAsIs && !Integer && ReadsPlainNumbers(Index) && IsShortestDecimalText(Text)) {
    Out.Kind = TParamValue::TKind::String;
    *TextAsIs = true;
    return;
  }
  int64_t PlainInt = 0;
  double PlainFloat = 0;
  switch (ReadPlainNumber(Index, Text, Integer, PlainInt, PlainFloat, &Out.Text)) {
    case 'i': SetInteger(Out, PlainInt); return;
    case 't': Out.Kind = TParamValue::TKind::String; return;
    default: break;
  }
  std::string V = Trim(Text);
  if (IsEmptyNumberText(V)) {
    SetNull(Out);
    return;
  }
  // "(42)" stands for 42, as in the literal form.
  V = InsideBrackets(V);
  std::string Number = ParseNumber(Index, V, PURPOSE_DB);
  // The locale's decimal comma, where the normaliser wrote one, is the point of the decimal text.
  for (char& C : Number)
    if (C == ',') C = '.';
  int64_t IntValue = 0;
  if (Integer && TryStrToInt64(Number, IntValue))
    SetInteger(Out, IntValue);
  else if (ExactDecimalText(Number, Out.Text))
    Out.Kind = TParamValue::TKind::String;
  else
    SetText(Out, Number);  // the server reads it or rejects the row
}

void TValueBinder::BindDate(int Index, const std::string& Text, TParamValue& Out, TParamValue* DateText) {
  // TrimView, asked only of a text that starts or ends with a blank (a byte up to the space).
  const std::string_view Trimmed =
      !Text.empty() && (static_cast<unsigned char>(Text.front()) <= ' ' || static_cast<unsigned char>(Text.back()) <= ' ')
          ? TrimView(Text)
          : std::string_view(Text);
  // Null and zero-date tokens are bound as null, as the literal form writes them.
  if (TSqlCreator::IsNullDateText(Trimmed)) {
    SetNull(Out);
    return;
  }
  // Most dates are read here straight from the source text, with no conversion in between.
  if (DateText && FCreator.DateConvertsAsIs(Index) && FCreator.ReadNativeDate(Index, Trimmed, Out.Text)) {
    Out.Kind = TParamValue::TKind::String;
    return;
  }
  const std::string Converted = FCreator.ConvertDateText(Index, std::string(Trimmed));
  // Read here once, or left to the server's conversion in the column's own model.
  if (DateText && FCreator.ReadNativeDate(Index, Converted, Out.Text)) {
    Out.Kind = TParamValue::TKind::String;
  } else if (DateText) {
    SetNull(Out);
    SetText(*DateText, Converted);
  } else {
    SetText(Out, Converted);
  }
}

char TValueBinder::ReadPlainNumber(int Index, std::string_view Text, bool IntegerField, int64_t& Int, double& Float,
                                  std::string* Decimal) const {
  if (!ReadsPlainNumbers(Index)) return 0;
  // ExactDecimalText reads what the scan below takes as a plain number (and the same number where the
  // kept format leaves a text as it stands: "+1", ".5", "1e5"): asked first, it answers most values alone.
  const bool DecimalTried = Decimal && !IntegerField;
  if (DecimalTried && ExactDecimalText(Text, *Decimal)) return 't';
  size_t At = Text.size() > 0 && Text[0] == '-' ? 1 : 0;
  size_t Digits = 0, Point = std::string_view::npos;
  for (size_t k = At; k < Text.size(); ++k) {
    const char C = Text[k];
    if (C >= '0' && C <= '9') {
      ++Digits;
    } else if (C == '.' && Point == std::string_view::npos && Digits > 0) {
      Point = k;
    } else {
      return 0;
    }
  }
  if (Digits == 0 || Digits > 18 || (Point != std::string_view::npos && Point + 1 == Text.size())) return 0;
  // A plain number is one the kept format reads as it stands, as ParseNumber asks the format
  // (FormatForValue): a text of a sign, digits and a point has no comma, so the normal format fits it.
  if (IntegerField && Point == std::string_view::npos) {
    int64_t V = 0;
    for (size_t k = At; k < Text.size(); ++k) V = V * 10 + (Text[k] - '0');
    Int = At ? -V : V;
    return 'i';
  }
  if (Decimal && !DecimalTried && ExactDecimalText(Text, *Decimal)) return 't';
  const auto [Ptr, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Float);
  return Ec == std::errc() && Ptr == Text.data() + Text.size() ? 'f' : 0;
}

std::string TValueBinder::ParseNumber(int Index, const std::string& Value, const std::string& Purpose) {
  // Not-a-number is the trace of a failed computation, not a missing value: its row is rejected
  // (and kept in the bad-record file) rather than loaded with a null in its place.
  if (SameText(Trim(Value), "nan"))
    throw EConvertError("Value \"" + Value + "\" of column " + FCreator.FieldName(Index) +
                        " is not a number (NaN); a number column cannot hold it");
  Resolve();
  if (Index >= static_cast<int>(FNumberReaders.size())) FNumberReaders.resize(Index + 1, TNumberFieldReader(*FNumberParser));
  TNumberFieldReader& Reader = FNumberReaders[static_cast<size_t>(Index)];
  if (Reader.Kept() == TNumberFormat::nfUndefined)
    TLog::GetLogger("Global").Info("In TSqlCreator.ParseNumber, " + FCreator.FieldName(Index) + " => " +
                                   NumberFormatName(Reader.Classify(Value)));
  return Reader.Read(Value, Purpose);
}

std::string TValueBinder::NumberLiteral(int Index, const std::string& Value) {
  const std::string Number = ParseNumber(Index, Value, PURPOSE_SQL);
  if (!IsPlainNumber(Number))
    throw EConvertError("Value \"" + Value + "\" of column " + FCreator.FieldName(Index) + " is not a valid number");
  return Number;
}

std::string TValueBinder::ReplaceParamWithValue(const std::string& Sql, int Index, const std::string& Value) {
  // A null or current date takes the place of the date's whole conversion, any other literal that
  // of the parameter.
  bool Whole = false;
  std::string Work = IsNullIfValue(Index, Value) ? std::string("null") : Value;
  std::string Literal;
  const TDBHelper& Helper = FCreator.DBHelper();
  if (FCreator.IsDateFieldAt(Index)) {
    Work = CrLfToBlanks(ReplaceAll(Work, "'&", "&"));
    const std::string Lower = LowerCase(Trim(Work));
    if (TSqlCreator::IsNullDateText(Lower)) {
      Whole = true;
      Literal = "null";
    } else if (Lower != Helper.GetCurrentDateKeyword()) {
      Literal = "'" + Helper.EscapeString(FCreator.ConvertDateText(Index, Work)) + "'";
    } else {
      Whole = true;
      Literal = "sysdate";
    }
  } else if (FCreator.FieldType(Index) == TFieldType::ftBoolean) {
    if (Work.empty() || Work == "null") {
      Literal = "null";
    } else {
      const std::string Number = NumberLiteral(Index, Work);
      if (LowerCase(FCreator.TableStruct()->DBTypeKey()).find("postgres") != std::string::npos)
        Literal = Number == "0" ? "false" : "true";
      else
        Literal = std::to_string(static_cast<long long>(std::stod(Number)));
    }
  } else if (FCreator.IsNumberFieldAt(Index)) {
    Work = CrLfToBlanks(ReplaceAll(Work, "'&", "&"));
    std::string Lower = LowerCase(Trim(Work));
    if (Lower.find('(') != std::string::npos) {
      Work = InsideBrackets(Work);
      Lower = LowerCase(Trim(Work));
    }
    if (Lower == "null" || Lower == "n/a" || Lower == "na" || Lower == "-" || Lower == "--" || Lower.empty())
      Literal = "null";
    else
      Literal = NumberLiteral(Index, Work);
  } else {
    if (Work == "null")
      Literal = "null";
    else
      Literal = "'" + Helper.EscapeString(ReplaceAll(Work, "'&", "&")) + "'";
  }
  return Whole ? FCreator.ReplaceParamWithSql(Sql, Index, Literal) : FCreator.ReplaceParamReference(Sql, Index, Literal);
}
