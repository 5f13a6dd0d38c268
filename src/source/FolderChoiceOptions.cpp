#include "source/FolderChoiceOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/Log.h"
#include "source/FileSourceOptions.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/IniKeys.h"

namespace fs = std::filesystem;

namespace {

std::string Escaped(const std::string& Name) { return TextUtil::EscapeControlChars(Name); }

}  // namespace

TFolderChoiceOptions::TFolderChoiceOptions() : FScanner(std::make_unique<TFolderScanner>()) {}

const TIniKeys<TFolderChoiceOptions>& TFolderChoiceOptions::Keys() {
  static const TIniKeys<TFolderChoiceOptions> KEYS = {
      IniKeys::Text("DataFolder", &TFolderChoiceOptions::FDataFolder),
      IniKeys::Bool("Recursive", &TFolderChoiceOptions::FRecursive),
      // A file without "Filter" names an extension ("Ext"): one that is not empty and not "all" gives
      // "*." + Ext, otherwise every file.
      IniKeys::Custom<TFolderChoiceOptions>(
          "Filter",
          {[](const TFolderChoiceOptions& O, TMyIniFile& Ini, const std::string& Section) {
             Ini.WriteString(Section, "Filter", O.FFilter);
           },
           [](TFolderChoiceOptions& O, const TMyIniFile& Ini, const std::string& Section) {
             O.FFilter = Ini.ReadString(Section, "Filter", "");
             if (O.FFilter.empty()) {
               const std::string Ext = Ini.ReadString(Section, "Ext", "");
               O.FFilter = (!Ext.empty() && Ext != "all") ? "*." + Ext : "*.*";
             }
           },
           [](const TFolderChoiceOptions& A, const TFolderChoiceOptions& B) { return A.FFilter == B.FFilter; }}),
      IniKeys::Bool("MoveFiles", &TFolderChoiceOptions::FMoveFiles).NotCompared(),
      IniKeys::Text("MoveToFolder", &TFolderChoiceOptions::FMoveToFolder).NotCompared(),
      IniKeys::Integer("Parallel", &TFolderChoiceOptions::FParallel, 1, 1, MAX_PARALLEL),
  };
  return KEYS;
}

void TFolderChoiceOptions::Save(TMyIniFile& Ini, const std::string& Section) { SaveKeys(Keys(), *this, Ini, Section); }

void TFolderChoiceOptions::CopyMemorySettings(const TSourceSetChoiceOptions& From) {
  if (const auto* F = dynamic_cast<const TFolderChoiceOptions*>(&From)) {
    FFileNameAsColumn = F->FFileNameAsColumn;
    FWithoutExt = F->FWithoutExt;
  }
}

void TFolderChoiceOptions::SetParallel(int Value) {
  if (Value < 1 || Value > MAX_PARALLEL)
    throw EConvertError("Parallel " + std::to_string(Value) + " is out of range: allowed are whole numbers from 1 to " +
                        std::to_string(MAX_PARALLEL) + ".");
  FParallel = Value;
}

void TFolderChoiceOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  LoadKeys(Keys(), *this, Ini, Section);
  AfterLoad();
}

bool TFolderChoiceOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TFolderChoiceOptions*>(&Other);
  return O && SameKeys(Keys(), *this, *O);
}

void TFolderChoiceOptions::AfterLoad() {
  FScanner->Reset();
  FScanner->SetFolder(FDataFolder.empty() ? std::string() : FDataFolder + "/");
  FScanner->SetFilter(FFilter);
  FScanner->SetRecursive(FRecursive);
  FScanner->Scan();
  FRelativeNames.Clear();
  for (const std::string& F : FScanner->Files().Items()) FRelativeNames.Add(ToRelativeName(F));
}

std::string TFolderChoiceOptions::ToRelativeName(const std::string& Name) const {
  size_t P = FDataFolder.empty() ? std::string::npos : Name.find(FDataFolder);
  if (P == std::string::npos) return Name;
  std::string Rest = Name.substr(P + FDataFolder.size());
  size_t Skip = Rest.find_first_not_of('/');
  return Skip == std::string::npos ? std::string() : Rest.substr(Skip);
}

std::string TFolderChoiceOptions::ToFullName(const std::string& Name) const {
  if (!FDataFolder.empty() && Name.find(FDataFolder) != std::string::npos) return Name;
  size_t Skip = Name.find_first_not_of('/');
  std::string Rest = Skip == std::string::npos ? std::string() : Name.substr(Skip);
  if (!FDataFolder.empty() && FDataFolder.back() == '/') return FDataFolder + Rest;
  return FDataFolder + "/" + Rest;
}

std::string TFolderChoiceOptions::ItemBaseName(const std::string& Name) const {
  std::string Relative = ToRelativeName(Name);
  size_t Skip = Relative.find_first_not_of('/');
  Relative = Skip == std::string::npos ? std::string() : Relative.substr(Skip);
  // The extension of the file name itself (a folder named "x.xml.d" keeps its name).
  size_t Slash = Relative.rfind('/');
  size_t Dot = Relative.rfind('.');
  if (Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash)) Relative.erase(Dot);
  return Relative;
}

void TFolderChoiceOptions::PrepareItem(TSourceOptionsBase& SourceOptions, int Index) {
  if (auto* File = dynamic_cast<TFileSourceOptions*>(&SourceOptions)) {
    File->SetFileNameAsColumn(FFileNameAsColumn);
    File->SetWithoutExt(FWithoutExt);
  }
  if (Index < 0 || Index >= FScanner->Files().Count())
    throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
  std::string Name = ToFullName(FScanner->Files().Strings(Index));
  if (auto* Source = dynamic_cast<TSourceOptions*>(&SourceOptions)) Source->SetSourceFile(Name);
}

int TFolderChoiceOptions::IndexOfFile(const std::string& Name) const { return FScanner->Files().IndexOf(ToFullName(Name)); }

std::string MoveFileNoReplace(const std::string& Source, const std::string& Target) {
  if (::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0) return "";
  if (errno == EEXIST) return MOVE_TARGET_EXISTS;
  if (errno == EINVAL || errno == ENOSYS) {
    // No atomic no-replace rename on this file system: a hard link refuses an existing target too.
    if (::link(Source.c_str(), Target.c_str()) == 0) {
      ::unlink(Source.c_str());
      return "";
    }
    if (errno == EEXIST) return MOVE_TARGET_EXISTS;
  }
  if (errno != EXDEV) return std::strerror(errno);
  // Another file system: copy into a new file (never over an existing one), then remove the source.
  int In = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (In < 0) return std::strerror(errno);
  struct stat St {};
  ::fstat(In, &St);
  int Out = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, St.st_mode & 07777);
  if (Out < 0) {
    std::string Reason = errno == EEXIST ? MOVE_TARGET_EXISTS : std::strerror(errno);
    ::close(In);
    return Reason;
  }
  char Buffer[1 << 16];
  std::string Reason;
  for (;;) {
    ssize_t N = ::read(In, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) {
      Reason = std::strerror(errno);
      break;
    }
    if (N == 0) break;
    for (ssize_t Done = 0; Done < N;) {
      ssize_t W = ::write(Out, Buffer + Done, static_cast<size_t>(N - Done));
      if (W < 0 && errno == EINTR) continue;
      if (W < 0) {
        Reason = std::strerror(errno);
        break;
      }
      Done += W;
    }
    if (!Reason.empty()) break;
  }
  ::close(In);
  if (Reason.empty() && ::fsync(Out) != 0) Reason = std::strerror(errno);
  if (::close(Out) != 0 && Reason.empty()) Reason = std::strerror(errno);
  if (!Reason.empty()) {
    ::unlink(Target.c_str());
    return Reason;
  }
  ::unlink(Source.c_str());
  return "";
}

std::string TFolderChoiceOptions::RunRefusal() const {
  if (!FMoveFiles) return "";
  const std::string Folder = TextUtil::Trim(FMoveToFolder);
  if (Folder.empty())
    return "MoveFiles is on but MoveToFolder is empty: there is no folder to move the loaded files to. Nothing was "
           "loaded.";
  std::error_code Ec;
  if (!fs::is_directory(Folder, Ec))
    return "The Move To Folder \"" + Folder + "\" (MoveToFolder) does not exist or is no folder. Nothing was loaded.";
  if (::access(Folder.c_str(), W_OK | X_OK) != 0)
    return "The Move To Folder \"" + Folder + "\" (MoveToFolder) can not be written: " + std::strerror(errno) +
           ". Nothing was loaded.";
  if (!FDataFolder.empty() && fs::equivalent(Folder, FDataFolder, Ec))
    return "The Move To Folder \"" + Folder + "\" (MoveToFolder) is the data folder. Nothing was loaded.";
  return "";
}

std::vector<TAfterRunLine> TFolderChoiceOptions::MoveConvertedFiles(const std::vector<std::string>& Names) {
  std::vector<TAfterRunLine> Lines;
  if (!FMoveFiles) return Lines;
  const std::string Folder = TextUtil::Trim(FMoveToFolder);
  for (const std::string& Name : Names) {
    const fs::path File = fs::path(Name).filename();
    std::string Target = (fs::path(Folder) / File).string();
    std::string Reason = MoveFileNoReplace(Name, Target);
    // A file of the same name is there already (an earlier run, another subfolder): keep both.
    for (int N = 1; Reason == MOVE_TARGET_EXISTS && N <= MAX_NAME_SUFFIX; ++N) {
      const std::string Suffixed = File.stem().string() + "_" + std::to_string(N) + File.extension().string();
      Target = (fs::path(Folder) / Suffixed).string();
      Reason = MoveFileNoReplace(Name, Target);
    }
    if (Reason.empty()) {
      Lines.push_back({"Move file " + Escaped(Name) + " to " + Escaped(Target), false});
    } else {
      Lines.push_back({"Move file " + Escaped(Name) + " to " + Escaped(Folder) + " failed: " + Reason +
                           ". The rows of " + Escaped(Name) +
                           " are loaded; move the file away by hand, or the next run loads it again.",
                       true});
    }
  }
  return Lines;
}
