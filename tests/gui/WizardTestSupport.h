#pragma once
// Shared by the wizard tests: the program's session object factory and classes, a session manager
// without dialogs, and small helpers to build and drive a wizard offscreen.
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "app/AppClasses.h"
#include "engine/model/ConvertTypeOptions.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/wizard/ConvertWizard.h"
#include "gui/wizard/WizardClasses.h"
#include "gui/wizard/WizardHost.h"
#include "sessions/SessionManager.h"

namespace WizardTest {

//! Registers the classes once per program; the factory and the manager live for the test.
class TWizardEnvironment {
public:
  TWizardEnvironment() : FManager(nullptr, nullptr) {
    static bool Registered = false;
    if (!Registered) {
      RegisterAllClasses();
      RegisterWizardClasses();
      Registered = true;
    }
    FPrevious = SessionObjectFactory();
    SetSessionObjectFactory(&FFactory);
  }
  ~TWizardEnvironment() { SetSessionObjectFactory(FPrevious); }
  TWizardEnvironment(const TWizardEnvironment&) = delete;
  TWizardEnvironment& operator=(const TWizardEnvironment&) = delete;

  TXmlToDBSessionObjectFactory& Factory() { return FFactory; }
  TSessionManager& Manager() { return FManager; }

  //! A built wizard of ConvertType ("XmlToTable", "XmlSetToTable"), with SourceStoreType for 1-to-1.
  std::unique_ptr<TConvertWizard> NewWizard(const std::string& ConvertType, const std::string& StoreType = "File") {
    std::unique_ptr<TConvertTypeOptions> Options = TConvertTypeOptions::FromConvertType(ConvertType);
    Options->SourceStoreType = StoreType;
    return TConvertWizard::Create(std::move(Options), FFactory, FManager);
  }

private:
  TXmlToDBSessionObjectFactory FFactory;
  TSessionManager FManager;
  TConvertSessionObjectFactory* FPrevious = nullptr;
};

//! Clicks the named button of the wizard's current page.
inline void Click(TConvertWizard& Wizard, const char* Button) {
  QPushButton* B = Wizard.CurrentPage()->Button(Button);
  QVERIFY2(B, Button);
  B->click();
}

}  // namespace WizardTest
