#pragma once
// The controller half of a wizard page's concern: it copies between an option object and the
// controls of its UI package, validates the input, and tells its owner (the view configuration)
// when the user changed something, so that dependent controllers refresh.
//
// Lifetime: the option object, the package and the sub-controllers are not owned; the view is.
// A concrete controller that has sub-controllers owns them itself and lists them with
// AddSubController.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/wizard/DataConvertView.h"
#include "sessions/ConvertSessionSaveLoadAgent.h"

class QObject;
class TConvertSession;
class TDataConvertModel;
class TUIPackage;

class TDataConvertController : public TSessionController {
public:
  using TChangeCallback = std::function<void(TDataConvertController* Sender)>;

  TDataConvertController() = default;
  ~TDataConvertController() override;
  TDataConvertController(const TDataConvertController&) = delete;
  TDataConvertController& operator=(const TDataConvertController&) = delete;

  // Virtual operations in their fixed order.
  //! Copies the controls into the options.
  virtual void UIToOptions() {}
  //! Copies the options into the controls (with the view's events off).
  virtual void OptionsToUI() {}
  //! Called once the package is known; concrete controllers create their view here.
  virtual void InitUI() {}
  //! Hands parts of the package to the sub-controllers; raises "Should inherited
  //! InitUIForSubControllers for " + class name when there are sub-controllers.
  virtual void InitUIForSubControllers();
  //! Extra validity test of the options.
  virtual bool CheckOptions() { return true; }
  //! Stores the option object (not owned).
  virtual void SetOptions(TDataConvertModel* Options) { FOptions = Options; }

  //! The session the controller serves (not owned); called by the view configuration before
  //! SetOptions and Init, for controllers that need more than their own option object (the
  //! destination set also reads the source set, the field map and the preview read both).
  virtual void SetConvertSession(TConvertSession* Session) { FSession = Session; }
  //! Refreshes called by the view configuration when the source set, the destination set or the
  //! field map changed (their controllers' change reached it).
  virtual void SourceChanged() {}
  virtual void DestChanged() {}
  virtual void FieldMapChanged() {}

  //! Stores the package, InitUI, connects the view's change to ViewChanged, InitUIForSubControllers.
  void Init(TUIPackage* Package);
  //! UIToOptions, then DoChange.
  void ViewChanged(QObject* Sender);
  //! Calls the change callback, when one is set.
  void DoChange(QObject* Sender);
  //! OptionsToUI, then each sub-controller's; an error is logged and raised as "Can not load session".
  void LoadSessionOptions() override;
  //! Each sub-controller's first, then UIToOptions; an error is logged and raised as "Can not save session".
  void SaveSessionOptions() override;
  //! The view's Validate, CheckOptions, then the sub-controllers' in order; stops at the first false.
  bool Validate() override;
  //! SaveSessionOptions, then DoChange with no sender.
  void Commit();

  void AddSubController(TDataConvertController* Controller) { FSubControllers.push_back(Controller); }
  void SetOnChange(TChangeCallback Callback) { FOnChange = std::move(Callback); }

  TUIPackage* Package() const { return FPackage; }
  TDataConvertModel* Options() const { return FOptions; }
  TDataConvertView* View() const { return FView.get(); }
  TConvertSession* Session() const { return FSession; }
  const std::vector<TDataConvertController*>& SubControllers() const { return FSubControllers; }

protected:
  //! Takes the view and connects its change callback.
  void SetView(std::unique_ptr<TDataConvertView> View);

  TUIPackage* FPackage = nullptr;
  TDataConvertModel* FOptions = nullptr;
  TConvertSession* FSession = nullptr;
  std::unique_ptr<TDataConvertView> FView;
  std::vector<TDataConvertController*> FSubControllers;
  TChangeCallback FOnChange;
};

//! The controller of a source concern.
class TSourceController : public TDataConvertController {
public:
  //! The set type the source serves ("SetType1To1" by default).
  virtual void SetSetType(const std::string& SetType) { FSetType = SetType; }
  //! Puts FileName into the page and loads it (after a download, and the first file of a folder).
  virtual void SetDataFile(const std::string& FileName) { (void)FileName; }
  const std::string& SetType() const { return FSetType; }

protected:
  std::string FSetType = "SetType1To1";
};

//! The controller of a destination concern.
class TDestController : public TDataConvertController {
public:
  //! Selects the table named as the source's record tag, when there is one.
  virtual void SelectRecordTable() {}
  //! Tells a destination that can create a table which source columns the field map includes
  //! (one flag per source column, in source column order).
  virtual void SetIncludedColumns(std::function<std::vector<bool>()> Included) { (void)Included; }
  //! Shows the result of a run (the run page's "View").
  virtual void View() {}
};

//! The controller of a preview concern; the three refreshes are SourceChanged, DestChanged and
//! FieldMapChanged.
class TPreviewController : public TDataConvertController {};

//! A controller that does nothing, for the concerns a convert type leaves empty.
class TNullController : public TDataConvertController {};
