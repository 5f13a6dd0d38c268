#pragma once
// How a load writes into its table: Append adds rows, Replace empties the table first, Update sets
// the columns of the rows whose key matches, Upsert updates or inserts. A session file stores the
// position in LOAD_TYPE_NAMES (0 to 3); the interface shows the names.
#include <string_view>

#include "text/TextUtil.h"

enum class TLoadType { Append, Replace, Update, Upsert };

//! The names in stored order.
inline constexpr const char* LOAD_TYPE_NAMES[] = {"Append", "Replace", "Update", "Upsert"};
inline constexpr int LOAD_TYPE_COUNT = 4;

inline const char* LoadTypeName(TLoadType Type) { return LOAD_TYPE_NAMES[static_cast<int>(Type)]; }

//! The load type named Text (without regard to case); false for any other text.
inline bool ParseLoadType(std::string_view Text, TLoadType& Type) {
  for (int I = 0; I < LOAD_TYPE_COUNT; ++I)
    if (TextUtil::SameText(Text, LOAD_TYPE_NAMES[I])) {
      Type = static_cast<TLoadType>(I);
      return true;
    }
  return false;
}

//! Update and Upsert find their rows by the update key.
inline bool IsKeyedLoad(TLoadType Type) { return Type == TLoadType::Update || Type == TLoadType::Upsert; }
