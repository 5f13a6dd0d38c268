// The bytes of saved session files: a session with every option set, saved into a new file and over
// a file that holds comments, keys and sections of its own, and a logon section written beside it,
// must come out exactly as the files in tests/data/sessions (written by an earlier version of the
// program), so that a change in how sessions are saved cannot alter what users' files hold.
#include <gtest/gtest.h>

#include <memory>

#include "app/AppClasses.h"
#include "dest/oracle/TableDestOptions.h"
#include "engine/session/ConvertSession.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "logon/DBLogonOption.h"
#include "source/FolderChoiceOptions.h"
#include "source/NItemSourceSetOptions.h"
#include "source/XmlSourceOptions.h"
#include "support/TestSupport.h"
#include "textfile/MyIniFile.h"

namespace {

using TestSupport::ReadFile;
using TestSupport::TTempDir;
using TestSupport::WriteFile;

std::string Fixture(const std::string& Name) { return std::string(TAV_TEST_DATA_DIR) + "/sessions/" + Name; }

class SessionFileBytes : public testing::Test {
protected:
  void SetUp() override { RegisterAllClasses(); }

  //! The destination options of every saved session: a schema, an Upsert with its key, a SQL file
  //! and a field map of three fields.
  static void FillDestination(TConvertSession& S) {
    auto* Dest = dynamic_cast<TTableDestOptions*>(S.DestSetOptions().CurrentDestOptions());
    ASSERT_NE(Dest, nullptr);
    Dest->SchemaOptions().Schema = "SALES";
    Dest->TableOptions().Table = "ORDERS";
    Dest->TableOptions().LoadType = TLoadType::Upsert;
    Dest->TableOptions().UpdateKey = "ID";
    Dest->TableOptions().SaveToSql = true;
    Dest->TableOptions().SaveToSqlFile = "orders.sql";
    Dest->TableOptions().SqlToSqlEncoding = "UTF-8";
    for (const TDestItemInfo& Info : {TDestItemInfo{"ID", "", "", false}, TDestItemInfo{"HIRED", "yyyy-mm-dd", "N/A", false},
                                      TDestItemInfo{"NOTE", "", "-", false}})
      Dest->AddFieldRaw(Info);
    S.ConvertRowsSelectOptions().LoadRowsType = "Part";
    S.ConvertRowsSelectOptions().LoadRows = 500;
    S.ConvertRowsSelectOptions().SkipRows = 20;
    S.ConvertMiscOptions().ErrorsToAllow = 7;
    S.ConvertMiscOptions().LogFile = "orders.log";
  }

  static void FillXmlSource(TXmlSourceOptions& X) {
    X.SetFileName("data/orders.xml");
    X.SetDataItem("<orders>|<order>");
    X.SetSublevel(2);
    X.SetRecordOn("id");
    X.SetMapColumns(true);
    for (const char* C : {"0", "2", "3"}) X.Columns().Add(C);
    for (const char* N : {"id", "hired", "note"}) X.SelectedColumnNameList().Add(N);
  }

  TXmlToDBSessionObjectFactory Factory;
  TTempDir Dir;
};

TEST_F(SessionFileBytes, OneFileSessionWithALogonIsSavedAsBefore) {
  std::unique_ptr<TConvertSession> S = Factory.NewSession(TConvertTypeOptions::FromConvertType("XmlToTable"));
  auto* X = dynamic_cast<TXmlSourceOptions*>(S->SourceSetOptions().SourceOptions());
  ASSERT_NE(X, nullptr);
  FillXmlSource(*X);
  X->SetSourceUrl("https://example.invalid/orders.xml");
  FillDestination(*S);
  const std::string F = Dir.File("orders.xif");
  S->SaveToFile(F);

  TOracleDBLogonOption Logon;
  Logon.Username = "scott";
  Logon.Protocol = TOracleDBLogonOption::TCPIP_CONNECT;
  Logon.Server = "db.example.invalid";
  Logon.Port = "1522";
  Logon.Database = "ORCL";
  Logon.Mode = "normal";
  Logon.UseSSH = true;
  Logon.SSHOption->SSHHost = "gate.example.invalid";
  Logon.SSHOption->SSHPort = 2222;
  Logon.SSHOption->SSHUserName = "tunnel";
  Logon.SSHOption->SSHKeyFile = "id_ed25519";
  Logon.SaveToIni(F, "TargetDB");
  EXPECT_EQ(ReadFile(F), ReadFile(Fixture("one-file.xif")));
}

TEST_F(SessionFileBytes, FolderSessionSavedOverAnEditedFileKeepsWhatItDoesNotWrite) {
  std::unique_ptr<TConvertSession> S = Factory.NewSession(TConvertTypeOptions::FromConvertType("XmlSetToTable"));
  auto* Set = dynamic_cast<TNItemSourceSetOptions*>(&S->SourceSetOptions());
  ASSERT_NE(Set, nullptr);
  auto* Folder = dynamic_cast<TFolderChoiceOptions*>(Set->ChoiceOptions());
  ASSERT_NE(Folder, nullptr);
  Folder->SetDataFolder("incoming");
  Folder->SetRecursive(true);
  Folder->SetFilter("*.xml");
  Folder->SetMoveFiles(true);
  Folder->SetMoveToFolder("done");
  Folder->SetParallel(3);
  auto* X = dynamic_cast<TXmlSourceOptions*>(S->SourceSetOptions().SourceOptions());
  ASSERT_NE(X, nullptr);
  FillXmlSource(*X);
  FillDestination(*S);
  auto* Dest = dynamic_cast<TTableDestOptions*>(S->DestSetOptions().CurrentDestOptions());
  Dest->TableOptions().LoadType = TLoadType::Append;
  Dest->TableOptions().SaveToSql = false;

  // A file edited by hand: a byte-order mark, CR LF line ends, comments, a key of an older version
  // that is removed on saving (UpdateKey of an Append), keys nobody writes and a section of its own.
  const std::string F = Dir.File("folder.xin");
  WriteFile(F, "\xEF\xBB\xBF; orders of every branch\r\n[Load]\r\nConvertType = XmlSetToTable\r\n"
               "UpdateKey=OLD\r\n# kept\r\nCustom=1\r\n\r\n[Notes]\r\nOwner=ops\r\n");
  S->SaveToFile(F);
  EXPECT_EQ(ReadFile(F), ReadFile(Fixture("folder.xin")));
  EXPECT_EQ(ReadFile(F + ".bak"), "\xEF\xBB\xBF; orders of every branch\r\n[Load]\r\nConvertType = XmlSetToTable\r\n"
                                  "UpdateKey=OLD\r\n# kept\r\nCustom=1\r\n\r\n[Notes]\r\nOwner=ops\r\n");
}

// Related tables go into sections of their own and come back as they were: a natural key with a
// three-level tree, a generated key, formats and NULLIF texts, a field entry of two parts. Saved
// again, the file keeps its bytes; once the child tables are removed, saving takes every one of
// those sections away (and leaves the sections of others), so the file is a one-table file again.
TEST_F(SessionFileBytes, RelatedTablesRoundTripAndLeaveNoTraceWhenRemoved) {
  std::unique_ptr<TConvertSession> S = Factory.NewSession(TConvertTypeOptions::FromConvertType("XmlToTable"));
  auto* X = dynamic_cast<TXmlSourceOptions*>(S->SourceSetOptions().SourceOptions());
  ASSERT_NE(X, nullptr);
  FillXmlSource(*X);
  X->SetRecordOn("");
  FillDestination(*S);
  const std::string OneTable = Dir.File("one.xif");
  S->SaveToFile(OneTable);
  for (const char* Section : {"[RelatedTables]", "[RelatedTable1]"})
    EXPECT_EQ(ReadFile(OneTable).find(Section), std::string::npos) << Section;

  TRelatedTablesOptions& R = S->RelatedTablesOptions();
  R.RecordKey = {{"ID"}, ""};
  R.Tables.push_back({"lines/line", 0, "SALES", "ORDER_LINE",
                      {{"sku", "SKU", "", ""}, {"shipped", "SHIPPED", "yyyy-mm-dd", "N/A"}, {".", "NOTE", "", "-"}},
                      {"ORDER_ID"}, "POS", {{"ORDER_ID", "POS"}, ""}});
  R.Tables.push_back({"tax", 1, "", "LINE_TAX", {{"@kind", "KIND", "", ""}}, {"ORDER_ID", "LINE_POS"}, "", {}});
  R.Tables.push_back({"note", 0, "", "ORDER_NOTE", {{"text", "TEXT", "", ""}}, {"ORDER_ID"}, "", {{"NOTE_ID"}, "NOTE_SEQ"}});
  const std::string F = Dir.File("related.xif");
  WriteFile(F, "[Notes]\r\nOwner=ops\r\n");
  S->SaveToFile(F);
  const std::string Saved = ReadFile(F);
  const std::string Sections = Saved.substr(std::min(Saved.size(), Saved.find("[RelatedTables]")));
  // The keys as this version writes them, in this order (files of users hold them so).
  EXPECT_EQ(Sections, "[RelatedTables]\r\nTables=3\r\nKeyColumns=ID\r\nSequence=\r\n\r\n"
            "[RelatedTable1]\r\nElement=lines/line\r\nParent=0\r\nDestSchema=SALES\r\nDestTable=ORDER_LINE\r\n"
            "Fields=sku*SKU**|shipped*SHIPPED*yyyy-mm-dd*N/A|.*NOTE**-\r\nParentKeyColumns=ORDER_ID\r\nPositionColumn=POS\r\n"
            "KeyColumns=ORDER_ID|POS\r\nSequence=\r\n\r\n"
            "[RelatedTable2]\r\nElement=tax\r\nParent=1\r\nDestSchema=\r\nDestTable=LINE_TAX\r\nFields=@kind*KIND**\r\n"
            "ParentKeyColumns=ORDER_ID|LINE_POS\r\nPositionColumn=\r\nKeyColumns=\r\nSequence=\r\n\r\n"
            "[RelatedTable3]\r\nElement=note\r\nParent=0\r\nDestSchema=\r\nDestTable=ORDER_NOTE\r\nFields=text*TEXT**\r\n"
            "ParentKeyColumns=ORDER_ID\r\nPositionColumn=\r\nKeyColumns=NOTE_ID\r\nSequence=NOTE_SEQ\r\n") << Saved;

  // Read back as the session reads it: the options from the file's document.
  TRelatedTablesOptions Loaded;
  Loaded.Load(TMyIniFile(F), "Load");
  EXPECT_TRUE(Loaded.SameAs(R)) << Saved;
  EXPECT_EQ(Loaded.Tables, R.Tables);
  EXPECT_TRUE(Loaded.Problems().empty());
  R = Loaded;
  S->SaveToFile(F);
  EXPECT_EQ(ReadFile(F), Saved);

  R.Tables.clear();
  R.RecordKey = {};
  S->SaveToFile(F);
  const std::string After = ReadFile(F);
  EXPECT_EQ(After.find("RelatedTable"), std::string::npos) << After;
  EXPECT_NE(After.find("[Notes]\r\nOwner=ops"), std::string::npos) << After;
}

}  // namespace
