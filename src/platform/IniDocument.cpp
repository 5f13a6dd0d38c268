#include "platform/IniDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "text/Exception.h"
#include "text/TextUtil.h"

using TextUtil::SameText;
using TextUtil::Trim;

void TIniDocument::Parse(const std::string& Text) {
  FSections.clear();
  std::string_view S(Text);
  if (S.size() >= 3 && S.substr(0, 3) == "\xEF\xBB\xBF") S.remove_prefix(3);
  TSection* Current = nullptr;
  size_t Pos = 0;
  while (Pos < S.size()) {
    size_t End = S.find('\n', Pos);
    if (End == std::string_view::npos) End = S.size();
    std::string Line(S.substr(Pos, End - Pos));
    Pos = End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    std::string T = Trim(Line);
    if (T.size() >= 2 && T.front() == '[' && T.back() == ']') {
      FSections.push_back({Trim(T.substr(1, T.size() - 2)), {}});
      Current = &FSections.back();
      continue;
    }
    if (!Current) {
      FSections.push_back({"", {}});
      Current = &FSections.back();
    }
    size_t Eq = T.find('=');
    if (T.empty() || T[0] == ';' || T[0] == '#' || Eq == std::string::npos || Eq == 0) {
      Current->Entries.push_back({"", "", Line});
      continue;
    }
    Current->Entries.push_back({Trim(T.substr(0, Eq)), Trim(T.substr(Eq + 1)), ""});
  }
}

void TIniDocument::LoadFromFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    if (errno == ENOENT || errno == ENOTDIR) { FSections.clear(); return; }
    throw EInOutError("Cannot read \"" + FileName + "\": " + std::strerror(errno));
  }
  std::ostringstream Buf;
  Buf << In.rdbuf();
  Parse(Buf.str());
}

std::string TIniDocument::Text() const {
  std::string Out;
  for (const TSection& Sec : FSections) {
    if (!Sec.Name.empty()) Out += "[" + Sec.Name + "]\n";
    for (const TEntry& E : Sec.Entries) Out += (E.Name.empty() ? E.Raw : E.Name + "=" + E.Value) + "\n";
  }
  return Out;
}

void TIniDocument::SaveToFile(const std::string& FileName, unsigned Mode) const {
  std::string Data = Text();
  std::random_device Rd;
  std::string Temp = FileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(Rd() % 100000);
  int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode & 07777);
  if (Fd < 0) throw EInOutError("Cannot write \"" + FileName + "\": " + std::strerror(errno));
  size_t Done = 0;
  bool Ok = true;
  while (Done < Data.size()) {
    ssize_t N = ::write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      Ok = false;
      break;
    }
    Done += static_cast<size_t>(N);
  }
  int Err = Ok ? 0 : errno;
  if (Ok && ::fsync(Fd) != 0) { Ok = false; Err = errno; }
  if (::fchmod(Fd, Mode & 07777) != 0 && Ok) { Ok = false; Err = errno; }
  if (::close(Fd) != 0 && Ok) { Ok = false; Err = errno; }
  if (Ok && ::rename(Temp.c_str(), FileName.c_str()) != 0) { Ok = false; Err = errno; }
  if (!Ok) {
    ::unlink(Temp.c_str());
    throw EInOutError("Cannot write \"" + FileName + "\": " + std::strerror(Err));
  }
}

const TIniDocument::TSection* TIniDocument::FindSection(const std::string& Section) const {
  for (const TSection& S : FSections)
    if (SameText(S.Name, Section) && (!S.Name.empty() || Section.empty())) return &S;
  return nullptr;
}

TIniDocument::TSection* TIniDocument::FindSection(const std::string& Section) {
  return const_cast<TSection*>(static_cast<const TIniDocument*>(this)->FindSection(Section));
}

bool TIniDocument::ValueExists(const std::string& Section, const std::string& Name) const {
  const TSection* S = FindSection(Section);
  if (!S) return false;
  return std::any_of(S->Entries.begin(), S->Entries.end(),
                     [&](const TEntry& E) { return !E.Name.empty() && SameText(E.Name, Name); });
}

std::string TIniDocument::ReadString(const std::string& Section, const std::string& Name,
                                     const std::string& Default) const {
  const TSection* S = FindSection(Section);
  if (!S) return Default;
  for (const TEntry& E : S->Entries)
    if (!E.Name.empty() && SameText(E.Name, Name)) return E.Value;
  return Default;
}

std::vector<std::string> TIniDocument::ReadNames(const std::string& Section) const {
  std::vector<std::string> Out;
  if (const TSection* S = FindSection(Section))
    for (const TEntry& E : S->Entries)
      if (!E.Name.empty()) Out.push_back(E.Name);
  return Out;
}

TIniDocument::TSection& TIniDocument::AddSection(const std::string& Section) {
  if (TSection* S = FindSection(Section)) return *S;
  FSections.push_back({Section, {}});
  return FSections.back();
}

void TIniDocument::WriteString(const std::string& Section, const std::string& Name, const std::string& Value) {
  TSection& S = AddSection(Section);
  for (TEntry& E : S.Entries)
    if (!E.Name.empty() && SameText(E.Name, Name)) {
      E.Value = Value;
      return;
    }
  // New keys go after the last key, before trailing blank lines that separate sections.
  auto Pos = S.Entries.end();
  while (Pos != S.Entries.begin() && std::prev(Pos)->Name.empty() && Trim(std::prev(Pos)->Raw).empty()) --Pos;
  S.Entries.insert(Pos, {Name, Value, ""});
}

bool TIniDocument::DeleteValue(const std::string& Section, const std::string& Name) {
  TSection* S = FindSection(Section);
  if (!S) return false;
  auto It = std::find_if(S->Entries.begin(), S->Entries.end(),
                         [&](const TEntry& E) { return !E.Name.empty() && SameText(E.Name, Name); });
  if (It == S->Entries.end()) return false;
  S->Entries.erase(It);
  return true;
}

bool TIniDocument::EraseSection(const std::string& Section) {
  auto It = std::find_if(FSections.begin(), FSections.end(),
                         [&](const TSection& S) { return !S.Name.empty() && SameText(S.Name, Section); });
  if (It == FSections.end()) return false;
  FSections.erase(It);
  return true;
}
