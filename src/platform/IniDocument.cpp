/*
 * Holds an INI file as its lines without line ends and answers each query by scanning them afresh:
 * FindSection finds the first matching header and the lines up to the next header, FindName finds
 * the first matching key in that range, and all readers and writers build on those two. Writers
 * replace, insert or erase single lines, so other lines come back unchanged, except that all take
 * the first line's line end and a last line without one gains it.
 */
#include "platform/IniDocument.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "text/TextUtil.h"

namespace {

const std::string UTF8_BOM = "\xEF\xBB\xBF";

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// Also drops carriage returns mixed into the trailing blanks, so " a=b \r" becomes "a=b" and a
// line with a stray CR reads like one without.
std::string_view TrimBlanks(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B])) ++B;
  while (E > B && (IsBlank(S[E - 1]) || S[E - 1] == '\r')) --E;
  return S.substr(B, E - B);
}

// Expects a trimmed line: a ";" or "#" after other text starts no comment, so "a=1 ;x" has the
// value "1 ;x".
bool IsComment(std::string_view Trimmed) { return !Trimmed.empty() && (Trimmed[0] == ';' || Trimmed[0] == '#'); }

// True when Line is a section header; Name receives the name between the brackets.
bool IsSectionLine(std::string_view Line, std::string_view& Name) {
  std::string_view T = TrimBlanks(Line);
  if (T.size() < 2 || T[0] != '[') return false;
  // The name ends at the first "]" and the rest is ignored, so "[main] ; note" is section "main",
  // and "[]" gives an empty name.
  size_t Close = T.find(']');
  if (Close == std::string_view::npos) return false;
  Name = TrimBlanks(T.substr(1, Close - 1));
  return true;
}

// True when Line is a name=value line; Name and Value receive the parts around the first "=", trimmed.
bool IsValueLine(std::string_view Line, std::string_view& Name, std::string_view& Value) {
  std::string_view T = TrimBlanks(Line);
  // A line starting with "[" is never a value, even when it lacks its "]" and so is no header
  // either; every lookup skips such a line.
  if (T.empty() || IsComment(T) || T[0] == '[') return false;
  size_t Eq = T.find('=');
  if (Eq == std::string_view::npos) return false;
  Name = TrimBlanks(T.substr(0, Eq));
  Value = TrimBlanks(T.substr(Eq + 1));
  return !Name.empty();
}

}  // namespace

void TIniDocument::Parse(const std::string& Text) {
  FLines.clear();
  FHasBom = false;
  FLineEnd = "\n";
  std::string_view S(Text);
  if (S.compare(0, UTF8_BOM.size(), UTF8_BOM) == 0) {
    FHasBom = true;
    S.remove_prefix(UTF8_BOM.size());
  }
  // The style comes from the first line only: for "a\r\nb\n" every line is written back with CR
  // LF.
  size_t FirstLf = S.find('\n');
  if (FirstLf != std::string_view::npos && FirstLf > 0 && S[FirstLf - 1] == '\r') FLineEnd = "\r\n";
  size_t Pos = 0;
  while (Pos < S.size()) {
    size_t Lf = S.find('\n', Pos);
    size_t End = Lf == std::string_view::npos ? S.size() : Lf;
    size_t LineEnd = End;
    if (LineEnd > Pos && S[LineEnd - 1] == '\r') --LineEnd;
    FLines.emplace_back(S.substr(Pos, LineEnd - Pos));
    // A final LF ends the loop without adding an empty line, so "a\nb\n" and "a\nb" both give two
    // lines.
    Pos = Lf == std::string_view::npos ? S.size() : Lf + 1;
  }
}

void TIniDocument::LoadFromFile(const std::string& FileName, size_t MaxBytes) {
  Parse(ReadRegularFile(FileName, MaxBytes).value_or(std::string()));
}

std::string TIniDocument::Text() const {
  std::string Out;
  size_t Size = FHasBom ? UTF8_BOM.size() : 0;
  for (const std::string& L : FLines) Size += L.size() + FLineEnd.size();
  Out.reserve(Size);
  if (FHasBom) Out += UTF8_BOM;
  for (const std::string& L : FLines) {
    Out += L;
    Out += FLineEnd;
  }
  return Out;
}

void TIniDocument::SaveToFile(const std::string& FileName, unsigned Mode, bool Sync) const {
  WriteFileAtomically(FileName, Text(), Mode, Sync);
}

// Matches the first header whose name equals Section without regard to case and stops at the next
// header of any name, so later duplicates are never reached. For [a], x=1, [b], y=2 and Section
// "A": Header 0, Begin 1, End 2. A missing section leaves Header -1 and Begin and End at 0.
TIniDocument::TSectionRange TIniDocument::FindSection(const std::string& Section) const {
  TSectionRange R;
  const int N = static_cast<int>(FLines.size());
  for (int I = 0; I < N; ++I) {
    std::string_view Name;
    if (!IsSectionLine(FLines[I], Name)) continue;
    if (R.Header >= 0) {
      R.End = I;
      return R;
    }
    if (TextUtil::SameText(Name, Section)) {
      R.Header = I;
      R.Begin = I + 1;
    }
  }
  if (R.Header >= 0) R.End = N;
  return R;
}

int TIniDocument::FindName(const TSectionRange& R, const std::string& Name, std::string_view* Value) const {
  if (R.Header < 0) return -1;
  for (int I = R.Begin; I < R.End; ++I) {
    std::string_view K, V;
    if (IsValueLine(FLines[I], K, V) && TextUtil::SameText(K, Name)) {
      if (Value) *Value = V;
      return I;
    }
  }
  return -1;
}

bool TIniDocument::SectionExists(const std::string& Section) const { return FindSection(Section).Header >= 0; }

bool TIniDocument::ValueExists(const std::string& Section, const std::string& Name) const {
  return FindName(FindSection(Section), Name) >= 0;
}

bool TIniDocument::FindValue(const std::string& Section, const std::string& Name, std::string_view& Value) const {
  return FindName(FindSection(Section), Name, &Value) >= 0;
}

std::string TIniDocument::ReadString(const std::string& Section, const std::string& Name,
                                     const std::string& Default) const {
  std::string_view V;
  return FindValue(Section, Name, V) ? std::string(V) : Default;
}

std::vector<std::string> TIniDocument::ReadNames(const std::string& Section) const {
  std::vector<std::string> Names;
  TSectionRange R = FindSection(Section);
  if (R.Header < 0) return Names;
  for (int I = R.Begin; I < R.End; ++I) {
    std::string_view K, V;
    if (IsValueLine(FLines[I], K, V)) Names.emplace_back(K);
  }
  return Names;
}

std::vector<std::string> TIniDocument::ReadSections() const {
  std::vector<std::string> Names;
  for (const std::string& L : FLines) {
    std::string_view Name;
    if (IsSectionLine(L, Name)) Names.emplace_back(Name);
  }
  return Names;
}

void TIniDocument::AppendSectionHeader(const std::string& Section) {
  // A blank line keeps the new section apart from the one before it.
  if (!FLines.empty() && !TrimBlanks(FLines.back()).empty()) FLines.emplace_back();
  FLines.push_back("[" + Section + "]");
}

void TIniDocument::AddSection(const std::string& Section) {
  if (FindSection(Section).Header < 0) AppendSectionHeader(Section);
}

void TIniDocument::WriteString(const std::string& Section, const std::string& Name, const std::string& Value) {
  TSectionRange R = FindSection(Section);
  if (R.Header < 0) {
    AppendSectionHeader(Section);
    FLines.push_back(Name + "=" + Value);
    return;
  }
  int K = FindName(R, Name);
  if (K >= 0) {
    std::string_view Key, V;
    // The line is rebuilt from the trimmed key, so the indent and the blanks around "=" on that
    // line are lost: " Key = old" becomes "Key=new".
    IsValueLine(FLines[K], Key, V);
    FLines[K] = std::string(Key) + "=" + Value;
    return;
  }
  // Steps back over blank lines at the section's end: for [a], x=1, "", [b], End is 3, At stops at
  // 2 and the new entry follows x=1. Comment lines at the end are not skipped.
  int At = R.End;
  while (At > R.Begin && TrimBlanks(FLines[At - 1]).empty()) --At;
  FLines.insert(FLines.begin() + At, Name + "=" + Value);
}

bool TIniDocument::DeleteValue(const std::string& Section, const std::string& Name) {
  // Removes only the first matching line; a later duplicate of the name then becomes the one
  // ReadString sees.
  int K = FindName(FindSection(Section), Name);
  if (K < 0) return false;
  FLines.erase(FLines.begin() + K);
  return true;
}

bool TIniDocument::EraseSection(const std::string& Section) {
  TSectionRange R = FindSection(Section);
  if (R.Header < 0) return false;
  // Erases the header and everything up to the next header, including the blank lines after the
  // section; only the first of duplicate sections goes.
  FLines.erase(FLines.begin() + R.Header, FLines.begin() + R.End);
  return true;
}
