/*
 * Splits a script into statements with the SQL tokenizer and runs them one at a time through one
 * query. SetSQL stores the text and rebuilds the macro list from FindMacros. Statements replaces
 * macros in the whole text before splitting, so a ";" inside a macro value splits the text like
 * one typed there. SplitStatements tracks a little per-statement state and cuts at ";", at a lone
 * "/" line, or at the line end of a client command. Execute opens each piece that reads as a query
 * and executes the rest, summing rows and calling OnAfterStatement.
 */
#include "db/Script.h"

#include <algorithm>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "db/SqlLexer.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

// Client commands of Oracle's command-line tool: they end at the line end and are not sent.
bool IsClientCommand(std::string_view Word) {
  // Compared with SameText, so "prompt" or "Rem" match as well.
  static const char* const COMMANDS[] = {"DEFINE", "UNDEFINE", "PROMPT", "REM", "REMARK"};
  for (const char* C : COMMANDS)
    if (SameText(Word, C)) return true;
  return false;
}

// Statements whose body holds ";" and which therefore end with a "/" line.
bool StartsPlSqlBlock(const std::vector<std::string>& Words) {
  if (Words.empty()) return false;
  if (Words[0] == "DECLARE" || Words[0] == "BEGIN") return true;
  if (Words[0] != "CREATE") return false;
  size_t I = 1;
  if (I + 1 < Words.size() && Words[I] == "OR" && Words[I + 1] == "REPLACE") I += 2;
  if (I < Words.size() && (Words[I] == "EDITIONABLE" || Words[I] == "NONEDITIONABLE")) ++I;
  // Too few words so far, such as CREATE OR REPLACE alone, give false; the caller asks again with
  // each new word.
  if (I >= Words.size()) return false;
  const std::string& W = Words[I];
  return W == "FUNCTION" || W == "PROCEDURE" || W == "PACKAGE" || W == "TRIGGER" || W == "TYPE";
}

// True when the Length bytes at Offset are the only non-blank content of their line: it walks back
// to the previous line end and forward to the next, accepting only spaces and tabs.
bool LineIsOnly(std::string_view Text, size_t Offset, size_t Length) {
  size_t B = Offset;
  while (B > 0 && Text[B - 1] != '\n' && Text[B - 1] != '\r') {
    if (Text[B - 1] != ' ' && Text[B - 1] != '\t') return false;
    --B;
  }
  for (size_t E = Offset + Length; E < Text.size() && Text[E] != '\n' && Text[E] != '\r'; ++E)
    if (Text[E] != ' ' && Text[E] != '\t') return false;
  return true;
}

//! 1-based line numbers of offsets; asked in increasing order, each byte of the text is counted once.
class TLineCounter {
public:
  explicit TLineCounter(std::string_view Text) : FText(Text) {}
  // Counts only the '\n' bytes between the last offset asked and this one. An earlier offset
  // restarts from the top, so it stays correct but rescans. A lone '\r' does not advance the line.
  // Example: for "a\nb\nc", offset 4 gives 3.
  int LineOf(size_t Offset) {
    Offset = std::min(Offset, FText.size());
    if (Offset < FCounted) {
      FCounted = 0;
      FLine = 1;
    }
    if (Offset > FCounted) {
      FLine += static_cast<int>(std::count(FText.begin() + static_cast<std::ptrdiff_t>(FCounted),
                                           FText.begin() + static_cast<std::ptrdiff_t>(Offset), '\n'));
      FCounted = Offset;
    }
    return FLine;
  }

private:
  std::string_view FText;
  size_t FCounted = 0;  // bytes before this offset are counted in FLine
  int FLine = 1;
};

// Skips trivia and opening parentheses, then decides on the first significant token: it must be
// the word SELECT or WITH, in any case. Example: "(select 1 from dual)" counts, "insert ...
// select" does not, and empty text gives false.
bool IsQueryText(std::string_view Sql) {
  for (const TSqlToken& T : LexSql(Sql)) {
    if (IsTrivia(T)) continue;
    if (T.Kind == TSqlTokenKind::Symbol && T.Text == "(") continue;
    return T.Kind == TSqlTokenKind::Word && (SameText(T.Text, "SELECT") || SameText(T.Text, "WITH"));
  }
  return false;
}

}  // namespace

TScript::TScript(TConnection* Connection) : FConnection(Connection) {}
TScript::~TScript() = default;

void TScript::SetConnection(TConnection* Connection) {
  FConnection = Connection;
  // Both the script's own query and an outside one given to SetDataSet follow the new connection.
  if (FQuery) FQuery->SetConnection(Connection);
  if (FDataSet) FDataSet->SetConnection(Connection);
}

void TScript::SetSQL(std::string Sql) {
  FSQL = std::move(Sql);
  // The old list is copied before Clear, so values of macros still in the text survive; macros
  // gone from the text are dropped.
  TStringList Old = FMacros;
  FMacros.Clear();
  for (const std::string& Name : FindMacros(FSQL)) FMacros.SetValue(Name, Old.Values(Name));
}

std::vector<TScriptStatement> TScript::SplitStatements(std::string_view Text) {
  std::vector<TScriptStatement> Out;
  const std::vector<TSqlToken> Tokens = LexSql(Text);
  size_t Start = 0;          // offset where the current statement's text begins
  bool HasContent = false;   // a significant token was seen since Start
  // Set once the first words start a PL/SQL block; then ";" no longer ends the statement and only
  // a "/" line does.
  bool Block = false;
  // Inside a client command, whose tokens are skipped up to the end of its line.
  bool Client = false;
  std::vector<std::string> Words;  // first upper-case words, to recognise PL/SQL blocks
  // Offset of the statement's first significant token, so StartLine ignores leading blank lines
  // and comments.
  size_t FirstOffset = 0;
  TLineCounter Lines(Text);  // statements start in text order

  // Emits the trimmed text from Start to End unless nothing significant was seen or Skip is set,
  // then resets the per-statement state; the caller moves Start.
  auto Finish = [&](size_t End, bool Skip) {
    if (HasContent && !Skip) {
      TScriptStatement S;
      S.SQL = Trim(Text.substr(Start, End - Start));
      S.StartLine = Lines.LineOf(FirstOffset);
      S.IsPlSqlBlock = Block;
      if (!S.SQL.empty()) Out.push_back(std::move(S));
    }
    HasContent = false;
    Block = false;
    Client = false;
    Words.clear();
  };

  for (size_t I = 0; I < Tokens.size(); ++I) {
    const TSqlToken& T = Tokens[I];
    const size_t End = T.Offset + T.Text.size();
    if (Client) {
      // A client command runs to the end of its line.
      if (T.Kind == TSqlTokenKind::Space && T.Text.find_first_of("\r\n") != std::string_view::npos) {
        // Skip drops the command; the next statement starts after this line end.
        Finish(T.Offset, true);
        Start = End;
      }
      continue;
    }
    if (IsTrivia(T)) {
      // Leading space and comments stay out of the statement because Start follows them; comments
      // after content stay in.
      if (!HasContent) Start = End;
      continue;
    }
    // A "/" alone on its line ends any statement, block or not; a "/" used for division shares its
    // line and is kept.
    if (T.Kind == TSqlTokenKind::Symbol && T.Text == "/" && LineIsOnly(Text, T.Offset, 1)) {
      Finish(T.Offset, false);
      Start = End;
      continue;
    }
    if (!HasContent) {
      HasContent = true;
      FirstOffset = T.Offset;
      // Only the first significant token can open a client command.
      if (T.Kind == TSqlTokenKind::Word && IsClientCommand(T.Text)) {
        Client = true;
        continue;
      }
    }
    // Six words cover CREATE OR REPLACE EDITIONABLE and the kind. Block is recomputed at each
    // word, so it turns true at the word that completes the prefix.
    if (Words.size() < 6 && T.Kind == TSqlTokenKind::Word) {
      Words.push_back(UpperCase(T.Text));
      Block = StartsPlSqlBlock(Words);
    }
    // Example: "BEGIN x; END;" keeps both ";" inside the block, while "DELETE FROM t; COMMIT;"
    // gives two statements.
    if (!Block && T.Kind == TSqlTokenKind::Symbol && T.Text == ";") {
      Finish(T.Offset, false);
      Start = End;
    }
  }
  // Text after the last terminator becomes the last statement; an unfinished client command at the
  // end is dropped.
  Finish(Text.size(), Client);
  return Out;
}

std::vector<std::string> TScript::FindMacros(std::string_view Text) {
  std::vector<std::string> Names;
  const std::vector<TSqlToken> Tokens = LexSql(Text);
  for (size_t I = 0; I < Tokens.size(); ++I) {
    if (Tokens[I].Kind != TSqlTokenKind::Symbol || Tokens[I].Text != "&") continue;
    size_t J = I + 1;
    if (J < Tokens.size() && Tokens[J].Kind == TSqlTokenKind::Symbol && Tokens[J].Text == "&") ++J;
    if (J >= Tokens.size() || (Tokens[J].Kind != TSqlTokenKind::Word && Tokens[J].Kind != TSqlTokenKind::Number)) continue;
    const std::string Name(Tokens[J].Text);
    bool Seen = false;
    for (const std::string& N : Names)
      if (SameText(N, Name)) Seen = true;
    if (!Seen) Names.push_back(Name);
    I = J;
  }
  return Names;
}

std::string TScript::ReplaceMacros(std::string_view Text, const TStringList& Macros) {
  // With no macros, the text comes back unchanged without lexing.
  if (Macros.Empty()) return std::string(Text);
  std::string Out;
  Out.reserve(Text.size());
  const std::vector<TSqlToken> Tokens = LexSql(Text);
  for (size_t I = 0; I < Tokens.size(); ++I) {
    const TSqlToken& T = Tokens[I];
    if (T.Kind == TSqlTokenKind::Symbol && T.Text == "&") {
      size_t J = I + 1;
      if (J < Tokens.size() && Tokens[J].Kind == TSqlTokenKind::Symbol && Tokens[J].Text == "&") ++J;
      // Only names found in Macros are replaced; an unknown "&x" and a lone "&" are copied as they
      // are. Example: with N=5, "id = &&N" becomes "id = 5".
      if (J < Tokens.size() && (Tokens[J].Kind == TSqlTokenKind::Word || Tokens[J].Kind == TSqlTokenKind::Number) &&
          Macros.IndexOfName(Tokens[J].Text) >= 0) {
        Out += Macros.Values(Tokens[J].Text);
        I = J;
        continue;
      }
    }
    // Tokens cover the whole text, so everything outside replaced macros comes out byte for byte.
    Out.append(T.Text);
  }
  return Out;
}

std::vector<TScriptStatement> TScript::Statements() const { return SplitStatements(ReplaceMacros(FSQL, FMacros)); }

void TScript::SetDataSet(TQuery* Query) {
  FDataSet = Query;
  if (FDataSet) {
    // Same settings as the script's own query gets in DataSet.
    FDataSet->SetParamCheck(false);
    FDataSet->SetAutoPrepare(false);
  }
}

TQuery& TScript::DataSet() {
  // An outside query takes precedence; the own query is created on first use with the connection
  // current at that moment.
  if (FDataSet) return *FDataSet;
  if (!FQuery) {
    FQuery = std::make_unique<TQuery>(FConnection);
    FQuery->SetParamCheck(false);
    FQuery->SetAutoPrepare(false);
  }
  return *FQuery;
}

void TScript::Execute() {
  // Reset before the connection check, so a script that throws here reports zero.
  FRowsAffected = 0;
  if (!FConnection) throw EDatabaseError("Script has no connection");
  TQuery& Q = DataSet();
  for (const TScriptStatement& S : Statements()) {
    // Closing before each SetSQL means only the last query's rows stay open after the loop.
    Q.Close();
    Q.SetSQL(S.SQL);
    int64_t Rows = 0;
    // PL/SQL blocks are always executed. Other text is opened only when it starts with SELECT or
    // WITH, and an opened query adds nothing to the row total.
    if (!S.IsPlSqlBlock && IsQueryText(S.SQL)) {
      Q.Open();
    } else {
      Q.Execute();
      Rows = Q.RowsAffected();
    }
    FRowsAffected += Rows;
    // Reached only when the statement succeeded; an exception from Open or Execute leaves the loop
    // first.
    if (OnAfterStatement) OnAfterStatement(S, Rows);
  }
}
