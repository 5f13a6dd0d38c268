// The load history's recorder on the stand-in: its tables are made with Oracle's types and take
// what it writes; a claim keeps a second recorder (another process's) off the file while it is held
// and tells whose it is; the decision skips a loaded content, refuses one loaded in part and loads
// again on Reload; what the commit point writes stays in the data connection's transaction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "db/Connection.h"
#include "dest/oracle/LoadHistory.h"
#include "dest/oracle/LoadHistoryRecorder.h"
#include "source/XmlReader.h"
#include "support/Standin.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

namespace {

// Fixture for the recorder tests. Each test gets a history table named after the process id, a
// two-record XML file and a reader opened with its digest. Every recorder made through NewRecorder
// has a connection of its own.
class LoadHistoryRecorderTest : public testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    Data = Standin::Connect();
    // The process id in the name keeps concurrent test processes on one database apart. The claim
    // table is this name plus "_CLAIM", as Drop shows.
    History = "TAV_HREC_" + std::to_string(::getpid());
    // Dropping first removes tables that an earlier run with the same process id left behind.
    Drop();
    File = Dir.File("orders.xml");
    TestSupport::WriteFile(File, "<orders><order><id>1</id></order><order><id>2</id></order></orders>");
    Reader.SetFileName(File);
    Reader.SetDataItem("<orders>|<order>");
    // The digest is needed because Claim throws for a reader without one (see
    // AFileWithoutItsDigestIsRefused).
    Reader.SetDigestWanted(true);
    Reader.Open();
    // Every test below claims this content, so a 64-character digest must be present before any of
    // them runs.
    ASSERT_EQ(Reader.SourceDigest().size(), 64u);
  }
  void TearDown() override {
    // Data is null when SetUp ended before connecting, and then there are no tables to drop.
    if (!Data) return;
    // Recorders are destroyed before the tables are dropped. Their connections stay open until the
    // fixture itself is destroyed.
    Recorders.clear();
    Drop();
  }
  void Drop() {
    // Either table may not exist yet, so each drop is tried rather than required.
    for (const std::string& T : {History, History + "_CLAIM"}) Standin::TryExec(*Data, "drop table \"" + T + "\"");
  }
  //! A recorder as another process would have one: a data connection of its own.
  TLoadHistoryRecorder& NewRecorder(bool Reload = false) {
    // The connection is kept in Connections and the recorder reaches it only through the raw
    // pointer the lambda captures. It must therefore stay alive as long as the recorder.
    Connections.push_back(Standin::Connect());
    TConnection* C = Connections.back().get();
    TLoadHistorySettings Settings;
    Settings.Table = History;
    Settings.Reload = Reload;
    Settings.SessionFile = "orders.xif";
    // The three callables give the recorder its connection, an empty string and "ORDERS".
    Recorders.push_back(std::make_unique<TLoadHistoryRecorder>(
        Settings, [C] { return C; }, [] { return std::string(); }, [] { return std::string("ORDERS"); }));
    return *Recorders.back();
  }
  // Returns the first row of the history table, or an empty vector when there is none. The tests
  // call it only while the table holds one row.
  std::vector<std::string> Row(const std::string& Columns) {
    // The query runs on the fixture's own connection, so it sees only what the recorders'
    // connections have committed.
    const auto Rows = Standin::Rows(*Data, "select " + Columns + " from \"" + History + "\"");
    return Rows.empty() ? std::vector<std::string>() : Rows.at(0);
  }

  std::unique_ptr<TConnection> Data;
  std::vector<std::unique_ptr<TConnection>> Connections;
  std::vector<std::unique_ptr<TLoadHistoryRecorder>> Recorders;
  std::string History;
  std::string File;
  TXmlReader Reader;
  TestSupport::TTempDir Dir;
};

TEST_F(LoadHistoryRecorderTest, AClaimKeepsOthersOffUntilTheLoadEnds) {
  TLoadHistoryRecorder& First = NewRecorder();
  TLoadHistoryRecorder& Second = NewRecorder();
  ASSERT_EQ(First.Claim(Reader).Action, TItemClaim::TAction::Load);
  // A Load claim writes a LOADING row at once. The row holds the file name, this process's id and
  // the SessionFile from the settings.
  EXPECT_EQ(Row("\"STATUS\", \"FILE_NAME\", \"PROCESS_ID\", \"SESSION_FILE\""),
            (std::vector<std::string>{"LOADING", "orders.xml", std::to_string(::getpid()), "orders.xif"}));

  // The second recorder finds a live claim and is told to Skip. The message names the holder's
  // process and host.
  const TItemClaim Held = Second.Claim(Reader);
  EXPECT_EQ(Held.Action, TItemClaim::TAction::Skip);
  EXPECT_NE(Held.Message.find("is being loaded into"), std::string::npos) << Held.Message;
  EXPECT_NE(Held.Message.find("process " + std::to_string(::getpid()) + " on host "), std::string::npos) << Held.Message;
  // A Skip leaves the recorder without a claim.
  EXPECT_FALSE(Second.Claimed());

  TItemEnd End;
  End.Status = TItemEndStatus::LoadedWithRejects;
  End.Read = 2;
  End.Loaded = 1;
  End.Rejected = 1;
  End.FirstError = "ORA-01438: value larger than specified precision";
  End.FirstErrorRecord = 2;
  End.TableRows = "ORDERS=1\nLINES=3";
  // Ended writes the counts and the first error into the row and gives up the claim.
  // LoadedWithRejects is stored as "LOADED WITH REJECTS", and RECORDS_UNMATCHED, never set on End,
  // is expected as 0.
  First.Ended(End);
  EXPECT_FALSE(First.Claimed());
  EXPECT_EQ(Row("\"STATUS\", \"RECORDS_READ\", \"RECORDS_LOADED\", \"RECORDS_REJECTED\", \"RECORDS_UNMATCHED\", "
                "\"FIRST_ERROR\", \"FIRST_ERROR_RECORD\", \"TABLE_ROWS\", \"FILE_SIZE\""),
            (std::vector<std::string>{"LOADED WITH REJECTS", "2", "1", "1", "0",
                                      "ORA-01438: value larger than specified precision", "2", "ORDERS=1\nLINES=3",
                                      std::to_string(std::filesystem::file_size(File))}));
  // Still one row: the end updates the claim's row instead of adding another.
  EXPECT_EQ(Row("count(*)").at(0), "1");
  EXPECT_EQ(Standin::Rows(*Data, "select count(*) from \"" + History + "\" where \"ENDED\" >= \"STARTED\" and "
                                 "\"FILE_MODIFIED\" is not null").at(0).at(0), "1");

  // With the claim gone and the content recorded as loaded, the same recorder skips again, now
  // with a message giving the earlier status and record count.
  const TItemClaim After = Second.Claim(Reader);
  EXPECT_EQ(After.Action, TItemClaim::TAction::Skip);
  EXPECT_NE(After.Message.find("was loaded into"), std::string::npos) << After.Message;
  EXPECT_NE(After.Message.find("(LOADED WITH REJECTS, 2 records"), std::string::npos) << After.Message;
}

// What a run left behind decides what the next one does with the same content.
struct TLeftCase {
  // One row of the decision table: the status and records read an earlier run leaves, whether the
  // next recorder has Reload set, and the decision expected from it.
  const char* Name;
  const char* Status;
  int RecordsRead;
  bool Reload;
  const char* Decision;  // "load", "skip" or "refuse"
};

// Gives gtest the case's name to print instead of its raw bytes.
void PrintTo(const TLeftCase& C, std::ostream* Os) { *Os << C.Name; }

class LoadHistoryDecisionTest : public LoadHistoryRecorderTest, public testing::WithParamInterface<TLeftCase> {};

TEST_P(LoadHistoryDecisionTest, DecidesByWhatTheLastRunLeft) {
  const TLeftCase& Case = GetParam();
  {
    // The earlier run lives in its own scope and is torn down completely before the next recorder
    // is made.
    TLoadHistoryRecorder& Earlier = NewRecorder();
    ASSERT_EQ(Earlier.Claim(Reader).Action, TItemClaim::TAction::Load);
    // A final status is written through Finish. For LOADING only RecordsDone is committed, which
    // leaves a row like a run that stopped after a commit point.
    if (std::string(Case.Status) != "LOADING") {
      Data->StartTransaction();
      Earlier.Finish(*Data, Case.Status, {Case.RecordsRead, Case.RecordsRead, 0, 0, ""}, {});
      Data->Commit();
    } else {
      Data->StartTransaction();
      Earlier.RecordsDone(*Data, {Case.RecordsRead, Case.RecordsRead, 0, 0, ""});
      Data->Commit();
    }
    // The earlier process ended without a word: its claim ends with its session.
    Recorders.clear();
    Connections.clear();
  }
  TLoadHistoryRecorder& Next = NewRecorder(Case.Reload);
  const std::string Decision = std::string(Case.Decision);
  // A refusal comes as an Exception whose message gives the number of records already loaded and
  // mentions Reload=1.
  if (Decision == "refuse") {
    try {
      Next.Claim(Reader);
      FAIL() << "loaded";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(std::to_string(Case.RecordsRead) + " records of its content"), std::string::npos)
          << E.Message();
      EXPECT_NE(E.Message().find("Reload=1"), std::string::npos) << E.Message();
    }
    EXPECT_FALSE(Next.Claimed());
    // A refused claim leaves the earlier status in the row.
    EXPECT_EQ(Row("\"STATUS\"").at(0), Case.Status) << "left as it was";
    return;
  }
  const TItemClaim Claim = Next.Claim(Reader);
  EXPECT_EQ(Claim.Action, Decision == "skip" ? TItemClaim::TAction::Skip : TItemClaim::TAction::Load) << Claim.Message;
  // A load reuses the same row, setting it back to LOADING with a read count of zero. A skip
  // leaves the earlier status in place.
  EXPECT_EQ(Row("\"STATUS\"").at(0), Decision == "skip" ? Case.Status : "LOADING");
  if (Decision == "load") {
    EXPECT_EQ(Row("\"RECORDS_READ\"").at(0), "0") << "the row starts over";
  }
}

// Content left STOPPED or LOADING after records were read is refused unless Reload is set. LOADED
// content is skipped unless Reload is set. Runs that read no record are loaded again, whether they
// failed, stopped or were left LOADING.
INSTANTIATE_TEST_SUITE_P(
    Left, LoadHistoryDecisionTest,
    testing::Values(TLeftCase{"Loaded", "LOADED", 2, false, "skip"},
                    TLeftCase{"LoadedWithRejects", "LOADED WITH REJECTS", 2, false, "skip"},
                    TLeftCase{"LoadedReload", "LOADED", 2, true, "load"},
                    TLeftCase{"Failed", "FAILED", 0, false, "load"},
                    TLeftCase{"StoppedBeforeAnyRecord", "STOPPED", 0, false, "load"},
                    TLeftCase{"StoppedAfterRecords", "STOPPED", 1, false, "refuse"},
                    TLeftCase{"CrashedAfterRecords", "LOADING", 1, false, "refuse"},
                    TLeftCase{"CrashedAfterRecordsReload", "LOADING", 1, true, "load"},
                    TLeftCase{"CrashedBeforeAnyRecord", "LOADING", 0, false, "load"}),
    [](const testing::TestParamInfo<TLeftCase>& I) { return std::string(I.param.Name); });

// The commit point's calls write in the data connection's transaction and leave it to its owner:
// taken back with it, kept with it.
TEST_F(LoadHistoryRecorderTest, RecordsDoneAndFinishGoWithTheDataTransaction) {
  // The commit-point calls write through the connection they are given, here the recorder's own,
  // so the test controls its transaction directly.
  TLoadHistoryRecorder& R = NewRecorder();
  ASSERT_EQ(R.Claim(Reader).Action, TItemClaim::TAction::Load);
  TConnection& Own = *Connections.back();
  Own.StartTransaction();
  R.RecordsDone(Own, {1, 1, 0, 0, ""});
  // The rollback takes the RecordsDone update with it, and the row keeps the zero count written by
  // the claim.
  Own.Rollback();
  EXPECT_EQ(Row("\"RECORDS_READ\"").at(0), "0");
  Own.StartTransaction();
  R.RecordsDone(Own, {2, 2, 0, 0, ""});
  R.Finish(Own, HistoryStatus::LOADED, {2, 2, 0, 0, ""}, {});
  // Before the commit the fixture's connection still sees the claimed row unchanged.
  EXPECT_EQ(Row("\"STATUS\", \"RECORDS_READ\""), (std::vector<std::string>{"LOADING", "0"})) << "not committed";
  Own.Commit();
  EXPECT_EQ(Row("\"STATUS\", \"RECORDS_READ\""), (std::vector<std::string>{"LOADED", "2"}));
}

TEST_F(LoadHistoryRecorderTest, AFileWithoutItsDigestIsRefused) {
  // This reader is opened without SetDigestWanted, so it has no digest to record.
  TXmlReader Plain;
  Plain.SetFileName(File);
  Plain.SetDataItem("<orders>|<order>");
  Plain.Open();
  TLoadHistoryRecorder& R = NewRecorder();
  EXPECT_THROW(R.Claim(Plain), Exception);
  EXPECT_FALSE(R.Claimed());
}

}  // namespace
