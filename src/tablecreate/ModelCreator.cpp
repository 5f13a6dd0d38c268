#include "tablecreate/ModelCreator.h"

#include <cctype>

#include "dest/oracle/SqlExecutor.h"
#include "log/Log.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! One word, quoted name, number or punctuation of a statement (comments and blanks skipped).
struct TToken {
  std::string Text;
  bool Quoted = false;
  bool Word = false;
};

[[noreturn]] void Refuse(const std::string& Statement, const std::string& Why) {
  throw EModelCreateError(Why + ": " + Statement, "", "", true);
}

//! The tokens of Statement; refuses a text that holds more than one statement or an open quote or
//! comment. A ";" at the very end is allowed (and is no token).
std::vector<TToken> Tokens(const std::string& Statement) {
  std::vector<TToken> Out;
  const std::string& S = Statement;
  size_t I = 0;
  bool Ended = false;
  while (I < S.size()) {
    const char C = S[I];
    if (std::isspace(static_cast<unsigned char>(C))) {
      ++I;
    } else if (C == '-' && I + 1 < S.size() && S[I + 1] == '-') {
      while (I < S.size() && S[I] != '\n') ++I;
    } else if (C == '/' && I + 1 < S.size() && S[I + 1] == '*') {
      const size_t End = S.find("*/", I + 2);
      if (End == std::string::npos) Refuse(Statement, "A comment is not closed");
      I = End + 2;
    } else if (Ended) {
      Refuse(Statement, "Only one statement at a time");
    } else if (C == ';') {
      Ended = true;
      ++I;
    } else if (C == '"' || C == '\'') {
      size_t J = I + 1;
      std::string Text;
      for (;;) {
        if (J >= S.size()) Refuse(Statement, "A quote is not closed");
        if (S[J] == C) {
          if (J + 1 < S.size() && S[J + 1] == C) {
            Text += C;
            J += 2;
            continue;
          }
          break;
        }
        Text += S[J++];
      }
      Out.push_back({C == '"' ? Text : "'" + Text + "'", C == '"', false});
      I = J + 1;
    } else if (std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '$' || C == '#' ||
               static_cast<unsigned char>(C) >= 0x80) {
      size_t J = I;
      while (J < S.size() && (std::isalnum(static_cast<unsigned char>(S[J])) || S[J] == '_' || S[J] == '$' ||
                              S[J] == '#' || static_cast<unsigned char>(S[J]) >= 0x80))
        ++J;
      Out.push_back({S.substr(I, J - I), false, true});
      I = J;
    } else {
      Out.push_back({std::string(1, C), false, false});
      ++I;
    }
  }
  return Out;
}

bool IsWord(const std::vector<TToken>& T, size_t I, const char* Word) {
  return I < T.size() && T[I].Word && SameText(T[I].Text, Word);
}

//! The object name at T[I] ("name", "schema"."name"): as written, and in the form the server
//! compares (unquoted parts in upper case). Advances I past it.
bool ReadName(const std::vector<TToken>& T, size_t& I, std::string& Written, std::string& Compared) {
  auto Part = [&T](size_t K, std::string& W, std::string& C) {
    if (K >= T.size() || !(T[K].Word || T[K].Quoted)) return false;
    W = T[K].Quoted ? "\"" + ReplaceAll(T[K].Text, "\"", "\"\"") + "\"" : T[K].Text;
    C = T[K].Quoted ? T[K].Text : UpperCase(T[K].Text);
    return true;
  };
  std::string W, C;
  if (!Part(I, W, C)) return false;
  Written = W;
  Compared = C;
  ++I;
  if (I + 1 < T.size() && T[I].Text == "." && !T[I].Quoted && Part(I + 1, W, C)) {
    Written += "." + W;
    Compared += "." + C;
    I += 2;
  }
  return true;
}

//! The name a created object is compared by (without schema when none was written).
std::string ComparedName(const std::string& Statement) {
  const std::vector<TToken> T = Tokens(Statement);
  size_t I = 0;
  while (I < T.size() && !IsWord(T, I, "TABLE") && !IsWord(T, I, "SEQUENCE") && !IsWord(T, I, "INDEX")) ++I;
  std::string W, C;
  ++I;
  ReadName(T, I, W, C);
  return C;
}

}  // namespace

TCreatedObject TModelCreator::CreatedBy(const std::string& Statement) {
  const std::vector<TToken> T = Tokens(Statement);
  if (T.empty()) Refuse(Statement, "An empty statement");
  size_t I = 0;
  TCreatedObject Object;
  std::string Compared;
  if (IsWord(T, I, "CREATE")) {
    ++I;
    if (IsWord(T, I, "GLOBAL") && IsWord(T, I + 1, "TEMPORARY")) I += 2;
    if (IsWord(T, I, "UNIQUE")) ++I;
    if (IsWord(T, I, "TABLE")) Object.Kind = "TABLE";
    else if (IsWord(T, I, "SEQUENCE")) Object.Kind = "SEQUENCE";
    else if (IsWord(T, I, "INDEX")) Object.Kind = "INDEX";
    else Refuse(Statement, "Only CREATE TABLE, CREATE SEQUENCE, CREATE INDEX and ALTER TABLE are run here");
    ++I;
    if (!ReadName(T, I, Object.Name, Compared)) Refuse(Statement, "The statement names no object");
    return Object;
  }
  if (IsWord(T, I, "ALTER") && IsWord(T, I + 1, "TABLE")) {
    I += 2;
    if (!ReadName(T, I, Object.Name, Compared)) Refuse(Statement, "The statement names no table");
    return Object;  // Kind "": undone by the drop of its table
  }
  Refuse(Statement, "Only CREATE TABLE, CREATE SEQUENCE, CREATE INDEX and ALTER TABLE are run here");
}

std::string TModelCreator::DropStatement(const TCreatedObject& Object) {
  if (Object.Kind == "TABLE") return "drop table " + Object.Name;
  if (Object.Kind == "SEQUENCE") return "drop sequence " + Object.Name;
  if (Object.Kind == "INDEX") return "drop index " + Object.Name;
  return "";
}

void TModelCreator::Execute(const std::vector<std::string>& Statements) {
  FCreated.clear();
  // Everything is checked before the first statement runs: each statement's kind, and that an
  // ALTER TABLE changes a table the list creates (a change to another table could not be undone).
  std::vector<TCreatedObject> Objects;
  std::vector<std::string> Tables;
  for (const std::string& S : Statements) {
    TCreatedObject O = CreatedBy(S);
    const std::string Name = ComparedName(S);
    if (O.Kind == "TABLE") Tables.push_back(Name);
    if (O.Kind.empty()) {
      std::vector<TToken> T = Tokens(S);
      size_t I = 2;
      std::string W, C;
      ReadName(T, I, W, C);
      bool Known = false;
      for (const std::string& Created : Tables) Known = Known || Created == C;
      if (!Known) Refuse(S, "ALTER TABLE may only change a table created before it in the same list");
    }
    Objects.push_back(std::move(O));
  }
  std::vector<TCreatedObject> Done;
  for (size_t N = 0; N < Statements.size(); ++N) {
    // The text as it was checked, without a closing ";" (the executor runs one statement).
    std::string Text = TrimRight(Statements[N]);
    if (!Text.empty() && Text.back() == ';') Text.pop_back();
    std::string Error;
    try {
      if (!FExecutor.Execute(Text)) Error = "The statement did not run";
    } catch (const std::exception& E) {
      Error = E.what();
    }
    if (Error.empty()) {
      Done.push_back(Objects[N]);
      continue;
    }
    // Undo, newest first: an index before its table, a child table before its parent.
    std::string Failures;
    for (size_t K = Done.size(); K-- > 0;) {
      const std::string Drop = DropStatement(Done[K]);
      if (Drop.empty()) continue;
      try {
        if (!FExecutor.Execute(Drop)) Failures += "\r\n" + Drop + ": the statement did not run";
      } catch (const std::exception& E) {
        // An index went with its table already: a table dropped before it is not the case here
        // (reverse order), so any failure is reported.
        Failures += "\r\n" + Drop + ": " + E.what();
      }
    }
    std::string Message = "Statement " + std::to_string(N + 1) + " of " + std::to_string(Statements.size()) +
                          " failed: " + Error + "\r\n" + Text;
    Message += Failures.empty() ? (Done.empty() ? std::string() : "\r\nWhat the statements before it created was dropped again.")
                                : "\r\nThese objects could not be dropped again:" + Failures;
    TLog::Global().Error(Message);
    throw EModelCreateError(Message, Text, Error, Failures.empty());
  }
  FCreated = std::move(Done);
}
