#pragma once
// The keys of one option class of a session file, described once: each key's name, the member it
// fills, the value of a missing or empty key and the range or the choices its value must keep to.
// SaveKeys writes the keys in table order, LoadKeys reads them strictly (TMyIniFile's ranged,
// choice and boolean readings), SameKeys compares the members, so that saving, loading and comparing
// cannot drift apart. A key with rules of its own (a list, a fallback with a prefix, a key written
// only for some values) is a custom entry of the table, in its place.
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "textfile/MyIniFile.h"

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

//! Writes the keys of Object in table order.
template <class T>
void SaveKeys(const TIniKeys<T>& Keys, const T& Object, TMyIniFile& Ini, const std::string& Section) {
  for (const TIniKey<T>& K : Keys) {
    std::visit(
        [&](const auto& M) {
          using M_t = std::decay_t<decltype(M)>;
          if constexpr (std::is_same_v<M_t, typename TIniKey<T>::TCustom>) {
            M.Save(Object, Ini, Section);
          } else if constexpr (std::is_same_v<M_t, std::string T::*>) {
            if (!K.OnlyWhenSet || !(Object.*M).empty()) Ini.WriteString(Section, K.Name, Object.*M);
          } else if constexpr (std::is_same_v<M_t, bool T::*>) {
            if (!K.OnlyWhenSet || Object.*M) Ini.WriteBool(Section, K.Name, Object.*M);
          } else {
            if (!K.OnlyWhenSet || Object.*M > 0) Ini.WriteInteger(Section, K.Name, Object.*M);
          }
        },
        K.Member);
  }
}

//! Reads the keys into Object in table order; a missing or empty key gives its default, a value out
//! of its range or choices raises EConvertError (TMyIniFile's strict readings).
template <class T>
void LoadKeys(const TIniKeys<T>& Keys, T& Object, const TMyIniFile& Ini, const std::string& Section) {
  for (const TIniKey<T>& K : Keys) {
    std::visit(
        [&](const auto& M) {
          using M_t = std::decay_t<decltype(M)>;
          if constexpr (std::is_same_v<M_t, typename TIniKey<T>::TCustom>) {
            M.Load(Object, Ini, Section);
          } else if constexpr (std::is_same_v<M_t, std::string T::*>) {
            Object.*M = K.Choices.empty() ? Ini.ReadString(Section, K.Name, K.TextDefault)
                                          : Ini.ReadChoice(Section, K.Name, K.TextDefault, K.Choices);
            if (K.OldName && (Object.*M).empty()) Object.*M = Ini.ReadString(Section, K.OldName, "");
          } else if constexpr (std::is_same_v<M_t, bool T::*>) {
            Object.*M = Ini.ReadBool(Section, K.Name, K.BoolDefault);
          } else {
            using I = std::remove_reference_t<decltype(Object.*M)>;
            Object.*M = static_cast<I>(Ini.ReadRangedInteger(Section, K.Name, K.IntDefault, K.Min, K.Max));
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
