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
// double: the column holds every digit the file gives, up to its own precision.
#include <cstdint>
#include <string>
#include <vector>

#include "db/FieldType.h"
#include "db/Params.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"

class TConnection;
class TParam;

class TValueBinder {
public:
  //! Creator (not owned) must outlive the binder and be prepared before the first Bind.
  explicit TValueBinder(TSqlCreator& Creator) : FCreator(Creator) {}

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
    if (I < FRoutes.size() && FRoutes[I].Known && FRoutes[I].Type == Type && !FCreator.HasNullIfText(Index) &&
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
  bool FSqlServer = false;
  bool FUseUnicode = false;
  std::vector<TFieldRoute> FRoutes;  // by field index
};
