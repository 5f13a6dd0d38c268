#pragma once
// A small tokenizer for Oracle-dialect SQL. It finds parameters, macros, statement ends and the
// words the stand-in transport rewrites, and never looks inside string literals (including
// q'[...]' quoting), quoted names or comments. Tokens are views into the text given to Lex.
#include <string>
#include <string_view>
#include <vector>

enum class TSqlTokenKind {
  Space,         // blanks, tabs, line ends
  LineComment,   // -- ... up to (not including) the line end
  BlockComment,  // /* ... */ (an unterminated one runs to the end)
  String,        // '...' or q'<d>...<d>' with its quotes (an unterminated one runs to the end)
  QuotedName,    // "..." with its quotes
  Bind,          // :name or :1 (text includes the colon)
  Word,          // identifier or keyword (letters, digits, _, $, #; starts with a letter or _)
  Number,        // 12, 1.5, .5, 1e10
  Symbol,        // one operator or punctuation: ( ) , ; . || := <= >= <> != => ** and single characters
};

struct TSqlToken {
  TSqlTokenKind Kind;
  std::string_view Text;
  size_t Offset;  // byte offset in the lexed text
  //! A string, quoted name or block comment that the text ends inside of (no closing mark).
  bool Unterminated = false;
};

//! Splits Text into tokens; concatenating their Text gives Text back unchanged.
std::vector<TSqlToken> LexSql(std::string_view Text);

//! The name a Word or QuotedName token stands for, as the server stores it: a bare word in upper
//! case, a quoted name without its quotes and with doubled quotes made single.
std::string StoredName(const TSqlToken& Token);

//! True for tokens that carry no meaning (space and comments).
inline bool IsTrivia(const TSqlToken& Token) {
  return Token.Kind == TSqlTokenKind::Space || Token.Kind == TSqlTokenKind::LineComment ||
         Token.Kind == TSqlTokenKind::BlockComment;
}
