/*
 * Holds the conversion level of the application object. Initialize registers the instance, builds
 * the session object factory and the database factories through the product's overrides, and
 * publishes the session factory for the process. It then builds the logon batch-file creator and
 * the session manager from the logon options those factories give. Run hands control to the
 * inherited run and then frees the instance, and Finalize releases the owned objects once.
 */
#include "app/ConvertApp.h"

#include "engine/session/ConvertSessionObjectFactory.h"
#include "sessions/BatchFile.h"
#include "sessions/SessionManager.h"
#include "text/Exception.h"

namespace {
// A copy of FixedDateTextOnDBRead taken in Initialize, so DBReadFixedDateText can answer without
// the application object.
bool GFixedDateText = false;
}

bool DBReadFixedDateText() { return GFixedDateText; }

TConvertApp::TConvertApp() = default;

TConvertApp::~TConvertApp() {
  // Finalize runs from FreeInstance; here only what a failed construction left behind.
  if (SessionObjectFactory() == ::SessionObjectFactory()) SetSessionObjectFactory(nullptr);
}

TConvertApp& TConvertApp::ConvertApp() {
  auto* App = Exists() ? dynamic_cast<TConvertApp*>(&Instance()) : nullptr;
  if (!App) throw Exception("TConvertApp not create.");
  return *App;
}

void TConvertApp::Initialize() {
  RegisterInstance(this);
  FSessionObjectFactory = CreateSessionObjectFactory();
  // The database factories must exist before SourceLogonOption and DestLogonOption are asked,
  // because those read the factories' logons.
  CreateDBFactories();
  SetSessionObjectFactory(FSessionObjectFactory.get());
  GFixedDateText = FixedDateTextOnDBRead();
  FLogonBatchFileCreator = CreateLogonBatchFileCreator(SourceLogonOption(), DestLogonOption());
  FSessionManager = CreateSessionManager(FLogonBatchFileCreator.get());
  FSessionManager->SetTargetLogon(DestLogonOption());
}

std::unique_ptr<TLogonBatchFileCreator> TConvertApp::CreateLogonBatchFileCreator(TDBLogonOption* Source,
                                                                                 TDBLogonOption* Dest) {
  auto Creator = std::make_unique<TLogonBatchFileCreator>();
  Creator->SourceLogon = Source;
  Creator->TargetLogon = Dest;
  return Creator;
}

std::unique_ptr<TSessionManager> TConvertApp::CreateSessionManager(TLogonBatchFileCreator* Creator) {
  return std::make_unique<TSessionManager>(nullptr, Creator);
}

int TConvertApp::Run() {
  int Code = TDataApp::Run();
  // FreeInstance ends this object's life. Code is a local, so returning it afterwards touches
  // nothing of the object.
  FreeInstance();
  return Code;
}

void TConvertApp::Finalize() {
  // A second call returns at once, so the frees below run only once.
  if (FFinalized) return;
  FFinalized = true;
  // The process's factory is cleared only while it is still this object's, so a factory published
  // by someone else stays in place.
  if (::SessionObjectFactory() == FSessionObjectFactory.get()) SetSessionObjectFactory(nullptr);
  FSessionObjectFactory.reset();
  FreeDBFactories();
  FSessionManager.reset();
  FLogonBatchFileCreator.reset();
}
