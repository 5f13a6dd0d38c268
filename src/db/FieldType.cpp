/*
 * Converts the field-type enumeration to and from its names and tells which members are numbers.
 * The name table is indexed by the enumerator's integer value, so its entries must follow the
 * enumeration's order exactly, and its length is fixed by FIELD_TYPE_COUNT.
 */
#include "db/FieldType.h"

#include <array>

#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

constexpr std::array<const char*, FIELD_TYPE_COUNT> FIELD_TYPE_NAMES = {
    "ftUnknown",   "ftString",      "ftSmallint",   "ftInteger",         "ftWord",
    "ftBoolean",   "ftFloat",       "ftCurrency",   "ftBCD",             "ftDate",
    "ftTime",      "ftDateTime",    "ftBytes",      "ftVarBytes",        "ftAutoInc",
    "ftBlob",      "ftMemo",        "ftGraphic",    "ftFmtMemo",         "ftParadoxOle",
    "ftDBaseOle",  "ftTypedBinary", "ftCursor",     "ftFixedChar",       "ftWideString",
    "ftLargeint",  "ftADT",         "ftArray",      "ftReference",       "ftDataSet",
    "ftOraBlob",   "ftOraClob",     "ftVariant",    "ftInterface",       "ftIDispatch",
    "ftGuid",      "ftTimeStamp",   "ftFMTBcd",     "ftFixedWideChar",   "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",       "ftByte",
    "ftExtended",  "ftConnection",  "ftParams",     "ftStream",          "ftTimeStampOffset",
    "ftObject",    "ftSingle",
};

}  // namespace

std::string FieldTypeName(TFieldType Type) {
  const int Index = static_cast<int>(Type);
  // A value cast from outside the enumeration's range yields "ftUnknown" instead of reading past
  // the table.
  if (Index < 0 || Index >= FIELD_TYPE_COUNT) return "ftUnknown";
  return FIELD_TYPE_NAMES[Index];
}

bool TryStrToFieldType(std::string_view Name, TFieldType& Type) {
  // A linear, case-insensitive search of the table; the first match wins and Type is left
  // untouched when nothing matches.
  for (int I = 0; I < FIELD_TYPE_COUNT; ++I) {
    if (SameText(Name, FIELD_TYPE_NAMES[I])) {
      Type = static_cast<TFieldType>(I);
      return true;
    }
  }
  return false;
}

TFieldType StrToFieldType(std::string_view Name) {
  // Starts at ftUnknown so that a failed lookup returns it.
  TFieldType Type = TFieldType::ftUnknown;
  TryStrToFieldType(Name, Type);
  return Type;
}

bool IsNumericFieldType(TFieldType Type) {
  switch (Type) {
    // Fourteen members count as numeric; ftBoolean, the date and time types and the string types
    // fall to false.
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftLongWord:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
      return true;
    default:
      return false;
  }
}
