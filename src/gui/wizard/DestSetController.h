#pragma once
// The destination set concern of a session that writes every item into one destination: it
// forwards to the controller the session object factory makes for the destination type (the table
// destination's TTableDestController) and passes its changes on as its own.
#include <memory>

#include "gui/wizard/TypedController.h"

class TDestSetOptions;
class TUIPackage;

class T1ItemDestSetController
    : public TTypedController<TDestSetOptions, TUIPackage, TDataConvertView, TDestController> {
public:
  static constexpr const char* QUALIFIED_NAME = "U1ItemDestSetController.T1ItemDestSetController";
  std::string ClassName() const override { return "T1ItemDestSetController"; }

  //! Given the destination set options; makes the destination type's controller for their options.
  void SetOptions(TDataConvertModel* Options) override;
  void InitUI() override {}
  void InitUIForSubControllers() override;
  void SourceChanged() override;
  void SelectRecordTable() override;
  void SetIncludedColumns(std::function<std::vector<bool>()> Included) override;
  void View() override;

  TDestController* ItemController() const { return FItem.get(); }

private:
  std::unique_ptr<TDestController> FItem;
};
