/*
 * Joins a folder choice, which lists a session's files, with one source options object that is
 * pointed at each file in turn. Setup builds or takes both parts. Load restores the choice first
 * and then the source options, so that the source can be aimed at the choice's first file.
 * SelectItem moves the source to a given file and rereads its columns, and most other operations
 * hand off to the choice options.
 */
#include "source/NItemSourceSetOptions.h"

#include "engine/session/ConvertSessionObjectFactory.h"
#include "source/SourceOptions.h"
#include "text/Exception.h"
#include "textfile/MyIniFile.h"

namespace {

// Only a TSourceOptions carries a set type; any other source options object is left as it is.
void GiveSetType(TSourceOptionsBase* Options, const std::string& SetType) {
  if (auto* Source = dynamic_cast<TSourceOptions*>(Options)) Source->SetSetType(SetType);
}

}  // namespace

void TNItemSourceSetOptions::Setup(TConvertSessionObjectFactory& Factory, const std::string& SourceType,
                                   const std::string& SetType) {
  TSourceSetOptions::Setup(Factory, SourceType, SetType);
  GiveSetType(FSourceOptions.get(), SetType);
  std::unique_ptr<TDataConvertModel> Choice = Factory.NewSourceSetChoiceOptions(SourceType);
  auto* Typed = dynamic_cast<TSourceSetChoiceOptions*>(Choice.get());
  if (!Typed) throw Exception("Class type of the source set choice of " + SourceType + " is not a TSourceSetChoiceOptions");
  // Ownership moves from Choice to FChoiceOptions only after the type check, so the exception
  // above still lets Choice delete the object; releasing first keeps both smart pointers from
  // owning it.
  Choice.release();
  FChoiceOptions.reset(Typed);
}

void TNItemSourceSetOptions::Setup(std::unique_ptr<TSourceOptionsBase> SourceOptions,
                                   std::unique_ptr<TSourceSetChoiceOptions> ChoiceOptions, const std::string& SourceType,
                                   const std::string& SetType) {
  FSourceType = SourceType;
  FSetType = SetType;
  FSourceOptions = std::move(SourceOptions);
  GiveSetType(FSourceOptions.get(), SetType);
  FChoiceOptions = std::move(ChoiceOptions);
}

void TNItemSourceSetOptions::Save(TMyIniFile& Ini, const std::string& Section) {
  FChoiceOptions->Save(Ini, Section);
  FSourceOptions->Save(Ini, Section);
}

void TNItemSourceSetOptions::Load(const TMyIniFile& Ini, const std::string& Section) {
  FChoiceOptions->Load(Ini, Section);
  // An N-to-N set keeps the source keys only when it maps columns; without the key each file shows
  // its own columns.
  if (FSetType == "SetTypeNTo1" || Ini.ValueExists(Section, "MapColumns")) FSourceOptions->Load(Ini, Section);
  // Aiming the source at the choice's first non-empty file lets the AfterLoad below read that
  // file's columns and sample.
  if (auto* Source = dynamic_cast<TSourceOptions*>(FSourceOptions.get())) Source->SetSourceFile(FChoiceOptions->GetFirstFile());
  FSourceOptions->AfterLoad();
}

bool TNItemSourceSetOptions::SameAs(const TDataConvertModel& Other) const {
  const auto* O = dynamic_cast<const TNItemSourceSetOptions*>(&Other);
  return O && FChoiceOptions->SameAs(*O->FChoiceOptions) && FSourceOptions->SameAs(*O->FSourceOptions);
}

void TNItemSourceSetOptions::AfterLoad() { FChoiceOptions->AfterLoad(); }

void TNItemSourceSetOptions::CopyMemorySettings(const TSourceSetOptions& Other) {
  if (const auto* O = dynamic_cast<const TNItemSourceSetOptions*>(&Other)) FChoiceOptions->CopyMemorySettings(*O->FChoiceOptions);
}

bool TNItemSourceSetOptions::SameItems(const TSourceSetOptions& Other) const {
  const auto* O = dynamic_cast<const TNItemSourceSetOptions*>(&Other);
  // Order counts: the same files listed in another order are not the same items.
  return O && GetRelativeNames().Items() == O->GetRelativeNames().Items();
}

std::string TNItemSourceSetOptions::RunRefusal() const { return FChoiceOptions->RunRefusal(); }

bool TNItemSourceSetOptions::MovesFiles() const { return FChoiceOptions && FChoiceOptions->MovesFiles(); }

std::vector<TAfterRunLine> TNItemSourceSetOptions::AfterConvertAll(const std::vector<std::string>& SucceededNames) {
  return FChoiceOptions->MoveConvertedFiles(SucceededNames);
}

void TNItemSourceSetOptions::SelectItem(int Index) {
  FChoiceOptions->PrepareItem(*FSourceOptions, Index);
  auto* Source = dynamic_cast<TSourceOptions*>(FSourceOptions.get());
  // With the selection cleared, the next PrepareConvert finds Columns empty and selects every
  // column of this file, so each file keeps its own columns.
  if (FSetType == "SetTypeNToN" && Source && !Source->MapColumns()) Source->ClearSelection();
  FSourceOptions->AfterLoad();
}
