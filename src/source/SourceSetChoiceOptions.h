#pragma once
// Ways to choose the set of source files of a folder session. The folder choice is this product's.
#include <string>

#include <vector>

#include "engine/model/DataConvertModel.h"
#include "engine/model/SourceSetOptions.h"
#include "text/StringList.h"

class TSourceOptionsBase;

class TSourceSetChoiceOptions : public TDataConvertModel {
public:
  // Virtual operations in their fixed order, after the option model's.
  virtual std::string ToRelativeName(const std::string& Name) const { return Name; }
  virtual std::string ToFullName(const std::string& Name) const { return Name; }
  virtual std::string GetFirstFile() const = 0;
  virtual int GetFileCount() const = 0;
  //! Points the source options at file Index of the set.
  virtual void PrepareItem(TSourceOptionsBase& SourceOptions, int Index) = 0;
  //! Position of the file Name in the set, -1 when absent.
  virtual int IndexOfFile(const std::string& Name) const = 0;
  //! The files' names relative to the data folder (the list itself, not a copy).
  virtual const TStringList& GetRelativeNames() const = 0;
  virtual std::string GetDataFolder() const = 0;
  virtual std::string ItemBaseName(const std::string& Name) const { return Name; }
  //! How many files of the set load at once (1: one after another).
  virtual int Parallel() const { return 1; }
  //! Takes From's settings that live only in memory (not in the session file).
  virtual void CopyMemorySettings(const TSourceSetChoiceOptions& From) { (void)From; }
  //! Why the after-run handling cannot work as set; empty when it can (see TSourceSetOptions).
  virtual std::string RunRefusal() const { return ""; }
  //! After a run: handles the files of the items that converted without failure; answers the lines
  //! for the run's log.
  virtual std::vector<TAfterRunLine> MoveConvertedFiles(const std::vector<std::string>& Names) {
    (void)Names;
    return {};
  }
  //! MoveConvertedFiles moves files.
  virtual bool MovesFiles() const { return false; }
};
