#pragma once
// The controllers of one convert session, made by the session object factory for its convert type,
// in their fixed order (also the order of the form mapper): source set, destination set, item map,
// field map, preview, row selection, execute, miscellaneous. A change reported by one controller
// refreshes the ones that depend on it (source set -> destination set, item map, field map, preview;
// destination set -> item map, field map; field map -> preview).
#include <array>
#include <memory>
#include <string>

#include "gui/wizard/DataConvertController.h"
#include "sessions/ConvertSessionSaveLoadAgent.h"

class TConvertSession;
class TConvertSessionObjectFactory;
class TConvertUIPackage;
class TSessionManager;

class TConvertSessionViewConfiguration : public TObject {
public:
  enum TControllerIndex { ciSourceSet, ciDestSet, ciItemMap, ciFieldMap, ciPreview, ciRowsSelect, ciExecute, ciMisc, ciCount };

  //! None of Session, Package, Factory and Manager is owned; all must outlive the configuration.
  TConvertSessionViewConfiguration(TConvertSession& Session, TConvertUIPackage& Package,
                                   TConvertSessionObjectFactory& Factory, TSessionManager& Manager);
  ~TConvertSessionViewConfiguration() override;

  //! The file into the session, then the session into the pages.
  void LoadSession(const std::string& FileName);
  //! The run page's "Save Session".
  bool SaveSession();
  //! The run page's "Close": true when the wizard may close.
  bool CloseQuery();
  //! Every controller's SaveSessionOptions.
  void SaveSessionOptions();
  //! Runs the session through the execute controller; false when it did not run or failed.
  bool Execute();
  void Stop();
  //! The destination set controller's view command.
  void View();

  TDataConvertController* Controller(TControllerIndex Index) const { return FControllers[Index].get(); }
  TConvertSessionFormMapper& Mapper() { return FMapper; }

private:
  void Refresh(TControllerIndex Changed);

  TConvertSession& FSession;
  std::array<std::unique_ptr<TDataConvertController>, ciCount> FControllers;
  TConvertSessionFormMapper FMapper;
  std::unique_ptr<TConvertSessionSaveLoadAgent> FAgent;
};

//! The execute concern's controller as the configuration drives it.
class TExecuteController : public TDataConvertController {
public:
  //! Runs the session; false when it did not run or failed.
  virtual bool Execute() = 0;
  virtual void Stop() = 0;
};
