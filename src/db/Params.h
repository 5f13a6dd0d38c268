#pragma once
// Parameters of a statement: named, typed, each holding one value or an array of values for
// array DML (one element per row of the execution; every element may be null).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldType.h"

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

//! The character set a text parameter's values are for: the database's (Implicit) or the national
//! one of NCHAR, NVARCHAR2 and NCLOB columns. Unknown leaves it to the provider, which infers it
//! from the data type.
enum class TCharsetForm : uint8_t { Unknown, Implicit, National };

//! One value of a parameter: null or a string, integer, floating-point, boolean or byte value.
//! Text and bytes share Text (bytes are raw, not hex).
struct TParamValue {
  enum class TKind : uint8_t { Null, String, Integer, Float, Boolean, Bytes };
  //! Texts up to this long are copied by Take.
  static constexpr size_t SHORT_TEXT = 15;

  TKind Kind = TKind::Null;
  int64_t Int = 0;     // Integer, Boolean (0/1)
  double Float = 0;    // Float
  std::string Text;    // String, Bytes

  bool IsNull() const { return Kind == TKind::Null; }
  void Clear() { Kind = TKind::Null; Text.clear(); }
  //! Takes From's value, leaving From a text buffer to reuse: a long text's buffer is exchanged for
  //! this one's (nothing is allocated), a short one is copied (cheaper than an exchange).
  void Take(TParamValue& From) {
    Kind = From.Kind;
    Int = From.Int;
    Float = From.Float;
    if (From.Text.size() > SHORT_TEXT) {
      Text.swap(From.Text);
    } else {
      Text.clear();
      Text.append(From.Text.data(), From.Text.size());
    }
  }
  //! The value as text: numbers in their shortest exact decimal form, booleans "1"/"0", "" for null.
  std::string AsText() const;
};

class TParam {
public:
  explicit TParam(std::string Name) : FName(std::move(Name)) { FValues.resize(1); }

  //! The name as written in the statement (without the colon).
  const std::string& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Type) { FDataType = Type; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType Type) { FParamType = Type; }
  //! The form of the column the values are for, as its description gives it (kept by the setters).
  TCharsetForm CharsetForm() const { return FCharsetForm; }
  void SetCharsetForm(TCharsetForm Form) { FCharsetForm = Form; }

  //! Number of elements (1 unless array DML is used). Growing adds null elements.
  int ArraySize() const { return static_cast<int>(FValues.size()); }
  void SetArraySize(int Size);

  // Scalar access: element 0. A setter sets the data type when it is still ftUnknown.
  void Clear() { FValues[0].Clear(); }
  bool IsNull() const { return FValues[0].IsNull(); }
  void SetAsString(std::string_view Value);
  void SetAsWideString(std::string_view Value);   // UTF-8 text typed ftWideString
  void SetAsInteger(int64_t Value);
  void SetAsFloat(double Value);
  void SetAsBoolean(bool Value);
  void SetAsBytes(std::string_view Value);         // raw bytes, typed ftVarBytes when unknown
  //! Loads a large object: text for the text types (ftMemo, ftWideMemo, ftOraClob, ...), raw bytes
  //! for the binary ones; sets DataType to Type.
  void LoadFromString(std::string_view Value, TFieldType Type);
  std::string AsString() const { return FValues[0].AsText(); }

  // Array access for array DML; Index in [0, ArraySize).
  const TParamValue& Item(int Index) const { return FValues.at(Index); }
  TParamValue& Item(int Index) { return FValues.at(Index); }
  //! The ArraySize elements in a row, for a caller that walks many of them (valid until the array
  //! size changes).
  const TParamValue* Items() const { return FValues.data(); }
  TParamValue* Items() { return FValues.data(); }
  void SetItemNull(int Index) { Item(Index).Clear(); }
  void SetItemAsString(int Index, std::string_view Value);
  void SetItemAsInteger(int Index, int64_t Value);
  void SetItemAsFloat(int Index, double Value);
  void SetItemAsBoolean(int Index, bool Value);
  void SetItemAsBytes(int Index, std::string_view Value);

private:
  void TypeIfUnknown(TFieldType Type) {
    if (FDataType == TFieldType::ftUnknown) FDataType = Type;
  }

  std::string FName;
  TFieldType FDataType = TFieldType::ftUnknown;
  TParamType FParamType = TParamType::ptUnknown;
  TCharsetForm FCharsetForm = TCharsetForm::Unknown;
  std::vector<TParamValue> FValues;
};

//! The parameters of one statement in order of first appearance; one entry per distinct name
//! (names compared without regard to case, as Oracle does).
class TParams {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TParam& Items(int Index) { return *FItems.at(Index); }
  const TParam& Items(int Index) const { return *FItems.at(Index); }
  TParam* FindParam(std::string_view Name);
  const TParam* FindParam(std::string_view Name) const;
  //! Raises EDatabaseError "Parameter '<name>' not found" when absent.
  TParam& ParamByName(std::string_view Name);
  //! Sets the array size of every parameter.
  void SetArraySize(int Size);
  int ArraySize() const { return FItems.empty() ? 1 : FItems.front()->ArraySize(); }

  //! Replaces the list by Names, keeping the type and values of parameters whose name stays.
  void Rebuild(const std::vector<std::string>& Names);
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TParam>> FItems;
};
