#pragma once
// The conversion level of the application object: it owns the session object factory (published
// as the process's factory), the session manager and the logon batch-file creator. Construction is two-phase: the constructor only checks that no
// instance exists; Initialize (called by the product's Instance) registers the instance and creates
// the factories, so that the product's overrides are the ones called.
#include <memory>
#include <string>

#include "app/DataApp.h"

class TConvertSessionObjectFactory;
class TDBLogonOption;
class TLogonBatchFileCreator;
class TSessionManager;

class TConvertApp : public TDataApp {
public:
  ~TConvertApp() override;

  //! The registered instance as a TConvertApp; raises "TConvertApp not create." otherwise.
  static TConvertApp& ConvertApp();

  //! Inherited Run, then frees the instance (this object): nothing may touch it afterwards.
  int Run() override;

  // Virtual operations of this level, in their fixed order.
  virtual void CreateDBFactories() = 0;
  virtual void FreeDBFactories() = 0;
  virtual std::unique_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() = 0;
  virtual bool FixedDateTextOnDBRead() const { return false; }
  virtual TDBLogonOption* SourceLogonOption() = 0;
  virtual TDBLogonOption* DestLogonOption() = 0;

  TConvertSessionObjectFactory* SessionObjectFactory() const { return FSessionObjectFactory.get(); }
  //! The session manager (its dialogs are given by the GUI) and the logon batch-file creator.
  TSessionManager* SessionManager() const { return FSessionManager.get(); }
  TLogonBatchFileCreator* LogonBatchFileCreator() const { return FLogonBatchFileCreator.get(); }

  //! Frees what the object owns in the fixed order (session object factory, database factories,
  //! session manager, logon batch-file creator) and unregisters the instance.
  void Finalize() override;

protected:
  TConvertApp();
  //! Construction steps after the instance check; raises what a step raises.
  void Initialize();
  //! The logon batch-file creator, given the logon options of both sides (either may be null).
  virtual std::unique_ptr<TLogonBatchFileCreator> CreateLogonBatchFileCreator(TDBLogonOption* Source,
                                                                              TDBLogonOption* Dest);
  //! The session manager, given the batch-file creator; no dialogs until the GUI sets them.
  virtual std::unique_ptr<TSessionManager> CreateSessionManager(TLogonBatchFileCreator* Creator);

private:
  std::unique_ptr<TConvertSessionObjectFactory> FSessionObjectFactory;
  std::unique_ptr<TSessionManager> FSessionManager;
  std::unique_ptr<TLogonBatchFileCreator> FLogonBatchFileCreator;
  bool FFinalized = false;
};

//! The published result of FixedDateTextOnDBRead (consulted only by database sources).
bool DBReadFixedDateText();
