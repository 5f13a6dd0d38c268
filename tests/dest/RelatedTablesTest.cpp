// Related-table loads as a user runs them: the built program with a session whose record element
// and its repeated descendants go to tables of their own, on the stand-in with foreign keys
// enforced. What the tables hold is compared with an independent reading of the file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include <pugixml.hpp>

#include "dest/oracle/RelatedTablesWriter.h"
#include "platform/Process.h"
#include "support/RelatedInvoices.h"
#include "support/Standin.h"
#include "support/TestSupport.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

using Rows = std::vector<std::vector<std::string>>;

//! Invoices, each with lines, each line with taxes; Bad names an invoice whose second line's
//! quantity is no number. Their ids are 1000 + First, 1000 + First + 1, ...
std::string InvoicesXml(int Invoices, const std::string& Bad = "", int First = 1) {
  RelatedInvoices::TInvoices F;
  F.Count = Invoices;
  F.First = First;
  F.BadQty = Bad;
  return RelatedInvoices::Xml(F);
}

using RelatedInvoices::Add;
using RelatedInvoices::TExpected;
TExpected Expect(const std::string& Xml, const std::set<std::string>& Skip = {}) {
  TExpected E;
  Add(E, Xml, Skip);
  return E;
}

//! The sum of the first number of every match of Pattern in Log.
int64_t SumOf(const std::string& Log, const std::string& Pattern) {
  int64_t Sum = 0;
  const std::regex R(Pattern);
  for (auto It = std::sregex_iterator(Log.begin(), Log.end(), R); It != std::sregex_iterator(); ++It)
    Sum += std::stoll((*It)[1].str());
  return Sum;
}

class RelatedTablesTest : public testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    setenv("TAVROLIN_ORACLE_TRANSPORT", "standin", 1);
    Connection = Standin::OpenConnection();
    Prefix = "RT" + std::to_string(::getpid()) + "_";
    DropAll();
  }
  void TearDown() override {
    if (Connection) DropAll();
  }
  void DropAll() {
    for (const char* T : {"TAX", "LINE", "INV"}) Standin::TryExec(*Connection, "drop table \"" + Prefix + T + "\"");
    Standin::TryExec(*Connection, "drop sequence " + Prefix + "SEQ");
  }
  std::string T(const std::string& Name) const { return Prefix + Name; }

  //! Invoice, line and tax tables. Natural keys: a line is (invoice, position). Generated: a line has
  //! its own LINE_ID from the sequence.
  void CreateTables(bool Generated) {
    // Oracle keeps unquoted names in upper case: the columns are written so.
    auto Q = [this](std::string Ddl) {
      for (const char* C : {"LINE_POS", "LINE_ID", "INV_ID", "CUSTOMER", "KIND", "RATE", "POS", "SKU", "QTY", "ID"})
        Ddl = std::regex_replace(Ddl, std::regex(std::string("\\b") + C + "\\b(?![_\"])"), std::string("\"") + C + "\"");
      Connection->ExecSQL(Ddl);
    };
    if (!Generated) {
      RelatedInvoices::CreateNaturalKeyTables(*Connection, T("INV"), T("LINE"), T("TAX"));
      return;
    }
    Q("create table \"" + T("INV") + "\" (ID number(10) primary key, CUSTOMER varchar2(20))");
    Connection->ExecSQL("create sequence " + T("SEQ"));
    Q("create table \"" + T("LINE") + "\" (LINE_ID number(10) primary key, INV_ID number(10) not null "
      "references \"" + T("INV") + "\"(ID), POS number(4), SKU varchar2(20), QTY number(6))");
    Q("create table \"" + T("TAX") + "\" (LINE_ID number(10) not null references \"" + T("LINE") +
      "\"(LINE_ID), KIND varchar2(5), RATE number(5))");
  }

  //! A session over Data: the invoice table from <invoice>, lines from <line>, and (WithTax) taxes.
  std::string Session(const std::string& Data, int LoadType, bool Generated, bool WithTax = true) {
    std::string S = "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" + Data +
                    "\r\nDataItem=<invoices>|<invoice>\r\nDestTable=" + T("INV") + "\r\nLoadType=" + std::to_string(LoadType) +
                    "\r\nDestFields=ID***|CUSTOMER***\r\n\r\n";
    S += "[RelatedTables]\r\nTables=" + std::string(WithTax ? "2" : "1") + "\r\nKeyColumns=ID\r\n\r\n";
    S += "[RelatedTable1]\r\nElement=line\r\nParent=0\r\nDestTable=" + T("LINE") +
         "\r\nFields=sku*SKU|qty*QTY\r\nParentKeyColumns=INV_ID\r\nPositionColumn=POS\r\n";
    S += Generated ? "KeyColumns=LINE_ID\r\nSequence=" + T("SEQ") + "\r\n\r\n" : "KeyColumns=INV_ID|POS\r\n\r\n";
    if (WithTax)
      S += "[RelatedTable2]\r\nElement=tax\r\nParent=1\r\nDestTable=" + T("TAX") + "\r\nFields=kind*KIND|.*RATE\r\n" +
           (Generated ? "ParentKeyColumns=LINE_ID\r\n" : "ParentKeyColumns=INV_ID|LINE_POS\r\n");
    const std::string Path = Dir.File("invoices.xif");
    WriteFile(Path, S);
    return Path;
  }

  //! The same session over the *.xml files of folder "in", loaded Parallel at once (a ".xin").
  std::string FolderSession(int LoadType, bool Generated, int Parallel) {
    std::string S = ReadFile(Session("", LoadType, Generated));
    S = TextUtil::ReplaceAll(S, "ConvertType=XmlToTable\r\nSourceType=Xml\r\n",
                             "ConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\n");
    S = TextUtil::ReplaceAll(S, "SourceFile=\r\n", "DataFolder=" + Dir.File("in") + "/\r\nRecursive=0\r\nFilter=*.xml\r\n"
                             "MoveFiles=0\r\nParallel=" + std::to_string(Parallel) + "\r\n");
    const std::string Path = Dir.File("invoices.xin");
    WriteFile(Path, S);
    return Path;
  }
  //! Files f0.xml ... of folder "in" (emptied first), file F with PerFile invoices from id
  //! 1000 + F * 1000 + 1 on; Bad as for InvoicesXml. Answers each file's text.
  std::vector<std::string> WriteFolder(int Files, int PerFile, const std::string& Bad = "") {
    fs::remove_all(Dir.File("in"));
    fs::create_directories(Dir.File("in"));
    std::vector<std::string> Texts;
    for (int F = 0; F < Files; ++F) {
      Texts.push_back(InvoicesXml(PerFile, Bad, F * 1000 + 1));
      WriteFile(FolderFile(F), Texts.back());
    }
    return Texts;
  }
  std::string FolderFile(int F, const std::string& Ending = ".xml") const {
    return Dir.File("in/f" + std::to_string(F) + Ending);
  }

  //! Env: extra environment entries of the run ("NAME=value").
  TestSupport::TRunResult Run(const std::string& SessionFile, const std::vector<std::string>& Env = {}) {
    const std::string LogFile = Dir.File("run.log");
    auto R = Standin::RunSession(SessionFile, LogFile, Env);
    Log = fs::exists(LogFile) ? ReadFile(LogFile) : "";
    return R;
  }

  //! Sql with "$" for the tables' prefix; column names are quoted there as written.
  Rows Select(const std::string& Sql) { return Standin::Rows(*Connection, TextUtil::ReplaceAll(Sql, "$", Prefix)); }
  //! What the tables hold, in the expectation's form (generated keys read through their lines).
  TExpected Held(bool Generated) {
    TExpected H;
    H.Invoices = Select("select \"ID\", \"CUSTOMER\" from \"$INV\" order by 1");
    H.Lines = Select("select \"INV_ID\", \"POS\", \"SKU\", \"QTY\" from \"$LINE\" order by 1, 2");
    H.Taxes = Generated ? Select("select l.\"INV_ID\", l.\"POS\", t.\"KIND\", t.\"RATE\" from \"$TAX\" t join \"$LINE\" l on "
                                 "l.\"LINE_ID\" = t.\"LINE_ID\" order by 1, 2, 3")
                        : Select("select \"INV_ID\", \"LINE_POS\", \"KIND\", \"RATE\" from \"$TAX\" order by 1, 2, 3");
    return H;
  }
  void ExpectHeld(const TExpected& E, bool Generated) {
    const TExpected H = Held(Generated);
    EXPECT_EQ(H.Invoices, E.Invoices) << Log;
    EXPECT_EQ(H.Lines, E.Lines) << Log;
    EXPECT_EQ(H.Taxes, E.Taxes) << Log;
  }

  TestSupport::TTempDir Dir;
  std::unique_ptr<TConnection> Connection;
  std::string Prefix;
  std::string Log;
};

// Two and three levels, natural and generated keys, with more records than one batch holds.
TEST_F(RelatedTablesTest, LoadsEveryLevelWithNaturalAndGeneratedKeys) {
  for (bool Generated : {false, true}) {
    for (bool WithTax : {false, true}) {
      SCOPED_TRACE(std::string(Generated ? "generated" : "natural") + (WithTax ? ", three levels" : ", two levels"));
      DropAll();
      CreateTables(Generated);
      const std::string Xml = InvoicesXml(450);
      const std::string Data = Dir.File("invoices.xml");
      WriteFile(Data, Xml);
      const auto R = Run(Session(Data, 0, Generated, WithTax));
      EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
      TExpected E = Expect(Xml);
      if (!WithTax) E.Taxes.clear();
      ExpectHeld(E, Generated);
      EXPECT_NE(Log.find("Table " + T("LINE") + ": " + std::to_string(E.Lines.size()) + " rows"), std::string::npos) << Log;
      EXPECT_NE(Log.find("450 records loaded into " + std::string(WithTax ? "3" : "2") + " tables, 0 rejected"),
                std::string::npos) << Log;
    }
  }
}

// A record whose line fails is rejected whole (its invoice and its other lines too), into the XML
// bad-record file naming the table; the others load; the run ends with rejected rows (2).
TEST_F(RelatedTablesTest, RecordWithBadChildIsRejectedWhole) {
  for (bool Generated : {false, true}) {
    SCOPED_TRACE(Generated ? "generated" : "natural");
    DropAll();
    CreateTables(Generated);
    const std::string Xml = InvoicesXml(30, "1017");
    const std::string Data = Dir.File("invoices.xml");
    WriteFile(Data, Xml);
    fs::remove(Dir.File("invoices_bad.xml"));
    const auto R = Run(Session(Data, 0, Generated));
    EXPECT_EQ(R.ExitCode, 2) << R.Stderr << Log;
    ExpectHeld(Expect(Xml, {"1017"}), Generated);
    ASSERT_TRUE(fs::exists(Dir.File("invoices_bad.xml"))) << Log;
    pugi::xml_document Bad;
    ASSERT_TRUE(Bad.load_file(Dir.File("invoices_bad.xml").c_str(), pugi::parse_default | pugi::parse_comments));
    pugi::xml_node Root = Bad.child("rejected");
    ASSERT_EQ(std::distance(Root.children("invoice").begin(), Root.children("invoice").end()), 1);
    EXPECT_STREQ(Root.child("invoice").attribute("id").value(), "1017");
    EXPECT_NE(std::string(Root.first_child().value()).find(T("LINE")), std::string::npos) << Root.first_child().value();
    EXPECT_NE(Log.find("29 records loaded into 3 tables, 1 rejected"), std::string::npos) << Log;
    // The same summary line as a one-table run's, counted in records.
    EXPECT_TRUE(std::regex_search(Log, std::regex("Run summary: inserted 29, updated 0, matched no row 0, rejected 1 \\(bad "
                                                  "file: [^)]*invoices_bad\\.xml\\), skipped 0, elapsed [0-9:.]+, \\d+ rows/s")))
        << Log;
  }
}

// Replace empties the children before the parent (the foreign keys would refuse otherwise) and
// fills every table; Append keeps what was there.
TEST_F(RelatedTablesTest, ReplaceEmptiesChildrenFirst) {
  CreateTables(false);
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, InvoicesXml(5));
  ASSERT_EQ(Run(Session(Data, 0, false)).ExitCode, 0) << Log;
  const std::string Xml = InvoicesXml(3);
  WriteFile(Data, Xml);
  const auto R = Run(Session(Data, 1, false));
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
  ExpectHeld(Expect(Xml), false);
}

// A file broken near its end is refused before anything is written; so is a session whose child
// table lacks a mapped column (every table is checked before the first write).
TEST_F(RelatedTablesTest, NothingIsWrittenWhenTheFileOrATableIsWrong) {
  CreateTables(false);
  const std::string Data = Dir.File("invoices.xml");
  std::string Xml = InvoicesXml(300);
  WriteFile(Data, Xml.substr(0, Xml.size() - 30));
  auto R = Run(Session(Data, 0, false));
  EXPECT_EQ(R.ExitCode, 1) << Log;
  ExpectHeld({}, false);

  WriteFile(Data, Xml);
  std::string S = ReadFile(Session(Data, 0, false));
  WriteFile(Dir.File("invoices.xif"), TextUtil::ReplaceAll(S, "kind*KIND", "kind*KINDS"));
  R = Run(Dir.File("invoices.xif"));
  EXPECT_EQ(R.ExitCode, 1) << Log;
  EXPECT_NE(Log.find("KINDS"), std::string::npos) << Log;
  ExpectHeld({}, false);
}

// Update and Upsert by the invoice's key: a re-sent invoice with one line fewer (and changed
// values) replaces its lines and their taxes, deepest first, the foreign keys enforced throughout.
// An Update of an invoice that is not there writes nothing of it ("matched no row"); an Upsert
// inserts it. Untouched invoices keep their rows.
TEST_F(RelatedTablesTest, UpdateAndUpsertReplaceTheChildrenOfAResentRecord) {
  for (const int LoadType : {2, 3}) {
    for (const bool Generated : {false, true}) {
      SCOPED_TRACE(std::string(LoadType == 2 ? "Update" : "Upsert") + (Generated ? ", generated" : ", natural"));
      DropAll();
      CreateTables(Generated);
      const std::string Data = Dir.File("invoices.xml");
      const std::string First = InvoicesXml(6);
      WriteFile(Data, First);
      ASSERT_EQ(Run(Session(Data, 0, Generated)).ExitCode, 0) << Log;

      // Invoice 1002 has three lines (the second with a tax); re-sent with two, another customer
      // and other quantities; 1099 is new.
      const RelatedInvoices::TResent Resent = RelatedInvoices::Resend(First, "1002", "1099");
      ASSERT_EQ(Resent.LinesBefore, 3);
      WriteFile(Data, Resent.Xml);

      const auto R = Run(Session(Data, LoadType, Generated));
      EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
      // The independent reading: the first file with 1002 as re-sent, plus 1099 for an Upsert.
      ExpectHeld(Expect(LoadType == 2 ? Resent.Updated : Resent.Upserted), Generated);
      EXPECT_NE(Log.find(LoadType == 2 ? "1 records loaded into 3 tables, 0 rejected, 1 matched no row"
                                       : "2 records loaded into 3 tables, 0 rejected, 0 matched no row"),
                std::string::npos)
          << Log;
      EXPECT_NE(Log.find(LoadType == 2 ? "Run summary: inserted 0, updated 1, matched no row 1, rejected 0, skipped 0, elapsed "
                                       : "Run summary: inserted or updated 2, matched no row 0, rejected 0, skipped 0, elapsed "),
                std::string::npos)
          << Log;
    }
  }
}

// A keyed load counts the rows of a record sent again apart from the rows it adds: per table, the
// rows inserted are what the table gained, and the rows replaced stand in for the old rows deleted,
// so the log's counts add up to what each table holds. Two invoices come twice in one file (into
// empty tables by Upsert: the second copy replaces the first), then the same file by Update; on both
// transports.
TEST_F(RelatedTablesTest, KeyedLoadCountsReplacedRowsApart) {
  for (const auto& [Client, Generated] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
    SCOPED_TRACE(std::string(Client ? "client library, " : "stand-in transport, ") + (Generated ? "generated" : "natural"));
    const std::vector<std::string> Env =
        Client ? std::vector<std::string>{"TAVROLIN_ORACLE_TRANSPORT=", std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR}
               : std::vector<std::string>{};
    DropAll();
    CreateTables(Generated);
    RelatedInvoices::TInvoices Twice;
    Twice.Count = 2;
    Twice.First = 2;
    const std::string Again = RelatedInvoices::Xml(Twice);
    const std::string Body = Again.substr(Again.find("  <invoice"));
    std::string Xml = InvoicesXml(6);
    Xml = Xml.substr(0, Xml.rfind("</invoices>")) + Body;
    const std::string Data = Dir.File("invoices.xml");
    WriteFile(Data, Xml);
    const TExpected Once = Expect(InvoicesXml(6));
    const TExpected Resent = Expect(Again);
    auto Count = [&](const std::string& Table) { return std::stoll(Select("select count(*) from \"$" + Table + "\"")[0][0]); };
    auto Line = [&](const std::string& Table, int64_t Inserted, int64_t Replaced, std::optional<int64_t> Deleted) {
      return "Table " + T(Table) + ": inserted " + std::to_string(Inserted) + ", replaced " + std::to_string(Replaced) +
             (Deleted ? ", old rows deleted " + std::to_string(*Deleted) : std::string());
    };
    for (const int LoadType : {3, 2}) {
      SCOPED_TRACE(LoadType == 2 ? "Update" : "Upsert");
      const auto R = Run(Session(Data, LoadType, Generated), Env);
      EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
      ExpectHeld(Once, Generated);
      // Upsert: the first copies are inserted, the second ones replace them. Update: every record
      // is there already.
      const bool Up = LoadType == 3;
      const auto Inv = static_cast<int64_t>(Once.Invoices.size()), Lines = static_cast<int64_t>(Once.Lines.size()),
                 Taxes = static_cast<int64_t>(Once.Taxes.size());
      const auto InvAgain = static_cast<int64_t>(Resent.Invoices.size()),
                 LinesAgain = static_cast<int64_t>(Resent.Lines.size()),
                 TaxesAgain = static_cast<int64_t>(Resent.Taxes.size());
      const std::string InvLine = Line("INV", Up ? Inv : 0, Up ? InvAgain : Inv + InvAgain, std::nullopt);
      EXPECT_NE(Log.find(InvLine), std::string::npos) << Log;
      EXPECT_EQ(Log.find(InvLine + ", old rows"), std::string::npos) << "the record table's rows are updated in place";
      EXPECT_NE(Log.find(Line("LINE", Up ? Lines : 0, Up ? LinesAgain : Lines + LinesAgain,
                              Up ? LinesAgain : Lines + LinesAgain)),
                std::string::npos)
          << Log;
      EXPECT_NE(Log.find(Line("TAX", Up ? Taxes : 0, Up ? TaxesAgain : Taxes + TaxesAgain,
                              Up ? TaxesAgain : Taxes + TaxesAgain)),
                std::string::npos)
          << Log;
      EXPECT_EQ(Count("INV"), Inv);
      EXPECT_EQ(Count("LINE"), Lines);
      EXPECT_EQ(Count("TAX"), Taxes);
      EXPECT_NE(Log.find("8 records loaded into 3 tables, 0 rejected, 0 matched no row"), std::string::npos) << Log;
    }
  }
}

// Update and Upsert find a record by the key in its file: a key drawn from a sequence is refused
// before anything is written.
TEST_F(RelatedTablesTest, KeyedLoadRefusesAGeneratedRecordKey) {
  CreateTables(true);
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, InvoicesXml(3));
  const std::string S = ReadFile(Session(Data, 2, true));
  WriteFile(Dir.File("invoices.xif"),
            TextUtil::ReplaceAll(S, "KeyColumns=ID\r\n", "KeyColumns=ID\r\nSequence=" + T("SEQ") + "\r\n"));
  const auto R = Run(Dir.File("invoices.xif"));
  EXPECT_EQ(R.ExitCode, 1) << Log;
  EXPECT_NE(Log.find("drawn from sequence"), std::string::npos) << Log;
  ExpectHeld({}, true);
}

// A model the writer cannot follow is refused before anything is written, with exit code 1 and
// the reason in the log.
TEST_F(RelatedTablesTest, RefusedModelEndsWithExitCodeOne) {
  CreateTables(false);
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, InvoicesXml(3));
  const std::string S = ReadFile(Session(Data, 0, false));
  const struct {
    const char* From;
    const char* To;
    const char* Reason;
  } Cases[] = {
      {"Tables=2\r\nKeyColumns=ID\r\n", "Tables=2\r\n", "has related tables but no key columns"},
      {"ParentKeyColumns=INV_ID|LINE_POS", "ParentKeyColumns=INV_ID", "1 parent key columns for a parent key of 2"},
      {"Parent=1", "Parent=2", "Parent"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.To);
    ASSERT_NE(S.find(C.From), std::string::npos);
    WriteFile(Dir.File("invoices.xif"), TextUtil::ReplaceAll(S, C.From, C.To));
    const auto R = Run(Dir.File("invoices.xif"));
    EXPECT_EQ(R.ExitCode, 1) << R.Stderr << Log;
    EXPECT_NE(Log.find(C.Reason), std::string::npos) << Log;
    ExpectHeld({}, false);
  }
}

// SIGTERM while the program loads a long file (every line slowed down by a trigger): the run ends
// as stopped (2), and what the tables hold is a whole number of whole records, the first ones of
// the file, each with all its lines and taxes.
TEST_F(RelatedTablesTest, StopMidRunLeavesOnlyWholeRecords) {
  CreateTables(false);
  const std::string Fn = "\"" + T("SLOW") + "\"";
  Connection->ExecSQL("create or replace function " + Fn +
                      "() returns trigger language plpgsql as $$ begin perform pg_sleep(0.002); return new; end $$");
  Connection->ExecSQL("create trigger \"" + T("SLOW") + "\" before insert on \"" + T("LINE") +
                      "\" for each row execute function " + Fn + "()");
  const int Invoices = 4000;
  const std::string Xml = InvoicesXml(Invoices);
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, Xml);
  const std::string LogFile = Dir.File("run.log");
  TChildProcess Child(TestSupport::BinaryPath(),
                      {"session=" + Session(Data, 0, false), "logfile=" + LogFile,
                       "oracle_username=" + Standin::Env("STANDIN_USERNAME"),
                       "oracle_password=" + Standin::Env("STANDIN_PASSWORD"),
                       "oracle_database=" + Standin::Env("STANDIN_DATABASE")});
  // Stopped once the first batch is in.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Standin::Count(*Connection, T("INV")) == 0 && !Child.TryWait() &&
         std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(Child.Running()) << "the run ended before it could be stopped";
  Child.Kill(SIGTERM);
  const TProcessStatus& Status = Child.Wait(120000);
  Log = fs::exists(LogFile) ? ReadFile(LogFile) : "";
  ASSERT_TRUE(Status.Exited) << Log;
  EXPECT_EQ(Status.ExitCode, 2) << Log;
  const Rows Held = Select("select \"ID\" from \"$INV\" order by 1");
  ASSERT_FALSE(Held.empty());
  ASSERT_LT(Held.size(), static_cast<size_t>(Invoices)) << "the stop came too late to be tested";
  std::set<std::string> NotLoaded;
  for (int I = static_cast<int>(Held.size()) + 1; I <= Invoices; ++I) NotLoaded.insert(std::to_string(1000 + I));
  ExpectHeld(Expect(Xml, NotLoaded), false);
  EXPECT_NE(Log.find(std::to_string(Held.size()) + " records loaded into 3 tables"), std::string::npos) << Log;
}

// ---------------------------------------------------------------------------------------------
// Append writes each table's rows of a batch as array executions. A record whose row fails there
// (a value or a key the server refuses, a trigger's error) is rejected whole and every other record
// of its batch is loaded, on both transports. The stand-in names the failing row of a bad value or
// key; a trigger's error it does not name, so that case takes the row-by-row search for the record.

enum class TFault { NotANumber, TooLongText, Trigger, DuplicateKey };

struct TFaultCase {
  const char* Name;
  int Bad;  // the failing record (from 1)
  TFault Fault;
};

//! 450 invoices with 8 lines each (more line rows per batch of 200 records than one array holds),
//! except every seventh and the last 50 (a batch without any line), which have none; record Bad
//! fails as Fault says: its fifth line (the quantity "many", a SKU too long for its column, the SKU
//! the trigger refuses) or its invoice (the key of the invoice before it). Answers the file and
//! the rows the tables then hold.
std::pair<std::string, TExpected> ArrayXml(const TFaultCase& C) {
  std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<invoices>\n";
  TExpected E;
  for (int I = 1; I <= 450; ++I) {
    const bool IsBad = I == C.Bad;
    const std::string Id = std::to_string(1000 + (IsBad && C.Fault == TFault::DuplicateKey ? I - 1 : I));
    const std::string Customer = "C" + std::to_string(I);
    X += "  <invoice id=\"" + Id + "\"><customer>" + Customer + "</customer>";
    Rows Lines;
    for (int P = 1; P <= (I % 7 == 0 || I > 400 ? 0 : 8); ++P) {
      std::string Sku = "S" + std::to_string(I) + "-" + std::to_string(P), Qty = std::to_string(P);
      if (IsBad && P == 5) {
        if (C.Fault == TFault::NotANumber) Qty = "many";
        if (C.Fault == TFault::TooLongText) Sku = std::string(30, 'X');
        if (C.Fault == TFault::Trigger) Sku = "S-REFUSED";
      }
      X += "<line><sku>" + Sku + "</sku><qty>" + Qty + "</qty></line>";
      Lines.push_back({Id, std::to_string(P), Sku, Qty});
    }
    X += "</invoice>\n";
    if (IsBad) continue;
    E.Invoices.push_back({Id, Customer});
    E.Lines.insert(E.Lines.end(), Lines.begin(), Lines.end());
  }
  return {X + "</invoices>\n", E};
}

void PrintTo(const TFaultCase& C, std::ostream* Os) { *Os << C.Name; }

//! The program's transport: the stand-in's own, or the client library (the tests' one on the stand-in).
enum class TTransport { Standin, OciStandin };

void PrintTo(TTransport T, std::ostream* Os) { *Os << (T == TTransport::Standin ? "Standin" : "OciStandin"); }

//! The environment of a run through Transport: for the client library, the default transport with
//! the tests' libclntsh.so on the loader's path.
std::vector<std::string> TransportEnv(TTransport Transport) {
  if (Transport == TTransport::Standin) return {};
  return {"TAVROLIN_ORACLE_TRANSPORT=", std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR};
}

class RelatedTablesArrayTest : public RelatedTablesTest,
                               public testing::WithParamInterface<std::tuple<TTransport, TFaultCase>> {};

TEST_P(RelatedTablesArrayTest, AFailingRowRejectsOnlyItsRecord) {
  const bool Client = std::get<0>(GetParam()) == TTransport::OciStandin;
  const TFaultCase& C = std::get<1>(GetParam());
  CreateTables(false);
  if (C.Fault == TFault::Trigger) {
    const std::string Fn = "\"" + T("REFUSE") + "\"";
    Connection->ExecSQL("create or replace function " + Fn + "() returns trigger language plpgsql as $$ begin if "
                        "new.\"SKU\" = 'S-REFUSED' then raise exception 'line refused'; end if; return new; end $$");
    Connection->ExecSQL("create trigger \"" + T("REFUSE") + "\" before insert on \"" + T("LINE") +
                        "\" for each row execute function " + Fn + "()");
  }
  const auto [Xml, Expected] = ArrayXml(C);
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, Xml);
  const std::string Report = Dir.File("client.txt");
  // The transport left to its default: the client library, here the tests' one on the stand-in.
  const std::vector<std::string> Env = Client ? std::vector<std::string>{"TAVROLIN_ORACLE_TRANSPORT=",
                                                                         std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR,
                                                                         "OCISTUB_REPORT=" + Report}
                                              : std::vector<std::string>{};
  const auto R = Run(Session(Data, 0, false, false), Env);
  if (C.Fault == TFault::Trigger) Standin::TryExec(*Connection, "drop function \"" + T("REFUSE") + "\"() cascade");
  if (Client) {
    const std::string Journal = fs::exists(Report) ? ReadFile(Report) : "";
    EXPECT_NE(Journal.find("OCIServerAttach"), std::string::npos) << "the run did not go through the client library";
    EXPECT_TRUE(Journal.substr(0, Journal.find('\n')).ends_with(" live=0 misuse=0")) << Journal.substr(0, 4000);
    // The first batch's lines (172 records with 8 each) fill a whole array of narrow rows.
    EXPECT_NE(Journal.find("OCIStmtExecute iters=1000 "), std::string::npos) << "no array execution of the lines";
  }
  EXPECT_EQ(R.ExitCode, 2) << R.Stderr << Log;
  ExpectHeld(Expected, false);
  EXPECT_NE(Log.find("Table " + T("LINE") + ": " + std::to_string(Expected.Lines.size()) + " rows"), std::string::npos)
      << Log;
  EXPECT_NE(Log.find("449 records loaded into 2 tables, 1 rejected"), std::string::npos) << Log;
  pugi::xml_document Bad;
  ASSERT_TRUE(Bad.load_file(Dir.File("invoices_bad.xml").c_str(), pugi::parse_default | pugi::parse_comments)) << Log;
  pugi::xml_node Root = Bad.child("rejected");
  ASSERT_EQ(std::distance(Root.children("invoice").begin(), Root.children("invoice").end()), 1);
  EXPECT_EQ(std::string(Root.child("invoice").child_value("customer")), "C" + std::to_string(C.Bad));
  EXPECT_NE(std::string(Root.first_child().value()).find(T(C.Fault == TFault::DuplicateKey ? "INV" : "LINE")),
            std::string::npos)
      << Root.first_child().value();
}

// Numbers with more digits than a double holds, in keys and values, reach every table as written:
// through the array inserts on both transports, and one record at a time for Update and Upsert (the
// key found by its exact value). A parent key goes to its children digit for digit.
TEST_F(RelatedTablesTest, NumbersKeepEveryDigitInKeysAndValues) {
  struct TInvoice {
    const char* Id;
    std::vector<std::pair<const char*, const char*>> Qty;  // in the file, stored
  };
  const std::vector<TInvoice> Invoices = {
      {"12345678901234567890123", {{"12345678901234567.89", "12345678901234567.89"}, {"-0.50", "-0.5"}}},
      {"9223372036854775808", {{"1.005", "1.01"}, {"99999999999999999999e-2", "999999999999999999.99"}}},
      {"123456789012345000", {{"(42)", "42"}}},
      {"-99999999999999999999999999999999999999", {{"1,234,567,890,123,456.78", "1234567890123456.78"}}}};
  auto Write = [&](const std::string& Customer, bool Negate) {
    std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<invoices>\n";
    TExpected E;
    for (const TInvoice& I : Invoices) {
      X += "  <invoice id=\"" + std::string(I.Id) + "\"><customer>" + Customer + "</customer>";
      E.Invoices.push_back({I.Id, Customer});
      int Pos = 0;
      for (const auto& [Text, Stored] : I.Qty) {
        // Update sends every quantity but the bracketed one with its sign turned.
        auto Turn = [](const std::string& V) { return V.front() == '-' ? V.substr(1) : "-" + V; };
        const bool Turned = Negate && Text[0] != '(';
        X += "<line><sku>S" + std::to_string(++Pos) + "</sku><qty>" + (Turned ? Turn(Text) : Text) + "</qty></line>";
        const std::string Held = Turned ? Turn(Stored) : Stored;
        E.Lines.push_back({I.Id, std::to_string(Pos), "S" + std::to_string(Pos), Held});
      }
      X += "</invoice>\n";
    }
    WriteFile(Dir.File("invoices.xml"), X + "</invoices>\n");
    std::sort(E.Lines.begin(), E.Lines.end(), [](const auto& A, const auto& B) {
      return std::make_pair(std::stold(A[0]), std::stoi(A[1])) < std::make_pair(std::stold(B[0]), std::stoi(B[1]));
    });
    std::sort(E.Invoices.begin(), E.Invoices.end(),
              [](const auto& A, const auto& B) { return std::stold(A[0]) < std::stold(B[0]); });
    return E;
  };
  auto Create = [&] {
    DropAll();
    Connection->ExecSQL("create table \"" + T("INV") + "\" (\"ID\" number(38) primary key, \"CUSTOMER\" varchar2(20))");
    Connection->ExecSQL("create table \"" + T("LINE") + "\" (\"INV_ID\" number(38) not null references \"" + T("INV") +
                        "\"(\"ID\"), \"POS\" number(4), \"SKU\" varchar2(20), \"QTY\" number(20,2), primary key "
                        "(\"INV_ID\", \"POS\"))");
  };
  auto ExpectTables = [&](const TExpected& E) {
    EXPECT_EQ(Select("select \"ID\", \"CUSTOMER\" from \"$INV\" order by 1"), E.Invoices) << Log;
    EXPECT_EQ(Select("select \"INV_ID\", \"POS\", \"SKU\", \"QTY\" from \"$LINE\" order by 1, 2"), E.Lines) << Log;
  };
  const std::string Data = Dir.File("invoices.xml");
  for (const TTransport Transport : {TTransport::Standin, TTransport::OciStandin}) {
    const bool Client = Transport == TTransport::OciStandin;
    SCOPED_TRACE(Client ? "client library" : "stand-in transport");
    const std::vector<std::string> Env =
        Client ? std::vector<std::string>{"TAVROLIN_ORACLE_TRANSPORT=", std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR}
               : std::vector<std::string>{};
    Create();
    const TExpected Inserted = Write("C", false);
    ASSERT_EQ(Run(Session(Data, 0, false, false), Env).ExitCode, 0) << Log;
    ExpectTables(Inserted);
    for (const int LoadType : {2, 3}) {
      SCOPED_TRACE(LoadType == 2 ? "Update" : "Upsert");
      const TExpected Resent = Write(LoadType == 2 ? "U" : "V", LoadType == 2);
      const auto R = Run(Session(Data, LoadType, false, false), Env);
      EXPECT_EQ(R.ExitCode, 0) << Log;
      ExpectTables(Resent);
      EXPECT_NE(Log.find("4 records loaded into 2 tables, 0 rejected, 0 matched no row"), std::string::npos) << Log;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , RelatedTablesArrayTest,
    testing::Combine(testing::Values(TTransport::Standin, TTransport::OciStandin),
                     testing::Values(TFaultCase{"NotANumberInSecondArray", 390, TFault::NotANumber},
                                     TFaultCase{"TooLongTextInSecondArray", 390, TFault::TooLongText},
                                     TFaultCase{"TooLongTextInFirstArray", 205, TFault::TooLongText},
                                     TFaultCase{"TriggerInSecondArray", 390, TFault::Trigger},
                                     TFaultCase{"DuplicateInvoiceKey", 250, TFault::DuplicateKey})),
    [](const auto& Info) {
      return std::string(std::get<0>(Info.param) == TTransport::Standin ? "Standin" : "OciStandin") + "_" +
             std::get<1>(Info.param).Name;
    });

// Checking that the key sequence exists draws no value from it: the lines of a new sequence's
// first load get the keys 1, 2, ... without a gap, through either transport (the server reads one
// row from CONNECT BY LEVEL <= 0, so such a check would use up the first key).
TEST_F(RelatedTablesTest, CheckingTheKeySequenceDrawsNoValue) {
  const std::string Data = Dir.File("invoices.xml");
  const std::string Xml = InvoicesXml(3);
  WriteFile(Data, Xml);
  const size_t Lines = Expect(Xml).Lines.size();
  for (const TTransport Transport : {TTransport::Standin, TTransport::OciStandin}) {
    SCOPED_TRACE(Transport == TTransport::OciStandin ? "client library" : "stand-in transport");
    DropAll();
    CreateTables(true);
    ASSERT_EQ(Run(Session(Data, 0, true, false), TransportEnv(Transport)).ExitCode, 0) << Log;
    EXPECT_EQ(Select("select min(\"LINE_ID\"), max(\"LINE_ID\"), count(*) from \"$LINE\""),
              (Rows{{"1", std::to_string(Lines), std::to_string(Lines)}}))
        << Log;
  }
}

}  // namespace

namespace {

// A folder of two- and three-level files, one after another and three at once, natural and
// generated keys: every file's records reach every table (an independent reading of all the files),
// each file's counts are logged per table, and keys drawn from the sequence by several workers at
// once never collide (the key columns are primary keys).
TEST_F(RelatedTablesTest, FolderLoadsEveryFileIntoEveryTableOneAfterAnotherOrAtOnce) {
  for (const int Parallel : {1, 3}) {
    for (const bool Generated : {false, true}) {
      SCOPED_TRACE("Parallel=" + std::to_string(Parallel) + (Generated ? ", generated" : ", natural"));
      DropAll();
      CreateTables(Generated);
      const std::vector<std::string> Files = WriteFolder(5, 230);
      const auto R = Run(FolderSession(0, Generated, Parallel));
      EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
      TExpected E;
      for (const std::string& X : Files) Add(E, X);
      ExpectHeld(E, Generated);
      EXPECT_EQ(SumOf(Log, "(\\d+) records loaded into 3 tables, 0 rejected"), 5 * 230) << Log;
      EXPECT_EQ(SumOf(Log, "Table " + T("LINE") + ": (\\d+) rows"), static_cast<int64_t>(E.Lines.size())) << Log;
      EXPECT_EQ(SumOf(Log, "Table " + T("TAX") + ": (\\d+) rows"), static_cast<int64_t>(E.Taxes.size())) << Log;
      EXPECT_NE(Log.find("Succeeded 5 files"), std::string::npos) << Log;
      if (Parallel == 3) EXPECT_NE(Log.find("Parallel=3: 3 files load at once."), std::string::npos) << Log;
    }
  }
}

// A file of the folder that is not well-formed is refused whole (exit code 1, named among the
// failed files), and so is an empty one; the other files load, and a record with a bad child value
// is rejected whole into its own file's <name>_bad.xml. The empty file is the folder's first item,
// from which a load at once used to be prepared: it is prepared from the next file that can be
// read. (The session reads its columns from the first file that is not empty, a good one here.)
TEST_F(RelatedTablesTest, FolderWithABrokenFileLoadsTheOthers) {
  for (const int Parallel : {1, 3}) {
    SCOPED_TRACE("Parallel=" + std::to_string(Parallel));
    DropAll();
    CreateTables(false);
    const int Count = 5;
    // The folder lists its files by name: f0.xml is the first item.
    const int Empty = 0, WithBad = 1, Broken = 2;
    const std::string BadId = std::to_string(1000 + WithBad * 1000 + 18);  // an invoice with a second line
    std::vector<std::string> Files = WriteFolder(Count, 120, BadId);
    const std::string& Whole = Files[static_cast<size_t>(Broken)];
    WriteFile(FolderFile(Broken), Whole.substr(0, Whole.size() - 40));
    WriteFile(FolderFile(Empty), "");
    const auto R = Run(FolderSession(0, false, Parallel));
    EXPECT_EQ(R.ExitCode, 1) << R.Stderr << Log;
    TExpected E;
    for (int F = 0; F < Count; ++F)
      if (F != Broken && F != Empty) Add(E, Files[static_cast<size_t>(F)], {BadId});
    ExpectHeld(E, false);
    EXPECT_NE(Log.find("Succeeded 2 files"), std::string::npos) << Log;
    EXPECT_NE(Log.find("Failed (partly) 3 files"), std::string::npos) << Log;
    EXPECT_NE(Log.find("f" + std::to_string(Broken) + ".xml\": no element found"), std::string::npos) << Log;
    EXPECT_NE(Log.find("Convert Failed"), std::string::npos) << Log;
    // The bad record's own file keeps it; the others have no bad-record file.
    ASSERT_TRUE(fs::exists(FolderFile(WithBad, "_bad.xml"))) << Log;
    EXPECT_NE(ReadFile(FolderFile(WithBad, "_bad.xml")).find("id=\"" + BadId + "\""), std::string::npos);
    for (int F = 0; F < Count; ++F)
      if (F != WithBad) EXPECT_FALSE(fs::exists(FolderFile(F, "_bad.xml"))) << F;
    fs::remove(FolderFile(WithBad, "_bad.xml"));
  }
}

// Replace across a folder empties the tables once, before the first file (children first: the
// foreign keys are enforced), not per file: afterwards they hold every file's records and nothing
// of before. A session whose child table names a column it lacks is refused before anything is
// written: Replace empties nothing.
TEST_F(RelatedTablesTest, FolderReplaceEmptiesTheTablesOnceAndOnlyAfterEveryCheck) {
  for (const int Parallel : {1, 3}) {
    SCOPED_TRACE("Parallel=" + std::to_string(Parallel));
    DropAll();
    CreateTables(true);
    const std::string Data = Dir.File("invoices.xml");
    const std::string Before = InvoicesXml(7, "", 90001);
    WriteFile(Data, Before);
    ASSERT_EQ(Run(Session(Data, 0, true)).ExitCode, 0) << Log;

    std::vector<std::string> Files = WriteFolder(4, 60);
    const std::string Wrong =
        TextUtil::ReplaceAll(ReadFile(FolderSession(1, true, Parallel)), "kind*KIND", "kind*KINDS");
    WriteFile(Dir.File("wrong.xin"), Wrong);
    auto R = Run(Dir.File("wrong.xin"));
    EXPECT_EQ(R.ExitCode, 1) << Log;
    EXPECT_NE(Log.find("KINDS"), std::string::npos) << Log;
    ExpectHeld(Expect(Before), true);

    R = Run(FolderSession(1, true, Parallel));
    EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
    TExpected E;
    for (const std::string& X : Files) Add(E, X);
    ExpectHeld(E, true);
  }
}

// A related run stalled on the server: the lines of every record after the 200th of its file (the
// second batch) wait for a lock the test holds. SIGTERM then breaks the waiting statements, as a
// Stop does.
class RelatedTablesStallTest : public RelatedTablesTest, public testing::WithParamInterface<TTransport> {
protected:
  void TearDown() override {
    if (Connection && Locked) Standin::TryExec(*Connection, "select pg_advisory_unlock(" + Key + ") from dual");
    if (Connection)
      for (const char* F : {"WAIT", "WAITDEL"}) Standin::TryExec(*Connection, "drop function \"" + T(F) + "\"() cascade");
    RelatedTablesTest::TearDown();
  }
  //! The tables (natural keys), the waiting trigger on the lines, the lock held.
  void Stall() {
    DropAll();
    Standin::TryExec(*Connection, "drop function \"" + T("WAIT") + "\"() cascade");
    CreateTables(false);
    Key = std::to_string(700000 + ::getpid() % 100000);
    const std::string Fn = "\"" + T("WAIT") + "\"";
    Connection->ExecSQL("create or replace function " + Fn + "() returns trigger language plpgsql as $$ begin if "
                        "new.\"INV_ID\" % 1000 > 200 then perform pg_advisory_lock_shared(" + Key +
                        "); perform pg_advisory_unlock_shared(" + Key + "); end if; return new; end $$");
    Connection->ExecSQL("create trigger \"" + T("WAIT") + "\" before insert on \"" + T("LINE") +
                        "\" for each row execute function " + Fn + "()");
    Standin::Rows(*Connection, "select pg_advisory_lock(" + Key + ") from dual");
    Locked = true;
  }
  //! Runs SessionFile on the transport of the test; once Waiters statements wait for the lock, sends
  //! SIGTERM and answers how long the run took after it (the lock still held), the log read.
  std::chrono::milliseconds StopWhileStalled(const std::string& SessionFile, int Waiters, TProcessStatus& Status) {
    const std::string LogFile = Dir.File("run.log");
    fs::remove(LogFile);
    TProcessOptions Options;
    if (GetParam() == TTransport::OciStandin)
      Options.Env = {"TAVROLIN_ORACLE_TRANSPORT=", std::string("LD_LIBRARY_PATH=") + TAV_OCISTUB_DIR};
    TChildProcess Child(TestSupport::BinaryPath(),
                        {"session=" + SessionFile, "logfile=" + LogFile,
                         "oracle_username=" + Standin::Env("STANDIN_USERNAME"),
                         "oracle_password=" + Standin::Env("STANDIN_PASSWORD"),
                         "oracle_database=" + Standin::Env("STANDIN_DATABASE")},
                        Options);
    const std::string Waiting = "select count(*) from pg_locks where locktype = 'advisory' and not granted and "
                                "classid = 0 and objid = " + Key;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Standin::Rows(*Connection, Waiting).at(0).at(0) != std::to_string(Waiters) && !Child.TryWait() &&
           std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Child.Running()) << "the run ended before it could be stopped";
    Child.Kill(SIGTERM);
    const auto Signalled = std::chrono::steady_clock::now();
    Status = Child.Wait(30000);
    const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Signalled);
    Log = fs::exists(LogFile) ? ReadFile(LogFile) : "";
    return Took;
  }
  //! The run ended as stopped within a few seconds of the signal; of Files (file F with the ids from
  //! 1000 + F * 1000 + 1 on) MinStarted to MaxStarted hold their first batch whole, the others
  //! nothing, the batch broken neither loaded nor rejected; the counts the log gives per table equal
  //! what the tables hold.
  void ExpectStoppedAfterFirstBatch(const TProcessStatus& Status, std::chrono::milliseconds Took,
                                    const std::vector<std::string>& Files, int MinStarted, int MaxStarted) {
    ASSERT_TRUE(Status.Exited) << Log;
    EXPECT_LT(Took.count(), 5000) << "the waiting batch was not broken\n" << Log;
    EXPECT_EQ(Status.ExitCode, 2) << Log;
    EXPECT_NE(Log.find("Stopped during a write: the 200 record(s) of its batch were rolled back"), std::string::npos)
        << Log;
    EXPECT_EQ(Log.find("rejected, table"), std::string::npos) << Log;
    EXPECT_EQ(Log.find("rejected:"), std::string::npos) << Log;
    // Of each file, nothing or its first batch (a file a worker took is not known beforehand).
    std::set<std::string> Held;
    for (const auto& Row : Select("select \"ID\" from \"$INV\" order by 1")) Held.insert(Row[0]);
    TExpected E;
    int Loaded = 0;
    for (int F = 0; F < static_cast<int>(Files.size()); ++F) {
      const bool Started = Held.count(std::to_string(1000 + F * 1000 + 1)) > 0;
      Loaded += Started ? 1 : 0;
      std::set<std::string> NotLoaded;
      for (int I = Started ? TRelatedTablesWriter::BATCH_RECORDS + 1 : 1; I <= 1000; ++I)
        NotLoaded.insert(std::to_string(1000 + F * 1000 + I));
      Add(E, Files[static_cast<size_t>(F)], NotLoaded);
    }
    EXPECT_GE(Loaded, MinStarted) << Log;
    EXPECT_LE(Loaded, MaxStarted) << Log;
    ExpectHeld(E, false);
    EXPECT_EQ(SumOf(Log, "(\\d+) records loaded into 3 tables, 0 rejected"), static_cast<int64_t>(E.Invoices.size()))
        << Log;
    // Into empty tables, an Upsert's rows inserted are what each table holds.
    EXPECT_EQ(SumOf(Log, "Table " + T("INV") + ": (?:inserted )?(\\d+)"), static_cast<int64_t>(E.Invoices.size())) << Log;
    EXPECT_EQ(SumOf(Log, "Table " + T("LINE") + ": (?:inserted )?(\\d+)"), static_cast<int64_t>(E.Lines.size())) << Log;
    EXPECT_EQ(SumOf(Log, "Table " + T("TAX") + ": (?:inserted )?(\\d+)"), static_cast<int64_t>(E.Taxes.size())) << Log;
  }

  std::string Key;
  bool Locked = false;
};

// One file, Append (array inserts) and Upsert (record by record): SIGTERM while the second batch's
// lines wait breaks them; the batch is rolled back whole and none of its records is tried again on
// its own or rejected.
TEST_P(RelatedTablesStallTest, StopBreaksTheWaitingBatchOfAFile) {
  for (const int LoadType : {0, 3}) {
    SCOPED_TRACE("LoadType=" + std::to_string(LoadType));
    Stall();
    const std::string Xml = InvoicesXml(450);
    const std::string Data = Dir.File("invoices.xml");
    WriteFile(Data, Xml);
    fs::remove(Dir.File("invoices_bad.xml"));
    TProcessStatus Status;
    const auto Took = StopWhileStalled(Session(Data, LoadType, false), 1, Status);
    ExpectStoppedAfterFirstBatch(Status, Took, {Xml}, 1, 1);
    EXPECT_FALSE(fs::exists(Dir.File("invoices_bad.xml"))) << Log;
  }
}

// A folder, one file after another and three at once: SIGTERM while every worker waits in its
// second batch breaks each of them; no further file starts. The tables hold every started file's
// first batch whole and the counts the log gives per file and table.
TEST_P(RelatedTablesStallTest, StopBreaksTheWaitingBatchOfEveryWorker) {
  for (const int Parallel : {1, 3}) {
    SCOPED_TRACE("Parallel=" + std::to_string(Parallel));
    Stall();
    const std::vector<std::string> Files = WriteFolder(6, 450);
    TProcessStatus Status;
    // The tests' client library makes one call at a time for the whole process: there one worker
    // waits on the server, and the others (waiting for the library) are broken in their first batch
    // or stop after it.
    const bool Serial = GetParam() == TTransport::OciStandin;
    const auto Took = StopWhileStalled(FolderSession(0, false, Parallel), Serial ? 1 : Parallel, Status);
    ExpectStoppedAfterFirstBatch(Status, Took, Files, Serial ? 1 : Parallel, Parallel);
    for (int F = 0; F < static_cast<int>(Files.size()); ++F) EXPECT_FALSE(fs::exists(FolderFile(F, "_bad.xml"))) << F;
  }
}

// Replace: SIGTERM while the emptying at the start of the load waits (the invoices' delete, after
// the taxes' and lines' in the same transaction, held up row by row by the lock) breaks it; every
// delete is rolled back, no record is loaded, and the run ends as stopped with counts of nothing.
TEST_P(RelatedTablesStallTest, StopBreaksReplacesEmptying) {
  Stall();
  const std::string Before = InvoicesXml(30);
  const std::string Data = Dir.File("invoices.xml");
  WriteFile(Data, Before);
  ASSERT_EQ(Run(Session(Data, 0, false)).ExitCode, 0) << Log;
  const std::string Fn = "\"" + T("WAITDEL") + "\"";
  Connection->ExecSQL("create or replace function " + Fn + "() returns trigger language plpgsql as $$ begin "
                      "perform pg_advisory_lock_shared(" + Key + "); perform pg_advisory_unlock_shared(" + Key +
                      "); return old; end $$");
  Connection->ExecSQL("create trigger \"" + T("WAITDEL") + "\" before delete on \"" + T("INV") +
                      "\" for each row execute function " + Fn + "()");
  WriteFile(Data, InvoicesXml(50, "", 101));
  TProcessStatus Status;
  const auto Took = StopWhileStalled(Session(Data, 1, false), 1, Status);
  ASSERT_TRUE(Status.Exited) << Log;
  EXPECT_LT(Took.count(), 5000) << "the waiting delete was not broken\n" << Log;
  EXPECT_EQ(Status.ExitCode, 2) << Log;
  EXPECT_NE(Log.find("Stopped before the table was emptied: nothing was changed"),
            std::string::npos) << Log;
  EXPECT_NE(Log.find("Stopped"), std::string::npos) << Log;
  for (const char* Table : {"INV", "LINE", "TAX"}) EXPECT_NE(Log.find("Table " + T(Table) + ": 0 rows"), std::string::npos) << Log;
  EXPECT_NE(Log.find("0 records loaded into 3 tables, 0 rejected"), std::string::npos) << Log;
  ExpectHeld(Expect(Before), false);
}

INSTANTIATE_TEST_SUITE_P(, RelatedTablesStallTest, testing::Values(TTransport::Standin, TTransport::OciStandin),
                         [](const auto& Info) { return std::string(Info.param == TTransport::Standin ? "Standin" : "OciStandin"); });

}  // namespace
