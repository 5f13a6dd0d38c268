#pragma once
// The wizard's side of saving and loading: the ordered list of page controllers and the agent that
// moves a session between its file, its option objects and the pages.
#include <string>
#include <vector>

#include "text/Object.h"

class TTaskSession;
class TSessionManager;

//! A wizard page's controller as this flow sees it (the wizard implements it).
class TSessionController : public TObject {
public:
  //! Option objects into the page's controls.
  virtual void LoadSessionOptions() = 0;
  //! The page's controls into the option objects.
  virtual void SaveSessionOptions() = 0;
  //! True when the page's input is complete; otherwise the page has shown its own message.
  virtual bool Validate() = 0;
};

class TConvertSessionFormMapper : public TObject {
public:
  //! Not owned.
  void AddController(TSessionController* Controller) { FControllers.push_back(Controller); }
  //! Each controller in order. A failing one is logged as "Class: <class>.LoadSessionOptions, <error>"
  //! and raises "Can not load session".
  void LoadSessionOptions();
  //! Likewise with ".SaveSessionOptions" and "Can not save session".
  void SaveSessionOptions();
  //! Stops at the first controller that answers false.
  bool Validate();
  const std::vector<TSessionController*>& Controllers() const { return FControllers; }

private:
  std::vector<TSessionController*> FControllers;
};

class TConvertSessionSaveLoadAgent : public TObject {
public:
  //! None of the three is owned.
  TConvertSessionSaveLoadAgent(TTaskSession& Session, TConvertSessionFormMapper& Mapper, TSessionManager& Manager)
      : FSession(Session), FMapper(Mapper), FManager(Manager) {}

  //! The file into the session, then the session into the pages.
  void LoadSession(const std::string& FileName);
  //! The run page's "Save Session": validate, pages into options, the save dialog.
  bool SaveSession();
  //! Closing the wizard: true when it may close. A changed session that holds work asks "Save",
  //! "Discard" or "Cancel"; Save closes only once the session is saved.
  bool CloseQuery();

private:
  TTaskSession& FSession;
  TConvertSessionFormMapper& FMapper;
  TSessionManager& FManager;
};
