// The SQL text handling of the data-access layer that needs no server: parameter names, the
// stand-in rewrites, script splitting, macros, Oracle server addresses and field-type names.
#include <gtest/gtest.h>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/FieldType.h"
#include "db/Query.h"
#include "db/Script.h"
#include "db/SqlLexer.h"
#include "db/oracle/OracleProvider.h"
#include "db/oracle/OracleRewrite.h"

// Concatenating every token's Text must give back the input byte for byte, so the lexer drops and
// adds nothing. Of all the colons here, only :p1 is a bind. The others sit inside a string, a
// q-quote, a quoted name, a '::' cast, a ':=' assignment, a line comment and a block comment.
TEST(SqlLexerTest, TokensGiveTheTextBackAndKeepLiteralsWhole) {
  const std::string Text =
      "select 'it''s :x', q'[a ' :y]', \"Col \"\" :z\", :p1, a::text -- :c\n/* :d */ x := 1.5e3 || N'n' from dual";
  std::string Joined;
  int Binds = 0;
  // Whitespace and comment tokens are appended too, so the equality below fails if any token kind
  // loses its text.
  for (const TSqlToken& T : LexSql(Text)) {
    Joined += T.Text;
    if (T.Kind == TSqlTokenKind::Bind) {
      ++Binds;
      EXPECT_EQ(":p1", T.Text);
    }
  }
  EXPECT_EQ(Text, Joined);
  // A count of exactly one shows that none of the colons inside literals, names, casts or comments
  // was taken as a bind.
  EXPECT_EQ(1, Binds);
}

// Where a text ends inside a literal, a quoted name or a comment, the token that runs to the end
// says so; closed ones, doubled quotes at the end included, do not.
struct TOpenTokenCase {
  // Used by the name generator as the test's name, so each Title must be unique and a valid
  // identifier.
  const char* Title;
  const char* Text;
  TSqlTokenKind Kind;  // of the last token
  // The expected Unterminated flag of the last token only; every earlier token must be closed.
  bool Unterminated;
};

class SqlLexerOpenToken : public ::testing::TestWithParam<TOpenTokenCase> {};

// Checks the kind and flag of the last token, and that no earlier token is marked open, so an open
// token can only run to the end of the text.
TEST_P(SqlLexerOpenToken, LastTokenSaysWhetherItIsClosed) {
  const std::vector<TSqlToken> Tokens = LexSql(GetParam().Text);
  ASSERT_FALSE(Tokens.empty());
  EXPECT_EQ(Tokens.back().Kind, GetParam().Kind);
  EXPECT_EQ(Tokens.back().Unterminated, GetParam().Unterminated);
  // The bound I + 1 < size skips the last token; the assertion above guarantees at least one
  // token.
  for (size_t I = 0; I + 1 < Tokens.size(); ++I) EXPECT_FALSE(Tokens[I].Unterminated) << Tokens[I].Text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlLexerOpenToken,
    ::testing::Values(TOpenTokenCase{"ClosedString", "x 'a''b'", TSqlTokenKind::String, false},
                      TOpenTokenCase{"StringEndingInDoubledQuote", "x 'a''", TSqlTokenKind::String, true},
                      TOpenTokenCase{"LoneQuote", "x '", TSqlTokenKind::String, true},
                      TOpenTokenCase{"ClosedQQuote", "x q'[it's]'", TSqlTokenKind::String, false},
                      TOpenTokenCase{"OpenQQuote", "x q'[it's]", TSqlTokenKind::String, true},
                      TOpenTokenCase{"ClosedName", "x \"A\"\"B\"", TSqlTokenKind::QuotedName, false},
                      TOpenTokenCase{"NameEndingInDoubledQuote", "x \"A\"\"", TSqlTokenKind::QuotedName, true},
                      TOpenTokenCase{"ClosedComment", "x /* c */", TSqlTokenKind::BlockComment, false},
                      TOpenTokenCase{"OpenComment", "x /* c *", TSqlTokenKind::BlockComment, true},
                      TOpenTokenCase{"SlashStarSlash", "x /*/", TSqlTokenKind::BlockComment, true},
                      TOpenTokenCase{"LineCommentNeedsNoEnd", "x -- c", TSqlTokenKind::LineComment, false}),
    [](const auto& Info) { return std::string(Info.param.Title); });

// StoredName uppercases a bare word and strips the quotes of a quoted name, collapsing each
// doubled quote to one. It does this even for a name left open at the end of the text.
TEST(SqlLexerTest, StoredNamesFoldBareWordsAndUnquoteQuotedOnes) {
  const std::vector<TSqlToken> T = LexSql("Orders \"Mixed\"\"Case\" \"open\"\"");
  // Five tokens, because the two blanks are tokens of their own; the names are at indices 0, 2 and
  // 4.
  ASSERT_EQ(T.size(), 5u);
  EXPECT_EQ(StoredName(T[0]), "ORDERS");
  EXPECT_EQ(StoredName(T[2]), "Mixed\"Case");
  EXPECT_EQ(StoredName(T[4]), "open\"");
}

// FindParamNames returns each name once, in first-seen order, keeping its first spelling. :A
// repeats :a, so only "a" appears. Names inside literals, quoted names and comments are skipped,
// and the case of p_Order_Date_0 is kept.
TEST(QueryParamTest, NamesOutsideLiteralsOnceEachWithoutRegardToCase) {
  EXPECT_EQ((std::vector<std::string>{"a", "d", "p_Order_Date_0"}),
            TQuery::FindParamNames("select :a, :A, ':b', \":c\", :d, :p_Order_Date_0 from t /* :e */ -- :f"));
  // Neither '::' nor ':=' starts a parameter name.
  EXPECT_TRUE(TQuery::FindParamNames("select a::text, x := 1 from t").empty());
}

// SetSQL with new text rebuilds the parameter list in the new text's order. Here b comes first
// because it appears first. A name that stays keeps its value and type.
TEST(QueryParamTest, RebuildingKeepsValuesOfNamesThatStay) {
  TQuery Q;
  Q.SetSQL("insert into t values (:a, :b)");
  // Lookup ignores case: the value set through "A" is read back through "a".
  Q.ParamByName("A").SetAsInteger(7);
  Q.SetSQL("update t set x = :b where y = :a");
  // Exactly two parameters remain, so nothing is left over from the earlier text.
  ASSERT_EQ(2, Q.Params().Count());
  EXPECT_EQ("b", Q.Params().Items(0).Name());
  EXPECT_EQ("7", Q.ParamByName("a").AsString());
  EXPECT_EQ(TFieldType::ftInteger, Q.ParamByName("a").DataType());
  // A name absent from the current text raises rather than creating a parameter.
  EXPECT_THROW(Q.ParamByName("c"), Exception);
}

struct TRewriteCase {
  const char* In;
  const char* Out;
};

class OracleRewriteTest : public ::testing::TestWithParam<TRewriteCase> {};

// Only the Sql member of the rewrite result is compared here.
TEST_P(OracleRewriteTest, RewritesOnlyWhatTheStandinCannotRead) {
  EXPECT_EQ(GetParam().Out, RewriteOracleSql(GetParam().In).Sql);
}

// Bare SYSDATE and SYSTIMESTAMP gain parentheses; literals, quoted or qualified names and comments
// are left alone. Binds become $n by first appearance, ignoring case, and repeats reuse their
// number (:a, :B, :a gives $1, $2, $1). An empty literal becomes NULL, except inside a q-quote.
// ROWNUM <= 50 becomes LIMIT 50, and ROWNUM < :n becomes LIMIT ($1)-1. Unquoted sequence,
// constraint and index names are uppercased and quoted. Type clauses are mapped, for example
// number(*,0) to numeric(38,0), and a dropped qualifier leaves its blank behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, OracleRewriteTest,
    ::testing::Values(
        TRewriteCase{"select sysdate from dual", "select sysdate() from dual"},
        TRewriteCase{"select SYSDATE, systimestamp, sysdate() from dual", "select sysdate(), systimestamp(), sysdate() from dual"},
        TRewriteCase{"select 'sysdate', \"SYSDATE\", t.sysdate from t -- sysdate", "select 'sysdate', \"SYSDATE\", t.sysdate from t -- sysdate"},
        TRewriteCase{"insert into t values (:a, :B, :a, ':a', \":a\")", "insert into t values ($1, $2, $1, ':a', \":a\")"},
        TRewriteCase{"update t set x = 'it''s :x' || :y where k = :k /* :z */", "update t set x = 'it''s :x' || $1 where k = $2 /* :z */"},
        TRewriteCase{"insert into t values ('', 'a', q'['']')", "insert into t values (NULL, 'a', q'['']')"},
        TRewriteCase{"select * from t where ROWNUM <= 50", "select * from t LIMIT 50"},
        TRewriteCase{"insert into t values (s.NEXTVAL, \"S\".\"Q\".currval, 'x.currval', u.\"q\".nextval)",
                     "insert into t values (nextval('\"S\"'), currval('\"S\".\"Q\"'), 'x.currval', nextval('\"U\".\"q\"'))"},
        TRewriteCase{"create sequence s_seq", "create sequence \"S_SEQ\""},
        TRewriteCase{"CREATE SEQUENCE u.s_seq START WITH 5", "CREATE SEQUENCE \"U\".\"S_SEQ\" START WITH 5"},
        TRewriteCase{"drop sequence \"U\".s", "drop sequence \"U\".\"S\""},
        TRewriteCase{"alter sequence s increment by 2", "alter sequence \"S\" increment by 2"},
        TRewriteCase{"select * from (select a from t where b in (1)) where ROWNUM < :n", "select * from (select a from t where b in (1)) LIMIT ($1)-1"},
        TRewriteCase{"create table \"T\" (\"A\" number(10,2), \"B\" number(*,0), \"C\" number, \"D\" varchar2(20 char), \"E\" nvarchar2(20))",
                     "create table \"T\" (\"A\" numeric(10,2), \"B\" numeric(38,0), \"C\" number, \"D\" varchar(20 ), \"E\" nvarchar2(20))"},
        TRewriteCase{"create table t (a varchar2(20 byte), b long raw, c float(126), d float(10))",
                     "create table t (a varchar2(20 ), b blob , c number, d float(10))"},
        TRewriteCase{"create table t (a timestamp with local time zone, b interval day(3) to second)",
                     "create table t (a timestamp with  time zone, b interval day to second)"},
        TRewriteCase{"create table t (a number, CONSTRAINT pk_t PRIMARY KEY(\"A\"))", "create table t (a number, CONSTRAINT \"PK_T\" PRIMARY KEY(\"A\"))"},
        TRewriteCase{"create unique index ix_Name_T on \"S\".\"T\" (\"NAME\")", "create unique index \"IX_NAME_T\" on \"S\".\"T\" (\"NAME\")"},
        TRewriteCase{"create index \"ix_q\" on t (a)", "create index \"ix_q\" on t (a)"},
        TRewriteCase{"drop index ix_a", "drop index \"IX_A\""},
        TRewriteCase{"drop table \"T\" cascade constraints purge", "drop table \"T\" cascade  "},
        TRewriteCase{"select a::text, cast(b as number(5)) from t", "select a::text, cast(b as numeric(5)) from t"},
        // A date the client has read, in its one exact model, is cast; any other model is the server's to read.
        TRewriteCase{"insert into t values (coalesce(to_date(:d,'FXYYYY-MM-DD HH24:MI:SS'),to_date(:e,'DD/MM/YYYY')))",
                     "insert into t values (coalesce(CAST($1 AS timestamp(0))::oracle.date,to_date($2,'DD/MM/YYYY')))"},
        TRewriteCase{"select TO_DATE ( :d , 'fxyyyy-mm-dd hh24:mi:ss' ) from dual",
                     "select CAST ( $1  AS timestamp(0)  )::oracle.date from dual"},
        TRewriteCase{"select to_date(:d,'YYYY-MM-DD HH24:MI:SS'), to_date('2024-01-02','FXYYYY-MM-DD HH24:MI:SS') from dual",
                     "select to_date($1,'YYYY-MM-DD HH24:MI:SS'), to_date('2024-01-02','FXYYYY-MM-DD HH24:MI:SS') from dual"},
        TRewriteCase{"MERGE INTO \"T\" USING dual ON (\"ID\"=:p_ID_0)\r\nWHEN MATCHED THEN UPDATE SET \"N\"=:p_N_0\r\n"
                     "WHEN NOT MATCHED THEN INSERT (\"ID\",\"N\")\r\nVALUES (:p_ID_0,:p_N_0)",
                     "MERGE INTO \"T\" USING dual ON (\"ID\"=$1)\r\nWHEN MATCHED THEN UPDATE SET \"N\"=$2\r\n"
                     "WHEN NOT MATCHED THEN INSERT (\"ID\",\"N\")\r\nVALUES ($1,$2)"}));

// R.Binds lists distinct names in first-seen order, ignoring case. :NAME repeats :Name, so only
// the first spelling is kept.
TEST(OracleRewriteTest, BindNamesAndStatementKinds) {
  const TOracleRewrite R = RewriteOracleSql("update t set a = :Name, b = :other where c = :NAME");
  EXPECT_EQ((std::vector<std::string>{"Name", "other"}), R.Binds);
  EXPECT_EQ(TOracleStatementKind::Dml, R.Kind);
  // An UPDATE has no VALUES row to repeat, so it cannot become a multi-row insert.
  EXPECT_FALSE(R.CanInsertMultiRow());
  // Leading blanks and comments are skipped before the statement kind is read. WITH counts as a
  // query, and TRUNCATE as DDL.
  struct {
    const char* Sql;
    TOracleStatementKind Kind;
  } const Kinds[] = {{"  with x as (select 1 from dual) select * from x", TOracleStatementKind::Query},
                     {"truncate table t", TOracleStatementKind::Ddl},
                     {"commit work", TOracleStatementKind::Commit},
                     {"rollback", TOracleStatementKind::Rollback},
                     {"rollback to savepoint a", TOracleStatementKind::Transaction},
                     {"/* c */ MERGE into t using dual on (1=1) when matched then update set a=1", TOracleStatementKind::Dml}};
  // "rollback to savepoint" is classed as Transaction, not as a plain Rollback.
  for (const auto& K : Kinds) EXPECT_EQ(K.Kind, OracleStatementKind(K.Sql)) << K.Sql;
}

// MultiRowInsertSql(n) repeats the VALUES tuple n times and renumbers each copy's binds. With 2
// distinct binds, row 0 uses $1,$2,$1 and row 1 uses $3,$4,$3. Text after the tuple, here the
// trailing blank, is kept.
TEST(OracleRewriteTest, MultiRowInsertNumbersTheBindsOfEachRow) {
  const TOracleRewrite R =
      RewriteOracleSql("insert into \"T\" (\"A\",\"B\",\"C\") \r\n  values (:p_A_0,to_date(:p_B_0,'YYYY-MM-DD'),:p_A_0) ");
  // The form is only offered for a single-row INSERT ... VALUES, as the two rejected cases below
  // show.
  ASSERT_TRUE(R.CanInsertMultiRow());
  EXPECT_EQ("insert into \"T\" (\"A\",\"B\",\"C\") \r\n  values ($1,to_date($2,'YYYY-MM-DD'),$1),($3,to_date($4,'YYYY-MM-DD'),$3) ",
            R.MultiRowInsertSql(2));
  // ArrayInsertSql takes one array type per distinct bind, in bind order. It turns VALUES into a
  // SELECT over unnest aliased tav_u(c1, c2), so each use of bind k reads tav_u.ck.
  EXPECT_EQ("insert into \"T\" (\"A\",\"B\",\"C\") \r\n  SELECT tav_u.c1,to_date(tav_u.c2,'YYYY-MM-DD'),tav_u.c1 FROM "
            "unnest($1::numeric[], $2::text[]) AS tav_u(c1, c2) ",
            R.ArrayInsertSql({"numeric", "text"}));
  // A SELECT source, or a RETURNING ... INTO clause, rules out both multi-row forms.
  EXPECT_FALSE(RewriteOracleSql("insert into t select :a from dual").CanInsertMultiRow());
  EXPECT_FALSE(RewriteOracleSql("insert into t (a) values (:a) returning a into :b").CanInsertMultiRow());
}

// The copy form needs a plain column list, with one bind or one client-read date per column. Bind
// and Fallback index R.Binds, and -1 means no fallback. Binds are p_A_0=0, B=1, C=2, D=3 and
// D_T=4, so D's fallback is 4.
TEST(OracleRewriteTest, CopyFormNamesTableColumnsAndTheBindOfEachValue) {
  const TOracleRewrite R = RewriteOracleSql(
      "insert into \"S\".\"T\" (\"A\", b,\"C\",\"D\") \r\n  values (:p_A_0, :B, to_date(:C,'fxyyyy-mm-dd hh24:mi:ss'),"
      "coalesce(to_date(:D,'FXYYYY-MM-DD HH24:MI:SS'),to_date(:D_T,'DD/MM/YYYY'))) ");
  // The table text is kept as written, quotes and schema included.
  EXPECT_EQ("\"S\".\"T\"", R.CopyTable);
  // The blank after each comma is removed, but the quoting and case of every column are kept.
  EXPECT_EQ("\"A\",b,\"C\",\"D\"", R.CopyColumns);
  ASSERT_EQ(4u, R.CopyValues.size());
  // Only D has a coalesce with a second to_date; its text bind is the fallback.
  const int Binds[] = {0, 1, 2, 3}, Fallbacks[] = {-1, -1, -1, 4};
  const bool Dates[] = {false, false, true, true};
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(Binds[I], R.CopyValues[I].Bind) << I;
    EXPECT_EQ(Dates[I], R.CopyValues[I].DateCast) << I;
    EXPECT_EQ(Fallbacks[I], R.CopyValues[I].Fallback) << I;
  }
  // A timestamp read by the client is cast, alone or before the column's own conversion.
  const TOracleRewrite Stamps = RewriteOracleSql(
      "insert into t (a, b) values (to_timestamp(:a,'FXYYYY-MM-DD HH24:MI:SS.FF9'),"
      "coalesce(to_timestamp(:b,'FXYYYY-MM-DD HH24:MI:SS.FF9'),to_timestamp(:b_t,'DD/MM/YYYY HH24:MI:SS.FF3')))");
  // A timestamp model with FF9 is cast to a plain timestamp, with neither the (0) precision nor
  // the ::oracle.date a date gets. The fallback's own to_timestamp is left for the server.
  EXPECT_EQ("insert into t (a, b) values (CAST($1 AS timestamp),coalesce(CAST($2 AS timestamp),"
            "to_timestamp($3,'DD/MM/YYYY HH24:MI:SS.FF3')))",
            Stamps.Sql);
  ASSERT_EQ(2u, Stamps.CopyValues.size());
  // Both values are timestamp casts and neither is a date cast; each value carries one flag or the
  // other.
  for (const TCopyValue& V : Stamps.CopyValues) {
    EXPECT_TRUE(V.TimestampCast);
    EXPECT_FALSE(V.DateCast);
  }
  EXPECT_EQ(-1, Stamps.CopyValues[0].Fallback);
  // Binds are a=0, b=1 and b_t=2, so the second column's fallback is 2.
  EXPECT_EQ(2, Stamps.CopyValues[1].Fallback);
  // A date's model in TO_TIMESTAMP, or a timestamp's in TO_DATE, is no canonical value.
  for (const char* Sql : {"insert into t (a) values (to_timestamp(:a,'FXYYYY-MM-DD HH24:MI:SS'))",
                          "insert into t (a) values (to_date(:a,'FXYYYY-MM-DD HH24:MI:SS.FF9'))"})
    EXPECT_TRUE(RewriteOracleSql(Sql).CopyTable.empty()) << Sql;
  // :X repeats :x because names compare without regard to case. The third column therefore reuses
  // bind 0 and adds no new bind.
  const TOracleRewrite Twice = RewriteOracleSql("insert into t (a, b, c) values (:x, :y, :X)");
  ASSERT_EQ(3u, Twice.CopyValues.size());
  EXPECT_EQ(0, Twice.CopyValues[2].Bind);
  // Values the server computes, a model it reads, no column list, an alias, counts that differ.
  for (const char* Sql : {"insert into t values (:a)", "insert into t (a) values (:a + 1)",
                          "insert into t (a) values (to_date(:a,'YYYY-MM-DD'))", "insert into t x (a) values (:a)",
                          "insert into t (a, b) values (:a)", "insert into t (a) values (:a, :b)",
                          "insert into t (a) values (coalesce(to_date(:a,'FXYYYY-MM-DD HH24:MI:SS'),sysdate))",
                          "insert into t (a) values (s.to_date(:a,'FXYYYY-MM-DD HH24:MI:SS'))",
                          "insert into t (a, b) values (:a, 'x')", "insert into t (a) select :a from dual"})
    EXPECT_TRUE(RewriteOracleSql(Sql).CopyTable.empty()) << Sql;
}

// A semicolon outside literals ends a statement, and empty statements are dropped. A line holding
// only "/", even with blanks around it, also ends a statement; a slash inside a line is just
// division. A PL/SQL block keeps its inner semicolons and its final "end;" until the "/". DEFINE
// and prompt lines are not sent, and macros are left as written.
TEST(ScriptTest, SplitsLikeOracleTools) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Statements;
  };
  const TCase Cases[] = {
      {"insert into t values (1);\r\ninsert into t values (';');", {"insert into t values (1)", "insert into t values (';')"}},
      {"-- note; not a statement\nselect 1 from dual ; ; ", {"select 1 from dual"}},
      {"select 10 / 2 from dual\n/\nselect 2 from dual", {"select 10 / 2 from dual", "select 2 from dual"}},
      {"create or replace procedure p is\nbegin\n  null;\nend;\n/\nselect 1 from dual;",
       {"create or replace procedure p is\nbegin\n  null;\nend;", "select 1 from dual"}},
      {"DECLARE\n  x number;\nBEGIN\n  x := 1;\nEND;\n  /  \n", {"DECLARE\n  x number;\nBEGIN\n  x := 1;\nEND;"}},
      {"DEFINE tab=EMP\nselect * from &&tab;\nprompt done;\n", {"select * from &&tab"}},
      {"/* header */\n\n", {}},
  };
  // Only the SQL text of each statement is compared here; line numbers are checked below.
  for (const TCase& Case : Cases) {
    std::vector<std::string> Got;
    for (const TScriptStatement& S : TScript::SplitStatements(Case.Text)) Got.push_back(S.SQL);
    EXPECT_EQ(Case.Statements, Got) << Case.Text;
  }
  const auto S = TScript::SplitStatements("select 1 from dual;\n\n-- c\nbegin null; end;\n/\n");
  ASSERT_EQ(2u, S.size());
  EXPECT_EQ(4, S[1].StartLine);
  // Only the block is flagged as PL/SQL; the plain select ends at its semicolon and is not.
  EXPECT_TRUE(S[1].IsPlSqlBlock);
  EXPECT_FALSE(S[0].IsPlSqlBlock);
}

TEST(ScriptTest, StatementsKnowTheLineTheyStartOn) {
  // Line breaks inside literals, quoted names and comments count; CR LF counts once; a statement
  // starts at its first token, not at the blank lines or comments before it.
  const std::string Text =
      "select 1 from dual;\r\n"                       // line 1
      "insert into t values ('a\nb');\n"              // 2-3
      "\n/* two\nlines */ update t set \"x\ny\" = 1;"  // 4-7, the statement starts on 6
      " delete from t;\n"                             // 7
      "-- c\n"                                        // 8
      "begin\n  null;\nend;\n/\n"                    // 9-12
      "DEFINE a=1\n"                                  // 13 (not sent)
      "\n\n  select 2\n  from dual";                  // 14-17, the statement starts on 16
  // Only the first six characters are kept, enough to tell the statements apart; the block's
  // includes its line break.
  std::vector<std::pair<int, std::string>> Got;
  for (const TScriptStatement& S : TScript::SplitStatements(Text)) Got.emplace_back(S.StartLine, S.SQL.substr(0, 6));
  const std::vector<std::pair<int, std::string>> Expected = {
      {1, "select"}, {2, "insert"}, {6, "update"}, {7, "delete"}, {9, "begin\n"}, {16, "select"}};
  EXPECT_EQ(Expected, Got);
}

// FindMacros lists & and && names outside literals and comments, each once and in first-seen
// order. &A repeats &a.
TEST(ScriptTest, MacrosOutsideLiteralsAndComments) {
  const std::string Text = "select &a, &&b, '&c', \"&d\" from &A -- &e\n";
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), TScript::FindMacros(Text));
  TStringList Values;
  Values.SetValue("a", "1");
  // ReplaceMacros matches names without regard to case, so both &a and &A become 1. &&b has no
  // value and is left as written, as are the literal, the quoted name and the comment.
  EXPECT_EQ("select 1, &&b, '&c', \"&d\" from 1 -- &e\n", TScript::ReplaceMacros(Text, Values));
  TScript S;
  S.SetSQL(Text);
  // Macro values belong to the script, not to its text.
  S.Macros().SetValue("b", "T");
  // Replacing the text keeps the value of b set above.
  S.SetSQL("select &b from dual");
  EXPECT_EQ("T", S.Macros().Values("b"));
  ASSERT_EQ(1u, S.Statements().size());
  // Statements() applies the macro values when it splits the text.
  EXPECT_EQ("select T from dual", S.Statements()[0].SQL);
}

// Recognised forms are host:port:SID, host:port/service, host:SID and host/service, with 1521 when
// no port is given. A nonzero Port overrides the text's port, and Database supplies a SID the text
// lacks. A descriptor is parsed for its host, port and SID or service, and kept whole as Alias. A
// name like SALES.EAST is taken as an alias only, not a direct address.
TEST(OracleAddressTest, ServerTextPortAndDatabase) {
  struct TCase {
    const char* Server;
    int Port;
    const char* Database;
    bool Direct;
    const char* Host;
    int WantPort;
    const char* Sid;
    const char* Alias;
    // Defaults to false, so the SID cases can leave it out.
    bool ServiceName = false;
  };
  const TCase Cases[] = {
      {"db1:1522:ORCL", 0, "", true, "db1", 1522, "ORCL", ""},
      {"db1:1522/sales.example", 0, "", true, "db1", 1522, "sales.example", "", true},
      {"db1:ORCL", 0, "", true, "db1", 1521, "ORCL", ""},
      {"db1:1522:ORCL", 4217, "", true, "db1", 4217, "ORCL", ""},
      {"127.0.0.1", 4217, "ORCL", true, "127.0.0.1", 4217, "ORCL", ""},
      {"SALES.EAST", 0, "", false, "", 1521, "", "SALES.EAST"},
      {"db1:1522", 0, "ORCL", true, "db1", 1522, "ORCL", ""},
      {"db1/sales.example", 0, "", true, "db1", 1521, "sales.example", "", true},
      {"db1/sales.example", 4217, "", true, "db1", 4217, "sales.example", "", true},
      {"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1522))(CONNECT_DATA=(SERVICE_NAME=s1)))", 0, "", false,
       "db1", 1522, "s1", "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1522))(CONNECT_DATA=(SERVICE_NAME=s1)))",
       true},
      {"(description = (address = (protocol = tcp)(host = db1))(connect_data = (sid = ORCL)))", 0, "", false, "db1",
       1521, "ORCL", "(description = (address = (protocol = tcp)(host = db1))(connect_data = (sid = ORCL)))"},
  };
  for (const TCase& C : Cases) {
    TConnectParams P;
    P.Server = C.Server;
    P.Port = C.Port;
    P.Database = C.Database;
    // The parser reads only the Server, Port and Database set just above.
    const TOracleAddress A = ParseOracleAddress(P);
    EXPECT_EQ(C.Direct, A.Direct) << C.Server;
    EXPECT_EQ(C.Host, A.Host) << C.Server;
    EXPECT_EQ(C.WantPort, A.Port) << C.Server;
    EXPECT_EQ(C.Sid, A.Sid) << C.Server;
    EXPECT_EQ(C.Alias, A.Alias) << C.Server;
    EXPECT_EQ(C.ServiceName, A.ServiceName) << C.Server;
  }
  // OracleUserName trims blanks and uppercases a bare name. A quoted name loses its quotes, with
  // each doubled quote collapsed to one.
  EXPECT_EQ("SCOTT", OracleUserName(" scott "));
  EXPECT_EQ("Mixed\"Case", OracleUserName("\"Mixed\"\"Case\""));
}

// A server text pointed at another host and port (an SSH tunnel's local end) keeps its form and
// its SID or service name; a text that names no single host gives the empty text.
struct TRelocateCase {
  // Used as the generated test name, so each value must be unique and a valid identifier.
  const char* Name;
  const char* Server;
  // A nonzero value overrides the port written in the text, as the PortApart case shows.
  int Port;  // the connection's port apart from the text
  const char* Database;
  // The port the original address is parsed to; 1521 where neither the text nor Port gives one.
  int RemotePort;      // the port the text reaches
  const char* Moved;   // the text at 127.0.0.1:4217
};

// Each case is parsed first and then moved, so a parse failure shows before the move is checked.
class OracleServerTextAtTest : public ::testing::TestWithParam<TRelocateCase> {};

TEST_P(OracleServerTextAtTest, KeepsFormAndServiceOrSid) {
  const TRelocateCase& C = GetParam();
  TConnectParams P;
  P.Server = C.Server;
  P.Port = C.Port;
  P.Database = C.Database;
  const TOracleAddress A = ParseOracleAddress(P);
  EXPECT_EQ(C.RemotePort, A.Port);
  // An empty result means the address names no single host and cannot be moved.
  const std::string Moved = OracleServerTextAt(A, "127.0.0.1", 4217);
  EXPECT_EQ(C.Moved, Moved);
  // There is nothing to parse back for an address that cannot be moved.
  if (Moved.empty()) return;
  // The moved text reads back as the same SID or service at the new end.
  TConnectParams Back;
  // Port and Database stay at their defaults here, so the moved text alone must carry the new port
  // and the SID or service.
  Back.Server = Moved;
  const TOracleAddress B = ParseOracleAddress(Back);
  EXPECT_EQ("127.0.0.1", B.Host);
  EXPECT_EQ(4217, B.Port);
  // A SID that came from Database in the original now has to come from the text itself.
  EXPECT_EQ(A.Sid, B.Sid);
  EXPECT_EQ(A.ServiceName, B.ServiceName);
}

// Service forms always gain the explicit new port. A SID given apart from the text is appended to
// it. A descriptor has its HOST and PORT values replaced in place, keeping order and blanks, and
// gains a PORT after HOST where it had none. An address list or an alias gives the empty text.
INSTANTIATE_TEST_SUITE_P(
    Forms, OracleServerTextAtTest,
    ::testing::Values(
        TRelocateCase{"HostPortSid", "db1:1522:ORCL", 0, "", 1522, "127.0.0.1:4217:ORCL"},
        TRelocateCase{"HostPortService", "db1:1522/sales.example", 0, "", 1522, "127.0.0.1:4217/sales.example"},
        TRelocateCase{"HostService", "db1/sales.example", 0, "", 1521, "127.0.0.1:4217/sales.example"},
        TRelocateCase{"HostSid", "db1:ORCL", 0, "", 1521, "127.0.0.1:4217:ORCL"},
        TRelocateCase{"HostPort", "db1:1522", 0, "", 1522, "127.0.0.1:4217"},
        TRelocateCase{"HostPortWithDatabase", "db1:1522", 0, "ORCL", 1522, "127.0.0.1:4217:ORCL"},
        TRelocateCase{"PortApart", "db1:1522:ORCL", 1600, "", 1600, "127.0.0.1:4217:ORCL"},
        TRelocateCase{"HostAndSidApart", "db1", 1600, "ORCL", 1600, "127.0.0.1:4217:ORCL"},
        TRelocateCase{"Descriptor",
                      "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1522))(CONNECT_DATA=(SERVICE_NAME=s1)))", 0,
                      "", 1522,
                      "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=4217))(CONNECT_DATA=(SERVICE_NAME=s1)))"},
        TRelocateCase{"DescriptorPortFirstWithBlanks",
                      "(DESCRIPTION = (ADDRESS = (PORT = 1522) (HOST = db1.example) (PROTOCOL = TCP)) "
                      "(CONNECT_DATA = (SERVER = DEDICATED) (SID = ORCL)))",
                      0, "", 1522,
                      "(DESCRIPTION = (ADDRESS = (PORT = 4217) (HOST = 127.0.0.1) (PROTOCOL = TCP)) "
                      "(CONNECT_DATA = (SERVER = DEDICATED) (SID = ORCL)))"},
        TRelocateCase{"DescriptorWithoutPort", "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1))(CONNECT_DATA=(SID=X)))",
                      0, "", 1521, "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=4217))(CONNECT_DATA=(SID=X)))"},
        TRelocateCase{"DescriptorWithTwoAddresses",
                      "(DESCRIPTION=(ADDRESS_LIST=(ADDRESS=(PROTOCOL=TCP)(HOST=a)(PORT=1521))(ADDRESS=(PROTOCOL=TCP)"
                      "(HOST=b)(PORT=1521)))(CONNECT_DATA=(SERVICE_NAME=s1)))",
                      0, "", 1521, ""},
        TRelocateCase{"Alias", "SALES.EAST", 0, "", 1521, ""}),
    [](const ::testing::TestParamInfo<TRelocateCase>& I) { return std::string(I.param.Name); });

// Every enumerator from 0 to FIELD_TYPE_COUNT - 1 must survive name and back. StrToFieldType
// ignores case and returns ftUnknown for an unknown name rather than failing. The last two checks
// pin the relative order of three enumerators, so reordering them fails this test.
TEST(FieldTypeTest, NamesRoundTripInEnumerationOrder) {
  for (int I = 0; I < FIELD_TYPE_COUNT; ++I) {
    const TFieldType T = static_cast<TFieldType>(I);
    // Starts at ftUnknown so a failed parse still leaves a defined value to report.
    TFieldType Back = TFieldType::ftUnknown;
    ASSERT_TRUE(TryStrToFieldType(FieldTypeName(T), Back)) << I;
    EXPECT_EQ(T, Back);
  }
  EXPECT_EQ(TFieldType::ftTimeStampOffset, StrToFieldType("fttimestampoffset"));
  EXPECT_EQ(TFieldType::ftUnknown, StrToFieldType("ftNoSuchType"));
  EXPECT_LT(static_cast<int>(TFieldType::ftWideMemo), static_cast<int>(TFieldType::ftShortint));
  EXPECT_LT(static_cast<int>(TFieldType::ftShortint), static_cast<int>(TFieldType::ftTimeStampOffset));
}

TEST(OracleTransportTest, ClientTransportWithoutLibraryNamesInstantClient) {
  // setenv returns 0 on success; overwrite is 1, so any existing value of the variable is replaced
  // with "oci".
  ASSERT_EQ(0, setenv(ORACLE_TRANSPORT_ENV, "oci", 1));
  TConnection C;
  C.SetProviderName("Oracle");
  C.SetServer("db1:1521:ORCL");
  // FAIL() only runs if Open returns; the expected path leaves through the catch.
  try {
    C.Open();
    FAIL() << "opened without the Oracle client";
  } catch (const EDatabaseError& E) {
    // The message must mention both the Instant Client and LD_LIBRARY_PATH; each check prints the
    // whole message on failure.
    EXPECT_NE(std::string::npos, E.Message().find("Instant Client")) << E.Message();
    EXPECT_NE(std::string::npos, E.Message().find("LD_LIBRARY_PATH")) << E.Message();
  }
  TConnection Unknown;
  Unknown.SetProviderName("NoSuchProvider");
  // An unknown provider name also makes Open raise EDatabaseError.
  EXPECT_THROW(Unknown.Open(), EDatabaseError);
}
