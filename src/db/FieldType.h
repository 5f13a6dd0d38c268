#pragma once
// The data-access layer's field-type enumeration: the type of a result field or of a parameter.
// The enumerators keep their classic names and order, because field-type names ("ftString")
// appear in logs, in proposed column lists and in the field-type-name maps.
#include <string>
#include <string_view>

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
  ftFixedWideChar,
  ftWideMemo,
  ftOraTimeStamp,
  ftOraInterval,
  ftLongWord,
  ftShortint,
  ftByte,
  ftExtended,
  ftConnection,
  ftParams,
  ftStream,
  ftTimeStampOffset,
  ftObject,
  ftSingle,
};

//! Number of enumerators (ftSingle is the last one).
inline constexpr int FIELD_TYPE_COUNT = static_cast<int>(TFieldType::ftSingle) + 1;

//! The enumerator's name as written in code and logs: "ftString".
std::string FieldTypeName(TFieldType Type);
//! True for the integer, float and decimal members of the enumeration. The one test of "is a
//! number" for every layer: the Oracle provider describes number columns as ftInteger, ftLargeint
//! or ftFloat, and the source sampler gives ftInteger or ftFloat; the other members it counts are
//! numbers too, should a provider ever describe them.
bool IsNumericFieldType(TFieldType Type);
//! Reads a name written by FieldTypeName, without regard to case; false for an unknown name.
bool TryStrToFieldType(std::string_view Name, TFieldType& Type);
//! As TryStrToFieldType, ftUnknown for an unknown name.
TFieldType StrToFieldType(std::string_view Name);
