// The related-tables writer itself on the stand-in: what it does with a transaction its connection
// still holds when it ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "db/Connection.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/RelatedTablesWriter.h"
#include "support/LogLines.h"
#include "support/RelatedInvoices.h"
#include "support/Standin.h"
#include "text/StringList.h"

namespace {

//! Invoice Id with one line.
TRelatedTablesWriter::TRecord Invoice(int Id) {
  TRelatedTablesWriter::TRecord R;
  R.RecordNo = Id;
  R.Values = {std::to_string(Id), "C" + std::to_string(Id)};
  R.Rows.Tables.resize(1);
  TShapedRow Line;
  Line.Position = 1;
  Line.Values = {"S" + std::to_string(Id), "2"};
  R.Rows.Tables[0].push_back(Line);
  R.Source = "<invoice id=\"" + std::to_string(Id) + "\"/>";
  return R;
}

}  // namespace

// The writer ends while its connection holds a transaction (a batch a failure left unfinished): it
// rolls it back; where the rollback fails (the server session is gone) it says so in the log. What
// was committed before stays either way.
TEST(RelatedTablesWriterTest, AnUnfinishedTransactionIsRolledBackAtTheEndAndAFailedRollbackIsLogged) {
  STANDIN_REQUIRED();
  setenv("TAVROLIN_ORACLE_TRANSPORT", "standin", 1);
  struct TCase {
    const char* Name;
    bool SessionEnded;
  };
  const TCase Cases[] = {{"session alive", false}, {"session ended", true}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The tables belong to a session that outlives the writer's.
    const std::unique_ptr<TConnection> Owner = Standin::OpenConnection();
    TConnection& Other = *Owner;
    const std::string Prefix = "RTW" + std::to_string(::getpid()) + "_";
    const std::string Inv = Prefix + "INV", Line = Prefix + "LINE", Tax = Prefix + "TAX";
    auto DropAll = [&] {
      for (const std::string& T : {Tax, Line, Inv}) Standin::TryExec(Other, "drop table \"" + T + "\"");
    };
    DropAll();
    struct TDrop {
      std::function<void()> Drop;
      ~TDrop() { Drop(); }
    } Drop{DropAll};
    RelatedInvoices::CreateNaturalKeyTables(Other, Inv, Line, Tax);

    TLogLines Lines;

    RegisterOracleDestClasses();
    TDBObjectFactory Factory("Oracle");
    const std::unique_ptr<TConnection> Writers = Standin::OpenConnection();
    TConnection& C = *Writers;
    TRelatedTablesOptions Options;
    Options.RecordKey.Columns = {"ID"};
    TRelatedTable LineTable;
    LineTable.Element = "line";
    LineTable.Table = Line;
    LineTable.Fields = {{"sku", "SKU", "", ""}, {"qty", "QTY", "", ""}};
    LineTable.ParentKeyColumns = {"INV_ID"};
    LineTable.PositionColumn = "POS";
    Options.Tables.push_back(LineTable);
    TDBTableStruct Record;
    Record.SetObjectFactory(&Factory);
    Record.SetTable(Inv);
    TStringList Fields;
    Fields.Add("ID");
    Fields.Add("CUSTOMER");
    Record.SetFieldNames(Fields);
    Record.SetLoadType(TLoadType::Append);
    {
      TRelatedTablesWriter Writer(C, Options, Record, &Factory);
      Writer.SetRejectHandler([](const TRelatedTablesWriter::TRecord& R, const std::string& Table, const std::string& Message) {
        ADD_FAILURE() << "record " << R.RecordNo << " rejected, table " << Table << ": " << Message;
      });
      Writer.Check();
      Writer.Start();
      Writer.Add(Invoice(1));
      Writer.Flush();
      ASSERT_EQ(Writer.RecordsWritten(), 1);
      // A batch under way when a failure passed by: its transaction is still open.
      C.StartTransaction();
      C.ExecSQL("insert into \"" + Inv + "\" (\"ID\", \"CUSTOMER\") values (2, 'C2')");
      if (Case.SessionEnded) Standin::EndServerSession(C, Other);
    }
    const std::string Log = Lines.Text();
    if (Case.SessionEnded) {
      EXPECT_NE(Log.find("rollback of an unfinished transaction failed"), std::string::npos) << Log;
    } else {
      EXPECT_EQ(Log.find("rollback"), std::string::npos) << Log;
      EXPECT_FALSE(C.InTransaction());
      C.Commit();
    }
    EXPECT_EQ(Standin::Rows(Other, "select \"ID\" from \"" + Inv + "\" order by \"ID\""),
              (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_EQ(Standin::Count(Other, Line), 1);
  }
}
