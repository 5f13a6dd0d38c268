#include "logon/OracleClient.h"

#include <glob.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "text/TextUtil.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? std::string(V) : std::string();
}

bool IsDir(const std::string& P) {
  std::error_code Ec;
  return !P.empty() && fs::is_directory(P, Ec);
}

bool IsFile(const std::string& P) {
  std::error_code Ec;
  return !P.empty() && fs::is_regular_file(P, Ec);
}

bool HasClientLibrary(const std::string& Folder) {
  return IsFile(JoinPath(Folder, "libclntsh.so")) || IsFile(JoinPath(Folder, "lib/libclntsh.so"));
}

std::vector<std::string> GlobFolders(const std::string& Pattern) {
  std::vector<std::string> Out;
  glob_t G{};
  if (glob(Pattern.c_str(), GLOB_ONLYDIR, nullptr, &G) == 0) {
    for (size_t I = 0; I < G.gl_pathc; ++I) Out.emplace_back(G.gl_pathv[I]);
  }
  globfree(&G);
  return Out;
}

// The home folder of an installed client when ORACLE_HOME names none: the last (newest by name)
// Instant Client folder, then a folder of LD_LIBRARY_PATH holding the client library.
std::string FindInstalledHome() {
  std::string Found;
  for (const auto& F : GlobFolders("/opt/oracle/instantclient*"))
    if (HasClientLibrary(F)) Found = F;
  if (!Found.empty()) return Found;
  for (const auto& F : GlobFolders("/usr/lib/oracle/*/client64"))
    if (HasClientLibrary(F)) Found = F;
  if (!Found.empty()) return Found;
  for (const auto& F : TextUtil::Split(Env("LD_LIBRARY_PATH"), ":")) {
    if (F.empty() || !HasClientLibrary(F)) continue;
    // A Full client keeps the library in <home>/lib, an Instant Client in its home folder itself.
    fs::path P(F);
    if (P.filename() == "lib" && IsDir((P.parent_path() / "network").string())) return P.parent_path().string();
    return F;
  }
  return "";
}

enum class TTokKind { Ident, Number, Minus, Dot, LParen, RParen, Equal, Other };

struct TToken {
  TTokKind Kind;
  std::string Text;
};

bool IsIdentStart(unsigned char C) { return std::isalpha(C) || C == '_' || C >= 0x80; }
bool IsIdentChar(unsigned char C) { return std::isalnum(C) || C == '_' || C == '$' || C == '#' || C >= 0x80; }

// Tokens of tnsnames.ora text; blanks and comments ("#" to the end of the line) are skipped.
std::vector<TToken> Tokenize(const std::string& S) {
  std::vector<TToken> Out;
  size_t I = 0;
  const size_t N = S.size();
  while (I < N) {
    unsigned char C = static_cast<unsigned char>(S[I]);
    if (C <= ' ') { ++I; continue; }
    if (C == '#') {
      while (I < N && S[I] != '\n') ++I;
      continue;
    }
    if (IsIdentStart(C)) {
      size_t B = I;
      while (I < N && IsIdentChar(static_cast<unsigned char>(S[I]))) ++I;
      Out.push_back({TTokKind::Ident, S.substr(B, I - B)});
      continue;
    }
    if (std::isdigit(C)) {
      size_t B = I;
      while (I < N && std::isdigit(static_cast<unsigned char>(S[I]))) ++I;
      Out.push_back({TTokKind::Number, S.substr(B, I - B)});
      continue;
    }
    if (C == '"' || C == '\'') {
      size_t B = I++;
      while (I < N && static_cast<unsigned char>(S[I]) != C) ++I;
      if (I < N) ++I;
      Out.push_back({TTokKind::Other, S.substr(B, I - B)});
      continue;
    }
    TTokKind K = C == '-' ? TTokKind::Minus : C == '.' ? TTokKind::Dot : C == '(' ? TTokKind::LParen
               : C == ')' ? TTokKind::RParen : C == '=' ? TTokKind::Equal : TTokKind::Other;
    Out.push_back({K, std::string(1, static_cast<char>(C))});
    ++I;
  }
  return Out;
}

}  // namespace

std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (Folder.empty() || Folder.back() == '/') return Folder + Name;
  return Folder + "/" + Name;
}

std::string Dequote(const std::string& Text) {
  std::string S = TextUtil::Trim(Text);
  if (!S.empty() && S.front() == '"') {
    S.erase(0, 1);
    if (!S.empty() && S.back() == '"') S.pop_back();
  }
  return S;
}

std::string OracleHomeValue(const std::string& Name) {
  if (TextUtil::SameText(Name, "ORACLE_HOME")) {
    std::string Home = Dequote(Env("ORACLE_HOME"));
    if (IsDir(Home)) return Home;
    return FindInstalledHome();
  }
  // The installation names its network folder only through the environment on this platform.
  return "";
}

std::string GetOracleHome() { return OracleHomeValue("ORACLE_HOME"); }

std::string GetTnsAdmin() {
  std::string V = OracleHomeValue("TNS_ADMIN");
  if (V.empty()) V = Dequote(Env("TNS_ADMIN"));
  return V;
}

bool SqlLoaderExists() {
  std::string Home = GetOracleHome();
  if (!Home.empty() && access(JoinPath(JoinPath(Home, "bin"), "sqlldr").c_str(), X_OK) == 0) return true;
  if (!Home.empty() && access(JoinPath(Home, "sqlldr").c_str(), X_OK) == 0) return true;
  for (const auto& Dir : TextUtil::Split(Env("PATH"), ":"))
    if (!Dir.empty() && access(JoinPath(Dir, "sqlldr").c_str(), X_OK) == 0) return true;
  return false;
}

void ParseTnsNames(const std::string& Text, TStringList& List) {
  // Lines that are comments after trimming are dropped first, so a "#" inside them cannot
  // confuse the scan.
  std::string Kept;
  std::istringstream In(Text);
  std::string Line;
  while (std::getline(In, Line)) {
    std::string T = TextUtil::Trim(Line);
    if (!T.empty() && T[0] == '#') continue;
    Kept += Line;
    Kept += '\n';
  }
  List.Clear();
  try {
    int Depth = 0;
    std::string Alias;
    bool AfterDot = false;
    for (const TToken& T : Tokenize(Kept)) {
      switch (T.Kind) {
        case TTokKind::Ident:
        case TTokKind::Number:
        case TTokKind::Minus:
          if (Depth == 0) {
            if (AfterDot) {
              if (!TextUtil::SameText(T.Text, "WORLD")) Alias += "." + T.Text;
            } else {
              Alias += T.Text;
            }
          }
          break;
        case TTokKind::LParen: ++Depth; break;
        case TTokKind::RParen: if (Depth > 0) --Depth; break;
        case TTokKind::Equal:
          if (Depth == 0) {
            if (!Alias.empty()) List.Add(Alias);
            Alias.clear();
          }
          break;
        default: break;
      }
      AfterDot = T.Kind == TTokKind::Dot;
    }
  } catch (...) {
    // A damaged file gives the aliases found before the damage.
  }
}

void GetOCIAliases(TStringList& List) {
  std::string File;
  std::string TnsAdmin = GetTnsAdmin();
  if (!TnsAdmin.empty()) File = JoinPath(TnsAdmin, "tnsnames.ora");
  if (!IsFile(File)) {
    std::string Home = GetOracleHome();
    if (Home.empty()) return;
    File = JoinPath(Home, "network/admin/tnsnames.ora");
    if (!IsFile(File)) File = JoinPath(Home, "net80/admin/tnsnames.ora");
    if (!IsFile(File)) return;
  }
  std::ifstream F(File, std::ios::binary);
  if (!F) return;
  std::ostringstream Buf;
  Buf << F.rdbuf();
  ParseTnsNames(Buf.str(), List);
}

std::string LogonErrorWithClientHint(const std::string& Message, const std::string& Protocol) {
  if (Protocol == "OCI Connect" && GetOracleHome().empty())
    return Message + "\r\nCan not connect with protocol \"OCI Connect\", please try with protocol \"TCP/IP Connect\".";
  return Message;
}
