// Substitution variables: DEFINE lines and "&&name" replacement, as a table of texts and results.
#include <gtest/gtest.h>

#include <string>

#include "db/DefinedValuesParser.h"

namespace {

// One row of the substitution table: Name becomes the test's name suffix, Text is passed to
// Substitute, and Expected is the whole text that must come back, DEFINE lines included.
struct TSubstitutionCase {
  const char* Name;
  const char* Text;
  const char* Expected;
};

class DefinedValuesParserTest : public ::testing::TestWithParam<TSubstitutionCase> {};

TEST_P(DefinedValuesParserTest, Substitutes) {
  // Substitute is called as a static function on each whole text, so no definitions carry over
  // from one case to the next.
  EXPECT_EQ(GetParam().Expected, TDefinedValuesParser::Substitute(GetParam().Text));
}

// The table shows that definitions come only from uppercase DEFINE words that have a value, even
// when DEFINE is later in a line, as after "--". Names match whole and ignore case, and the first
// definition of a name wins. Undefined names and single ampersands stay as they are, and DEFINE
// lines are never rewritten. Blanks around "=" are removed even inside a quoted value: "x = 1"
// comes back as "x=1".
const TSubstitutionCase CASES[] = {
    {"defined_variable", "DEFINE tab=EMP\nselect * from &&tab", "DEFINE tab=EMP\nselect * from EMP"},
    {"undefined_variable_stays", "DEFINE tab=EMP\nselect * from &&other", "DEFINE tab=EMP\nselect * from &&other"},
    {"no_definitions_leave_text", "select * from &&tab where a = '&&b'", "select * from &&tab where a = '&&b'"},
    {"blanks_around_equals", "DEFINE tab = EMP\nselect &&tab", "DEFINE tab = EMP\nselect EMP"},
    {"several_blanks_around_equals", "DEFINE tab   =   EMP\nselect &&tab", "DEFINE tab   =   EMP\nselect EMP"},
    {"every_occurrence", "DEFINE c=ID\nselect &&c from t order by &&c", "DEFINE c=ID\nselect ID from t order by ID"},
    {"several_on_one_line", "DEFINE a=1 b=2\nselect &&a + &&b from dual", "DEFINE a=1 b=2\nselect 1 + 2 from dual"},
    {"quoted_value_keeps_blanks", "DEFINE w=\"x > 1 and y < 2\"\nselect * from t where &&w",
     "DEFINE w=\"x > 1 and y < 2\"\nselect * from t where x > 1 and y < 2"},
    {"blanks_around_equals_go_everywhere", "DEFINE w=\"x = 1\"\nselect * from t where &&w",
     "DEFINE w=\"x = 1\"\nselect * from t where x=1"},
    {"quoted_whole_word", "DEFINE \"w=a b\"\nselect &&w", "DEFINE \"w=a b\"\nselect a b"},
    {"doubled_quote_in_quoted_part", "DEFINE q=\"say \"\"hi\"\"\"\nselect '&&q'", "DEFINE q=\"say \"\"hi\"\"\"\nselect 'say \"hi\"'"},
    {"names_ignore_case", "DEFINE Tab=EMP\nselect * from &&TAB", "DEFINE Tab=EMP\nselect * from EMP"},
    {"first_definition_wins", "DEFINE t=A\nDEFINE t=B\nselect &&t", "DEFINE t=A\nDEFINE t=B\nselect A"},
    {"whole_names_only", "DEFINE a=1\nselect &&ab, &&a from dual", "DEFINE a=1\nselect &&ab, 1 from dual"},
    {"concatenation_after_name", "DEFINE a=x\nselect '&&a'||'y' from dual", "DEFINE a=x\nselect 'x'||'y' from dual"},
    {"digits_in_names", "DEFINE p1=10\nselect &&p1 from dual", "DEFINE p1=10\nselect 10 from dual"},
    {"define_later_in_line", "-- DEFINE n=5\nselect &&n from dual", "-- DEFINE n=5\nselect 5 from dual"},
    {"lower_case_define_is_no_definition", "define n=5\nselect &&n from dual", "define n=5\nselect &&n from dual"},
    {"word_without_value_is_no_definition", "DEFINE n\nselect &&n, &&DEFINE from dual", "DEFINE n\nselect &&n, &&DEFINE from dual"},
    {"crlf_lines_kept", "DEFINE t=EMP\r\nselect * from &&t\r\n", "DEFINE t=EMP\r\nselect * from EMP\r\n"},
    {"single_ampersand_untouched", "DEFINE t=EMP\nselect &t, &&t", "DEFINE t=EMP\nselect &t, EMP"},
    {"empty_value", "DEFINE e=\nselect 1&&e from dual", "DEFINE e=\nselect 1 from dual"},
};

// The generator names each test after its case's Name, so names must stay distinct and consist
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, DefinedValuesParserTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<TSubstitutionCase>& I) { return std::string(I.param.Name); });

TEST(DefinedValuesParserWords, SplitsLikeADelimitedList) {
  // The text splits into five words: "a = 1" joins into "a=1", the doubled quote before skip is
  // dropped, "two words" keeps its blank but loses its quotes, and the double blank before c makes
  // no empty word.
  const TStringList W = TDefinedValuesParser::SplitDefinition("DEFINE a = 1 \"\"skip b=\"two words\"  c");
  // This assertion keeps the indexed reads below inside the list, and Text shows the words when it
  // fails.
  ASSERT_EQ(5, W.Count()) << W.Text();
  EXPECT_EQ("DEFINE", W.Strings(0));
  EXPECT_EQ("a=1", W.Strings(1));
  EXPECT_EQ("skip", W.Strings(2));
  EXPECT_EQ("b=two words", W.Strings(3));
  EXPECT_EQ("c", W.Strings(4));
}

// Definitions are rebuilt from the current text each time, so a value defined in an earlier text
// is never substituted into a later one.
TEST(DefinedValuesParserWords, DefinitionsAreRebuiltForEachText) {
  TDefinedValuesParser P("DEFINE a=1");
  P.CollectDefinitions();
  // The single definition a=1 gives a count of 2 here.
  EXPECT_EQ(2, P.Definitions().Count());
  P.SetText("select &&a from dual");
  P.CollectDefinitions();
  // The new text has no DEFINE, so the list is emptied rather than keeping a=1.
  EXPECT_TRUE(P.Definitions().Empty());
  // With no definitions, "&&a" stays as written.
  EXPECT_EQ("select &&a from dual", P.ReplaceDefinedValues());
}

}  // namespace
