#pragma once
// The files of one folder (optionally with subfolders) that match a mask, and what happens to them
// after a run. Names relative to the data folder are what the wizard shows.
#include <memory>
#include <string>
#include <vector>

#include "source/FolderScanner.h"
#include "source/SourceSetChoiceOptions.h"

class TFolderChoiceOptions : public TSourceSetChoiceOptions {
public:
  TFolderChoiceOptions();

  //! Highest value of "Parallel".
  static constexpr int MAX_PARALLEL = 64;
  //! Highest suffix tried for a moved file whose name is taken in the target folder.
  static constexpr int MAX_NAME_SUFFIX = 9999;

  //! "DataFolder", "Recursive", "Filter", "MoveFiles", "MoveToFolder", "Parallel", in this order.
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  //! The six keys; without "Filter", "Ext" gives "*." + Ext ("all" or nothing gives "*.*"); "Parallel"
  //! is a whole number from 1 to MAX_PARALLEL (missing: 1), any other value is refused naming key,
  //! value and file; then rescans.
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  //! DataFolder, Filter, Recursive and Parallel equal; the move settings are not compared.
  bool SameAs(const TDataConvertModel& Other) const override;
  //! Rescans the folder and rebuilds RelativeNames.
  void AfterLoad() override;
  std::string ToRelativeName(const std::string& Name) const override;
  std::string ToFullName(const std::string& Name) const override;
  std::string GetFirstFile() const override { return FScanner->FirstFile(); }
  int GetFileCount() const override { return FScanner->FileCount(); }
  void PrepareItem(TSourceOptionsBase& SourceOptions, int Index) override;
  int IndexOfFile(const std::string& Name) const override;
  const TStringList& GetRelativeNames() const override { return FRelativeNames; }
  std::string GetDataFolder() const override { return FDataFolder; }
  //! The relative name without its extension ("sub/a.xml" gives "sub/a").
  std::string ItemBaseName(const std::string& Name) const override;
  //! With MoveFiles: refused when MoveToFolder is empty, is no existing folder, cannot be written
  //! or is the data folder.
  std::string RunRefusal() const override;
  //! With MoveFiles: moves each file into MoveToFolder, never over an existing file: a name that is
  //! taken gets a suffix ("a_1.xml"), so both files are kept. Answers a line per file for the run's
  //! log, a failed move as a failed line that names the file; none raises.
  std::vector<TAfterRunLine> MoveConvertedFiles(const std::vector<std::string>& Names) override;
  bool MovesFiles() const override { return FMoveFiles; }

  const std::string& DataFolder() const { return FDataFolder; }
  void SetDataFolder(const std::string& Value) { FDataFolder = Value; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  bool Recursive() const { return FRecursive; }
  void SetRecursive(bool Value) { FRecursive = Value; }
  bool FileNameAsColumn() const { return FFileNameAsColumn; }
  void SetFileNameAsColumn(bool Value) { FFileNameAsColumn = Value; }
  bool WithoutExt() const { return FWithoutExt; }
  void SetWithoutExt(bool Value) { FWithoutExt = Value; }
  bool MoveFiles() const { return FMoveFiles; }
  void SetMoveFiles(bool Value) { FMoveFiles = Value; }
  const std::string& MoveToFolder() const { return FMoveToFolder; }
  void SetMoveToFolder(const std::string& Value) { FMoveToFolder = Value; }
  const TFolderScanner& Scanner() const { return *FScanner; }
  //! Files that load at once, each over a connection of its own (1: one after another).
  int Parallel() const override { return FParallel; }
  //! FileNameAsColumn and WithoutExt (set from the folder page, never saved).
  void CopyMemorySettings(const TSourceSetChoiceOptions& From) override;
  //! Raises EConvertError for a value outside 1..MAX_PARALLEL.
  void SetParallel(int Value);

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TFolderChoiceOptions>>& Keys();
  std::string FDataFolder;
  std::string FFilter = "*.*";
  bool FRecursive = false;
  bool FFileNameAsColumn = false;
  bool FWithoutExt = false;
  bool FMoveFiles = false;
  std::string FMoveToFolder;
  int FParallel = 1;
  TStringList FRelativeNames;
  std::unique_ptr<TFolderScanner> FScanner;
};

//! The reason MoveFileNoReplace gives when Target exists.
inline constexpr const char* MOVE_TARGET_EXISTS = "the target exists";

//! Moves Source to Target unless Target exists (also across file systems); "" on success, else the
//! reason.
std::string MoveFileNoReplace(const std::string& Source, const std::string& Target);
