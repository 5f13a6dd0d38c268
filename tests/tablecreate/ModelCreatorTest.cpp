// The model creator's reading of a statement's head (what it creates, or refuses to run) and its
// check of a whole list before the first statement runs.
#include "tablecreate/ModelCreator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dest/oracle/SqlExecutor.h"

namespace {

struct THeadCase {
  const char* Title;
  const char* Statement;
  const char* Kind;     // of the object created ("" for ALTER TABLE)
  const char* Name;     // as written; "" when refused
  const char* Refusal;  // the start of the refusal's message; "" when taken
};

void PrintTo(const THeadCase& C, std::ostream* Os) { *Os << C.Title; }

class ModelCreatorHead : public ::testing::TestWithParam<THeadCase> {};

TEST_P(ModelCreatorHead, ReadsWhatTheStatementCreates) {
  const THeadCase& C = GetParam();
  if (*C.Refusal) {
    try {
      TModelCreator::CreatedBy(C.Statement);
      FAIL() << "taken: " << C.Statement;
    } catch (const EModelCreateError& E) {
      EXPECT_EQ(std::string(E.what()).rfind(C.Refusal, 0), 0u) << E.what();
      EXPECT_EQ(E.Statement(), "");
      EXPECT_TRUE(E.CleanedUp());
    }
    return;
  }
  const TCreatedObject Object = TModelCreator::CreatedBy(C.Statement);
  EXPECT_EQ(Object.Kind, C.Kind);
  EXPECT_EQ(Object.Name, C.Name);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ModelCreatorHead,
    ::testing::Values(
        THeadCase{"Table", "create table T (a number)", "TABLE", "T", ""},
        THeadCase{"QuotedQualifiedName", "CREATE TABLE \"S\".\"A\"\"B\" (x number);", "TABLE", "\"S\".\"A\"\"B\"", ""},
        THeadCase{"TemporaryTable", "create global temporary table tmp (x number)", "TABLE", "tmp", ""},
        THeadCase{"UniqueIndex", "create unique index ix on t (a)", "INDEX", "ix", ""},
        THeadCase{"SequenceAfterComments", "/* head */ create -- a\n sequence s.q", "SEQUENCE", "s.q", ""},
        THeadCase{"AlterTable", "alter table \"T\" add constraint c unique (a)", "", "\"T\"", ""},
        THeadCase{"SemicolonInLiteral", "create table T (a varchar2(3) default ';')", "TABLE", "T", ""},
        THeadCase{"SemicolonInQQuote", "create table T (a varchar2(9) default q'[it's;]')", "TABLE", "T", ""},
        THeadCase{"ClosingSemicolonAndComment", "create table T (a number); -- done\n", "TABLE", "T", ""},
        THeadCase{"Empty", "", "", "", "An empty statement"},
        THeadCase{"OnlyAComment", "-- nothing\n", "", "", "An empty statement"},
        THeadCase{"Drop", "drop table T", "", "", "Only CREATE TABLE, CREATE SEQUENCE, CREATE INDEX and ALTER TABLE"},
        THeadCase{"View", "create view V as select 1 x from dual", "", "",
                  "Only CREATE TABLE, CREATE SEQUENCE, CREATE INDEX and ALTER TABLE"},
        THeadCase{"TwoStatements", "create table T (a number); drop table U", "", "", "Only one statement at a time"},
        THeadCase{"OpenComment", "create table T (a number) /* open", "", "", "A comment is not closed"},
        THeadCase{"OpenQuotedName", "create table \"T (a number)", "", "", "A quote is not closed"},
        THeadCase{"OpenLiteral", "create table T (a varchar2(3) default 'x)", "", "", "A quote is not closed"},
        THeadCase{"NoName", "create table (a number)", "", "", "The statement names no object"},
        THeadCase{"AlterNoName", "alter table ;", "", "", "The statement names no table"}),
    [](const auto& Info) { return std::string(Info.param.Title); });

// Records the statements it is given and runs none of them.
class TRecordingExecutor : public TSqlExecutor {
public:
  bool Execute(const std::string& Script) override {
    Statements.push_back(Script);
    return true;
  }
  std::vector<std::string> Statements;
};

// An ALTER TABLE runs only on a table the same list creates before it, compared by the name the
// server stores (a bare name in upper case, a quoted one as written).
TEST(ModelCreator, AlterTableOnlyOfATableCreatedBeforeIt) {
  struct TCase {
    std::vector<std::string> Statements;
    bool Runs;
  };
  const TCase Cases[] = {
      {{"create table orders (a number)", "alter table \"ORDERS\" add constraint c unique (a)"}, true},
      {{"create table s.\"Lines\" (a number)", "alter table S.\"Lines\" add constraint c unique (a)"}, true},
      {{"create table \"orders\" (a number)", "alter table orders add constraint c unique (a)"}, false},
      {{"alter table orders add constraint c unique (a)", "create table orders (a number)"}, false},
      {{"create table orders (a number)", "alter table other add constraint c unique (a)"}, false},
  };
  for (const TCase& C : Cases) {
    TRecordingExecutor Executor;
    TModelCreator Creator(Executor);
    if (C.Runs) {
      Creator.Execute(C.Statements);
      EXPECT_EQ(Executor.Statements, C.Statements);
    } else {
      EXPECT_THROW(Creator.Execute(C.Statements), EModelCreateError) << C.Statements.back();
      EXPECT_TRUE(Executor.Statements.empty());
    }
  }
}

}  // namespace
