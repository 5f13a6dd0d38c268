#include "engine/model/MyIniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

const std::string UTF8_BOM = "\xEF\xBB\xBF";

// The file split into lines, with what is needed to write it back in its own style.
struct TIniText {
  std::vector<std::string> Lines;  // without line ends
  bool HasBom = false;
  std::string LineEnd = "\n";
};

bool ReadWholeFile(const std::string& FileName, std::string& Content) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  std::ostringstream S;
  S << In.rdbuf();
  Content = S.str();
  return true;
}

TIniText ParseText(std::string Content) {
  TIniText T;
  if (Content.compare(0, UTF8_BOM.size(), UTF8_BOM) == 0) {
    T.HasBom = true;
    Content.erase(0, UTF8_BOM.size());
  }
  size_t FirstLf = Content.find('\n');
  if (FirstLf != std::string::npos && FirstLf > 0 && Content[FirstLf - 1] == '\r') T.LineEnd = "\r\n";
  size_t Pos = 0;
  while (Pos < Content.size()) {
    size_t Lf = Content.find('\n', Pos);
    size_t End = Lf == std::string::npos ? Content.size() : Lf;
    size_t LineEnd = End;
    if (LineEnd > Pos && Content[LineEnd - 1] == '\r') --LineEnd;
    T.Lines.emplace_back(Content, Pos, LineEnd - Pos);
    Pos = Lf == std::string::npos ? Content.size() : Lf + 1;
  }
  return T;
}

TIniText LoadText(const std::string& FileName) {
  std::string Content;
  if (!ReadWholeFile(FileName, Content)) return {};
  return ParseText(std::move(Content));
}

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string_view TrimBlanks(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B])) ++B;
  while (E > B && (IsBlank(S[E - 1]) || S[E - 1] == '\r')) --E;
  return S.substr(B, E - B);
}

bool IsComment(std::string_view Trimmed) {
  return !Trimmed.empty() && (Trimmed[0] == ';' || Trimmed[0] == '#');
}

// True when Line is a section header; Name receives the name between the brackets.
bool IsSectionLine(std::string_view Line, std::string_view& Name) {
  std::string_view T = TrimBlanks(Line);
  if (T.size() < 2 || T[0] != '[') return false;
  size_t Close = T.find(']');
  if (Close == std::string_view::npos) return false;
  Name = TrimBlanks(T.substr(1, Close - 1));
  return true;
}

// True when Line is a key line; Key and Value receive the parts around the first "=", trimmed.
bool IsKeyLine(std::string_view Line, std::string_view& Key, std::string_view& Value) {
  std::string_view T = TrimBlanks(Line);
  if (T.empty() || IsComment(T) || T[0] == '[') return false;
  size_t Eq = T.find('=');
  if (Eq == std::string_view::npos) return false;
  Key = TrimBlanks(T.substr(0, Eq));
  Value = TrimBlanks(T.substr(Eq + 1));
  return !Key.empty();
}

// Range [Begin, End) of the lines that belong to the first section named Section (header excluded);
// Header is the header's line index, or -1 when the section is missing.
struct TSectionRange {
  int Header = -1;
  int Begin = 0;
  int End = 0;
};

TSectionRange FindSection(const TIniText& T, const std::string& Section) {
  TSectionRange R;
  const int N = static_cast<int>(T.Lines.size());
  for (int I = 0; I < N; ++I) {
    std::string_view Name;
    if (!IsSectionLine(T.Lines[I], Name)) continue;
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

int FindKey(const TIniText& T, const TSectionRange& R, const std::string& Key, std::string_view* Value = nullptr) {
  if (R.Header < 0) return -1;
  for (int I = R.Begin; I < R.End; ++I) {
    std::string_view K, V;
    if (IsKeyLine(T.Lines[I], K, V) && TextUtil::SameText(K, Key)) {
      if (Value) *Value = V;
      return I;
    }
  }
  return -1;
}

// Cuts S to at most Max code points without splitting a UTF-8 sequence.
std::string CutToLength(std::string_view S, size_t Max) {
  if (S.size() <= Max) return std::string(S);
  size_t Count = 0, Pos = 0;
  while (Pos < S.size() && Count < Max) {
    unsigned char C = static_cast<unsigned char>(S[Pos]);
    size_t Len = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 1;
    if (Pos + Len > S.size()) Len = 1;
    Pos += Len;
    ++Count;
  }
  return std::string(S.substr(0, Pos));
}

}  // namespace

TMyIniFile::TMyIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

std::string TMyIniFile::ReadString(const std::string& Section, const std::string& Key,
                                   const std::string& Default) const {
  TIniText T = LoadText(FFileName);
  std::string_view V;
  if (FindKey(T, FindSection(T, Section), Key, &V) < 0) return Default;
  return CutToLength(V, MAX_VALUE_LENGTH);
}

int64_t TMyIniFile::ReadInteger(const std::string& Section, const std::string& Key, int64_t Default) const {
  std::string S = ReadString(Section, Key, "");
  int64_t V = 0;
  return TextUtil::TryStrToInt64(S, V) ? V : Default;
}

bool TMyIniFile::ReadBool(const std::string& Section, const std::string& Key, bool Default) const {
  std::string S = ReadString(Section, Key, "");
  int64_t V = 0;
  if (TextUtil::TryStrToInt64(S, V)) return V != 0;
  if (TextUtil::SameText(S, "true")) return true;
  if (TextUtil::SameText(S, "false")) return false;
  return Default;
}

bool TMyIniFile::SectionExists(const std::string& Section) const {
  TIniText T = LoadText(FFileName);
  return FindSection(T, Section).Header >= 0;
}

bool TMyIniFile::ValueExists(const std::string& Section, const std::string& Key) const {
  TIniText T = LoadText(FFileName);
  return FindKey(T, FindSection(T, Section), Key) >= 0;
}

std::vector<std::string> TMyIniFile::ReadSection(const std::string& Section) const {
  TIniText T = LoadText(FFileName);
  TSectionRange R = FindSection(T, Section);
  std::vector<std::string> Keys;
  if (R.Header < 0) return Keys;
  for (int I = R.Begin; I < R.End; ++I) {
    std::string_view K, V;
    if (IsKeyLine(T.Lines[I], K, V)) Keys.emplace_back(K);
  }
  return Keys;
}

std::vector<std::string> TMyIniFile::ReadSections() const {
  TIniText T = LoadText(FFileName);
  std::vector<std::string> Names;
  for (const std::string& L : T.Lines) {
    std::string_view Name;
    if (IsSectionLine(L, Name)) Names.emplace_back(Name);
  }
  return Names;
}

namespace {

// Writes T over FileName through a temporary file in the same folder and a rename, so that a failed
// write never leaves a half-written session file behind.
void SaveText(const std::string& FileName, const TIniText& T, unsigned Mode, bool ModeGiven) {
  std::string Content;
  size_t Size = T.HasBom ? 3 : 0;
  for (const std::string& L : T.Lines) Size += L.size() + T.LineEnd.size();
  Content.reserve(Size);
  if (T.HasBom) Content += UTF8_BOM;
  for (const std::string& L : T.Lines) {
    Content += L;
    Content += T.LineEnd;
  }

  struct stat St {};
  mode_t FileMode = static_cast<mode_t>(Mode);
  if (!ModeGiven && ::stat(FileName.c_str(), &St) == 0) FileMode = St.st_mode & 07777;

  std::string Temp = FileName + ".tmp" + std::to_string(::getpid());
  FILE* F = std::fopen(Temp.c_str(), "wb");
  if (!F) throw EInOutError("Cannot write file \"" + FileName + "\": " + std::strerror(errno));
  ::chmod(Temp.c_str(), FileMode);
  bool Ok = std::fwrite(Content.data(), 1, Content.size(), F) == Content.size();
  Ok = (std::fflush(F) == 0) && Ok;
  int Err = errno;
  std::fclose(F);
  if (!Ok || std::rename(Temp.c_str(), FileName.c_str()) != 0) {
    if (Ok) Err = errno;
    std::remove(Temp.c_str());
    throw EInOutError("Cannot write file \"" + FileName + "\": " + std::strerror(Err));
  }
}

}  // namespace

void TMyIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
  TIniText T = LoadText(FFileName);
  TSectionRange R = FindSection(T, Section);
  std::string Line = Key + "=" + Value;
  if (R.Header < 0) {
    if (!T.Lines.empty() && !TrimBlanks(T.Lines.back()).empty()) T.Lines.emplace_back();
    T.Lines.push_back("[" + Section + "]");
    T.Lines.push_back(std::move(Line));
  } else {
    int K = FindKey(T, R, Key);
    if (K >= 0) {
      T.Lines[K] = std::move(Line);
    } else {
      // After the section's last non-blank line, so blank separators stay between sections.
      int At = R.End;
      while (At > R.Begin && TrimBlanks(T.Lines[At - 1]).empty()) --At;
      T.Lines.insert(T.Lines.begin() + At, std::move(Line));
    }
  }
  SaveText(FFileName, T, FMode, FModeGiven);
}

void TMyIniFile::WriteInteger(const std::string& Section, const std::string& Key, int64_t Value) {
  WriteString(Section, Key, std::to_string(Value));
}

void TMyIniFile::WriteBool(const std::string& Section, const std::string& Key, bool Value) {
  WriteString(Section, Key, Value ? "1" : "0");
}

void TMyIniFile::DeleteKey(const std::string& Section, const std::string& Key) {
  TIniText T = LoadText(FFileName);
  int K = FindKey(T, FindSection(T, Section), Key);
  if (K < 0) return;
  T.Lines.erase(T.Lines.begin() + K);
  SaveText(FFileName, T, FMode, FModeGiven);
}

void TMyIniFile::EraseSection(const std::string& Section) {
  TIniText T = LoadText(FFileName);
  TSectionRange R = FindSection(T, Section);
  if (R.Header < 0) return;
  T.Lines.erase(T.Lines.begin() + R.Header, T.Lines.begin() + R.End);
  SaveText(FFileName, T, FMode, FModeGiven);
}
