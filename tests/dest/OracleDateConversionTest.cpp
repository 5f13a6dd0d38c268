// Date texts of the detector's formats converted as a load converts them — the value through
// ConvertValue, the SQL through GetSqlConvertExpression — and actually stored on the Oracle stand-in
// in DATE, TIMESTAMP and TIMESTAMP WITH TIME ZONE columns.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/OracleDBHelper.h"
#include "dest/oracle/OracleDateFormatParser.h"
#include "text/TextUtil.h"
#include "dest/oracle/OracleDestClasses.h"
#include "support/Standin.h"

namespace {

// One detector format, a source text in it, and the moment expected in storage. Millis is the
// fraction expected from the TIMESTAMP column and defaults to "000".
struct TDateCase {
  const char* Format;    // the detector's format name
  const char* Value;     // a source text of that format
  const char* Expected;  // the moment stored, "YYYY-MM-DD HH24:MI:SS" (time only: "HH24:MI:SS")
  const char* Millis = "000";
};

void PrintTo(const TDateCase& C, std::ostream* Os) { *Os << C.Format << " " << C.Value; }

// Each column's parameter expression, as the statement builder writes it.
std::string ParamExpression(TOracleDateFormatParser& Parser, const std::string& Model, TFieldType Type,
                            const std::string& Param) {
  // An expression that contains the parameter placeholder is already complete SQL, so the bind
  // name is put in its place. Anything else is a format model: with model M and ftTimeStamp it
  // becomes to_timestamp(:p_t,'M'), with quotes in M doubled.
  std::string E = Parser.GetSqlConvertExpression(Model, Type);
  if (E.find(TOracleDateFormatParser::PARAM_NAME) != std::string::npos)
    return TextUtil::ReplaceAll(E, TOracleDateFormatParser::PARAM_NAME, ":" + Param);
  TOracleDBHelper Dialect;
  return Dialect.GetStringToDateFunction(Type) + "(:" + Param + ",'" + Dialect.EscapeString(E) + "')";
}

class OracleDateConversionStandin : public ::testing::TestWithParam<TDateCase> {
protected:
  static void SetUpTestSuite() {
    if (!Standin::Configured()) return;
    // The comma operator registers the Oracle destination classes before the connection is opened.
    Conn = (RegisterOracleDestClasses(), Standin::OpenConnection()).release();
    // Every case is stored in all three column types at once.
    Dates = std::make_unique<Standin::TTable>(*Conn, "DICT_DATES", "\"D\" DATE, \"T\" TIMESTAMP, \"Z\" TIMESTAMP WITH TIME ZONE");
    Table = Dates->Quoted();
  }
  static void TearDownTestSuite() {
    if (!Conn) return;
    // Dates goes first because it was made on Conn.
    Dates.reset();
    delete Conn;
    Conn = nullptr;
  }
  static TConnection* Conn;
  static std::unique_ptr<Standin::TTable> Dates;  // made on Conn
  static std::string Table;
};
TConnection* OracleDateConversionStandin::Conn = nullptr;
std::unique_ptr<Standin::TTable> OracleDateConversionStandin::Dates;
std::string OracleDateConversionStandin::Table;

TEST_P(OracleDateConversionStandin, StoresTheMoment) {
  STANDIN_REQUIRED();
  const TDateCase& C = GetParam();
  TOracleDateFormatParser Parser;
  // The field map keeps the translated model; the value is converted under it.
  const std::string Model = Parser.TranslateFormat(C.Format);
  // The converted text, not the source text, is what gets bound.
  const std::string Value = Parser.ConvertValue(C.Value, Model);
  // An expected text of 8 characters, such as "13:45:10", marks a time-only case, which is read
  // back without its date.
  const bool TimeOnly = std::string(C.Expected).size() == 8;
  const std::string Shape = TimeOnly ? "HH24:MI:SS" : "YYYY-MM-DD HH24:MI:SS";

  // The table is emptied so the read finds only this case's row.
  Conn->ExecSQL("delete from " + Table);
  TQuery Insert(Conn);
  std::string Sql = "insert into " + Table + " (\"D\", \"T\", \"Z\") values (" +
                    ParamExpression(Parser, Model, TFieldType::ftDateTime, "p_d") + ", " +
                    ParamExpression(Parser, Model, TFieldType::ftTimeStamp, "p_t") + ", " +
                    ParamExpression(Parser, Model, TFieldType::ftTimeStampOffset, "p_z") + ")";
  SCOPED_TRACE(Sql + "  value: " + Value);
  Insert.SetSQL(Sql);
  // The same text is bound to all three parameters, and each column's expression converts it for
  // its own type.
  for (const char* P : {"p_d", "p_t", "p_z"}) Insert.ParamByName(P).SetAsString(Value);
  ASSERT_NO_THROW(Insert.Execute());

  TQuery Read(Conn);
  // T is read with FF3, so its fraction compares with the three digits in Millis. D and Z are read
  // without one.
  Read.SetSQL("select to_char(\"D\",'" + Shape + "') D, to_char(\"T\",'" + Shape + ".FF3') T, to_char(\"Z\",'" +
              Shape + "') Z from " + Table);
  Read.Open();
  ASSERT_FALSE(Read.Eof());
  EXPECT_EQ(Read.FieldByName("D").AsString(), C.Expected);
  EXPECT_EQ(Read.FieldByName("T").AsString(), std::string(C.Expected) + "." + C.Millis);
  EXPECT_EQ(Read.FieldByName("Z").AsString(), C.Expected);
}

// Every offset given is zero (+00:00, Z, UTC or GMT+00:00), so Z reads back the same wall-clock
// text as D. Twelve-hour inputs expect 24-hour times (10:30PM gives 22:30:00), and two-digit years
// expect 2020. Fractions longer than three digits are checked only to the third.
INSTANTIATE_TEST_SUITE_P(
    DetectorFormats, OracleDateConversionStandin,
    ::testing::Values(
        TDateCase{"dd/mon/yyyy:hh24:mi:ss TZR", "31/Jan/2020:13:45:10 +00:00", "2020-01-31 13:45:10"},
        TDateCase{"mon dd yyyy hh:miAM", "Jan 5 2020 10:30PM", "2020-01-05 22:30:00"},
        TDateCase{"mm/dd/yyyy", "01/31/2020", "2020-01-31 00:00:00"},
        TDateCase{"yyyy.mm.dd", "2020.01.31", "2020-01-31 00:00:00"},
        TDateCase{"dd/mm/yyyy", "31/01/2020", "2020-01-31 00:00:00"},
        TDateCase{"dd.mm.yyyy", "31.01.2020", "2020-01-31 00:00:00"},
        TDateCase{"dd-mm-yyyy", "31-01-2020", "2020-01-31 00:00:00"},
        TDateCase{"dd mon yyyy", "31 Jan 2020", "2020-01-31 00:00:00"},
        TDateCase{"mon dd, yyyy", "Jan 31, 2020", "2020-01-31 00:00:00"},
        TDateCase{"hh24:mi:ss", "13:45:10", "13:45:10"},
        TDateCase{"yyyy/mm/dd", "2020/01/31", "2020-01-31 00:00:00"},
        TDateCase{"yyyymmdd", "20200131", "2020-01-31 00:00:00"},
        TDateCase{"yyyymmddhh24miss", "20200131134510", "2020-01-31 13:45:10"},
        TDateCase{"yyyy-mm-dd hh24:mi:ss", "2020-01-31 13:45:10", "2020-01-31 13:45:10"},
        TDateCase{"yyyy-mm-dd hh24:mi", "2020-01-31 13:45", "2020-01-31 13:45:00"},
        TDateCase{"yyyy-mm-dd hh24:mi:ss.f", "2020-01-31 13:45:10.5", "2020-01-31 13:45:10", "500"},
        TDateCase{"yyyy-mm-dd hh24:mi:ss.ff", "2020-01-31 13:45:10.25", "2020-01-31 13:45:10", "250"},
        TDateCase{"yyyy-mm-dd hh24:mi:ss.fff", "2020-01-31 13:45:10.123", "2020-01-31 13:45:10", "123"},
        TDateCase{"yyyy-mm-ddThh24:mi:ss.fff", "2020-01-31T13:45:10.123", "2020-01-31 13:45:10", "123"},
        TDateCase{"mm/dd/yy", "01/31/20", "2020-01-31 00:00:00"},
        TDateCase{"dd/mm/yy", "31/01/20", "2020-01-31 00:00:00"},
        TDateCase{"yyyy-mm-dd", "2020-01-31", "2020-01-31 00:00:00"},
        TDateCase{"dd/mm/yyyy hh24:mi:ss", "31/12/2020 23:59:58", "2020-12-31 23:59:58"},
        TDateCase{"dd-mon-yy", "31-JAN-20", "2020-01-31 00:00:00"},
        TDateCase{"yyyy-mm-dd hh24:mi:ss.ffffff", "2020-01-31 13:45:10.123456", "2020-01-31 13:45:10", "123"},
        TDateCase{"yyyy-mm-dd hh24:mi:ss.fffffff", "2020-01-31 13:45:10.1234567", "2020-01-31 13:45:10", "123"},
        TDateCase{"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-01-31 13:45:10.1234567 +00:00", "2020-01-31 13:45:10",
                  "123"},
        TDateCase{"yyyy-mm-dd hh24:mi:ssTZR", "2020-01-31 13:45:10+00:00", "2020-01-31 13:45:10"},
        TDateCase{"yyyy-mm-dd hh24:mi:ssZ", "2020-01-31 13:45:10Z", "2020-01-31 13:45:10"},
        TDateCase{"yyyy-mm-ddThh24:mi:ssZ", "2020-01-31T13:45:10Z", "2020-01-31 13:45:10"},
        TDateCase{"yyyy-mm-ddThh24:mi:ss.fffZ", "2020-01-31T13:45:10.123Z", "2020-01-31 13:45:10", "123"},
        TDateCase{"yyyy-mm-ddThh24:mi:ss", "2020-01-31T13:45:10", "2020-01-31 13:45:10"},
        TDateCase{"yyyy-mm-ddThh24:mi:ssTZR", "2020-01-31T13:45:10+00:00", "2020-01-31 13:45:10"},
        TDateCase{"yyyy-mm-ddThh24:mi:ss.fffTZR", "2020-01-31T13:45:10.123+00:00", "2020-01-31 13:45:10", "123"},
        TDateCase{"ISODate", "ISODate(\"2020-01-31T13:45:10.123+00:00\")", "2020-01-31 13:45:10", "123"},
        TDateCase{"yyyy/mm/dd hh24:mi:ss", "2020/01/31 13:45:10", "2020-01-31 13:45:10"},
        TDateCase{"mm/dd/yyyy hh:mi:ss AM", "01/31/2020 01:45:10 PM", "2020-01-31 13:45:10"},
        TDateCase{"yyyy:mm:dd hh24:mi:ss", "2020:01:31 13:45:10", "2020-01-31 13:45:10"},
        TDateCase{"yyyy-mm-dd hh24:mi:ss UTC", "2020-01-31 13:45:10 UTC", "2020-01-31 13:45:10"},
        TDateCase{"dy mon dd yyyy hh24:mi:ss GMTTZR", "Fri Jan 31 2020 13:45:10 GMT+00:00", "2020-01-31 13:45:10"},
        TDateCase{"dy, dd mon yyyy hh24:mi:ss TZR", "Fri, 31 Jan 2020 13:45:10 +00:00", "2020-01-31 13:45:10"},
        TDateCase{"Excel Date", "43861", "2020-01-31 00:00:00"},
        TDateCase{"Excel DateTime", "43861.5", "2020-01-31 12:00:00"},
        TDateCase{"Excel Time", "0.25", "06:00:00"}));

}  // namespace
