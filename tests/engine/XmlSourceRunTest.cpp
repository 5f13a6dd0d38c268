// Session files with the real XML source run through the engine into an in-memory destination:
// what the command line does, short of the database.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "EngineTestSupport.h"
#include "engine/run/ConvertSessionExecutor.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "source/SourceClasses.h"

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

namespace {

class TXmlEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // The engine's test destination stands in for the table; the source classes are the real ones.
    Home.SetUp();
    RegisterSourceClasses();
  }
  void TearDown() override { Home.TearDown(); }

private:
  TIsolatedHome Home;
};

const auto* const XML_ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new TXmlEnvironment);

std::string OrdersXml(int First, int Count) {
  std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders>\n";
  for (int I = First; I < First + Count; ++I)
    X += "  <order id=\"" + std::to_string(I) + "\"><name>Item \"" + std::to_string(I) + "\"</name><price>" +
         std::to_string(I) + ".5</price></order>\n";
  return X + "</orders>\n";
}

struct TRun {
  explicit TRun(const std::string& SessionFile) {
    Session = Factory.LoadConvertSession(SessionFile);
    Dest().Writer->Fields = {"ID", "NAME", "PRICE", "EXTRA"};
    Outputer = Factory.NewLogOutputer(fs::path(SessionFile).parent_path() / "run.log");
    Executor.SetSession(Session.get());
    Executor.SetOutputer(Outputer.get());
  }
  TTestDestOptions& Dest() { return static_cast<TTestDestOptions&>(*Session->DestSetOptions().CurrentDestOptions()); }
  TMemoryWriter& Writer() { return *Dest().Writer; }

  TXmlToDBSessionObjectFactory Factory;
  std::unique_ptr<TConvertSession> Session;
  std::unique_ptr<TLogConvertOutputer> Outputer;
  TConvertSessionExecutor Executor;
};

TEST(TXmlSourceRunTest, OneFileSessionLoadsEveryRecordAndRejectsIntoTheBadFile) {
  TTempDir Dir;
  WriteFile(Dir.File("orders.xml"), OrdersXml(1, 5));
  WriteFile(Dir.File("orders.xif"), "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" +
                                        Dir.File("orders.xml") + "\r\nDataItem=<orders>|<order>\r\nDestTable=ORDERS\r\n");
  TRun Run(Dir.File("orders.xif"));
  Run.Writer().RejectRows = {2};
  ASSERT_TRUE(Run.Executor.Execute());
  EXPECT_EQ(Run.Writer().Written.size(), 4u);
  ASSERT_EQ(Run.Writer().Written[0].size(), 4u);
  EXPECT_EQ(Run.Writer().Written[0][0], "1");
  EXPECT_EQ(Run.Writer().Written[0][1], "Item \"1\"");
  EXPECT_EQ(Run.Executor.Summary().ExitCode(), 2);
  const std::string Bad = ReadFile(Dir.File("orders_bad.txt"));
  EXPECT_EQ(Bad.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(Bad.find("\"2\",\"Item \"\"2\"\"\",\"2.5\"\r\n"), std::string::npos) << Bad;
}

TEST(TXmlSourceRunTest, PartOfTheRowsThroughTheRowWindow) {
  TTempDir Dir;
  WriteFile(Dir.File("orders.xml"), OrdersXml(1, 11));
  WriteFile(Dir.File("orders.xif"), "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" +
                                        Dir.File("orders.xml") +
                                        "\r\nDataItem=<orders>|<order>\r\nLoadRowsType=Part\r\nSkipRows=10\r\nLoadRows=5\r\n");
  TRun Run(Dir.File("orders.xif"));
  Run.Executor.Execute();
  ASSERT_EQ(Run.Writer().Written.size(), 1u);
  EXPECT_EQ(Run.Writer().Written[0][0], "11");
}

TEST(TXmlSourceRunTest, FolderSessionIsolatesABrokenFileAndBracketsTheLoadOnce) {
  TTempDir Dir;
  fs::create_directories(Dir.File("in"));
  WriteFile(Dir.File("in/1.xml"), OrdersXml(1, 2));
  WriteFile(Dir.File("in/2.xml"), "<orders><order id=\"3\"></orders>");
  WriteFile(Dir.File("in/3.xml"), OrdersXml(4, 3));
  WriteFile(Dir.File("nightly.xin"), "[Load]\r\nConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\nDataFolder=" +
                                         Dir.File("in") + "\r\nFilter=*.xml\r\nDataItem=<orders>|<order>\r\n");
  TRun Run(Dir.File("nightly.xin"));
  ASSERT_EQ(Run.Session->ItemCount(), 3);
  Run.Executor.Execute();
  EXPECT_EQ(Run.Writer().Written.size(), 5u);
  EXPECT_EQ(Run.Writer().BeforeWorkCount, 1);
  EXPECT_EQ(Run.Writer().AfterWorkCount, 1);
  const auto Lines = OutputLines(Dir.File("run.log"));
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "Convert Failed"), 1);
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Succeeded 2 files"), Lines.end());
  EXPECT_EQ(Run.Executor.Summary().ExitCode(), 1);
}

}  // namespace
