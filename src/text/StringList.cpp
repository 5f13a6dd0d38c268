/*
 * Keeps the lines in a vector, and beside them a lazily built map from each case-folded name to
 * the first line of that name. Add updates the map in place while it is valid. Insert, Delete and
 * SetStrings shift or rename lines and only mark the map stale, and the next IndexOfName rebuilds
 * it.
 */
#include "text/StringList.h"

#include "text/TextUtil.h"

void TStringList::SetStrings(int Index, std::string S) {
  FItems.at(Index) = std::move(S);
  FIndexValid = false;
}

void TStringList::Add(std::string S) {
  FItems.push_back(std::move(S));
  if (FIndexValid) {
    std::string Key = TextUtil::FoldCase(Names(Count() - 1));
    // emplace keeps an existing key, so a later duplicate name still resolves to its first line,
    // as Reindex does.
    FNameIndex.emplace(std::move(Key), Count() - 1);
  }
}

void TStringList::Insert(int Index, std::string S) {
  FItems.insert(FItems.begin() + Index, std::move(S));
  FIndexValid = false;
}

void TStringList::Delete(int Index) {
  FItems.erase(FItems.begin() + Index);
  FIndexValid = false;
}

void TStringList::Clear() {
  FItems.clear();
  FNameIndex.clear();
  FIndexValid = false;
}

int TStringList::IndexOf(std::string_view S) const {
  // Compares whole lines, not names, by a linear scan; the name index is not used.
  for (int I = 0; I < Count(); ++I)
    if (TextUtil::SameText(FItems[I], S)) return I;
  return -1;
}

std::string TStringList::Names(int Index) const {
  const std::string& S = FItems.at(Index);
  size_t P = S.find('=');
  // The line is split at the first "=", so "a=b=c" has name "a" and value "b=c".
  return P == std::string::npos ? S : S.substr(0, P);
}

std::string TStringList::ValueFromIndex(int Index) const {
  const std::string& S = FItems.at(Index);
  size_t P = S.find('=');
  return P == std::string::npos ? std::string() : S.substr(P + 1);
}

void TStringList::Reindex() const {
  FNameIndex.clear();
  for (int I = 0; I < Count(); ++I) FNameIndex.emplace(TextUtil::FoldCase(Names(I)), I);
  FIndexValid = true;
}

int TStringList::IndexOfName(std::string_view Name) const {
  if (!FIndexValid) Reindex();
  auto It = FNameIndex.find(TextUtil::FoldCase(Name));
  return It == FNameIndex.end() ? -1 : It->second;
}

std::string TStringList::Values(std::string_view Name) const {
  int I = IndexOfName(Name);
  return I < 0 ? std::string() : ValueFromIndex(I);
}

void TStringList::SetValue(std::string_view Name, std::string_view Value) {
  int I = IndexOfName(Name);
  std::string Line = std::string(Name) + "=" + std::string(Value);
  if (I < 0) Add(std::move(Line));
  else FItems[I] = std::move(Line);
}

std::string TStringList::Text() const {
  std::string Out;
  for (const auto& S : FItems) { Out += S; Out += "\r\n"; }
  return Out;
}

std::string TStringList::DelimitedText(std::string_view Delimiter) const {
  return TextUtil::Join(FItems, Delimiter);
}

void TStringList::SetText(std::string_view S) {
  Clear();
  size_t I = 0, Start = 0;
  while (I < S.size()) {
    if (S[I] == '\r' || S[I] == '\n') {
      FItems.emplace_back(S.substr(Start, I - Start));
      // CR LF counts as one break, and a trailing break adds no empty line, so "a\r\n\nb" gives
      // "a", "", "b".
      if (S[I] == '\r' && I + 1 < S.size() && S[I + 1] == '\n') ++I;
      Start = ++I;
    } else {
      ++I;
    }
  }
  if (Start < S.size()) FItems.emplace_back(S.substr(Start));
}
