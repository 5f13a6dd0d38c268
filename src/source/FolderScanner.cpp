/*
 * Lists a folder's matching files in sorted order and records the first file whose size is not
 * zero. It descends into subfolders only when recursive is set. SetFolder adds the trailing slash,
 * Reset clears the results, and Scan appends to them, so calling Scan twice without Reset lists
 * every file twice.
 */
#include "source/FolderScanner.h"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <system_error>
#include <vector>

#include "text/Exception.h"

namespace fs = std::filesystem;

namespace {

//! Subfolder nesting beyond which a scan does not descend (a guard against pathological trees).
constexpr int MAX_SCAN_DEPTH = 256;

//! From the last "." of the name on; empty when the name has no ".".
std::string ExtensionOf(const std::string& Name) {
  size_t P = Name.rfind('.');
  return P == std::string::npos ? std::string() : Name.substr(P);
}

}  // namespace

void TFolderScanner::SetFolder(const std::string& Folder) {
  FFolder = Folder;
  if (!FFolder.empty() && FFolder.back() != '/') FFolder += '/';
}

void TFolderScanner::Reset() {
  FFileCount = 0;
  FFirstFile.clear();
  FFiles.Clear();
}

void TFolderScanner::Scan() {
  // An empty folder name stands for no folder (not the file system's root).
  if (FFolder.empty() || FFolder == "/") return;
  ScanFolder(FFolder, 0);
}

void TFolderScanner::ScanFolder(const std::string& Folder, int Depth) {
  // For the mask "*.xml" this gives ".xml"; "*.*" gives ".*", which turns off both name checks
  // below.
  std::string FilterExt = ExtensionOf(FFilter);
  std::vector<std::string> Files, Folders;
  std::error_code Ec;
  for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::string Name = It->path().filename().string();
    std::error_code E2;
    if (It->is_directory(E2)) {
      // Symbolic links to folders are not descended into, which keeps a link that points back up
      // the tree from recursing.
      if (!It->is_symlink(E2)) Folders.push_back(Name);
    } else if (It->is_regular_file(E2)) {
      Files.push_back(Name);
    }
  }
  std::sort(Files.begin(), Files.end());
  std::sort(Folders.begin(), Folders.end());

  for (const std::string& Name : Files) {
    if (Name.find("DS_Store") != std::string::npos) continue;
    if (FilterExt != ".*") {
      // fnmatch ignores case here, so "*.xml" passes "A.XML", but the next check then rejects it
      // because ".XML" differs from ".xml".
      if (fnmatch(FFilter.c_str(), Name.c_str(), FNM_CASEFOLD) != 0) continue;
      if (ExtensionOf(Name) != FilterExt) continue;
    }
    std::string Full = Folder + Name;
    ++FFileCount;
    FFiles.Add(Full);
    if (FFirstFile.empty()) {
      std::ifstream In(Full, std::ios::binary | std::ios::ate);
      if (!In) throw EInOutError("Cannot open file: " + Full);
      if (In.tellg() > 0) FFirstFile = Full;
    }
  }
  if (!FRecursive || Depth >= MAX_SCAN_DEPTH) return;
  for (const std::string& Name : Folders) ScanFolder(Folder + Name + "/", Depth + 1);
}
