#pragma once
// An ordered list of texts that doubles as a name=value list. Names are looked up without regard
// to case through a hash index, so per-column settings keyed by column name stay cheap to read.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TStringList {
public:
  TStringList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const std::string& Strings(int Index) const { return FItems.at(Index); }
  void SetStrings(int Index, std::string S);
  const std::vector<std::string>& Items() const { return FItems; }

  void Add(std::string S);
  void Insert(int Index, std::string S);
  void Delete(int Index);
  void Clear();
  //! Index of the line equal to S without regard to case, or -1.
  int IndexOf(std::string_view S) const;

  //! Name part of line Index (the text before the first "="; the whole line when there is none).
  std::string Names(int Index) const;
  std::string ValueFromIndex(int Index) const;
  //! Index of the first line whose name equals Name without regard to case, or -1.
  int IndexOfName(std::string_view Name) const;
  //! Value for Name, or "" when absent.
  std::string Values(std::string_view Name) const;
  //! Sets Name=Value: replaces the first line of that name, or appends one.
  void SetValue(std::string_view Name, std::string_view Value);

  //! All lines joined with Delimiter (default CR LF, with a trailing one as the classic Text does).
  std::string Text() const;
  std::string DelimitedText(std::string_view Delimiter) const;
  //! Replaces the content by the lines of S (split at CR LF, LF or CR).
  void SetText(std::string_view S);

  bool operator==(const TStringList& Other) const { return FItems == Other.FItems; }

private:
  void Reindex() const;

  std::vector<std::string> FItems;
  mutable std::unordered_map<std::string, int> FNameIndex;  // folded name -> first line index
  mutable bool FIndexValid = false;
};
