#pragma once
// The keys of one option class of a session file, described once: each key's name, the member it
// fills, the value of a missing or empty key and the range or the choices its value must keep to.
// SaveKeys writes the keys in table order, LoadKeys reads them strictly (TMyIniFile's ranged,
// choice and boolean readings), SameKeys compares the members, so that saving, loading and comparing
// cannot drift apart. A key with rules of its own (a list, a fallback with a prefix, a key written
// only for some values) is a custom entry of the table, in its place.
//
// A table may also drive an entry of the user settings store (a saved logon): the entry is read at
// once into a document of one section (ReadStoreEntry), the keys are loaded from it or saved into
// it with TKeyStore::UserSettings, and the document is written back at once (WriteStoreEntry). The
// store keeps a value under its own name where the table says so, leaves out the keys kept in
// session files only, and reads its values as it always has (TKeyStore).
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

//! Where the keys of a table are kept.
enum class TKeyStore {
  //! A section of a session file: values read strictly, missing ones give the key's default.
  SessionFile,
  //! An entry of the user settings store: texts read as they are, numbers and booleans leniently
  //! (a boolean is "true", "false" or a whole number, not 0 for true); a value that is missing or not
  //! of its kind reads as empty, 0 or false; no range or choice is enforced.
  UserSettings,
};

//! The one section of a document that stands for an entry of the user settings store.
inline constexpr const char* STORE_ENTRY_SECTION = "Entry";
//! The values of the store's entry Key (key path, as TUserRegistry takes it), read once, as the
//! section STORE_ENTRY_SECTION of a document. Reading creates the entry when it is missing, as a
//! registry key opened for reading is.
TMyIniFile ReadStoreEntry(const std::string& Key);
//! The section STORE_ENTRY_SECTION of Entry written into the store's entry Key in one rewrite of the
//! store; values of the entry that Entry does not hold stay.
void WriteStoreEntry(const TMyIniFile& Entry, const std::string& Key);

//! A boolean as the user settings store reads it: "true" or "false" in any case, or a whole number
//! (not 0 for true); Default for anything else.
inline bool StoreBool(const std::string& Text, bool Default) {
  const std::string T = TextUtil::Trim(Text);
  if (TextUtil::SameText(T, "true")) return true;
  if (TextUtil::SameText(T, "false")) return false;
  int64_t N = 0;
  return TextUtil::TryStrToInt64(T, N) ? N != 0 : Default;
}

template <class T>
struct TIniKey {
  //! The three operations of a key with rules of its own; each takes the whole object.
  struct TCustom {
    void (*Save)(const T& Object, TMyIniFile& Ini, const std::string& Section);
    void (*Load)(T& Object, const TMyIniFile& Ini, const std::string& Section);
    bool (*Same)(const T& A, const T& B);
  };
  using TMember = std::variant<std::string T::*, int T::*, int64_t T::*, bool T::*, TCustom>;

  const char* Name = "";
  TMember Member;
  //! Default of a text, choice, number or boolean key (the one that applies).
  std::string TextDefault;
  int64_t IntDefault = 0;
  bool BoolDefault = false;
  //! The whole numbers a number key may hold.
  int64_t Min = 0;
  int64_t Max = 0;
  //! The values a text key may hold (compared without regard to case); none: any text.
  std::vector<std::string> Choices;
  //! A key of older files, read when Name is missing or empty.
  const char* OldName = nullptr;
  //! Written only when set (a text not empty, a number above 0, a boolean true), so that a missing
  //! key keeps its meaning; never removed.
  bool OnlyWhenSet = false;
  //! Part of SameAs.
  bool Compared = true;
  //! The value's name in the user settings store where it differs from the session file's.
  const char* StoreName = nullptr;
  //! Kept in session files only, never in the user settings store.
  bool SessionFileOnly = false;
  //! A boolean that is always written with this value (a flag telling how the values after it are
  //! written); read as any boolean.
  std::optional<bool> WrittenValue;
  //! The operations in the user settings store, for a key whose rules differ there; a null Save or
  //! Load works as in the session file (Same is not used).
  std::optional<TCustom> StoreCustom;

  //! The value's name in Store.
  const char* NameIn(TKeyStore Store) const { return Store == TKeyStore::UserSettings && StoreName ? StoreName : Name; }

  TIniKey WhenSet() const {
    TIniKey K = *this;
    K.OnlyWhenSet = true;
    return K;
  }
  TIniKey NotCompared() const {
    TIniKey K = *this;
    K.Compared = false;
    return K;
  }
  TIniKey Or(const char* Old) const {
    TIniKey K = *this;
    K.OldName = Old;
    return K;
  }
  TIniKey InStoreAs(const char* Name) const {
    TIniKey K = *this;
    K.StoreName = Name;
    return K;
  }
  TIniKey NotInStore() const {
    TIniKey K = *this;
    K.SessionFileOnly = true;
    return K;
  }
  TIniKey AlwaysWritten(bool Value) const {
    TIniKey K = *this;
    K.WrittenValue = Value;
    return K;
  }
  TIniKey InStore(TCustom Operations) const {
    TIniKey K = *this;
    K.StoreCustom = Operations;
    return K;
  }
};

template <class T>
using TIniKeys = std::vector<TIniKey<T>>;

namespace IniKeys {

template <class T>
TIniKey<T> Text(const char* Name, std::string T::*Member, std::string Default = "") {
  TIniKey<T> K;
  K.Name = Name;
  K.Member = Member;
  K.TextDefault = std::move(Default);
  return K;
}

template <class T>
TIniKey<T> Choice(const char* Name, std::string T::*Member, std::vector<std::string> Choices, std::string Default = "") {
  TIniKey<T> K = Text(Name, Member, std::move(Default));
  K.Choices = std::move(Choices);
  return K;
}

template <class T, class I>
TIniKey<T> Integer(const char* Name, I T::*Member, int64_t Default, int64_t Min, int64_t Max) {
  static_assert(std::is_same_v<I, int> || std::is_same_v<I, int64_t>);
  TIniKey<T> K;
  K.Name = Name;
  K.Member = Member;
  K.IntDefault = Default;
  K.Min = Min;
  K.Max = Max;
  return K;
}

template <class T>
TIniKey<T> Bool(const char* Name, bool T::*Member, bool Default = false) {
  TIniKey<T> K;
  K.Name = Name;
  K.Member = Member;
  K.BoolDefault = Default;
  return K;
}

template <class T>
TIniKey<T> Custom(const char* Name, typename TIniKey<T>::TCustom Operations) {
  TIniKey<T> K;
  K.Name = Name;
  K.Member = Operations;
  return K;
}

}  // namespace IniKeys

//! Writes the keys of Object in table order (Store: whose names and keys).
template <class T>
void SaveKeys(const TIniKeys<T>& Keys, const T& Object, TMyIniFile& Ini, const std::string& Section,
              TKeyStore Store = TKeyStore::SessionFile) {
  const bool InStore = Store == TKeyStore::UserSettings;
  for (const TIniKey<T>& K : Keys) {
    if (InStore && K.SessionFileOnly) continue;
    if (InStore && K.StoreCustom && K.StoreCustom->Save) {
      K.StoreCustom->Save(Object, Ini, Section);
      continue;
    }
    const char* Name = K.NameIn(Store);
    std::visit(
        [&](const auto& M) {
          using M_t = std::decay_t<decltype(M)>;
          if constexpr (std::is_same_v<M_t, typename TIniKey<T>::TCustom>) {
            M.Save(Object, Ini, Section);
          } else if constexpr (std::is_same_v<M_t, std::string T::*>) {
            if (!K.OnlyWhenSet || !(Object.*M).empty()) Ini.WriteString(Section, Name, Object.*M);
          } else if constexpr (std::is_same_v<M_t, bool T::*>) {
            if (!K.OnlyWhenSet || Object.*M) Ini.WriteBool(Section, Name, K.WrittenValue.value_or(Object.*M));
          } else {
            if (!K.OnlyWhenSet || Object.*M > 0) Ini.WriteInteger(Section, Name, Object.*M);
          }
        },
        K.Member);
  }
}

//! Reads the keys into Object in table order. From a session file a missing or empty key gives its
//! default and a value out of its range or choices raises EConvertError (TMyIniFile's strict
//! readings); from the user settings store values are read as TKeyStore::UserSettings says.
template <class T>
void LoadKeys(const TIniKeys<T>& Keys, T& Object, const TMyIniFile& Ini, const std::string& Section,
              TKeyStore Store = TKeyStore::SessionFile) {
  const bool InStore = Store == TKeyStore::UserSettings;
  for (const TIniKey<T>& K : Keys) {
    if (InStore && K.SessionFileOnly) continue;
    if (InStore && K.StoreCustom && K.StoreCustom->Load) {
      K.StoreCustom->Load(Object, Ini, Section);
      continue;
    }
    const char* Name = K.NameIn(Store);
    std::visit(
        [&](const auto& M) {
          using M_t = std::decay_t<decltype(M)>;
          if constexpr (std::is_same_v<M_t, typename TIniKey<T>::TCustom>) {
            M.Load(Object, Ini, Section);
          } else if constexpr (std::is_same_v<M_t, std::string T::*>) {
            if (InStore)
              Object.*M = Ini.ReadString(Section, Name, "");
            else
              Object.*M = K.Choices.empty() ? Ini.ReadString(Section, Name, K.TextDefault)
                                            : Ini.ReadChoice(Section, Name, K.TextDefault, K.Choices);
            if (K.OldName && (Object.*M).empty()) Object.*M = Ini.ReadString(Section, K.OldName, "");
          } else if constexpr (std::is_same_v<M_t, bool T::*>) {
            Object.*M = InStore ? StoreBool(Ini.ReadString(Section, Name, ""), false)
                                : Ini.ReadBool(Section, Name, K.BoolDefault);
          } else {
            using I = std::remove_reference_t<decltype(Object.*M)>;
            Object.*M = static_cast<I>(InStore ? Ini.ReadInteger(Section, Name, 0)
                                               : Ini.ReadRangedInteger(Section, Name, K.IntDefault, K.Min, K.Max));
          }
        },
        K.Member);
  }
}

//! True when every compared key holds equal values in A and B (texts compared case-sensitively).
template <class T>
bool SameKeys(const TIniKeys<T>& Keys, const T& A, const T& B) {
  for (const TIniKey<T>& K : Keys) {
    if (!K.Compared) continue;
    const bool Same = std::visit(
        [&](const auto& M) {
          using M_t = std::decay_t<decltype(M)>;
          if constexpr (std::is_same_v<M_t, typename TIniKey<T>::TCustom>)
            return M.Same(A, B);
          else
            return A.*M == B.*M;
        },
        K.Member);
    if (!Same) return false;
  }
  return true;
}
