// Forward cursors on the stand-in server: rows arrive an array at a time from a server-side cursor,
// each row exactly once; the connection stays usable (and commits as before) while a cursor is
// open; a failing fetch does not abort the user's transaction; the counting statement's count.
#include <gtest/gtest.h>

#include <string>

#include "db/DBError.h"
#include "support/Standin.h"

using namespace Standin;

namespace {

constexpr int FETCH = 10;

// Opens "select N from <table> order by N" as a cursor fetching FETCH rows at a time.
void OpenCursor(TQuery& Q, const std::string& Sql) {
  Q.SetFetchAll(false);
  Q.SetFetchRows(FETCH);
  Q.SetSQL(Sql);
  Q.Open();
}

int64_t OpenServerCursors(TConnection& C) {
  TQuery Q(&C);
  Q.SetSQL("select count(*) from pg_cursors where name like 'tav_cursor_%'");
  Q.Open();
  return Q.Fields(0).AsInteger();
}

// Rows 1..Rows into the table's column N.
void Fill(TConnection& C, const TTable& T, int Rows) {
  if (Rows <= 0) return;
  TQuery Q(&C);
  Q.SetSQL("insert into " + T.Quoted() + " (N) values (:N)");
  Q.Params().SetArraySize(Rows);
  for (int I = 0; I < Rows; ++I) Q.ParamByName("N").SetItemAsInteger(I, I + 1);
  Q.Execute(Rows);
}

}  // namespace

class StandinCursorSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(StandinCursorSizeTest, EveryRowOnceInOrder) {
  STANDIN_REQUIRED();
  auto C = Connect();
  ASSERT_NE(nullptr, C);
  const int Rows = GetParam();
  TTable T(*C, "TAV_CUR_SIZE_" + std::to_string(Rows), "N number(9)");
  Fill(*C, T, Rows);
  TQuery Q(C.get());
  OpenCursor(Q, "select N, 'x' || N as LABEL from " + T.Quoted() + " order by N");
  ASSERT_EQ(2, Q.FieldCount());
  EXPECT_EQ("LABEL", Q.Fields(1).FieldName());
  EXPECT_EQ(TFieldType::ftInteger, Q.Fields(0).DataType());
  int Expected = 1;
  for (; !Q.Eof(); Q.Next(), ++Expected) {
    ASSERT_EQ(Expected, Q.Fields(0).AsInteger());
    ASSERT_EQ("x" + std::to_string(Expected), Q.Fields(1).AsString());
    EXPECT_EQ(Expected, Q.RecNo());
  }
  EXPECT_EQ(Rows + 1, Expected);
  // Read to its end, the cursor is gone from the server.
  EXPECT_EQ(0, OpenServerCursors(*C));
}

INSTANTIATE_TEST_SUITE_P(Rows, StandinCursorSizeTest, ::testing::Values(0, 1, FETCH - 1, FETCH, FETCH + 1, 3 * FETCH + 3));

TEST(StandinCursorTest, ConnectionStaysUsableWhileACursorIsOpen) {
  STANDIN_REQUIRED();
  auto C = Connect();
  auto Other = Connect();
  ASSERT_NE(nullptr, C);
  ASSERT_NE(nullptr, Other);
  TTable T(*C, "TAV_CUR_USE", "N number(10)");
  TTable Log(*C, "TAV_CUR_USE_LOG", "N number(10)");
  Fill(*C, T, 35);
  TQuery Q(C.get());
  OpenCursor(Q, "select N from " + T.Quoted() + " order by N");
  for (int I = 0; I < 12; ++I) Q.Next();
  EXPECT_EQ(1, OpenServerCursors(*C));
  // A statement run meanwhile commits at once, as without a cursor: another session sees its row.
  EXPECT_EQ(1, C->ExecSQL("insert into " + Log.Quoted() + " values (1)"));
  EXPECT_FALSE(C->InTransaction());
  {
    TQuery Peek(Other.get());
    Peek.SetSQL("select count(*) from " + Log.Quoted());
    Peek.Open();
    EXPECT_EQ(1, Peek.Fields(0).AsInteger());
  }
  // A failing statement changes nothing for the cursor either.
  EXPECT_THROW(C->ExecSQL("insert into " + Log.Quoted() + " values ('no number')"), EDatabaseError);
  int Last = 0;
  for (; !Q.Eof(); Q.Next()) Last = static_cast<int>(Q.Fields(0).AsInteger());
  EXPECT_EQ(35, Last);
  EXPECT_EQ(35, Q.RecordCount());
}

TEST(StandinCursorTest, FailingFetchKeepsTheUsersTransaction) {
  STANDIN_REQUIRED();
  auto C = Connect();
  ASSERT_NE(nullptr, C);
  TTable T(*C, "TAV_CUR_FAIL", "N number(10)");
  Fill(*C, T, 40);
  C->StartTransaction();
  C->ExecSQL("insert into " + T.Quoted() + " values (0)");
  TQuery Q(C.get());
  // Row 25 divides by zero: the rows before it arrive, then the fetch that meets it fails.
  OpenCursor(Q, "select 100 / (25 - N) as V from " + T.Quoted() + " where N > 0");
  int Read = 0;
  try {
    for (; !Q.Eof(); Q.Next()) ++Read;
    FAIL() << "the division by zero was not reported";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string::npos, E.Message().find("ORA-01476")) << E.Message();
  }
  EXPECT_EQ(20, Read);
  ASSERT_TRUE(C->InTransaction());
  C->ExecSQL("insert into " + T.Quoted() + " values (41)");
  C->Commit();
  EXPECT_EQ(42, T.Count());
}

TEST(StandinCursorTest, FailingFetchOutsideATransactionReportsTheServersError) {
  STANDIN_REQUIRED();
  auto C = Connect();
  ASSERT_NE(nullptr, C);
  TTable T(*C, "TAV_CUR_FAIL_AUTO", "N number(10)");
  Fill(*C, T, 40);
  TQuery Q(C.get());
  Q.SetQueryRecCount(true);
  OpenCursor(Q, "select 100 / (25 - N) as V from " + T.Quoted());
  EXPECT_EQ(40, Q.RecordCount());
  int Read = 0;
  try {
    for (; !Q.Eof(); Q.Next()) ++Read;
    FAIL() << "the division by zero was not reported";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string::npos, E.Message().find("ORA-01476")) << E.Message();
  }
  EXPECT_EQ(20, Read);
  EXPECT_FALSE(C->InTransaction());
  EXPECT_EQ(1, C->ExecSQL("insert into " + T.Quoted() + " values (41)"));
  EXPECT_EQ(41, T.Count());
}

// Another statement makes the server compute the rest of an open cursor's result; when that
// fails, the statement still runs and the cursor reports the server's error at its next fetch.
TEST(StandinCursorTest, AnErrorInTheRestOfAResultGoesToItsCursor) {
  STANDIN_REQUIRED();
  auto C = Connect();
  ASSERT_NE(nullptr, C);
  TTable T(*C, "TAV_CUR_SETTLE", "N number(10)");
  TTable Log(*C, "TAV_CUR_SETTLE_LOG", "N number(10)");
  Fill(*C, T, 40);
  TQuery Q(C.get());
  OpenCursor(Q, "select 100 / (25 - N) as V from " + T.Quoted());
  for (int I = 0; I < 5; ++I) Q.Next();
  EXPECT_EQ(1, C->ExecSQL("insert into " + Log.Quoted() + " values (1)"));
  EXPECT_EQ(1, Log.Count());
  int Read = 5;
  try {
    for (; !Q.Eof(); Q.Next()) ++Read;
    FAIL() << "the division by zero was not reported";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string::npos, E.Message().find("ORA-01476")) << E.Message();
  }
  EXPECT_EQ(FETCH, Read);
  EXPECT_EQ(0, OpenServerCursors(*C));
}

TEST(StandinCursorTest, ParametersAndRecordCount) {
  STANDIN_REQUIRED();
  auto C = Connect();
  ASSERT_NE(nullptr, C);
  TTable T(*C, "TAV_CUR_PARAM", "N number(10)");
  Fill(*C, T, 30);
  TQuery Q(C.get());
  Q.SetQueryRecCount(true);
  Q.SetFetchAll(false);
  Q.SetFetchRows(FETCH);
  // The count ignores the order and the comment at the end.
  Q.SetSQL("select N from " + T.Quoted() + " where N > :LOW order by N -- lowest first");
  Q.ParamByName("LOW").SetAsInteger(7);
  Q.Open();
  EXPECT_EQ(23, Q.RecordCount());
  EXPECT_EQ(8, Q.Fields(0).AsInteger());
  // Without the count the rows read so far are the count.
  TQuery Plain(C.get());
  OpenCursor(Plain, "select N from " + T.Quoted());
  EXPECT_EQ(1, Plain.RecordCount());
}

TEST(StandinCursorTest, CountFailureIsARecordCountError) {
  STANDIN_REQUIRED();
  auto C = Connect();
  ASSERT_NE(nullptr, C);
  TQuery Q(C.get());
  Q.SetQueryRecCount(true);
  Q.SetFetchAll(false);
  Q.SetSQL("select * from TAV_CUR_NO_SUCH_TABLE");
  EXPECT_THROW(Q.Open(), ERecordCountError);
  Q.SetQueryRecCount(false);
  try {
    Q.Open();
    FAIL();
  } catch (const ERecordCountError&) {
    FAIL() << "no count was asked for";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(942, E.ErrorCode()) << E.Message();
  }
}
