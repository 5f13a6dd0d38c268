// Array INSERTs in the form the import writes them, which the stand-in transport loads with COPY,
// against the same rows loaded through its INSERT from arrays (taken when a date's text needs the
// server's own conversion): the same values, the same errors naming the same row, batches that are
// all or nothing inside and outside a transaction, triggers and foreign keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "db/DBError.h"
#include "support/Standin.h"

using namespace Standin;

namespace {

const char* const COLUMNS =
    "\"ID\" number(10) primary key, \"S\" varchar2(20), \"W\" nvarchar2(10), \"N\" number(12,2), \"Q\" number(5), "
    "\"D\" date, \"NOTE\" clob, \"DATA\" blob";

// The import's statement for these columns: a date column takes the date in the client's canonical
// model and, for a value the client could not read, the value's text for the column's own model.
std::string InsertSql(const std::string& Table) {
  return "insert into \"" + Table + "\" (\"ID\",\"S\",\"W\",\"N\",\"Q\",\"D\",\"NOTE\",\"DATA\") \r\n" +
         "  values (:P_ID,:P_S,:P_W,:P_N,:P_Q,coalesce(to_date(:P_D,'FXYYYY-MM-DD HH24:MI:SS'),"
         "to_date(:P_D_T,'DD/MM/YYYY')),:P_NOTE,:P_DATA) ";
}

std::string Ora(int Code) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "ORA-%05d", Code);
  return Buf;
}

//! One row to bind; nullopt binds null.
struct TRow {
  std::optional<int64_t> Id;
  std::optional<std::string> S, W;
  std::optional<double> N;
  std::string Q;  // bound as text: the server reads the number
  std::optional<std::string> D, DText, Note, Data;
};

// Rows as wide as an import's: the transport keeps the INSERT from arrays for narrow rows.
const std::string NOTE = "a note as long as the rows of an import are wide, " + std::string(40, '.');

TRow Plain(int64_t Id) { return TRow{Id, "row " + std::to_string(Id), "w", 1.5, "7", "2024-01-02 03:04:05", {}, NOTE, {}}; }

template <class T>
void SetText(TParam& P, int I, const std::optional<T>& V) {
  if (V)
    P.SetItemAsString(I, *V);
  else
    P.SetItemNull(I);
}

//! A prepared array INSERT of the import's form into Table.
class TLoader {
public:
  TLoader(TConnection& C, const std::string& Table) : FQ(&C) {
    FQ.SetSQL(InsertSql(Table));
    FQ.ParamByName("P_ID").SetDataType(TFieldType::ftLargeint);
    FQ.ParamByName("P_N").SetDataType(TFieldType::ftFloat);
    FQ.ParamByName("P_Q").SetDataType(TFieldType::ftFloat);
    for (const char* Name : {"P_S", "P_W", "P_D", "P_D_T"}) FQ.ParamByName(Name).SetDataType(TFieldType::ftString);
    FQ.ParamByName("P_NOTE").SetDataType(TFieldType::ftOraClob);
    FQ.ParamByName("P_DATA").SetDataType(TFieldType::ftOraBlob);
  }

  //! Executes Rows as one array execution; the rows affected.
  int64_t Load(const std::vector<TRow>& Rows) {
    FQ.Params().SetArraySize(static_cast<int>(Rows.size()));
    for (int I = 0; I < static_cast<int>(Rows.size()); ++I) {
      const TRow& R = Rows[I];
      if (R.Id)
        FQ.ParamByName("P_ID").SetItemAsInteger(I, *R.Id);
      else
        FQ.ParamByName("P_ID").SetItemNull(I);
      SetText(FQ.ParamByName("P_S"), I, R.S);
      SetText(FQ.ParamByName("P_W"), I, R.W);
      if (R.N)
        FQ.ParamByName("P_N").SetItemAsFloat(I, *R.N);
      else
        FQ.ParamByName("P_N").SetItemNull(I);
      FQ.ParamByName("P_Q").SetItemAsString(I, R.Q);
      SetText(FQ.ParamByName("P_D"), I, R.D);
      SetText(FQ.ParamByName("P_D_T"), I, R.DText);
      SetText(FQ.ParamByName("P_NOTE"), I, R.Note);
      if (R.Data)
        FQ.ParamByName("P_DATA").SetItemAsBytes(I, *R.Data);
      else
        FQ.ParamByName("P_DATA").SetItemNull(I);
    }
    FQ.Execute(static_cast<int>(Rows.size()), 0);
    return FQ.RowsAffected();
  }

private:
  TQuery FQ;
};

//! A row whose date the client could not read: its batch takes the INSERT from arrays.
TRow ServerDate(int64_t Id) {
  TRow R = Plain(Id);
  R.D.reset();
  R.DText = "31/12/2023";
  return R;
}

}  // namespace

class StandinCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    C = Connect();
  }
  std::vector<std::vector<std::string>> Table(const TTable& T, const std::string& Where = "") {
    return Rows(*C, "select \"ID\",\"S\",\"W\",\"N\",\"Q\",\"D\",\"NOTE\",\"DATA\" from " + T.Quoted() + Where + " order by \"ID\"");
  }
  //! The statements that inserted into T since the last call, in order (a statement trigger's record).
  std::vector<std::string> Statements(const TTable& Log) {
    std::vector<std::string> Out;
    for (const auto& Row : Rows(*C, "select \"Q\" from " + Log.Quoted() + " order by \"N\"")) Out.push_back(Row.at(0));
    C->ExecSQL("delete from " + Log.Quoted());
    return Out;
  }
  //! Records the text of every statement that inserts into T in Log ("N" number, "Q" the text).
  void RecordInserts(const TTable& T, const TTable& Log) {
    const std::string Fn = "\"" + T.Name() + "_LOG\"";
    C->ExecSQL("create or replace function " + Fn + "() returns trigger language plpgsql as $$ begin insert into " +
               Log.Quoted() + " values ((select count(*) from " + Log.Quoted() +
               "), substr(current_query(), 1, 6)); return null; end $$");
    C->ExecSQL("create trigger \"" + T.Name() + "_LOG\" after insert on " + T.Quoted() + " for each statement execute function " +
               Fn + "()");
  }

  std::unique_ptr<TConnection> C;
};

TEST_F(StandinCopyTest, ValuesArriveAsTheInsertFromArraysWritesThem) {
  TTable A(*C, "TAV_COPY_VAL_A", COLUMNS), B(*C, "TAV_COPY_VAL_B", COLUMNS);
  TTable Log(*C, "TAV_COPY_VAL_LOG", "\"N\" number, \"Q\" varchar2(100)");
  RecordInserts(A, Log);
  RecordInserts(B, Log);
  const std::vector<std::string> Texts = {"plain",        "tab\there",         "line\nbreak\r\nCRLF", "back\\slash \\N",
                                          "\\.",          "quote \" 'single'", "ünïcödé €",           "",
                                          "{brace}, a\\tb", "NULL",            "   spaced   ",
                                          // escapes on either side of eight bytes, control bytes kept as they are
                                          "1234567\t", "12345678\\", "123456789abcdef\r", "ctl\x01\x0b\x1f ok",
                                          "eight by\nafter"};
  const std::vector<std::string> Nationals = {"w", "ä\tb", "x\\y\r", "", "ünïcödé €"};
  const double Numbers[] = {1.005, 12.345, -0.5, 1e-7, 123456789.125, -2.5, 0, 9999999999.994};
  const char* Quantities[] = {"2.5", "-2.5", "0.49", "99999", "1e3", " 12 ", "-0", "00042"};
  std::vector<TRow> Rows;
  for (int I = 0; I < 40; ++I) {
    TRow R;
    R.Id = I;
    R.S = Texts[I % Texts.size()];
    R.W = Nationals[I % Nationals.size()];
    if (I % 9 != 4) R.N = Numbers[I % 8];
    R.Q = Quantities[I % 8];
    if (I % 6 != 5) R.D = "2024-02-" + std::to_string(10 + I % 19) + " 23:59:" + std::to_string(10 + I);
    R.Note = I % 5 == 3 ? std::optional<std::string>() : Texts[I % Texts.size()] + "\n" + std::to_string(I) + NOTE;
    // Rows far wider than the first room of the COPY data, escapes on both sides of where it grows.
    if (I == 11 || I == 12) R.Note = std::string(3000 * (I - 10), 'x') + "\t\\\n" + std::string(20000, 'y') + "\r";
    if (I % 7 != 6) R.Data = std::string("\x00\\\"\t\n", 5) + Texts[I % Texts.size()];
    Rows.push_back(R);
  }
  TLoader ToA(*C, A.Name()), ToB(*C, B.Name());
  EXPECT_EQ(40, ToA.Load(Rows));
  Rows.push_back(ServerDate(1000));
  EXPECT_EQ(41, ToB.Load(Rows));
  // The first was loaded by COPY, the second by the INSERT: the comparison compares the two forms.
  EXPECT_EQ((std::vector<std::string>{"COPY \"", "insert"}), Statements(Log));

  EXPECT_EQ(Table(B, " where \"ID\" < 1000"), Table(A));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"2023-12-31 00:00:00"}}),
            Standin::Rows(*C, "select \"D\" from " + B.Quoted() + " where \"ID\" = 1000"));
  // Spot checks of what both hold: Oracle's empty string is null, numbers rounded to the scale.
  const auto Got = Table(A);
  EXPECT_EQ("<null>", Got[7][1]);
  EXPECT_EQ("tab\there", Got[1][1]);
  EXPECT_EQ("line\nbreak\r\nCRLF", Got[2][1]);
  EXPECT_EQ("back\\slash \\N", Got[3][1]);
  EXPECT_EQ("\\.", Got[4][1]);
  EXPECT_EQ("1.01", Got[0][3]);
  EXPECT_EQ("12.35", Got[1][3]);
  EXPECT_EQ("<null>", Got[4][3]);
  EXPECT_EQ("3", Got[0][4]);
  EXPECT_EQ("-3", Got[1][4]);
  EXPECT_EQ("1000", Got[4][4]);
  EXPECT_EQ("2024-02-10 23:59:10", Got[0][5]);
  EXPECT_EQ("<null>", Got[5][5]);
  EXPECT_EQ("<null>", Got[3][6]);
  EXPECT_EQ(std::string("\x00\\\"\t\nplain", 10), Got[0][7]);
  EXPECT_EQ("<null>", Got[6][7]);
}

struct TBadCase {
  const char* Name;
  int Code;                            // the Oracle error the batch fails with
  void (*Spoil)(TRow& Row);            // makes the row bad
};

const TBadCase BAD_CASES[] = {
    {"TextTooLong", 12899, [](TRow& R) { R.S = std::string(21, 'x'); }},
    {"NationalTextTooLong", 12899, [](TRow& R) { R.W = "ünïcödé €xy"; }},
    {"NumberTooLarge", 1438, [](TRow& R) { R.N = 1e10; }},
    {"NotANumber", 1722, [](TRow& R) { R.Q = "12a"; }},
    {"NumberBeyondPrecision", 1438, [](TRow& R) { R.Q = "100000"; }},
    {"NullKey", 1400, [](TRow& R) { R.Id.reset(); }},
    {"KeyTaken", 1, [](TRow& R) { R.Id = 3; }},
    {"NoSuchDay", 1847, [](TRow& R) { R.D = "2023-02-29 00:00:00"; }},
};

class StandinCopyBadRowTest : public StandinCopyTest,
                              public ::testing::WithParamInterface<std::tuple<TBadCase, bool>> {};

// A bad row fails its batch with the code the INSERT gives and names the same row; nothing of the
// batch is written; inside a transaction the rows before it stay and the transaction goes on.
TEST_P(StandinCopyBadRowTest, BadRowFailsItsBatchAtThatRowLikeTheInsert) {
  const TBadCase& Case = std::get<0>(GetParam());
  const bool InTransaction = std::get<1>(GetParam());
  TTable T(*C, "TAV_COPY_BAD", COLUMNS);
  TTable Log(*C, "TAV_COPY_BAD_LOG", "\"N\" number, \"Q\" varchar2(100)");
  RecordInserts(T, Log);
  TLoader Load(*C, T.Name());
  if (InTransaction) C->StartTransaction();
  std::vector<TRow> Good;
  for (int I = 0; I < 10; ++I) Good.push_back(Plain(I));
  Load.Load(Good);
  constexpr int BAD = 37;
  std::vector<TRow> Batch;
  for (int I = 0; I < 50; ++I) Batch.push_back(Plain(100 + I));
  Case.Spoil(Batch[BAD]);
  struct TOutcome {
    int Code = 0;
    int Row = -2;
  };
  auto Run = [&](const std::vector<TRow>& Rows) {
    TOutcome O;
    try {
      Load.Load(Rows);
      ADD_FAILURE() << Case.Name << ": the bad row was accepted";
    } catch (const EArrayDMLError& E) {
      O.Code = E.ErrorCode();
      O.Row = E.FailedRow();
      EXPECT_NE(std::string::npos, E.Message().find(Ora(Case.Code))) << E.Message();
    }
    EXPECT_EQ(10, T.Count()) << Case.Name << ": a failed batch wrote rows";
    return O;
  };
  const TOutcome ByCopy = Run(Batch);
  EXPECT_EQ(Case.Code, ByCopy.Code) << Case.Name;
  EXPECT_EQ(BAD, ByCopy.Row) << Case.Name;
  Batch[BAD + 5] = ServerDate(100 + BAD + 5);  // the INSERT from arrays
  const TOutcome ByInsert = Run(Batch);
  EXPECT_EQ(ByInsert.Code, ByCopy.Code) << Case.Name;
  EXPECT_EQ(ByInsert.Row, ByCopy.Row) << Case.Name;

  Batch[BAD] = Plain(100 + BAD);
  Batch[BAD + 5] = Plain(100 + BAD + 5);
  EXPECT_EQ(50, Load.Load(Batch));
  // The good batches went as COPY, so the bad one did (a batch with a date's text aside).
  EXPECT_EQ((std::vector<std::string>{"COPY \"", "COPY \""}), Statements(Log));
  if (InTransaction) C->Commit();
  EXPECT_EQ(60, T.Count());
}

INSTANTIATE_TEST_SUITE_P(Cases, StandinCopyBadRowTest,
                         ::testing::Combine(::testing::ValuesIn(BAD_CASES), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TBadCase, bool>>& I) {
                           return std::string(std::get<0>(I.param).Name) + (std::get<1>(I.param) ? "InTransaction" : "");
                         });

// Errors raised after COPY has read further rows (a foreign key checked at the end of the statement,
// a trigger) still name the row at fault; row triggers run for every row.
TEST_F(StandinCopyTest, ForeignKeysAndTriggersActAsOnTheInsert) {
  TTable Parent(*C, "TAV_COPY_PARENT", "\"ID\" number primary key");
  C->ExecSQL("insert into " + Parent.Quoted() + " select generate_series(0, 99)");
  TTable T(*C, "TAV_COPY_FK", COLUMNS);
  C->ExecSQL("alter table " + T.Quoted() + " add foreign key (\"Q\") references " + Parent.Quoted());
  const std::string Fn = "\"" + T.Name() + "_UPPER\"";
  C->ExecSQL("create or replace function " + Fn + "() returns trigger language plpgsql as $$ begin new.\"S\" := "
             "upper(new.\"S\"); if new.\"ID\" = 66 then raise exception 'row 66 refused'; end if; return new; end $$");
  C->ExecSQL("create trigger \"" + T.Name() + "_UPPER\" before insert on " + T.Quoted() + " for each row execute function " + Fn + "()");
  TLoader Load(*C, T.Name());
  std::vector<TRow> Batch;
  for (int I = 0; I < 60; ++I) Batch.push_back(Plain(I));
  Batch[12].Q = "500";  // no such parent
  try {
    Load.Load(Batch);
    FAIL() << "a row without its parent was accepted";
  } catch (const EArrayDMLError& E) {
    EXPECT_EQ(2291, E.ErrorCode()) << E.Message();
    EXPECT_EQ(12, E.FailedRow());
  }
  Batch[12].Q = "12";
  for (int I = 60; I < 100; ++I) Batch.push_back(Plain(I));
  try {
    Load.Load(Batch);
    FAIL() << "the trigger's refusal was lost";
  } catch (const EArrayDMLError& E) {
    EXPECT_NE(std::string::npos, E.Message().find("row 66 refused")) << E.Message();
  }
  EXPECT_EQ(0, T.Count());
  Batch.resize(60);
  EXPECT_EQ(60, Load.Load(Batch));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"60"}}),
            Rows(*C, "select count(*) from " + T.Quoted() + " where \"S\" = 'ROW ' || \"ID\""));
}

// COPY writes no view and ignores rules: a view and a table with a rule are left to the INSERT.
TEST_F(StandinCopyTest, ViewsAndRulesAreLeftToTheInsert) {
  TTable T(*C, "TAV_COPY_RULE", COLUMNS), Other(*C, "TAV_COPY_RULE_TO", COLUMNS);
  C->ExecSQL("create rule \"" + T.Name() + "_R\" as on insert to " + T.Quoted() + " do instead insert into " +
             Other.Quoted() + " values (new.*)");
  std::vector<TRow> Batch;
  for (int I = 0; I < 5; ++I) Batch.push_back(Plain(I));
  TLoader(*C, T.Name()).Load(Batch);
  EXPECT_EQ(0, T.Count());
  EXPECT_EQ(5, Other.Count());

  const std::string View = Unique("TAV_COPY_VIEW");
  struct TDropView {
    TConnection& C;
    std::string Name;
    ~TDropView() { TryExec(C, "drop view \"" + Name + "\""); }
  } Drop{*C, View};
  C->ExecSQL("create view \"" + View + "\" as select * from " + Other.Quoted());
  for (TRow& R : Batch) *R.Id += 10;
  EXPECT_EQ(5, TLoader(*C, View).Load(Batch));
  EXPECT_EQ(10, Other.Count());
}
