#pragma once
// The one reading of a source value for a bound statement, and the one way a value reaches a
// parameter. Bind turns (field, text) into the typed value the statement binds — null, integer,
// boolean, text or bytes — by the field's type, its NULLIF text, its number format and its date
// format; Put (one value) and TypeArrayParam (a parameter bound as arrays) give the parameter the
// type and character set form of the field's column: fixed text for CHAR and NCHAR (compared with
// blank-padding only so), the national form for NCHAR, NVARCHAR2 and NCLOB (whatever UseUnicode
// makes of the types), a large object's own type so that a long one is loaded as a LOB. Every writer
// binds through it (the one-table arrays and one-row statements, the related tables' arrays, keyed
// statements and row-by-row retries), so a row reads and binds the same whichever path writes it.
// A number goes as an integer or as its exact decimal text (ExactDecimalText), never through a
// double: the column holds every digit the file gives, up to its own precision. The binder keeps
// the rules of a value the statement builder does not: the fields' NULLIF texts and number formats
// (each field's format detected from its first number and kept), and the literal of a value for
// statements that carry their values as text (ReplaceParamWithValue).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldType.h"
#include "db/Params.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"
#include "typing/NumberFormatParser.h"

class TConnection;
class TParam;

class TValueBinder {
public:
  //! Creator (not owned) must outlive the binder and be prepared before the binder is first used;
  //! the binder serves that preparation (its fields, their NULLIF texts, the formats it reads).
  explicit TValueBinder(TSqlCreator& Creator);
  ~TValueBinder();
  TValueBinder(const TValueBinder&) = delete;
  TValueBinder& operator=(const TValueBinder&) = delete;

  //! The destination speaks the "sql server" dialect: an empty text large object is bound as the
  //! empty text (not null) and other texts are cut to 4000 characters.
  void SetSqlServer(bool Value) { FSqlServer = Value; }
  //! Takes the dialect (SetSqlServer) and the UseUnicode option from the connection the statements
  //! run on; set before the first Put or TypeArrayParam.
  void UseConnection(const TConnection& Connection);

  //! Puts Value, Bind's value of field Index (of type Type), onto the single-valued parameter P,
  //! with the type and form of the field's column.
  void Put(int Index, TFieldType Type, const TParamValue& Value, TParam& P);
  //! Types P, a parameter whose elements Bind fills for field Index, as Put types it.
  void TypeArrayParam(int Index, TFieldType Type, TParam& P);
  //! True when field Index has a NULLIF text and Value equals it without regard to case.
  bool IsNullIfValue(int Index, const std::string& Value) {
    Resolve();
    return HasNullIfText(Index) && SameNullIf(Index, Value);
  }
  //! Normalised number text of Value for field Index. Purpose PURPOSE_DB for a bound value,
  //! PURPOSE_SQL for a literal. The field's format is detected from its first value and kept for the
  //! load. "NaN" raises EConvertError: the row fails rather than being loaded with a null.
  std::string ParseNumber(int Index, const std::string& Value, const std::string& Purpose);
  //! A number value of field Index read without normalising it, when that gives what ParseNumber
  //! would: the field's format is known to be a plain one ("1234", "-12.50" with "." as the decimal
  //! separator, no blanks). Answers 'i' (Int set), 'f' (Float set) or 0 (use ParseNumber). With
  //! Decimal, a value that would be answered 'f' is answered 't' with its exact shortest decimal text
  //! (ExactDecimalText) in *Decimal instead, every digit kept, and no double is made.
  char ReadPlainNumber(int Index, std::string_view Text, bool IntegerField, int64_t& Int, double& Float,
                       std::string* Decimal = nullptr) const;
  //! ReadPlainNumber's condition: field Index's kept number format is the plain one, with "." as the
  //! decimal separator (it may change as values are read).
  bool ReadsPlainNumbers(int Index) const {
    return Index >= 0 && Index < static_cast<int>(FNumberReaders.size()) &&
           FNumberReaders[static_cast<size_t>(Index)].Kept() == TNumberFormat::nfNormal &&
           FNumberParser->DecimalSeparator() == '.';
  }
  //! Sql with the literal of Value in place of field Index's parameter (a null or current date in
  //! place of its whole conversion): "null" for a null, a NULLIF text or an empty number, a number's
  //! normalised digits (a value that is no number raises EConvertError and never enters the
  //! statement), a date converted with the field's format, other texts quoted and escaped.
  std::string ReplaceParamWithValue(const std::string& Sql, int Index, const std::string& Value);

  //! The typed value of field Index (of type Type) for Text, into Out (its buffer reused).
  //! DateText: only for a field whose dates the client reads itself (TSqlCreator::HasNativeDate) in a
  //! statement that carries the date's second parameter (GetParamInsertSql); it receives null when
  //! Out holds the date read (CANONICAL_DATE_MODEL, or CANONICAL_TIMESTAMP_MODEL for a timestamp),
  //! or the text for the server's own conversion while Out is null. Without it a date is the text
  //! ConvertDateText gives. Raises what number and date conversion raise.
  //! TextAsIs: when given, a value bound as Text unchanged is not copied: Out is a String whose text
  //! is left as it was, *TextAsIs true, and the caller puts Text itself in its place (otherwise false).
  //! Inlined into the loops over a row's values, the cases it answers at once cost no call.
  [[gnu::always_inline]] void Bind(int Index, TFieldType Type, const std::string& Text, TParamValue& Out,
                                   TParamValue* DateText = nullptr, bool* TextAsIs = nullptr) {
    // The common cases are answered here, without BindAny's every question: a field whose reading is
    // known, without a NULLIF text, and a value that is no null word.
    const size_t I = static_cast<size_t>(Index);
    if (I < FRoutes.size() && FRoutes[I].Known && FRoutes[I].Type == Type && !HasNullIfText(Index) &&
        !IsNullWord(Text)) {
      switch (FRoutes[I].Route) {
        case TRoute::Text:
          if (!TextAsIs || (FSqlServer && Text.size() > SQL_SERVER_MAX_TEXT)) break;
          if (DateText) DateText->Kind = TParamValue::TKind::Null;
          Out.Kind = TParamValue::TKind::String;
          *TextAsIs = true;
          return;
        case TRoute::Number:
          if (DateText) DateText->Kind = TParamValue::TKind::Null;
          if (TextAsIs) *TextAsIs = false;
          BindNumber(Index, Type, Text, Out, TextAsIs);
          return;
        case TRoute::Date:
          if (DateText) DateText->Kind = TParamValue::TKind::Null;
          if (TextAsIs) *TextAsIs = false;
          BindDate(Index, Text, Out, DateText);
          return;
        default: break;
      }
    }
    BindAny(Index, Type, Text, Out, DateText, TextAsIs);
  }

private:
  //! Longest text the "sql server" dialect binds.
  static constexpr size_t SQL_SERVER_MAX_TEXT = 4000;
  //! IsNullText, with the length and the first byte asked first.
  static bool IsNullWord(const std::string& Text) {
    const size_t Size = Text.size();
    return ((Size == 4 && Text[0] == 'n') || (Size == 6 && Text[0] == '(')) && IsNullText(Text);
  }
  //! Reads the prepared builder's fields: their NULLIF texts and a number reader each.
  void Resolve() {
    if (FNullIfTexts.size() != static_cast<size_t>(FCreator.FieldCount())) ResolveFields();
  }
  void ResolveFields();
  //! True when field Index has a NULLIF text (after Resolve).
  bool HasNullIfText(int Index) const {
    return Index >= 0 && Index < static_cast<int>(FNullIfTexts.size()) && !FNullIfTexts[static_cast<size_t>(Index)].empty();
  }
  bool SameNullIf(int Index, const std::string& Value) const;
  //! A normalised number checked to be a plain decimal number before it goes into SQL text.
  std::string NumberLiteral(int Index, const std::string& Value);
  //! Bind's every case.
  void BindAny(int Index, TFieldType Type, const std::string& Text, TParamValue& Out, TParamValue* DateText,
               bool* TextAsIs);

  //! How a field's values are read, by its type (worked out once per field and type).
  enum class TRoute : uint8_t { Text, Number, Boolean, Date, TextLob, BinaryLob };
  struct TFieldRoute {
    bool Known = false;
    TFieldType Type = TFieldType::ftUnknown;
    TRoute Route = TRoute::Text;
    //! The parameter's type and form for the field's column (Put, TypeArrayParam).
    TFieldType ParamType = TFieldType::ftString;
    TCharsetForm Form = TCharsetForm::Implicit;
  };
  //! The field's route with its parameter's type and form (Index >= 0).
  const TFieldRoute& Shape(int Index, TFieldType Type) {
    RouteOf(Index, Type);
    return FRoutes[static_cast<size_t>(Index)];
  }
  //! The form of field Index's column: national for NCHAR, NVARCHAR2 and NCLOB.
  TCharsetForm FormOf(int Index, TFieldType Type) const;
  TRoute RouteOf(int Index, TFieldType Type) {
    const size_t I = static_cast<size_t>(Index);
    if (I < FRoutes.size() && FRoutes[I].Known && FRoutes[I].Type == Type) return FRoutes[I].Route;
    return NewRoute(Index, Type);
  }
  TRoute NewRoute(int Index, TFieldType Type);

  //! TextAsIs as for Bind: a number bound as its text unchanged is not copied.
  void BindNumber(int Index, TFieldType Type, const std::string& Text, TParamValue& Out, bool* TextAsIs);
  void BindDate(int Index, const std::string& Text, TParamValue& Out, TParamValue* DateText);

  TSqlCreator& FCreator;
  std::unique_ptr<TNumberFormatParser> FNumberParser;
  //! Per field: its NULLIF text ("" for none) and the reader that keeps its first number's format.
  std::vector<std::string> FNullIfTexts;
  std::vector<TNumberFieldReader> FNumberReaders;
  bool FSqlServer = false;
  bool FUseUnicode = false;
  std::vector<TFieldRoute> FRoutes;  // by field index
};
