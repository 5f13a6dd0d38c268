// Statement texts of the Oracle dialect and the database utility functions.
#include <gtest/gtest.h>

#include <regex>

#include "dest/oracle/DBUtil.h"
#include "dest/oracle/OracleDBHelper.h"
#include "text/Exception.h"

namespace {

// An input text and the exact text the function under test must return for it.
struct TTextCase {
  const char* Input;
  const char* Expected;
};

// Prints only the input, so a failing case is named by it.
void PrintTo(const TTextCase& C, std::ostream* Os) { *Os << C.Input; }

class QuoteNameTest : public testing::TestWithParam<TTextCase> {};

// QuoteName wraps a name in double quotes and doubles any quote inside it. A name that is already
// a whole quoted identifier, with its inner quotes doubled, comes back as it is.
TEST_P(QuoteNameTest, QuotesUnlessAlreadyAQuotedIdentifier) {
  TOracleDBHelper Helper;
  EXPECT_EQ(Helper.QuoteName(GetParam().Input), GetParam().Expected);
}

// "\"open" starts with a quote but does not end with one, so it is treated as plain text: its
// quote is doubled and the whole is wrapped, giving three quotes in front.
INSTANTIATE_TEST_SUITE_P(Names, QuoteNameTest,
                         testing::Values(TTextCase{"EMP", "\"EMP\""}, TTextCase{"Order Date", "\"Order Date\""},
                                         TTextCase{"\"EMP\"", "\"EMP\""}, TTextCase{"\"A\"\"B\"", "\"A\"\"B\""},
                                         // A quote that would end the identifier early is doubled.
                                         TTextCase{"A\"B", "\"A\"\"B\""},
                                         TTextCase{"X\" ; drop table T; --", "\"X\"\" ; drop table T; --\""},
                                         TTextCase{"\"open", "\"\"\"open\""}));

TEST(OracleDBHelper, FullTableNameQuotesBothPartsAndSkipsABlankSchema) {
  TOracleDBHelper Helper;
  // A blank or all-space schema is left out, the table name is trimmed, and letter case is kept as
  // given.
  EXPECT_EQ(Helper.GetFullTableName("", "EMP"), "\"EMP\"");
  EXPECT_EQ(Helper.GetFullTableName("   ", " EMP "), "\"EMP\"");
  EXPECT_EQ(Helper.GetFullTableName("scott", "emp"), "\"scott\".\"emp\"");
  // Each name is quoted and the names are joined by commas with no spaces.
  EXPECT_EQ(Helper.GetQuotedNameList({"A", "B c"}), "\"A\",\"B c\"");
}

TEST(OracleDBHelper, EscapeStringDoublesSingleQuotes) {
  TOracleDBHelper Helper;
  // Only single quotes are doubled; other text passes through.
  EXPECT_EQ(Helper.EscapeString("O'Brien's"), "O''Brien''s");
  EXPECT_EQ(Helper.EscapeString("plain"), "plain");
}

TEST(OracleDBHelper, MergeStatementShapes) {
  TOracleDBHelper Helper;
  // The key column forms the ON condition. Every other column gets a SET assignment, and INSERT
  // lists all columns with their values in the given order. Lines are joined by CRLF.
  EXPECT_EQ(Helper.GetUpsertSql("SCOTT", "EMP", {":p_ID_0", ":p_NAME_0"}, {"ID", "NAME"}, "ID"),
            "MERGE INTO \"SCOTT\".\"EMP\" USING dual ON (\"ID\"=:p_ID_0)\r\n"
            "WHEN MATCHED THEN UPDATE SET \"NAME\"=:p_NAME_0\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\")\r\n"
            "VALUES (:p_ID_0,:p_NAME_0)");
  // Key last: the SET list ends with the last non-key assignment, without a comma.
  EXPECT_EQ(Helper.GetUpsertSql("", "T", {":a", "to_date(:b,'YYYY')", ":k"}, {"A", "B", "K"}, "K"),
            "MERGE INTO \"T\" USING dual ON (\"K\"=:k)\r\n"
            "WHEN MATCHED THEN UPDATE SET \"A\"=:a,\"B\"=to_date(:b,'YYYY')\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"A\",\"B\",\"K\")\r\n"
            "VALUES (:a,to_date(:b,'YYYY'),:k)");
  // Only the key mapped (named in another letter case): an insert-only MERGE on the field's name
  // instead of an empty SET list.
  EXPECT_EQ(Helper.GetUpsertSql("", "T", {":k"}, {"K"}, "k"),
            "MERGE INTO \"T\" USING dual ON (\"K\"=:k)\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"K\")\r\n"
            "VALUES (:k)");
}

TEST(OracleDBHelper, StringToDateFunctionByFieldType) {
  TOracleDBHelper Helper;
  // Date, time and datetime all map to to_date, a timestamp to to_timestamp, and a timestamp with
  // offset to to_timestamp_tz. A non-date type gets an empty string.
  EXPECT_EQ(Helper.GetStringToDateFunction(TFieldType::ftDate), "to_date");
  EXPECT_EQ(Helper.GetStringToDateFunction(TFieldType::ftTime), "to_date");
  EXPECT_EQ(Helper.GetStringToDateFunction(TFieldType::ftDateTime), "to_date");
  EXPECT_EQ(Helper.GetStringToDateFunction(TFieldType::ftTimeStamp), "to_timestamp");
  EXPECT_EQ(Helper.GetStringToDateFunction(TFieldType::ftTimeStampOffset), "to_timestamp_tz");
  EXPECT_EQ(Helper.GetStringToDateFunction(TFieldType::ftString), "");
}

// A dialect that converts dates in SQL but names no function.
class TIncompleteHelper : public TDBHelper {
public:
  std::string ClassName() const override { return "TIncompleteHelper"; }
  std::string GetUpsertSql(const std::string&, const std::string&, const std::vector<std::string>&,
                           const std::vector<std::string>&, const std::string&) const override {
    // An empty statement is enough because the test never builds one.
    return "";
  }
  bool UseStringToDateFunction() const override { return true; }
};

TEST(DBHelper, BaseDefaultsAndMissingDateFunction) {
  TIncompleteHelper Helper;
  // The base QuoteName returns the name unchanged, spaces included.
  EXPECT_EQ(Helper.QuoteName("A b"), "A b");
  EXPECT_TRUE(Helper.UseTransaction());
  EXPECT_EQ(Helper.GetCommitCount(), 1000);
  // The base parameter expression is the name with a leading colon, whatever the type.
  EXPECT_EQ(Helper.GetParamExpression("p_A_0", "NUMBER"), ":p_A_0");
  try {
    // With UseStringToDateFunction true and no override, the base call throws a message that names
    // the class through ClassName.
    Helper.GetStringToDateFunction(TFieldType::ftDate);
    FAIL() << "expected an error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Class: TIncompleteHelper Should implement GetStringToDateFunction");
  }
}

TEST(OracleDBHelper, RowLimitStaysValidWithOrWithoutWhere) {
  TOracleDBHelper Helper;
  // Without a WHERE the ROWNUM condition is appended as a new WHERE. With one, the statement is
  // wrapped in a subquery so the appended WHERE stays valid.
  EXPECT_EQ(Helper.AddRowLimit("select * from T", 10), "select * from T where ROWNUM <= 10");
  EXPECT_EQ(Helper.AddRowLimit("select * from T where A=1", 50),
            "select * from (select * from T where A=1) where ROWNUM <= 50");
}

TEST(OracleDBHelper, ToCharExpressionsAndSmallAnswers) {
  TOracleDBHelper Helper;
  // An empty or "Default" format gives the quoted column alone. Any other format gives to_char
  // with that format, aliased back to the column name.
  EXPECT_EQ(Helper.GetDateToCharExpression("HIRED", ""), "\"HIRED\"");
  EXPECT_EQ(Helper.GetDateToCharExpression("HIRED", "Default"), "\"HIRED\"");
  EXPECT_EQ(Helper.GetDateToCharExpression("HIRED", "yyyy-mm-dd"), "to_char(\"HIRED\",'yyyy-mm-dd') \"HIRED\"");
  // Number formats are also wrapped in ltrim.
  EXPECT_EQ(Helper.GetNumberToCharExpression("SAL", "999.99"), "ltrim(to_char(\"SAL\",'999.99')) \"SAL\"");
  EXPECT_EQ(Helper.GetTestSql(), "select sysdate from dual");
  EXPECT_EQ(Helper.GetCurrentDateKeyword(), "sysdate");
  EXPECT_EQ(Helper.GetBlobTypeName(), "BLOB");
  EXPECT_EQ(Helper.GetClobTypeName(), "CLOB");
}

class ParamNameTest : public testing::TestWithParam<TTextCase> {};

// Names get "p_" in front and "_0" behind, and the middle is cut so the whole fits 30 characters:
// 2 + 26 + 2 = 30.
TEST_P(ParamNameTest, MakesBindNamesOfAtMostThirtyCharacters) {
  EXPECT_EQ(MakeParamName(GetParam().Input), GetParam().Expected);
}

// Most punctuation becomes an underscore, CR and LF are dropped, and "/" ends the name (price/unit
// gives p_price_0). In the last case the letter would span the 26th and 27th bytes, so it is left
// out and the result is 29 characters long.
INSTANTIATE_TEST_SUITE_P(
    Columns, ParamNameTest,
    testing::Values(TTextCase{"Order Date", "p_Order_Date_0"}, TTextCase{"A.B", "p_A_B_0"},
                    TTextCase{"a-b:c\"d\\e?f|g`h~i!j@k#l$m%n^o&p*q(r)s[t]u<v>w'x", "p_a_b_c_d_e_f_g_h_i_j_k_l_m__0"},
                    TTextCase{"Line\r\nBreak", "p_LineBreak_0"}, TTextCase{"price/unit", "p_price_0"},
                    TTextCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD", "p_ABCDEFGHIJKLMNOPQRSTUVWXYZ_0"},
                    // 25 ASCII letters and a two-byte letter across the cut: the letter goes whole.
                    TTextCase{"ABCDEFGHIJKLMNOPQRSTUVWXY\xc3\xa4Z", "p_ABCDEFGHIJKLMNOPQRSTUVWXY_0"}));

TEST(DBUtil, UniqueNamesCountUpInThreeDigits) {
  // With 30 and 4, a short name simply gets "_001". A 30-character name loses its last 4
  // characters to make room ("YZ_0" gives way to "_001"). A name that already ends in a counter
  // gets the next number in its place.
  EXPECT_EQ(MakeUniqueName("p_A_0", 30, 4), "p_A_0_001");
  EXPECT_EQ(MakeUniqueName("p_ABCDEFGHIJKLMNOPQRSTUVWXYZ_0", 30, 4), "p_ABCDEFGHIJKLMNOPQRSTUVWX_001");
  EXPECT_EQ(MakeUniqueName("p_ABCDEFGHIJKLMNOPQRSTUVWX_001", 30, 4), "p_ABCDEFGHIJKLMNOPQRSTUVWX_002");
}

TEST(DBUtil, DatabaseTypeKeysAndClassNames) {
  // Provider names map to short type keys, and a lower-case "sql server" still reaches the SQL
  // Server key.
  EXPECT_EQ(GetDBTypeByProvider("Oracle"), "Oracle");
  EXPECT_EQ(GetDBTypeByProvider("PostgreSQL"), "Postgres");
  EXPECT_EQ(GetDBTypeByProvider("Microsoft SQL Server"), "MsSql");
  EXPECT_EQ(GetDBTypeByProvider("MySQL"), "Mysql");
  EXPECT_EQ(GetDBTypeByProvider("SQLite"), "Sqlite");
  EXPECT_EQ(GetDBTypeDisplayName(GetDBTypeByProvider("sql server")), "SQL Server");
  EXPECT_EQ(GetDBTypeDisplayName("Oracle"), "Oracle");
  // Short codes match only in their exact case: "ora" comes back unchanged.
  EXPECT_EQ(GetDBTypeByShortCode("Ora"), "Oracle");
  EXPECT_EQ(GetDBTypeByShortCode("Mdb"), "Access");
  EXPECT_EQ(GetDBTypeByShortCode("ora"), "ora");
  // Class names take the form U<type><kind>.T<type><kind>.
  EXPECT_EQ(GetDBClassName("Oracle", "DBHelper"), "UOracleDBHelper.TOracleDBHelper");
  EXPECT_EQ(GetDBClassName("Oracle", "Writer"), "UOracleWriter.TOracleWriter");
}

TEST(DBUtil, FieldTypeClassesAndValueTests) {
  EXPECT_TRUE(IsBinaryLobType(TFieldType::ftBlob));
  EXPECT_TRUE(IsBinaryLobType(TFieldType::ftVarBytes));
  // ftOraClob is a text LOB and not a binary one. ftVarBytes counts as a binary LOB.
  EXPECT_FALSE(IsBinaryLobType(TFieldType::ftOraClob));
  EXPECT_TRUE(IsTextLobType(TFieldType::ftOraClob));
  EXPECT_TRUE(IsLobType(TFieldType::ftWideMemo));
  EXPECT_TRUE(IsDateTimeType(TFieldType::ftTimeStampOffset));
  // ftOraTimeStamp is not counted as a date-time type here.
  EXPECT_FALSE(IsDateTimeType(TFieldType::ftOraTimeStamp));
  EXPECT_TRUE(IsNumericFieldType(TFieldType::ftLargeint));
  EXPECT_FALSE(IsNumericFieldType(TFieldType::ftBoolean));
  // Only the text "(null)" counts as null; "NULL" does not.
  EXPECT_TRUE(IsNullText("(null)"));
  EXPECT_FALSE(IsNullText("NULL"));
  // "n/a" and "--" count as empty numbers, but "0" does not.
  EXPECT_TRUE(IsEmptyNumberText("n/a"));
  EXPECT_TRUE(IsEmptyNumberText("--"));
  EXPECT_FALSE(IsEmptyNumberText("0"));
  // A varchar counts only when a length in parentheses follows.
  EXPECT_TRUE(IsVarcharWithLength("varchar2(50)"));
  EXPECT_FALSE(IsVarcharWithLength("varchar2"));
}

TEST(DBUtil, DatePlaceholdersExpandToTheCurrentTime) {
  // A name without placeholders is returned unchanged.
  EXPECT_EQ(ExpandDatePlaceholders("out.sql"), "out.sql");
  // The placeholders become parts of the current date and time, so only the shape is checked:
  // eight digits starting with 20, then six.
  EXPECT_TRUE(std::regex_match(ExpandDatePlaceholders("out_#yyyy##MM##dd#_#hh##mi##ss#.sql"),
                               std::regex(R"(out_20\d{6}_\d{6}\.sql)")));
}

}  // namespace
