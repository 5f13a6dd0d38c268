#include "db/oracle/OracleRewrite.h"

#include <unordered_map>

#include "db/SqlLexer.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! The exact model of a date the client has already read (dest/oracle/SqlCreator.h), as a literal.
constexpr const char* CANONICAL_DATE_LITERAL = "'FXYYYY-MM-DD HH24:MI:SS'";

std::string AsciiUpper(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return R;
}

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

std::string TOracleRewrite::MultiRowInsertSql(int Rows) const {
  std::string S = InsertHead;
  const int K = static_cast<int>(Binds.size());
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

std::string TOracleRewrite::ArrayInsertSql(const std::vector<std::string>& TypeNames) const {
  // The row "( e1, e2 )" becomes the select list "e1, e2".
  std::vector<std::string> Texts = InsertRow.Texts;
  std::string& First = Texts.front();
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

TOracleRewrite RewriteOracleSql(std::string_view In) {
  const std::vector<TSqlToken> Tokens = LexSql(In);
  std::vector<std::string> Out;
  Out.reserve(Tokens.size());
  for (const TSqlToken& T : Tokens) Out.emplace_back(T.Text);
  std::vector<size_t> Sig;  // indexes of the meaningful tokens
  for (size_t I = 0; I < Tokens.size(); ++I)
    if (!IsTrivia(Tokens[I])) Sig.push_back(I);

  auto Kind = [&](size_t S) { return S < Sig.size() ? Tokens[Sig[S]].Kind : TSqlTokenKind::Space; };
  auto W = [&](size_t S) -> std::string {
    return S < Sig.size() && Tokens[Sig[S]].Kind == TSqlTokenKind::Word ? AsciiUpper(Tokens[Sig[S]].Text) : std::string();
  };
  auto P = [&](size_t S) -> std::string_view {
    return S < Sig.size() && Tokens[Sig[S]].Kind == TSqlTokenKind::Symbol ? Tokens[Sig[S]].Text : std::string_view();
  };
  auto Kill = [&](size_t S) {
    if (S < Sig.size()) Out[Sig[S]].clear();
  };

  TOracleRewrite R;
  std::string Second;
  const std::string First = FirstWords(Tokens, &Second);
  R.Kind = KindOf(First, Second);
  const bool Ddl = First == "CREATE" || First == "ALTER";

  std::unordered_map<std::string, int> BindNo;  // folded name -> 1-based number
  std::vector<int> BindOfToken(Tokens.size(), -1);
  auto NumberBind = [&](size_t TokenIndex) {
    const std::string_view Name = Tokens[TokenIndex].Text.substr(1);
    const std::string Key = FoldCase(Name);
    auto It = BindNo.find(Key);
    if (It == BindNo.end()) {
      It = BindNo.emplace(Key, static_cast<int>(BindNo.size()) + 1).first;
      R.Binds.emplace_back(Name);
    }
    BindOfToken[TokenIndex] = It->second - 1;
    return "$" + std::to_string(It->second);
  };

  std::string Limit;
  int Depth = 0;
  for (size_t S = 0; S < Sig.size(); ++S) {
    const size_t Ti = Sig[S];
    const TSqlToken& T = Tokens[Ti];
    if (T.Kind == TSqlTokenKind::Symbol) {
      if (T.Text == "(") ++Depth;
      else if (T.Text == ")") --Depth;
      continue;
    }
    if (T.Kind == TSqlTokenKind::Bind) {
      Out[Ti] = NumberBind(Ti);
      continue;
    }
    if (T.Kind == TSqlTokenKind::String) {
      if (T.Text == "''") Out[Ti] = "NULL";
      continue;
    }
    if (T.Kind == TSqlTokenKind::QuotedName) {
      if (T.Text.size() >= 2) R.QuotedNames.push_back(ReplaceAll(T.Text.substr(1, T.Text.size() - 2), "\"\"", "\""));
      continue;
    }
    if (T.Kind != TSqlTokenKind::Word) continue;
    const std::string U = AsciiUpper(T.Text);
    const bool AfterDot = S > 0 && P(S - 1) == ".";
    if (!AfterDot && P(S + 1) != "(" && (U == "SYSDATE" || U == "SYSTIMESTAMP")) {
      Out[Ti] = LowerCase(T.Text) + "()";
      continue;
    }
    // A date the client already read, sent in the one exact model the client uses for that: the
    // server only casts it (the general TO_DATE interprets a model per value).
    if (!AfterDot && U == "TO_DATE" && P(S + 1) == "(" && Kind(S + 2) == TSqlTokenKind::Bind && P(S + 3) == "," &&
        Kind(S + 4) == TSqlTokenKind::String && AsciiUpper(Tokens[Sig[S + 4]].Text) == CANONICAL_DATE_LITERAL &&
        P(S + 5) == ")") {
      Out[Ti] = "CAST";
      Out[Sig[S + 2]] = NumberBind(Sig[S + 2]);
      Out[Sig[S + 3]] = " AS timestamp(0)";
      Kill(S + 4);
      Out[Sig[S + 5]] = ")::oracle.date";
      S += 5;
      continue;
    }
    if (!AfterDot && U == "CURRENT_DATE") {
      Out[Ti] = "localtimestamp(0)::oracle.date";
      continue;
    }
    if (U == "ROWNUM" && Depth == 0 && (P(S + 1) == "<=" || P(S + 1) == "<") &&
        (Kind(S + 2) == TSqlTokenKind::Number || Kind(S + 2) == TSqlTokenKind::Bind)) {
      const std::string Prev = S > 0 ? W(S - 1) : std::string();
      const std::string Next = W(S + 3);
      if (Prev == "WHERE" || Prev == "AND") {
        std::string V = Kind(S + 2) == TSqlTokenKind::Number ? std::string(Tokens[Sig[S + 2]].Text) : NumberBind(Sig[S + 2]);
        Limit = P(S + 1) == "<" ? "(" + V + ")-1" : V;
        if (Prev == "WHERE" && Next == "AND") {
          Kill(S); Kill(S + 1); Kill(S + 2); Kill(S + 3);
        } else {
          Kill(S - 1); Kill(S); Kill(S + 1); Kill(S + 2);
        }
        S += 2;
        continue;
      }
    }
    if (U == "NUMBER" && !AfterDot && P(S + 1) == "(") {
      if (P(S + 2) == "*" && P(S + 3) == ")") {
        Kill(S + 1); Kill(S + 2); Kill(S + 3);
        continue;
      }
      Out[Ti] = "numeric";
      if (P(S + 2) == "*") Out[Sig[S + 2]] = "38";
      continue;
    }
    if (Ddl) {
      if ((U == "VARCHAR2" || U == "CHAR" || U == "NVARCHAR2" || U == "NCHAR") && P(S + 1) == "(" &&
          (W(S + 3) == "CHAR" || W(S + 3) == "BYTE") && P(S + 4) == ")") {
        if (U == "VARCHAR2" && W(S + 3) == "CHAR") Out[Ti] = "varchar";
        Kill(S + 3);
        S += 4;
        continue;
      }
      if (U == "FLOAT" && P(S + 1) == "(" && Kind(S + 2) == TSqlTokenKind::Number && P(S + 3) == ")" &&
          StrToIntDef(Tokens[Sig[S + 2]].Text, 0) > 53) {
        Out[Ti] = "number";
        Kill(S + 1); Kill(S + 2); Kill(S + 3);
        continue;
      }
      if (U == "LONG" && W(S + 1) == "RAW") {
        Out[Ti] = "blob";
        Kill(S + 1);
        continue;
      }
      if (U == "WITH" && W(S + 1) == "LOCAL" && W(S + 2) == "TIME" && W(S + 3) == "ZONE") {
        Kill(S + 1);
        continue;
      }
      if ((U == "DAY" || U == "YEAR") && S > 0 && W(S - 1) == "INTERVAL" && P(S + 1) == "(" && P(S + 3) == ")") {
        Kill(S + 1); Kill(S + 2); Kill(S + 3);
        continue;
      }
      if ((U == "CONSTRAINT" || U == "INDEX") && Kind(S + 1) == TSqlTokenKind::Word && W(S + 1) != "ON") {
        Out[Sig[S + 1]] = "\"" + AsciiUpper(Tokens[Sig[S + 1]].Text) + "\"";
        ++S;
        continue;
      }
    }
    if (First == "DROP") {
      if (U == "INDEX" && Kind(S + 1) == TSqlTokenKind::Word) {
        Out[Sig[S + 1]] = "\"" + AsciiUpper(Tokens[Sig[S + 1]].Text) + "\"";
        ++S;
        continue;
      }
      if (U == "PURGE" && Depth == 0) {
        Kill(S);
        continue;
      }
      if (U == "CASCADE" && W(S + 1) == "CONSTRAINTS") {
        Kill(S + 1);
        continue;
      }
    }
  }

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
      bool Simple = Close < Sig.size();
      for (size_t S = Close + 1; Simple && S < Sig.size(); ++S)
        if (P(S) != ";") Simple = false;
      const size_t RowBegin = Simple ? Sig[ValuesAt + 1] : 0, RowEnd = Simple ? Sig[Close] : 0;
      for (size_t I = 0; Simple && I < Tokens.size(); ++I)
        if (BindOfToken[I] >= 0 && (I < RowBegin || I > RowEnd)) Simple = false;
      if (Simple && !R.Binds.empty()) {
        for (size_t I = 0; I < RowBegin; ++I) R.InsertHead += Out[I];
        for (size_t I = 0; I < Sig[ValuesAt]; ++I) R.InsertTarget += Out[I];
        R.InsertRow.Texts.emplace_back();
        for (size_t I = RowBegin; I <= RowEnd; ++I) {
          if (BindOfToken[I] >= 0) {
            R.InsertRow.Binds.push_back(BindOfToken[I]);
            R.InsertRow.Texts.emplace_back();
          } else {
            R.InsertRow.Texts.back() += Out[I];
          }
        }
        for (size_t I = RowEnd + 1; I < Tokens.size(); ++I)
          if (Tokens[I].Kind != TSqlTokenKind::Symbol) R.InsertTail += Out[I];
      }
    }
  }

  std::string Sql;
  Sql.reserve(In.size() + 16);
  for (const std::string& S : Out) Sql += S;
  if (!Limit.empty()) {
    const size_t E = Sql.find_last_not_of(" \t\r\n;");
    Sql = Sql.substr(0, E == std::string::npos ? 0 : E + 1) + " LIMIT " + Limit;
  }
  R.Sql = std::move(Sql);
  return R;
}
