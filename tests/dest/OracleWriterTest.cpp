// The table writer and its write strategies against the Oracle stand-in, driven the way the record
// loop drives a data writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "db/DBError.h"
#include "dest/oracle/BatchOperateExecutor.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/OracleWriter.h"
#include "dest/oracle/SqlCreator.h"
#include "dest/oracle/ValueBinder.h"
#include "platform/FileLock.h"
#include "support/LogLines.h"
#include "support/Standin.h"
#include "text/Exception.h"
#include "typing/LoadType.h"

namespace {

//! The load type of a case's name.
TLoadType LoadTypeNamed(const std::string& Name) {
  TLoadType Type = TLoadType::Append;
  EXPECT_TRUE(ParseLoadType(Name, Type)) << Name;
  return Type;
}

//! The destination object factory with its connection open on the stand-in.
std::unique_ptr<TDBObjectFactory> OpenFactory() {
  RegisterOracleDestClasses();
  auto Factory = std::make_unique<TDBObjectFactory>("Oracle");
  TConnection& C = *Factory->GetConnection();
  C.SetServer(Standin::Env("STANDIN_DATABASE"));
  C.SetUsername(Standin::Env("STANDIN_USERNAME"));
  C.SetPassword(Standin::Env("STANDIN_PASSWORD"));
  C.Open();
  return Factory;
}

using Row = std::vector<std::string>;

class OracleWriterTest : public testing::Test {
protected:
  void SetUp() override {
    STANDIN_REQUIRED();
    Factory = OpenFactory();
    Connection = Factory->GetConnection();
  }
  void TearDown() override {
    if (Connection)
      for (const std::string& T : Tables) Standin::TryExec(*Connection, "drop table \"" + T + "\"");
  }

  //! Creates the table (columns as Oracle DDL) and a writer for it with the given load type.
  void Open(const std::string& Table, const std::string& Columns, const std::string& LoadType,
            const std::string& UpdateKey = "", const std::vector<std::string>& Fields = {}) {
    Standin::TryExec(*Connection, "drop table \"" + Table + "\"");
    Connection->ExecSQL("create table \"" + Table + "\" (" + Columns + ")");
    Tables.push_back(Table);
    Struct = std::make_unique<TDBTableStruct>();
    Struct->SetObjectFactory(Factory.get());
    Struct->SetTable(Table);
    Struct->SetLoadType(LoadTypeNamed(LoadType));
    Struct->SetUpdateKey(UpdateKey);
    Struct->FillStruct();
    if (!Fields.empty()) {
      TStringList Names;
      for (const std::string& F : Fields) Names.Add(F);
      Struct->SetFieldNames(Names);
    }
    Prepared.reset();
    Writer = std::make_unique<TOracleWriter>();
    Writer->SetConnection(Connection);
    Writer->SetTableStruct(Struct.get());
  }

  //! The ways a case is written: the load type, and for an array load whether its rows are converted
  //! ahead (ConvertAhead, then WritePrepared, as the record loop's pipeline sends them).
  struct TWay {
    const char* LoadType;
    bool Ahead;
  };
  static constexpr TWay WAYS[] = {{"Append", false}, {"Append", true}, {"Upsert", false}};
  static std::string WayName(const TWay& W) { return std::string(W.LoadType) + (W.Ahead ? ", converted ahead" : ""); }

  //! One row through BeginRecord, SetValue per field, Write; failures are counted as the record
  //! loop counts them (batch: the writer's error count; otherwise one per row).
  void WriteRow(const Row& Values) {
    try {
      if (Ahead) {
        // One prepared row serves every row, as the pipeline reuses its rows.
        if (!Prepared) Prepared = Writer->NewPreparedRow();
        ASSERT_TRUE(Prepared) << "the writer converts no rows ahead";
        Row Texts = Values;
        std::string Message;
        if (Writer->ConvertAhead(Texts, *Prepared, Message) >= 0) {
          Failures.push_back(Message);
          FailureCodes.push_back(-1);
          ErrorMessages += Message;
          ++FailedRows;
          return;
        }
        Writer->WritePrepared(*Prepared);
        return;
      }
      Writer->BeginRecord();
      for (size_t i = 0; i < Values.size(); ++i) Writer->SetValue(static_cast<int>(i), Values[i]);
      Writer->Write();
    } catch (const std::exception& E) {
      Failed(E);
      FailedRows += Writer->IsBatchMode() ? Writer->GetErrorCount() : 1;
      Reported(*Writer);
    }
  }

  void Flush() {
    if (!Writer->IsBatchMode()) return;
    try {
      Writer->Flush();
    } catch (const std::exception& E) {
      Failed(E);
      FailedRows += Writer->GetErrorCount();
      Reported(*Writer);
    }
  }

  //! Keeps a failure's text and its server code (-1: the error is no database error).
  void Failed(const std::exception& E) {
    Failures.push_back(E.what());
    const auto* Server = dynamic_cast<const EDatabaseError*>(&E);
    FailureCodes.push_back(Server ? Server->ErrorCode() : -1);
  }

  //! What the record loop reports and writes to the bad-record file after a failed batch.
  void Reported(const TOracleWriter& W) {
    ErrorMessages += W.GetErrorMessages();
    ErrorRowsText += W.GetErrorRowsText();
  }

  std::vector<Row> Select(const std::string& Sql) { return Standin::Rows(*Connection, Sql); }

  std::unique_ptr<TDBObjectFactory> Factory;
  TConnection* Connection = nullptr;
  std::unique_ptr<TDBTableStruct> Struct;
  std::unique_ptr<TOracleWriter> Writer;
  bool Ahead = false;  // WriteRow converts ahead
  std::unique_ptr<TPreparedRow> Prepared;
  std::vector<std::string> Tables;
  std::vector<std::string> Failures;
  std::vector<int> FailureCodes;
  int FailedRows = 0;
  std::string ErrorMessages;
  std::string ErrorRowsText;
};

TEST_F(OracleWriterTest, AppendRunsArrayBatchesOfAThousandAndAFlush) {
  Open("ORAW_BATCH", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Append");
  Writer->BeforeWork();
  EXPECT_EQ(Writer->WriteStrategy(), "batch_operate");
  EXPECT_TRUE(Writer->IsBatchMode());
  for (int i = 1; i <= 2500; ++i) WriteRow({std::to_string(i), "n" + std::to_string(i)});
  Flush();
  auto* Batch = dynamic_cast<TBatchOperateExecutor*>(Writer->Executor());
  ASSERT_NE(Batch, nullptr);
  EXPECT_EQ(Batch->BatchSize(), 1000);
  EXPECT_EQ(Batch->ExecutionCount(), 3);
  Writer->AfterWork();
  EXPECT_TRUE(Failures.empty()) << Failures.front();
  EXPECT_EQ(Select("select count(*), count(distinct \"ID\"), max(\"ID\") from \"ORAW_BATCH\""),
            (std::vector<Row>{{"2500", "2500", "2500"}}));
}

TEST_F(OracleWriterTest, FlushBetweenFilesOfASetWritesEveryRowOnce) {
  Open("ORAW_SET", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Append");
  Writer->BeforeWork();
  for (int File = 0; File < 3; ++File) {
    for (int i = 1; i <= 3; ++i) WriteRow({std::to_string(File * 10 + i), "f" + std::to_string(File)});
    Flush();
  }
  Writer->AfterWork();
  EXPECT_TRUE(Failures.empty());
  EXPECT_EQ(Select("select count(*), count(distinct \"ID\") from \"ORAW_SET\""), (std::vector<Row>{{"9", "9"}}));
}

TEST_F(OracleWriterTest, ABatchWithATooLongValueLoadsTheOtherRowsAndReportsTheRow) {
  // Converted ahead, the texts and numbers of a row are bound as its raw values: the failed rows'
  // literals and bad-record lines are built from them all the same.
  for (const bool ConvertAhead : {false, true}) {
    SCOPED_TRACE(ConvertAhead ? "converted ahead" : "value by value");
    Failures.clear();
    FailedRows = 0;
    ErrorMessages.clear();
    ErrorRowsText.clear();
    Open("ORAW_TOOLONG", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(5), \"N\" NUMBER", "Append");
    Ahead = ConvertAhead;
    Writer->BeforeWork();
    for (int i = 1; i <= 1005; ++i)
      WriteRow({std::to_string(i), i == 7 || i == 1003 ? "far too long" : "ok", std::to_string(i) + ".25"});
    Flush();
    Writer->AfterWork();
    ASSERT_EQ(Failures.size(), 2u);
    EXPECT_EQ(Failures[0], "Write error at index:  7");
    EXPECT_EQ(Failures[1], "Write error at index:  1003");
    EXPECT_EQ(FailedRows, 2);
    EXPECT_EQ(Standin::Count(*Connection, "ORAW_TOOLONG"), 1003);
    EXPECT_EQ(Select("select \"NAME\", \"N\" from \"ORAW_TOOLONG\" where \"ID\" in (6, 8, 1004) order by \"ID\""),
              (std::vector<Row>{{"ok", "6.25"}, {"ok", "8.25"}, {"ok", "1004.25"}}));
    EXPECT_NE(ErrorMessages.find("At: 7, "), std::string::npos) << ErrorMessages;
    EXPECT_NE(ErrorMessages.find("At: 1003, "), std::string::npos) << ErrorMessages;
    EXPECT_NE(ErrorMessages.find("ORA-12899"), std::string::npos) << ErrorMessages;
    EXPECT_EQ(ErrorRowsText, "\r\n7,'far too long',7.25\r\n1003,'far too long',1003.25");
  }
}

TEST_F(OracleWriterTest, ATextThatIsNoNumberFailsItsRowAndNeverEntersAStatement) {
  Open("ORAW_NOTNUM", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Append");
  Writer->BeforeWork();
  WriteRow({"1", "a"});
  WriteRow({"2); delete from ORAW_NOTNUM; --", "b"});
  WriteRow({"3", "c"});
  Flush();
  Writer->AfterWork();
  EXPECT_EQ(FailedRows, 1);
  EXPECT_NE(ErrorMessages.find("is not a valid number"), std::string::npos) << ErrorMessages;
  EXPECT_EQ(Select("select \"ID\" from \"ORAW_NOTNUM\" order by 1"), (std::vector<Row>{{"1"}, {"3"}}));
}

TEST_F(OracleWriterTest, AfterFiftyErrorsOneLineSaysSoAndNoMoreAreListed) {
  Open("ORAW_MANYERR", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(2)", "Append");
  Writer->BeforeWork();
  for (int i = 1; i <= 60; ++i) WriteRow({std::to_string(i), "xyz"});
  Flush();
  Writer->AfterWork();
  EXPECT_EQ(FailedRows, 60);
  const std::string& Messages = ErrorMessages;
  EXPECT_NE(Messages.find("At: 50, "), std::string::npos);
  EXPECT_EQ(Messages.find("At: 51, "), std::string::npos);
  EXPECT_NE(Messages.find("Write Error Count>50"), std::string::npos);
}

struct TServerErrorCase {
  const char* Name;
  const char* LoadType;  // Append writes array batches, Upsert one row at a time
  Row Values;            // the failing row, between the rows 1 and 3 that load
  int Code;
};

void PrintTo(const TServerErrorCase& C, std::ostream* Os) { *Os << C.Name; }

class OracleWriterServerErrorTest : public OracleWriterTest, public testing::WithParamInterface<TServerErrorCase> {};

TEST_P(OracleWriterServerErrorTest, AFailingRowsErrorKeepsTheServersCode) {
  const TServerErrorCase& Case = GetParam();
  const std::string Table = Standin::Unique("ORAW_CODE");
  const bool Upsert = std::string(Case.LoadType) == "Upsert";
  Open(Table, "\"ID\" NUMBER(10) primary key, \"NAME\" VARCHAR2(5) not null", Case.LoadType, Upsert ? "ID" : "");
  Writer->BeforeWork();
  WriteRow({"1", "ok"});
  WriteRow(Case.Values);
  WriteRow({"3", "ok"});
  Flush();
  Writer->AfterWork();
  ASSERT_EQ(FailureCodes.size(), 1u);
  EXPECT_EQ(FailureCodes[0], Case.Code) << Failures[0];
  const std::string Number = std::to_string(Case.Code);
  const std::string Code = "ORA-" + std::string(5 - Number.size(), '0') + Number;
  // The server's text stays in what the record loop reports.
  EXPECT_NE((Failures[0] + ErrorMessages).find(Code), std::string::npos) << Failures[0] << ErrorMessages;
  EXPECT_EQ(Standin::Count(*Connection, Table), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Strategies, OracleWriterServerErrorTest,
    testing::Values(TServerErrorCase{"BatchTooLong", "Append", {"2", "far too long"}, 12899},
                    TServerErrorCase{"BatchNull", "Append", {"2", ""}, 1400},
                    TServerErrorCase{"BatchDuplicate", "Append", {"1", "dup"}, 1},
                    TServerErrorCase{"OneByOneTooLong", "Upsert", {"2", "far too long"}, 12899},
                    TServerErrorCase{"OneByOneNull", "Upsert", {"2", ""}, 1400},
                    TServerErrorCase{"OneByOneTooLarge", "Upsert", {"12345678901", "ok"}, 1438}),
    [](const testing::TestParamInfo<TServerErrorCase>& I) { return std::string(I.param.Name); });

TEST_F(OracleWriterTest, ReplaceEmptiesTheTableFirst) {
  Open("ORAW_REPLACE", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Replace");
  Connection->ExecSQL("insert into \"ORAW_REPLACE\" values (99, 'old')");
  Writer->BeforeWork();
  WriteRow({"1", "new"});
  Flush();
  Writer->AfterWork();
  EXPECT_EQ(Select("select \"ID\", \"NAME\" from \"ORAW_REPLACE\""), (std::vector<Row>{{"1", "new"}}));
}

TEST_F(OracleWriterTest, ReplaceEmptiesATableThatCannotBeTruncatedByDelete) {
  // A table referenced by a foreign key cannot be truncated, but its rows can be deleted.
  Open("ORAW_PARENT", "\"ID\" NUMBER(10) primary key, \"NAME\" VARCHAR2(20)", "Replace");
  Standin::TryExec(*Connection, "drop table \"ORAW_CHILD\"");
  Connection->ExecSQL("create table \"ORAW_CHILD\" (\"PID\" NUMBER(10) references \"ORAW_PARENT\" (\"ID\"))");
  Tables.insert(Tables.begin(), "ORAW_CHILD");
  Connection->ExecSQL("insert into \"ORAW_PARENT\" values (99, 'old')");
  Writer->BeforeWork();
  WriteRow({"1", "new"});
  Flush();
  Writer->AfterWork();
  EXPECT_EQ(Select("select \"ID\", \"NAME\" from \"ORAW_PARENT\""), (std::vector<Row>{{"1", "new"}}));
}

TEST_F(OracleWriterTest, UpdateAndUpsertRunOneRowAtATime) {
  Open("ORAW_UPSERT", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Upsert", "id");
  Connection->ExecSQL("insert into \"ORAW_UPSERT\" values (1, 'one')");
  Writer->BeforeWork();
  EXPECT_EQ(Writer->WriteStrategy(), "one_by_one");
  EXPECT_FALSE(Writer->IsBatchMode());
  WriteRow({"1", "uno"});
  WriteRow({"2", "dos"});
  WriteRow({"3", "far too long for twenty"});
  Writer->AfterWork();
  EXPECT_EQ(Writer->GetResultNote(), "");
  EXPECT_EQ(FailedRows, 1);
  EXPECT_EQ(Select("select \"ID\", \"NAME\" from \"ORAW_UPSERT\" order by 1"),
            (std::vector<Row>{{"1", "uno"}, {"2", "dos"}}));

  Open("ORAW_UPDATE", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Update", "ID");
  Connection->ExecSQL("insert into \"ORAW_UPDATE\" values (1, 'one')");
  Connection->ExecSQL("insert into \"ORAW_UPDATE\" values (2, 'two')");
  Writer->BeforeWork();
  WriteRow({"2", "zwei"});
  WriteRow({"5", "funf"});
  Writer->AfterWork();
  // The record with key 5 matched no row: the log says so instead of counting it as loaded alone.
  EXPECT_EQ(Writer->GetResultNote(), "Update: rows changed: 1, records that matched no row: 1.");
  EXPECT_EQ(Select("select \"ID\", \"NAME\" from \"ORAW_UPDATE\" order by 1"),
            (std::vector<Row>{{"1", "one"}, {"2", "zwei"}}));
}

TEST_F(OracleWriterTest, ABlobColumnLoadsOneRowAtATimeAClobInBatches) {
  Open("ORAW_LOB", "\"ID\" NUMBER(10), \"DOC\" CLOB", "Append");
  Writer->BeforeWork();
  EXPECT_EQ(Writer->WriteStrategy(), "batch_operate");
  WriteRow({"1", std::string(5000, 'x')});
  Flush();
  Writer->AfterWork();
  EXPECT_TRUE(Failures.empty()) << (Failures.empty() ? "" : Failures.front());
  EXPECT_EQ(Select("select length(\"DOC\") from \"ORAW_LOB\""), (std::vector<Row>{{"5000"}}));

  Open("ORAW_BLOB", "\"ID\" NUMBER(10), \"PIC\" BLOB", "Append");
  Writer->BeforeWork();
  EXPECT_EQ(Writer->WriteStrategy(), "one_by_one");
  EXPECT_FALSE(Writer->IsBatchMode());
  WriteRow({"1", "raw bytes"});
  Writer->AfterWork();
  EXPECT_TRUE(Failures.empty()) << (Failures.empty() ? "" : Failures.front());
  EXPECT_EQ(Standin::Count(*Connection, "ORAW_BLOB"), 1);
}

TEST_F(OracleWriterTest, OneByOneCommitsAcrossAFailedRow) {
  Open("ORAW_ONE", "\"ID\" NUMBER(10) primary key, \"NAME\" VARCHAR2(20)", "Upsert", "ID");
  Writer->BeforeWork();
  for (int i = 1; i <= 2100; ++i) WriteRow({std::to_string(i), i == 1500 ? "much too long for the column" : "x"});
  Writer->AfterWork();
  EXPECT_EQ(FailedRows, 1);
  EXPECT_EQ(Standin::Count(*Connection, "ORAW_ONE"), 2099);
}

TEST_F(OracleWriterTest, NullsNullIfAndZeroDatesInBothStrategies) {
  for (const TWay& Way : WAYS) {
    const std::string LoadType = WayName(Way);
    Open("ORAW_NULLS", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20), \"HIRED\" DATE", Way.LoadType, "ID");
    Ahead = Way.Ahead;
    Struct->NullIfTexts().SetValue("NAME", "N/A");
    Struct->DateFormats().SetValue("HIRED", "yyyy-mm-dd");
    Writer->BeforeWork();
    WriteRow({"1", "n/a", "0000-00-00 00:00:00.0"});
    WriteRow({"2", "null", "2021-03-02"});
    WriteRow({"3", "N/A ", "1900-01-01"});
    WriteRow({"4", "(null)", "2021-03-04"});
    Flush();
    Writer->AfterWork();
    EXPECT_TRUE(Failures.empty()) << LoadType << ": " << (Failures.empty() ? "" : Failures.front());
    EXPECT_EQ(Select("select \"ID\", \"NAME\", to_char(\"HIRED\",'YYYY-MM-DD') from \"ORAW_NULLS\" order by 1"),
              (std::vector<Row>{{"1", "<null>", "<null>"},
                                {"2", "<null>", "2021-03-02"},
                                {"3", "N/A ", "<null>"},
                                {"4", "<null>", "2021-03-04"}}))
        << LoadType;
  }
}

// One binder reads a source text for both strategies: the same texts give the same stored row in an
// array batch (Append) as one row at a time (Upsert), whatever the column's kind.
TEST_F(OracleWriterTest, TheSameTextsReadAlikeInBatchesAndOneRowAtATime) {
  struct TCase {
    const char* Name;
    Row Texts;     // ID, QTY, BIG, AMOUNT, NAME, HIRED, STAMP
    Row Expected;  // as selected
  };
  const TCase Cases[] = {
      {"plain", {"1", "7", "42", "12.50", "x", "2021-03-02 10:11:12", "2021-03-02 10:11:12.250"},
       {"1", "7", "42", "12.5", "x", "2021-03-02 10:11:12", "2021-03-02 10:11:12.250000"}},
      {"blanks", {"2", " 7 ", " 12345678901 ", " 1.25 ", " x ", " 2021-03-02 10:11:12 ", " 2021-03-02 10:11:12.5 "},
       {"2", "7", "12345678901", "1.25", " x ", "2021-03-02 10:11:12", "2021-03-02 10:11:12.500000"}},
      {"more than nine digits", {"3", "1", "123456789012345", "1", "x", "2021-03-02 00:00:00", "2021-03-02 00:00:00"},
       {"3", "1", "123456789012345", "1", "x", "2021-03-02 00:00:00", "2021-03-02 00:00:00.000000"}},
      {"bracketed and fraction into an integer", {"4", "(42)", "1.5", "(3)", "x", "2021-12-31 23:59:59", "2021-12-31 23:59:59.123456"},
       {"4", "42", "2", "3", "x", "2021-12-31 23:59:59", "2021-12-31 23:59:59.123456"}},
      {"finer than microseconds", {"5", "1", "1", "1", "x", "2021-03-02 10:11:12", "2021-03-02 10:11:12.1234564"},
       {"5", "1", "1", "1", "x", "2021-03-02 10:11:12", "2021-03-02 10:11:12.123456"}},
      {"nulls", {"6", "-", "", "N/A", "null", "0000-00-00 00:00:00.0", ""},
       {"6", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"}},
  };
  const char* const Query =
      "select \"ID\", \"QTY\", \"BIG\", \"AMOUNT\", \"NAME\", to_char(\"HIRED\",'YYYY-MM-DD HH24:MI:SS'), "
      "to_char(\"STAMP\",'YYYY-MM-DD HH24:MI:SS.FF6') from \"ORAW_ALIKE\" order by 1";
  for (const TWay& Way : WAYS) {
    SCOPED_TRACE(WayName(Way));
    Failures.clear();
    Open("ORAW_ALIKE",
         "\"ID\" NUMBER(10), \"QTY\" NUMBER(5), \"BIG\" NUMBER(18), \"AMOUNT\" NUMBER(12,2), "
         "\"NAME\" VARCHAR2(20), \"HIRED\" DATE, \"STAMP\" TIMESTAMP(6)",
         Way.LoadType, "ID");
    Ahead = Way.Ahead;
    Struct->DateFormats().SetValue("HIRED", "yyyy-mm-dd hh24:mi:ss");
    Struct->DateFormats().SetValue("STAMP", "yyyy-mm-dd hh24:mi:ss.fffffffff");
    Writer->BeforeWork();
    for (const TCase& C : Cases) WriteRow(C.Texts);
    Flush();
    Writer->AfterWork();
    EXPECT_TRUE(Failures.empty()) << (Failures.empty() ? "" : Failures.front()) << ErrorMessages;
    const std::vector<Row> Got = Select(Query);
    ASSERT_EQ(Got.size(), std::size(Cases));
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], Cases[I].Expected) << Cases[I].Name;
  }
}

// A number is bound as its exact decimal text (or as an integer), never through a double: every
// digit reaches the column, in an array batch (Append: the INSERT from arrays for narrow rows, COPY
// for wide ones) as one row at a time (Upsert). A column without precision keeps the scale it is
// given, so the text must be the shortest form of the number.
TEST_F(OracleWriterTest, NumbersStoreEveryDigitInBatchesAndOneRowAtATime) {
  struct TCase {
    const char *V, *A, *B, *L;  // in the file: NUMBER, NUMBER(20,2), NUMBER(38), NUMBER(18)
    const char *StoredV, *StoredA, *StoredB, *StoredL;
  };
  const TCase Cases[] = {
      {"12.50", "12.50", "42", "7", "12.5", "12.5", "42", "7"},
      {"007.5", "-0.0", "-0", "-0", "7.5", "0", "0", "0"},
      {"1e5", "1,234.50", "(42)", "1,234", "100000", "1234.5", "42", "1234"},
      {"0.1234567890123456", "0.1", "123456789012345", "123456789012345", "0.1234567890123456", "0.1",
       "123456789012345", "123456789012345"},
      {"123456789012345000", "12345678901234567.89", "1234567890123456789", "123456789012345678", "123456789012345000",
       "12345678901234567.89", "1234567890123456789", "123456789012345678"},
      {"999999999999999.5", "-99999999999999999.99", "9223372036854775807", "-999999999999999999", "999999999999999.5",
       "-99999999999999999.99", "9223372036854775807", "-999999999999999999"},
      {"1000000000000000001", "999999999999999999.99", "9223372036854775808", "100000000000000001",
       "1000000000000000001", "999999999999999999.99", "9223372036854775808", "100000000000000001"},
      {"-12345678901234567890123456789012345678", "1.005", "-12345678901234567890123456789012345678",
       "(987654321098765432)", "-12345678901234567890123456789012345678", "1.01",
       "-12345678901234567890123456789012345678", "987654321098765432"},
      {"0.00000000000000000000000000000000000001", "0.001", "99999999999999999999999999999999999999",
       "12345678901234567.5", "0.00000000000000000000000000000000000001", "0", "99999999999999999999999999999999999999",
       "12345678901234568"},
      {"12345678901234567890.123456789012345678", "1.5E3", "1.5e20", "1.23456789012345678e17",
       "12345678901234567890.123456789012345678", "1500", "150000000000000000000", "123456789012345678"},
  };
  for (const TWay& Way : WAYS) {
    for (const std::string& Pad : {std::string(), std::string(100, 'p')}) {
      SCOPED_TRACE(WayName(Way) + (Pad.empty() ? ", narrow rows" : ", wide rows"));
      Failures.clear();
      Open("ORAW_EXACT",
           "\"ID\" NUMBER(10), \"V\" NUMBER, \"A\" NUMBER(20,2), \"B\" NUMBER(38), \"L\" NUMBER(18), "
           "\"PAD\" VARCHAR2(200)",
           Way.LoadType, "ID");
      Ahead = Way.Ahead;
      Writer->BeforeWork();
      for (size_t I = 0; I < std::size(Cases); ++I)
        WriteRow({std::to_string(I), Cases[I].V, Cases[I].A, Cases[I].B, Cases[I].L, Pad});
      Flush();
      Writer->AfterWork();
      EXPECT_TRUE(Failures.empty()) << (Failures.empty() ? "" : Failures.front()) << ErrorMessages;
      const std::vector<Row> Got =
          Select("select \"V\", \"A\", \"B\", \"L\" from \"ORAW_EXACT\" order by \"ID\"");
      ASSERT_EQ(Got.size(), std::size(Cases));
      for (size_t I = 0; I < Got.size(); ++I)
        EXPECT_EQ(Got[I], (Row{Cases[I].StoredV, Cases[I].StoredA, Cases[I].StoredB, Cases[I].StoredL})) << Cases[I].V;
    }
  }
}

// "NaN" in a number column fails its row (kept for the bad-record file) in both strategies and in the
// literal fallback, instead of being loaded as null.
TEST_F(OracleWriterTest, NaNFailsItsRowInsteadOfLoadingANull) {
  for (const char* LoadType : {"Append", "Upsert"}) {
    SCOPED_TRACE(LoadType);
    Failures.clear();
    FailedRows = 0;
    Open("ORAW_NAN", "\"ID\" NUMBER(10), \"AMOUNT\" NUMBER(12,2)", LoadType, "ID");
    Writer->BeforeWork();
    WriteRow({"1", "1.5"});
    WriteRow({"2", "NaN"});
    WriteRow({"3", "nan"});
    WriteRow({"4", ""});
    Flush();
    Writer->AfterWork();
    // Both rows fail in SetValue, before any statement: the record loop counts each and keeps it.
    ASSERT_EQ(Failures.size(), 2u);
    for (const std::string& F : Failures) EXPECT_NE(F.find("is not a number (NaN)"), std::string::npos) << F;
    EXPECT_EQ(Select("select \"ID\", \"AMOUNT\" from \"ORAW_NAN\" order by 1"),
              (std::vector<Row>{{"1", "1.5"}, {"4", "<null>"}}));
  }
  std::string Sql = Writer->SqlCreator().GetWriteSql();
  TValueBinder Binder(Writer->SqlCreator());
  EXPECT_THROW(Binder.ReplaceParamWithValue(Sql, 1, "NaN"), EConvertError);
}

TEST_F(OracleWriterTest, NoFieldsOrABfileColumnStopBeforeTheTableIsTouched) {
  Open("ORAW_REFUSE", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Replace");
  Connection->ExecSQL("insert into \"ORAW_REFUSE\" values (1, 'kept')");
  Struct->ColumnDBTypes().SetValue("NAME", "BFILE");
  try {
    Writer->BeforeWork();
    FAIL() << "BFILE accepted";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "BFILE is not supported now.");
  }
  EXPECT_EQ(Standin::Count(*Connection, "ORAW_REFUSE"), 1);
  Struct->FieldNames().Clear();
  try {
    Writer->BeforeWork();
    FAIL() << "no fields accepted";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "FieldNames is not init.");
  }
}

// A load that cannot be run as its settings say is refused in BeforeWork, before Replace empties
// the table and before any statement runs.
TEST_F(OracleWriterTest, UnusableSettingsAreRefusedBeforeTheTableIsTouched) {
  struct TCase {
    const char* Name;
    const char* LoadType;
    const char* UpdateKey;
    std::vector<std::string> Fields;
    const char* HiredFormat;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"update, empty key", "Update", "", {"ID", "NAME"}, "", "UpdateKey is empty"},
      {"update, misspelt key", "Update", "IDD", {"ID", "NAME"}, "",
       "UpdateKey \"IDD\" is not a mapped field (the mapped fields are ID, NAME)"},
      {"upsert, key not mapped", "Upsert", "HIRED", {"ID", "NAME"}, "", "UpdateKey \"HIRED\" is not a mapped field"},
      {"update, only the key", "Update", "id", {"ID"}, "", "an Update load has no column to set"},
      {"replace, a column the table lacks", "Replace", "", {"ID", "NAME", "NOPE"}, "",
       "Field \"NOPE\" of the field map is not a column of table \"ORAW_SAFE\""},
      {"replace, an unusable date format", "Replace", "", {"ID", "NAME", "HIRED"}, "dd.mm.yyyy hh:nn",
       "Date format \"dd.mm.yyyy hh:nn\" of column HIRED can not be used: \"NN\" is no element of a date format"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Open("ORAW_SAFE", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20), \"HIRED\" DATE", C.LoadType, C.UpdateKey, C.Fields);
    if (*C.HiredFormat) Struct->DateFormats().SetValue("HIRED", C.HiredFormat);
    Connection->ExecSQL("insert into \"ORAW_SAFE\" values (1, 'kept', null)");
    Connection->ExecSQL("insert into \"ORAW_SAFE\" values (2, 'kept', null)");
    try {
      Writer->BeforeWork();
      FAIL() << "accepted";
    } catch (const EConvertError& E) {
      EXPECT_NE(E.Message().find(C.Expected), std::string::npos) << E.Message();
    }
    EXPECT_EQ(Writer->Executor(), nullptr);
    EXPECT_EQ(Select("select \"ID\", \"NAME\" from \"ORAW_SAFE\" order by 1"),
              (std::vector<Row>{{"1", "kept"}, {"2", "kept"}}));
  }
}

TEST_F(OracleWriterTest, TheUpdateStatementNeverLosesItsKeyCondition) {
  Open("ORAW_NOKEY", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Update", "IDD");
  EXPECT_THROW(Writer->SqlCreator().GetWriteSql(), EConvertError);
  Struct->SetLoadType(TLoadType::Upsert);
  EXPECT_THROW(Writer->SqlCreator().GetWriteSql(), EConvertError);
  Struct->SetUpdateKey(" id ");
  EXPECT_NE(Writer->SqlCreator().GetWriteSql().find("ON (\"ID\"="), std::string::npos);
  Struct->SetLoadType(TLoadType::Update);
  EXPECT_NE(Writer->SqlCreator().GetWriteSql().find("where \"ID\"="), std::string::npos);
}

TEST(BatchOperateExecutor, BatchSizeShrinksWithRowWeight) {
  using F = TFieldType;
  EXPECT_EQ(TBatchOperateExecutor::GetBatchSize(std::vector<F>(19, F::ftString)), 1000);
  EXPECT_EQ(TBatchOperateExecutor::GetBatchSize(std::vector<F>(10, F::ftDateTime)), 800);
  EXPECT_EQ(TBatchOperateExecutor::GetBatchSize(std::vector<F>(5, F::ftOraClob)), 600);
  EXPECT_EQ(TBatchOperateExecutor::GetBatchSize(std::vector<F>(34, F::ftInteger)), 500);
  EXPECT_EQ(TBatchOperateExecutor::GetBatchSize(std::vector<F>(49, F::ftInteger)), 200);
  EXPECT_EQ(TBatchOperateExecutor::GetBatchSize(std::vector<F>(10, F::ftBlob)), 100);
}

}  // namespace

// The writer's server session ends in the middle of a load. The rows it held (an open
// transaction, a queued batch) are gone: the writer says how many of its pending rows were lost
// instead of reporting each later row as rejected, and what was committed stays.
TEST(OracleWriterLostSessionTest, TheRowsHeldPendingAreReportedLost) {
  STANDIN_REQUIRED();
  struct TCase {
    const char* LoadType;
    const char* EndedBy;  // "write": the next rows; "finish": Flush (batches) or AfterWork
    int Lost;             // pending rows reported lost
  };
  const TCase Cases[] = {{"Upsert", "write", 500}, {"Upsert", "finish", 500},
                         {"Append", "write", 999}, {"Append", "finish", 500}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.LoadType) + " ended by " + Case.EndedBy);
    auto Factory = OpenFactory();
    TConnection& C = *Factory->GetConnection();
    // The table belongs to the session that outlives the writer's.
    auto Other = OpenFactory();
    Standin::TTable T(*Other->GetConnection(), "ORAW_LOST", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)");
    const std::string Table = T.Name();
    TDBTableStruct Struct;
    Struct.SetObjectFactory(Factory.get());
    Struct.SetTable(Table);
    Struct.SetLoadType(LoadTypeNamed(Case.LoadType));
    Struct.SetUpdateKey("ID");
    Struct.FillStruct();
    TOracleWriter Writer;
    Writer.SetConnection(&C);
    Writer.SetTableStruct(&Struct);
    Writer.BeforeWork();
    auto Write = [&](int I) {
      Writer.BeginRecord();
      Writer.SetValue(0, std::to_string(I));
      Writer.SetValue(1, "n");
      Writer.Write();
    };
    for (int I = 1; I <= 1500; ++I) Write(I);
    EXPECT_EQ(Writer.PendingRows(), 500);
    Standin::EndServerSession(C, *Other->GetConnection());

    int Lost = -1;
    int Calls = 0;
    try {
      if (std::string(Case.EndedBy) == "write") {
        for (int I = 1501; I <= 2500 && Lost < 0; ++I, ++Calls) Write(I);
      } else if (Writer.IsBatchMode()) {
        Writer.Flush();
      } else {
        Writer.AfterWork();
      }
    } catch (const EDestinationLost& E) {
      Lost = E.LostRows();
    }
    EXPECT_EQ(Lost, Case.Lost);
    if (std::string(Case.EndedBy) == "write") {
      EXPECT_EQ(Calls, std::string(Case.LoadType) == "Upsert" ? 0 : 499)
          << "the loss showed at the first row that reached the server";
    }
    EXPECT_EQ(Writer.PendingRows(), 0);
    try {
      Writer.AfterWork();
    } catch (const std::exception& E) {
      ADD_FAILURE() << "finishing after the loss: " << E.what();
    }
    EXPECT_EQ(T.Count(), 1000);
  }
}

// At the end of one file of a set whose load goes on in the next file, the rows written so far are
// committed: a session lost later in the set cannot take them back.
TEST(OracleWriterLostSessionTest, ACheckpointKeepsTheRowsOfTheFinishedFile) {
  STANDIN_REQUIRED();
  auto Factory = OpenFactory();
  TConnection& C = *Factory->GetConnection();
  // The table belongs to the session that outlives the writer's.
  auto Other = OpenFactory();
  Standin::TTable T(*Other->GetConnection(), "ORAW_CHECKPOINT", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)");
  const std::string Table = T.Name();
  TDBTableStruct Struct;
  Struct.SetObjectFactory(Factory.get());
  Struct.SetTable(Table);
  Struct.SetLoadType(TLoadType::Upsert);
  Struct.SetUpdateKey("ID");
  Struct.FillStruct();
  TOracleWriter Writer;
  Writer.SetConnection(&C);
  Writer.SetTableStruct(&Struct);
  Writer.BeforeWork();
  for (int I = 1; I <= 10; ++I) {
    Writer.BeginRecord();
    Writer.SetValue(0, std::to_string(I));
    Writer.SetValue(1, "n");
    Writer.Write();
  }
  EXPECT_EQ(Writer.PendingRows(), 10);
  Writer.Checkpoint();
  EXPECT_EQ(Writer.PendingRows(), 0);
  Standin::EndServerSession(C, *Other->GetConnection());
  EXPECT_NO_THROW(Writer.AfterWork());
  EXPECT_EQ(T.Count(), 10);
}

// A second load of a table that another load on this machine is writing does not start: it waits
// for the lock, then stops before touching the table and names the table and the holder. Another
// table is not held up, and the table is free again once the first load ends.
TEST_F(OracleWriterTest, ASecondLoadOfTheSameTableWaitsThenStopsWithoutWriting) {
  Open("ORAW_LOCKED", "\"ID\" NUMBER(10), \"NAME\" VARCHAR2(20)", "Replace");
  Writer->BeforeWork();
  for (int i = 1; i <= 3; ++i) WriteRow({std::to_string(i), "first"});
  Flush();

  auto Second = std::make_unique<TOracleWriter>();
  Second->SetConnection(Connection);
  Second->SetTableStruct(Struct.get());
  Second->LoadLockWait = std::chrono::milliseconds(300);
  try {
    Second->BeforeWork();
    ADD_FAILURE() << "the second load started";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("The table \"ORAW_LOCKED\" is being loaded by another run on this machine (process " +
                               std::to_string(::getpid())),
              std::string::npos)
        << E.Message();
  }
  EXPECT_EQ(Standin::Count(*Connection, "ORAW_LOCKED"), 3) << "the refused load emptied the table";

  Standin::TryExec(*Connection, "drop table \"ORAW_OTHER\"");
  Connection->ExecSQL("create table \"ORAW_OTHER\" (\"ID\" NUMBER(10))");
  Tables.push_back("ORAW_OTHER");
  TDBTableStruct OtherStruct;
  OtherStruct.SetObjectFactory(Factory.get());
  OtherStruct.SetTable("ORAW_OTHER");
  OtherStruct.SetLoadType(TLoadType::Replace);
  OtherStruct.FillStruct();
  TOracleWriter Other;
  Other.SetConnection(Connection);
  Other.SetTableStruct(&OtherStruct);
  Other.LoadLockWait = std::chrono::milliseconds(300);
  EXPECT_NO_THROW(Other.BeforeWork());
  Other.AfterWork();

  Writer->AfterWork();
  Second->BeforeWork();
  Second->AfterWork();
  EXPECT_EQ(Standin::Count(*Connection, "ORAW_LOCKED"), 0);
}

// A load of the table from another machine holds the database's lock (modelled by another session
// that takes it): this machine's lock file is free, yet the load waits, then stops before touching
// the table. The lock is the database's: a connection that spells the server otherwise meets the
// same lock file and the same lock number. Once the other session lets go, the load runs and lets
// go of the lock itself when it ends.
TEST_F(OracleWriterTest, ALoadHeldByAnotherSessionOfTheDatabaseWaitsThenStopsWithoutWriting) {
  Open("ORAW_SERVERLOCK", "\"ID\" NUMBER(10)", "Replace");
  Connection->ExecSQL("insert into \"ORAW_SERVERLOCK\" values (1)");
  Writer->LoadLockWait = std::chrono::milliseconds(300);

  std::unique_ptr<TDBObjectFactory> OtherMachine = OpenFactory();
  TConnection& Other = *OtherMachine->GetConnection();
  const std::string Id = std::to_string(Writer->ServerLockId());
  ASSERT_EQ(Standin::Rows(Other, "select dbms_lock.request(" + Id + ", 6, 0) from dual"), (std::vector<Row>{{"0"}}));

  // The same table through another spelling of the server: one lock file, one lock number.
  RegisterOracleDestClasses();
  TDBObjectFactory Respelled("Oracle");
  TConnection& R = *Respelled.GetConnection();
  std::string Server = Standin::Env("STANDIN_DATABASE");
  ASSERT_EQ(Server.rfind("127.0.0.1:", 0), 0u) << Server;
  R.SetServer("localhost:" + Server.substr(std::string("127.0.0.1:").size()));
  R.SetUsername(Standin::Env("STANDIN_USERNAME"));
  R.SetPassword(Standin::Env("STANDIN_PASSWORD"));
  R.Open();
  TOracleWriter Respelt;
  Respelt.SetConnection(&R);
  Respelt.SetTableStruct(Struct.get());
  EXPECT_EQ(Respelt.LoadLockFileName(), Writer->LoadLockFileName());
  EXPECT_EQ(Respelt.ServerLockId(), Writer->ServerLockId());
  EXPECT_EQ(Writer->LoadLockFileName().rfind(SharedLockFolder(), 0), 0u) << Writer->LoadLockFileName();

  try {
    Writer->BeforeWork();
    ADD_FAILURE() << "the load started while another session held the table";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("The table \"ORAW_SERVERLOCK\" is being loaded by another run"), std::string::npos)
        << E.Message();
  }
  EXPECT_EQ(Standin::Count(*Connection, "ORAW_SERVERLOCK"), 1) << "the refused load emptied the table";

  ASSERT_EQ(Standin::Rows(Other, "select dbms_lock.release(" + Id + ") from dual"), (std::vector<Row>{{"0"}}));
  Writer->BeforeWork();
  EXPECT_EQ(Standin::Count(*Connection, "ORAW_SERVERLOCK"), 0);
  EXPECT_EQ(Standin::Rows(Other, "select dbms_lock.request(" + Id + ", 6, 0) from dual"), (std::vector<Row>{{"1"}}))
      << "the load does not hold the database's lock";
  Writer->AfterWork();
  EXPECT_EQ(Standin::Rows(Other, "select dbms_lock.request(" + Id + ", 6, 0) from dual"), (std::vector<Row>{{"0"}}))
      << "the load kept the database's lock after it ended";
  Standin::Rows(Other, "select dbms_lock.release(" + Id + ") from dual");
}

// The database's lock is there only for users granted EXECUTE on DBMS_LOCK (not PUBLIC). A user with
// the grant takes it and logs nothing about it; a user without it still loads (this machine's lock
// alone keeps its runs apart) and is warned once, with the grant to ask for, however many tables it
// loads.
TEST_F(OracleWriterTest, WithoutTheGrantALoadRunsOnTheLocalLockAndSaysOnceWhichGrantItLacks) {
  const std::string NoLock = Standin::Env("STANDIN_NOLOCK_USERNAME");
  ASSERT_FALSE(NoLock.empty()) << "the stand-in names no user without DBMS_LOCK: eval \"$(scripts/oracle-standin env)\"";
  TLogLines Lines;

  Open("ORAW_GRANTED", "\"ID\" NUMBER(10)", "Replace");
  Writer->BeforeWork();
  std::unique_ptr<TDBObjectFactory> OtherMachine = OpenFactory();
  const std::string Id = std::to_string(Writer->ServerLockId());
  EXPECT_EQ(Standin::Rows(*OtherMachine->GetConnection(), "select dbms_lock.request(" + Id + ", 6, 0) from dual"),
            (std::vector<Row>{{"1"}}))
      << "the granted user's load does not hold the database's lock";
  Writer->AfterWork();
  EXPECT_EQ(Lines.Text().find("DBMS_LOCK"), std::string::npos) << Lines.Text();

  RegisterOracleDestClasses();
  TDBObjectFactory Refused("Oracle");
  TConnection& C = *Refused.GetConnection();
  C.SetServer(Standin::Env("STANDIN_DATABASE"));
  C.SetUsername(NoLock);
  C.SetPassword(Standin::Env("STANDIN_PASSWORD"));
  C.Open();
  for (const char* Table : {"ORAW_NOLOCK_A", "ORAW_NOLOCK_B"}) {
    SCOPED_TRACE(Table);
    Standin::TryExec(C, std::string("drop table \"") + Table + "\"");
    C.ExecSQL(std::string("create table \"") + Table + "\" (\"ID\" NUMBER(10))");
    C.ExecSQL(std::string("insert into \"") + Table + "\" values (1)");
    TDBTableStruct S;
    S.SetObjectFactory(&Refused);
    S.SetTable(Table);
    S.SetLoadType(TLoadType::Replace);
    S.FillStruct();
    TOracleWriter W;
    W.SetConnection(&C);
    W.SetTableStruct(&S);
    W.BeforeWork();
    EXPECT_EQ(Standin::Count(C, Table), 0) << "the load did not run";
    W.AfterWork();
    Standin::TryExec(C, std::string("drop table \"") + Table + "\"");
  }
  const std::string Text = Lines.Text();
  const std::string Grant = "Ask the database administrator for: GRANT EXECUTE ON SYS.DBMS_LOCK TO " + NoLock;
  const size_t First = Text.find(Grant);
  EXPECT_NE(First, std::string::npos) << Text;
  EXPECT_EQ(Text.find(Grant, First + 1), std::string::npos) << "warned more than once\n" << Text;
}
