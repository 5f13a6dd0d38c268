#include "engine/model/RelatedTablesOptions.h"

#include <algorithm>

#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

using namespace TextUtil;

namespace {

bool IsPlainChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '$' || C == '#';
}

std::string QuotePart(const std::string& Part) { return "\"" + ReplaceAll(Part, "\"", "\"\"") + "\""; }

}  // namespace

std::vector<std::string> SequenceNameParts(const std::string& Name) {
  const std::string Text = Trim(Name);
  std::vector<std::string> Parts;
  size_t I = 0;
  while (I < Text.size()) {
    std::string Part;
    if (Text[I] == '"') {
      for (++I;; ++I) {
        if (I >= Text.size()) return {};
        if (Text[I] == '"') {
          if (I + 1 < Text.size() && Text[I + 1] == '"') {
            Part += '"';
            ++I;
            continue;
          }
          ++I;
          break;
        }
        Part += Text[I];
      }
      if (Part.empty()) return {};
    } else {
      for (; I < Text.size() && IsPlainChar(Text[I]); ++I) Part += Text[I];
      if (Part.empty() || !((Part[0] >= 'A' && Part[0] <= 'Z') || (Part[0] >= 'a' && Part[0] <= 'z'))) return {};
      Part = UpperCase(Part);
    }
    Parts.push_back(Part);
    if (I == Text.size()) break;
    if (Text[I] != '.' || I + 1 == Text.size() || Parts.size() == 2) return {};
    ++I;
  }
  return Parts;
}

std::string QuotedSequenceName(const std::string& Name) {
  const std::vector<std::string> Parts = SequenceNameParts(Name);
  if (Parts.empty()) return Name;
  std::string Out;
  for (const std::string& P : Parts) Out += (Out.empty() ? "" : ".") + QuotePart(P);
  return Out;
}

std::string SessionSequenceName(const std::string& Schema, const std::string& Name) {
  const auto Written = [](const std::string& Part) {
    const bool Plain = !Part.empty() && Part[0] >= 'A' && Part[0] <= 'Z' &&
                       std::all_of(Part.begin(), Part.end(), [](char C) { return IsPlainChar(C) && !(C >= 'a' && C <= 'z'); });
    return Plain ? Part : QuotePart(Part);
  };
  if (Name.empty()) return "";
  return Schema.empty() ? Written(Name) : Written(Schema) + "." + Written(Name);
}

namespace {

std::string TableSection(size_t Index) {
  return std::string(TRelatedTablesOptions::TABLE_SECTION_PREFIX) + std::to_string(Index + 1);
}

//! Fields as "source*column*format*nullif" entries joined by "|".
std::string FieldsText(const std::vector<TRelatedField>& Fields) {
  std::vector<std::string> Entries;
  for (const TRelatedField& F : Fields) Entries.push_back(F.Source + "*" + F.Column + "*" + F.Format + "*" + F.NullIf);
  return Join(Entries, "|");
}

std::vector<TRelatedField> ParseFields(const std::string& Text, const std::string& Section) {
  std::vector<TRelatedField> Fields;
  if (Trim(Text).empty()) return Fields;
  for (const std::string& Entry : Split(Text, "|")) {
    std::vector<std::string> Parts = Split(Entry, "*");
    if (Parts.size() < 2 || Parts.size() > 4 || Trim(Parts[0]).empty() || Trim(Parts[1]).empty())
      throw EConvertError("Fields in section [" + Section + "]: \"" + Entry +
                          "\" is not source*column[*format[*nullif]]");
    Parts.resize(4);
    Fields.push_back({Trim(Parts[0]), Trim(Parts[1]), Parts[2], Parts[3]});
  }
  return Fields;
}

//! A key: its columns ("KeyColumns", joined by "|") and its sequence ("Sequence").
void SaveKey(TMyIniFile& Ini, const std::string& Section, const TRelatedKey& Key) {
  Ini.WriteString(Section, "KeyColumns", Join(Key.Columns, "|"));
  Ini.WriteString(Section, "Sequence", Key.Sequence);
}

TRelatedKey LoadKey(const TMyIniFile& Ini, const std::string& Section) {
  TRelatedKey Key;
  Key.Columns = SplitRelatedList(Ini.ReadString(Section, "KeyColumns", ""));
  Key.Sequence = Trim(Ini.ReadString(Section, "Sequence", ""));
  return Key;
}

}  // namespace

// The keys of a child table's section and of the record table's, in the order they are written.
const TIniKeys<TRelatedTable>& TRelatedTablesOptions::TableKeys() {
  using K = TIniKey<TRelatedTable>;
  static const TIniKeys<TRelatedTable> KEYS = {
      IniKeys::Text("Element", &TRelatedTable::Element),
      // Checked against the table's own number by Load: a parent comes before its children.
      IniKeys::Integer("Parent", &TRelatedTable::Parent, 0, 0, MAX_TABLES - 1),
      IniKeys::Text("DestSchema", &TRelatedTable::Schema),
      IniKeys::Text("DestTable", &TRelatedTable::Table),
      IniKeys::Custom<TRelatedTable>(
          "Fields", K::TCustom{[](const TRelatedTable& T, TMyIniFile& Ini, const std::string& S) {
                                 Ini.WriteString(S, "Fields", FieldsText(T.Fields));
                               },
                               [](TRelatedTable& T, const TMyIniFile& Ini, const std::string& S) {
                                 T.Fields = ParseFields(Ini.ReadString(S, "Fields", ""), S);
                               },
                               [](const TRelatedTable& A, const TRelatedTable& B) { return A.Fields == B.Fields; }}),
      IniKeys::Custom<TRelatedTable>(
          "ParentKeyColumns",
          K::TCustom{[](const TRelatedTable& T, TMyIniFile& Ini, const std::string& S) {
                       Ini.WriteString(S, "ParentKeyColumns", Join(T.ParentKeyColumns, "|"));
                     },
                     [](TRelatedTable& T, const TMyIniFile& Ini, const std::string& S) {
                       T.ParentKeyColumns = SplitRelatedList(Ini.ReadString(S, "ParentKeyColumns", ""));
                     },
                     [](const TRelatedTable& A, const TRelatedTable& B) { return A.ParentKeyColumns == B.ParentKeyColumns; }}),
      IniKeys::Text("PositionColumn", &TRelatedTable::PositionColumn),
      IniKeys::Custom<TRelatedTable>(
          "KeyColumns", K::TCustom{[](const TRelatedTable& T, TMyIniFile& Ini, const std::string& S) { SaveKey(Ini, S, T.Key); },
                                   [](TRelatedTable& T, const TMyIniFile& Ini, const std::string& S) { T.Key = LoadKey(Ini, S); },
                                   [](const TRelatedTable& A, const TRelatedTable& B) { return A.Key == B.Key; }}),
  };
  return KEYS;
}

const TIniKeys<TRelatedTablesOptions>& TRelatedTablesOptions::Keys() {
  using K = TIniKey<TRelatedTablesOptions>;
  static const TIniKeys<TRelatedTablesOptions> KEYS = {
      // The count is written here and read by Load, which reads the tables' sections by it.
      IniKeys::Custom<TRelatedTablesOptions>(
          "Tables", K::TCustom{[](const TRelatedTablesOptions& O, TMyIniFile& Ini, const std::string& S) {
                                 Ini.WriteString(S, "Tables", std::to_string(O.Tables.size()));
                               },
                               [](TRelatedTablesOptions&, const TMyIniFile&, const std::string&) {},
                               [](const TRelatedTablesOptions& A, const TRelatedTablesOptions& B) {
                                 if (A.Tables.size() != B.Tables.size()) return false;
                                 for (size_t I = 0; I < A.Tables.size(); ++I)
                                   if (!SameKeys(TableKeys(), A.Tables[I], B.Tables[I])) return false;
                                 return true;
                               }}),
      IniKeys::Custom<TRelatedTablesOptions>(
          "KeyColumns",
          K::TCustom{[](const TRelatedTablesOptions& O, TMyIniFile& Ini, const std::string& S) { SaveKey(Ini, S, O.RecordKey); },
                     [](TRelatedTablesOptions& O, const TMyIniFile& Ini, const std::string& S) { O.RecordKey = LoadKey(Ini, S); },
                     [](const TRelatedTablesOptions& A, const TRelatedTablesOptions& B) { return A.RecordKey == B.RecordKey; }}),
  };
  return KEYS;
}

namespace {

//! "RelatedTable" followed by digits only.
bool IsTableSection(const std::string& S) {
  const size_t N = std::string_view(TRelatedTablesOptions::TABLE_SECTION_PREFIX).size();
  if (S.size() <= N || !StartsText(TRelatedTablesOptions::TABLE_SECTION_PREFIX, S)) return false;
  for (size_t I = N; I < S.size(); ++I)
    if (S[I] < '0' || S[I] > '9') return false;
  return true;
}

}  // namespace

std::vector<std::string> SplitRelatedList(const std::string& Text) {
  std::vector<std::string> Parts;
  for (const std::string& P : Split(Text, "|"))
    if (!Trim(P).empty()) Parts.push_back(Trim(P));
  return Parts;
}

void TRelatedTablesOptions::Save(TMyIniFile& Ini, const std::string&) {
  // Sections of child tables removed since the file was written go with it.
  for (const std::string& S : Ini.ReadSections())
    if (SameText(S, SECTION) || IsTableSection(S)) Ini.EraseSection(S);
  if (!Active()) return;
  SaveKeys(Keys(), *this, Ini, SECTION);
  for (size_t I = 0; I < Tables.size(); ++I) SaveKeys(TableKeys(), Tables[I], Ini, TableSection(I));
}

void TRelatedTablesOptions::Load(const TMyIniFile& Ini, const std::string&) {
  RecordKey = {};
  Tables.clear();
  if (!Ini.SectionExists(SECTION)) return;
  const int64_t Count = Ini.ReadRangedInteger(SECTION, "Tables", 0, 0, MAX_TABLES);
  LoadKeys(Keys(), *this, Ini, SECTION);
  for (int64_t I = 0; I < Count; ++I) {
    const std::string S = TableSection(static_cast<size_t>(I));
    if (!Ini.SectionExists(S)) throw EConvertError("Section [" + S + "] is missing: [" + SECTION + "] names " +
                                                   std::to_string(Count) + " related tables");
    TRelatedTable T;
    LoadKeys(TableKeys(), T, Ini, S);
    if (T.Parent > I)
      throw EConvertError("Parent in section [" + S + "]: " + std::to_string(T.Parent) +
                          " is no table before this one (0 to " + std::to_string(I) + ")");
    for (std::string* Name : {&T.Element, &T.Schema, &T.Table, &T.PositionColumn}) *Name = Trim(*Name);
    Tables.push_back(std::move(T));
  }
}

bool TRelatedTablesOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TRelatedTablesOptions*>(&Other);
  return O && SameKeys(Keys(), *this, *O);
}

std::string TRelatedTablesOptions::GetDescription() const {
  std::string Text = TDataConvertModel::GetDescription();
  for (size_t I = 0; I < Tables.size(); ++I)
    Text += "\r\n Related table " + std::to_string(I + 1) + ": " + Tables[I].Element + " -> " + Tables[I].Table;
  return Text;
}

std::vector<std::string> TRelatedTablesOptions::Problems() const {
  std::vector<std::string> Out;
  std::vector<bool> HasChildren(Tables.size() + 1, false);
  for (size_t I = 0; I < Tables.size(); ++I) {
    const TRelatedTable& T = Tables[I];
    const std::string Name = "Related table " + std::to_string(I + 1) + " (" + T.Table + ")";
    if (T.Element.empty()) Out.push_back(Name + " names no element");
    if (T.Table.empty()) Out.push_back("Related table " + std::to_string(I + 1) + " names no destination table");
    if (T.Parent < 0 || T.Parent > static_cast<int>(I)) {
      Out.push_back(Name + ": its parent must be the record table or a related table before it");
      continue;
    }
    HasChildren[static_cast<size_t>(T.Parent)] = true;
    const TRelatedKey& ParentKey = KeyOf(T.Parent);
    if (T.ParentKeyColumns.size() != ParentKey.Columns.size())
      Out.push_back(Name + ": " + std::to_string(T.ParentKeyColumns.size()) + " parent key columns for a parent key of " +
                    std::to_string(ParentKey.Columns.size()));
  }
  for (size_t I = 0; I < HasChildren.size(); ++I) {
    const TRelatedKey& Key = KeyOf(static_cast<int>(I));
    const std::string Name = I == 0 ? std::string("The record table") : "Related table " + std::to_string(I);
    if (HasChildren[I] && Key.Columns.empty()) Out.push_back(Name + " has related tables but no key columns");
    if (Key.Generated() && Key.Columns.size() != 1)
      Out.push_back(Name + ": a key drawn from sequence " + Key.Sequence + " must be exactly one column");
    if (Key.Generated() && SequenceNameParts(Key.Sequence).empty())
      Out.push_back(Name + ": sequence " + Key.Sequence + " is no sequence name ([schema.]name, each part a plain "
                    "identifier or quoted)");
  }
  return Out;
}
