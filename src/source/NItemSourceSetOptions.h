#pragma once
// The source side of a folder session: the folder choice lists the files, and each item points the
// one source options object at its file.
#include <memory>

#include "engine/model/SourceSetOptions.h"
#include "source/SourceSetChoiceOptions.h"

class TNItemSourceSetOptions : public TSourceSetOptions {
public:
  //! Obtains the source options, gives them the set type, and obtains the choice options.
  void Setup(TConvertSessionObjectFactory& Factory, const std::string& SourceType, const std::string& SetType) override;
  //! Setup without a factory: takes the given objects (tests, tools).
  void Setup(std::unique_ptr<TSourceOptionsBase> SourceOptions, std::unique_ptr<TSourceSetChoiceOptions> ChoiceOptions,
             const std::string& SourceType, const std::string& SetType);

  //! The choice options' keys, then the source options' keys, in the same section.
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  //! Loads (and rescans) the choice, loads the source options (an N-to-N set only when the file holds
  //! "MapColumns="), points them at the first non-empty file and reads its columns and sample.
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;
  //! Rescans the folder.
  void AfterLoad() override;
  //! The choice options' refusal.
  std::string RunRefusal() const override;
  //! Moves the files of the items that converted without failure (when so configured).
  std::vector<TAfterRunLine> AfterConvertAll(const std::vector<std::string>& SucceededNames) override;
  bool MovesFiles() const override;
  //! Points the source options at file Index and reads its columns and sample; in an N-to-N set
  //! without MapColumns each file contributes all of its columns.
  void SelectItem(int Index) override;
  int ItemCount() const override { return FChoiceOptions->GetFileCount(); }
  int Parallel() const override { return FChoiceOptions->Parallel(); }
  //! The same relative file names in the same order.
  bool SameItems(const TSourceSetOptions& Other) const override;
  //! The choice options' (the file-name column switches).
  void CopyMemorySettings(const TSourceSetOptions& Other) override;
  //! The data folder.
  std::string SourceDescription() const override { return FChoiceOptions->GetDataFolder(); }

  int IndexOfFile(const std::string& Name) const { return FChoiceOptions->IndexOfFile(Name); }
  const TStringList& GetRelativeNames() const { return FChoiceOptions->GetRelativeNames(); }
  std::string ItemBaseName(const std::string& Name) const { return FChoiceOptions->ItemBaseName(Name); }
  TSourceSetChoiceOptions* ChoiceOptions() const { return FChoiceOptions.get(); }

private:
  std::unique_ptr<TSourceSetChoiceOptions> FChoiceOptions;
};
