/*
 * Sets and reads parameter values and keeps a statement's parameter list. Scalar setters write
 * element 0 through the per-element setters, which fetch the element with bounds checking, set its
 * kind and overwrite only the matching field. TParams finds parameters by name without regard to
 * case and rebuilds the list, carrying over parameters whose name stays.
 */
#include "db/Params.h"

#include <charconv>
#include <cmath>

#include "db/DBError.h"
#include "text/TextUtil.h"

using namespace TextUtil;

std::string TParamValue::AsText() const {
  switch (Kind) {
    case TKind::Null: return "";
    case TKind::String:
    case TKind::Bytes: return Text;
    case TKind::Integer:
    // Booleans are stored in Int as 0 or 1, so they print as "1" or "0".
    case TKind::Boolean: return std::to_string(Int);
    case TKind::Float: {
      if (!std::isfinite(Float)) return std::isnan(Float) ? "NaN" : (Float > 0 ? "Infinity" : "-Infinity");
      char Buf[64];
      // Without a format argument to_chars writes the shortest form that reads back to the same
      // double, e.g. 0.1 as "0.1".
      const auto R = std::to_chars(Buf, Buf + sizeof Buf, Float);
      return std::string(Buf, R.ptr);
    }
  }
  return "";
}

void TParam::SetArraySize(int Size) {
  // Sizes below one are raised to one, so element 0 for the scalar accessors exists; shrinking
  // drops the last elements.
  if (Size < 1) Size = 1;
  FValues.resize(static_cast<size_t>(Size));
}

void TParam::SetAsString(std::string_view Value) {
  TypeIfUnknown(TFieldType::ftString);
  SetItemAsString(0, Value);
}

void TParam::SetAsWideString(std::string_view Value) {
  // Unlike the other scalar setters this one always overrides the data type.
  FDataType = TFieldType::ftWideString;
  SetItemAsString(0, Value);
}

void TParam::SetAsInteger(int64_t Value) {
  TypeIfUnknown(TFieldType::ftInteger);
  SetItemAsInteger(0, Value);
}

void TParam::SetAsFloat(double Value) {
  TypeIfUnknown(TFieldType::ftFloat);
  SetItemAsFloat(0, Value);
}

void TParam::SetAsBoolean(bool Value) {
  TypeIfUnknown(TFieldType::ftBoolean);
  SetItemAsBoolean(0, Value);
}

void TParam::SetAsBytes(std::string_view Value) {
  TypeIfUnknown(TFieldType::ftVarBytes);
  SetItemAsBytes(0, Value);
}

void TParam::LoadFromString(std::string_view Value, TFieldType Type) {
  FDataType = Type;
  switch (Type) {
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftOraBlob:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBytes:
    case TFieldType::ftTypedBinary: SetItemAsBytes(0, Value); break;
    default: SetItemAsString(0, Value); break;
  }
}

void TParam::SetItemAsString(int Index, std::string_view Value) {
  // Item uses at, so an index outside [0, ArraySize) throws std::out_of_range; Int and Float keep
  // their old contents.
  TParamValue& V = Item(Index);
  V.Kind = TParamValue::TKind::String;
  V.Text.assign(Value.data(), Value.size());
}

void TParam::SetItemAsInteger(int Index, int64_t Value) {
  TParamValue& V = Item(Index);
  V.Kind = TParamValue::TKind::Integer;
  V.Int = Value;
}

void TParam::SetItemAsFloat(int Index, double Value) {
  TParamValue& V = Item(Index);
  V.Kind = TParamValue::TKind::Float;
  V.Float = Value;
}

void TParam::SetItemAsBoolean(int Index, bool Value) {
  TParamValue& V = Item(Index);
  V.Kind = TParamValue::TKind::Boolean;
  V.Int = Value ? 1 : 0;
}

void TParam::SetItemAsBytes(int Index, std::string_view Value) {
  TParamValue& V = Item(Index);
  V.Kind = TParamValue::TKind::Bytes;
  V.Text.assign(Value.data(), Value.size());
}

TParam* TParams::FindParam(std::string_view Name) {
  for (auto& P : FItems)
    if (SameText(P->Name(), Name)) return P.get();
  return nullptr;
}

const TParam* TParams::FindParam(std::string_view Name) const {
  for (auto& P : FItems)
    if (SameText(P->Name(), Name)) return P.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view Name) {
  TParam* P = FindParam(Name);
  if (!P) throw EDatabaseError("Parameter '" + std::string(Name) + "' not found");
  return *P;
}

void TParams::SetArraySize(int Size) {
  for (auto& P : FItems) P->SetArraySize(Size);
}

void TParams::Rebuild(const std::vector<std::string>& Names) {
  // A taken parameter leaves null in Old, so the P check skips it and a name listed twice gets a
  // fresh parameter; unmatched old ones die with Old.
  std::vector<std::unique_ptr<TParam>> Old = std::move(FItems);
  FItems.clear();
  for (const std::string& Name : Names) {
    std::unique_ptr<TParam> Kept;
    for (auto& P : Old)
      if (P && SameText(P->Name(), Name)) {
        Kept = std::move(P);
        break;
      }
    // A kept parameter keeps its old spelling: old "ID" with new name "id" stays "ID".
    FItems.push_back(Kept ? std::move(Kept) : std::make_unique<TParam>(Name));
  }
}
