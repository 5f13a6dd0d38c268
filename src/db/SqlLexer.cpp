#include "db/SqlLexer.h"

#include <array>
#include <cstdint>

#include "text/TextUtil.h"

namespace {

// Bit flags combined per byte in CHARS; one byte may carry several.
enum : uint8_t { C_SPACE = 1, C_IDSTART = 2, C_ID = 4, C_DIGIT = 8 };

// Letters, "_" and every byte from 0x80 start names; digits are name characters only, so a Word
// never begins with a digit.
constexpr std::array<uint8_t, 256> MakeCharTable() {
  std::array<uint8_t, 256> T{};
  for (int C = 0; C < 256; ++C) {
    uint8_t F = 0;
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v') F |= C_SPACE;
    // Bytes of multi-byte UTF-8 characters count as letters: Oracle allows them in names.
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80) F |= C_IDSTART | C_ID;
    if (C >= '0' && C <= '9') F |= C_DIGIT | C_ID;
    if (C == '$' || C == '#') F |= C_ID;
    T[C] = F;
  }
  return T;
}
constexpr std::array<uint8_t, 256> CHARS = MakeCharTable();

// The cast through unsigned char keeps bytes above 0x7F at indexes 128 to 255 instead of a
// negative position.
inline bool Is(char C, uint8_t Flag) { return (CHARS[static_cast<unsigned char>(C)] & Flag) != 0; }

// Bracket openers close with their partner; any other delimiter closes with itself. Example:
// q'[it's]' ends at "]'".
char ClosingQuoteDelimiter(char Open) {
  switch (Open) {
    case '[': return ']';
    case '{': return '}';
    case '(': return ')';
    case '<': return '>';
    default: return Open;
  }
}

}  // namespace

std::vector<TSqlToken> LexSql(std::string_view Q) {
  std::vector<TSqlToken> Out;
  // Reserves roughly one token per four bytes to limit reallocations.
  Out.reserve(Q.size() / 4 + 4);
  const size_t N = Q.size();
  size_t I = 0;
  auto Push = [&](TSqlTokenKind Kind, size_t End, bool Unterminated = false) {
    Out.push_back({Kind, Q.substr(I, End - I), I, Unterminated});
    I = End;
  };
  while (I < N) {
    const char C = Q[I];
    size_t J = I + 1;
    if (Is(C, C_SPACE)) {
      while (J < N && Is(Q[J], C_SPACE)) ++J;
      Push(TSqlTokenKind::Space, J);
    } else if (C == '-' && J < N && Q[J] == '-') {
      while (J < N && Q[J] != '\n' && Q[J] != '\r') ++J;
      Push(TSqlTokenKind::LineComment, J);
    } else if (C == '/' && J < N && Q[J] == '*') {
      const size_t E = Q.find("*/", J + 1);
      Push(TSqlTokenKind::BlockComment, E == std::string_view::npos ? N : E + 2, E == std::string_view::npos);
    } else if (C == '\'') {
      bool Closed = false;
      while (J < N) {
        if (Q[J] == '\'') {
          // A doubled quote is an escaped quote: 'it''s' is one String token.
          if (J + 1 < N && Q[J + 1] == '\'') {
            J += 2;
            continue;
          }
          ++J;
          Closed = true;
          break;
        }
        ++J;
      }
      if (J > N) J = N;
      Push(TSqlTokenKind::String, J, !Closed);
    } else if ((C == 'q' || C == 'Q') && J + 1 < N && Q[J] == '\'' && !Is(Q[J + 1], C_SPACE)) {
      // Alternative quoting q'<d>text<d>': the text may hold single quotes.
      const char Close = ClosingQuoteDelimiter(Q[J + 1]);
      size_t K = J + 2;
      while (K + 1 < N && !(Q[K] == Close && Q[K + 1] == '\'')) ++K;
      // When the closing delimiter and quote are never found, the string runs to the end and is
      // flagged unterminated.
      Push(TSqlTokenKind::String, K + 1 < N ? K + 2 : N, K + 1 >= N);
    } else if (C == '"') {
      bool Closed = false;
      while (J < N) {
        if (Q[J] == '"') {
          if (J + 1 < N && Q[J + 1] == '"') {
            J += 2;
            continue;
          }
          ++J;
          Closed = true;
          break;
        }
        ++J;
      }
      Push(TSqlTokenKind::QuotedName, J, !Closed);
    } else if (C == ':' && J < N && (Is(Q[J], C_IDSTART) || Is(Q[J], C_DIGIT)) &&
               !(I > 0 && Q[I - 1] == ':')) {
      while (J < N && Is(Q[J], C_ID)) ++J;
      // The text keeps the colon; after the first character, digits, "$" and "#" may follow, and
      // ":1" forms are accepted.
      Push(TSqlTokenKind::Bind, J);
    } else if (Is(C, C_IDSTART)) {
      while (J < N && Is(Q[J], C_ID)) ++J;
      Push(TSqlTokenKind::Word, J);
    } else if (Is(C, C_DIGIT) || (C == '.' && J < N && Is(Q[J], C_DIGIT))) {
      while (J < N && (Is(Q[J], C_DIGIT) || Q[J] == '.')) ++J;
      // An exponent is taken only when a digit follows "e" and its optional sign; otherwise "1e"
      // yields the Number "1", and "e" then starts a Word.
      if (J < N && (Q[J] == 'e' || Q[J] == 'E')) {
        size_t K = J + 1;
        if (K < N && (Q[K] == '+' || Q[K] == '-')) ++K;
        if (K < N && Is(Q[K], C_DIGIT)) {
          J = K;
          while (J < N && Is(Q[J], C_DIGIT)) ++J;
        }
      }
      Push(TSqlTokenKind::Number, J);
    } else {
      // Two-character operators are tried first; any other byte, including a lone ":" or "|",
      // becomes a one-byte Symbol.
      if (J < N) {
        const char D = Q[J];
        const bool Two = (C == '|' && D == '|') || (C == ':' && D == '=') || (C == '<' && (D == '=' || D == '>')) ||
                         (C == '>' && D == '=') || (C == '!' && D == '=') || (C == '=' && D == '>') ||
                         (C == '*' && D == '*') || (C == ':' && D == ':');
        if (Two) ++J;
      }
      Push(TSqlTokenKind::Symbol, J);
    }
  }
  return Out;
}

// A bare word is upper-cased; a quoted name keeps its case.
std::string StoredName(const TSqlToken& Token) {
  if (Token.Kind != TSqlTokenKind::QuotedName) return TextUtil::UpperCase(Token.Text);
  std::string Out;
  // Between the quotes (the closing one is missing from an unterminated name), pairs made single.
  const std::string_view Inner = Token.Text.substr(1, Token.Text.size() - (Token.Unterminated ? 1 : 2));
  for (size_t I = 0; I < Inner.size(); ++I) {
    Out += Inner[I];
    // Example: the token "a""b" gives a"b.
    if (Inner[I] == '"' && I + 1 < Inner.size() && Inner[I + 1] == '"') ++I;
  }
  return Out;
}
