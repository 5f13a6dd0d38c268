#include "dest/oracle/ParamText.h"

#include <cctype>

namespace {

// Characters that may continue a bind name; a reference followed by one is part of a longer name.
bool IsNameChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '$' || C == '#' ||
         static_cast<unsigned char>(C) >= 0x80;
}

}  // namespace

namespace ParamText {

// Every whole-token occurrence of Reference (":p_X_0") outside '...' literals and "..." names
// replaced by Replacement. Comments and q'...' quotes, which db/SqlLexer also knows, never stand
// outside a literal in a statement the writer builds, so the lexer would give the same results;
// this scan stays because it runs per field and row in the SQL script writer and the batch
// fallback, where building the lexer's token list made a row's replacements about 1.75 times slower.
std::string ReplaceReference(const std::string& Sql, const std::string& Reference, const std::string& Replacement) {
  std::string Result;
  Result.reserve(Sql.size() + Replacement.size());
  size_t i = 0;
  const size_t N = Sql.size();
  while (i < N) {
    const char C = Sql[i];
    if (C == '\'' || C == '"') {
      size_t j = i + 1;
      while (j < N) {
        if (Sql[j] == C) {
          if (j + 1 < N && Sql[j + 1] == C) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      Result.append(Sql, i, j - i);
      i = j;
      continue;
    }
    if (C == ':' && Sql.compare(i, Reference.size(), Reference) == 0 &&
        (i + Reference.size() >= N || !IsNameChar(Sql[i + Reference.size()])) &&
        (i == 0 || !IsNameChar(Sql[i - 1]))) {
      Result += Replacement;
      i += Reference.size();
      continue;
    }
    Result += C;
    ++i;
  }
  return Result;
}

// Like ReplaceReference, for a reference that is a whole expression (a conversion call around the
// parameter): found as plain text outside literals of the statement it was put into.
std::string ReplaceExpression(const std::string& Sql, const std::string& Expression, const std::string& Replacement) {
  if (Expression.empty() || Expression[0] == ':') return ReplaceReference(Sql, Expression, Replacement);
  std::string Result;
  size_t From = 0;
  for (;;) {
    const size_t At = Sql.find(Expression, From);
    if (At == std::string::npos) break;
    Result.append(Sql, From, At - From);
    Result += Replacement;
    From = At + Expression.size();
  }
  Result.append(Sql, From, std::string::npos);
  return Result;
}

}  // namespace ParamText
