#include "dest/oracle/ValueBinder.h"

#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"
#include "text/TextUtil.h"
#include "typing/NumberFormatParser.h"

using namespace TextUtil;

namespace {

//! Longest text the "sql server" dialect binds.
constexpr size_t SQL_SERVER_MAX_TEXT = 4000;

void SetNull(TParamValue& V) { V.Kind = TParamValue::TKind::Null; }
void SetText(TParamValue& V, std::string_view Text, TParamValue::TKind Kind = TParamValue::TKind::String) {
  V.Kind = Kind;
  V.Text.assign(Text.data(), Text.size());
}
void SetInteger(TParamValue& V, int64_t Value) {
  V.Kind = TParamValue::TKind::Integer;
  V.Int = Value;
}
void SetFloat(TParamValue& V, double Value) {
  V.Kind = TParamValue::TKind::Float;
  V.Float = Value;
}

}  // namespace

void TValueBinder::Bind(int Index, TFieldType Type, const std::string& Text, TParamValue& Out, TParamValue* DateText) {
  if (DateText) SetNull(*DateText);
  if (IsNullText(Text) || FCreator.IsNullIfValue(Index, Text)) {
    SetNull(Out);
    return;
  }
  if (IsLobType(Type)) {
    if (IsBinaryLobType(Type))
      SetText(Out, Text, TParamValue::TKind::Bytes);
    else
      SetText(Out, Text);
    return;
  }
  if (IsIntegerFieldType(Type) || IsFloatFieldType(Type)) {
    BindNumber(Index, Type, Text, Out);
    return;
  }
  if (Type == TFieldType::ftBoolean) {
    bool B = false;
    if (Text.empty() || UpperCase(Text) == "N/A") {
      SetNull(Out);
    } else {
      Out.Kind = TParamValue::TKind::Boolean;
      Out.Int = TryReadBoolean(Text, B) && B ? 1 : 0;
    }
    return;
  }
  if (IsDateTimeType(Type)) {
    BindDate(Index, Text, Out, DateText);
    return;
  }
  if (FSqlServer && Text.size() > SQL_SERVER_MAX_TEXT) {
    SetText(Out, std::string_view(Text).substr(0, SQL_SERVER_MAX_TEXT));
    return;
  }
  SetText(Out, Text);
}

void TValueBinder::BindNumber(int Index, TFieldType Type, const std::string& Text, TParamValue& Out) {
  const bool Integer = IsIntegerFieldType(Type);
  int64_t PlainInt = 0;
  double PlainFloat = 0;
  switch (FCreator.ReadPlainNumber(Index, Text, Integer, PlainInt, PlainFloat)) {
    case 'i': SetInteger(Out, PlainInt); return;
    case 'f': SetFloat(Out, PlainFloat); return;
    default: break;
  }
  std::string V = Trim(Text);
  if (IsEmptyNumberText(V)) {
    SetNull(Out);
    return;
  }
  // "(42)" stands for 42, as in the literal form.
  const size_t Open = V.find('(');
  if (Open != std::string::npos) {
    const size_t Close = V.find(')', Open + 1);
    V = V.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
  }
  const std::string Number = FCreator.ParseNumber(Index, V, PURPOSE_DB);
  int64_t IntValue = 0;
  double FloatValue = 0;
  if (Integer && TryStrToInt64(Number, IntValue))
    SetInteger(Out, IntValue);
  else if (TryReadFloatText(Number, FloatValue))
    SetFloat(Out, FloatValue);
  else
    SetText(Out, Number);  // the server reads it or rejects the row
}

void TValueBinder::BindDate(int Index, const std::string& Text, TParamValue& Out, TParamValue* DateText) {
  const std::string_view Trimmed = TrimView(Text);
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
