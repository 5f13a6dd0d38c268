// A related table whose Element path finds nothing in the records sampled from the file (a typo, a
// feed that renamed its element) is refused before the first write, naming the path and the
// elements that are there, so Replace empties nothing; a later file of a folder whose records lack
// an element the earlier files had loads with a warning in the log and the closing line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/RelatedInvoices.h"
#include "support/Standin.h"
#include "support/TestSupport.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;
using TestSupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

class RelatedPathCheckTest : public testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    setenv("TAVROLIN_ORACLE_TRANSPORT", "standin", 1);
    C = Standin::OpenConnection();
    Prefix = "RPC" + std::to_string(::getpid()) + "_";
    DropAll();
    RelatedInvoices::CreateNaturalKeyTables(*C, T("INV"), T("LINE"), T("TAX"));
  }
  void TearDown() override {
    if (C) DropAll();
  }
  void DropAll() {
    for (const char* Name : {"TAX", "LINE", "INV"}) Standin::TryExec(*C, "drop table \"" + T(Name) + "\"");
  }
  std::string T(const std::string& Name) const { return Prefix + Name; }

  //! A session of invoices and their lines (Element LineElement) and taxes; Source is the file, or
  //! "" for the *.xml files of folder "in", Parallel of them at once.
  std::string Session(const std::string& Source, int LoadType, const std::string& LineElement, int Parallel = 1) {
    std::string S = "[Load]\r\n";
    S += Source.empty() ? "ConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\nDataFolder=" +
                              Dir.File("in") + "/\r\nRecursive=0\r\nFilter=*.xml\r\nMoveFiles=0\r\nParallel=" +
                              std::to_string(Parallel) + "\r\n"
                        : "ConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" + Source + "\r\n";
    S += "DataItem=<invoices>|<invoice>\r\nDestTable=" + T("INV") + "\r\nLoadType=" + std::to_string(LoadType) +
         "\r\nDestFields=ID***|CUSTOMER***\r\n\r\n[RelatedTables]\r\nTables=2\r\nKeyColumns=ID\r\n\r\n"
         "[RelatedTable1]\r\nElement=" + LineElement + "\r\nParent=0\r\nDestTable=" + T("LINE") +
         "\r\nFields=sku*SKU|qty*QTY\r\nParentKeyColumns=INV_ID\r\nPositionColumn=POS\r\nKeyColumns=INV_ID|POS\r\n\r\n"
         "[RelatedTable2]\r\nElement=tax\r\nParent=1\r\nDestTable=" + T("TAX") +
         "\r\nFields=kind*KIND|.*RATE\r\nParentKeyColumns=INV_ID|LINE_POS\r\n";
    const std::string Path = Dir.File(Source.empty() ? "invoices.xin" : "invoices.xif");
    WriteFile(Path, S);
    return Path;
  }
  TestSupport::TRunResult Run(const std::string& SessionFile) {
    return Standin::RunSessionLogged(SessionFile, Dir.File("run.log"), Log);
  }
  TRows Held() {
    TRows All;
    for (const char* Name : {"INV", "LINE", "TAX"})
      for (auto& Row : Standin::Rows(*C, "select * from \"" + T(Name) + "\" order by 1, 2")) {
        Row.insert(Row.begin(), Name);
        All.push_back(std::move(Row));
      }
    return All;
  }
  int64_t Count(const std::string& Name) { return Standin::Count(*C, T(Name)); }

  std::unique_ptr<TConnection> C;
  std::string Prefix;
  std::string Log;
  TestSupport::TTempDir Dir;
};

std::string Invoices(int Count, int First) {
  RelatedInvoices::TInvoices F;
  F.Count = Count;
  F.First = First;
  return RelatedInvoices::Xml(F);
}

// A path that finds nothing (written wrong, or below an element the file does not have): Append
// and Replace are refused with exit code 1 before anything is written, the message naming the path
// and the elements found where it stops matching; Replace leaves the old rows.
TEST_F(RelatedPathCheckTest, APathThatFindsNothingIsRefusedBeforeTheFirstWrite) {
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, Invoices(30, 1));
  ASSERT_EQ(Run(Session(Data, 0, "line")).ExitCode, 0) << Log;
  const TRows Before = Held();
  ASSERT_GT(Count("LINE"), 0);
  struct TCase {
    const char* Element;
    const char* Names;  // what the message names as the elements that are there
  } Cases[] = {{"lines/line", "<customer>, <line>"}, {"lnie", "<customer>, <line>"}, {"line/item", "<sku>, <qty>"}};
  WriteFile(Data, Invoices(50, 101));
  for (const TCase& Case : Cases) {
    for (const int LoadType : {0, 1}) {
      SCOPED_TRACE(std::string(Case.Element) + (LoadType ? " Replace" : " Append"));
      const auto R = Run(Session(Data, LoadType, Case.Element));
      EXPECT_EQ(R.ExitCode, 1) << R.Stderr << Log;
      EXPECT_NE(Log.find(std::string("its Element \"") + Case.Element + "\" matches no element"), std::string::npos)
          << Log;
      EXPECT_NE(Log.find(Case.Names), std::string::npos) << Log;
      EXPECT_EQ(Held(), Before) << Log;
    }
  }
}

// A folder whose files all lack the path, one after another and two at once: Replace is refused
// before it empties anything.
TEST_F(RelatedPathCheckTest, AFolderWhoseFilesLackThePathEmptiesNothing) {
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, Invoices(30, 1));
  ASSERT_EQ(Run(Session(Data, 0, "line")).ExitCode, 0) << Log;
  const TRows Before = Held();
  fs::create_directories(Dir.File("in"));
  for (int F = 0; F < 3; ++F) WriteFile(Dir.File("in/f" + std::to_string(F) + ".xml"), Invoices(40, 100 + F * 100));
  for (const int Parallel : {1, 2}) {
    SCOPED_TRACE("Parallel=" + std::to_string(Parallel));
    const auto R = Run(Session("", 1, "lines/line", Parallel));
    EXPECT_EQ(R.ExitCode, 1) << R.Stderr << Log;
    EXPECT_NE(Log.find("its Element \"lines/line\" matches no element"), std::string::npos) << Log;
    EXPECT_EQ(Held(), Before) << Log;
  }
}

// A folder: the first file's records have lines, the second's have none (its invoices hold only a
// customer). The second loads its invoices with a warning in the log and in its closing line;
// every table holds what the files hold, and the run succeeds.
TEST_F(RelatedPathCheckTest, AFileWithoutAChildElementTheOthersHaveLoadsWithAWarning) {
  fs::create_directories(Dir.File("in"));
  WriteFile(Dir.File("in/f0.xml"), Invoices(20, 1));
  std::string Bare = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<invoices>\n";
  for (int I = 501; I <= 505; ++I)
    Bare += "  <invoice id=\"" + std::to_string(1000 + I) + "\"><customer>C" + std::to_string(I) + "</customer></invoice>\n";
  WriteFile(Dir.File("in/f1.xml"), Bare + "</invoices>\n");
  const auto R = Run(Session("", 1, "line"));
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
  EXPECT_EQ(Count("INV"), 25) << Log;
  EXPECT_NE(Log.find("Warning: Related table 1 (" + T("LINE") + "): its Element \"line\" matches no element"),
            std::string::npos)
      << Log;
  EXPECT_NE(Log.find("5 records loaded into 3 tables, 0 rejected; warning: 2 related tables' elements match nothing"),
            std::string::npos)
      << Log;
  EXPECT_EQ(Log.find("20 records loaded into 3 tables, 0 rejected;"), std::string::npos) << Log;
}

}  // namespace
