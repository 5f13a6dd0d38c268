#pragma once
// The source set concern: one file (1-to-1) or a folder of files (N-to-1). The set controllers wrap
// the controllers of the single-file source and, for a folder, of the folder choice; the N-to-1
// package holds the folder part (bound to the folder page) and the single-file part (bound to the
// first-file page).
#include <memory>

#include "gui/wizard/TypedController.h"
#include "gui/wizard/UIPackage.h"

class TNItemSourceSetOptions;
class TSourceSetOptions;

class TNItemSourceSetUIPackage : public TPartUIPackage {
public:
  //! The folder part (the source type's set-choice package) and the single-file part, whose set
  //! type becomes "SetTypeNTo1".
  void Setup(TConvertSessionObjectFactory& Factory, const TConvertTypeOptions& Options) override;
  void Bind(QWidget* Form) override;
  TUIPackage* FolderPart() const { return FFolderPart.get(); }
  TUIPackage* ItemPart() const { return FItemPart.get(); }

private:
  std::unique_ptr<TUIPackage> FFolderPart;
  std::unique_ptr<TUIPackage> FItemPart;
};

//! One file: forwards to the source type's controller.
class T1ItemSourceSetController
    : public TTypedController<TSourceSetOptions, TUIPackage, TDataConvertView, TSourceController> {
public:
  void SetOptions(TDataConvertModel* Options) override;
  void InitUI() override;
  void InitUIForSubControllers() override;
  void SetDataFile(const std::string& FileName) override;
  TSourceController* ItemController() const { return FItem.get(); }

private:
  std::unique_ptr<TSourceController> FItem;
};

//! The files of a folder: the folder choice and the first file's source.
class TNItemSourceSetController
    : public TTypedController<TNItemSourceSetOptions, TNItemSourceSetUIPackage, TDataConvertView, TSourceController> {
public:
  void SetOptions(TDataConvertModel* Options) override;
  void InitUI() override;
  void InitUIForSubControllers() override;
  void SetDataFile(const std::string& FileName) override;
  //! Points the source options at the folder's first file (its position in the set).
  void SelectFirstFile();

  TDataConvertController* FolderController() const { return FFolder.get(); }
  TSourceController* ItemController() const { return FItem.get(); }

private:
  //! The folder choice changed: the first file goes to the single-file part.
  void FolderChanged();

  std::unique_ptr<TDataConvertController> FFolder;
  std::unique_ptr<TSourceController> FItem;
};
