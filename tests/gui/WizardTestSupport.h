#pragma once
// Shared by the wizard tests: the program's session object factory and classes, a session manager
// without dialogs, and small helpers to build and drive a wizard offscreen.
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "app/AppClasses.h"
#include "engine/model/ConvertTypeOptions.h"
#include "engine/run/IterativeConverter.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/wizard/ConvertWizard.h"
#include "gui/wizard/SessionSaveDlg.h"
#include "gui/wizard/WizardClasses.h"
#include "gui/wizard/WizardHost.h"
#include "platform/GuiMode.h"
#include "sessions/SessionManager.h"

namespace WizardTest {

//! Registers the classes once per program; the factory and the manager live for the test.
class TWizardEnvironment {
public:
  TWizardEnvironment() : FManager(&FSessionUI, nullptr) {
    static bool Registered = false;
    if (!Registered) {
      RegisterAllClasses();
      RegisterWizardClasses();
      Registered = true;
    }
    FPrevious = SessionObjectFactory();
    SetSessionObjectFactory(&FFactory);
    // As the graphical entry does: runs and downloads let events through.
    SetProcessMessagesHandler([] { QCoreApplication::processEvents(); });
    SetGuiMode(true);
  }
  ~TWizardEnvironment() {
    SetGuiMode(false);
    SetProcessMessagesHandler(nullptr);
    SetSessionObjectFactory(FPrevious);
  }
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
  TSessionSaveUI FSessionUI;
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

#include <QProcess>

#include "dest/oracle/DBObjectFactory.h"
#include "gui/wizard/ConvertSessionViewConfiguration.h"
#include "gui/wizard/SourceSetControllers.h"
#include "gui/wizard/XmlSourceController.h"
#include "support/TestSupport.h"

namespace WizardTest {

//! The XML source controller of a wizard (1-to-1 or the N-to-1 first-file part).
inline TXmlSourceController* XmlController(TConvertWizard& Wizard) {
  TDataConvertController* Set = Wizard.Configuration().Controller(TConvertSessionViewConfiguration::ciSourceSet);
  if (auto* One = dynamic_cast<T1ItemSourceSetController*>(Set)) return dynamic_cast<TXmlSourceController*>(One->ItemController());
  if (auto* N = dynamic_cast<TNItemSourceSetController*>(Set)) return dynamic_cast<TXmlSourceController*>(N->ItemController());
  return nullptr;
}

//! Logs Dest's connection on to the stand-in and opens it; Dest and the convert factory returned (on
//! that connection) become the destination's factories.
inline std::unique_ptr<TDBConvertObjectFactory> UseStandinDestination(TDBObjectFactory& Dest) {
  TConnection& C = *Dest.GetConnection();
  C.SetServer(GuiTest::Env("STANDIN_DATABASE"));
  C.SetUsername(GuiTest::Env("STANDIN_USERNAME"));
  C.SetPassword(GuiTest::Env("STANDIN_PASSWORD"));
  C.Open();
  SetDestDBObjectFactory(&Dest);
  auto Convert = std::make_unique<TDBConvertObjectFactory>();
  Convert->SetConnection(&C);
  SetDestDBConvertObjectFactory(Convert.get());
  return Convert;
}

//! What each case of a wizard test has: a home folder of its own, the wizard environment and a
//! folder for its files; for the tests that load, the stand-in as the destination. A test class
//! derives from it beside QObject, calls OpenCase from its init() and CloseCase from its cleanup().
class TWizardCase {
protected:
  enum class TDestination { None, Standin };

  void OpenCase(TDestination Destination = TDestination::None) {
    FHome = std::make_unique<GuiTest::THomeFolder>();
    FEnv = std::make_unique<TWizardEnvironment>();
    FDir = std::make_unique<TestSupport::TTempDir>();
    if (Destination == TDestination::Standin) {
      FDest = std::make_unique<TDBObjectFactory>("Oracle");
      FDestConvert = UseStandinDestination(*FDest);
    }
  }
  //! Undoes OpenCase, the destination's factories first; what the case made on the server the test
  //! drops before.
  void CloseCase() {
    if (FDest) {
      SetDestDBObjectFactory(nullptr);
      SetDestDBConvertObjectFactory(nullptr);
    }
    FDestConvert.reset();
    FDest.reset();
    FDir.reset();
    FEnv.reset();
    FHome.reset();
  }
  //! The destination's connection (with TDestination::Standin).
  TConnection& Db() { return *FDest->GetConnection(); }

  std::unique_ptr<GuiTest::THomeFolder> FHome;
  std::unique_ptr<TWizardEnvironment> FEnv;
  std::unique_ptr<TestSupport::TTempDir> FDir;
  std::unique_ptr<TDBObjectFactory> FDest;
  std::unique_ptr<TDBConvertObjectFactory> FDestConvert;
};

//! <rows><row><ID>n</ID><NAME>name n</NAME></row>...</rows> with Count records.
inline std::string RowsXml(int Count, const std::string& Extra = "") {
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
  for (int I = 1; I <= Count; ++I)
    Text += "  <row><ID>" + std::to_string(I) + "</ID><NAME>name " + std::to_string(I) + Extra + "</NAME></row>\n";
  return Text + "</rows>\n";
}

//! The tests' HTTP server on 127.0.0.1 (tests/data/source/http_test_server.py) for the life of the object.
class THttpServer {
public:
  THttpServer() {
    FProcess.start("python3", {QString::fromStdString(TestSupport::DataPath("source/http_test_server.py"))});
    if (FProcess.waitForReadyRead(30000)) FPort = FProcess.readLine().trimmed().toInt();
  }
  ~THttpServer() {
    FProcess.terminate();
    FProcess.waitForFinished(10000);
  }
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;
  int Port() const { return FPort; }
  QString Url(const QString& Path) const { return QString("http://127.0.0.1:%1%2").arg(FPort).arg(Path); }

private:
  QProcess FProcess;
  int FPort = 0;
};

}  // namespace WizardTest
