/*
 * Tests of the application object: how a name comes from the executable path, how database types
 * come from a conversion key, and how the singleton accessors behave with and without an instance.
 * TTestApp is the product with an Oracle destination. Creating it publishes the database and
 * session factories as process-wide globals, and Free takes them back. The AppObject fixture frees
 * any instance after each test, so every Create starts with none. The last tests follow the
 * start-up services from installation to release, and check which lines interactive mode writes to
 * exception.log under XDG_DATA_HOME.
 */
#include <gtest/gtest.h>

#include "app/AppClasses.h"
#include "app/AppServices.h"
#include "app/Tavrolin.h"
#include "dest/oracle/DBObjectFactory.h"
#include "engine/session/ConvertSessionObjectFactory.h"
#include "engine/session/RttiUtil.h"
#include "log/Log.h"
#include "logon/DBLogon.h"
#include "log/MemoryLogAppender.h"
#include "platform/ErrorReport.h"
#include "platform/GuiMode.h"
#include "sessions/BatchFile.h"
#include "sessions/SessionManager.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "support/Standin.h"

namespace {

// The directory part is dropped and one ".exe" suffix is removed. The match is case-sensitive, so
// "TAVROLIN.EXE" keeps its suffix, and "a.exe.exe" loses only one.
TEST(App, AppNameIsTheExecutableNameWithoutExe) {
  struct TCase {
    const char* Path;
    const char* Name;
  } Cases[] = {{"/usr/local/bin/tavrolin", "tavrolin"}, {"tavrolin", "tavrolin"},  {"./Tavrolin.exe", "Tavrolin"},
               {"/opt/TAVROLIN.EXE", "TAVROLIN.EXE"},   {"a.exe.exe", "a.exe"},     {"my.executor", "mycutor"}};
  for (const TCase& C : Cases) EXPECT_EQ(TApp::AppNameOf(C.Path), C.Name) << C.Path;
}

// The key is split at its first "To", and each side is mapped to a type name. "MyToPG" gives
// "Mysql" and "Postgres", and "DB2ToToken" gives "DB2" and "Token", not "DB2To" and "ken".
TEST(App, ConversionKeyGivesTheDatabaseTypes) {
  struct TCase {
    const char* Key;
    const char* Source;
    const char* Dest;
  } Cases[] = {{"XmlToOra", "Xml", "Oracle"}, {"MyToPG", "Mysql", "Postgres"}, {"SqlToMdb", "MsSql", "Access"},
               {"OraToOra", "Oracle", "Oracle"}, {"DB2ToToken", "DB2", "Token"}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(TDBConvertApp::SourceTypeOfKey(C.Key), C.Source) << C.Key;
    EXPECT_EQ(TDBConvertApp::DestTypeOfKey(C.Key), C.Dest) << C.Key;
  }
}

// The first assertion holds because the fixture's TearDown frees every instance other tests make.
// Each accessor must throw Exception with its own message rather than return through a null
// pointer.
TEST(App, AccessorsRaiseWithoutAnInstance) {
  ASSERT_FALSE(TApp::Exists());
  struct TCase {
    std::function<void()> Call;
    const char* Message;
  } Cases[] = {{[] { TApp::Instance(); }, "TApp not create."},
               {[] { TConvertApp::ConvertApp(); }, "TConvertApp not create."},
               {[] { TDBConvertApp::DBConvertApp(); }, "TDBConvertApp not create."}};
  for (const TCase& C : Cases) {
    try {
      C.Call();
      // Reached only if the accessor returned without throwing.
      ADD_FAILURE() << "no exception for " << C.Message;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  // GUI mode is off outside Run.
  EXPECT_FALSE(IsGuiMode());
}

// The product with its Oracle factory; SameDB makes the destination the source's own factory.
class TTestApp : public TXmlToDB {
public:
  // Initialize runs after the constructor has finished, where virtual calls reach this class's
  // overrides. The object lives on the heap until Free.
  static TTestApp& Create(bool SameDB, bool FailFactory = false) {
    auto* App = new TTestApp(SameDB, FailFactory);
    App->Initialize();
    return *App;
  }
  // "OraToOra" also makes the source type Oracle, through the key split tested above.
  std::string ConversionKey() const override { return FSameDB ? "OraToOra" : "XmlToOra"; }
  // The base init derives the source type from the key. TXmlToDB's init leaves it empty, as
  // ConstructionPublishesTheFactories checks.
  void InitSourceDBType() override {
    if (FSameDB) TDBConvertApp::InitSourceDBType();
    else TXmlToDB::InitSourceDBType();
  }
  bool IsSameDB() const override { return FSameDB; }
  static void Free() { FreeInstance(); }

protected:
  // Counts every factory request, so a test can see that a shared database gets only one factory.
  // FailFactory throws before any factory is made, with the error a missing class registration
  // gives.
  std::unique_ptr<TDBObjectFactory> NewDBObjectFactory(const std::string& DBType) override {
    ++Made;
    if (FFailFactory) throw Exception("Can not find class type: UOracleDBLogonOption.TOracleDBLogonOption");
    return TXmlToDB::NewDBObjectFactory(DBType);
  }

public:
  int Made = 0;

private:
  TTestApp(bool SameDB, bool FailFactory) : FSameDB(SameDB), FFailFactory(FailFactory) {}
  bool FSameDB;
  bool FFailFactory;
};

class AppObject : public ::testing::Test {
protected:
  void SetUp() override { RegisterAllClasses(); }
  void TearDown() override { TTestApp::Free(); }
};

// Only the destination factory is made (Made is 1). The global accessors return the same objects
// as the instance, and the batch file creator gets the destination logon and no source logon.
TEST_F(AppObject, ConstructionPublishesTheFactories) {
  TTestApp& App = TTestApp::Create(false);
  EXPECT_EQ(&TApp::Instance(), &App);
  EXPECT_EQ(&TDBConvertApp::DBConvertApp(), &App);
  EXPECT_EQ(App.SourceDBType(), "");
  EXPECT_EQ(App.DestDBType(), "Oracle");
  EXPECT_EQ(App.SourceDBObjectFactory(), nullptr);
  ASSERT_NE(App.DestDBObjectFactory(), nullptr);
  EXPECT_EQ(::DestDBObjectFactory(), App.DestDBObjectFactory());
  EXPECT_EQ(::DestDBConvertObjectFactory()->GetConnection(), App.DestDBObjectFactory()->GetConnection());
  EXPECT_EQ(::SessionObjectFactory(), App.SessionObjectFactory());
  EXPECT_NE(App.DestLogonOption(), nullptr);
  EXPECT_EQ(App.SourceLogonOption(), nullptr);
  EXPECT_EQ(App.Made, 1);
  ASSERT_NE(App.LogonBatchFileCreator(), nullptr);
  EXPECT_EQ(App.LogonBatchFileCreator()->TargetLogon, App.DestLogonOption());
  EXPECT_EQ(App.LogonBatchFileCreator()->SourceLogon, nullptr);
  EXPECT_NE(App.SessionManager(), nullptr);
  // A second construction aborts silently and leaves the first.
  EXPECT_THROW(TTestApp::Create(false), EAbort);
  EXPECT_EQ(&TApp::Instance(), &App);

  // Freeing resets the global accessors to null.
  TTestApp::Free();
  EXPECT_FALSE(TApp::Exists());
  EXPECT_EQ(::DestDBObjectFactory(), nullptr);
  EXPECT_EQ(::SessionObjectFactory(), nullptr);
}

TEST_F(AppObject, SameDatabaseFactoryIsMadeAndFreedOnce) {
  TTestApp& App = TTestApp::Create(true);
  EXPECT_EQ(App.SourceDBType(), "Oracle");
  // One pointer serves both sides, so Free must release it only once.
  EXPECT_EQ(App.SourceDBObjectFactory(), App.DestDBObjectFactory());
  EXPECT_EQ(App.Made, 1);
  // Freed once: the sanitizer build reports a second delete.
  TTestApp::Free();
}

// The factory's exception is caught and kept as DBFactoryError, prefixed with the destination
// type's name. DestDBInfo then empties its argument instead of using a null factory.
TEST_F(AppObject, FactoryThatCannotBeMadeIsAClearErrorNotACrash) {
  TTestApp& App = TTestApp::Create(false, true);
  EXPECT_EQ(App.DestDBObjectFactory(), nullptr);
  EXPECT_EQ(App.DBFactoryError(),
            "Can not create the Oracle database objects: Can not find class type: "
            "UOracleDBLogonOption.TOracleDBLogonOption");
  std::string Info = "x";
  App.DestDBInfo(Info);
  EXPECT_EQ(Info, "");
}

TEST_F(AppObject, SystemAndDatabaseInfo) {
  TTestApp& App = TTestApp::Create(false);
  std::string Info;
  App.GetSystemInfo(Info);
  // Without a connection, the report still holds CRLF-separated language and decimal separator
  // lines, but no destination version.
  EXPECT_NE(Info.find("\r\nSystem Language: "), std::string::npos) << Info;
  EXPECT_NE(Info.find("\r\nSystem Decimal Separator: "), std::string::npos) << Info;
  EXPECT_EQ(Info.find("Dest DB Version"), std::string::npos) << "not connected: " << Info;
  App.DestDBInfo(Info);
  EXPECT_EQ(Info, "");
}

// Runs only where STANDIN_REQUIRED lets it, against the database named by the environment.
TEST_F(AppObject, DatabaseInfoOfAConnectedDestination) {
  STANDIN_REQUIRED();
  TTestApp& App = TTestApp::Create(false);
  TStringList Params;
  Params.Add("oracle_database=" + Standin::Env("STANDIN_DATABASE"));
  Params.Add("oracle_username=" + Standin::Env("STANDIN_USERNAME"));
  Params.Add("oracle_password=" + Standin::Env("STANDIN_PASSWORD"));
  // Logs on with the oracle_ keys, as the command line would.
  ASSERT_TRUE(App.DestDBObjectFactory()->GetLogon()->LogonFromCmdLine(Params));
  std::string Info;
  App.DestDBInfo(Info);
  // An rfind at position 0 returns 0 only when Info starts with that prefix. The next check proves
  // a version text follows it.
  EXPECT_EQ(Info.rfind("DB Type: Oracle\r\nVersion: ", 0), 0u) << Info;
  EXPECT_GT(Info.size(), std::string("DB Type: Oracle\r\nVersion: ").size()) << Info;
  // There is no source factory, so the source info is empty.
  App.SourceDBInfo(Info);
  EXPECT_EQ(Info, "");
  App.GetSystemInfo(Info);
  EXPECT_NE(Info.find("\r\nDest DB Version: "), std::string::npos) << Info;
  EXPECT_EQ(Info.find("Source DB Version"), std::string::npos) << Info;
}

// The start-up services a test makes for itself: the classes are there to be created by name, errors
// are reported on the error stream under the given name, the interface's installer ran; the
// application owns them, and when it ends the handlers and the interface's entry are taken back.
TEST_F(AppObject, StartUpServicesInstallAndTheApplicationTakesThemBack) {
  ASSERT_FALSE(TXmlToDB::HasGuiEntry());
  int Installed = 0;
  // The installer callback runs inside the TAppServices constructor, so it has already run once
  // when the next line checks.
  auto Services = std::make_unique<TAppServices>("tav-services", [&] {
    ++Installed;
    TXmlToDB::SetGuiEntry([](TXmlToDB&) {});
  });
  EXPECT_EQ(Installed, 1);
  EXPECT_TRUE(TXmlToDB::HasGuiEntry());
  for (const char* Base : {"XmlSourceOptions", "NItemSourceSetOptions", "TableDestOptions", "OracleDBLogonOption"})
    EXPECT_NE(TRttiUtil::CreateObject(TRttiUtil::QualifiedName(Base)), nullptr) << Base;
  testing::internal::CaptureStderr();
  // While the services are alive, error reports go to stderr as "name: text" plus a newline.
  ShowErrorReport("the report");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tav-services: the report\n");

  TTestApp& App = TTestApp::Create(false);
  // The application takes ownership. Free destroys the services, which removes the GUI entry and
  // the error report output under the services' name.
  App.SetServices(std::move(Services));
  EXPECT_TRUE(TXmlToDB::HasGuiEntry());
  TTestApp::Free();
  EXPECT_FALSE(TXmlToDB::HasGuiEntry());
  testing::internal::CaptureStderr();
  ShowErrorReport("after the end");
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("tav-services"), std::string::npos);
}

// The application name comes from argv[0], and the error file path is
// XDG_DATA_HOME/tavrolin-renamed/exception.log. Inside Run, the entry sees GUI mode and an error
// capture. The info line is not written, but the error line and the exception that escaped the
// entry are. Run still returns 0, and it frees the instance.
TEST_F(AppObject, InteractiveModeWritesOnlyErrorsToTheErrorFileOfItsName) {
  TestSupport::TTempDir Dir;
  setenv("XDG_DATA_HOME", Dir.File("data").c_str(), 1);
  const char* Argv[] = {"/opt/bin/tavrolin-renamed"};
  TApp::SetProcessArgs(1, Argv);
  std::vector<std::string> Reports;
  SetErrorReportHandler([&](const std::string& M) { Reports.push_back(M); });
  bool SawGuiMode = false, SawCapture = false;
  TXmlToDB::SetGuiEntry([&](TXmlToDB&) {
    SawGuiMode = IsGuiMode();
    SawCapture = ErrorCapture() != nullptr;
    TLog::Global().Info("an info line");
    TLog::Global().Error("an error line");
    throw Exception("escaped the message loop");
  });
  TTestApp& App = TTestApp::Create(false);
  EXPECT_EQ(App.AppName(), "tavrolin-renamed");
  EXPECT_EQ(App.Run(), 0);  // frees the instance
  // Puts the process-wide hooks back, so later tests start without them.
  TXmlToDB::SetGuiEntry(nullptr);
  SetErrorReportHandler(nullptr);
  TApp::SetProcessArgs(0, nullptr);
  unsetenv("XDG_DATA_HOME");

  EXPECT_TRUE(SawGuiMode);
  EXPECT_TRUE(SawCapture);
  EXPECT_FALSE(TApp::Exists());
  EXPECT_FALSE(IsGuiMode());
  EXPECT_EQ(ErrorCapture(), nullptr);
  EXPECT_EQ(Reports, (std::vector<std::string>{"escaped the message loop"}));
  std::string Errors = TestSupport::ReadFile(Dir.File("data") + "/tavrolin-renamed/exception.log");
  EXPECT_EQ(Errors.find("an info line"), std::string::npos) << Errors;
  EXPECT_NE(Errors.find("] [error]\tan error line\r\n"), std::string::npos) << Errors;
  EXPECT_NE(Errors.find("] [error]\tescaped the message loop\r\n"), std::string::npos) << Errors;
}

}  // namespace
