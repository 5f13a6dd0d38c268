// Statement texts of the statement builder and the literals it writes for values.
#include <gtest/gtest.h>

#include "dest/oracle/DBTableStruct.h"
#include "dest/oracle/OracleDestClasses.h"
#include "dest/oracle/SqlCreator.h"
#include "dest/oracle/SqlWriter.h"
#include "dest/oracle/ValueBinder.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "typing/LoadType.h"

namespace {

//! The load type of a case's name.
TLoadType LoadTypeNamed(const std::string& Name) {
  // Append is only the fallback: if ParseLoadType refuses the name, the expectation fails with the
  // name shown, and the case goes on as an Append load.
  TLoadType Type = TLoadType::Append;
  EXPECT_TRUE(ParseLoadType(Name, Type)) << Name;
  return Type;
}

// One column as a case describes it; an empty DateFormat or NullIf means the column gets no entry
// in that map at all.
struct TField {
  const char* Name;
  TFieldType Type;
  const char* DBType;
  const char* DateFormat;
  const char* NullIf;
};

// A destination structure for SCOTT.EMP as the table would describe it.
class SqlCreatorTest : public testing::Test {
protected:
  // Runs once per test before any Describe, so every structure the test builds is an Oracle one.
  void SetUp() override {
    RegisterOracleDestClasses();
    Struct.SetDBType("Oracle");
  }

  // Rebuilds the structure from nothing for the given columns, load type and update key, then
  // points the builder at it.
  void Describe(const std::vector<TField>& Fields, const std::string& LoadType = "Append",
                const std::string& UpdateKey = "") {
    // Clearing first matters because several tests call Describe twice; without it the second
    // table would still hold the first one's columns, formats and key.
    Struct.Clear();
    Struct.SetSchema("SCOTT");
    Struct.SetTable("EMP");
    Struct.SetLoadType(LoadTypeNamed(LoadType));
    Struct.SetUpdateKey(UpdateKey);
    TStringList Names;
    for (const TField& F : Fields) {
      Names.Add(F.Name);
      Struct.AllColumns().Add(F.Name);
      Struct.FieldTypes()[F.Name] = F.Type;
      Struct.ColumnDBTypes().SetValue(F.Name, F.DBType);
      // Only a non-empty format or null text is stored, so a column given "" has no entry rather
      // than an empty one.
      if (*F.DateFormat) Struct.DateFormats().SetValue(F.Name, F.DateFormat);
      if (*F.NullIf) Struct.NullIfTexts().SetValue(F.Name, F.NullIf);
    }
    Struct.SetFieldNames(Names);
    // The builder keeps a pointer to Struct, which is a member and so outlives every use within
    // the test.
    Creator.SetTableStruct(&Struct);
    // Dropping the binder makes the next Binder() build one over the new structure; a binder kept
    // from an earlier Describe would still belong to the old column list.
    ValueBinder.reset();
  }

  void DescribeEmp(const std::string& LoadType = "Append", const std::string& UpdateKey = "") {
    // NAME's null text "N/A" and HIRED's model "yyyy-mm-dd" are what the literal cases below rely
    // on.
    Describe({{"ID", TFieldType::ftInteger, "NUMBER", "", ""},
              {"NAME", TFieldType::ftString, "VARCHAR2", "", "N/A"},
              {"HIRED", TFieldType::ftDateTime, "DATE", "yyyy-mm-dd", ""}},
             LoadType, UpdateKey);
  }

  //! The values' binder of the builder's last structure (made at its first use, after the
  //! builder is prepared).
  TValueBinder& Binder() {
    // Made on first use so that it is built only after the test has prepared the builder; after
    // Describe resets it, the next call makes a fresh one.
    if (!ValueBinder) ValueBinder = std::make_unique<TValueBinder>(Creator);
    return *ValueBinder;
  }

  TDBTableStruct Struct;
  TSqlCreator Creator;
  std::unique_ptr<TValueBinder> ValueBinder;
};

// The update key goes into the where clause and every other column into set; the key is matched
// without regard to case, as "id" gives the same text as "ID".
TEST_F(SqlCreatorTest, StatementTexts) {
  DescribeEmp("Append");
  EXPECT_EQ(Creator.GetWriteSql(),
            "insert into \"SCOTT\".\"EMP\" (\"ID\",\"NAME\",\"HIRED\") \r\n"
            "  values (:p_ID_0,:p_NAME_0,to_date(:p_HIRED_0,'YYYY-MM-DD')) ");
  // Neither of these depends on the columns, only on the schema and table.
  EXPECT_EQ(Creator.GetTruncateSql(), "truncate table \"SCOTT\".\"EMP\"");
  EXPECT_EQ(Creator.GetDeleteSql(), "delete from \"SCOTT\".\"EMP\"");

  DescribeEmp("Update", "id");
  EXPECT_EQ(Creator.GetWriteSql(),
            "update \"SCOTT\".\"EMP\" set \"NAME\"=:p_NAME_0,\"HIRED\"=to_date(:p_HIRED_0,'YYYY-MM-DD')\r\n"
            "where \"ID\"=:p_ID_0 ");

  // With the date column as key, its to_date conversion moves from set into the where clause.
  DescribeEmp("Update", "HIRED");
  EXPECT_EQ(Creator.GetWriteSql(),
            "update \"SCOTT\".\"EMP\" set \"ID\"=:p_ID_0,\"NAME\"=:p_NAME_0\r\n"
            "where \"HIRED\"=to_date(:p_HIRED_0,'YYYY-MM-DD') ");

  // The lower-case name "upsert" is accepted by ParseLoadType; the key joins the ON clause and
  // every column appears in both branches.
  DescribeEmp("upsert", "ID");
  EXPECT_EQ(Creator.GetWriteSql(),
            "MERGE INTO \"SCOTT\".\"EMP\" USING dual ON (\"ID\"=:p_ID_0)\r\n"
            "WHEN MATCHED THEN UPDATE SET \"NAME\"=:p_NAME_0,\"HIRED\"=to_date(:p_HIRED_0,'YYYY-MM-DD')\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\",\"HIRED\")\r\n"
            "VALUES (:p_ID_0,:p_NAME_0,to_date(:p_HIRED_0,'YYYY-MM-DD'))");
}

// Models are turned into the server's elements: "fff" gives FF3, "TZR" gives TZH:TZM, and an "auto
// detect" or empty model leaves the bare bind.
TEST_F(SqlCreatorTest, DateExpressionsFollowTheColumnType) {
  Describe({{"D", TFieldType::ftDateTime, "DATE", "dd/mm/yyyy", ""},
            {"TS", TFieldType::ftTimeStamp, "TIMESTAMP(6)", "yyyy-mm-dd hh24:mi:ss.fff", ""},
            {"TZ", TFieldType::ftTimeStampOffset, "TIMESTAMP(6) WITH TIME ZONE", "yyyy-mm-dd hh24:mi:ss TZR", ""},
            {"U", TFieldType::ftDate, "DATE", "auto detect", ""},
            {"N", TFieldType::ftDateTime, "DATE", "", ""}});
  // Called directly because ParamExpressions is read without any Get*Sql call having prepared the
  // builder.
  Creator.Prepare();
  const auto& E = Creator.ParamExpressions();
  EXPECT_EQ(E[0], "to_date(:p_D_0,'DD/MM/YYYY')");
  EXPECT_EQ(E[1], "to_timestamp(:p_TS_0,'YYYY-MM-DD HH24:MI:SS.FF3')");
  EXPECT_EQ(E[2], "to_timestamp_tz(:p_TZ_0,'YYYY-MM-DD HH24:MI:SS TZH:TZM')");
  EXPECT_EQ(E[3], ":p_U_0");  // still undetected: no conversion call
  EXPECT_EQ(E[4], ":p_N_0");
}

// The array insert sends a date or timestamp the client could read in one exact model, and keeps the
// column's own conversion for the values it could not read; other date columns and the literal forms
// (the row-by-row replay of a failed batch) keep their conversion as it was.
TEST_F(SqlCreatorTest, DatesOfNumericModelsAreReadOnceOnTheClient) {
  // Columns 3 (a month name) and 4 ("auto detect") are the ones the client does not read; the
  // other four are.
  Describe({{"D", TFieldType::ftDateTime, "DATE", "dd/mm/yyyy", ""},
            {"ISO", TFieldType::ftDateTime, "DATE", "yyyy-mm-ddThh24:mi:ss", ""},
            {"TS", TFieldType::ftTimeStamp, "TIMESTAMP(6)", "yyyy-mm-dd hh24:mi:ss", ""},
            {"M", TFieldType::ftDateTime, "DATE", "dd-mon-yyyy", ""},
            {"U", TFieldType::ftDate, "DATE", "auto detect", ""},
            {"F", TFieldType::ftTimeStamp, "TIMESTAMP(6)", "yyyy-mm-dd hh24:mi:ss.fff", ""}});
  // Each client-read column gets two binds: the first, with the FX model, carries the text the
  // client produced, and the "_001" one carries the raw value in the column's own model; coalesce
  // takes whichever the server filled.
  EXPECT_EQ(Creator.GetParamInsertSql(),
            "insert into \"SCOTT\".\"EMP\" (\"D\",\"ISO\",\"TS\",\"M\",\"U\",\"F\") \r\n"
            "  values (coalesce(to_date(:p_D_0,'FXYYYY-MM-DD HH24:MI:SS'),to_date(:p_D_0_001,'DD/MM/YYYY')),"
            "coalesce(to_date(:p_ISO_0,'FXYYYY-MM-DD HH24:MI:SS'),to_date(:p_ISO_0_001,'YYYY-MM-DD\"T\"HH24:MI:SS')),"
            "coalesce(to_timestamp(:p_TS_0,'FXYYYY-MM-DD HH24:MI:SS.FF9'),to_timestamp(:p_TS_0_001,'YYYY-MM-DD HH24:MI:SS')),"
            "to_date(:p_M_0,'DD-MON-YYYY'),:p_U_0,"
            "coalesce(to_timestamp(:p_F_0,'FXYYYY-MM-DD HH24:MI:SS.FF9'),to_timestamp(:p_F_0_001,'YYYY-MM-DD HH24:MI:SS.FF3'))) ");
  // The literal form keeps one conversion per column, in the column's own model, with no coalesce.
  EXPECT_EQ(Creator.GetInsertSql(),
            "insert into \"SCOTT\".\"EMP\" (\"D\",\"ISO\",\"TS\",\"M\",\"U\",\"F\") \r\n"
            "  values (to_date(:p_D_0,'DD/MM/YYYY'),to_date(:p_ISO_0,'YYYY-MM-DD\"T\"HH24:MI:SS'),"
            "to_timestamp(:p_TS_0,'YYYY-MM-DD HH24:MI:SS'),to_date(:p_M_0,'DD-MON-YYYY'),:p_U_0,"
            "to_timestamp(:p_F_0,'YYYY-MM-DD HH24:MI:SS.FF3')) ");
  // Index 3 ("dd-mon-yyyy") and index 4 ("auto detect") are the only date columns not read
  // natively.
  for (int i : {0, 1, 2, 5}) EXPECT_TRUE(Creator.HasNativeDate(i)) << i;
  for (int i : {3, 4}) EXPECT_FALSE(Creator.HasNativeDate(i)) << i;
  // Only the TIMESTAMP columns 2 and 5 count as native timestamps.
  for (int i : {2, 5}) EXPECT_TRUE(Creator.HasNativeTimestamp(i)) << i;
  for (int i : {0, 1}) EXPECT_FALSE(Creator.HasNativeTimestamp(i)) << i;
  EXPECT_TRUE(Creator.DateConvertsAsIs(0));

  struct TCase {
    int Field;
    const char* Text;
    const char* Read;  // nullptr: left to the server's conversion
  };
  // Each case pairs a text with the client's reading, or nullptr when it must be refused:
  // 29/02/2023 is not a leap day, "1/2/2024" lacks the fixed two digits, a trailing space, year
  // 0000 and 24:00:00 are refused, and a lower-case 't' does not match the model's T.
  const TCase Cases[] = {
      {0, "31/01/2024", "2024-01-31 00:00:00"}, {0, "29/02/2024", "2024-02-29 00:00:00"},
      {0, "29/02/2023", nullptr},               {0, "31/04/2024", nullptr},
      {0, "00/01/2024", nullptr},               {0, "01/13/2024", nullptr},
      {0, "1/2/2024", nullptr},                 {0, "01-02-2024", nullptr},
      {0, "01/02/2024 ", nullptr},              {0, "01/02/0000", nullptr},
      {0, "01/02/202a", nullptr},               {0, "", nullptr},
      {1, "2000-01-01T23:59:59", "2000-01-01 23:59:59"}, {1, "2000-01-01T24:00:00", nullptr},
      {1, "2000-01-01 12:00:00", nullptr},      {1, "2000-01-01t12:00:00", nullptr},
      {1, "1900-02-29T00:00:00", nullptr},      {1, "2000-02-29T00:00:60", nullptr},
      {2, "2024-01-31 00:00:00", "2024-01-31 00:00:00.000000000"},
      {2, "2024-01-31 00:00:00.5", nullptr},
      {5, "2024-01-31 08:05:00.250", "2024-01-31 08:05:00.250000000"},
      {5, "2024-01-31 08:05:00.7", "2024-01-31 08:05:00.700000000"},
      {5, "2024-01-31 08:05:00.1234", nullptr},
      {5, "2024-01-31 08:05:00.", nullptr},
      {5, "2024-01-31 08:05:00", nullptr},
      {5, "2024-02-30 08:05:00.250", nullptr},
  };
  for (const TCase& C : Cases) {
    // The sentinel shows that a refused text leaves Out untouched.
    std::string Out = "unchanged";
    const bool Read = Creator.ReadNativeDate(C.Field, C.Text, Out);
    EXPECT_EQ(Read, C.Read != nullptr) << C.Text;
    EXPECT_EQ(Out, C.Read ? C.Read : "unchanged") << C.Text;
  }
}

// A model whose fraction stands before other elements is read step by step (its places are not
// fixed) and gives what the fixed reading gives for the same date.
TEST_F(SqlCreatorTest, AFractionInsideTheModelIsReadStepByStep) {
  // The same model with its fraction first (T) and last (F), so both readings can be compared on
  // one date.
  Describe({{"T", TFieldType::ftTimeStamp, "TIMESTAMP(6)", "hh24:mi:ss.fff dd/mm/yyyy", ""},
            {"F", TFieldType::ftTimeStamp, "TIMESTAMP(6)", "dd/mm/yyyy hh24:mi:ss.fff", ""}});
  // Called before HasNativeTimestamp is asked, as in the test above; its text is not needed.
  Creator.GetParamInsertSql();
  ASSERT_TRUE(Creator.HasNativeTimestamp(0));
  ASSERT_TRUE(Creator.HasNativeTimestamp(1));
  struct TCase {
    const char* Inside;
    const char* Last;
    const char* Read;  // nullptr: left to the server's conversion
  };
  // A fraction is padded to nine digits on output, so ".25" gives ".250000000"; a bare dot, four
  // digits, 31/02, hour 24, dashes and a letter are refused in both orders.
  const TCase Cases[] = {{"08:05:00.25 31/01/2024", "31/01/2024 08:05:00.25", "2024-01-31 08:05:00.250000000"},
                         {"23:59:59.999 29/02/2024", "29/02/2024 23:59:59.999", "2024-02-29 23:59:59.999000000"},
                         {"08:05:00.1 31/01/2024", "31/01/2024 08:05:00.1", "2024-01-31 08:05:00.100000000"},
                         {"08:05:00. 31/01/2024", "31/01/2024 08:05:00.", nullptr},
                         {"08:05:00.1234 31/01/2024", "31/01/2024 08:05:00.1234", nullptr},
                         {"08:05:00.250 31/02/2024", "31/02/2024 08:05:00.250", nullptr},
                         {"24:05:00.250 31/01/2024", "31/01/2024 24:05:00.250", nullptr},
                         {"08:05:00.250 31-01-2024", "31-01-2024 08:05:00.250", nullptr},
                         {"08:05:0a.250 31/01/2024", "31/01/2024 08:05:0a.250", nullptr}};
  for (const TCase& C : Cases) {
    std::string Inside = "unchanged", Last = "unchanged";
    // Both orders must agree on refusing and on the text they give.
    EXPECT_EQ(Creator.ReadNativeDate(0, C.Inside, Inside), C.Read != nullptr) << C.Inside;
    EXPECT_EQ(Creator.ReadNativeDate(1, C.Last, Last), C.Read != nullptr) << C.Last;
    EXPECT_EQ(Inside, C.Read ? C.Read : "unchanged") << C.Inside;
    EXPECT_EQ(Last, C.Read ? C.Read : "unchanged") << C.Last;
  }
}

// A fraction is read with up to its model's digits; only the first six may be other than 0.
TEST_F(SqlCreatorTest, TimestampFractionsFinerThanMicrosecondsAreLeftToTheServer) {
  // A nine-place TIMESTAMP with nine f's, so the model itself allows more digits than the client
  // keeps.
  Describe({{"F", TFieldType::ftTimeStamp, "TIMESTAMP(9)", "yyyy-mm-dd hh24:mi:ss.fffffffff", ""}});
  Creator.GetParamInsertSql();
  ASSERT_TRUE(Creator.HasNativeTimestamp(0));
  std::string Out;
  // Zeros after the sixth digit are accepted: ".123456000" keeps its value.
  EXPECT_TRUE(Creator.ReadNativeDate(0, "2024-01-31 08:05:00.123456000", Out));
  EXPECT_EQ(Out, "2024-01-31 08:05:00.123456000");
  // A non-zero seventh digit is refused even though the model allows nine places.
  EXPECT_FALSE(Creator.ReadNativeDate(0, "2024-01-31 08:05:00.1234567", Out));
  // Ten digits are more than the model's nine, so the value is refused.
  EXPECT_FALSE(Creator.ReadNativeDate(0, "2024-01-31 08:05:00.1234560001", Out));
}

TEST_F(SqlCreatorTest, PlainNumbersAreReadAsTheyStandOnceTheColumnsFormatIsKnown) {
  // Column 0 is an integer column and column 1 a float column; the third argument of
  // ReadPlainNumber is true exactly for column 0 below.
  Describe({{"I", TFieldType::ftInteger, "NUMBER", "", ""}, {"F", TFieldType::ftFloat, "NUMBER", "", ""}});
  // Prepared before the first Binder() call, so the binder is built over a ready builder.
  Creator.Prepare();
  int64_t Int = 0;
  double Float = 0;
  // The first value decides the column's format, through the long way.
  EXPECT_EQ(Binder().ReadPlainNumber(0, "12", true, Int, Float), 0);
  // "1,234" on the integer column has its grouping comma dropped, giving 1234.
  EXPECT_EQ(Binder().ParseNumber(0, "1,234", PURPOSE_DB), "1234");
  EXPECT_EQ(Binder().ParseNumber(1, "1.5", PURPOSE_DB), "1.5");
  struct TCase {
    int Field;
    const char* Text;
    char Kind;
    int64_t Int;
    double Float;
  };
  // Kind is 'i' for an integer read, 'f' for a double and 0 when the plain read declines: "007"
  // gives 7, "12.5" on the integer column comes back as 'f', and commas, a leading space or dot, a
  // trailing dot, exponents, parentheses, 19 digits, NaN and empty text are all declined.
  const TCase Cases[] = {{0, "42", 'i', 42, 0},       {0, "-7", 'i', -7, 0},         {0, "007", 'i', 7, 0},
                         {0, "12.5", 'f', 0, 12.5},   {1, "42", 'f', 0, 42},         {1, "-0.25", 'f', 0, -0.25},
                         {0, "1,234", 0, 0, 0},       {0, " 42", 0, 0, 0},           {0, "42.", 0, 0, 0},
                         {0, ".5", 0, 0, 0},          {0, "1e5", 0, 0, 0},           {0, "(42)", 0, 0, 0},
                         {0, "1234567890123456789", 0, 0, 0}, {1, "NaN", 0, 0, 0}, {0, "", 0, 0, 0}};
  for (const TCase& C : Cases) {
    // The -1 sentinels show whether a read left a stale value.
    Int = -1;
    Float = -1;
    EXPECT_EQ(Binder().ReadPlainNumber(C.Field, C.Text, C.Field == 0, Int, Float), C.Kind) << C.Text;
    if (C.Kind == 'i') {
      EXPECT_EQ(Int, C.Int) << C.Text;
    }
    if (C.Kind == 'f') {
      EXPECT_EQ(Float, C.Float) << C.Text;
    }
    // What is read here is what the long way gives.
    if (C.Kind) {
      // Every value the plain read accepts must equal what ParseNumber gives for the same text.
      EXPECT_EQ(std::stod(Binder().ParseNumber(C.Field, C.Text, PURPOSE_DB)), C.Kind == 'i' ? C.Int : C.Float);
    }
  }
  // Asked for decimal text, a value that would be a double goes as its exact shortest text, every
  // digit kept.
  struct TDecimalCase {
    int Field;
    const char* Text;
    char Kind;
    const char* Decimal;
  };
  // With a decimal buffer, 't' means exact text: "12.50" gives "12.5" and "-007.250" gives
  // "-7.25"; "42" on the integer column stays 'i' with no text, and a 22-digit number or "1,234"
  // is declined with the buffer left empty.
  const TDecimalCase Decimals[] = {{1, "12.50", 't', "12.5"},  {1, "42", 't', "42"},     {1, "-007.250", 't', "-7.25"},
                                   {0, "12.5", 't', "12.5"},   {0, "42", 'i', ""},       {1, "0.1234567890123456", 't', "0.1234567890123456"},
                                   {1, "123456789012345000", 't', "123456789012345000"},
                                   {1, "-12345678901234567.890", 't', "-12345678901234567.89"},
                                   {0, "1234567890123456789012", 0, ""}, {1, "1,234", 0, ""}};
  for (const TDecimalCase& C : Decimals) {
    std::string Decimal;
    EXPECT_EQ(Binder().ReadPlainNumber(C.Field, C.Text, C.Field == 0, Int, Float, &Decimal), C.Kind) << C.Text;
    EXPECT_EQ(Decimal, C.Decimal) << C.Text;
  }
}

TEST_F(SqlCreatorTest, ADateFormatWithASingleQuoteIsRefused) {
  // A quote in the date model is refused as soon as the statement is built, with EConvertError.
  Describe({{"D", TFieldType::ftDateTime, "DATE", "yyyy') || (select 1 from dual) || ('", ""}});
  EXPECT_THROW(Creator.GetWriteSql(), EConvertError);
  // The same holds for a timestamp field on a DATE column, with the quote after the fraction.
  Describe({{"T", TFieldType::ftTimeStamp, "DATE", "yyyy-mm-dd hh24:mi:ss.fff','x", ""}});
  EXPECT_THROW(Creator.GetWriteSql(), EConvertError);
}

TEST_F(SqlCreatorTest, CollidingParameterNamesAreMadeUnique) {
  // All three names become p_A_B_0; each collision adds "_001" to the name already taken, so the
  // third goes p_A_B_0 → p_A_B_0_001 → p_A_B_0_001_001.
  Describe({{"A B", TFieldType::ftString, "VARCHAR2", "", ""},
            {"A.B", TFieldType::ftString, "VARCHAR2", "", ""},
            {"A-B", TFieldType::ftString, "VARCHAR2", "", ""}});
  Creator.Prepare();
  EXPECT_EQ(Creator.ParamNames(), (std::vector<std::string>{"p_A_B_0", "p_A_B_0_001", "p_A_B_0_001_001"}));
}

// One literal case: the field whose parameter is replaced, the raw value, and the values part
// expected afterwards.
struct TLiteralCase {
  int Field;
  const char* Value;
  const char* Expected;  // the values part of the insert after the replacement
};

// Lets gtest print a failing case by field and value instead of raw bytes.
void PrintTo(const TLiteralCase& C, std::ostream* Os) { *Os << "field " << C.Field << " value '" << C.Value << "'"; }

class SqlCreatorLiteralTest : public SqlCreatorTest, public testing::WithParamInterface<TLiteralCase> {};

// Only the text from "values" on is compared, so the column list cannot hold a match.
TEST_P(SqlCreatorLiteralTest, ReplacesTheParameterByTheLiteral) {
  DescribeEmp();
  const std::string Sql = Creator.GetWriteSql();
  const std::string Values = Sql.substr(Sql.find("values"));
  EXPECT_EQ(Binder().ReplaceParamWithValue(Values, GetParam().Field, GetParam().Value), GetParam().Expected);
}

// For ID, parentheses are dropped ("(123)" gives 123), grouping commas removed, and "N/A" or "--"
// give null. For NAME, quotes are doubled and "n/a" or "null" give null. For HIRED, "1900-01-01"
// and "" give null, while "SysDate" becomes sysdate.
INSTANTIATE_TEST_SUITE_P(
    Values, SqlCreatorLiteralTest,
    testing::Values(
        TLiteralCase{0, "42", "values (42,:p_NAME_0,to_date(:p_HIRED_0,'YYYY-MM-DD')) "},
        TLiteralCase{0, "(123)", "values (123,:p_NAME_0,to_date(:p_HIRED_0,'YYYY-MM-DD')) "},
        TLiteralCase{0, "1,234,567", "values (1234567,:p_NAME_0,to_date(:p_HIRED_0,'YYYY-MM-DD')) "},
        TLiteralCase{0, "N/A", "values (null,:p_NAME_0,to_date(:p_HIRED_0,'YYYY-MM-DD')) "},
        TLiteralCase{0, "--", "values (null,:p_NAME_0,to_date(:p_HIRED_0,'YYYY-MM-DD')) "},
        TLiteralCase{1, "O'Brien", "values (:p_ID_0,'O''Brien',to_date(:p_HIRED_0,'YYYY-MM-DD')) "},
        TLiteralCase{1, "n/a", "values (:p_ID_0,null,to_date(:p_HIRED_0,'YYYY-MM-DD')) "},
        TLiteralCase{1, "null", "values (:p_ID_0,null,to_date(:p_HIRED_0,'YYYY-MM-DD')) "},
        TLiteralCase{2, "2021-03-02", "values (:p_ID_0,:p_NAME_0,to_date('2021-03-02','YYYY-MM-DD')) "},
        TLiteralCase{2, "1900-01-01", "values (:p_ID_0,:p_NAME_0,null) "},
        TLiteralCase{2, "", "values (:p_ID_0,:p_NAME_0,null) "},
        TLiteralCase{2, "SysDate", "values (:p_ID_0,:p_NAME_0,sysdate) "}));

// The three names give p_A_0, p_A__0 and p_A_B_0. The first value contains ":p_A__0", yet
// replacing field 1 changes only the real token outside the quoted literal.
TEST_F(SqlCreatorTest, ReferencesAreWholeTokensOutsideLiterals) {
  // A value that looks like a later field's reference stays as it is.
  Describe({{"A", TFieldType::ftString, "VARCHAR2", "", ""},
            {"A.", TFieldType::ftString, "VARCHAR2", "", ""},
            {"A B", TFieldType::ftString, "VARCHAR2", "", ""}});
  const std::string Sql = Creator.GetWriteSql();
  std::string Row = Sql.substr(Sql.find("values"));
  Row = Binder().ReplaceParamWithValue(Row, 0, "x :p_A__0 y");
  Row = Binder().ReplaceParamWithValue(Row, 1, "second");
  Row = Binder().ReplaceParamWithValue(Row, 2, "third");
  EXPECT_EQ(Row, "values ('x :p_A__0 y','second','third') ");
}

// A case for a whole statement, applied to the full write statement of its load type and key.
struct TStatementCase {
  const char* Name;
  const char* LoadType;
  const char* UpdateKey;
  std::vector<std::pair<int, const char*>> Values;  // field index and value, replaced in this order
  const char* Expected;                             // the whole statement afterwards
};

// Failing cases print by their name only.
void PrintTo(const TStatementCase& C, std::ostream* Os) { *Os << C.Name; }

class SqlCreatorStatementLiteralTest : public SqlCreatorTest, public testing::WithParamInterface<TStatementCase> {};

// Values that hold comment marks, q-quotes and references stay inside their literals, in every
// statement the writer builds, whatever the order of the replacements.
TEST_P(SqlCreatorStatementLiteralTest, EveryStatementTakesItsValuesAsLiterals) {
  // Each case builds EMP with its own load type and key before the statement is taken.
  DescribeEmp(GetParam().LoadType, GetParam().UpdateKey);
  std::string Sql = Creator.GetWriteSql();
  // The replacements run in the case's order, so a later one sees the literals written by earlier
  // ones and must skip them.
  for (const auto& [Field, Value] : GetParam().Values) Sql = Binder().ReplaceParamWithValue(Sql, Field, Value);
  EXPECT_EQ(Sql, GetParam().Expected);
}

// Each case puts a parameter reference inside an earlier value, for example :p_ID_0 in NAME before
// ID is replaced. The MERGE case also shows that every occurrence of a parameter is replaced: ID
// in ON and VALUES, and HIRED's empty value as null in both branches.
INSTANTIATE_TEST_SUITE_P(
    Statements, SqlCreatorStatementLiteralTest,
    testing::Values(
        TStatementCase{"Insert", "Append", "",
                       {{1, "-- /* q'[ :p_HIRED_0 ]' */"}, {2, "2021-03-02"}, {0, "-42"}},
                       "insert into \"SCOTT\".\"EMP\" (\"ID\",\"NAME\",\"HIRED\") \r\n"
                       "  values (-42,'-- /* q''[ :p_HIRED_0 ]'' */',to_date('2021-03-02','YYYY-MM-DD')) "},
        TStatementCase{"Update", "Update", "ID",
                       {{1, "x' || :p_ID_0 || '--"}, {0, "7"}, {2, "SysDate"}},
                       "update \"SCOTT\".\"EMP\" set \"NAME\"='x'' || :p_ID_0 || ''--',\"HIRED\"=sysdate\r\n"
                       "where \"ID\"=7 "},
        TStatementCase{"UpdateByDate", "Update", "HIRED",
                       {{0, "-1"}, {1, "q'<:p_HIRED_0>'"}, {2, "2000-01-31"}},
                       "update \"SCOTT\".\"EMP\" set \"ID\"=-1,\"NAME\"='q''<:p_HIRED_0>'''\r\n"
                       "where \"HIRED\"=to_date('2000-01-31','YYYY-MM-DD') "},
        TStatementCase{"Upsert", "upsert", "ID",
                       {{0, "-5"}, {1, "/* :p_HIRED_0 */ --"}, {2, ""}},
                       "MERGE INTO \"SCOTT\".\"EMP\" USING dual ON (\"ID\"=-5)\r\n"
                       "WHEN MATCHED THEN UPDATE SET \"NAME\"='/* :p_HIRED_0 */ --',\"HIRED\"=null\r\n"
                       "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\",\"HIRED\")\r\n"
                       "VALUES (-5,'/* :p_HIRED_0 */ --',null)"}),
    [](const testing::TestParamInfo<TStatementCase>& I) { return std::string(I.param.Name); });

TEST_F(SqlCreatorTest, PrefixParameterIsNotFoundInsideALongerOne) {
  // "A." and "A'" both give p_A__0; the second becomes p_A__0_001, which p_A__0 is a prefix of.
  Describe({{"A", TFieldType::ftString, "VARCHAR2", "", ""}, {"A.", TFieldType::ftString, "VARCHAR2", "", ""},
            {"A'", TFieldType::ftString, "VARCHAR2", "", ""}});
  const std::string Sql = Creator.GetWriteSql();
  // The second "A." collision gives p_A__0_001, which begins with p_A__0.
  ASSERT_EQ(Creator.ParamNames(), (std::vector<std::string>{"p_A_0", "p_A__0", "p_A__0_001"}));
  std::string Row = Sql.substr(Sql.find("values"));
  // Replacing p_A__0 must not touch p_A__0_001, since a match has to end where the token ends.
  Row = Binder().ReplaceParamWithValue(Row, 1, "one");
  EXPECT_EQ(Row, "values (:p_A_0,'one',:p_A__0_001) ");
}

// A value the number reading cannot parse throws EConvertError, so it never reaches the statement
// text.
TEST_F(SqlCreatorTest, AnInvalidNumberFailsTheRowInsteadOfEnteringTheStatement) {
  DescribeEmp();
  const std::string Sql = Creator.GetWriteSql();
  EXPECT_THROW(Binder().ReplaceParamWithValue(Sql, 0, "1); delete from EMP; --"), EConvertError);
  EXPECT_THROW(Binder().ReplaceParamWithValue(Sql, 0, "12abc"), EConvertError);
}

// The first value "1,234" sets the column's format; "5,000" reads in it, and "$12.50" and
// "NumberLong(42)" still give their numbers even though they do not fit that format.
TEST_F(SqlCreatorTest, NumberFormatIsKeptFromTheFirstValueUnlessAValueCannotBeReadInIt) {
  DescribeEmp();
  Creator.Prepare();
  EXPECT_EQ(Binder().ParseNumber(0, "1,234", "SQL"), "1234");
  EXPECT_EQ(Binder().ParseNumber(0, "5,000", "SQL"), "5000");
  EXPECT_EQ(Binder().ParseNumber(0, "$12.50", "SQL"), "12.50");
  EXPECT_EQ(Binder().ParseNumber(0, "NumberLong(42)", "SQL"), "42");
}

// A CLOB counts as a LOB field but not a binary one; a BLOB makes HasBinaryLob true.
TEST_F(SqlCreatorTest, FieldClassesAndBinaryLobs) {
  Describe({{"DOC", TFieldType::ftOraClob, "CLOB", "", ""}, {"N", TFieldType::ftFloat, "NUMBER", "", ""}});
  Creator.Prepare();
  EXPECT_TRUE(Creator.HasLobFields());
  EXPECT_FALSE(Creator.HasBinaryLob());
  EXPECT_TRUE(Creator.IsNumberField("N"));
  Describe({{"PIC", TFieldType::ftOraBlob, "BLOB", "", ""}, {"F", TFieldType::ftString, "BFILE", "", ""}});
  Creator.Prepare();
  EXPECT_TRUE(Creator.HasBinaryLob());
  EXPECT_TRUE(Creator.HasFieldDBType("BFILE"));
  // HasFieldDBType compares the type name with its case, so "bfile" does not match.
  EXPECT_FALSE(Creator.HasFieldDBType("bfile"));
}

// The writer needs this order: BeforeWork, then BeginRecord, SetValue and Write for each row, then
// AfterWork before the file is read. Each row becomes one statement ending " ;\r\n", with NAME's
// "N/A" and the 1900-01-01 date both written as null.
TEST_F(SqlCreatorTest, ScriptWriterWritesOneStatementPerRow) {
  TestSupport::TTempDir Dir;
  DescribeEmp("Update", "ID");
  TSqlWriter Writer;
  Writer.SetFileName(Dir.File("out.sql"));
  Writer.SetScriptEncoding("UTF-8");
  Writer.SetTableStruct(&Struct);
  Writer.BeforeWork();
  for (const std::vector<std::string>& Row : std::vector<std::vector<std::string>>{
           {"7", "O'Neil", "2021-03-02"}, {"8", "N/A", "1900-01-01"}}) {
    Writer.BeginRecord();
    for (size_t i = 0; i < Row.size(); ++i) Writer.SetValue(static_cast<int>(i), Row[i]);
    Writer.Write();
  }
  Writer.AfterWork();
  EXPECT_EQ(TestSupport::ReadFile(Dir.File("out.sql")),
            "update \"SCOTT\".\"EMP\" set \"NAME\"='O''Neil',\"HIRED\"=to_date('2021-03-02','YYYY-MM-DD')\r\n"
            "where \"ID\"=7 ;\r\n"
            "update \"SCOTT\".\"EMP\" set \"NAME\"=null,\"HIRED\"=null\r\n"
            "where \"ID\"=8 ;\r\n");
}

// The script's encoding follows the "SqlToSqlEncoding" names: the first bytes show mark and form.
TEST_F(SqlCreatorTest, ScriptEncodingFollowsTheSettingsNames) {
  // The Unicode names begin with the byte-order mark and write each character in two bytes, little
  // or big endian according to the name. An empty name behaves like "Unicode", and the ANSI name
  // is matched without regard to case. Only the head of the file is compared.
  const std::pair<const char*, std::string> Cases[] = {
      {"", std::string("\xFF\xFEi\0", 4)},
      {"Unicode", std::string("\xFF\xFEi\0", 4)},
      {"Unicode Big Endian", std::string("\xFE\xFF\0i", 4)},
      {"UTF-8", "insert"},
      {"UTF-8 + BOM", "\xEF\xBB\xBFinsert"},
      {"ANSI", "insert"},
      {"Ansi", "insert"},
  };
  for (const auto& [Name, Head] : Cases) {
    SCOPED_TRACE(Name);
    // A new directory, structure and writer for each case, so every file is written from scratch.
    TestSupport::TTempDir Dir;
    DescribeEmp();
    TSqlWriter Writer;
    Writer.SetFileName(Dir.File("out.sql"));
    Writer.SetScriptEncoding(Name);
    Writer.SetTableStruct(&Struct);
    Writer.BeforeWork();
    Writer.BeginRecord();
    // ID and NAME get "7" and HIRED a date that fits its model, so the row converts without error.
    for (int i = 0; i < 3; ++i) Writer.SetValue(i, i == 2 ? "2021-03-02" : "7");
    Writer.Write();
    Writer.AfterWork();
    EXPECT_EQ(TestSupport::ReadFile(Dir.File("out.sql")).substr(0, Head.size()), Head);
  }
}

// Empty text, dashes, lower-case "null", "n/a", 1899-12-31, 1900-01-01 and zero dates in several
// shapes all count as null dates.
TEST(SqlCreatorStatic, NullDateTokens) {
  for (const char* V : {"", "-", "--", "null", "1899-12-31", "1900-01-01 00:00:00", "0000-00-00 00:00:00.0",
                        "00-00-0000", "0/0/0 0:0:0.0", "n/a"})
    EXPECT_TRUE(TSqlCreator::IsNullDateText(V)) << V;
  // Upper-case "NULL" is not taken, and neither is the day after 1900-01-01.
  for (const char* V : {"NULL", "2021-03-02", "1900-01-02"}) EXPECT_FALSE(TSqlCreator::IsNullDateText(V)) << V;
}

}  // namespace
