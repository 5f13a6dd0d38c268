#pragma once
// The source side of a session: one item, or a set of items (the files of a folder). Concrete
// classes (one item, N items) belong to the XML source and are created by the session object
// factory by their registered names "U1ItemSourceSetOptions.T1ItemSourceSetOptions" and
// "UNItemSourceSetOptions.TNItemSourceSetOptions"; the factory then calls Setup.
#include <memory>
#include <string>
#include <vector>

#include "engine/model/DataConvertModel.h"
#include "engine/model/SourceOptionsBase.h"

class TConvertSessionObjectFactory;

//! A line an after-run step reports for the run's log; Failed marks a step that did not happen.
struct TAfterRunLine {
  std::string Text;
  bool Failed = false;
};

class TSourceSetOptions : public TDataConvertModel {
public:
  //! Called by the factory right after creation: keeps the source type and the set type
  //! ("SetTypeNTo1", "SetTypeNToN"; empty for one item) and obtains the source options through
  //! Factory.NewSourceOptions. Subclasses extend it (choice options of a set).
  virtual void Setup(TConvertSessionObjectFactory& Factory, const std::string& SourceType, const std::string& SetType);

  //! Why the session cannot run as it is set (a setting of the after-run step that cannot work);
  //! empty when it can. Asked before the first item, so a refused run changes nothing.
  virtual std::string RunRefusal() const { return ""; }
  //! Called after a run with the names of the items that converted without failure; answers what it
  //! did, line by line, for the run's log (a failed step makes the run fail).
  virtual std::vector<TAfterRunLine> AfterConvertAll(const std::vector<std::string>& SucceededNames) {
    (void)SucceededNames;
    return {};
  }
  //! AfterConvertAll moves the files of the items it is given away (they are taken as loaded).
  virtual bool MovesFiles() const { return false; }
  //! How many items load at once (1: one after another, the default).
  virtual int Parallel() const { return 1; }
  //! True when Other lists the same items in the same order (another session loaded from the same
  //! definition, whose folder was scanned again).
  virtual bool SameItems(const TSourceSetOptions& Other) const { return ItemCount() == Other.ItemCount(); }
  //! Takes Other's settings that live only in memory (another session of the same definition, read
  //! back from a file, gets what the file cannot hold).
  virtual void CopyMemorySettings(const TSourceSetOptions& Other) { (void)Other; }
  //! Makes item Index the current one (its file becomes the source options' file).
  virtual void SelectItem(int Index) = 0;
  virtual int ItemCount() const = 0;
  //! The source file (one item) or the data folder (a set).
  virtual std::string SourceDescription() const = 0;

  const std::string& SourceType() const { return FSourceType; }
  const std::string& SetType() const { return FSetType; }
  TSourceOptionsBase* SourceOptions() const { return FSourceOptions.get(); }

protected:
  std::string FSourceType;
  std::string FSetType;
  std::unique_ptr<TSourceOptionsBase> FSourceOptions;
};
