#include "db/oracle/OciLibrary.h"

#include <dlfcn.h>
#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "db/DBError.h"

namespace {

// Folders of Instant Client installations (zip and package layouts), newest last.
const char* const INSTANT_CLIENT_PATTERNS[] = {"/opt/oracle/instantclient*", "/usr/lib/oracle/*/client64/lib"};

std::vector<std::string> GlobFolders(const char* Pattern) {
  std::vector<std::string> Out;
  glob_t G{};
  if (glob(Pattern, GLOB_ONLYDIR, nullptr, &G) == 0)
    for (size_t I = 0; I < G.gl_pathc; ++I) Out.emplace_back(G.gl_pathv[I]);
  globfree(&G);
  return Out;
}

// Places tried after the loader's own search: each folder with every name.
std::vector<std::string> CandidateFolders() {
  std::vector<std::string> Folders;
  if (const char* Home = std::getenv("ORACLE_HOME"); Home && *Home) {
    Folders.push_back(std::string(Home) + "/lib");
    Folders.emplace_back(Home);
  }
  for (const char* Pattern : INSTANT_CLIENT_PATTERNS) {
    std::vector<std::string> Found = GlobFolders(Pattern);
    Folders.insert(Folders.end(), Found.rbegin(), Found.rend());
  }
  return Folders;
}

template <typename Fn>
void Resolve(void* Library, const std::string& Path, Fn& Target, const char* Symbol) {
  dlerror();
  void* Address = dlsym(Library, Symbol);
  if (!Address) {
    dlclose(Library);
    throw EDatabaseError("The Oracle client library " + Path + " lacks the function " + Symbol +
                         ": install a complete, current Oracle Instant Client");
  }
  Target = reinterpret_cast<Fn>(Address);
}

// What to do when the loader's reason Why is the missing system library libaio, which the client
// needs under the name libaio.so.1; empty for another reason.
std::string LibaioHint(const std::string& Why) {
  if (Why.find("libaio") == std::string::npos) return "";
  return "the system library libaio is missing: install the package libaio1 (libaio1t64 or libaio on some "
         "systems); where the package libaio1t64 installs only libaio.so.1t64, link libaio.so.1 to it in the "
         "same folder (ln -s libaio.so.1t64 libaio.so.1, as root)";
}

// Why a client library that exists could not be loaded, and what to do about it.
std::string UnloadableClientMessage(const std::string& Path, const std::string& Why) {
  const std::string Folder = Path.substr(0, Path.rfind('/'));
  std::string Message = "Can not load the Oracle client library found in " + Folder + ": " + Why +
                        ". The libraries it needs are looked up through the loader's path: add " + Folder +
                        " to LD_LIBRARY_PATH (export LD_LIBRARY_PATH=" + Folder + ":$LD_LIBRARY_PATH)";
  if (const std::string Hint = LibaioHint(Why); !Hint.empty()) Message += "; " + Hint;
  return Message;
}

TOciApi Load() {
  void* Library = nullptr;
  std::string Path;
  std::string FirstError;     // the loader's answer for the plain names
  std::string FoundPath;      // the first candidate file that exists but did not load
  std::string FoundError;
  auto Try = [&](const std::string& Name, bool IsPath) {
    Library = dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Library) {
      Path = Name;
      return true;
    }
    const char* Why = dlerror();
    if (IsPath) {
      if (FoundPath.empty() && access(Name.c_str(), F_OK) == 0) {
        FoundPath = Name;
        FoundError = Why ? Why : "";
      }
    } else if (FirstError.empty() && Why) {
      FirstError = Why;
    }
    return false;
  };
  for (const std::string& Name : OciLibraryNames())
    if (Try(Name, false)) break;
  if (!Library)
    for (const std::string& Folder : CandidateFolders()) {
      for (const std::string& Name : OciLibraryNames())
        if (Try(Folder + "/" + Name, true)) break;
      if (Library) break;
    }
  if (!Library && !FoundPath.empty()) throw EDatabaseError(UnloadableClientMessage(FoundPath, FoundError));
  // Found through LD_LIBRARY_PATH (or the system's folders), but a library it needs is missing.
  if (const std::string Hint = LibaioHint(FirstError); !Library && !Hint.empty())
    throw EDatabaseError("Can not load the Oracle client library libclntsh.so (" + FirstError + "): " + Hint);
  if (!Library)
    throw EDatabaseError(std::string("Can not load the Oracle client library libclntsh.so: install Oracle Instant Client "
                                     "and add its folder to LD_LIBRARY_PATH") +
                         (FirstError.empty() ? std::string() : " (" + FirstError + ")"));
  TOciApi Api;
  Resolve(Library, Path, Api.EnvNlsCreate, "OCIEnvNlsCreate");
  Resolve(Library, Path, Api.HandleAlloc, "OCIHandleAlloc");
  Resolve(Library, Path, Api.HandleFree, "OCIHandleFree");
  Resolve(Library, Path, Api.DescriptorAlloc, "OCIDescriptorAlloc");
  Resolve(Library, Path, Api.DescriptorFree, "OCIDescriptorFree");
  Resolve(Library, Path, Api.ServerAttach, "OCIServerAttach");
  Resolve(Library, Path, Api.ServerDetach, "OCIServerDetach");
  Resolve(Library, Path, Api.SessionBegin, "OCISessionBegin");
  Resolve(Library, Path, Api.SessionEnd, "OCISessionEnd");
  Resolve(Library, Path, Api.AttrSet, "OCIAttrSet");
  Resolve(Library, Path, Api.AttrGet, "OCIAttrGet");
  Resolve(Library, Path, Api.StmtPrepare2, "OCIStmtPrepare2");
  Resolve(Library, Path, Api.StmtRelease, "OCIStmtRelease");
  Resolve(Library, Path, Api.BindByName2, "OCIBindByName2");
  Resolve(Library, Path, Api.DefineByPos2, "OCIDefineByPos2");
  Resolve(Library, Path, Api.StmtExecute, "OCIStmtExecute");
  Resolve(Library, Path, Api.StmtFetch2, "OCIStmtFetch2");
  Resolve(Library, Path, Api.ParamGet, "OCIParamGet");
  Resolve(Library, Path, Api.ErrorGet, "OCIErrorGet");
  Resolve(Library, Path, Api.TransCommit, "OCITransCommit");
  Resolve(Library, Path, Api.TransRollback, "OCITransRollback");
  Resolve(Library, Path, Api.ServerVersion, "OCIServerVersion");
  Resolve(Library, Path, Api.Ping, "OCIPing");
  Resolve(Library, Path, Api.Break, "OCIBreak");
  Resolve(Library, Path, Api.LobCreateTemporary, "OCILobCreateTemporary");
  Resolve(Library, Path, Api.LobFreeTemporary, "OCILobFreeTemporary");
  Resolve(Library, Path, Api.LobWrite2, "OCILobWrite2");
  Resolve(Library, Path, Api.LobGetLength2, "OCILobGetLength2");
  Resolve(Library, Path, Api.LobRead2, "OCILobRead2");
  Resolve(Library, Path, Api.DateTimeConstruct, "OCIDateTimeConstruct");
  return Api;
}

}  // namespace

const std::vector<std::string>& OciLibraryNames() {
  static const std::vector<std::string> NAMES = {"libclntsh.so",      "libclntsh.so.23.1", "libclntsh.so.21.1",
                                                 "libclntsh.so.19.1", "libclntsh.so.18.1", "libclntsh.so.12.1",
                                                 "libclntsh.so.11.1"};
  return NAMES;
}

const TOciApi& LoadOciApi() {
  // A failed search is tried again on the next connection (the user may install the client meanwhile).
  static std::mutex Lock;
  static TOciApi Api;
  static bool Loaded = false;
  std::lock_guard<std::mutex> Guard(Lock);
  if (!Loaded) {
    Api = Load();
    Loaded = true;
  }
  return Api;
}
