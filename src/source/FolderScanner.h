#pragma once
// Lists the files of a folder that match a file mask, optionally with its subfolders (depth first,
// after the files of the parent). Names are sorted within each folder so that runs are repeatable.
#include <string>

#include "text/Object.h"
#include "text/StringList.h"

class TFolderScanner : public TObject {
public:
  //! Folder to search; a "/" is appended when missing.
  void SetFolder(const std::string& Folder);
  //! File mask such as "*.xml" or "*.*".
  void SetFilter(const std::string& Filter) { FFilter = Filter; }
  void SetRecursive(bool Value) { FRecursive = Value; }
  //! Forgets the files found.
  void Reset();
  //! Appends the matching files to Files. A name containing "DS_Store" is skipped; with a mask other
  //! than "*.*" the extension must equal the mask's exactly (case counts). Raises EInOutError when
  //! the first non-empty file cannot be opened to learn its size.
  void Scan();

  const std::string& Folder() const { return FFolder; }
  const std::string& Filter() const { return FFilter; }
  bool Recursive() const { return FRecursive; }
  //! Full names of the files found, in the order found.
  const TStringList& Files() const { return FFiles; }
  int FileCount() const { return FFileCount; }
  //! The first file found whose size is not zero; empty when there is none.
  const std::string& FirstFile() const { return FFirstFile; }

private:
  void ScanFolder(const std::string& Folder, int Depth);

  std::string FFolder;
  std::string FFilter = "*.*";
  bool FRecursive = false;
  TStringList FFiles;
  int FFileCount = 0;
  std::string FFirstFile;
};
