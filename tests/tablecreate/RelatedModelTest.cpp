// The relational model proposed for a related-tables session: names made safe, the model proposed
// from an XML file's sampled records, created on the stand-in (foreign keys enforced) all or
// nothing, and loaded by the built program with the proposed session; what the tables hold is
// compared with an independent reading of the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <pugixml.hpp>

#include "db/Connection.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/SqlExecutor.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/model/RelatedTablesOptions.h"
#include "source/XmlSourceOptions.h"
#include "support/RelatedInvoices.h"
#include "support/Standin.h"
#include "support/TestSupport.h"
#include "tablecreate/ModelCreator.h"
#include "tablecreate/RelatedModel.h"
#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(RelatedModelNames, ElementNamesBecomeSafeIdentifiers) {
  const struct {
    const char* Name;
    const char* Expected;
  } Cases[] = {
      {"line", "LINE"},
      {"unitPrice", "UNITPRICE"},
      {"x-y.z", "X_Y_Z"},
      {"ns:item", "NS_ITEM"},
      {"date", "DATE_"},
      {"Select", "SELECT_"},
      {"1st", "X_1ST"},
      {"_id", "X_ID"},
      {"a\"; drop table t; --", "A_DROP_TABLE_T_"},
      {"gr\xC3\xB6\xC3\x9F" "e", "GR_E"},
      {"", "X_"},
      {"abcdefghijklmnopqrstuvwxyzabcdefghij", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::set<std::string> Used;
    const std::string Id = ProposeIdentifier(C.Name, 30, Used);
    EXPECT_EQ(Id, C.Expected);
    EXPECT_EQ(ValidateIdentifier(Id, 30), "");
  }
  // Unique within what is used, within the length.
  std::set<std::string> Used{"LINE"};
  EXPECT_EQ(ProposeIdentifier("line", 30, Used), "LINE_2");
  EXPECT_EQ(ProposeIdentifier("LINE", 30, Used), "LINE_3");
  const std::string Long(40, 'a');
  const std::string First = ProposeIdentifier(Long, 30, Used);
  const std::string Second = ProposeIdentifier(Long, 30, Used);
  EXPECT_EQ(First.size(), 30u);
  EXPECT_EQ(Second, std::string(28, 'A') + "_2");
  // What an edited model may not hold.
  for (const char* Bad : {"a b", "LINE\"X", "line", "DATE", "9A", "", "TOO_LONG_NAME_FOR_THIRTY_CHARACTERS"})
    EXPECT_NE(ValidateIdentifier(Bad, 30), "") << Bad;
}

// What goes into which table: the record table keeps the reader's columns outside the marked
// elements (a repeated leaf, a container's marked child); a child table's columns are its element's
// attributes and children down to the source's depth, its own text, never a marked element below it.
// A session's sequence name is read as the server reads it (an unquoted part folded to upper case)
// and written quoted into SQL; the proposal's plain upper-case names stay unquoted in the session,
// any other is quoted there; what is no name is refused by the options' checks.
TEST(RelatedModelNames, SequenceNamesAreQuotedAsTheServerReadsThem) {
  const struct {
    std::string Session, Sql;
  } Read[] = {{"SEQ", "\"SEQ\""},
              {"inv_seq", "\"INV_SEQ\""},
              {" Owner.Inv_Seq ", "\"OWNER\".\"INV_SEQ\""},
              {"\"Owner\".\"my \"\"seq\"\"\"", "\"Owner\".\"my \"\"seq\"\"\""},
              {"\"OWNER\".SEQ$1", "\"OWNER\".\"SEQ$1\""}};
  for (const auto& C : Read) EXPECT_EQ(QuotedSequenceName(C.Session), C.Sql) << C.Session;
  for (const std::string& Bad : {"", "1SEQ", "A.B.C", "A.", ".A", "\"A", "\"\"", "A B", "A-B", "A.\"\""})
    EXPECT_TRUE(SequenceNameParts(Bad).empty()) << Bad;
  EXPECT_EQ(SessionSequenceName("", "INVOICE_SEQ"), "INVOICE_SEQ");
  EXPECT_EQ(SessionSequenceName("TAVROLIN", "INVOICE_SEQ"), "TAVROLIN.INVOICE_SEQ");
  EXPECT_EQ(SessionSequenceName("Owner", "SEQ"), "\"Owner\".SEQ");
  EXPECT_EQ(SessionSequenceName("", ""), "");
  TRelatedTablesOptions O;
  O.RecordKey = {{"ID"}, "A.B.C"};
  ASSERT_EQ(O.Problems().size(), 1u);
  EXPECT_NE(O.Problems()[0].find("sequence A.B.C is no sequence name"), std::string::npos) << O.Problems()[0];
}

TEST(RelatedModelProposal, EveryValueGoesToTheTableOfItsElement) {
  RegisterOracleDestClasses();
  pugi::xml_document D;
  ASSERT_TRUE(D.load_string(
      "<r><order no=\"7\"><note>a</note><note>b</note><lines count=\"2\">"
      "<line sku=\"A\"><price cur=\"EUR\"><amount>5.5</amount></price><part>x</part><part>y</part></line>"
      "<line sku=\"B\"><price cur=\"USD\"><amount>7</amount></price></line></lines></order></r>"));
  const pugi::xml_node Order = D.child("r").child("order");
  // The reader's columns of the record at depth 2.
  const TSampledColumns Record = {{"no", "ftInteger", {"7"}},
                                  {"note", "ftString", {"a"}},
                                  {"lines/count", "ftInteger", {"2"}},
                                  {"lines/line", "ftString", {""}}};
  TRelatedModelSettings Settings;
  Settings.PositionColumns = false;
  const TRelatedModel M = ProposeRelatedModel("order", Record, {Order}, {"lines/line/part", "note", "lines/line"}, 2, Settings);
  ASSERT_EQ(M.Tables.size(), 4u);
  auto Sources = [&M](size_t T) {
    std::vector<std::string> Out;
    for (const TModelColumn& C : M.Tables[T].Columns)
      Out.push_back(C.Role == TModelColumnRole::Mapped ? C.Source + ">" + C.Name : "(" + C.Name + ")");
    return Out;
  };
  EXPECT_EQ(Sources(0), (std::vector<std::string>{"no>NO", "lines/count>LINES_COUNT", "(ORDER_ID)"}));
  // Tree order: the record's children in marking order, each followed by its own.
  EXPECT_EQ(M.Tables[1].Path, "note");
  EXPECT_EQ(Sources(1), (std::vector<std::string>{".>NOTE_TEXT", "(ORDER_ID)"}));
  EXPECT_EQ(M.Tables[2].Path, "lines/line");
  EXPECT_EQ(M.Tables[2].Element, "lines/line");
  EXPECT_EQ(Sources(2), (std::vector<std::string>{"sku>SKU", "price/cur>PRICE_CUR", "price/amount>PRICE_AMOUNT",
                                                  "(ORDER_ID)", "(LINE_ID)"}));
  EXPECT_EQ(M.Tables[3].Element, "part");
  EXPECT_EQ(M.Tables[3].Parent, 2);
  EXPECT_EQ(Sources(3), (std::vector<std::string>{".>PART_TEXT", "(LINE_ID)"}));
  EXPECT_EQ(M.Tables[2].Columns[2].Type, "number(11,1)");
  const TRelatedTablesOptions O = RelatedModelOptions(M);
  EXPECT_TRUE(O.Problems().empty());
  EXPECT_EQ(O.Tables[1].Fields[1].Source + ">" + O.Tables[1].Fields[1].Column, "price/cur>PRICE_CUR");
  // A marked element no record holds, or marked twice, is refused.
  EXPECT_THROW(ProposeRelatedModel("order", Record, {Order}, {"nothing"}, 2, Settings), EConvertError);
  EXPECT_THROW(ProposeRelatedModel("order", Record, {Order}, {"note", "note/"}, 2, Settings), EConvertError);
  EXPECT_THROW(ProposeRelatedModel("order", Record, {Order}, {"a\"b"}, 2, Settings), EConvertError);
}

// The DDL runner's checks on its own: one statement of a kind it can undo, never another.
TEST(ModelCreator, RefusesWhatItCouldNotUndo) {
  EXPECT_EQ(TModelCreator::CreatedBy("create table \"A\".\"B\" (x number);").Name, "\"A\".\"B\"");
  EXPECT_EQ(TModelCreator::CreatedBy("CREATE SEQUENCE s_seq").Kind, "SEQUENCE");
  EXPECT_EQ(TModelCreator::CreatedBy("create unique index i on t (x)").Kind, "INDEX");
  EXPECT_EQ(TModelCreator::DropStatement(TModelCreator::CreatedBy("create table \"X\"\"Y\" (a number)")),
            "drop table \"X\"\"Y\"");
  for (const char* Bad : {"drop table t", "create table a (x number); drop table b", "", "  -- only a comment",
                          "create or replace view v as select 1 from dual", "create table t (x varchar2(5) default 'a;",
                          "insert into t values (1)"})
    EXPECT_THROW(TModelCreator::CreatedBy(Bad), EModelCreateError) << Bad;
  // A ";" inside a quoted name or literal, or in a comment, is no second statement.
  EXPECT_NO_THROW(TModelCreator::CreatedBy("create table \"a;b\" (x varchar2(5) default ';') -- ; here"));
}

//! Invoices with lines with taxes; the invoice's date attribute names a reserved word.
std::string InvoicesXml(int Invoices) {
  RelatedInvoices::TInvoices F;
  F.Count = Invoices;
  F.DateAndTotal = true;
  return RelatedInvoices::Xml(F);
}

//! An independent reading: invoices (id, date, customer, total), lines (invoice id, position, sku,
//! qty), taxes (invoice id, line position, kind, rate), sorted as the selects sort them.
using RelatedInvoices::TExpected;
TExpected Expect(const std::string& Xml) {
  TExpected E;
  RelatedInvoices::Add(E, Xml, {}, true);
  return E;
}

class RelatedModelStandinTest : public testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    RegisterOracleDestClasses();
    setenv("TAVROLIN_ORACLE_TRANSPORT", "standin", 1);
    Connection = Standin::OpenConnection();
    Executor = std::make_unique<TUniSqlExecutor>(Connection.get());
    Prefix = "RM" + std::to_string(::getpid());
    Data = Dir.File("invoices.xml");
  }
  void TearDown() override {
    if (!Connection) return;
    for (auto It = Dropped.rbegin(); It != Dropped.rend(); ++It) Standin::TryExec(*Connection, *It);
  }

  //! The XML source over Data, as a session reads it.
  std::unique_ptr<TXmlSourceOptions> Source(const std::string& DataItem = "<invoices>|<invoice>") {
    auto S = std::make_unique<TXmlSourceOptions>();
    S->SetFileName(Data);
    S->SetDataItem(DataItem);
    return S;
  }
  //! Proposes the model for Marked with the tables' names taken apart by this process's prefix
  //! (the names a test proposes are the stand-in's for every test process).
  TRelatedModel Propose(TXmlSourceOptions& S, const std::vector<std::string>& Marked, TRelatedModelSettings Settings = {}) {
    TRelatedModel M = ProposeRelatedModel(S, Marked, Settings);
    for (TModelTable& T : M.Tables) {
      T.Table = Prefix + "_" + T.Table;
      if (!T.Sequence.empty()) T.Sequence = Prefix + "_" + T.Sequence;
      T.PrimaryKeyName = Prefix + "_" + T.PrimaryKeyName;
      if (!T.ForeignKeyName.empty()) T.ForeignKeyName = Prefix + "_" + T.ForeignKeyName;
    }
    for (const TModelTable& T : M.Tables) {
      Dropped.push_back("drop table \"" + T.Table + "\"");
      if (!T.Sequence.empty()) Dropped.push_back("drop sequence " + T.Sequence);
    }
    return M;
  }
  void Create(const TRelatedModel& M) {
    TModelCreator Creator(*Executor);
    Creator.Execute(RelatedModelStatements(M));
  }

  //! A session file that loads Data with the model as a session adopts it (the source's column
  //! selection, the record table's field map, the related tables' sections), written by the option
  //! objects themselves; Script set: the statements go to that file.
  std::string Session(const TRelatedModel& M, TXmlSourceOptions& S, int LoadType, const std::string& Script = "") {
    const std::string Path = Dir.File("invoices.xif");
    WriteFile(Path, "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\n");
    TTableDestOptions Dest;
    TRelatedTablesOptions Related;
    AdoptRelatedModel(M, S, Dest, Related);
    Dest.TableOptions().LoadType = static_cast<TLoadType>(LoadType);
    Dest.TableOptions().SaveToSql = !Script.empty();
    Dest.TableOptions().SaveToSqlFile = Script;
    Dest.TableOptions().SqlToSqlEncoding = "UTF-8";
    TMyIniFile Ini = TMyIniFile::Load(Path);
    S.Save(Ini, "Load");
    Dest.Save(Ini, "Load");
    Related.Save(Ini, "");
    Ini.UpdateFile();
    return Path;
  }
  TestSupport::TRunResult Run(const std::string& SessionFile) {
    const std::string LogFile = Dir.File("run.log");
    auto R = Standin::RunSession(SessionFile, LogFile);
    Log = fs::exists(LogFile) ? ReadFile(LogFile) : "";
    return R;
  }
  //! The column of table T filled from Source ("" for none).
  static std::string Col(const TModelTable& T, const std::string& Source) {
    for (const TModelColumn& C : T.Columns)
      if (C.Role == TModelColumnRole::Mapped && C.Source == Source) return "\"" + C.Name + "\"";
    return "";
  }
  static std::string Q(const std::string& Name) { return "\"" + Name + "\""; }
  //! A join condition: A's key columns equal B's parent-key columns, pair by pair.
  static std::string On(const std::string& A, const std::vector<std::string>& Key, const std::string& B,
                        const std::vector<std::string>& ParentKey) {
    std::string S;
    for (size_t K = 0; K < Key.size(); ++K)
      S += std::string(K ? " and " : "") + A + "." + Q(Key[K]) + " = " + B + "." + Q(ParentKey.at(K));
    return S;
  }
  //! Runs the script file through the script runner on the stand-in, in a session of its own (no
  //! value drawn from a sequence yet, as a script run by hand starts).
  void RunScript(const std::string& Script) {
    ASSERT_TRUE(fs::exists(Script)) << Log;
    const std::unique_ptr<TConnection> Fresh = Standin::OpenConnection();
    TUniSqlExecutor Runner(Fresh.get());
    Runner.Execute(ReadFile(Script));
  }
  void Empty(const TRelatedModel& M) {
    for (size_t T = M.Tables.size(); T-- > 0;) Connection->ExecSQL("delete from " + Q(M.Tables[T].Table));
  }
  static bool Same(const TExpected& A, const TExpected& B) {
    return A.Invoices == B.Invoices && A.Lines == B.Lines && A.Taxes == B.Taxes;
  }
  //! What the invoice model's tables hold, in the expectation's form (generated keys read through
  //! their parents).
  TExpected Held(const TRelatedModel& M) {
    const TModelTable& Inv = M.Tables[0];
    const TModelTable& Line = M.Tables[1];
    TExpected H;
    H.Invoices = Standin::Rows(*Connection, "select " + Col(Inv, "id") + ", to_char(" + Col(Inv, "date") +
                                                ", 'YYYY-MM-DD'), " + Col(Inv, "customer") + ", " + Col(Inv, "total") +
                                                " from " + Q(Inv.Table) + " order by 1");
    const std::string LineJoin = " from " + Q(Line.Table) + " l join " + Q(Inv.Table) + " i on " + On("i", Inv.KeyColumns, "l", Line.ParentKeyColumns);
    H.Lines = Standin::Rows(*Connection, "select i." + Col(Inv, "id") + ", l." + Q(Line.PositionColumn) + ", l." +
                                             Col(Line, "sku") + ", l." + Col(Line, "qty") + LineJoin + " order by 1, 2");
    if (M.Tables.size() > 2) {
      const TModelTable& Tax = M.Tables[2];
      H.Taxes = Standin::Rows(*Connection, "select i." + Col(Inv, "id") + ", l." + Q(Line.PositionColumn) + ", t." +
                                               Col(Tax, "kind") + ", t." + Col(Tax, ".") + LineJoin + " join " +
                                               Q(Tax.Table) + " t on " + On("l", Line.KeyColumns, "t", Tax.ParentKeyColumns) +
                                               " order by 1, 2, 3");
    }
    return H;
  }

  TestSupport::TTempDir Dir;
  std::unique_ptr<TConnection> Connection;
  std::unique_ptr<TUniSqlExecutor> Executor;
  std::string Prefix;
  std::string Data;
  std::string Log;
  std::vector<std::string> Dropped;
};

// The three-level invoice file: what is proposed (names, types, keys, the statements' order), then
// created on the stand-in, where the foreign keys hold, and loaded by the proposed session as the
// file reads; with two levels the line table needs no key of its own.
TEST_F(RelatedModelStandinTest, ProposedModelIsCreatedAndLoadsTheFile) {
  const std::string Xml = InvoicesXml(250);
  WriteFile(Data, Xml);
  for (const bool ThreeLevels : {false, true}) {
    SCOPED_TRACE(ThreeLevels ? "three levels" : "two levels");
    auto S = Source();
    const std::vector<std::string> Marked =
        ThreeLevels ? std::vector<std::string>{"line/tax", "line"} : std::vector<std::string>{"line"};
    TRelatedModel Bare = ProposeRelatedModel(*S, Marked, {});
    ASSERT_EQ(Bare.Tables.size(), ThreeLevels ? 3u : 2u);
    // Columns typed as New Table types them; the reserved word is avoided; keys where children are.
    const TModelTable& Inv = Bare.Tables[0];
    EXPECT_EQ(Inv.Table, "INVOICE");
    std::vector<std::string> InvColumns;
    for (const TModelColumn& C : Inv.Columns) InvColumns.push_back(C.Name + " " + C.Type);
    EXPECT_EQ(InvColumns, (std::vector<std::string>{"ID number(10)", "DATE_ date", "CUSTOMER varchar2(20)",
                                                    "TOTAL number(12,2)", "INVOICE_ID number(18)"}));
    EXPECT_EQ(Inv.Sequence, "INVOICE_SEQ");
    EXPECT_EQ(Inv.KeyColumns, std::vector<std::string>{"INVOICE_ID"});
    const TModelTable& Line = Bare.Tables[1];
    EXPECT_EQ(Line.Element, "line");
    EXPECT_EQ(Line.ParentKeyColumns, std::vector<std::string>{"INVOICE_ID"});
    EXPECT_EQ(Line.PositionColumn, "POS");
    EXPECT_EQ(Line.Sequence, ThreeLevels ? "LINE_SEQ" : "");
    if (ThreeLevels) {
      EXPECT_EQ(Bare.Tables[2].Element, "tax");
      EXPECT_EQ(Bare.Tables[2].Parent, 1);
      EXPECT_EQ(Col(Bare.Tables[2], "."), "\"TAX_TEXT\"");
    }
    const std::vector<std::string> Statements = RelatedModelStatements(Bare);
    std::vector<std::string> Heads;
    for (const std::string& St : Statements) Heads.push_back(St.substr(0, St.find(" (")));
    std::vector<std::string> ExpectedHeads{"create sequence \"INVOICE_SEQ\"", "create table \"INVOICE\""};
    if (ThreeLevels) ExpectedHeads.push_back("create sequence \"LINE_SEQ\"");
    ExpectedHeads.push_back("create table \"LINE\"");
    if (ThreeLevels) ExpectedHeads.push_back("create table \"TAX\"");
    EXPECT_EQ(Heads, ExpectedHeads);
    EXPECT_TRUE(RelatedModelOptions(Bare).Problems().empty());

    const TRelatedModel M = Propose(*S, Marked);
    Create(M);
    // The foreign key holds: a line of no invoice is refused.
    EXPECT_ANY_THROW(Connection->ExecSQL("insert into " + Q(M.Tables[1].Table) + " (" + Q("INVOICE_ID") + ", " +
                                         Q("POS") + ") values (987654, 1)"));
    const auto R = Run(Session(M, *S, 0));
    EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
    TExpected E = Expect(Xml);
    if (!ThreeLevels) E.Taxes.clear();
    const TExpected H = Held(M);
    EXPECT_EQ(H.Invoices, E.Invoices) << Log;
    EXPECT_EQ(H.Lines, E.Lines) << Log;
    EXPECT_EQ(H.Taxes, E.Taxes) << Log;
    for (auto It = Dropped.rbegin(); It != Dropped.rend(); ++It) Standin::TryExec(*Connection, *It);
    Dropped.clear();
  }
}

// A model proposed into a schema (the user's own, named) is created with every name qualified, its
// sequences' too (each part quoted), and loads the file directly and by script as an unqualified one.
TEST_F(RelatedModelStandinTest, ModelInANamedSchemaIsCreatedAndLoads) {
  const std::string Xml = InvoicesXml(30);
  WriteFile(Data, Xml);
  auto S = Source();
  TRelatedModelSettings Settings;
  Settings.Schema = Connection->Username();
  const TRelatedModel M = Propose(*S, {"line", "line/tax"}, Settings);
  ASSERT_EQ(M.Tables[1].Schema, Settings.Schema);
  const std::vector<std::string> Statements = RelatedModelStatements(M);
  EXPECT_EQ(Statements[0], "create sequence \"" + Settings.Schema + "\".\"" + M.Tables[0].Sequence + "\"");
  Create(M);
  const TRelatedTablesOptions O = RelatedModelOptions(M);
  EXPECT_EQ(O.Tables[0].Key.Sequence, Settings.Schema + "." + M.Tables[1].Sequence);
  const TExpected E = Expect(Xml);
  auto R = Run(Session(M, *S, 0));
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr << Log;
  EXPECT_TRUE(Same(Held(M), E)) << Log;
  Empty(M);
  const std::string Script = Dir.File("load.sql");
  R = Run(Session(M, *S, 0, Script));
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr << Log;
  EXPECT_NE(ReadFile(Script).find("\"" + Settings.Schema + "\".\"" + M.Tables[1].Sequence + "\".NEXTVAL"), std::string::npos);
  RunScript(Script);
  EXPECT_TRUE(Same(Held(M), E));
}

// A natural record key (the invoice's id) lets the proposed session run as Upsert; the children
// carry it as INVOICE_ID; a child table with children keyed by (parent key, position).
TEST_F(RelatedModelStandinTest, NaturalKeysProposeAnUpsertableModel) {
  const std::string Xml = InvoicesXml(20);
  WriteFile(Data, Xml);
  auto S = Source();
  TRelatedModelSettings Settings;
  Settings.RecordKey = TModelKeyKind::Natural;
  Settings.RecordKeySources = {"id"};
  Settings.ChildKeys = TModelKeyKind::Natural;
  const TRelatedModel M = Propose(*S, {"line", "line/tax"}, Settings);
  EXPECT_EQ(M.Tables[0].KeyColumns, std::vector<std::string>{"ID"});
  EXPECT_EQ(M.Tables[0].Sequence, "");
  EXPECT_EQ(M.Tables[1].ParentKeyColumns, std::vector<std::string>{"INVOICE_ID"});
  EXPECT_EQ(M.Tables[1].KeyColumns, (std::vector<std::string>{"INVOICE_ID", "POS"}));
  EXPECT_EQ(M.Tables[2].ParentKeyColumns, (std::vector<std::string>{"INVOICE_ID", "POS"}));
  Create(M);
  for (int Pass = 0; Pass < 2; ++Pass) {
    const auto R = Run(Session(M, *S, 3));
    EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
  }
  const TExpected E = Expect(Xml);
  EXPECT_EQ(Standin::Count(*Connection, M.Tables[0].Table), static_cast<int64_t>(E.Invoices.size()));
  EXPECT_EQ(Standin::Count(*Connection, M.Tables[1].Table), static_cast<int64_t>(E.Lines.size()));
  EXPECT_EQ(Standin::Count(*Connection, M.Tables[2].Table), static_cast<int64_t>(E.Taxes.size()));
}

// Element and attribute names that are reserved words, hold "-", "." and ":" or run long still give
// a model the server takes and a session that loads; nothing of a name reaches a statement unquoted.
TEST_F(RelatedModelStandinTest, HostileNamesGiveAWorkingModel) {
  const std::string Long = "a-very-long-element-name-that-runs-past-thirty";
  std::string Xml = "<?xml version=\"1.0\"?>\n<root xmlns:ns=\"urn:x\">\n";
  for (int I = 1; I <= 5; ++I) {
    Xml += "<select from=\"" + std::to_string(I) + "\" ns:where=\"w" + std::to_string(I) + "\">";
    for (int K = 1; K <= I % 3 + 1; ++K)
      Xml += "<" + Long + " order=\"o" + std::to_string(K) + "\"><drop-table.x>v" + std::to_string(K) +
             "</drop-table.x></" + Long + ">";
    Xml += "</select>\n";
  }
  Xml += "</root>\n";
  WriteFile(Data, Xml);
  auto S = Source("<root>|<select>");
  TRelatedModelSettings Settings;
  Settings.MaxNameLength = 30;
  const TRelatedModel M = Propose(*S, {Long}, Settings);
  for (const std::string& St : RelatedModelStatements(M)) {
    // Outside quoted names only the model's own words: no element name stands in the text bare.
    std::string Bare;
    bool InQuote = false;
    for (char C : St) {
      if (C == '"') InQuote = !InQuote;
      else if (!InQuote) Bare += C;
    }
    for (const char* Word : {"select", "from", "where", "order", "drop", "x"})
      EXPECT_EQ((" " + Bare + " ").find(std::string(" ") + Word + " "), std::string::npos) << St;
  }
  EXPECT_EQ(M.Tables[0].Columns[0].Name, "FROM_");
  EXPECT_EQ(M.Tables[1].Table.size(), Prefix.size() + 1 + 30);
  Create(M);
  const auto R = Run(Session(M, *S, 0));
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr << Log;
  EXPECT_EQ(Standin::Count(*Connection, M.Tables[0].Table), 5);
  EXPECT_EQ(Standin::Rows(*Connection, "select " + Col(M.Tables[1], "drop-table.x") + ", " + Col(M.Tables[1], "order") +
                                           " from " + Q(M.Tables[1].Table) + " order by 1, 2"),
            (Rows{{"v1", "o1"}, {"v1", "o1"}, {"v1", "o1"}, {"v1", "o1"}, {"v1", "o1"}, {"v2", "o2"}, {"v2", "o2"},
                  {"v2", "o2"}, {"v2", "o2"}, {"v3", "o3"}, {"v3", "o3"}}));
}

// A statement that fails late (its table's name is taken) drops again, newest first, every table
// and sequence the earlier statements made; the error names the statement and the server's word.
TEST_F(RelatedModelStandinTest, FailingStatementLeavesNothingBehind) {
  WriteFile(Data, InvoicesXml(5));
  auto S = Source();
  const TRelatedModel M = Propose(*S, {"line", "line/tax"});
  const std::vector<std::string> Statements = RelatedModelStatements(M);
  ASSERT_EQ(Statements.size(), 5u);
  // The last table's name is someone else's already.
  Connection->ExecSQL("create table " + Q(M.Tables[2].Table) + " (x number)");
  TModelCreator Creator(*Executor);
  try {
    Creator.Execute(Statements);
    FAIL() << "the list ran";
  } catch (const EModelCreateError& E) {
    EXPECT_EQ(E.Statement(), Statements.back());
    EXPECT_FALSE(E.ServerMessage().empty());
    EXPECT_TRUE(E.CleanedUp()) << E.what();
    EXPECT_NE(std::string(E.what()).find("Statement 5 of 5 failed"), std::string::npos) << E.what();
  }
  EXPECT_TRUE(Creator.Created().empty());
  for (int T = 0; T < 2; ++T)
    EXPECT_ANY_THROW(Standin::Count(*Connection, M.Tables[static_cast<size_t>(T)].Table)) << M.Tables[T].Table;
  for (int T = 0; T < 2; ++T)
    EXPECT_ANY_THROW(Standin::Rows(*Connection, "select " + M.Tables[static_cast<size_t>(T)].Sequence +
                                                    ".NEXTVAL from dual"))
        << M.Tables[T].Sequence;
  EXPECT_EQ(Standin::Count(*Connection, M.Tables[2].Table), 0);  // the other one's table stays

  // A list with a statement it could not undo is refused before anything runs.
  std::vector<std::string> WithDrop = Statements;
  WithDrop.insert(WithDrop.begin() + 1, "drop table " + Q(M.Tables[2].Table));
  EXPECT_THROW(Creator.Execute(WithDrop), EModelCreateError);
  EXPECT_ANY_THROW(Standin::Count(*Connection, M.Tables[0].Table));
  EXPECT_EQ(Standin::Count(*Connection, M.Tables[2].Table), 0);
}

// The SQL script of a related-tables Append, for two and three levels with generated keys, writes
// nothing into the tables; run on the stand-in it gives the tables the direct load gives (read
// through the keys, whose values are the sequences' own).
TEST_F(RelatedModelStandinTest, AppendScriptGivesTheTablesOfTheDirectLoad) {
  const std::string Xml = InvoicesXml(230);
  WriteFile(Data, Xml);
  const std::string Script = Dir.File("load.sql");
  for (const bool ThreeLevels : {false, true}) {
    SCOPED_TRACE(ThreeLevels ? "three levels" : "two levels");
    auto S = Source();
    const TRelatedModel M = Propose(*S, ThreeLevels ? std::vector<std::string>{"line", "line/tax"}
                                                    : std::vector<std::string>{"line"});
    Create(M);
    auto R = Run(Session(M, *S, 0, Script));
    ASSERT_EQ(R.ExitCode, 0) << R.Stderr << Log;
    EXPECT_EQ(Standin::Count(*Connection, M.Tables[0].Table), 0) << "the script run wrote into a table";
    EXPECT_NE(Log.find("230 records written to the script " + Script + " for " + std::to_string(M.Tables.size()) +
                       " tables, 0 rejected"),
              std::string::npos) << Log;
    EXPECT_NE(Log.find("Table " + M.Tables[1].Table + ": " + std::to_string(Expect(Xml).Lines.size()) + " rows in the script"),
              std::string::npos) << Log;
    RunScript(Script);
    const TExpected FromScript = Held(M);
    TExpected E = Expect(Xml);
    if (!ThreeLevels) E.Taxes.clear();
    EXPECT_EQ(FromScript.Invoices, E.Invoices);
    EXPECT_EQ(FromScript.Lines, E.Lines);
    EXPECT_EQ(FromScript.Taxes, E.Taxes);
    Empty(M);
    R = Run(Session(M, *S, 0));
    ASSERT_EQ(R.ExitCode, 0) << R.Stderr << Log;
    EXPECT_TRUE(Same(Held(M), FromScript));
    for (auto It = Dropped.rbegin(); It != Dropped.rend(); ++It) Standin::TryExec(*Connection, *It);
    Dropped.clear();
  }
}

// A record with a value the script cannot write (a quantity that is no number) is rejected whole
// into the XML bad-record file; the script holds every other record whole.
TEST_F(RelatedModelStandinTest, ScriptRejectsARecordWhole) {
  std::string Xml = InvoicesXml(8);
  WriteFile(Data, Xml);
  auto S = Source();
  const TRelatedModel M = Propose(*S, {"line", "line/tax"});
  Create(M);
  // Invoice 1005's second line (the model was proposed from the good file).
  pugi::xml_document D;
  ASSERT_TRUE(D.load_string(Xml.c_str()));
  pugi::xml_node Bad = D.child("invoices").find_child_by_attribute("invoice", "id", "1005");
  Bad.find_child([](pugi::xml_node N) { return std::string(N.child_value("sku")) == "S5-2"; }).child("qty").text().set("many");
  std::ostringstream Text;
  D.save(Text);
  Xml = Text.str();
  WriteFile(Data, Xml);
  const std::string Script = Dir.File("load.sql");
  const auto R = Run(Session(M, *S, 0, Script));
  EXPECT_EQ(R.ExitCode, 2) << R.Stderr << Log;
  EXPECT_NE(Log.find("7 records written to the script " + Script + " for 3 tables, 1 rejected"), std::string::npos) << Log;
  pugi::xml_document Rejected;
  ASSERT_TRUE(Rejected.load_file(Dir.File("invoices_bad.xml").c_str())) << Log;
  EXPECT_STREQ(Rejected.child("rejected").child("invoice").attribute("id").value(), "1005");
  RunScript(Script);
  D.child("invoices").remove_child(Bad);
  std::ostringstream Good;
  D.save(Good);
  const TExpected E = Expect(Good.str());
  const TExpected H = Held(M);
  EXPECT_EQ(H.Invoices, E.Invoices);
  EXPECT_EQ(H.Lines, E.Lines);
  EXPECT_EQ(H.Taxes, E.Taxes);
}

// CURRVAL names the last value drawn: a script whose two tables draw their keys from one sequence
// is refused before a statement is written.
TEST_F(RelatedModelStandinTest, ScriptRefusesASequenceSharedByTwoTables) {
  WriteFile(Data, InvoicesXml(3));
  auto S = Source();
  const TRelatedModel M = Propose(*S, {"line", "line/tax"});
  Create(M);
  TRelatedModel Shared = M;
  Shared.Tables[0].Sequence = M.Tables[1].Sequence;
  const std::string Script = Dir.File("shared.sql");
  const auto R = Run(Session(Shared, *S, 0, Script));
  EXPECT_EQ(R.ExitCode, 1) << R.Stderr << Log;
  EXPECT_NE(Log.find("a sequence of its own: " + M.Tables[1].Sequence), std::string::npos) << Log;
  EXPECT_FALSE(fs::exists(Script));
}

// An Update or Upsert script reads a generated parent key back by the parent's parent key and
// position: a parent table without a position column is refused before a statement is written.
TEST_F(RelatedModelStandinTest, KeyedScriptRefusesAGeneratedParentKeyWithoutPosition) {
  WriteFile(Data, InvoicesXml(3));
  auto S = Source();
  TRelatedModelSettings Settings;
  Settings.RecordKey = TModelKeyKind::Natural;
  Settings.RecordKeySources = {"id"};
  Settings.PositionColumns = false;
  const TRelatedModel M = Propose(*S, {"line", "line/tax"}, Settings);
  Create(M);
  const std::string Script = Dir.File("update.sql");
  for (const int LoadType : {2, 3}) {
    const auto R = Run(Session(M, *S, LoadType, Script));
    EXPECT_EQ(R.ExitCode, 1) << R.Stderr << Log;
    EXPECT_NE(Log.find("finds the generated key of related table 1 (" + M.Tables[1].Table +
                       ") by its parent key and position: the table needs a position column"),
              std::string::npos) << Log;
    EXPECT_FALSE(fs::exists(Script));
  }
}

// Upsert and Update by script and directly from the same start give the same tables: a re-sent
// invoice with a line fewer and changed values replaces its lines and taxes; a new one is added by
// Upsert and left out by Update (its lines too); with the line's key generated and natural
// (invoice, position), three levels and two. Replace by script empties the children first. The
// script runs in a session that has drawn no value yet, the new invoice first: Update writes none
// of its rows, so the first tax's line key must not be read from the line sequence (ORA-08002).
TEST_F(RelatedModelStandinTest, KeyedAndReplaceScriptsGiveTheTablesOfTheDirectLoad) {
  const std::string First = InvoicesXml(12);
  // The second file: 1099 new, then invoice 1002 (three lines) re-sent with two and another customer.
  pugi::xml_document SecondDoc;
  ASSERT_TRUE(SecondDoc.load_string(RelatedInvoices::Resend(First, "1002", "1099").Xml.c_str()));
  pugi::xml_node Invoices = SecondDoc.child("invoices");
  Invoices.prepend_move(Invoices.last_child());
  std::ostringstream SecondText;
  SecondDoc.save(SecondText);
  const std::string Second = SecondText.str();
  const std::string Script = Dir.File("upsert.sql");

  const struct {
    TModelKeyKind ChildKeys;
    std::vector<std::string> Marked;
  } Cases[] = {{TModelKeyKind::Generated, {"line", "line/tax"}},
               {TModelKeyKind::Natural, {"line", "line/tax"}},
               {TModelKeyKind::Generated, {"line"}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.ChildKeys == TModelKeyKind::Generated ? "generated line key" : "natural line key") +
                 (C.Marked.size() == 2 ? ", three levels" : ", two levels"));
    WriteFile(Data, First);
    auto S = Source();
    TRelatedModelSettings Settings;
    Settings.RecordKey = TModelKeyKind::Natural;
    Settings.RecordKeySources = {"id"};
    Settings.ChildKeys = C.ChildKeys;
    const TRelatedModel M = Propose(*S, C.Marked, Settings);
    Create(M);
    for (const int LoadType : {3, 2}) {
      SCOPED_TRACE(LoadType == 3 ? "Upsert" : "Update");
      Empty(M);
      WriteFile(Data, First);
      ASSERT_EQ(Run(Session(M, *S, 0)).ExitCode, 0) << Log;
      WriteFile(Data, Second);
      ASSERT_EQ(Run(Session(M, *S, LoadType)).ExitCode, 0) << Log;
      const TExpected Direct = Held(M);
      ASSERT_EQ(Direct.Invoices.size(), LoadType == 3 ? 13u : 12u);

      Empty(M);
      WriteFile(Data, First);
      ASSERT_EQ(Run(Session(M, *S, 0)).ExitCode, 0) << Log;
      WriteFile(Data, Second);
      const auto R = Run(Session(M, *S, LoadType, Script));
      ASSERT_EQ(R.ExitCode, 0) << R.Stderr << Log;
      RunScript(Script);
      const TExpected FromScript = Held(M);
      EXPECT_EQ(FromScript.Invoices, Direct.Invoices);
      EXPECT_EQ(FromScript.Lines, Direct.Lines);
      EXPECT_EQ(FromScript.Taxes, Direct.Taxes);
    }

    // Replace by script: every table emptied (children first), then the second file's records.
    ASSERT_EQ(Run(Session(M, *S, 1, Script)).ExitCode, 0) << Log;
    RunScript(Script);
    const TExpected Replaced = Held(M);
    EXPECT_EQ(Replaced.Invoices.size(), 2u);
    EXPECT_EQ(Replaced.Lines.size(), 4u);
    for (auto It = Dropped.rbegin(); It != Dropped.rend(); ++It) Standin::TryExec(*Connection, *It);
    Dropped.clear();
  }
}

}  // namespace
