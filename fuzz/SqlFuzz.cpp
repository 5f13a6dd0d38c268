// SQL text: the lexer, the script splitter and its macros, parameter names, and the stand-in's
// rewrite of an Oracle-dialect statement. The input is a script.
#include <string>
#include <string_view>

#include "db/Query.h"
#include "db/Script.h"
#include "db/SqlLexer.h"
#include "db/oracle/OracleRewrite.h"
#include "support/FuzzSupport.h"
#include "text/Exception.h"

namespace {

//! The tokens cover the text exactly, in order, none of them empty.
void Lex(std::string_view Text) {
  size_t At = 0;
  for (const TSqlToken& T : LexSql(Text)) {
    FUZZ_CHECK(T.Offset == At);
    FUZZ_CHECK(!T.Text.empty());
    FUZZ_CHECK(T.Text.data() == Text.data() + At);
    At += T.Text.size();
  }
  FUZZ_CHECK(At == Text.size());
}

void Rewrite(std::string_view Sql) {
  (void)OracleStatementKind(Sql);
  const TOracleRewrite R = RewriteOracleSql(Sql);
  Lex(R.Sql);
  if (R.CanInsertMultiRow()) {
    FUZZ_CHECK(R.InsertRow.Texts.size() == R.InsertRow.Binds.size() + 1);
    (void)R.MultiRowInsertSql(3);
    (void)R.ArrayInsertSql(std::vector<std::string>(R.Binds.size(), "text"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  Lex(Text);
  try {
    (void)TQuery::FindParamNames(Text);
  } catch (const Exception&) {
  }
  TStringList Macros;
  for (const std::string& Name : TScript::FindMacros(Text)) Macros.SetValue(Name, "x");
  const std::string Replaced = TScript::ReplaceMacros(Text, Macros);
  int Line = 1;
  for (const TScriptStatement& S : TScript::SplitStatements(Replaced)) {
    FUZZ_CHECK(S.StartLine >= Line);
    Line = S.StartLine;
    Rewrite(S.SQL);
  }
  return 0;
}
