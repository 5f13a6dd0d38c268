#include "platform/UserRegistry.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>

#include "platform/AppFolders.h"
#include "platform/FileDescriptor.h"
#include "platform/IniDocument.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

namespace {

constexpr unsigned STORE_FILE_MODE = 0600;

std::mutex& StoreLock() {
  static std::mutex M;
  return M;
}

// Holds an exclusive advisory lock on the store's lock file for one read-modify-write.
class TStoreFileLock {
public:
  explicit TStoreFileLock(const std::string& StoreFile) {
    FFd.Reset(::open((StoreFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, STORE_FILE_MODE));
    if (FFd) ::flock(FFd.Get(), LOCK_EX);
  }
  TStoreFileLock(const TStoreFileLock&) = delete;
  TStoreFileLock& operator=(const TStoreFileLock&) = delete;

private:
  TFileDescriptor FFd;
};

std::string NormalizeKey(const std::string& Key) {
  size_t B = 0, E = Key.size();
  while (B < E && Key[B] == '\\') ++B;
  while (E > B && Key[E - 1] == '\\') --E;
  return Key.substr(B, E - B);
}

// Escapes what an INI line cannot carry: control characters, backslashes, edge blanks, and in names
// the "=" and a leading "[", ";" or "#".
std::string Encode(const std::string& S, bool IsName) {
  std::string Out;
  for (size_t I = 0; I < S.size(); ++I) {
    unsigned char C = static_cast<unsigned char>(S[I]);
    bool Edge = I == 0 || I + 1 == S.size();
    bool Escape = C < 32 || C == 127 || (C == ' ' && Edge) ||
                  (IsName && (C == '=' || (I == 0 && (C == '[' || C == ';' || C == '#'))));
    if (C == '\\') Out += "\\\\";
    else if (Escape) {
      Out += fmt::format("\\x{:02X}", C);
    } else Out += static_cast<char>(C);
  }
  return Out;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

std::string Decode(const std::string& S) {
  std::string Out;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '\\' && I + 1 < S.size() && S[I + 1] == '\\') {
      Out += '\\';
      ++I;
    } else if (S[I] == '\\' && I + 3 < S.size() && S[I + 1] == 'x' && HexDigit(S[I + 2]) >= 0 &&
               HexDigit(S[I + 3]) >= 0) {
      Out += static_cast<char>(HexDigit(S[I + 2]) * 16 + HexDigit(S[I + 3]));
      I += 3;
    } else Out += S[I];
  }
  return Out;
}

TIniDocument LoadStore() {
  TIniDocument Doc;
  Doc.LoadFromFile(TUserRegistry::FileName());
  return Doc;
}

// Runs Change on the store's content and writes it back when Change returns true.
void ModifyStore(const std::function<bool(TIniDocument&)>& Change) {
  std::lock_guard<std::mutex> Guard(StoreLock());
  std::string File = TUserRegistry::FileName();
  ForceFolder(File.substr(0, File.rfind('/')));
  TStoreFileLock FileLock(File);
  TIniDocument Doc;
  Doc.LoadFromFile(File);
  if (Change(Doc)) Doc.SaveToFile(File, STORE_FILE_MODE);
}

TIniDocument ReadStore() {
  std::lock_guard<std::mutex> Guard(StoreLock());
  return LoadStore();
}

}  // namespace

std::string TUserRegistry::FileName() { return UserConfigFolder() + "/Corvanti/registry.ini"; }

bool TUserRegistry::KeyExists(const std::string& Key) {
  std::string K = NormalizeKey(Key);
  TIniDocument Doc = ReadStore();
  if (Doc.SectionExists(K)) return true;
  for (const auto& S : Doc.ReadSections())
    if (TextUtil::StartsText(K + "\\", S)) return true;
  return false;
}

void TUserRegistry::CreateKey(const std::string& Key) {
  std::string K = NormalizeKey(Key);
  ModifyStore([&](TIniDocument& Doc) {
    if (Doc.SectionExists(K)) return false;
    Doc.AddSection(K);
    return true;
  });
}

void TUserRegistry::DeleteKey(const std::string& Key) {
  std::string K = NormalizeKey(Key);
  ModifyStore([&](TIniDocument& Doc) {
    std::vector<std::string> Doomed;
    for (const auto& S : Doc.ReadSections())
      if (!S.empty() && (TextUtil::SameText(S, K) || TextUtil::StartsText(K + "\\", S))) Doomed.push_back(S);
    for (const auto& N : Doomed) Doc.EraseSection(N);
    return !Doomed.empty();
  });
}

std::vector<std::string> TUserRegistry::GetKeyNames(const std::string& Key) {
  std::string Prefix = NormalizeKey(Key) + "\\";
  std::vector<std::string> Out;
  TIniDocument Doc = ReadStore();
  for (const auto& S : Doc.ReadSections()) {
    if (S.size() <= Prefix.size() || !TextUtil::StartsText(Prefix, S)) continue;
    std::string Rest = S.substr(Prefix.size());
    std::string Child = Rest.substr(0, Rest.find('\\'));
    bool Seen = false;
    for (const auto& O : Out) Seen = Seen || TextUtil::SameText(O, Child);
    if (!Seen && !Child.empty()) Out.push_back(Child);
  }
  return Out;
}

std::vector<std::string> TUserRegistry::GetValueNames(const std::string& Key) {
  std::vector<std::string> Out;
  for (const auto& N : ReadStore().ReadNames(NormalizeKey(Key))) Out.push_back(Decode(N));
  return Out;
}

bool TUserRegistry::ValueExists(const std::string& Key, const std::string& Name) {
  return ReadStore().ValueExists(NormalizeKey(Key), Encode(Name, true));
}

std::string TUserRegistry::ReadString(const std::string& Key, const std::string& Name, const std::string& Default) {
  TIniDocument Doc = ReadStore();
  std::string K = NormalizeKey(Key), N = Encode(Name, true);
  if (!Doc.ValueExists(K, N)) return Default;
  return Decode(Doc.ReadString(K, N, ""));
}

void TUserRegistry::WriteString(const std::string& Key, const std::string& Name, const std::string& Value) {
  std::string K = NormalizeKey(Key), N = Encode(Name, true), V = Encode(Value, false);
  ModifyStore([&](TIniDocument& Doc) {
    if (Doc.ValueExists(K, N) && Doc.ReadString(K, N, "") == V) return false;
    Doc.WriteString(K, N, V);
    return true;
  });
}

bool TUserRegistry::DeleteValue(const std::string& Key, const std::string& Name) {
  std::string K = NormalizeKey(Key), N = Encode(Name, true);
  bool Existed = false;
  ModifyStore([&](TIniDocument& Doc) {
    Existed = Doc.DeleteValue(K, N);
    return Existed;
  });
  return Existed;
}

std::vector<std::pair<std::string, std::string>> TUserRegistry::OpenValues(const std::string& Key) {
  const std::string K = NormalizeKey(Key);
  std::vector<std::pair<std::string, std::string>> Values;
  ModifyStore([&](TIniDocument& Doc) {
    if (!Doc.SectionExists(K)) {
      Doc.AddSection(K);
      return true;
    }
    for (const std::string& N : Doc.ReadNames(K)) Values.emplace_back(Decode(N), Decode(Doc.ReadString(K, N, "")));
    return false;
  });
  return Values;
}

void TUserRegistry::WriteValues(const std::string& Key, const std::vector<std::pair<std::string, std::string>>& Values) {
  const std::string K = NormalizeKey(Key);
  ModifyStore([&](TIniDocument& Doc) {
    bool Changed = !Doc.SectionExists(K);
    if (Changed) Doc.AddSection(K);
    for (const auto& [Name, Value] : Values) {
      const std::string N = Encode(Name, true), V = Encode(Value, false);
      if (Doc.ValueExists(K, N) && Doc.ReadString(K, N, "") == V) continue;
      Doc.WriteString(K, N, V);
      Changed = true;
    }
    return Changed;
  });
}

std::string ReadRegString(const std::string& Key, const std::string& ValueName) {
  std::string K = NormalizeKey(Key), N = Encode(ValueName, true);
  std::string Result;
  ModifyStore([&](TIniDocument& Doc) {
    if (Doc.ValueExists(K, N)) {
      Result = Decode(Doc.ReadString(K, N, ""));
      return false;
    }
    Doc.WriteString(K, N, "");
    return true;
  });
  return Result;
}

void WriteRegString(const std::string& Key, const std::string& ValueName, const std::string& Text) {
  TUserRegistry::WriteString(Key, ValueName, Text);
}
