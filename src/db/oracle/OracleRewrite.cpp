/*
 * Lexes Oracle SQL and rewrites it token by token into text a PostgreSQL server can run.
 * TRewriteState holds one output text per token, and word rules replace or empty those texts by
 * meaningful-token position. The main loop numbers ":name" binds as "$n", tracks parenthesis depth
 * and applies the first rule that fits each word. For a plain single-row INSERT it then splits the
 * text into head, row and tail, which MultiRowInsertSql and ArrayInsertSql reassemble.
 * NativeDateBinds reuses the same state to strip canonical TO_DATE/TO_TIMESTAMP wrappers so their
 * binds can be sent as native dates.
 */
#include "db/oracle/OracleRewrite.h"

#include <unordered_map>

#include "db/SqlLexer.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! The exact models of a date and of a timestamp the client has already read
//! (dest/oracle/SqlCreator.h), as literals.
constexpr const char* CANONICAL_DATE_LITERAL = "'FXYYYY-MM-DD HH24:MI:SS'";
// Compared with the whole string token, quotes included, after it is upper-cased.
constexpr const char* CANONICAL_TIMESTAMP_LITERAL = "'FXYYYY-MM-DD HH24:MI:SS.FF9'";

// Only ASCII a-z change; other bytes, including multi-byte UTF-8, pass through untouched.
std::string AsciiUpper(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return R;
}

// "(" starts a query such as "(SELECT ...) UNION ...". "ROLLBACK TO" returns to a savepoint, so it
// is a Transaction rather than a Rollback.
TOracleStatementKind KindOf(const std::string& First, const std::string& Second) {
  if (First == "SELECT" || First == "WITH" || First == "(") return TOracleStatementKind::Query;
  if (First == "INSERT" || First == "UPDATE" || First == "DELETE" || First == "MERGE") return TOracleStatementKind::Dml;
  if (First == "CREATE" || First == "ALTER" || First == "DROP" || First == "TRUNCATE" || First == "RENAME" ||
      First == "COMMENT" || First == "GRANT" || First == "REVOKE")
    return TOracleStatementKind::Ddl;
  if (First == "COMMIT") return TOracleStatementKind::Commit;
  if (First == "ROLLBACK") return Second == "TO" ? TOracleStatementKind::Transaction : TOracleStatementKind::Rollback;
  if (First == "SAVEPOINT" || (First == "SET" && Second == "TRANSACTION")) return TOracleStatementKind::Transaction;
  return TOracleStatementKind::Other;
}

// Skips trivia and upper-cases words; Second is filled only when the caller asks for it, otherwise
// the scan stops at the first word.
std::string FirstWords(const std::vector<TSqlToken>& Tokens, std::string* Second) {
  std::string First;
  for (const TSqlToken& T : Tokens) {
    if (IsTrivia(T)) continue;
    const std::string W = T.Kind == TSqlTokenKind::Word || T.Text == "(" ? AsciiUpper(T.Text) : std::string(T.Text);
    if (First.empty()) {
      First = W;
      if (!Second) break;
    } else {
      *Second = W;
      break;
    }
  }
  return First;
}

}  // namespace

TOracleStatementKind OracleStatementKind(std::string_view Sql) {
  const std::vector<TSqlToken> Tokens = LexSql(Sql);
  std::string Second;
  const std::string First = FirstWords(Tokens, &Second);
  return KindOf(First, Second);
}

// Texts holds one more entry than Binds, and row R shifts each bind number by R*K. With K=2 and
// the row "(:a, :b)", Rows=2 gives the head plus "($1, $2),($3, $4)" plus the tail.
std::string TOracleRewrite::MultiRowInsertSql(int Rows) const {
  std::string S = InsertHead;
  const int K = static_cast<int>(Binds.size());
  // Only a capacity estimate; the result does not depend on it.
  S.reserve(S.size() + static_cast<size_t>(Rows) * (InsertRow.Texts.size() * 8 + 16) + InsertTail.size());
  for (int R = 0; R < Rows; ++R) {
    if (R > 0) S += ",";
    S += InsertRow.Texts[0];
    for (size_t I = 0; I < InsertRow.Binds.size(); ++I) {
      S += '$';
      S += std::to_string(R * K + InsertRow.Binds[I] + 1);
      S += InsertRow.Texts[I + 1];
    }
  }
  S += InsertTail;
  return S;
}

// Turns the row into a select over unnest arrays, one array parameter per TypeNames entry, which
// must match the bind numbers. The row "($1, upper($2))" with {"int","text"} gives "INSERT INTO t
// (a,b) SELECT tav_u.c1, upper(tav_u.c2) FROM unnest($1::int[], $2::text[]) AS tav_u(c1, c2)".
std::string TOracleRewrite::ArrayInsertSql(const std::vector<std::string>& TypeNames) const {
  // The row "( e1, e2 )" becomes the select list "e1, e2".
  std::vector<std::string> Texts = InsertRow.Texts;
  std::string& First = Texts.front();
  // Drops the row's opening "(" and closing ")"; Texts has at least two entries because a row is
  // only split when it holds a bind.
  First.erase(0, First.find('(') + 1);
  std::string& Last = Texts.back();
  Last.erase(Last.rfind(')'));
  std::string S = InsertTarget + "SELECT " + Texts[0];
  for (size_t I = 0; I < InsertRow.Binds.size(); ++I) S += "tav_u.c" + std::to_string(InsertRow.Binds[I] + 1) + Texts[I + 1];
  S += " FROM unnest(";
  for (size_t I = 0; I < TypeNames.size(); ++I) S += (I ? ", $" : "$") + std::to_string(I + 1) + "::" + TypeNames[I] + "[]";
  S += ") AS tav_u(";
  for (size_t I = 0; I < TypeNames.size(); ++I) S += (I ? ", c" : "c") + std::to_string(I + 1);
  return S + ")" + InsertTail;
}

namespace {

//! The statement being rewritten: its tokens, their output texts (changed or emptied by the rules)
//! and the positions of the meaningful tokens. Rules address tokens by meaningful position S.
struct TRewriteState {
  const std::vector<TSqlToken>& Tokens;
  // One text per token, starting as the token itself; the rewritten statement is their
  // concatenation, so an emptied entry deletes its token.
  std::vector<std::string> Out;
  // Indices of the non-trivia tokens; rules see blanks and comments only through Out.
  std::vector<size_t> Sig;
  TOracleRewrite& R;
  std::unordered_map<std::string, int> BindNo;  // folded name -> 1-based number
  // Zero-based bind number of each bind token, or -1; it is filled as binds are numbered, so
  // copy-form reading must follow the main loop.
  std::vector<int> BindOfToken;
  std::string Limit;
  int Depth = 0;  // parentheses open at the current token

  TRewriteState(const std::vector<TSqlToken>& T, TOracleRewrite& Result) : Tokens(T), R(Result), BindOfToken(T.size(), -1) {
    Out.reserve(T.size());
    for (const TSqlToken& Token : T) Out.emplace_back(Token.Text);
    for (size_t I = 0; I < T.size(); ++I)
      if (!IsTrivia(T[I])) Sig.push_back(I);
  }

  // Past the end this returns Space, so lookahead such as P(S + 5) never matches and rules may
  // test beyond the last token.
  TSqlTokenKind Kind(size_t S) const { return S < Sig.size() ? Tokens[Sig[S]].Kind : TSqlTokenKind::Space; }
  std::string_view Text(size_t S) const { return Tokens[Sig[S]].Text; }
  //! The word at S in upper case, or "".
  std::string W(size_t S) const { return Kind(S) == TSqlTokenKind::Word ? AsciiUpper(Text(S)) : std::string(); }
  //! The symbol at S, or "".
  std::string_view P(size_t S) const { return Kind(S) == TSqlTokenKind::Symbol ? Text(S) : std::string_view(); }
  void Set(size_t S, std::string Text) { Out[Sig[S]] = std::move(Text); }
  void Kill(size_t S) {
    if (S < Sig.size()) Out[Sig[S]].clear();
  }
  //! "$n" for the bind token at TokenIndex: one number per name, by first appearance.
  std::string NumberBind(size_t TokenIndex) {
    const std::string_view Name = Tokens[TokenIndex].Text.substr(1);
    const std::string Key = FoldCase(Name);
    auto It = BindNo.find(Key);
    if (It == BindNo.end()) {
      It = BindNo.emplace(Key, static_cast<int>(BindNo.size()) + 1).first;
      R.Binds.emplace_back(Name);
    }
    BindOfToken[TokenIndex] = It->second - 1;
    return "$" + std::to_string(It->second);
  }
};

//! Which statements a word rule looks at.
enum class TRuleScope { Any, CreateOrAlter, Drop };

//! One rewrite of an Oracle word PostgreSQL cannot read. Apply gets the word at S (U: upper case)
//! and answers whether it rewrote it; it may advance S past the tokens it consumed.
struct TWordRule {
  // Rules are tried in table order and only the first that applies rewrites a word, so their order
  // decides overlaps.
  const char* Name;
  TRuleScope Scope;
  bool (*Apply)(TRewriteState& St, size_t& S, const std::string& U);
};

// Excludes qualified names, so t.SYSDATE or x.NUMBER stay column references.
bool AfterDot(const TRewriteState& St, size_t S) { return S > 0 && St.P(S - 1) == "."; }

//! "TO_DATE(:bind, '<the client's canonical date model>')" or "TO_TIMESTAMP(:bind, '<the client's
//! canonical timestamp model>')" starts at S (six tokens): answers which, or 0.
enum class TCanonical { None, Date, Timestamp };
// Reads the original tokens rather than Out, so a call already rewritten to a cast is still
// recognised. The model is compared upper-cased, so a lower-case model also matches.
TCanonical CanonicalCallAt(const TRewriteState& St, size_t S) {
  if (AfterDot(St, S) || St.P(S + 1) != "(" || St.Kind(S + 2) != TSqlTokenKind::Bind || St.P(S + 3) != "," ||
      St.Kind(S + 4) != TSqlTokenKind::String || St.P(S + 5) != ")")
    return TCanonical::None;
  const std::string Word = St.W(S);
  const std::string Model = AsciiUpper(St.Text(S + 4));
  if (Word == "TO_DATE" && Model == CANONICAL_DATE_LITERAL) return TCanonical::Date;
  if (Word == "TO_TIMESTAMP" && Model == CANONICAL_TIMESTAMP_LITERAL) return TCanonical::Timestamp;
  return TCanonical::None;
}

//! The value of an INSERT's row at [From, To) (meaningful positions) as a TCopyValue: a bare
//! bind, a canonical date, or a canonical date before TO_DATE(:bind, 'model' [, 'nls']) in
//! COALESCE. Bind is -1 for any other value.
TCopyValue CopyValueAt(const TRewriteState& St, size_t From, size_t To) {
  // The three accepted shapes occupy exactly 1, 6, or 16-18 meaningful tokens; anything else
  // leaves Bind at -1.
  TCopyValue V;
  auto BindAt = [&St](size_t S) { return St.BindOfToken[St.Sig[S]]; };
  auto Cast = [&V](TCanonical C) {
    V.DateCast = C == TCanonical::Date;
    V.TimestampCast = C == TCanonical::Timestamp;
  };
  if (To - From == 1 && St.Kind(From) == TSqlTokenKind::Bind) {
    V.Bind = BindAt(From);
  } else if (To - From == 6 && CanonicalCallAt(St, From) != TCanonical::None) {
    V.Bind = BindAt(From + 2);
    Cast(CanonicalCallAt(St, From));
  } else if (!AfterDot(St, From) && St.W(From) == "COALESCE" && St.P(From + 1) == "(" &&
             CanonicalCallAt(St, From + 2) != TCanonical::None && St.P(From + 8) == "," &&
             St.W(From + 9) == (CanonicalCallAt(St, From + 2) == TCanonical::Date ? "TO_DATE" : "TO_TIMESTAMP") &&
             St.P(From + 10) == "(" && St.Kind(From + 11) == TSqlTokenKind::Bind && St.P(From + 12) == "," &&
             St.Kind(From + 13) == TSqlTokenKind::String) {
    // TO_DATE and TO_TIMESTAMP are strict: with a null text the value is the canonical one alone.
    size_t S = From + 14;
    if (St.P(S) == "," && St.Kind(S + 1) == TSqlTokenKind::String) S += 2;
    // The two closing parentheses must end the value exactly, or Bind stays -1.
    if (St.P(S) == ")" && St.P(S + 1) == ")" && S + 2 == To) {
      V.Bind = BindAt(From + 4);
      Cast(CanonicalCallAt(St, From + 2));
      V.Fallback = BindAt(From + 11);
    }
  }
  return V;
}

//! Fills R's copy form for the INSERT whose VALUES word is at ValuesAt and whose row closes at
//! Close: "INSERT INTO name[.name] (column, ...) VALUES (value, ...)" with one value per column,
//! each a TCopyValue.
void FindCopyForm(const TRewriteState& St, size_t ValuesAt, size_t Close) {
  auto IsName = [&St](size_t S) { return St.Kind(S) == TSqlTokenKind::Word || St.Kind(S) == TSqlTokenKind::QuotedName; };
  // Position 0 is the INSERT word; a missing INTO, schema-qualified names beyond dots, or no
  // column list leave the copy form empty.
  if (St.W(1) != "INTO" || !IsName(2)) return;
  size_t S = 3;
  while (St.P(S) == "." && IsName(S + 1)) S += 2;
  if (St.P(S) != "(") return;
  std::string Table, Columns;
  for (size_t I = 2; I < S; ++I) Table += St.Out[St.Sig[I]];
  size_t Count = 0;
  for (++S; IsName(S); S += 2) {
    // Column names are joined with "," and no blanks, as written in Out.
    Columns += (Count++ ? "," : "") + St.Out[St.Sig[S]];
    if (St.P(S + 1) != ",") break;
  }
  if (Count == 0 || St.P(S + 1) != ")" || S + 2 != ValuesAt) return;
  std::vector<TCopyValue> Values;
  int Depth = 0;
  size_t From = ValuesAt + 2;
  // Values are split at commas of depth 0; the row's own ")" at Close ends the last value. Any
  // value that is not a bind shape, or a count that differs from the columns, cancels the copy
  // form.
  for (size_t I = From; I <= Close; ++I) {
    if (St.P(I) == "(") ++Depth;
    else if (St.P(I) == ")" && I < Close) --Depth;
    else if ((Depth == 0 && St.P(I) == ",") || I == Close) {
      Values.push_back(CopyValueAt(St, From, I));
      if (Values.back().Bind < 0) return;
      From = I + 1;
    }
  }
  if (Values.size() != Count) return;
  St.R.CopyTable = std::move(Table);
  St.R.CopyColumns = std::move(Columns);
  St.R.CopyValues = std::move(Values);
}

//! Quotes the unquoted name at S in upper case, as Oracle stores it.
void UpperName(TRewriteState& St, size_t S) { St.Set(S, "\"" + AsciiUpper(St.Text(S)) + "\""); }

const TWordRule WORD_RULES[] = {
    {"bare SYSDATE / SYSTIMESTAMP are calls", TRuleScope::Any,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // SYSDATE becomes "sysdate()", lower-cased; one already followed by "(" is left alone.
       if (AfterDot(St, S) || St.P(S + 1) == "(" || (U != "SYSDATE" && U != "SYSTIMESTAMP")) return false;
       St.Set(S, LowerCase(St.Text(S)) + "()");
       return true;
     }},
    {"TO_DATE or TO_TIMESTAMP of a bind in the client's canonical model is a cast", TRuleScope::Any,
     // A date or timestamp the client already read (a timestamp never finer than microseconds),
     // sent in the one exact model the client uses for that: the server only casts it (the
     // general conversion interprets a model per value).
     [](TRewriteState& St, size_t& S, const std::string&) {
       // TO_DATE(:d, 'FXYYYY-MM-DD HH24:MI:SS') becomes "CAST($1 AS timestamp(0))::oracle.date",
       // and the timestamp form becomes "CAST($1 AS timestamp)". The bind is numbered here because
       // S += 5 skips it. The skipped "(" and ")" balance, so Depth stays correct.
       const TCanonical Kind = CanonicalCallAt(St, S);
       if (Kind == TCanonical::None) return false;
       const bool Date = Kind == TCanonical::Date;
       St.Set(S, "CAST");
       St.Set(S + 2, St.NumberBind(St.Sig[S + 2]));
       St.Set(S + 3, Date ? " AS timestamp(0)" : " AS timestamp");
       St.Kill(S + 4);
       St.Set(S + 5, Date ? ")::oracle.date" : ")");
       S += 5;
       return true;
     }},
    {"CURRENT_DATE is Oracle's DATE", TRuleScope::Any,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       if (AfterDot(St, S) || U != "CURRENT_DATE") return false;
       St.Set(S, "localtimestamp(0)::oracle.date");
       return true;
     }},
    {"a top-level ROWNUM <= n condition becomes LIMIT", TRuleScope::Any,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // Only a condition at depth 0 that follows WHERE or AND. "WHERE ROWNUM <= 10 AND x = 1"
       // kills "ROWNUM <= 10 AND" and sets Limit 10. "AND ROWNUM < :n" kills from the AND and sets
       // Limit "($1)-1". A lone "WHERE ROWNUM <= 5" kills the WHERE too.
       if (U != "ROWNUM" || St.Depth != 0 || (St.P(S + 1) != "<=" && St.P(S + 1) != "<") ||
           (St.Kind(S + 2) != TSqlTokenKind::Number && St.Kind(S + 2) != TSqlTokenKind::Bind))
         return false;
       const std::string Prev = S > 0 ? St.W(S - 1) : std::string();
       if (Prev != "WHERE" && Prev != "AND") return false;
       const std::string Next = St.W(S + 3);
       const std::string V = St.Kind(S + 2) == TSqlTokenKind::Number ? std::string(St.Text(S + 2)) : St.NumberBind(St.Sig[S + 2]);
       St.Limit = St.P(S + 1) == "<" ? "(" + V + ")-1" : V;
       // The condition goes with the AND that joins it to the rest.
       const size_t From = Prev == "WHERE" && Next == "AND" ? S : S - 1;
       for (size_t K = From; K < From + 4; ++K) St.Kill(K);
       S += 2;
       return true;
     }},
    {"NUMBER(p,s) is numeric(p,s), NUMBER(*,s) numeric(38,s), NUMBER(*) number", TRuleScope::Any,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // NUMBER(*) loses "(*)". NUMBER(10,2) becomes numeric(10,2), and NUMBER(*,2) becomes
       // numeric(38,2). A bare NUMBER is untouched.
       if (U != "NUMBER" || AfterDot(St, S) || St.P(S + 1) != "(") return false;
       if (St.P(S + 2) == "*" && St.P(S + 3) == ")") {
         for (size_t K = S + 1; K <= S + 3; ++K) St.Kill(K);
         return true;
       }
       St.Set(S, "numeric");
       if (St.P(S + 2) == "*") St.Set(S + 2, "38");
       return true;
     }},
    {"character lengths lose CHAR / BYTE (VARCHAR2(n CHAR) is varchar)", TRuleScope::CreateOrAlter,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // The length must be a single token. VARCHAR2(20 CHAR) becomes varchar(20), while
       // VARCHAR2(20 BYTE) and NCHAR(5 CHAR) only lose the unit.
       if ((U != "VARCHAR2" && U != "CHAR" && U != "NVARCHAR2" && U != "NCHAR") || St.P(S + 1) != "(" ||
           (St.W(S + 3) != "CHAR" && St.W(S + 3) != "BYTE") || St.P(S + 4) != ")")
         return false;
       if (U == "VARCHAR2" && St.W(S + 3) == "CHAR") St.Set(S, "varchar");
       St.Kill(S + 3);
       S += 4;
       return true;
     }},
    {"FLOAT(p) beyond double precision is number", TRuleScope::CreateOrAlter,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // FLOAT(126) becomes number; FLOAT(53) and below are kept.
       if (U != "FLOAT" || St.P(S + 1) != "(" || St.Kind(S + 2) != TSqlTokenKind::Number || St.P(S + 3) != ")" ||
           StrToIntDef(St.Text(S + 2), 0) <= 53)
         return false;
       St.Set(S, "number");
       for (size_t K = S + 1; K <= S + 3; ++K) St.Kill(K);
       return true;
     }},
    {"sequence.NEXTVAL is nextval('sequence'), sequence.CURRVAL currval('sequence')", TRuleScope::Any,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // hr.emp_seq.NEXTVAL becomes nextval('"HR"."EMP_SEQ"'). Quoted parts are kept as written,
       // and one schema level is read. Quotes are doubled for the string literal, and CURRVAL
       // names are also collected in CurrvalSequences.
       if ((U != "NEXTVAL" && U != "CURRVAL") || !AfterDot(St, S) || S < 2) return false;
       // The sequence's name, with its schema when one is written; an unquoted part is the upper
       // case name, as the server folds it (and as CREATE SEQUENCE below makes it).
       size_t From = S - 2;
       if (From >= 2 && St.P(From - 1) == ".") From -= 2;
       std::string Name;
       for (size_t K = From; K < S - 1; ++K)
         Name += St.Kind(K) == TSqlTokenKind::Word ? "\"" + AsciiUpper(St.Text(K)) + "\"" : std::string(St.Text(K));
       if (U == "CURRVAL") St.R.CurrvalSequences.push_back(Name);
       St.Set(From, (U == "NEXTVAL" ? "nextval('" : "currval('") + ReplaceAll(Name, "'", "''") + "')");
       for (size_t K = From + 1; K <= S; ++K) St.Kill(K);
       return true;
     }},
    {"FROM DUAL CONNECT BY LEVEL <= n is a series of greatest(n, 1) rows (the first level is always there)",
     TRuleScope::Any,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // "FROM DUAL CONNECT BY LEVEL <= 5" becomes "FROM generate_series(1, greatest((5)::integer,
       // 1))"; a bind limit is numbered here because S += 4 skips it.
       if (U != "CONNECT" || S == 0 || St.W(S - 1) != "DUAL" || St.W(S + 1) != "BY" || St.W(S + 2) != "LEVEL" ||
           St.P(S + 3) != "<=" || (St.Kind(S + 4) != TSqlTokenKind::Number && St.Kind(S + 4) != TSqlTokenKind::Bind))
         return false;
       const std::string V = St.Kind(S + 4) == TSqlTokenKind::Number ? std::string(St.Text(S + 4)) : St.NumberBind(St.Sig[S + 4]);
       St.Set(S - 1, "generate_series(1, greatest((" + V + ")::integer, 1))");
       for (size_t K = S; K <= S + 4; ++K) St.Kill(K);
       S += 4;
       return true;
     }},
    {"LONG RAW is blob", TRuleScope::CreateOrAlter,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       if (U != "LONG" || St.W(S + 1) != "RAW") return false;
       St.Set(S, "blob");
       St.Kill(S + 1);
       return true;
     }},
    {"WITH LOCAL TIME ZONE is WITH TIME ZONE", TRuleScope::CreateOrAlter,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // Only LOCAL is removed, leaving WITH TIME ZONE.
       if (U != "WITH" || St.W(S + 1) != "LOCAL" || St.W(S + 2) != "TIME" || St.W(S + 3) != "ZONE") return false;
       St.Kill(S + 1);
       return true;
     }},
    {"INTERVAL DAY(n) / YEAR(n) lose the precision", TRuleScope::CreateOrAlter,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // INTERVAL DAY(2) TO SECOND becomes INTERVAL DAY TO SECOND; only a precision of one token
       // is removed.
       if ((U != "DAY" && U != "YEAR") || S == 0 || St.W(S - 1) != "INTERVAL" || St.P(S + 1) != "(" || St.P(S + 3) != ")")
         return false;
       for (size_t K = S + 1; K <= S + 3; ++K) St.Kill(K);
       return true;
     }},
    {"constraint and index names are upper case", TRuleScope::CreateOrAlter,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // CONSTRAINT pk_t becomes CONSTRAINT "PK_T". Quoted names, and INDEX followed by ON, are
       // left alone.
       if ((U != "CONSTRAINT" && U != "INDEX") || St.Kind(S + 1) != TSqlTokenKind::Word || St.W(S + 1) == "ON") return false;
       UpperName(St, S + 1);
       ++S;
       return true;
     }},
    {"an unquoted sequence name (and its schema) is upper case", TRuleScope::Any,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // CREATE SEQUENCE s.q becomes "S"."Q"; S moves to the last name part so those words are not
       // tried again.
       if (U != "SEQUENCE" || S == 0 || (St.W(S - 1) != "CREATE" && St.W(S - 1) != "ALTER" && St.W(S - 1) != "DROP"))
         return false;
       size_t K = S + 1;
       for (;;) {
         if (St.Kind(K) == TSqlTokenKind::Word) UpperName(St, K);
         if (St.P(K + 1) != ".") break;
         K += 2;
       }
       S = K;
       return true;
     }},
    {"a dropped index's name is upper case", TRuleScope::Drop,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       if (U != "INDEX" || St.Kind(S + 1) != TSqlTokenKind::Word) return false;
       UpperName(St, S + 1);
       ++S;
       return true;
     }},
    {"DROP ... PURGE drops", TRuleScope::Drop,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // Only a PURGE at depth 0 is removed.
       if (U != "PURGE" || St.Depth != 0) return false;
       St.Kill(S);
       return true;
     }},
    {"CASCADE CONSTRAINTS is CASCADE", TRuleScope::Drop,
     [](TRewriteState& St, size_t& S, const std::string& U) {
       // Only CONSTRAINTS is removed.
       if (U != "CASCADE" || St.W(S + 1) != "CONSTRAINTS") return false;
       St.Kill(S + 1);
       return true;
     }},
};

}  // namespace

TOracleRewrite RewriteOracleSql(std::string_view In) {
  const std::vector<TSqlToken> Tokens = LexSql(In);
  TOracleRewrite R;
  TRewriteState St(Tokens, R);
  std::vector<std::string>& Out = St.Out;
  const std::vector<size_t>& Sig = St.Sig;
  auto W = [&St](size_t S) { return St.W(S); };
  auto P = [&St](size_t S) { return St.P(S); };

  std::string Second;
  const std::string First = FirstWords(Tokens, &Second);
  R.Kind = KindOf(First, Second);
  // A rule of scope Any applies to every statement; the others apply only when the first word is
  // CREATE/ALTER or DROP.
  const TRuleScope Scope = First == "CREATE" || First == "ALTER" ? TRuleScope::CreateOrAlter
                           : First == "DROP"                    ? TRuleScope::Drop
                                                                : TRuleScope::Any;

  // Rules may advance S past tokens they consumed; Depth counts the original parentheses the loop
  // visits.
  for (size_t S = 0; S < Sig.size(); ++S) {
    const size_t Ti = Sig[S];
    const TSqlToken& T = Tokens[Ti];
    switch (T.Kind) {
      case TSqlTokenKind::Symbol:
        if (T.Text == "(") ++St.Depth;
        else if (T.Text == ")") --St.Depth;
        break;
      case TSqlTokenKind::Bind: Out[Ti] = St.NumberBind(Ti); break;
      case TSqlTokenKind::String:
        // The empty literal '' becomes NULL.
        if (T.Text == "''") Out[Ti] = "NULL";  // Oracle's empty string is null
        break;
      case TSqlTokenKind::QuotedName:
        // Collects each quoted name without its quotes, doubled quotes undone.
        if (T.Text.size() >= 2) R.QuotedNames.push_back(ReplaceAll(T.Text.substr(1, T.Text.size() - 2), "\"\"", "\""));
        break;
      case TSqlTokenKind::Word: {
        const std::string U = AsciiUpper(T.Text);
        for (const TWordRule& Rule : WORD_RULES)
          if ((Rule.Scope == TRuleScope::Any || Rule.Scope == Scope) && Rule.Apply(St, S, U)) break;
        break;
      }
      default: break;
    }
  }
  const std::vector<int>& BindOfToken = St.BindOfToken;
  const std::string& Limit = St.Limit;

  // A multi-row form of "INSERT INTO t (cols) VALUES (row)" when every bind sits inside the row.
  if (First == "INSERT") {
    int D = 0;
    size_t ValuesAt = Sig.size();
    for (size_t S = 0; S < Sig.size(); ++S) {
      if (P(S) == "(") ++D;
      else if (P(S) == ")") --D;
      else if (D == 0 && W(S) == "VALUES" && P(S + 1) == "(") {
        ValuesAt = S;
        break;
      }
    }
    if (ValuesAt < Sig.size()) {
      size_t Close = Sig.size();
      D = 0;
      for (size_t S = ValuesAt + 1; S < Sig.size(); ++S) {
        if (P(S) == "(") ++D;
        else if (P(S) == ")" && --D == 0) {
          Close = S;
          break;
        }
      }
      // The row counts as simple only when nothing but ";" follows its ")"; a RETURNING clause,
      // for one, prevents the split.
      bool Simple = Close < Sig.size();
      for (size_t S = Close + 1; Simple && S < Sig.size(); ++S)
        if (P(S) != ";") Simple = false;
      const size_t RowBegin = Simple ? Sig[ValuesAt + 1] : 0, RowEnd = Simple ? Sig[Close] : 0;
      // A bind outside the row would repeat wrongly in a multi-row form, so it also prevents the
      // split.
      for (size_t I = 0; Simple && I < Tokens.size(); ++I)
        if (BindOfToken[I] >= 0 && (I < RowBegin || I > RowEnd)) Simple = false;
      if (Simple && !R.Binds.empty()) {
        // InsertHead runs up to the row's "(", keeping "VALUES ", while InsertTarget stops before
        // the VALUES word.
        for (size_t I = 0; I < RowBegin; ++I) R.InsertHead += Out[I];
        for (size_t I = 0; I < Sig[ValuesAt]; ++I) R.InsertTarget += Out[I];
        // Each bind token starts a new text, so Texts ends with one entry more than Binds; a bind
        // used twice keeps its number in both places.
        R.InsertRow.Texts.emplace_back();
        for (size_t I = RowBegin; I <= RowEnd; ++I) {
          if (BindOfToken[I] >= 0) {
            R.InsertRow.Binds.push_back(BindOfToken[I]);
            R.InsertRow.Texts.emplace_back();
          } else {
            R.InsertRow.Texts.back() += Out[I];
          }
        }
        // Symbols after the row, such as ";", are dropped from the tail; blanks and comments are
        // kept.
        for (size_t I = RowEnd + 1; I < Tokens.size(); ++I)
          if (Tokens[I].Kind != TSqlTokenKind::Symbol) R.InsertTail += Out[I];
        FindCopyForm(St, ValuesAt, Close);
      }
    }
  }

  std::string Sql;
  Sql.reserve(In.size() + 16);
  for (const std::string& S : Out) Sql += S;
  if (!Limit.empty()) {
    // Trailing blanks and semicolons go before the LIMIT: "SELECT * FROM t WHERE ROWNUM <= 10;"
    // becomes "SELECT * FROM t LIMIT 10".
    const size_t E = Sql.find_last_not_of(" \t\r\n;");
    Sql = Sql.substr(0, E == std::string::npos ? 0 : E + 1) + " LIMIT " + Limit;
  }
  R.Sql = std::move(Sql);
  return R;
}

// Returns the text with each matching call replaced by its bare ":name", filling Binds with the
// name and kind. Unused receives nothing because no bind is numbered here.
std::string NativeDateBinds(std::string_view Sql, std::vector<TNativeDateBind>& Binds) {
  Binds.clear();
  // The canonical models are upper case in the statements the client writes: no lexing without one.
  if (Sql.find("'FXYYYY-MM-DD HH24:MI:SS") == std::string_view::npos) return std::string(Sql);
  const std::vector<TSqlToken> Tokens = LexSql(Sql);
  TOracleRewrite Unused;
  TRewriteState St(Tokens, Unused);
  std::unordered_map<std::string, int> Uses;  // folded bind name -> occurrences
  for (const TSqlToken& T : Tokens)
    if (T.Kind == TSqlTokenKind::Bind) ++Uses[FoldCase(T.Text.substr(1))];
  bool Changed = false;
  for (size_t S = 0; S < St.Sig.size(); ++S) {
    const TCanonical C = CanonicalCallAt(St, S);
    if (C == TCanonical::None) continue;
    const std::string_view Bind = St.Text(S + 2);
    // A bind used anywhere else too keeps its wrapper, since one bind cannot be both text and a
    // date.
    if (Uses[FoldCase(Bind.substr(1))] != 1) continue;
    Binds.push_back({std::string(Bind.substr(1)), C == TCanonical::Date ? TNativeDateKind::Date : TNativeDateKind::Timestamp});
    St.Set(S, std::string(Bind));
    for (size_t K = S + 1; K <= S + 5; ++K) St.Kill(K);
    // What lay between the call's tokens (blanks, comments) goes with it.
    for (size_t Ti = St.Sig[S] + 1; Ti < St.Sig[S + 5]; ++Ti) St.Out[Ti].clear();
    S += 5;
    Changed = true;
  }
  if (!Changed) return std::string(Sql);
  std::string Out;
  for (const std::string& T : St.Out) Out += T;
  return Out;
}
